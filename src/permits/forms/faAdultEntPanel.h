#pragma once

#include "faPermitTypePanel.h"

#include <memory>

namespace Ui {
class TfraAdultEntPanel;
}

// The adult entertainment panel: the employer (a business link), position, stage name, identification and case numbers,
// and the renewals.
class TfraAdultEntPanel : public TfraPermitTypePanel
{
    Q_OBJECT
public:
    explicit TfraAdultEntPanel(QWidget* parent = nullptr);
    ~TfraAdultEntPanel() override;

protected:
    void BindFields(TCvFieldBinding* fields) override;

private:
    std::unique_ptr<Ui::TfraAdultEntPanel> ui;
};
