/*
 * Exercises the access module's logins through the real login and change-password dialogs,
 * answered by TModalDriver actions queued in the order the dialogs appear, with prompts captured
 * by TScriptedPrompts. Each test builds fresh test databases through TLoginTestData, mostly via
 * createAccess with two employees and their users, and sets the global dtmAccess that
 * ShowChangePasswordDialog reads. cleanup clears that global before destroying the module, then
 * resets the program file and operating-system user names. Results are checked on the module, on
 * the prompts shown and by queries straight against the EMPMAST and USERACCESS databases.
 */
#include "CapturedErrorReports.h"
#include "CvCrashReportFields.h"
#include "CvExceptions.h"
#include "dmAccess.h"
#include "fmChangePasswordDlg.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "SuiteDemoData.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Logging in and out through the dialogs and by operating-system user, lookups, passwords and the
// upkeep of rights, on both back ends.
class TestDBLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TdtmAccess> m_access;

    // Creates the databases, with extra settings-file text when given, then adds Mary Ann Clerk
    // (1001, agency XY, VIEWJUV right FA for all applications) as user CLERK and Pat O'Neil (1002,
    // no agency) as O'NEIL. CLERK can therefore view juvenile information and O'NEIL cannot.
    void createAccess(const QString& extraIni = QString())
    {
        QVERIFY2(m_data->Create(extraIni), qPrintable(m_data->Error()));
        m_data->AddEmployee(QStringLiteral("1001"), QStringLiteral("Mary"), QStringLiteral("Ann"),
                            QStringLiteral("Clerk"), QStringLiteral("XY"));
        m_data->AddEmployee(QStringLiteral("1002"), QStringLiteral("Pat"), QString(), QStringLiteral("O'Neil"),
                            QString());
        m_data->AddUser(QStringLiteral("CLERK"), QStringLiteral("1001"));
        m_data->AddUser(QStringLiteral("O'NEIL"), QStringLiteral("1002"));
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("VIEWJUV"), QStringLiteral("FA"),
                      QStringLiteral("ALL_APPS"));
        m_access = std::make_unique<TdtmAccess>();
        // Published globally, so code that reaches the module through dtmAccess uses this one.
        dtmAccess = m_access.get();
    }

    // Controls are looked up by object name, so these names must match the dialogs' own.
    static QLineEdit* edit(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QLineEdit*>(QLatin1String(name));
    }
    static QPushButton* button(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QPushButton*>(QLatin1String(name));
    }

    // Types into the login dialog as a user would (lower case included) and presses Login.
    static TModalDriver::Action login(const QString& userName, const QString& password, bool requestChange = false)
    {
        // Captured by value, since the action runs later, when the driver meets the dialog.
        return [=](QWidget* dialog) {
            QTest::keyClicks(edit(dialog, "edtUserName"), userName);
            QTest::keyClicks(edit(dialog, "edtPassword"), password);
            dialog->findChild<QCheckBox*>(QStringLiteral("ckRequestChangePassword"))->setChecked(requestChange);
            button(dialog, "btnLogin")->click();
        };
    }
    static TModalDriver::Action cancel()
    {
        return [](QWidget* dialog) { button(dialog, "btnCancel")->click(); };
    }
    static TModalDriver::Action newPassword(const QString& password, QString* message = nullptr)
    {
        return [=](QWidget* dialog) {
            // Records the title and, only when the message panel is visible relative to the
            // dialog, the message text, joined by '|'; nothing after '|' means no message was
            // shown.
            if (message)
                *message = dialog->windowTitle() + QLatin1Char('|') +
                           (dialog->findChild<QWidget*>(QStringLiteral("pnlMessage"))->isVisibleTo(dialog)
                                ? dialog->findChild<QLabel*>(QStringLiteral("lblMessage"))->text()
                                : QString());
            QTest::keyClicks(edit(dialog, "edtNewPassword"), password);
            QTest::keyClicks(edit(dialog, "edtConfirmNewPassword"), password);
            button(dialog, "btnOK")->click();
        };
    }

    // The condition is pasted into the SQL as is; callers pass literal conditions only.
    int loginRows(const QString& condition = QStringLiteral("1 = 1"))
    {
        return m_data
            ->Scalar(QStringLiteral("EMPMAST"), QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE ") + condition)
            .toInt();
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TLoginTestData>();
        m_prompts = std::make_unique<TScriptedPrompts>();
    }
    // dtmAccess is cleared before the module is destroyed, so the global never points at a dead
    // module; the operating-system user and program file names are global too and are put back.
    void cleanup()
    {
        dtmAccess = nullptr;
        m_access.reset();
        m_prompts.reset();
        m_data.reset();
        TCvSystemInfo::SetProgramFileName(QString());
        TCvSystemInfo::SetUserName(QString());
    }

    void refusedLoginShowsServerMessageThenAFreshDialog()
    {
        createAccess();
        QStringList secondDialogTexts;
        TModalDriver driver;
        // The first dialog gets a wrong password and the second the right one; the second action
        // first records what the fresh dialog shows.
        driver.Then(login(QStringLiteral("clerk"), QStringLiteral("wrong123")));
        driver.Then([&](QWidget* dialog) {
            secondDialogTexts << edit(dialog, "edtUserName")->text() << edit(dialog, "edtPassword")->text();
            login(QStringLiteral("clerk"), QStringLiteral("secret123"))(dialog);
        });
        // The name typed in lower case comes back upper-cased.
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QStringLiteral("CLERK"));
        QVERIFY(driver.Done());

        QCOMPARE(m_prompts->messages.size(), 1);
        const TCvPrompts::Message& refusal = m_prompts->messages.first();
        QCOMPARE(refusal.caption, QStringLiteral("Invalid Login Attempt"));
        QCOMPARE(refusal.text, QStringLiteral("Invalid user name or password."));
        QCOMPARE(refusal.timeoutMs, 5000);
        // Both fields of the second dialog start empty, not filled from the refused attempt.
        QCOMPARE(secondDialogTexts, QStringList({QString(), QString()}));

        QCOMPARE(m_access->UserName(), QStringLiteral("CLERK"));
        // The password is kept upper-cased too, and the session key, juvenile right and agency
        // come from CLERK's rows.
        QCOMPARE(m_access->Password(), QStringLiteral("SECRET123"));
        QVERIFY(!m_access->LoginSessionKey().isEmpty());
        QVERIFY(m_access->CanViewJuvenileInfo());
        QCOMPARE(m_access->xsAgencyAbbrev, QStringLiteral("XY"));
    }

    void dialogIsCaptionedAndMasked()
    {
        createAccess();
        QString caption;
        bool masked = false;
        TModalDriver driver;
        driver.Then([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            masked = edit(dialog, "edtPassword")->echoMode() == QLineEdit::Password;
            cancel()(dialog);
        });
        m_access->Login(QStringLiteral("Permits"), true);
        QCOMPARE(caption, QStringLiteral("Orvik Login: Permits"));
        QVERIFY(masked);
    }

    void cancelEndsTheLoginWithoutAnyRoutine()
    {
        createAccess();
        // Counts server routines called from here on; cancelling before any attempt calls none.
        const TRoutineCounter routines;
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QTest::keyClicks(edit(dialog, "edtUserName"), QStringLiteral("CLERK"));
            QTest::keyClicks(edit(dialog, "edtPassword"), QStringLiteral("SECRET123"));
            cancel()(dialog);
        });
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QString());
        QCOMPARE(routines.Total(), 0);
        QCOMPARE(m_access->UserName(), QString());
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void expiredPasswordMustBeChanged()
    {
        createAccess();
        // The trailing true marks the password to be changed at the next login.
        m_data->AddUser(QStringLiteral("EXPIRED"), QStringLiteral("1001"), QStringLiteral("OLDPASS11"), true);
        QString shown;
        TModalDriver driver;
        driver.Then(login(QStringLiteral("expired"), QStringLiteral("oldpass11")));
        // Records the change dialog's title and message before entering the new password twice.
        driver.Then(newPassword(QStringLiteral("newpass22"), &shown));
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QStringLiteral("EXPIRED"));
        QCOMPARE(shown, QStringLiteral("Change Password|Your password has expired and must be changed."));
        // A completed change clears PwdChangeNow, and the password check then accepts only the new
        // password.
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT PwdChangeNow FROM Users WHERE UserName = 'EXPIRED'"))
                     .toInt(),
                 0);
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("EXPIRED"), QStringLiteral("NEWPASS22")));
        QVERIFY(!m_access->CheckUserPassWord(QStringLiteral("EXPIRED"), QStringLiteral("OLDPASS11")));
        // Only a hash is stored, never the password.
        const QString stored =
            m_data
                ->Scalar(QStringLiteral("EMPMAST"),
                         QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'EXPIRED'"))
                .toString();
        // argon2id is the hash scheme the column is expected to hold.
        QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!stored.contains(QLatin1String("NEWPASS22")));
    }

    void cancellingTheExpiredPasswordChangeFailsTheLogin()
    {
        createAccess();
        m_data->AddUser(QStringLiteral("EXPIRED"), QStringLiteral("1001"), QStringLiteral("OLDPASS11"), true);
        TModalDriver driver;
        driver.Then(login(QStringLiteral("EXPIRED"), QStringLiteral("OLDPASS11")));
        driver.Then(cancel());
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QString());
        // Two dialogs: the login, then the forced change, which is cancelled.
        QCOMPARE(driver.Shown(), 2);
        QCOMPARE(m_access->UserName(), QString());
        // The server's record of the abandoned login is closed.
        QCOMPARE(loginRows(QStringLiteral("LoginSessionKey IS NOT NULL AND LogoutTime IS NULL")), 0);
        QCOMPARE(loginRows(QStringLiteral("LoginSessionKey IS NOT NULL")), 1);
    }

    void changeAfterLoginOnRequestShowsNoMessage()
    {
        createAccess();
        QString shown;
        TModalDriver driver;
        driver.Then(login(QStringLiteral("CLERK"), QStringLiteral("SECRET123"), true));
        driver.Then(newPassword(QStringLiteral("CHANGED45"), &shown));
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QStringLiteral("CLERK"));
        // The message panel stays hidden when the change was asked for at login, so nothing
        // follows '|'.
        QCOMPARE(shown, QStringLiteral("Change Password|"));
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("CLERK"), QStringLiteral("CHANGED45")));
    }

    void longUserNameIsCutToTheColumn()
    {
        createAccess();
        m_data->AddUser(QStringLiteral("ABCDEFGHIJKLMNO"), QStringLiteral("1001"));
        TModalDriver driver;
        // Nineteen letters are typed, and the result is the first fifteen upper-cased, the user
        // added above.
        driver.Then(login(QStringLiteral("abcdefghijklmnopqrs"), QStringLiteral("SECRET123")));
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QStringLiteral("ABCDEFGHIJKLMNO"));
        QCOMPARE(m_access->UserName(), QStringLiteral("ABCDEFGHIJKLMNO"));
    }

    void userWithQuoteLogsIn()
    {
        createAccess();
        TModalDriver driver;
        // The quote must survive the login and each lookup below; the long name puts the last name
        // first and adds nothing for the empty middle name.
        driver.Then(login(QStringLiteral("o'neil"), QStringLiteral("secret123")));
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QStringLiteral("O'NEIL"));
        QVERIFY(m_access->CheckUserExists(QStringLiteral("O'NEIL")));
        QCOMPARE(m_access->GetLoginPERNO(QStringLiteral("O'NEIL")), QStringLiteral("1002"));
        QCOMPARE(m_access->GetUserLongName(QStringLiteral("O'NEIL"), true), QStringLiteral("O'Neil, Pat"));
        // No agency of its own: the primary agency of the installation.
        QCOMPARE(m_access->xsAgencyAbbrev, QStringLiteral("XY"));
        QVERIFY(!m_access->CanViewJuvenileInfo());
    }

    void windowsUserLogin_data()
    {
        // The shortcut login by operating-system user needs the settings file to allow it, the
        // user's row to allow it, the OS user to be jdoe and the login to be primary; each other
        // row breaks exactly one of these and falls back to the dialog, which is cancelled.
        QTest::addColumn<bool>("settingAllows");
        QTest::addColumn<bool>("userAllows");
        QTest::addColumn<QString>("osUser");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("both allow") << true << true << "jdoe" << true << true;
        QTest::newRow("settings file forbids") << false << true << "jdoe" << true << false;
        QTest::newRow("user row forbids") << true << false << "jdoe" << true << false;
        QTest::newRow("other operating-system user") << true << true << "someone" << true << false;
        QTest::newRow("not a primary login") << true << true << "jdoe" << false << false;
    }
    void windowsUserLogin()
    {
        QFETCH(bool, settingAllows);
        QFETCH(bool, userAllows);
        QFETCH(QString, osUser);
        QFETCH(bool, primary);
        QFETCH(bool, shortcut);
        // int(bool) writes 1 or 0 into the UserAccess section.
        createAccess(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=%1\n").arg(int(settingAllows)));
        // WINUSER is linked to OS user jdoe, with its own flag for using that link.
        m_data->AddUser(QStringLiteral("WINUSER"), QStringLiteral("1001"), QLatin1String(TLoginTestData::Password),
                        false, QStringLiteral("jdoe"), userAllows);
        TCvSystemInfo::SetUserName(osUser);
        QStringList calls;
        // The first handler checks it gets the module as sender and records which user name is set
        // when it runs.
        m_access->AddAfterLoginEvent([&](QObject* sender) {
            QCOMPARE(sender, m_access.get());
            calls << QStringLiteral("first:") + m_access->UserName();
        });
        m_access->AddAfterLoginEvent([&](QObject*) { calls << QStringLiteral("second"); });

        TModalDriver driver;
        // Without the shortcut the dialog appears and is cancelled, so no handler runs.
        if (!shortcut)
            driver.Then(cancel());
        const QString result = m_access->Login(QStringLiteral("Permits"), primary);
        QCOMPARE(result, shortcut ? QStringLiteral("WINUSER") : QString());
        QCOMPARE(driver.Shown(), shortcut ? 0 : 1);
        if (shortcut) {
            // Once when the name is taken, once more at the end of the login.
            QCOMPARE(calls, QStringList({QStringLiteral("first:WINUSER"), QStringLiteral("second"),
                                         QStringLiteral("first:WINUSER"), QStringLiteral("second")}));
            // No password is kept after a login by operating-system user.
            QCOMPARE(m_access->Password(), QString());
            QVERIFY(m_access->CanViewJuvenileInfo());
            QCOMPARE(loginRows(QStringLiteral("UserName = 'WINUSER' AND PrimaryLogin = 0")), 1);
        } else {
            QVERIFY(calls.isEmpty());
        }
    }

    void disabledUserHasNoWindowsLogin()
    {
        createAccess(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\n"));
        m_data->AddUser(QStringLiteral("WINUSER"), QStringLiteral("1001"), QLatin1String(TLoginTestData::Password),
                        false, QStringLiteral("jdoe"), true);
        // Everything else allows the shortcut, so only Disabled keeps WINUSER from it and the
        // dialog appears.
        m_data->Exec(QStringLiteral("EMPMAST"),
                     QStringLiteral("UPDATE Users SET Disabled = 1 WHERE UserName = 'WINUSER'"));
        TCvSystemInfo::SetUserName(QStringLiteral("jdoe"));
        TModalDriver driver;
        driver.Then(cancel());
        QCOMPARE(m_access->Login(QStringLiteral("Permits"), true), QString());
        QCOMPARE(driver.Shown(), 1);
    }

    void afterLoginHandlersRunInOrderAfterEveryLogin()
    {
        createAccess();
        QStringList calls;
        // A QObject receiver whose member handler, as the second login shows, stops being called
        // once the receiver is destroyed.
        struct Receiver : QObject
        {
            QStringList* calls = nullptr;
            void Handle(QObject*) { calls->append(QStringLiteral("slot")); }
        };
        auto receiver = std::make_unique<Receiver>();
        receiver->calls = &calls;
        m_access->AddAfterLoginEvent([&](QObject*) { calls << QStringLiteral("one"); });
        m_access->AddAfterLoginEvent(receiver.get(), &Receiver::Handle);
        m_access->AddAfterLoginEvent([&](QObject*) { calls << QStringLiteral("three"); });

        TModalDriver driver;
        // The driver's actions are used in turn across both Login calls: CLERK for the first,
        // O'NEIL for the second.
        driver.Then(login(QStringLiteral("CLERK"), QStringLiteral("SECRET123")));
        driver.Then(login(QStringLiteral("O'NEIL"), QStringLiteral("SECRET123")));
        m_access->Login(QStringLiteral("Permits"), true);
        // Handlers run in the order added, lambdas and member alike.
        QCOMPARE(calls, QStringList({QStringLiteral("one"), QStringLiteral("slot"), QStringLiteral("three")}));
        receiver.reset();
        m_access->Login(QStringLiteral("Permits"), true);
        // mid(3) skips the first login's three calls; the destroyed receiver's handler no longer
        // runs.
        QCOMPARE(calls.mid(3), QStringList({QStringLiteral("one"), QStringLiteral("three")}));
        QCOMPARE(m_access->UserName(), QStringLiteral("O'NEIL"));
    }

    void nonPrimaryLoginKeepsTheLoggedInUser()
    {
        createAccess();
        // Logs CLERK in directly as primary, giving a session key to compare with.
        m_access->SetUserName(QStringLiteral("CLERK"), true);
        const QString key = m_access->LoginSessionKey();
        QVERIFY(!key.isEmpty());
        TModalDriver driver;
        driver.Then(login(QStringLiteral("O'NEIL"), QStringLiteral("SECRET123")));
        // A non-primary login returns the name entered but leaves the current user and session key
        // as they were.
        QCOMPARE(m_access->Login(QStringLiteral("Supervisor"), false), QStringLiteral("O'NEIL"));
        QCOMPARE(m_access->UserName(), QStringLiteral("CLERK"));
        QCOMPARE(m_access->LoginSessionKey(), key);
    }

    void logoutEndsTheServerLoginOnce()
    {
        createAccess();
        TModalDriver driver;
        driver.Then(login(QStringLiteral("CLERK"), QStringLiteral("SECRET123")));
        m_access->Login(QStringLiteral("Permits"), true);
        // Created after the login, so only the logouts' calls are counted.
        const TRoutineCounter routines;
        m_access->Logout();
        // The second Logout, with no user left, calls no server routine again.
        m_access->Logout();
        QCOMPARE(routines.Calls(QStringLiteral("cvsp_Logout")), 1);
        QCOMPARE(loginRows(QStringLiteral("LogoutTime IS NOT NULL")), 1);
        QCOMPARE(m_access->UserName(), QString());
        QCOMPARE(m_access->Password(), QString());
        QVERIFY(!m_access->CanViewJuvenileInfo());
    }

    void errorDuringLoginIsReportedAndGivesNoUser()
    {
        createAccess();
        // Without LoginHistory the login cannot complete on the server.
        m_data->Exec(QStringLiteral("EMPMAST"), QStringLiteral("DROP TABLE LoginHistory"));
        TModalDriver driver;
        driver.Then(login(QStringLiteral("CLERK"), QStringLiteral("SECRET123")));
        // Captures the error-report dialog instead of showing it, so its message can be read.
        TCapturedErrorReports reports;
        const QString user = m_access->Login(QStringLiteral("Permits"), true);
        QCOMPARE(user, QString());
        QCOMPARE(reports.dialogs.size(), 1);
        const QString reported = reports.dialogs.first().message;
        QVERIFY2(reported.contains(QLatin1String("LoginHistory"), Qt::CaseInsensitive), qPrintable(reported));
        QCOMPARE(m_access->UserName(), QString());
    }

    void lookups()
    {
        createAccess();
        // A user with no employee number, for the lookups that must come back empty.
        m_data->AddUser(QStringLiteral("NOEMP"), QString());
        TdtmAccess& access = *m_access;
        const QString clerk = QStringLiteral("CLERK");
        // Values come from the test data's employee rows; names read last name first, in upper
        // case.
        QCOMPARE(access.GetLoginOFFNAME(clerk), QStringLiteral("CLERK, MARY"));
        QCOMPARE(access.GetLoginOFFRANK(clerk), QStringLiteral("SGT"));
        QCOMPARE(access.GetLoginRank(clerk), QStringLiteral("SGT"));
        QCOMPARE(access.GetLoginSSN(clerk), QStringLiteral("123-45-1001"));
        QCOMPARE(access.GetUserUnit(clerk), QStringLiteral("PATROL"));
        QCOMPARE(access.GetLoginOFFBADGE(clerk), QStringLiteral("E1001/B1001"));
        QCOMPARE(access.GetUserLongName(clerk, false), QStringLiteral("Mary Ann Clerk"));
        QCOMPARE(access.GetUserLongName(clerk, true), QStringLiteral("Clerk, Mary Ann"));
        QCOMPARE(access.GetUserLongName(QStringLiteral("O'NEIL"), false), QStringLiteral("Pat O'Neil"));
        QCOMPARE(access.GetUserLongName(QStringLiteral("NOEMP"), false), QString());
        QCOMPARE(access.GetLoginOFFBADGE(QStringLiteral("NOEMP")), QString());
        QCOMPARE(access.GetLoginName(QStringLiteral("1002")), QStringLiteral("O'NEIL"));
        QCOMPARE(access.GetLoginName(QStringLiteral("9999")), QString());
        QCOMPARE(access.GetEmployeeNameByPerNo(QStringLiteral("1001")), QStringLiteral("CLERK, MARY"));
        QCOMPARE(access.GetUserPrimaryAgency(clerk), QStringLiteral("XY"));
        QCOMPARE(access.GetUserPrimaryAgency(QStringLiteral("  ")), QString());
        QCOMPARE(access.GetPrimaryAgency(), QStringLiteral("XY"));
        QCOMPARE(access.GetAgencyNameFromAbrev(QStringLiteral("AB")), QStringLiteral("Abbot City Police"));
        // The quotes in this abbreviation are matched as plain text, so no agency matches.
        QCOMPARE(access.GetAgencyNameFromAbrev(QStringLiteral("X' OR '1'='1")), QString());
        QCOMPARE(access.GetPrimaryAgencyState(QStringLiteral("AB")), QStringLiteral("OK"));
        QCOMPARE(access.GetPrimaryAgencyState(QString()), QString());
        // The user check ignores case.
        QVERIFY(access.CheckUserExists(QStringLiteral("clerk")));
        QVERIFY(!access.CheckUserExists(QStringLiteral("NOBODY")));

        // Telephone is empty until a user is set, then gives CLERK's number.
        QCOMPARE(access.Telephone(), QString());
        access.SetUserName(clerk, true);
        QCOMPARE(access.Telephone(), QStringLiteral("555-0100"));
    }

    void crashReportFieldsNameTheUser()
    {
        createAccess();
        TModalDriver driver;
        driver.Then(login(QStringLiteral("CLERK"), QStringLiteral("SECRET123")));
        m_access->Login(QStringLiteral("Permits"), true);
        const TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
        // The six names and six values go together by position.
        QCOMPARE(fields.CustomFieldNames, QStringList({QStringLiteral("CVPerNo"), QStringLiteral("CVUserName"),
                                                       QStringLiteral("CVFullName"), QStringLiteral("CVAgencyName"),
                                                       QStringLiteral("CVAgencyAbbrev"), QStringLiteral("CVState")}));
        QCOMPARE(
            fields.CustomFieldValues,
            QStringList({QStringLiteral("1001"), QStringLiteral("CLERK"), QStringLiteral("Mary Ann Clerk"),
                         QStringLiteral("Demo County Sheriff's Office"), QStringLiteral("XY"), QStringLiteral("TX")}));
        QCOMPARE(fields.LoginAgencyName, QStringLiteral("Demo County Sheriff's Office"));
    }

    void passwordUpdates()
    {
        createAccess();
        QString error;
        // SHORT1 has six characters, under the minimum of eight, and the old password still works
        // afterwards.
        QVERIFY(!m_access->UpdateUserPassword(QStringLiteral("CLERK"), QStringLiteral("SHORT1"), error));
        QCOMPARE(error, QStringLiteral("The password must be at least 8 characters long."));
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("CLERK"), QStringLiteral("SECRET123")));
        // An unknown user gets a general message that does not name the user.
        QVERIFY(!m_access->UpdateUserPassword(QStringLiteral("NOBODY"), QStringLiteral("GOODPASS9"), error));
        QCOMPARE(error, QStringLiteral("Unable to update password."));
        // A passing strength check leaves error empty.
        QVERIFY(m_access->CheckPasswordStrength(QStringLiteral("CLERK"), QStringLiteral("GOODPASS9"), error));
        QCOMPARE(error, QString());
        QVERIFY(m_access->UpdateUserPassword(QStringLiteral("O'NEIL"), QStringLiteral("GOODPASS9"), error));
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("O'NEIL"), QStringLiteral("GOODPASS9")));
        // 'O''NEIL' doubles the quote inside the SQL literal; a successful update sets
        // PwdLastChanged.
        QVERIFY(!m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT PwdLastChanged FROM Users WHERE UserName = 'O''NEIL'"))
                     .isNull());
    }

    void iniFileGivesTheDatabaseLogin()
    {
        QVERIFY2(m_data->Create(), qPrintable(m_data->Error()));
        // The settings file is written in the test databases' folder.
        const QString iniName = QDir(m_data->Database().Folder()).filePath(QStringLiteral("Login.ini"));
        const TCvConnectionString base(m_data->Database().BaseConnectionString());
        // The file is closed when the lambda returns, before TdtmAccess reads it.
        const auto writeIni = [&](const QString& text) {
            QFile file(iniName);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        };
        // SQLite ignores the login; the test cluster trusts its user whatever the password.
        const QString user = base.Value(QStringLiteral("User ID"));
        // Falls back to permits when the base connection string names no user.
        writeIni(QStringLiteral("[SQL]\nUsername=%1\nPassword=unused\n")
                     .arg(user.isEmpty() ? QStringLiteral("permits") : user));
        {
            TdtmAccess access(nullptr, iniName);
            // The file's login becomes an overlay on the connection string that clears Integrated
            // Security and sets User ID.
            QVERIFY(access.CvConfigInfo()->ConnectionStringOverlay().startsWith(
                QLatin1String("Integrated Security=;User ID=")));
            QCOMPARE(access.GetPrimaryAgency(), QStringLiteral("XY"));
        }
        // Without a Password entry the module refuses to build, naming the file and its [SQL]
        // section in the message.
        writeIni(QStringLiteral("[SQL]\nUsername=someone\n"));
        try {
            TdtmAccess access(nullptr, iniName);
            QFAIL("a file without a password must be refused");
        } catch (const EIniFileException& error) {
            QVERIFY(error.Message().contains(iniName));
            QVERIFY(error.Message().contains(QLatin1String("[SQL]")));
        }
    }

    void overlayConstructor()
    {
        QVERIFY2(m_data->Create(), qPrintable(m_data->Error()));
        // With the third argument true the second is taken as a connection-string overlay, not a
        // file name, and OverrideSettings is set.
        TdtmAccess access(nullptr, QStringLiteral("Application Name=Permits"), true);
        QVERIFY(access.CvConfigInfo()->OverrideSettings());
        QCOMPARE(access.CvConfigInfo()->ConnectionStringOverlay(), QStringLiteral("Application Name=Permits"));
        // Each of the three databases keeps its own program name under the overlay.
        QCOMPARE(access.dbCFG()->ProgramName(), QStringLiteral("Cfg"));
        QCOMPARE(access.dbEmpMast()->ProgramName(), QStringLiteral("EmpMast"));
        QCOMPARE(access.dbUserAccess()->ProgramName(), QStringLiteral("UserAccess"));
        QCOMPARE(access.GetPrimaryAgency(), QStringLiteral("XY"));
    }

    void changePasswordDialogRefusals()
    {
        createAccess();
        QStringList states;
        // Records the three password fields and the focused control as old,new,confirm@focus.
        const auto state = [&states](QWidget* dialog) {
            QStringList texts;
            for (const char* name : {"edtOldPassword", "edtNewPassword", "edtConfirmNewPassword"})
                texts << edit(dialog, name)->text();
            states << texts.join(QLatin1Char(',')) + QLatin1Char('@') + dialog->focusWidget()->objectName();
        };
        TModalDriver driver;
        driver.Then([&](QWidget* dialog) {
            // The user name shows upper-cased, with no message and the old-password panel visible.
            states << edit(dialog, "edtUserName")->text();
            QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("pnlMessage"))->isVisible());
            QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("pnlOldPassword"))->isVisible());
            state(dialog);
            // Once submitted, the wrong old password clears all three fields and puts focus back
            // on the old password, the second recorded state.
            QTest::keyClicks(edit(dialog, "edtOldPassword"), QStringLiteral("wrong999"));
            QTest::keyClick(edit(dialog, "edtOldPassword"), Qt::Key_Return);
            QTest::keyClicks(edit(dialog, "edtNewPassword"), QStringLiteral("newpass33"));
            QTest::keyClick(edit(dialog, "edtNewPassword"), Qt::Key_Return);
            QTest::keyClicks(edit(dialog, "edtConfirmNewPassword"), QStringLiteral("newpass33"));
            QTest::keyClick(edit(dialog, "edtConfirmNewPassword"), Qt::Key_Return);
            state(dialog);
            // Right old password but different new ones: the old one stays, upper-cased, the new
            // fields are cleared and focus moves to the new password.
            QTest::keyClicks(edit(dialog, "edtOldPassword"), QStringLiteral("secret123"));
            QTest::keyClicks(edit(dialog, "edtNewPassword"), QStringLiteral("newpass33"));
            QTest::keyClicks(edit(dialog, "edtConfirmNewPassword"), QStringLiteral("newpass34"));
            button(dialog, "btnOK")->click();
            state(dialog);
            // Matching six-character passwords give the same state, this time with the length
            // warning.
            QTest::keyClicks(edit(dialog, "edtNewPassword"), QStringLiteral("short1"));
            QTest::keyClicks(edit(dialog, "edtConfirmNewPassword"), QStringLiteral("short1"));
            button(dialog, "btnOK")->click();
            state(dialog);
            QTest::keyClicks(edit(dialog, "edtNewPassword"), QStringLiteral("newpass33"));
            QTest::keyClicks(edit(dialog, "edtConfirmNewPassword"), QStringLiteral("newpass33"));
            // The fourth submission passes every check and the new password is stored.
            button(dialog, "btnOK")->click();
        });
        QVERIFY(ShowChangePasswordDialog(QStringLiteral("clerk"), true, QString()));
        QCOMPARE(states, QStringList({QStringLiteral("CLERK"), QStringLiteral(",,@edtOldPassword"),
                                      QStringLiteral(",,@edtOldPassword"), QStringLiteral("SECRET123,,@edtNewPassword"),
                                      QStringLiteral("SECRET123,,@edtNewPassword")}));
        // Three warnings in order, one per refusal.
        QCOMPARE(m_prompts->Texts(),
                 QStringList({QStringLiteral("The old password is incorrect."),
                              QStringLiteral("The passwords you typed do not match. Type the same \n"
                                             "password in both text boxes."),
                              QStringLiteral("The password must be at least 8 characters long.")}));
        for (const TCvPrompts::Message& message : m_prompts->messages)
            QCOMPARE(message.type, TMsgDlgType::mtWarning);
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("CLERK"), QStringLiteral("NEWPASS33")));
    }

    void changePasswordWithoutOldPassword()
    {
        createAccess();
        bool oldShown = true;
        TModalDriver driver;
        driver.Then([&](QWidget* dialog) {
            // Passing false hides the old-password panel, so what is typed there is ignored and no
            // warning appears.
            oldShown = dialog->findChild<QWidget*>(QStringLiteral("pnlOldPassword"))->isVisible();
            QTest::keyClicks(edit(dialog, "edtOldPassword"), QStringLiteral("wrong999"));
            newPassword(QStringLiteral("newpass33"))(dialog);
        });
        QVERIFY(ShowChangePasswordDialog(QStringLiteral("O'NEIL"), false, QString()));
        QVERIFY(!oldShown);
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(m_access->CheckUserPassWord(QStringLiteral("O'NEIL"), QStringLiteral("NEWPASS33")));
    }

    void changePasswordForUnknownUser()
    {
        createAccess();
        TModalDriver driver;
        try {
            // The unknown user is refused before any dialog is shown, with the name upper-cased in
            // the message.
            ShowChangePasswordDialog(QStringLiteral("nobody"), false, QString());
            QFAIL("an unknown user must be refused");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), QStringLiteral("User 'NOBODY' does not exist."));
        }
        QCOMPARE(driver.Shown(), 0);
    }

    void changePasswordCreatesTheAccessModuleWhenMissing()
    {
        createAccess();
        // With no global module the dialog makes its own for its lifetime and sets the global back
        // to null when done.
        dtmAccess = nullptr;
        TModalDriver driver;
        TdtmAccess* during = nullptr;
        driver.Then([&](QWidget* dialog) {
            during = dtmAccess;
            button(dialog, "btnCancel")->click();
        });
        // Cancel gives false.
        QVERIFY(!ShowChangePasswordDialog(QStringLiteral("CLERK"), true, QString()));
        QVERIFY(during && during != m_access.get());
        QCOMPARE(dtmAccess, nullptr);
    }

    void demoUsersLogInWithTheirRights()
    {
        QVERIFY2(m_data->Create(QString(), true), qPrintable(m_data->Error()));
        // Set before Fill: the last query below finds WINUSER linked to demo.runner, the OS user
        // at fill time.
        TCvSystemInfo::SetUserName(QStringLiteral("demo.runner"));
        TSuiteDemoData(m_data->Database().BaseConnectionString()).Fill();
        TdtmAccess access;
        const QList<QPair<QString, QString>> logins{{QStringLiteral("CLERK"), QStringLiteral("PERMITS2026")},
                                                    {QStringLiteral("OFFICER"), QStringLiteral("BADGE4321")},
                                                    {QStringLiteral("NOEMPLOYEE"), QStringLiteral("NOLINK2026")},
                                                    {QStringLiteral("NORUN"), QStringLiteral("STOPPED55")},
                                                    {QStringLiteral("NOTYPES"), QStringLiteral("EMPTY7788")},
                                                    {QStringLiteral("EXPIRED"), QStringLiteral("OLDPASS11")},
                                                    {QStringLiteral("WINUSER"), QStringLiteral("WINDOWS99")},
                                                    {QStringLiteral("O'NEIL"), QStringLiteral("IRISH2026")}};
        for (const auto& [user, password] : logins)
            QVERIFY2(access.CheckUserPassWord(user, password), qPrintable(user));

        const auto level = [&access](const QString& user, const QString& section) {
            return access.GetAccessLevel(user, QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section);
        };
        // The five permit types, checked for each user as sections of PERMITS.
        const QStringList types{QStringLiteral("ADULTENTERTAIN"), QStringLiteral("BICYCLES"),
                                QStringLiteral("CONCEALEDGUN"), QStringLiteral("TAXICAB"),
                                QStringLiteral("WEAPONPURCHASE")};
        for (const QString& section :
             types + QStringList{QStringLiteral("RUN"), QStringLiteral("CONFIGURE"), QStringLiteral("DELETE"),
                                 QStringLiteral("EXPIRED"), QStringLiteral("DeleteMNILink")})
            QCOMPARE(level(QStringLiteral("CLERK"), section), QStringLiteral("FA"));
        QCOMPARE(access.GetAccessLevel(QStringLiteral("CLERK"), QStringLiteral("KESMO"), QStringLiteral("ALL_APPS"),
                                       QStringLiteral("VIEWJUV")),
                 QStringLiteral("FA"));
        QStringList officer;
        for (const QString& type : types)
            officer << level(QStringLiteral("OFFICER"), type);
        // OFFICER's levels in the order of types.
        QCOMPARE(officer.join(QLatin1Char(' ')), QStringLiteral("FA XX XX LA XX"));
        QCOMPARE(access.GetLoginPERNO(QStringLiteral("NOEMPLOYEE")), QString());
        // NORUN lacks the RUN section but keeps the permit types; NOTYPES is the reverse.
        QCOMPARE(level(QStringLiteral("NORUN"), QStringLiteral("RUN")), QStringLiteral("XX"));
        QCOMPARE(level(QStringLiteral("NORUN"), QStringLiteral("TAXICAB")), QStringLiteral("FA"));
        QCOMPARE(level(QStringLiteral("NOTYPES"), QStringLiteral("RUN")), QStringLiteral("FA"));
        for (const QString& type : types)
            QCOMPARE(level(QStringLiteral("NOTYPES"), type), QStringLiteral("XX"));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT PwdChangeNow FROM Users WHERE UserName = 'EXPIRED'"))
                     .toInt(),
                 1);
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT UserName FROM Users WHERE WindowsUserName = 'demo.runner' AND "
                                             "UseWindowsAuthentication = 1"))
                     .toString(),
                 QStringLiteral("WINUSER"));
        QCOMPARE(access.GetUserPrimaryAgency(QStringLiteral("O'NEIL")), QStringLiteral("XY"));
    }

    void upkeepOfRights()
    {
        createAccess();
        const QString section = QStringLiteral("O'BRIEN");
        m_access->AddAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("FA"),
                                 QStringLiteral("Permits"), QStringLiteral("O'Brien's"), QStringLiteral("Full"));
        // Adding the same level again changes nothing: one available row remains, with the first
        // description and a key.
        m_access->AddAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("FA"),
                                 QStringLiteral("Permits"), QStringLiteral("again"), QStringLiteral("again"));
        QCOMPARE(
            m_data
                ->Scalar(QStringLiteral("USERACCESS"),
                         QStringLiteral("SELECT COUNT(*) FROM UAMODULES WHERE SECTION = :Section AND AVAILABLE = 1 AND "
                                        "SECTIONDESC = :SectionDesc AND UniqueKey IS NOT NULL"),
                         {section, QStringLiteral("O'Brien's")})
                .toInt(),
            1);

        // LA for 1001, so CLERK's level in the section reads LA.
        m_access->AddUserAccess(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("LA"),
                                QStringLiteral("1001"));
        QCOMPARE(m_access->GetAccessLevel(QStringLiteral("CLERK"), QStringLiteral("KESMO"), QStringLiteral("PERMITS"),
                                          section),
                 QStringLiteral("LA"));
        // An existing right takes the level given, one row per person and section.
        m_access->AddUserAccess(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("FA"),
                                QStringLiteral("1002"));
        // The same person's second right replaces the level FA with XX rather than adding a row.
        m_access->AddUserAccess(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("XX"),
                                QStringLiteral("1002"));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT LEVEL FROM AccessV4 WHERE SECTION = :Section AND PERNO = '1002'"),
                              {section})
                     .toString(),
                 QStringLiteral("XX"));
        // Two rights: CLERK's and O'Neil's.
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT COUNT(*) FROM AccessV4 WHERE SECTION = :Section"), {section})
                     .toInt(),
                 2);

        // The level and the rights to it go together or not at all.
        m_data->Exec(QStringLiteral("USERACCESS"), QStringLiteral("ALTER TABLE AccessV4 RENAME TO AccessV4Away"));
        // The deletion fails on the missing table, and the module row is checked below once the
        // table is back.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 m_access->DeleteAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"),
                                                             section, QStringLiteral("FA")));
        m_data->Exec(QStringLiteral("USERACCESS"), QStringLiteral("ALTER TABLE AccessV4Away RENAME TO AccessV4"));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT COUNT(*) FROM UAMODULES WHERE SECTION = :Section"), {section})
                     .toInt(),
                 1);

        // Deleting the XX level removes only the right held at that level, leaving CLERK's.
        m_access->DeleteAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("XX"));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT COUNT(*) FROM AccessV4 WHERE SECTION = :Section"), {section})
                     .toInt(),
                 1);
        m_access->DeleteAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("LA"));
        // After the LA and FA levels go, neither rights nor the module row remain.
        m_access->DeleteAccessLevel(QStringLiteral("KESMO"), QStringLiteral("PERMITS"), section, QStringLiteral("FA"));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT COUNT(*) FROM AccessV4 WHERE SECTION = :Section"), {section})
                     .toInt(),
                 0);
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("USERACCESS"),
                              QStringLiteral("SELECT COUNT(*) FROM UAMODULES WHERE SECTION = :Section"), {section})
                     .toInt(),
                 0);
        // The query is back to its stored statement.
        QCOMPARE(m_access->findChild<TCvMSQuery*>(QStringLiteral("qryModules"))->SQLText(),
                 QStringLiteral("SELECT * FROM UAMODULES"));
    }
};

PR_TEST_MAIN(TestDBLogin)
#include "tst_db_login.moc"
