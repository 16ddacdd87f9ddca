/*
 * Drives the login dialog with simulated keys and clicks and checks what it hands back. Each test
 * passes a lambda to show, which queues it on a TModalDriver and then opens the dialog through
 * ShowLoginDialog; the lambda acts on the shown dialog and, in every test here, ends by logging in
 * or cancelling so that ShowLoginDialog can return. The user name, password and change request
 * come back through reference arguments, gathered into a Result for the checks.
 */
#include "fmLoginDialog.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

// The login dialog as a user drives it with the keyboard and mouse.
class TestLoginDialogs : public QObject
{
    Q_OBJECT

    TScriptedPrompts m_prompts; // the dialogs are answered by the test, not refused for want of a display

    // Collects ShowLoginDialog's return value and its three out-arguments so one lambda-driven
    // call yields everything a test compares.
    struct Result
    {
        bool accepted = false;
        QString userName;
        QString password;
        bool requestChange = false;
    };

    // The action is queued before ShowLoginDialog is called because that call does not return
    // until the dialog closes; the queued action is what closes it.
    static Result show(TModalDriver::Action action, bool allowChangePassword = true)
    {
        TModalDriver driver;
        driver.Then(std::move(action));
        Result result;
        result.accepted = ShowLoginDialog(QStringLiteral("Permits"), allowChangePassword, result.userName,
                                          result.password, result.requestChange);
        return result;
    }

    static QLineEdit* edit(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QLineEdit*>(QLatin1String(name));
    }
    static QCheckBox* checkBox(QWidget* dialog)
    {
        return dialog->findChild<QCheckBox*>(QStringLiteral("ckRequestChangePassword"));
    }

private slots:
    // Return in the user name moves focus to the password instead of logging in, while Enter in
    // the password logs in; the text comes back upper-cased, so "clerk" gives "CLERK" and
    // "secret1" gives "SECRET1".
    void keyboardLogin()
    {
        QStringList focusAfterEnter;
        const Result result = show([&](QWidget* dialog) {
            QLineEdit* user = edit(dialog, "edtUserName");
            // Read before any typing, so the first entry records which field the dialog focuses on
            // opening.
            focusAfterEnter << dialog->focusWidget()->objectName();
            QTest::keyClicks(user, QStringLiteral("clerk"));
            QTest::keyClick(user, Qt::Key_Return);
            focusAfterEnter << dialog->focusWidget()->objectName();
            QLineEdit* password = edit(dialog, "edtPassword");
            QTest::keyClicks(password, QStringLiteral("secret1"));
            QTest::keyClick(password, Qt::Key_Enter);
        });
        QVERIFY(result.accepted);
        QCOMPARE(focusAfterEnter, QStringList({QStringLiteral("edtUserName"), QStringLiteral("edtPassword")}));
        QCOMPARE(result.userName, QStringLiteral("CLERK"));
        QCOMPARE(result.password, QStringLiteral("SECRET1"));
        QVERIFY(!result.requestChange);
    }

    // Return with the check box focused logs in, and the box checked beforehand comes back as a
    // change request.
    void enterOnTheCheckBoxLogsIn()
    {
        const Result result = show([](QWidget* dialog) {
            checkBox(dialog)->setChecked(true);
            QTest::keyClick(checkBox(dialog), Qt::Key_Return);
        });
        QVERIFY(result.accepted);
        QVERIFY(result.requestChange);
    }

    // 0 clicks Cancel; 1 and 2 press Escape in the password or the user name field.
    void cancelling_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Escape in the password") << 1;
        QTest::newRow("Escape in the user name") << 2;
    }
    void cancelling()
    {
        QFETCH(int, way);
        const Result result = show([way](QWidget* dialog) {
            QTest::keyClicks(edit(dialog, "edtUserName"), QStringLiteral("o'neil"));
            QTest::keyClicks(edit(dialog, "edtPassword"), QStringLiteral("pw"));
            checkBox(dialog)->setChecked(true);
            if (way == 0)
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            else
                QTest::keyClick(edit(dialog, way == 1 ? "edtPassword" : "edtUserName"), Qt::Key_Escape);
        });
        QVERIFY(!result.accepted);
        // What was typed comes back all the same.
        QCOMPARE(result.userName, QStringLiteral("O'NEIL"));
        QCOMPARE(result.password, QStringLiteral("PW"));
        // The change request checked before cancelling is returned even though the login was
        // refused.
        QVERIFY(result.requestChange);
    }

    void appearance()
    {
        QString title;
        // Each starting value is the opposite of what is expected, so the checks also fail if the
        // lambda never ran.
        bool changeOffered = true;
        bool masked = false;
        bool closeButton = true;
        // False hides the change-password panel; the lambda only reads the dialog and then cancels
        // it so the call can return.
        show(
            [&](QWidget* dialog) {
                title = dialog->windowTitle();
                changeOffered = dialog->findChild<QWidget*>(QStringLiteral("pnlRequestChangePassword"))->isVisible();
                masked = edit(dialog, "edtPassword")->echoMode() == QLineEdit::Password;
                closeButton = dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            },
            false);
        QCOMPARE(title, QStringLiteral("Orvik Login: Permits"));
        QVERIFY(!changeOffered);
        QVERIFY(masked);
        QVERIFY(!closeButton);
    }

    void mainWindowIsDisabledWhileTheDialogIsShown()
    {
        QMainWindow mainWindow;
        mainWindow.show();
        // Starts true so a lambda that never ran cannot pass for a disabled main window.
        bool enabledMeanwhile = true;
        show([&](QWidget* dialog) {
            enabledMeanwhile = mainWindow.isEnabled();
            dialog->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
        });
        QVERIFY(!enabledMeanwhile);
        // Once the dialog closes, the main window is enabled again.
        QVERIFY(mainWindow.isEnabled());
    }
};

PR_TEST_MAIN(TestLoginDialogs)
#include "tst_logindialogs.moc"
