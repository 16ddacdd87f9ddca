/*
 * Exercises the suite's server routines through TCvStoredRoutines, the registry a program calls by
 * routine name. They cover login, logout, login history, failure locks, password hashing and
 * strength, next numbers and unique keys. initTestCase lays out the suite, opens named connections
 * to EMPMAST and CFG, and adds fixed users and agencies. init installs a fixed clock and empties
 * login history, failure counts and number series, so each test starts clean. Helpers run SQL with
 * positional binds and throw on failure, and call passes a parameter map that the routine writes
 * its output parameters back into.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvStoredRoutines.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"
#include "SuiteRoutines.h"
#include "SuiteSchema.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <memory>
#include <pwd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <QUuid>
#include <unistd.h>

// The suite's server routines as the program reaches them: by name through TCvStoredRoutines,
// which every program fills at start (TSuiteRoutines::RegisterAll).
class TestSuiteRoutines : public QObject
{
    Q_OBJECT

    struct LoginAnswer
    {
        // The return value and output parameters of one cvsp_Login call; a result of 0 means the
        // login was refused.
        int result = -1;
        bool passwordExpired = false;
        QString errorMessage;
        QString sessionKey;
    };

    TTestDatabase m_suite;
    // Connection names, unique to the run, under which the two handles are registered and later
    // closed.
    QString m_empMastName;
    QString m_cfgName;
    QSqlDatabase m_empMast;
    QSqlDatabase m_cfg;
    // The clock that init installs as TCvClock's instance; tests move it to set the workstation's
    // time.
    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(9, 30))};

    // Prepares the statement, binds each value in order and executes it. A failure at either step
    // throws EDatabaseError with the driver's text, and the query is returned positioned before
    // its first row.
    static QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(db);
        if (!query.prepare(sql))
            throw EDatabaseError(query.lastError().text());
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw EDatabaseError(query.lastError().text());
        return query;
    }

    // Returns the first column of the first row, or a null QVariant when there is no row.
    static QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query = run(db, sql, values);
        return query.next() ? query.value(0) : QVariant();
    }

    // params is passed by reference, and the routine's output parameters come back in it, which is
    // how loginOn and nextNumber read their answers.
    static QVariant call(QSqlDatabase& db, const QString& routine, QVariantMap& params)
    {
        return TCvStoredRoutines::Call(routine, db, params);
    }

    // Each call hashes anew, and the hash is salted, so two calls on one password give different
    // texts.
    QString hashOf(const QString& password)
    {
        QVariantMap params{{QStringLiteral("Password"), password}};
        return call(m_empMast, QStringLiteral("dbo.fncv_EncryptPassword"), params).toString();
    }

    // The user's PerNo is set to the name itself, and the two flags are stored as 0 or 1.
    void addUser(const QString& userName, const QString& password, bool changeNow = false, bool disabled = false)
    {
        run(m_empMast,
            QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, EncryptedPassword, PwdChangeNow, Disabled) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), userName, userName, hashOf(password), int(changeNow), int(disabled)});
    }

    LoginAnswer login(const QString& userName, const QString& password, bool primary = true)
    {
        return loginOn(m_empMast, userName, password, primary);
    }

    LoginAnswer loginOn(QSqlDatabase& db, const QString& userName, const QString& password, bool primary = true)
    {
        // The output parameters start with wrong values (PasswordExpired true and texts of
        // 'stale'), so every answer read back must have been written by the routine. An accepted
        // login, for instance, must clear ErrorMessage to empty.
        QVariantMap params{{QStringLiteral("UserName"), userName},
                           {QStringLiteral("Password"), password},
                           {QStringLiteral("PrimaryLogin"), primary},
                           {QStringLiteral("ModuleName"), QStringLiteral("Permits")},
                           {QStringLiteral("ModuleVersion"), QStringLiteral("1.0.0.0")},
                           {QStringLiteral("PasswordExpired"), true},
                           {QStringLiteral("ErrorMessage"), QStringLiteral("stale")},
                           {QStringLiteral("LoginSessionKey"), QStringLiteral("stale")}};
        const int result = call(db, QStringLiteral("cvsp_Login"), params).toInt();
        return {result, params.value(QStringLiteral("PasswordExpired")).toBool(),
                params.value(QStringLiteral("ErrorMessage")).toString(),
                params.value(QStringLiteral("LoginSessionKey")).toString()};
    }

    QPair<int, QString> nextNumber(const QString& numberType, const QString& agency)
    {
        // NextNumber starts empty and comes back filled. The return code is 0 on success;
        // otherwise it is one of TSuiteRoutines' nn codes, and NextNumber then holds that code's
        // description.
        QVariantMap params{{QStringLiteral("NumberType"), numberType},
                           {QStringLiteral("Agency"), agency},
                           {QStringLiteral("ServerKey"), QStringLiteral("DEMO")},
                           {QStringLiteral("NextNumber"), QString()}};
        const int code = call(m_cfg, QStringLiteral("cvsp_GetNextNumber;1"), params).toInt();
        return {code, params.value(QStringLiteral("NextNumber")).toString()};
    }

    // The login the server functions count for: the database's, or on SQLite this account.
    QString sessionUser()
    {
        if (TCvSqlDialect::For(m_empMast).IsPostgreSQL())
            return scalar(m_empMast, QStringLiteral("SELECT session_user")).toString();
        const passwd* account = getpwuid(geteuid());
        return QString::fromLocal8Bit(account->pw_name);
    }

    static bool isWellFormedKey(const QString& key)
    {
        // A well-formed key has 22 characters: the first is a digit from 0 to 3, and the rest are
        // letters, digits, '{' or '|'.
        static const QRegularExpression form(QStringLiteral("^[0-3][0-9A-Za-z{|]{21}$"));
        return form.match(key).hasMatch();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_suite.CreateSuite(), qPrintable(m_suite.Error()));
        // Unique names keep these handles apart from connections other code opens on the same
        // databases.
        m_empMastName = TCvSqlConnector::UniqueConnectionName(QStringLiteral("empmast"));
        m_cfgName = TCvSqlConnector::UniqueConnectionName(QStringLiteral("cfg"));
        m_empMast = TCvSqlConnector::Open(m_suite.ConnectionString(QStringLiteral("EMPMAST")), m_empMastName);
        m_cfg = TCvSqlConnector::Open(m_suite.ConnectionString(QStringLiteral("CFG")), m_cfgName);
        // CLERK is the ordinary user, O'NEIL has a quote in the name, STALE must change the
        // password and GONE is disabled.
        addUser(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"));
        addUser(QStringLiteral("O'NEIL"), QStringLiteral("SHAMROCK7"));
        addUser(QStringLiteral("STALE"), QStringLiteral("PERMITS26"), true);
        addUser(QStringLiteral("GONE"), QStringLiteral("PERMITS26"), false, true);
        // These are the two agencies the number tests use; ZZ is left out so that it counts as
        // unknown.
        for (const char* agency : {"XY", "ABCD"})
            run(m_cfg, QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV) VALUES (?, ?)"),
                {NewUniqueKey(), QString::fromLatin1(agency)});
    }

    void cleanupTestCase()
    {
        // The handles are dropped before Close so that no copy still holds the connections when
        // they are removed.
        m_empMast = QSqlDatabase();
        m_cfg = QSqlDatabase();
        TCvSqlConnector::Close(m_empMastName);
        TCvSqlConnector::Close(m_cfgName);
    }

    void init()
    {
        // The fixed clock is reset to the same time for each test, after the previous test may
        // have moved it.
        TCvClock::SetInstance(&m_clock);
        m_clock.SetNow(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        // Each test starts with no login history, no failure counts and no number series, so
        // counts such as exactly one history row hold.
        run(m_empMast, QStringLiteral("DELETE FROM LoginHistory"));
        run(m_empMast, QStringLiteral("DELETE FROM LoginFailures"));
        run(m_cfg, QStringLiteral("DELETE FROM CfgNextNumber"));
    }

    void cleanup() { TCvClock::SetInstance(nullptr); }

    void loginChecksUserAndPassword_data()
    {
        // Names match ignoring case and trailing blanks, while passwords must match case exactly.
        // A disabled user with the right password is told so, but with a wrong password gets the
        // same answer as any wrong password.
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("Invalid user name or password.");
        const QString disabled = QStringLiteral("This user account is disabled.  Contact your System Administrator.");
        QTest::newRow("right password") << "CLERK"
                                        << "PERMITS26" << true << false << "";
        QTest::newRow("name in small letters") << "clerk"
                                               << "PERMITS26" << true << false << "";
        QTest::newRow("name with trailing blanks") << "CLERK  "
                                                   << "PERMITS26" << true << false << "";
        QTest::newRow("quote in the name") << "O'NEIL"
                                           << "SHAMROCK7" << true << false << "";
        QTest::newRow("password marked for change") << "STALE"
                                                    << "PERMITS26" << true << true << "";
        QTest::newRow("wrong password") << "CLERK"
                                        << "PERMITS27" << false << false << invalid;
        QTest::newRow("password in other case") << "CLERK"
                                                << "permits26" << false << false << invalid;
        QTest::newRow("empty password") << "CLERK"
                                        << "" << false << false << invalid;
        QTest::newRow("unknown user") << "NOBODY"
                                      << "PERMITS26" << false << false << invalid;
        // The quotes in name and password must be taken as plain text and the login refused.
        QTest::newRow("quotes that would rewrite SQL") << "X' OR '1'='1"
                                                       << "X' OR '1'='1" << false << false << invalid;
        QTest::newRow("no user name") << ""
                                      << "PERMITS26" << false << false << "Please enter your user name.";
        QTest::newRow("disabled user") << "GONE"
                                       << "PERMITS26" << false << false << disabled;
        QTest::newRow("disabled user, wrong password") << "GONE"
                                                       << "WRONG123" << false << false << invalid;
    }
    void loginChecksUserAndPassword()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(bool, expired);
        QFETCH(QString, message);

        const LoginAnswer answer = login(userName, password);
        // Any nonzero result counts as accepted; a refused login must also return an empty session
        // key.
        QCOMPARE(answer.result != 0, accepted);
        QCOMPARE(answer.passwordExpired, expired);
        QCOMPARE(answer.errorMessage, message);
        QVERIFY2(accepted ? isWellFormedKey(answer.sessionKey) : answer.sessionKey.isEmpty(),
                 qPrintable(answer.sessionKey));

        // Every attempt is on record, refused ones with their reason.
        QSqlQuery history =
            run(m_empMast, QStringLiteral("SELECT Success, Message, LoginSessionKey FROM LoginHistory"));
        // init emptied LoginHistory, so exactly one row is expected, this attempt's, carrying the
        // same message and key as the answer.
        QVERIFY(history.next());
        QCOMPARE(history.value(0).toInt() != 0, accepted);
        QCOMPARE(history.value(1).toString(), message);
        QCOMPARE(history.value(2).toString(), answer.sessionKey);
        QVERIFY(!history.next());
    }

    // The work of a refusal, counted rather than timed: one password verification whether or not
    // the name exists.
    void unknownNameIsVerifiedLikeAKnownOne_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::newRow("known name, wrong password") << "CLERK";
        QTest::newRow("unknown name") << "NOBODY";
        QTest::newRow("known name, right password") << "O'NEIL";
    }
    void unknownNameIsVerifiedLikeAKnownOne()
    {
        QFETCH(QString, userName);
        // The counter is read before and after one login, and the difference must be exactly 1.
        // SHAMROCK7 is O'NEIL's password, so the rows cover a wrong password, an unknown name and
        // a right one.
        const quint64 before = TSuitePasswords::Verifications();
        login(userName, QStringLiteral("SHAMROCK7"));
        QCOMPARE(TSuitePasswords::Verifications() - before, quint64(1));
    }

    // Five wrong passwords in a row lock the name for ten minutes on every workstation of the login
    // they were typed at, the right password included; unknown names count the same, other names
    // go on.
    void wrongPasswordsLockTheNameAtTheirLogin()
    {
        // A second connection on the same database login plays a second workstation, and the guard
        // closes it however the test ends.
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("other-workstation"));
        auto closeOther = qScopeGuard([&] { TCvSqlConnector::Close(name); });
        QSqlDatabase other = TCvSqlConnector::Open(m_suite.ConnectionString(QStringLiteral("EMPMAST")), name);
        const QString invalid = QStringLiteral("Invalid user name or password.");
        // The lock ends ten minutes after the fifth failure by the server's clock, whatever the
        // workstation's says.
        const auto lockedUntil = [&](const QString& user) {
            return TCvSqlDialect::DateTimeFromDatabase(
                scalar(m_empMast, QStringLiteral("SELECT LockedUntil FROM LoginFailures WHERE UserName = ?"), {user}));
        };
        // The expected locked message gives the lock's end as the regional settings format a time.
        const auto lockedMessage = [&](const QString& user) {
            return QStringLiteral("This user name is locked after 5 wrong passwords in a row. Try again after %1, "
                                  "or ask your System Administrator to unlock it.")
                .arg(TCvRegionalSettings::Instance().FormatTime(lockedUntil(user).time()));
        };
        // The fifth failure's own answer says the name is now locked, and until when.
        for (const QString& user : {QStringLiteral("CLERK"), QStringLiteral("NOBODY")}) {
            // Four failures come at one connection and the fifth at the other with the name in
            // lower case, so the count is kept per name and login, not per connection or spelling.
            for (int attempt = 1; attempt <= 4; ++attempt)
                QCOMPARE(login(user, QStringLiteral("WRONG123")).errorMessage, invalid);
            const LoginAnswer fifth = loginOn(other, user.toLower(), QStringLiteral("WRONG123"));
            QCOMPARE(fifth.result, 0);
            QCOMPARE(fifth.errorMessage, lockedMessage(user));
        }
        const QDateTime until = lockedUntil(QStringLiteral("CLERK"));
        // The lock ends about ten minutes after now by the real clock, within 30 seconds, not by
        // the fixed clock.
        QVERIFY2(qAbs(until.secsTo(QDateTime::currentDateTime().addSecs(10 * 60))) < 30, qPrintable(until.toString()));
        const QString locked = lockedMessage(QStringLiteral("CLERK"));
        // While the name is locked, even the right password gets the locked message, at both
        // connections.
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).errorMessage, locked);
        QCOMPARE(loginOn(other, QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).errorMessage, locked);
        // A name no user has is locked as well, on its own clock.
        QCOMPARE(login(QStringLiteral("NOBODY"), QStringLiteral("WRONG123")).errorMessage,
                 lockedMessage(QStringLiteral("NOBODY")));
        // CLERK's lock leaves O'NEIL free to log in.
        QCOMPARE(login(QStringLiteral("O'NEIL"), QStringLiteral("SHAMROCK7")).result, 1);

        // An hour later on the fixed clock CLERK is still locked, since the lock is measured by
        // the server's time.
        m_clock.SetNow(m_clock.Now().addSecs(60 * 60));
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).errorMessage, locked);
        // Moving LockedUntil one second into the past by the real clock ends the lock, and the
        // right password is accepted.
        run(m_empMast, QStringLiteral("UPDATE LoginFailures SET LockedUntil = ? WHERE UserName = 'CLERK'"),
            {TCvSqlDialect::ToDatabase(QDateTime::currentDateTime().addSecs(-1))});
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).result, 1);
        // A login starts the count again.
        for (int attempt = 1; attempt <= 4; ++attempt)
            login(QStringLiteral("CLERK"), QStringLiteral("WRONG123"));
        // After the accepted login, four further failures are not five in a row, so the right
        // password still gets in.
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).result, 1);
    }

    // Wrong passwords short of the fifth lock nothing: each is refused as any wrong password is, the
    // right one is let in and starts the count again.
    void wrongPasswordsBeforeTheFifthLockNothing_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("one") << 1;
        QTest::newRow("four") << 4;
    }
    void wrongPasswordsBeforeTheFifthLockNothing()
    {
        QFETCH(int, failures);
        for (int attempt = 1; attempt <= failures; ++attempt)
            QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("WRONG123")).errorMessage,
                     QStringLiteral("Invalid user name or password."));
        // Each failure adds one to CLERK's FailedCount.
        QCOMPARE(
            scalar(m_empMast, QStringLiteral("SELECT FailedCount FROM LoginFailures WHERE UserName = 'CLERK'")).toInt(),
            failures);
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).result, 1);
        // A successful login removes the name's failure row altogether.
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures")).toInt(), 0);
    }

    // Another login's failures (another account's, on SQLite) neither lock a name at this one nor
    // go with a login here; the administrator's unlock clears the name's count at every login.
    void administratorUnlocksANameAtEveryLogin()
    {
        // The SessionUser of another login, which on SQLite means another account.
        const QString elsewhere = QStringLiteral("another-login");
        const QVariant now = TCvSqlDialect::ToDatabase(QDateTime::currentDateTime());
        // At the other login CLERK is locked for ten more minutes and O'NEIL has three failures;
        // neither row applies at this login.
        run(m_empMast,
            QStringLiteral("INSERT INTO LoginFailures (SessionUser, UserName, FailedCount, LockedUntil, LastFailure) "
                           "VALUES (?, 'CLERK', 0, ?, ?), (?, 'O''NEIL', 3, NULL, ?)"),
            {elsewhere, TCvSqlDialect::ToDatabase(QDateTime::currentDateTime().addSecs(600)), now, elsewhere, now});
        // O'NEIL logs in here, while five failures here lock CLERK here, so the right password is
        // then refused.
        QCOMPARE(login(QStringLiteral("O'NEIL"), QStringLiteral("SHAMROCK7")).result, 1);
        for (int attempt = 1; attempt <= 5; ++attempt)
            login(QStringLiteral("CLERK"), QStringLiteral("WRONG123"));
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).result, 0);
        // Both rows of the other login remain: the login here neither cleared O'NEIL's count there
        // nor merged CLERK's rows.
        QCOMPARE(
            scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures WHERE SessionUser = ?"), {elsewhere})
                .toInt(),
            2);
        // UnlockUser takes the name in any case. It returns true when it removed rows and false
        // when none were left, so the second call answers false.
        const TSuiteInstallation installation(m_suite.BaseConnectionString());
        QVERIFY(installation.UnlockUser(QStringLiteral("clerk")));
        QVERIFY(!installation.UnlockUser(QStringLiteral("clerk")));
        QCOMPARE(
            scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures WHERE UserName = 'CLERK'")).toInt(),
            0);
        QCOMPARE(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26")).result, 1);
    }

    // One login keeps a bounded number of failure rows however many names it invents: older
    // unlocked rows make room, a lock in force stays; a name longer than a user's is not counted.
    void failureRowsOfOneLoginAreBounded()
    {
        // Five failures lock CLERK, and that row must survive the pruning below.
        for (int attempt = 1; attempt <= 5; ++attempt)
            login(QStringLiteral("CLERK"), QStringLiteral("WRONG123"));
        const auto count = [&](const QString& name) {
            TCvServerFunctions::Call(m_empMast, QStringLiteral("cv_count_login_failure"), {name});
        };
        // A name of 31 letters leaves the table holding just CLERK's row.
        count(QStringLiteral("N").repeated(31));
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures")).toInt(), 1);
        // All 400 calls run in one transaction and are checked after the commit.
        QVERIFY(m_empMast.transaction());
        for (int invented = 1; invented <= 400; ++invented)
            count(QStringLiteral("INVENTED%1").arg(invented));
        QVERIFY(m_empMast.commit());
        // The table stops at 300 rows. The newest name, INVENTED400, is kept, older invented rows
        // made room, and CLERK's lock still refuses the right password.
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures")).toInt(), 300);
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures WHERE UserName = 'INVENTED400'"))
                     .toInt(),
                 1);
        QVERIFY(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"))
                    .errorMessage.startsWith(QLatin1String("This user name is locked")));
    }

    // A history row is written whatever the texts of an attempt, each cut to its width; a key longer
    // than a key is refused.
    void loginHistoryTextsAreBounded()
    {
        // A million-character text fills the text arguments, and the one passed at 5000 characters
        // is cut as well.
        const QString huge = QStringLiteral("X").repeated(1000000);
        const auto write = [&](const QString& key) {
            TCvServerFunctions::Call(m_empMast, QStringLiteral("cv_write_login_history"),
                                     {key, QVariant(), huge.left(5000), 0, 1, huge, huge, huge, huge, huge});
        };
        write(QStringLiteral("HISTORYKEY000000000001"));
        // The stored lengths, joined with '/': user name 30, module name and version 128 each,
        // computer and OS user name 64 each, and message 300.
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT length(UserName) || '/' || length(ModuleName) || '/' || "
                                                  "length(ModuleVersion) || '/' || length(ComputerName) || '/' || "
                                                  "length(OSUserName) || '/' || length(Message) FROM LoginHistory"))
                     .toString(),
                 QStringLiteral("30/128/128/64/64/300"));
        // A key of 23 characters, one more than a well-formed key, throws and leaves the earlier
        // row as the only one.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, write(QStringLiteral("K").repeated(23)));
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginHistory")).toInt(), 1);
    }

    // An installation whose failures were counted per name alone keeps them, at the login of
    // their last failure, when setup brings the table to the current shape: stamped with the
    // server's clock, and on PostgreSQL in the transaction that replaces the functions writing it.
    void olderFailureTableIsBroughtToTheCurrentShape()
    {
        // The table is dropped and made again in its older shape, keyed by the name alone and
        // without a LastFailure column.
        QSqlQuery ddl(m_empMast);
        QVERIFY(ddl.exec(QStringLiteral("DROP TABLE LoginFailures")));
        QVERIFY(ddl.exec(TCvSqlDialect::For(m_empMast).ExpandTypes(
            QStringLiteral("CREATE TABLE LoginFailures (UserName %TEXT% NOT NULL PRIMARY KEY, FailedCount INTEGER "
                           "NOT NULL DEFAULT 0, LockedUntil %DATETIME%, SessionUser TEXT)"))));
        const QVariant until = TCvSqlDialect::ToDatabase(QDateTime::currentDateTime().addSecs(300));
        // CLERK is locked for five minutes at this login, O'NEIL has two failures here, and NOBODY
        // has four with no login recorded.
        run(m_empMast,
            QStringLiteral("INSERT INTO LoginFailures (UserName, FailedCount, LockedUntil, SessionUser) VALUES "
                           "('CLERK', 0, ?, ?), ('O''NEIL', 2, NULL, ?), ('NOBODY', 4, NULL, NULL)"),
            {until, sessionUser(), sessionUser()});
        // GETDATE() is translated for the backend. The server's time is read just before and just
        // after setup runs, bracketing the stamp that setup must give old rows.
        const QString serverNow = TCvSqlDialect::For(m_empMast).Translate(QStringLiteral("SELECT GETDATE()"));
        const QDateTime before = TCvSqlDialect::DateTimeFromDatabase(scalar(m_empMast, serverNow));
        m_suite.Installation().Create();
        const QDateTime after = TCvSqlDialect::DateTimeFromDatabase(scalar(m_empMast, serverNow));
        const QDateTime stamped = TCvSqlDialect::DateTimeFromDatabase(
            scalar(m_empMast, QStringLiteral("SELECT LastFailure FROM LoginFailures WHERE UserName = 'O''NEIL'")));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(stamped.toString(Qt::ISODateWithMs)));
        // On PostgreSQL the table's row type and the failure-counting function must carry the same
        // xmin, meaning the same transaction wrote both.
        if (TCvSqlDialect::For(m_empMast).IsPostgreSQL())
            QVERIFY(scalar(m_empMast,
                           QStringLiteral("SELECT (SELECT t.xmin FROM pg_type t JOIN pg_class c ON c.reltype = t.oid "
                                          "WHERE c.oid = 'empmast.loginfailures'::regclass)::text = "
                                          "(SELECT xmin FROM pg_proc WHERE oid = "
                                          "'empmast.cv_count_login_failure(public.citext)'::regprocedure)::text"))
                        .toBool());
        // CLERK's lock and O'NEIL's two failures survive. NOBODY's row, which had no login to file
        // it under, is gone, leaving two rows.
        QVERIFY(login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"))
                    .errorMessage.startsWith(QLatin1String("This user name is locked")));
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT FailedCount FROM LoginFailures WHERE UserName = 'O''NEIL'"))
                     .toInt(),
                 2);
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures")).toInt(), 2);
        // A new failure for NOBODY starts a fresh count at 1.
        login(QStringLiteral("NOBODY"), QStringLiteral("WRONG123"));
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT FailedCount FROM LoginFailures WHERE UserName = 'NOBODY'"))
                     .toInt(),
                 1);
        // Run again over the current shape, setup changes nothing.
        m_suite.Installation().Create();
        // Three rows remain, the two kept and NOBODY's new one, so the second Create changed
        // nothing.
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginFailures")).toInt(), 3);
    }

    // Setup writes a seed row only where it is missing: a type the agency renamed and made
    // unavailable stays as the agency left it; a status or a type removed comes back as it was.
    void setupWritesOnlyMissingSeedRows()
    {
        // The PERMITS catalog is changed as an agency would: type AD renamed and made unavailable,
        // type WP deleted and status 4 deleted.
        TCvScopedConnection connection(m_suite.ConnectionString(QStringLiteral("PERMITS")));
        QSqlDatabase& permits = connection.db();
        run(permits, QStringLiteral("UPDATE PERMITTYPES SET PermitType = 'ADULT VENUE', AVAILABLE = 0 "
                                    "WHERE CODE = 'AD'"));
        run(permits, QStringLiteral("DELETE FROM PERMITTYPES WHERE CODE = 'WP'"));
        run(permits, QStringLiteral("DELETE FROM PERMITSTATUS WHERE STATUSCODE = 4"));
        m_suite.Installation().Create();
        const QString types = QStringLiteral("SELECT UNIQUEKEY || '/' || CODE || '/' || PermitType || '/' || AVAILABLE "
                                             "FROM PERMITTYPES ORDER BY CODE");
        QStringList rows;
        for (QSqlQuery query = run(permits, types); query.next();)
            rows << query.value(0).toString();
        // AD keeps the agency's title and 0, WP is back with its seed key, title and 1, and the
        // other types are untouched.
        QCOMPARE(rows, QStringList({QStringLiteral("PermitTypeAD0000000000/AD/ADULT VENUE/0"),
                                    QStringLiteral("PermitTypeBI0000000000/BI/BICYCLE REGISTRATION/1"),
                                    QStringLiteral("PermitTypeCH0000000000/CH/CONCEALED HANDGUN PERMIT/1"),
                                    QStringLiteral("PermitTypeTC0000000000/TC/TAXICAB DRIVER PERMIT/1"),
                                    QStringLiteral("PermitTypeWP0000000000/WP/WEAPON PURCHASE PERMIT/1")}));
        // Status 4 is back once, under its seed key and the name Expired, and the table holds five
        // statuses.
        QCOMPARE(scalar(permits, QStringLiteral("SELECT COUNT(*) || '/' || MAX(STATUSNAME) FROM PERMITSTATUS "
                                                "WHERE STATUSCODE = 4 AND UNIQUEKEY = 'PermitStatus0000000004'"))
                     .toString(),
                 QStringLiteral("1/Expired"));
        QCOMPARE(scalar(permits, QStringLiteral("SELECT COUNT(*) FROM PERMITSTATUS")).toInt(), 5);
        // AD is put back to its seed values so that later tests find the types as setup first
        // wrote them.
        run(permits, QStringLiteral("UPDATE PERMITTYPES SET PermitType = 'ADULT ENTERTAINMENT PERMIT', AVAILABLE = 1 "
                                    "WHERE CODE = 'AD'"));
    }

    void loginKeyEndsAtLogout()
    {
        // Each login gets a key of its own.
        const LoginAnswer first = login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"));
        const LoginAnswer second = login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"));
        QVERIFY(first.sessionKey != second.sessionKey);

        QVariantMap params{{QStringLiteral("LoginSessionKey"), first.sessionKey}};
        // cvsp_Logout answers 0 when it ended a session and 1 when there was none to end, and only
        // the first key's row gets a logout time.
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_Logout"), params).toInt(), 0);
        QCOMPARE(
            scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE LogoutTime IS NOT NULL")).toInt(),
            1);
        QVERIFY(!scalar(m_empMast, QStringLiteral("SELECT LogoutTime FROM LoginHistory WHERE LoginSessionKey = ?"),
                        {first.sessionKey})
                     .isNull());
        // Each row names the login that wrote it: the database's, or on SQLite the account's.
        const passwd* account = getpwuid(geteuid());
        const QString caller = TTestDatabase::Backend() == TCvProvider::PostgreSQL
                                   ? scalar(m_empMast, QStringLiteral("SELECT session_user")).toString()
                                   : QString::fromLocal8Bit(account ? account->pw_name : "");
        // Both logins above were written under the caller's own login.
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE SessionUser = ?"), {caller})
                     .toInt(),
                 2);
        // Ending it again, or a key that was never given, changes nothing.
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_Logout"), params).toInt(), 1);
        QVariantMap unknown{{QStringLiteral("LoginSessionKey"), NewUniqueKey()}};
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_Logout"), unknown).toInt(), 1);
        QCOMPARE(
            scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE LogoutTime IS NOT NULL")).toInt(),
            1);
    }

    void checkingAUserGivesNoLoginKey()
    {
        // PrimaryLogin false checks name and password without opening a session: the login is
        // accepted but gives no key, and the history row has PrimaryLogin 0.
        const LoginAnswer answer = login(QStringLiteral("CLERK"), QStringLiteral("PERMITS26"), false);
        QCOMPARE(answer.result, 1);
        QVERIFY(answer.sessionKey.isEmpty());
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT PrimaryLogin FROM LoginHistory")).toInt(), 0);
    }

    void loginWithoutPasswordIsRecorded_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("givesKey");
        QTest::addColumn<int>("rows");
        // cvsp_WriteLoginHistory records a login that checked no password and answers 0 on
        // success, unlike cvsp_Login's 1. A primary login gets a session key, while with no user
        // name it answers 1 and writes no row.
        QTest::newRow("primary") << "CLERK" << true << 0 << true << 1;
        QTest::newRow("not primary") << "CLERK" << false << 0 << false << 1;
        QTest::newRow("no user name") << "" << true << 1 << false << 0;
    }
    void loginWithoutPasswordIsRecorded()
    {
        QFETCH(QString, userName);
        QFETCH(bool, primary);
        QFETCH(int, result);
        QFETCH(bool, givesKey);
        QFETCH(int, rows);
        QVariantMap params{{QStringLiteral("UserName"), userName},
                           {QStringLiteral("Success"), true},
                           {QStringLiteral("PrimaryLogin"), primary},
                           {QStringLiteral("ModuleName"), QStringLiteral("Permits")},
                           {QStringLiteral("ModuleVersion"), QStringLiteral("1.0.0.0")},
                           {QStringLiteral("LoginSessionKey"), QString()}};
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_WriteLoginHistory"), params).toInt(), result);
        const QString key = params.value(QStringLiteral("LoginSessionKey")).toString();
        QCOMPARE(isWellFormedKey(key), givesKey);
        QCOMPARE(scalar(m_empMast, QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = 1")).toInt(),
                 rows);
        // A key given here ends through cvsp_Logout like a key from cvsp_Login.
        if (givesKey) {
            QVariantMap logout{{QStringLiteral("LoginSessionKey"), key}};
            QCOMPARE(call(m_empMast, QStringLiteral("cvsp_Logout"), logout).toInt(), 0);
        }
    }

    void passwordIsStoredOnlyAsHash()
    {
        const QString password = QStringLiteral("HASHED42");
        const QString hash = hashOf(password);
        // The hash is in the argon2id string format and holds no trace of the password in any
        // case.
        QVERIFY2(hash.startsWith(QLatin1String("$argon2id$")), qPrintable(hash));
        QVERIFY(!hash.contains(password, Qt::CaseInsensitive));
        QVERIFY(hashOf(password) != hash); // salted

        // The change-password statement's way: store the new hash, then check against it.
        addUser(QStringLiteral("HASHUSER"), QStringLiteral("FIRST123"));
        // Written directly, the hash of HASHED42 replaces FIRST123's and is stored exactly as
        // given.
        run(m_empMast, QStringLiteral("UPDATE Users SET EncryptedPassword = ?, PwdChangeNow = 0 WHERE UserName = ?"),
            {hash, QStringLiteral("HASHUSER")});
        const QString stored =
            scalar(m_empMast, QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'HASHUSER'"))
                .toString();
        QCOMPARE(stored, hash);

        const auto check = [this](const QString& userName, const QString& candidate) {
            QVariantMap params{{QStringLiteral("UserName"), userName}, {QStringLiteral("Password"), candidate}};
            return call(m_empMast, QStringLiteral("dbo.fncv_CheckPassword"), params).toBool();
        };
        // fncv_CheckPassword matches the name in any case and the password only against the stored
        // hash: the old password, the stored text itself and an unknown user all fail.
        QVERIFY(check(QStringLiteral("HASHUSER"), password));
        QVERIFY(check(QStringLiteral("hashuser"), password));
        QVERIFY(!check(QStringLiteral("HASHUSER"), QStringLiteral("FIRST123")));
        QVERIFY(!check(QStringLiteral("HASHUSER"), stored)); // the stored text is not a password
        QVERIFY(!check(QStringLiteral("NOBODY"), password));
        QCOMPARE(login(QStringLiteral("HASHUSER"), password).result, 1);

        // A value that is no hash of ours (say, a password once stored as plain text) never verifies.
        run(m_empMast, QStringLiteral("UPDATE Users SET EncryptedPassword = ? WHERE UserName = ?"),
            {password, QStringLiteral("HASHUSER")});
        QVERIFY(!check(QStringLiteral("HASHUSER"), password));
        QCOMPARE(login(QStringLiteral("HASHUSER"), password).result, 0);
        // HASHUSER is removed again, leaving the users initTestCase made.
        run(m_empMast, QStringLiteral("DELETE FROM Users WHERE UserName = 'HASHUSER'"));
    }

    void passwordStrength_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: acceptable
        // The rules, as the rows show them: 8 to 15 characters, at least one letter and one digit,
        // no user name inside in any case, and not the current password. Another user's password
        // and an unknown name pass when these rules hold.
        QTest::newRow("acceptable") << "CLERK"
                                    << "NEWPASS42"
                                    << "";
        QTest::newRow("8 characters") << "CLERK"
                                      << "ABCDEF12"
                                      << "";
        QTest::newRow("15 characters") << "CLERK"
                                       << "ABCDEFGHIJKLM12"
                                       << "";
        QTest::newRow("7 characters") << "CLERK"
                                      << "ABCDE12"
                                      << "The password must be at least 8 characters long.";
        QTest::newRow("empty") << "CLERK"
                               << ""
                               << "The password must be at least 8 characters long.";
        QTest::newRow("16 characters") << "CLERK"
                                       << "ABCDEFGHIJKLMN12"
                                       << "The password must not be longer than 15 characters.";
        QTest::newRow("letters only") << "CLERK"
                                      << "PASSWORDS"
                                      << "The password must contain at least one letter and at least one digit.";
        QTest::newRow("digits only") << "CLERK"
                                     << "12345678"
                                     << "The password must contain at least one letter and at least one digit.";
        QTest::newRow("contains the user name") << "CLERK"
                                                << "MYCLERK2026"
                                                << "The password must not contain the user name.";
        QTest::newRow("user name in other case") << "CLERK"
                                                 << "clerk2026x"
                                                 << "The password must not contain the user name.";
        QTest::newRow("name with a quote") << "O'NEIL"
                                           << "O'NEIL2026"
                                           << "The password must not contain the user name.";
        QTest::newRow("the current password") << "CLERK"
                                              << "PERMITS26"
                                              << "The new password must be different from the current password.";
        QTest::newRow("another user's password") << "O'NEIL"
                                                 << "PERMITS26"
                                                 << "";
        QTest::newRow("unknown user") << "NOBODY"
                                      << "NEWPASS42"
                                      << "";
    }
    void passwordStrength()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QVariantMap params{{QStringLiteral("UserName"), userName},
                           {QStringLiteral("Password"), password},
                           {QStringLiteral("ErrorMessage"), QStringLiteral("stale")}};
        // The routine answers true when the password is acceptable. ErrorMessage starts as 'stale'
        // and must come back empty in that case, or otherwise carry the reason.
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_CheckPasswordStrength"), params).toBool(), message.isEmpty());
        QCOMPARE(params.value(QStringLiteral("ErrorMessage")).toString(), message);
    }

    // Numbers carry the workstation's year, which the server takes only next to its own.
    void nextNumbersRunPerAgencyAndYear()
    {
        using Number = QPair<int, QString>;
        // A number reads agency, two-digit year, type and six-digit sequence; sequence 3 for XY in
        // a year ending in 07 is XY07PMT000003.
        const int year = QDate::currentDate().year();
        const auto number = [](const QString& agency, int year, int sequence) {
            return Number(0, agency + QStringLiteral("%1PMT%2")
                                          .arg(year % 100, 2, 10, QLatin1Char('0'))
                                          .arg(sequence, 6, 10, QLatin1Char('0')));
        };
        m_clock.SetNow(QDateTime(QDate(year, 3, 4), QTime(9, 30)));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number(QStringLiteral("XY"), year, 1));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number(QStringLiteral("XY"), year, 2));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("ABCD")), number(QStringLiteral("ABCD"), year, 1));
        // Blanks around type and agency are trimmed and letters raised to upper case, so ' pmt '
        // and 'xy ' continue the XY series at 3.
        QCOMPARE(nextNumber(QStringLiteral(" pmt "), QStringLiteral("xy ")), number(QStringLiteral("XY"), year, 3));

        // The workstation's next and previous years each start a series of their own at 1, and
        // back in the current year the XY series goes on at 4.
        m_clock.SetNow(QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number(QStringLiteral("XY"), year + 1, 1));
        m_clock.SetNow(QDateTime(QDate(year - 1, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number(QStringLiteral("XY"), year - 1, 1));
        m_clock.SetNow(QDateTime(QDate(year, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number(QStringLiteral("XY"), year, 4));
    }

    void nextNumberRefusesBadInput_data()
    {
        QTest::addColumn<QString>("numberType");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        // The limits these rows show: a type of at most three characters that the program numbers,
        // and an agency of at most four letters, with no digits or blanks, that the suite knows.
        // The year must be within one of the server's.
        QTest::newRow("no type") << ""
                                 << "XY" << int(TSuiteRoutines::nnNoNumberType) << "No number type";
        QTest::newRow("blank type") << "   "
                                    << "XY" << int(TSuiteRoutines::nnNoNumberType) << "No number type";
        QTest::newRow("no agency") << "PMT"
                                   << "" << int(TSuiteRoutines::nnNoAgency) << "No agency";
        QTest::newRow("type too long") << "PMTX"
                                       << "XY" << int(TSuiteRoutines::nnInvalidNumberType) << "Invalid type";
        QTest::newRow("agency too long") << "PMT"
                                         << "ABCDE" << int(TSuiteRoutines::nnInvalidAgency) << "Invalid agency";
        QTest::newRow("digit in agency") << "PMT"
                                         << "X1" << int(TSuiteRoutines::nnInvalidAgency) << "Invalid agency";
        QTest::newRow("blank in agency") << "PMT"
                                         << "X Y" << int(TSuiteRoutines::nnInvalidAgency) << "Invalid agency";
        QTest::newRow("agency the suite does not know")
            << "PMT"
            << "ZZ" << int(TSuiteRoutines::nnInvalidAgency) << "Invalid agency";
        QTest::newRow("type the program does not number")
            << "RPT"
            << "XY" << int(TSuiteRoutines::nnInvalidNumberType) << "Invalid type";
        QTest::newRow("two years back") << "PMT"
                                        << "XY" << int(TSuiteRoutines::nnInvalidYear) << "Invalid year";
    }
    void nextNumberRefusesBadInput()
    {
        QFETCH(QString, numberType);
        QFETCH(QString, agency);
        QFETCH(int, code);
        QFETCH(QString, description);
        // The year row moves the clock two years back, and every other row uses the middle of the
        // current year.
        m_clock.SetNow(QDateTime(
            QDate(QDate::currentDate().year() - (code == TSuiteRoutines::nnInvalidYear ? 2 : 0), 6, 1), QTime(12, 0)));
        QCOMPARE(nextNumber(numberType, agency), qMakePair(code, description));
        // A refused call leaves no series row behind.
        QCOMPARE(scalar(m_cfg, QStringLiteral("SELECT COUNT(*) FROM CfgNextNumber")).toInt(), 0);
    }

    void nextNumberStopsAtTheEndOfTheSeries()
    {
        // The clock is set to real time, so the series belongs to the current year.
        m_clock.SetNow(QDateTime::currentDateTime());
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")).first, 0);
        // 999998 leaves room for one more number. 999999 is given, the next call answers
        // nnSeriesExhausted with 'Series is full', and LASTNUMBER stays at 999999.
        run(m_cfg, QStringLiteral("UPDATE CfgNextNumber SET LASTNUMBER = 999998"));
        QCOMPARE(
            nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")),
            qMakePair(0,
                      QStringLiteral("XY%1PMT999999").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'))));
        QCOMPARE(nextNumber(QStringLiteral("PMT"), QStringLiteral("XY")),
                 qMakePair(int(TSuiteRoutines::nnSeriesExhausted), QStringLiteral("Series is full")));
        QCOMPARE(scalar(m_cfg, QStringLiteral("SELECT LASTNUMBER FROM CfgNextNumber")).toInt(), 999999);
    }

    // Eight workstations at once, each in its own process (which links only the suite library and
    // registers the routines itself, as a program does).
    void concurrentProcessesNeverShareANumber()
    {
        // 8 processes of 250 numbers each give 2000 numbers, which must be exactly 1 to 2000 in
        // the XY series, with none twice and none missing.
        constexpr int processes = 8;
        constexpr int perProcess = 250;
        std::vector<std::unique_ptr<QProcess>> helpers;
        for (int i = 0; i < processes; ++i) {
            auto helper = std::make_unique<QProcess>();
            // Each helper gets the CFG connection string, the count, the agency and the type, and
            // prints one number per line. It runs outside this process's fixed clock, so the
            // expected year is the real current one.
            helper->start(QStringLiteral(PR_SUITE_HELPER),
                          {QStringLiteral("nextnumbers"), m_suite.ConnectionString(QStringLiteral("CFG")),
                           QString::number(perProcess), QStringLiteral("XY"), QStringLiteral("PMT")});
            helpers.push_back(std::move(helper));
        }
        QStringList numbers;
        for (auto& helper : helpers) {
            // Each helper gets five minutes, and a crash or a nonzero exit fails the test with its
            // error output.
            QVERIFY(helper->waitForFinished(300000));
            QVERIFY2(helper->exitStatus() == QProcess::NormalExit && helper->exitCode() == 0,
                     helper->readAllStandardError().constData());
            const QStringList lines =
                QString::fromUtf8(helper->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), perProcess);
            numbers += lines;
        }

        const QString year = QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
        QSet<QString> expected;
        for (int sequence = 1; sequence <= processes * perProcess; ++sequence)
            expected.insert(QStringLiteral("XY") + year + QStringLiteral("PMT") +
                            QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0')));
        // Comparing the set's size with the count catches duplicates, and comparing it with the
        // expected set catches gaps.
        const QSet<QString> distinct(numbers.cbegin(), numbers.cend());
        QCOMPARE(distinct.size(), processes * perProcess);
        QCOMPARE(distinct, expected);
    }

    void uniqueIdsAreWellFormed()
    {
        QSet<QString> keys;
        // 500 keys come from the name with the database and schema prefix, each well-formed and
        // all distinct.
        for (int i = 0; i < 500; ++i) {
            QVariantMap params;
            const QString key = call(m_cfg, QStringLiteral("zidevur.dbo.fncv_GetUniqueID"), params).toString();
            QVERIFY2(isWellFormedKey(key), qPrintable(key));
            keys.insert(key);
        }
        QCOMPARE(keys.size(), 500);

        // Given a GUID (NEWID() in the callers' SQL), the key is that GUID's.
        QVariantMap params{{QStringLiteral("Guid"), QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"))}};
        // The same routine is reached without the prefix, and a given GUID yields one fixed key,
        // so the result is compared exactly.
        QCOMPARE(call(m_cfg, QStringLiteral("fncv_GetUniqueID"), params).toString(),
                 QStringLiteral("004I8pH5LcTuYPghlCtUx|"));
    }

    void routinesAnswerToTheirCalledNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"cvsp_Login", "cvsp_Logout", "cvsp_WriteLoginHistory", "cvsp_CheckPasswordStrength",
                                 "dbo.fncv_CheckPassword", "dbo.fncv_EncryptPassword", "cvsp_GetNextNumber;1",
                                 "zidevur.dbo.fncv_GetUniqueID"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void routinesAnswerToTheirCalledNames()
    {
        QFETCH(QString, name);
        // Every name is registered exactly as a program calls it, including the prefixed spelling
        // and the ';1' spelling.
        QVERIFY(TCvStoredRoutines::Exists(name));
    }

    void parametersAreFoundWithoutRegardToCaseOrAt()
    {
        // Parameter names in another case and with a leading '@' still reach the routine, which
        // accepts CLERK's right password.
        QVariantMap params{{QStringLiteral("@USERNAME"), QStringLiteral("CLERK")},
                           {QStringLiteral("@password"), QStringLiteral("PERMITS26")},
                           {QStringLiteral("@PrimaryLogin"), 1},
                           {QStringLiteral("@LOGINSESSIONKEY"), QString()}};
        QCOMPARE(call(m_empMast, QStringLiteral("cvsp_Login"), params).toInt(), 1);
        // In/out parameters come back under the caller's own spelling.
        QVERIFY(isWellFormedKey(params.value(QStringLiteral("@LOGINSESSIONKEY")).toString()));
        // No parameter is added under the routine's own spelling.
        QVERIFY(!params.contains(QStringLiteral("LoginSessionKey")));
    }

    void configurationTablesKeepOneRowPerSetting()
    {
        const QString insert = QStringLiteral(
            "INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) VALUES (?, ?, ?, ?)");
        // SHAREDINI keeps one row per group and id compared ignoring case, so PERMITS/deniedreason
        // duplicates Permits/DeniedReason and the second insert fails.
        run(m_cfg, insert,
            {NewUniqueKey(), QStringLiteral("Permits"), QStringLiteral("DeniedReason"), QStringLiteral("1")});
        QSqlQuery duplicate(m_cfg);
        duplicate.prepare(insert);
        for (const QVariant& value : QVariantList{NewUniqueKey(), QStringLiteral("PERMITS"),
                                                  QStringLiteral("deniedreason"), QStringLiteral("0")})
            duplicate.addBindValue(value);
        QVERIFY(!duplicate.exec());

        // The agency flag is a reserved word; callers write it quoted.
        run(m_cfg, QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\") VALUES (?, ?, ?, 1)"),
            {NewUniqueKey(), QStringLiteral("XZ"), QStringLiteral("Xylo County Sheriff")});
        // XZ, inserted with the quoted flag set, is found by that flag.
        QCOMPARE(scalar(m_cfg, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = 1")).toString(),
                 QStringLiteral("XZ"));
    }
};

PR_TEST_GUILESS_MAIN(TestSuiteRoutines)
#include "tst_db_suite_routines.moc"
