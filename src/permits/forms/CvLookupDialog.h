#pragma once

#include "CvDataSetModel.h"
#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TCvLookupDialog;
}
class TCvDataSet;

// Picks one row of a data set from a grid: OK (or a double click, or Enter) leaves the data set on
// the chosen row.
class TCvLookupDialog : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TCvLookupDialog.html")
public:
    TCvLookupDialog(TCvDataSet* dataSet, const QList<TCvGridColumn>& columns, QWidget* parent = nullptr);
    ~TCvLookupDialog() override;

    // True when a row was chosen.
    bool Execute();

private:
    std::unique_ptr<Ui::TCvLookupDialog> ui;
    TCvDataSetModel* m_model;
};
