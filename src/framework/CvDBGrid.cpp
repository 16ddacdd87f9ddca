/*
 * Binds a table view to a data set model so that the selected row and the data set's record number
 * follow each other. The m_syncing flag stops the feedback between the data set's CurrentChanged
 * signal and the selection's currentRowChanged signal. Record numbers are 1-based and grid rows
 * 0-based.
 */
#include "CvDBGrid.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"

#include <QHeaderView>
#include <QScrollBar>

TCvDBGrid::TCvDBGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

TCvDataSet* TCvDBGrid::DataSet() const
{
    return m_model ? m_model->DataSet() : nullptr;
}

void TCvDBGrid::SetDataSetModel(TCvDataSetModel* model)
{
    // The model must not be null, since its data set is read right away.
    m_model = model;
    setModel(model);
    TCvDataSet* dataSet = model->DataSet();
    connect(dataSet, &TCvDataSet::CurrentChanged, this, &TCvDBGrid::SyncFromDataSet);
    // After a reset, the selection is put back on the data set's record: RecNo 5 selects row 4.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { SyncFromDataSet(DataSet() ? DataSet()->RecNo() - 1 : -1); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        TCvDataSet* ds = DataSet();
        // Returns early when the data set is already on that record, which avoids a needless
        // SetRecNo while the grid follows the data set.
        if (m_syncing || !ds || !current.isValid() || !ds->Active() || ds->RecNo() == current.row() + 1)
            return;
        m_syncing = true;
        ds->SetRecNo(current.row() + 1);
        m_syncing = false;
    });
}

void TCvDBGrid::SyncFromDataSet(int row)
{
    // Rows outside the model, including -1 from an empty data set, leave the selection alone.
    if (m_syncing || !m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_syncing = true;
    // Keeps the current column, falling back to column 0 when none is current.
    const QModelIndex target = m_model->index(row, qMax(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    m_syncing = false;
}

int TCvDBGrid::ActiveRowOnScreen() const
{
    const TCvDataSet* ds = DataSet();
    if (!ds || ds->RecNo() < 1)
        return -1;
    const int top = rowAt(0);
    // With RecNo 12 and row 8 at the top, the result is 3. When rowAt finds no row, the record's
    // absolute row is returned.
    return top < 0 ? ds->RecNo() - 1 : ds->RecNo() - 1 - top;
}

void TCvDBGrid::ShowCurrentAtScreenRow(int screenRow)
{
    const TCvDataSet* ds = DataSet();
    if (!ds || ds->RecNo() < 1 || screenRow < 0)
        return;
    // RecNo 12 at screen row 3 puts row 8 at the top. Near the start the top is clamped to 0, so
    // the record shows higher up.
    const int top = qMax(0, ds->RecNo() - 1 - screenRow);
    verticalScrollBar()->setValue(top); // per-item scrolling: the value is the top row
}
