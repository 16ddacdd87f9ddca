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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // The row whose type the box names exactly, or -1.
    int ChosenRow() const;
    // Enter in the type box or its list: takes the type moved to or typed the beginning of, or,
    // with a type chosen or none to take, adds.
    void EnterInTypeBox();
    // The first listed type (in name order) that begins so, or -1.
    int FirstTypeStartingWith(const QString& beginning) const;
    void bbAddPermitClick();
    void bbCancelClick();

    std::unique_ptr<Ui::TfrmAddPermit> ui;
};
