/*
 * Reads report rows by field name, without regard to case, from several backings: a name/value
 * map, rows held in memory, and a data set read either by row index or at its current row. The map
 * and memory backings fold names to lower case both when storing and when looking up. The data-set
 * source builds a lower-case name-to-column index once, in its constructor. The typed readers on
 * the base class all go through Value, so a missing field raises EReportError from any of them.
 */
#include "ReportRecord.h"

#include "CvDataSet.h"

#include <QSet>

QString TReportRecord::AsString(const QString& name) const
{
    const QVariant value = Value(name);
    return value.isNull() ? QString() : value.toString();
}

QDateTime TReportRecord::AsDateTime(const QString& name) const
{
    return TField::ToDateTime(Value(name));
}

bool TReportRecord::AsBoolean(const QString& name) const
{
    const QVariant value = Value(name);
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // "TRUE" and " 1 " read true. "yes", "false" and "0" read false, because toInt gives 0 for
        // any text that is not a whole number.
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
    }
    return value.toInt() != 0;
}

void TReportRecord::RaiseMissing(const QString& name)
{
    throw EReportError(QStringLiteral("Field '%1' not found").arg(name));
}

TReportMapRecord::TReportMapRecord(const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        Set(it.key(), it.value());
}

void TReportMapRecord::Set(const QString& name, const QVariant& value)
{
    // Names that differ only in case share one entry, so a later Set overwrites the earlier one.
    m_values.insert(name.toLower(), value);
}

bool TReportMapRecord::HasField(const QString& name) const
{
    return m_values.contains(name.toLower());
}

QVariant TReportMapRecord::Value(const QString& name) const
{
    const auto it = m_values.constFind(name.toLower());
    if (it == m_values.cend())
        RaiseMissing(name);
    return it.value();
}

QVariant TReportSourceRecord::Value(const QString& name) const
{
    if (!m_source.HasField(name))
        RaiseMissing(name);
    // Raising here keeps a missing column an error, although both sources' own Value would return
    // null for it.
    return m_source.Value(m_row, name);
}

TReportMemorySource::TReportMemorySource(const QList<QVariantMap>& rows)
{
    for (const QVariantMap& row : rows)
        Append(row);
}

void TReportMemorySource::Append(const QVariantMap& row)
{
    QHash<QString, QVariant> values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        values.insert(it.key().toLower(), it.value());
        // m_fields gathers names across all rows, so a field present in any row counts for
        // HasField. A row that lacks the field reads it as null.
        m_fields.insert(it.key().toLower());
    }
    m_rows.append(values);
}

QVariant TReportMemorySource::Value(int row, const QString& name) const
{
    // row must lie in 0 to RowCount() - 1.
    return m_rows.at(row).value(name.toLower());
}

TDataSetReportSource::TDataSetReportSource(const TCvDataSet* dataSet) : m_dataSet(dataSet)
{
    const QStringList names = dataSet->FieldNames();
    for (int i = 0; i < names.size(); ++i)
        m_columns.insert(names.at(i).toLower(), i);
}

int TDataSetReportSource::RowCount() const
{
    // A data set that is not active reports no rows, so the report prints as having none.
    return m_dataSet->Active() ? m_dataSet->RecordCount() : 0;
}

QVariant TDataSetReportSource::Value(int row, const QString& name) const
{
    const auto it = m_columns.constFind(name.toLower());
    return it == m_columns.cend() ? QVariant() : m_dataSet->CellValue(row, it.value());
}

bool TDataSetCurrentRecord::HasField(const QString& name) const
{
    return m_dataSet->FindField(name) != nullptr;
}

QVariant TDataSetCurrentRecord::Value(const QString& name) const
{
    const TField* field = m_dataSet->FindField(name);
    if (!field)
        RaiseMissing(name);
    return field->Value();
}
