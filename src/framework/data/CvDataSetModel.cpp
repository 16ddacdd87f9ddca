/*
 * Shows a TCvDataSet in Qt views: one row per record, and columns that are either every field in
 * order or the chosen grid columns, matched to fields by name. Inserts, removals and full reloads
 * in the data set reset the whole model, while a changed row only repaints its own cells. Display
 * and tooltip text come from a column's Format callback, else from DisplayText; the background
 * comes from the optional cell-colour callback.
 */
#include "CvDataSetModel.h"

#include "CvDataSet.h"
#include "CvRegionalSettings.h"

namespace {
// Date-times stored as ISO text (SQLite) read like those the driver returns typed.
bool looksLikeIsoDateTime(const QString& text)
{
    // Accepts four digits, a dash, two digits, a dash, then either the end of the text at 10
    // characters or a 'T' or space at position 10 before a time.
    return text.size() >= 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') && text[0].isDigit() &&
           (text.size() == 10 || text[10] == QLatin1Char('T') || text[10] == QLatin1Char(' '));
}
} // namespace

TCvDataSetModel::TCvDataSetModel(TCvDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &TCvDataSet::RowsReset, this, &TCvDataSetModel::Reset);
    // Inserted and removed rows reset the whole model rather than shifting rows, and the reset
    // also drops the cached field indexes.
    connect(dataSet, &TCvDataSet::RowInserted, this, &TCvDataSetModel::Reset);
    connect(dataSet, &TCvDataSet::RowRemoved, this, &TCvDataSetModel::Reset);
    connect(dataSet, &TCvDataSet::RowChanged, this, [this](int row) {
        // A negative row names no record, so it repaints nothing.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void TCvDataSetModel::Reset()
{
    beginResetModel();
    // Fields can change when the data set reopens, so indexes are resolved again on next use.
    m_fieldIndexes.clear();
    endResetModel();
}

void TCvDataSetModel::SetColumns(const QList<TCvGridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_fieldIndexes.clear();
    endResetModel();
}

QString TCvDataSetModel::ColumnField(int column) const
{
    if (!m_columns.isEmpty())
        return m_columns.value(column).FieldName;
    // Without chosen columns, the column number is the field index; a number past the last field
    // gives an empty name.
    return m_dataSet && column < m_dataSet->FieldCount() ? m_dataSet->Field(column)->FieldName() : QString();
}

int TCvDataSetModel::FieldIndex(int column) const
{
    if (m_columns.isEmpty())
        return column;
    // Rebuilt lazily when the cache no longer matches the columns; a name the data set lacks maps
    // to -1, and that column shows no text.
    if (m_fieldIndexes.size() != m_columns.size()) {
        m_fieldIndexes.clear();
        for (const TCvGridColumn& c : m_columns) {
            const TField* field = m_dataSet->FindField(c.FieldName);
            m_fieldIndexes.append(field ? field->Index() : -1);
        }
    }
    return m_fieldIndexes.value(column, -1);
}

int TCvDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->RecordCount();
}

int TCvDataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSet)
        return 0;
    return m_columns.isEmpty() ? m_dataSet->FieldCount() : static_cast<int>(m_columns.size());
}

QString TCvDataSetModel::DisplayText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
    QDateTime dateTime;
    if (value.typeId() == QMetaType::QDateTime)
        dateTime = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        return regional.FormatDate(value.toDate());
    else if (value.typeId() == QMetaType::QString && looksLikeIsoDateTime(value.toString()))
        dateTime = TField::ToDateTime(value);
    // A time of exactly midnight is shown as a date alone.
    if (dateTime.isValid())
        return dateTime.time() == QTime(0, 0) ? regional.FormatDate(dateTime.date())
                                              : regional.FormatDateTime(dateTime);
    return value.toString();
}

QVariant TCvDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataSet)
        return QVariant();
    const int field = FieldIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (field < 0)
            return QVariant();
        const QVariant value = m_dataSet->CellValue(index.row(), field);
        // Format callbacks apply only when columns were chosen.
        const TCvGridColumn* column = m_columns.isEmpty() ? nullptr : &m_columns.at(index.column());
        return column && column->Format ? column->Format(value) : DisplayText(value);
    }
    case Qt::BackgroundRole:
        return m_cellColor ? m_cellColor(index.row(), ColumnField(index.column())) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TCvDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.isEmpty() ? ColumnField(section) : m_columns.value(section).Title;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter | Qt::TextWordWrap);
    return QVariant();
}
