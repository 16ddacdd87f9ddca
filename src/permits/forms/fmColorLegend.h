#pragma once

#include "CvLegendPanel.h"
#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmColorLegend;
}

// A small window that stays on top and explains colours, one row per colour. Its owner adds the rows.
class TfrmColorLegend : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmColorLegend.html")
public:
    explicit TfrmColorLegend(QWidget* parent = nullptr);
    ~TfrmColorLegend() override;

    // Adds a row below the others and grows the window to hold it.
    TCvLegendPanel* AddItem(const QString& description, const QColor& color,
                            TCvLegendPanel::TFontStyles fontStyle = {});

    int iItemCount = 0;

protected:
    void FormCreate() override;

private:
    void btnCloseClick();

    std::unique_ptr<Ui::TfrmColorLegend> ui;
};

// The legend of the main window, created at its first use; cleared when the window is destroyed.
extern TfrmColorLegend* frmColorLegend;
