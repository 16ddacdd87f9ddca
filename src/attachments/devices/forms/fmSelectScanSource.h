#pragma once

#include "CvScanner.h"
#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmSelectScanSource;
}

// The list of scanners to choose the source from.
class TfrmSelectScanSource : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmSelectScanSource.html")
public:
    TfrmSelectScanSource(const QList<TCvScanSource>& sources, int current, QWidget* parent = nullptr);
    ~TfrmSelectScanSource() override;

    // The row chosen, -1 when none is.
    int SelectedIndex() const;

    // Shows the list modally; the chosen index, or -1 on Cancel.
    static int Execute(QWidget* parent, const QList<TCvScanSource>& sources, int current);

private:
    void UpdateButtons();

    std::unique_ptr<Ui::TfrmSelectScanSource> ui;
};
