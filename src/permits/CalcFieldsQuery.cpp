/*
 * Adds calculated columns to a query. After the base class fetches the rows, each row gets the
 * handler's values appended in the order of the calculated fields. Setting the fields closes an
 * open query, so the next open builds the new layout.
 */
#include "CalcFieldsQuery.h"

#include <QHash>

void TCalcFieldsQuery::SetCalcFields(const QList<TCalcField>& fields, TCalcFieldsEvent onCalcFields)
{
    if (Active())
        Close();
    m_calcFields = fields;
    m_onCalcFields = std::move(onCalcFields);
}

void TCalcFieldsQuery::InternalOpen(QList<FetchedField>& fields, QList<QList<QVariant>>& rows)
{
    TCvMSQuery::InternalOpen(fields, rows);
    if (m_calcFields.isEmpty())
        return;
    QHash<QString, int> columns;
    for (int i = 0; i < fields.size(); ++i)
        columns.insert(fields[i].name.toUpper(), i);
    for (const TCalcField& field : m_calcFields)
        fields.append({field.Name, field.Type});
    for (QList<QVariant>& row : rows) {
        const TRowValue value = [&row, &columns](const QString& name) {
            const int column = columns.value(name.toUpper(), -1);
            return column < 0 ? QVariant() : row.value(column);
        };
        QVariantList calculated = m_onCalcFields ? m_onCalcFields(value) : QVariantList();
        // A shorter result is padded with nulls, and a longer one is cut to the field count.
        calculated.resize(m_calcFields.size());
        row.append(calculated);
    }
}
