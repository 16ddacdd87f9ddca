#pragma once

#include "CvMSAccess.h"

#include <functional>
#include <QMetaType>
#include <QVariantList>

// A query with calculated fields: columns no table holds, placed after the fetched ones and filled
// by a handler for each row read (when the query opens or is refreshed). They are never posted.
class TCalcFieldsQuery : public TCvMSQuery
{
    Q_OBJECT
public:
    struct TCalcField
    {
        QString Name;
        QMetaType Type;
    };
    // The fetched value of a column of the row being calculated, by name without regard to case;
    // null for an unknown name.
    using TRowValue = std::function<QVariant(const QString& name)>;
    // Returns the calculated values in the order of the calculated fields.
    using TCalcFieldsEvent = std::function<QVariantList(const TRowValue& value)>;

    using TCvMSQuery::TCvMSQuery;

    void SetCalcFields(const QList<TCalcField>& fields, TCalcFieldsEvent onCalcFields);

protected:
    void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) override;

private:
    QList<TCalcField> m_calcFields;
    TCalcFieldsEvent m_onCalcFields;
};
