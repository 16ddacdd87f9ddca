/*
 * Adds calculated columns to a query whose rows sit in a row store. The fetched columns are
 * indexed by upper-case name, the field list grows by the calculated fields, and AddColumns gives
 * the callback each row's fetched values and the slots for the new ones. SetCalcFields closes an
 * open query first.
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

void TCalcFieldsQuery::InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows)
{
    TCvMSQuery::InternalOpen(fields, rows);
    if (m_calcFields.isEmpty())
        return;
    QHash<QString, int> columns;
    // The columns are indexed before the calculated fields are appended, so the handler can read
    // only fetched columns. A repeated name maps to its last column.
    const int fetched = static_cast<int>(fields.size());
    for (int i = 0; i < fetched; ++i)
        columns.insert(fields[i].name.toUpper(), i);
    for (const TCalcField& field : m_calcFields)
        fields.append({field.Name, field.Type});
    const int added = static_cast<int>(m_calcFields.size());
    AddColumns(rows, added, [&](const QVariant* row, QVariant* extra) {
        const TRowValue value = [row, &columns](const QString& name) {
            const int column = columns.value(name.toUpper(), -1);
            return column < 0 ? QVariant() : row[column];
        };
        QVariantList calculated = m_onCalcFields ? m_onCalcFields(value) : QVariantList();
        for (int i = 0; i < added; ++i)
            extra[i] = calculated.value(i);
    });
}
