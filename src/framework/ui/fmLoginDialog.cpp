/*
 * Shows the login dialog and offers helpers used by other dialogs: upper-case entry, password
 * entry and lookup of the visible main window. While the login dialog is shown, the main window is
 * disabled, and done enables it again however the dialog ends. Enter moves from the user name to
 * the password and logs in from the password or the check box. ShowLoginDialog returns the entries
 * whatever the outcome. Its result is xbModalResult, which only the login action sets.
 */
#include "fmLoginDialog.h"

#include "CvWidgetPrompts.h"

#include <cstdio>

#include "ui_fmLoginDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QValidator>

namespace {
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Never refuses input: every edit is upper-cased in place and accepted, so the field can hold
    // only capitals.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

bool IsEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

// The validator is parented to the edit, so it is deleted with the edit.
void SetUpperCaseEntry(QLineEdit* edit)
{
    edit->setValidator(new UpperCaseValidator(edit));
}

void SetPasswordEntry(QLineEdit* edit)
{
    SetUpperCaseEntry(edit);
    edit->setEchoMode(QLineEdit::Password);
}

QWidget* ApplicationMainForm()
{
    // Gives the first visible main window among the top-level widgets, or null when none is shown,
    // as on the login at startup.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

TfrmLoginDialog::TfrmLoginDialog(QWidget* parent) : TOrvStartupForm(parent), ui(std::make_unique<Ui::TfrmLoginDialog>())
{
    ui->setupUi(this);
    // A title bar without system buttons: the dialog ends only through Login or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetUpperCaseEntry(ui->edtUserName);
    SetPasswordEntry(ui->edtPassword);
    for (QWidget* watched : {static_cast<QWidget*>(ui->edtUserName), static_cast<QWidget*>(ui->edtPassword),
                             static_cast<QWidget*>(ui->ckRequestChangePassword)})
        watched->installEventFilter(this);
    connect(ui->btnLogin, &QPushButton::clicked, this, &TfrmLoginDialog::actLoginExecute);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmLoginDialog::btnCancelClick);
    AfterConstruction();
}

TfrmLoginDialog::~TfrmLoginDialog() = default;

void TfrmLoginDialog::FormCreate()
{
    SetAllowChangePassword(false);
}

void TfrmLoginDialog::SetAllowChangePassword(bool allow)
{
    FAllowChangePassword = allow;
    ui->pnlRequestChangePassword->setVisible(allow);
    ui->pnlLogin->adjustSize();
    adjustSize();
}

bool TfrmLoginDialog::RequestChangePassword() const
{
    return ui->ckRequestChangePassword->isChecked();
}

QString TfrmLoginDialog::UserName() const
{
    return ui->edtUserName->text();
}

QString TfrmLoginDialog::Password() const
{
    return ui->edtPassword->text();
}

void TfrmLoginDialog::showEvent(QShowEvent* event)
{
    TOrvStartupForm::showEvent(event);
    if (QWidget* mainForm = ApplicationMainForm())
        mainForm->setEnabled(false);
    // Reset each time the dialog is shown, so a cancel after an earlier login cannot report
    // success.
    xbModalResult = false;
    ui->edtUserName->setFocus();
}

void TfrmLoginDialog::done(int result)
{
    // Every way of closing the dialog ends here, so the main window disabled in showEvent is
    // always enabled again.
    if (QWidget* mainForm = ApplicationMainForm())
        mainForm->setEnabled(true);
    TOrvStartupForm::done(result);
}

bool TfrmLoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnterKey(event)) {
        // Enter on the user name moves on. On the password or the change-password check box it
        // logs in and consumes the key.
        if (watched == ui->edtUserName)
            focusNextChild();
        else
            actLoginExecute();
        return true;
    }
    return TOrvStartupForm::eventFilter(watched, event);
}

void TfrmLoginDialog::actLoginExecute()
{
    xbModalResult = true;
    accept();
}

void TfrmLoginDialog::btnCancelClick()
{
    reject();
}

bool ShowLoginDialog(const QString& caption, bool allowChangePassword, QString& userName, QString& password,
                     bool& requestChangePassword)
{
    if (TCvWidgetPrompts::NobodyCanAnswer()) {
        std::fprintf(stderr, "%s\n", "Login: there is no display to ask for a user name; the login is cancelled.");
        return false;
    }
    TfrmLoginDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Orvik Login: ") + caption);
    dialog.SetAllowChangePassword(allowChangePassword);
    // The exec result is not used; success is read from xbModalResult.
    dialog.exec();
    // The entries and the check box state are returned even after a cancel; callers should check
    // the result first.
    userName = dialog.UserName();
    password = dialog.Password();
    requestChangePassword = dialog.RequestChangePassword();
    return dialog.xbModalResult;
}
