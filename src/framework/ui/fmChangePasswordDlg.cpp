/*
 * Lets a user change a password and checks it with dtmAccess. The old password is checked only
 * when required, the two new entries must match, and then the server applies the new password or
 * returns its reason for refusing it. After each refusal the affected fields are cleared and the
 * focus goes back to the first field to retype. ShowChangePasswordDialog sets the message, the
 * old-password rule and the user, in that order, and makes sure an access module exists for the
 * call.
 */
#include "fmChangePasswordDlg.h"

#include "CvExceptions.h"
#include "CvPrompts.h"
#include "dmAccess.h"
#include "fmLoginDialog.h"
#include "ui_fmChangePasswordDlg.h"

#include <QKeyEvent>

TfrmChangePasswordDlg::TfrmChangePasswordDlg(QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmChangePasswordDlg>())
{
    ui->setupUi(this);
    // Every password field upper-cases what is typed (see SetPasswordEntry), and the form filters
    // their keys so that Enter moves from field to field.
    for (QLineEdit* edit : {ui->edtOldPassword, ui->edtNewPassword, ui->edtConfirmNewPassword}) {
        SetPasswordEntry(edit);
        edit->installEventFilter(this);
    }
    // The user name is only shown here; it can be set only through SetUserName.
    ui->edtUserName->setFocusPolicy(Qt::NoFocus);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmChangePasswordDlg::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    AfterConstruction();
}

TfrmChangePasswordDlg::~TfrmChangePasswordDlg() = default;

void TfrmChangePasswordDlg::FormCreate()
{
    FUserName.clear();
    SetPasswordMessage(QString());
    SetRequireOldPassword(true);
}

void TfrmChangePasswordDlg::SetUserName(const QString& userName)
{
    // The name is checked before anything is stored, so a refused name leaves the dialog's user
    // unchanged. The name is upper-cased both for the message and for storage.
    if (!dtmAccess->CheckUserExists(userName))
        throw Exception(QStringLiteral("User '") + userName.toUpper() + QStringLiteral("' does not exist."));
    FUserName = userName.toUpper();
    ui->edtUserName->setText(FUserName);
}

void TfrmChangePasswordDlg::SetRequireOldPassword(bool require)
{
    FRequireOldPassword = require;
    ui->pnlOldPassword->setVisible(require);
    // Hiding or showing a panel changes the space needed, so the window is resized to fit.
    adjustSize();
}

void TfrmChangePasswordDlg::SetPasswordMessage(const QString& message)
{
    FPasswordMessage = message;
    ui->lblMessage->setText(message);
    ui->pnlMessage->setVisible(!message.isEmpty());
    adjustSize();
}

void TfrmChangePasswordDlg::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // Each showing starts with empty password fields and the focus on the first field the user
    // must fill.
    ClearPasswords();
    FocusFirstPassword();
}

bool TfrmChangePasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter moves on from the old password to the new one, then to the confirmation; on the
        // confirmation it presses OK. The key is consumed either way.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui->edtOldPassword)
                ui->edtNewPassword->setFocus();
            else if (watched == ui->edtNewPassword)
                ui->edtConfirmNewPassword->setFocus();
            else
                ui->btnOK->click();
            return true;
        }
    }
    return TOrvThemeForm::eventFilter(watched, event);
}

void TfrmChangePasswordDlg::ClearPasswords()
{
    ui->edtOldPassword->clear();
    ClearNewPasswords();
}

void TfrmChangePasswordDlg::ClearNewPasswords()
{
    ui->edtNewPassword->clear();
    ui->edtConfirmNewPassword->clear();
}

void TfrmChangePasswordDlg::FocusFirstPassword()
{
    (FRequireOldPassword ? ui->edtOldPassword : ui->edtNewPassword)->setFocus();
}

void TfrmChangePasswordDlg::btnOKClick()
{
    TCvPrompts& prompts = TCvPrompts::Instance();
    // The old password is judged only when the dialog requires it; otherwise a failed check is
    // ignored.
    if (!dtmAccess->CheckUserPassWord(FUserName, ui->edtOldPassword->text()) && FRequireOldPassword) {
        prompts.MessageDlg(QStringLiteral("The old password is incorrect."), TMsgDlgType::mtWarning, mbOK);
        ClearPasswords();
        FocusFirstPassword();
        return;
    }
    if (ui->edtNewPassword->text() != ui->edtConfirmNewPassword->text()) {
        prompts.MessageDlg(QStringLiteral("The passwords you typed do not match. Type the same \n"
                                          "password in both text boxes."),
                           TMsgDlgType::mtWarning, mbOK);
        ClearNewPasswords();
        ui->edtNewPassword->setFocus();
        return;
    }
    QString errorMessage;
    // On refusal, errorMessage holds the server's reason, which is shown as it is. The old
    // password is kept, so only the new entries are typed again.
    if (dtmAccess->UpdateUserPassword(FUserName, ui->edtNewPassword->text(), errorMessage)) {
        accept();
        return;
    }
    prompts.MessageDlg(errorMessage, TMsgDlgType::mtWarning, mbOK);
    ClearNewPasswords();
    ui->edtNewPassword->setFocus();
}

namespace {
// The program's server access module for the length of one call, created when there is none.
class TemporaryAccessModule
{
public:
    // Takes part only when no module exists. A module made elsewhere is used as it is and never
    // deleted here.
    TemporaryAccessModule()
    {
        if (!dtmAccess) {
            m_own = std::make_unique<TdtmAccess>();
            dtmAccess = m_own.get();
        }
    }
    ~TemporaryAccessModule()
    {
        // The global pointer is cleared before the module is deleted, so it never points at a
        // freed module.
        if (m_own) {
            dtmAccess = nullptr;
            m_own.reset();
        }
    }
    TemporaryAccessModule(const TemporaryAccessModule&) = delete;
    TemporaryAccessModule& operator=(const TemporaryAccessModule&) = delete;

private:
    std::unique_ptr<TdtmAccess> m_own;
};
} // namespace

bool ShowChangePasswordDialog(const QString& userName, bool requireOldPassword, const QString& passwordMessage)
{
    // Declared before the dialog, so the dialog is destroyed first and the module outlives every
    // use of it. If SetUserName throws, the module it created is still removed.
    const TemporaryAccessModule access;
    TfrmChangePasswordDlg dialog;
    dialog.SetPasswordMessage(passwordMessage);
    dialog.SetRequireOldPassword(requireOldPassword);
    dialog.SetUserName(userName);
    return dialog.exec() == QDialog::Accepted;
}
