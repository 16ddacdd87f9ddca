#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmAddPermit;
}

// Asks which type of permit to add, from the available types of tblPermitTypes.
class TfrmAddPermit : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmAddPermit.html")
public:
    explicit TfrmAddPermit(QWidget* parent = nullptr);
    ~TfrmAddPermit() override;

    // "yes" when a type was chosen, else "no"; the chosen type's code.
    QString xsChoice = QStringLiteral("no");
    QString xsType;

protected:
    void FirstShow() override;

private:
    void FormShow();
    void bbAddPermitClick();
    void bbCancelClick();

    std::unique_ptr<Ui::TfrmAddPermit> ui;
};
