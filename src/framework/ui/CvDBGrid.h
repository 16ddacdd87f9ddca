#pragma once

#include "CvDBLib.h"

#include <QTableView>

class TCvDataSet;
class TCvDataSetModel;

// A grid over a data set whose selected row is the data set's current row, both ways.
class TCvDBGrid : public QTableView, public TCvGridPosition
{
    Q_OBJECT
public:
    explicit TCvDBGrid(QWidget* parent = nullptr);

    void SetDataSetModel(TCvDataSetModel* model);
    TCvDataSetModel* DataSetModel() const { return m_model; }
    TCvDataSet* DataSet() const;

    // The current record's row among the visible rows (0 at the top), or -1.
    int ActiveRowOnScreen() const override;
    // Scrolls so that the current record shows at that visible row, as far as the data allows.
    void ShowCurrentAtScreenRow(int screenRow) override;

    // The first columns stay in view when the grid scrolls sideways. Set after the model and the
    // title settings; clicks on their titles and cells act as on the grid's own.
    void SetFixedColumns(int count);
    int FixedColumns() const { return m_fixedColumns; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void SyncFromDataSet(int row);
    void FitColumnsToTitles();
    void CreateFixedView();
    void LayOutFixedView();
    int FixedWidth() const;

    TCvDataSetModel* m_model = nullptr;
    bool m_syncing = false;
    int m_fixedColumns = 0;
    QTableView* m_fixedView = nullptr; // drawn over the left edge, sharing model and selection
};
