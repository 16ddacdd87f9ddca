#pragma once

#include "CvScanner.h"
#include "utThemeSupport.h"

#include <memory>

class QComboBox;

namespace Ui {
class TfrmScanSettings;
}

// The opened scanner's own settings (source, mode, depth, resolution), shown before each scan.
class TfrmScanSettings : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmScanSettings.html")
public:
    TfrmScanSettings(const QList<TCvScanOption>& options, QWidget* parent = nullptr);
    ~TfrmScanSettings() override;

    // The options with the values chosen.
    QList<TCvScanOption> Options() const;

    // Shows the settings modally; false on Cancel, else options holds the values chosen.
    static bool Execute(QWidget* parent, QList<TCvScanOption>& options);

private:
    std::unique_ptr<Ui::TfrmScanSettings> ui;
    QList<TCvScanOption> m_options;
    QList<QComboBox*> m_editors;
};
