#pragma once

#include "utThemeSupport.h"

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmLoginDialog;
}

// Asks for a user name and a password, and offers to change the password after the login.
class TfrmLoginDialog : public TOrvStartupForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmLoginDialog.html")
public:
    explicit TfrmLoginDialog(QWidget* parent = nullptr);
    ~TfrmLoginDialog() override;

    bool AllowChangePassword() const { return FAllowChangePassword; }
    void SetAllowChangePassword(bool allow);
    bool RequestChangePassword() const;
    QString UserName() const;
    QString Password() const;

    // True once Login was chosen.
    bool xbModalResult = false;

public slots:
    void actLoginExecute();
    void btnCancelClick();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmLoginDialog> ui;
    bool FAllowChangePassword = false;
};

// Shows the login dialog captioned "Orvik Login: " + caption. True only when Login was chosen; the
// texts typed and the check box come back in every case.
bool ShowLoginDialog(const QString& caption, bool allowChangePassword, QString& userName, QString& password,
                     bool& requestChangePassword);

// Entry rules shared by the login windows: what is typed becomes upper case; passwords are masked.
void SetUpperCaseEntry(QLineEdit* edit);
void SetPasswordEntry(QLineEdit* edit);
// The program's main window while it is shown, else null; login windows disable it meanwhile.
QWidget* ApplicationMainForm();
