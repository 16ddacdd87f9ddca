#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmChangePasswordDlg;
}

// Changes a user's password: the old one when required, the new one twice. The server judges the
// new password and the dialog shows its reasons.
class TfrmChangePasswordDlg : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmChangePasswordDlg.html")
public:
    explicit TfrmChangePasswordDlg(QWidget* parent = nullptr);
    ~TfrmChangePasswordDlg() override;

    QString UserName() const { return FUserName; }
    // Raises Exception "User 'X' does not exist." for a name Users does not hold.
    void SetUserName(const QString& userName);
    bool RequireOldPassword() const { return FRequireOldPassword; }
    void SetRequireOldPassword(bool require);
    QString PasswordMessage() const { return FPasswordMessage; }
    void SetPasswordMessage(const QString& message);

public slots:
    void btnOKClick();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearPasswords();
    void ClearNewPasswords();
    void FocusFirstPassword();

    std::unique_ptr<Ui::TfrmChangePasswordDlg> ui;
    QString FUserName;
    bool FRequireOldPassword = true;
    QString FPasswordMessage;
};

// True when the password was changed. Works without the program's server access module: one is
// created for the call when there is none.
bool ShowChangePasswordDialog(const QString& userName, bool requireOldPassword, const QString& passwordMessage);
