#pragma once

#include <QTableView>

class TCvDataSet;
class TCvDataSetModel;

// A grid over a data set whose selected row is the data set's current row, both ways.
class TCvDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TCvDBGrid(QWidget* parent = nullptr);

    void SetDataSetModel(TCvDataSetModel* model);
    TCvDataSetModel* DataSetModel() const { return m_model; }
    TCvDataSet* DataSet() const;

    // The current record's row among the visible rows (0 at the top), or -1.
    int ActiveRowOnScreen() const;
    // Scrolls so that the current record shows at that visible row, as far as the data allows.
    void ShowCurrentAtScreenRow(int screenRow);

private:
    void SyncFromDataSet(int row);

    TCvDataSetModel* m_model = nullptr;
    bool m_syncing = false;
};
