#pragma once

#include "faPermitTypePanel.h"

#include <memory>

namespace Ui {
class TfraTaxiCabPanel;
}

// The taxicab driver panel: the cab company (a business link), the chauffeur licence, the fees, an earlier refusal, and
// the renewals.
class TfraTaxiCabPanel : public TfraPermitTypePanel
{
    Q_OBJECT
public:
    explicit TfraTaxiCabPanel(QWidget* parent = nullptr);
    ~TfraTaxiCabPanel() override;

protected:
    void BindFields(TCvFieldBinding* fields) override;

private:
    std::unique_ptr<Ui::TfraTaxiCabPanel> ui;
};
