#pragma once

#include <functional>
#include <QAbstractTableModel>
#include <QPointer>

class TCvDataSet;

// One column of a grid over a data set.
struct TCvGridColumn
{
    QString FieldName;
    QString Title;
    int WidthChars = 10;
    // The cell's text when the stored value alone does not say it (a name for a number, an amount
    // in cents); empty: as DisplayText has it.
    std::function<QString(const QVariant& value)> Format = {};
};

// Shows a data set in a view: one row per record, the columns chosen (all fields by default),
// values formatted as people read them (dates in the regional format).
class TCvDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Background of one cell; an invalid QVariant keeps the view's colours.
    using CellColorEvent = std::function<QVariant(int row, const QString& fieldName)>;

    explicit TCvDataSetModel(TCvDataSet* dataSet, QObject* parent = nullptr);

    TCvDataSet* DataSet() const { return m_dataSet; }
    void SetColumns(const QList<TCvGridColumn>& columns);
    const QList<TCvGridColumn>& Columns() const { return m_columns; }
    void SetCellColorEvent(CellColorEvent event) { m_cellColor = std::move(event); }
    // The field shown in a column, or empty.
    QString ColumnField(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A stored value as people read it.
    static QString DisplayText(const QVariant& value);

private:
    int FieldIndex(int column) const;
    void Reset();

    QPointer<TCvDataSet> m_dataSet;
    QList<TCvGridColumn> m_columns;
    mutable QList<int> m_fieldIndexes; // resolved once per open
    CellColorEvent m_cellColor;
};
