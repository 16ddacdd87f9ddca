#pragma once

#include "faPermitTypePanel.h"

#include <memory>

namespace Ui {
class TfraConcealedPanel;
}

// The concealed handgun panel: military status and the emergency temporary permit.
class TfraConcealedPanel : public TfraPermitTypePanel
{
    Q_OBJECT
public:
    explicit TfraConcealedPanel(QWidget* parent = nullptr);
    ~TfraConcealedPanel() override;

protected:
    void BindFields(TCvFieldBinding* fields) override;

private:
    std::unique_ptr<Ui::TfraConcealedPanel> ui;
};
