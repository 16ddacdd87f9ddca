#pragma once

#include "faPermitTypePanel.h"

#include <memory>

namespace Ui {
class TfraWeaponsPanel;
}

// The weapon purchase panel: residence, employer (typed, or a business link), references, the reason for applying, the
// two questions and the fees.
class TfraWeaponsPanel : public TfraPermitTypePanel
{
    Q_OBJECT
public:
    explicit TfraWeaponsPanel(QWidget* parent = nullptr);
    ~TfraWeaponsPanel() override;

protected:
    void BindFields(TCvFieldBinding* fields) override;

private:
    std::unique_ptr<Ui::TfraWeaponsPanel> ui;
};
