#pragma once

#include "faPermitTypePanel.h"

#include <memory>

namespace Ui {
class TfraBicyclePanel;
}

// The bicycle registration panel: the bicycle, its colours, the fees, the issuing officer and the shop it was bought
// from (a business link).
class TfraBicyclePanel : public TfraPermitTypePanel
{
    Q_OBJECT
public:
    explicit TfraBicyclePanel(QWidget* parent = nullptr);
    ~TfraBicyclePanel() override;

protected:
    void BindFields(TCvFieldBinding* fields) override;

private:
    std::unique_ptr<Ui::TfraBicyclePanel> ui;
};
