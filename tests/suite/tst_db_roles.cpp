/*
 * Checks what each database role of a shared PostgreSQL installation may do. The installation is
 * laid out by TSharedServerInstallation, and the roles are an outside role, clerk logins A and B,
 * the owner and an administrator. initTestCase inserts one test permit and agency XY. Most tests
 * then compare what a clerk's own connection gets, either a first value or an "error: " text from
 * scalarOn, with what the owner reads back through ownerScalar. All tests share one server and its
 * rows, so several start by unlocking CLERKB or remove the rows they add through scope guards. The
 * whole class skips on any other backend.
 */
#include "CvAttachmentListQuery.h"
#include "CvConfigInfo.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmAttachments.h"
#include "SharedServer.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"
#include "TestCluster.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// What clerks' logins, and a role of the cluster outside their group (any other application's),
// may do on a shared PostgreSQL installation.
class TestRoles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSharedServerInstallation> m_server;
    // The permit inserted in initTestCase. attachmentsCrossClerks, the last test, deletes it.
    const QString m_permitKey = QStringLiteral("RolesPermit0000000001");
    // A second permit that only waitNamesWhomItWaitedFor inserts, and deletes again through its
    // guard.
    const QString m_otherPermitKey = QStringLiteral("RolesPermit0000000002");
    // Holds the workstation settings and the attachment files written and read by the tests. It is
    // removed with the object.
    QTemporaryDir m_folder;

    // The owner's first value of one statement with ? placeholders, on PERMITS unless catalog
    // names another.
    QVariant ownerScalar(const QString& sql, const QVariantList& values = {},
                         const QString& catalog = QStringLiteral("PERMITS"))
    {
        // Opens a connection of its own on each call, so the owner's reads never share a session
        // or transaction with the connection under test.
        TCvScopedConnection connection(m_server->ConnectionString(m_server->Owner(), catalog));
        QSqlQuery query(connection.db());
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        // A failing owner statement stops the run with qFatal, rather than returning error text
        // the way scalarOn does.
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        // No row and a SQL NULL both give a null QVariant. Tests use isNull() for either case.
        return query.next() ? query.value(0) : QVariant();
    }

    // The test permit, read on a program's connection, to be edited there.
    void openThePermit(TCvMSQuery& permit, TCvSQLDatabase* program)
    {
        permit.SetConnection(program);
        // Uses the query class's named parameter, unlike the ? placeholders of the raw QSqlQuery
        // helpers.
        permit.SetSQLText(QStringLiteral("SELECT * FROM PERMITS WHERE UniqueKey = :Key"));
        permit.ParamByName(QStringLiteral("Key")).Value = m_permitKey;
        // Opening reads the record in browse state, so later Edit and Post calls go through the
        // program's own locking and saving.
        permit.Open();
    }

    // One statement as a clerk on a connection of its own: its first value, or the error text.
    QVariant scalarAs(const QString& role, const QString& sql, const QVariantList& values = {},
                      const QString& catalog = QStringLiteral("PERMITS"))
    {
        // A new connection for a single statement under the given role, usually a clerk.
        TCvScopedConnection connection(m_server->ConnectionString(role, catalog));
        return scalarOn(connection.db(), sql, values);
    }
    static QVariant scalarOn(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        // A failure comes back as a value starting "error: ", so a test can expect a refusal
        // without failing itself. Only the owner helper aborts.
        if (!query.exec())
            return QString(QStringLiteral("error: ") + query.lastError().text());
        return query.next() ? query.value(0) : QVariant();
    }
    // True only for a value that scalarOn produced from a failed statement.
    static bool refused(const QVariant& answer) { return answer.toString().startsWith(QLatin1String("error: ")); }

    // Counts every large object in the database. The attachment tests use it to see when an object
    // is created or unlinked.
    int largeObjects() { return ownerScalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(); }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile file(path);
        // A short write counts as a failure, the same as one that could not open the file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // The "<missing>" marker makes a comparison against expected content fail with readable
        // output.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<TdtmAttachments> store(TCvSQLDatabase* connection)
    {
        auto attachments = std::make_unique<TdtmAttachments>();
        // The launcher is replaced by one that reports Opened at once, so OpenAttachment starts
        // nothing outside the test.
        attachments->SetFileLauncher([](const QUrl&, const TdtmAttachments::TLaunchFinished& finished) {
            finished(TdtmAttachments::TLaunchOutcome::Opened, QString());
        });
        attachments->SetConnection(connection);
        attachments->SetTableName(QStringLiteral("Permit_Attachments"));
        // Every store made here lists and creates attachments of the test permit only.
        attachments->SetAttachedToFKey(m_permitKey);
        return attachments;
    }

private slots:
    void initTestCase()
    {
        // Role checks need PostgreSQL's roles, so the whole class is skipped on other backends.
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("database roles are PostgreSQL's; on SQLite the data folder's group is trusted with the files");
        QVERIFY(m_folder.isValid());
        m_server = std::make_unique<TSharedServerInstallation>();
        QVERIFY2(m_server->LayOut(), qPrintable(m_server->Error()));
        // OwnerExec reports failure by throwing. Each throw is turned into a test failure with its
        // message.
        try {
            m_server->OwnerExec(QStringLiteral("PERMITS"),
                                QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO) VALUES (?, 'R-1')"),
                                {m_permitKey});
            // Agency XY is what the next-number tests expect to be a known agency of CFGAGNCY.
            m_server->OwnerExec(QStringLiteral("CFG"),
                                QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV) VALUES (?, 'XY')"),
                                {NewUniqueKey()});
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
    }

    void cleanupTestCase() { m_server.reset(); }

    void outsiderIsRefusedEverywhere()
    {
        // TryAs returns the error text of one statement, or an empty string when it runs. With no
        // CONNECT right, the outside role fails at the connection itself.
        QVERIFY(m_server->TryAs(m_server->Outsider(), QStringLiteral("SELECT 1")).contains(QLatin1String("CONNECT")));
        // Even when an administrator lets every role connect, no suite table or function opens.
        QCOMPARE(
            TTestCluster::Exec(
                QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(m_server->Database(), m_server->Outsider())),
            QString());
        // The guard revokes CONNECT even when a QVERIFY below returns early, so later tests find
        // the outside role shut out again.
        const auto revoke = qScopeGuard([&] {
            TTestCluster::Exec(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM %2")
                                   .arg(m_server->Database(), m_server->Outsider()));
        });
        TCvScopedConnection owner(m_server->ConnectionString(m_server->Owner(), QStringLiteral("PERMITS")));
        // Lists every table the owner owns, in every schema. Each one must refuse the outside
        // role.
        QSqlQuery tables(
            QStringLiteral("SELECT schemaname || '.' || tablename FROM pg_tables WHERE tableowner = current_user"),
            owner.db());
        int count = 0;
        while (tables.next()) {
            ++count;
            const QString error =
                m_server->TryAs(m_server->Outsider(), QStringLiteral("SELECT * FROM ") + tables.value(0).toString());
            QVERIFY2(error.contains(QLatin1String("permission denied")),
                     qPrintable(tables.value(0).toString() + error));
        }
        // More than 50 tables must have been tried, so an empty or cut-short list cannot pass.
        QVERIFY(count > 50);
        for (const TCvServerFunction& function : TCvServerFunctions::All()) {
            // Trigger functions cannot be called from a SELECT, so they are left out.
            if (function.Returns == QLatin1String("trigger"))
                continue;
            QStringList nulls;
            // One NULL per parameter, counted as commas plus one. For example, "a text, b integer"
            // has one comma and gives NULL,NULL. A function with no parameters is called with
            // empty parentheses.
            if (!function.Parameters.isEmpty())
                for (qsizetype i = 0; i <= function.Parameters.count(QLatin1Char(',')); ++i)
                    nulls.append(QStringLiteral("NULL"));
            const QString error = m_server->TryAs(
                m_server->Outsider(),
                QStringLiteral("SELECT %1(%2)").arg(function.QualifiedName(), nulls.join(QLatin1Char(','))));
            // The call must fail on rights. A failure for any other reason, such as wrong
            // arguments, does not count.
            QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(function.Name + error));
        }
    }

    // Nothing a clerk can read holds the installer's password: not ConnectLib, not any other row.
    void noReadableRowHoldsTheInstallersPassword()
    {
        TCvScopedConnection clerk(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("CFG")));
        // has_table_privilege lists every table, in any schema, that the clerk may read.
        QSqlQuery tables(
            QStringLiteral("SELECT schemaname || '.' || tablename FROM pg_tables WHERE "
                           "has_table_privilege(quote_ident(schemaname) || '.' || quote_ident(tablename), 'SELECT')"),
            clerk.db());
        int count = 0;
        while (tables.next()) {
            ++count;
            QSqlQuery rows(clerk.db());
            // Casting the whole row to text puts every column into one string, so the password is
            // found in whichever column holds it.
            QVERIFY2(rows.exec(QStringLiteral("SELECT t::text FROM %1 t").arg(tables.value(0).toString())),
                     qPrintable(rows.lastError().text()));
            while (rows.next())
                QVERIFY2(!rows.value(0).toString().contains(m_server->OwnerPassword()),
                         qPrintable(tables.value(0).toString()));
        }
        QVERIFY(count > 50);
        // The owner also checks that no ConnectLib connection string names a user, including rows
        // a clerk cannot read.
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM ConnectLib WHERE ConnString LIKE '%User ID%'"), {},
                             QStringLiteral("CFG"))
                     .toInt(),
                 0);
    }

    // A program session runs as the workstation's own login, taken from its settings file.
    void programSessionRunsAsTheWorkstationsLogin()
    {
        try {
            // Writes a workstation settings file for ClerkA into m_folder. A throw becomes a test
            // failure.
            m_server->WriteWorkstationSettings(m_folder.path(), m_server->ClerkA(), QString());
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        TCvSystemInfo::SetProgramFileName(QDir(m_folder.path()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        // Clears the program file name when the test ends, however it ends, so later tests do not
        // read this folder's settings.
        const auto restore = qScopeGuard([] { TCvSystemInfo::SetProgramFileName(QString()); });
        TCvConfigInfo config;
        TCvSQLDatabase permits;
        permits.SetCvConfigInfo(&config);
        permits.SetProgramName(QStringLiteral("PERMITS"));
        // Connects from the program name and config alone, with no connection string given, so the
        // login comes from the settings.
        permits.Connect();
        QCOMPARE(QueryScalar(&permits, QStringLiteral("SELECT current_user")).toString(), m_server->ClerkA());
        // session_user is the login itself. Both being ClerkA shows the session neither logs in as
        // another role nor switches to one.
        QCOMPARE(QueryScalar(&permits, QStringLiteral("SELECT session_user")).toString(), m_server->ClerkA());
    }

    // Refused outright, or (GRANT of a privilege the role holds without grant option) left
    // without effect.
    void clerkCannotRaiseRights_data()
    {
        // Each row is one statement run as ClerkA. Every row must be refused, except GRANTs, which
        // may instead run without effect.
        QTest::addColumn<QString>("sql");
        QTest::newRow("give itself a right")
            << "INSERT INTO useraccess.AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) "
               "VALUES ('k', 'KESMO', 'PERMITS', 'RUN', 'FA', 'CLERKA')";
        QTest::newRow("raise rights") << "UPDATE useraccess.AccessV4 SET LEVEL = 'FA'";
        QTest::newRow("rewrite a connection") << "UPDATE cfg.ConnectLib SET ConnString = 'Provider=SQLite'";
        QTest::newRow("add a connection") << "INSERT INTO cfg.ConnectLib (ProgramID, ConnString) VALUES ('X', 'x')";
        QTest::newRow("delete connections") << "DELETE FROM cfg.ConnectLib";
        QTest::newRow("another user's password")
            << "UPDATE empmast.Users SET EncryptedPassword = 'x' WHERE UserName = 'CLERKB'";
        QTest::newRow("another user's Windows name")
            << "UPDATE empmast.Users SET WindowsUserName = 'me' WHERE UserName = 'CLERKB'";
        QTest::newRow("bind a user row") << "UPDATE empmast.Users SET DbRole = current_user WHERE UserName = 'CLERKB'";
        QTest::newRow("rewind next numbers") << "UPDATE cfg.CfgNextNumber SET LASTNUMBER = 0";
        QTest::newRow("forge login history") << "DELETE FROM empmast.LoginHistory";
        QTest::newRow("clear lock holders") << "DELETE FROM public.cv_record_locks";
        QTest::newRow("grant") << "GRANT INSERT, UPDATE ON cfg.ConnectLib TO CURRENT_USER";
        // PostgreSQL only warns when a role grants a privilege it holds without grant option, so
        // this row can come back with no error.
        QTest::newRow("grant a held one") << "GRANT SELECT ON empmast.Users TO PUBLIC";
        QTest::newRow("alter its role") << "ALTER ROLE current_user CREATEROLE";
        QTest::newRow("table in a suite schema") << "CREATE TABLE permits.Mine (a integer)";
        QTest::newRow("table in public") << "CREATE TABLE public.Mine (a integer)";
        QTest::newRow("temporary table") << "CREATE TEMP TABLE Mine (a integer)";
        QTest::newRow("function") << "CREATE FUNCTION public.mine() RETURNS integer LANGUAGE sql AS 'SELECT 1'";
        QTest::newRow("schema") << "CREATE SCHEMA mine";
        QTest::newRow("drop a table") << "DROP TABLE permits.PERMITS";
        QTest::newRow("alter a table") << "ALTER TABLE permits.PERMITS ADD COLUMN Mine integer";
        QTest::newRow("truncate") << "TRUNCATE permits.PERMITS";
        QTest::newRow("replace a server function")
            << "CREATE OR REPLACE FUNCTION public.cv_blob_size(blob oid) RETURNS bigint "
               "LANGUAGE sql AS 'SELECT 0::bigint'";
    }
    void clerkCannotRaiseRights()
    {
        QFETCH(QString, sql);
        const QString error = m_server->TryAs(m_server->ClerkA(), sql);
        // An empty result is accepted only for a GRANT. The owner then confirms that ClerkA still
        // lacks INSERT on ConnectLib and that PUBLIC still lacks SELECT on Users.
        if (sql.startsWith(QLatin1String("GRANT")) && error.isEmpty()) {
            QVERIFY(!ownerScalar(QStringLiteral("SELECT has_table_privilege(?, 'cfg.connectlib', 'INSERT') OR "
                                                "has_table_privilege('public', 'empmast.users', 'SELECT')"),
                                 {m_server->ClerkA()})
                         .toBool());
            return;
        }
        // "permission denied" and "must be …" are the forms PostgreSQL uses to refuse for lack of
        // rights or ownership.
        QVERIFY2(error.contains(QLatin1String("permission denied")) || error.contains(QLatin1String("must be")),
                 qPrintable(error.isEmpty() ? QStringLiteral("allowed") : error));
    }

    // A user row changes its password only for the role bound to it.
    void passwordRowsBelongToTheirRoles()
    {
        // The stored hash of CLERKB, read before the attempt so it can be compared after.
        const QString before =
            ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKB'"), {},
                        QStringLiteral("EMPMAST"))
                .toString();
        TCvScopedConnection clerk(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        const QString hash = TSuitePasswords::Hash(QStringLiteral("NEWPASS42"));
        // From ClerkA's login, setting CLERKB's password answers NULL, and the stored hash stays
        // as it was.
        QVERIFY(
            TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"), {QStringLiteral("CLERKB"), hash})
                .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKB'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 before);
        // The same call for ClerkA's own name, given in lower case, answers non-null and stores
        // the hash. The user name is matched without regard to case.
        QVERIFY(
            !TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"), {QStringLiteral("clerka"), hash})
                 .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKA'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 hash);
        // The time of the change is the server's; a caller's own (to put off expiry) is refused.
        QVERIFY(refused(scalarOn(clerk.db(), QStringLiteral("SELECT cv_set_password('CLERKA', 'x', '9999-01-01')"))));
        // PwdLastChanged must fall within the last minute of the server's clock.
        QVERIFY(ownerScalar(QStringLiteral("SELECT PwdLastChanged BETWEEN localtimestamp - interval '1 minute' AND "
                                           "localtimestamp FROM Users WHERE UserName = 'CLERKA'"),
                            {}, QStringLiteral("EMPMAST"))
                    .toBool());
    }

    // What needs more than a clerk's rights works through the server functions: next numbers,
    // login history and login failures, record locks.
    void clerkWorksThroughTheServerFunctions()
    {
        TCvScopedConnection cfg(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("CFG")));
        // The stored routine reads and writes this map: NumberType and Agency go in, and
        // NextNumber comes back filled.
        QVariantMap number{{QStringLiteral("NumberType"), QStringLiteral("PMT")},
                           {QStringLiteral("Agency"), QStringLiteral("XY")},
                           {QStringLiteral("NextNumber"), QString()}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_GetNextNumber"), cfg.db(), number).toInt(), 0);
        // The first number of the PMT series for agency XY ends in 000001.
        QVERIFY(number.value(QStringLiteral("NextNumber")).toString().endsWith(QLatin1String("PMT000001")));

        TCvScopedConnection empmast(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        // Returns the map after the call, so the caller can read outputs such as LoginSessionKey.
        const auto login = [&](QSqlDatabase& db, const QString& password) {
            QVariantMap params{{QStringLiteral("UserName"), QStringLiteral("CLERKB")},
                               {QStringLiteral("Password"), password},
                               {QStringLiteral("PrimaryLogin"), true}};
            TCvStoredRoutines::Call(QStringLiteral("cvsp_Login"), db, params);
            return params;
        };
        QVariantMap accepted = login(empmast.db(), QStringLiteral("PERMITS26"));
        QVariantMap logout{{QStringLiteral("LoginSessionKey"), accepted.value(QStringLiteral("LoginSessionKey"))}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_Logout"), empmast.db(), logout).toInt(), 0);
        // The wrong password gives a second history row. The earlier logout only ends the first
        // row, so the history count is 2 and the failure count is 1.
        login(empmast.db(), QStringLiteral("WRONG123"));
        QCOMPARE(
            ownerScalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory"), {}, QStringLiteral("EMPMAST")).toInt(), 2);
        QCOMPARE(ownerScalar(QStringLiteral("SELECT FailedCount FROM LoginFailures WHERE UserName = 'CLERKB'"), {},
                             QStringLiteral("EMPMAST"))
                     .toInt(),
                 1);
        // Clears the failure just counted, so later tests start with CLERKB unlocked.
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));

        // B sees A's lock and its holder.
        auto a = m_server->ConnectAs(m_server->ClerkA(), QStringLiteral("PERMITS"));
        auto b = m_server->ConnectAs(m_server->ClerkB(), QStringLiteral("PERMITS"));
        // One holder value serves both clerks. Which login gets the lock is the only thing that
        // differs between the calls.
        const TCvLockHolder holder{QStringLiteral("PERMITS"),   QStringLiteral("PERMITS"), m_permitKey,
                                   QStringLiteral("A"),         QStringLiteral("CLERKA"),  QStringLiteral("Permits"),
                                   QDateTime::currentDateTime()};
        QVERIFY(a->AcquireLock(QStringLiteral("roles-test"), holder));
        // B's program is refused while A holds the name, yet it can read who holds it.
        QVERIFY(!b->AcquireLock(QStringLiteral("roles-test"), holder));
        QCOMPARE(b->Locks().Holder(QStringLiteral("roles-test")).value_or(TCvLockHolder()).UserName,
                 QStringLiteral("CLERKA"));
        a->ReleaseLock(QStringLiteral("roles-test"));
        // After A releases the name, B takes it, then gives it back at once.
        QVERIFY(b->AcquireLock(QStringLiteral("roles-test"), holder));
        b->ReleaseLock(QStringLiteral("roles-test"));
    }

    // The lock after wrong passwords is the server's: five failures at one login, ten minutes, not
    // lengthened while it lasts, not lifted by a login there; other logins count on their own.
    void failedLoginsFollowTheServersRules()
    {
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));
        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        TCvScopedConnection b(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("EMPMAST")));
        // Failure rows are kept per user name and per login. This reads CLERKB's row at ClerkA's
        // login.
        const auto lockedUntil = [&] {
            return ownerScalar(QStringLiteral("SELECT LockedUntil FROM LoginFailures WHERE UserName = 'CLERKB' "
                                              "AND SessionUser = ?"),
                               {m_server->ClerkA()}, QStringLiteral("EMPMAST"));
        };
        // A caller-chosen lock end is refused, and no lock is set.
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB', "
                                                        "'9999-12-31 23:59:59', 1)"))));
        QVERIFY(lockedUntil().isNull());
        for (int call = 1; call <= 4; ++call)
            QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB')"))));
        QVERIFY(lockedUntil().isNull());
        // The fifth failure, given in lower case, counts against the same name and sets the lock.
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('clerkb')"))));
        const QVariant until = lockedUntil();
        QVERIFY(!until.isNull());
        // The lock ends between 9 and 10 minutes ahead on the server's clock.
        QVERIFY(ownerScalar(QStringLiteral("SELECT LockedUntil BETWEEN localtimestamp + interval '9 minutes' AND "
                                           "localtimestamp + interval '10 minutes' FROM LoginFailures "
                                           "WHERE UserName = 'CLERKB' AND SessionUser = ?"),
                            {m_server->ClerkA()}, QStringLiteral("EMPMAST"))
                    .toBool());
        // Only the login where the failures happened sees CLERKB as locked.
        QCOMPARE(scalarOn(a.db(), QStringLiteral("SELECT cv_login_locked_until('CLERKB')")), until);
        QVERIFY(scalarOn(b.db(), QStringLiteral("SELECT cv_login_locked_until('CLERKB')")).isNull());
        // Twenty more failures while the lock lasts are counted without checking their results.
        // LockedUntil must not move.
        for (int call = 1; call <= 20; ++call)
            scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB')"));
        QCOMPARE(lockedUntil(), until);

        // Both clear calls run without error, yet the lock in force at ClerkA's login stays. Only
        // the administrator's unlock lifts it.
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_clear_login_failures('CLERKB')"))));
        QVERIFY(!refused(scalarOn(b.db(), QStringLiteral("SELECT cv_clear_login_failures('CLERKB')"))));
        QCOMPARE(lockedUntil(), until);
        QVERIFY(m_server->Installation().UnlockUser(QStringLiteral("CLERKB")));
        QVERIFY(lockedUntil().isNull());
    }

    // Five wrong passwords for BOB at anna's login lock BOB there, not at bob's own; a right one at a
    // colleague's login clears that login's count for BOB; the administrator's unlock clears BOB's
    // count at every login.
    void wrongPasswordsLockANameAtTheirLogin()
    {
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));
        m_server->Installation().UnlockUser(QStringLiteral("CHIEF"));
        TCvScopedConnection atA(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        TCvScopedConnection atB(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("EMPMAST")));
        // A result other than 0 means accepted. Otherwise the routine's ErrorMessage output is
        // returned.
        const auto login = [&](QSqlDatabase& db, const QString& user, const QString& password) {
            QVariantMap params{{QStringLiteral("UserName"), user},
                               {QStringLiteral("Password"), password},
                               {QStringLiteral("PrimaryLogin"), false}};
            const int result = TCvStoredRoutines::Call(QStringLiteral("cvsp_Login"), db, params).toInt();
            return result != 0 ? QStringLiteral("accepted") : params.value(QStringLiteral("ErrorMessage")).toString();
        };
        const QString bob = QLatin1String(TSharedServerInstallation::ClerkBUser);
        const QString chief = QLatin1String(TSharedServerInstallation::AdministratorUser);
        const QString right = QStringLiteral("PERMITS26");
        const QString wrong = QStringLiteral("WRONG123");
        for (int attempt = 1; attempt <= 5; ++attempt)
            login(atA.db(), bob, wrong);
        QVERIFY(login(atA.db(), bob, right).startsWith(QLatin1String("This user name is locked")));
        // The right password is refused at ClerkA's login, where five failures lock the name, and
        // accepted at ClerkB's login.
        QCOMPARE(login(atB.db(), bob, right), QStringLiteral("accepted"));

        // Two rounds of three failures make six. If the right password in round one did not clear
        // the count, round two would pass five and lock the administrator.
        for (int round = 1; round <= 2; ++round) {
            for (int attempt = 1; attempt <= 3; ++attempt)
                login(atB.db(), chief, wrong);
            QCOMPARE(login(atB.db(), chief, right), QStringLiteral("accepted"));
        }

        for (int attempt = 1; attempt <= 5; ++attempt)
            login(atB.db(), bob, wrong);
        QVERIFY(login(atB.db(), bob, right).startsWith(QLatin1String("This user name is locked")));
        // The unlock is given the name in lower case. It clears BOB's count at both logins, so
        // both of the logins below are accepted.
        QVERIFY(m_server->Installation().UnlockUser(bob.toLower()));
        QCOMPARE(login(atA.db(), bob, right), QStringLiteral("accepted"));
        QCOMPARE(login(atB.db(), bob, right), QStringLiteral("accepted"));
    }

    // One login inventing names keeps a bounded number of failure rows; a lock in force there
    // stays, and other logins' rows are untouched.
    void failureRowsOfOneLoginAreBounded()
    {
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));
        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        // ClerkB's login writes one failure row for an invented name. The bound on ClerkA's rows
        // must leave that row alone.
        QVERIFY(!refused(scalarAs(m_server->ClerkB(), QStringLiteral("SELECT cv_count_login_failure('INVENTED1')"), {},
                                  QStringLiteral("EMPMAST"))));
        // generate_series calls the function five times in one statement, which puts CLERKB's lock
        // in force at ClerkA's login.
        scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB') FROM generate_series(1, 5)"));
        // 20,000 distinct invented names from one login in one statement. The count(*) wrapper
        // folds the result into one value.
        const QVariant flood =
            scalarOn(a.db(), QStringLiteral("SELECT count(*) FROM (SELECT cv_count_login_failure("
                                            "('INVENTED' || g)::public.citext) FROM generate_series(1, 20000) g) s"));
        QVERIFY2(!refused(flood), qPrintable(flood.toString()));
        const QString rowsOf = QStringLiteral("SELECT COUNT(*) FROM LoginFailures WHERE SessionUser = ?");
        // The rows of ClerkA's login stay at 300, although more than 20,000 distinct names failed
        // there.
        QCOMPARE(ownerScalar(rowsOf, {m_server->ClerkA()}, QStringLiteral("EMPMAST")).toInt(), 300);
        QCOMPARE(ownerScalar(rowsOf, {m_server->ClerkB()}, QStringLiteral("EMPMAST")).toInt(), 1);
        // Bounding the rows kept the CLERKB row whose lock is in force.
        QVERIFY(!scalarOn(a.db(), QStringLiteral("SELECT cv_login_locked_until('CLERKB')")).isNull());
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));
    }

    // A history row carries the server's time and the login that wrote it, whatever name it
    // gives; only that login ends it.
    void loginHistoryIsTheServers()
    {
        m_server->Installation().UnlockUser(QStringLiteral("CLERKB"));
        TCvScopedConnection b(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("EMPMAST")));
        QVariantMap login{{QStringLiteral("UserName"), QStringLiteral("CLERKB")},
                          {QStringLiteral("Password"), QStringLiteral("PERMITS26")},
                          {QStringLiteral("PrimaryLogin"), true}};
        // Result 1 is an accepted login. The routine fills in the LoginSessionKey used further on.
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_Login"), b.db(), login).toInt(), 1);
        const QString keyOfB = login.value(QStringLiteral("LoginSessionKey")).toString();

        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("EMPMAST")));
        // This form carries its own login time, and it is refused.
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_write_login_history('F1', 'F1', 'O''NEIL', 1, 1, "
                                                        "'Permits', '1', 'CHIEF-PC', 'oneil', '2020-01-01 03:00', "
                                                        "NULL)"))));
        // Moves the session many hours from the owner's time zone. The check below then shows that
        // LoginTime follows the server's time, not the caller's setting.
        QVERIFY(
            !refused(scalarOn(a.db(), QStringLiteral("SELECT set_config('TimeZone', 'Pacific/Kiritimati', false)"))));
        // This form has no time argument. It is accepted even though it names CLERKB from ClerkA's
        // login.
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_write_login_history('F2', 'F2', 'CLERKB', 7, 1, "
                                                         "'Permits', '1', 'CHIEF-PC', 'oneil', NULL)"))));
        // The row records ClerkA's login as SessionUser, whatever name was passed, with a time in
        // the owner's last minute.
        QVERIFY(ownerScalar(QStringLiteral("SELECT SessionUser = ? AND Success = 1 AND LoginTime BETWEEN "
                                           "localtimestamp - interval '1 minute' AND localtimestamp "
                                           "FROM LoginHistory WHERE UniqueKey = 'F2'"),
                            {m_server->ClerkA()}, QStringLiteral("EMPMAST"))
                    .toBool());

        // Ending another login's session answers NULL. The form with a logout time is refused
        // outright.
        QVERIFY(scalarOn(a.db(), QStringLiteral("SELECT cv_end_login(?)"), {keyOfB}).isNull());
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_end_login('2000-01-01', ?)"), {keyOfB})));
        QVERIFY(ownerScalar(QStringLiteral("SELECT LogoutTime FROM LoginHistory WHERE LoginSessionKey = ?"), {keyOfB},
                            QStringLiteral("EMPMAST"))
                    .isNull());
        QVariantMap logout{{QStringLiteral("LoginSessionKey"), keyOfB}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_Logout"), b.db(), logout).toInt(), 0);
        // B's own logout sets LogoutTime no earlier than LoginTime. SessionUser still names B's
        // login.
        QVERIFY(ownerScalar(QStringLiteral("SELECT LogoutTime >= LoginTime AND SessionUser = ? FROM LoginHistory "
                                           "WHERE LoginSessionKey = ?"),
                            {m_server->ClerkB(), keyOfB}, QStringLiteral("EMPMAST"))
                    .toBool());
    }

    // The series are the suite's: an agency of CFGAGNCY, the permit type, a year next to the
    // server's, and never past the server's last number.
    void nextNumbersStayInTheSuitesSeries_data()
    {
        QTest::addColumn<QString>("sql");
        // Each row must give no number. The first argument is fixed, and the rest are the agency,
        // the type and the year. The year expression is the server's current year.
        const QString call = QStringLiteral("SELECT cv_next_number('K', %1)");
        const QString year = QStringLiteral("CAST(extract(year FROM now()) AS integer)");
        QTest::newRow("unknown agency") << call.arg(QStringLiteral("'ZZ', 'PMT', ") + year);
        // Lower case with a trailing blank is a different agency from XY, not the same one.
        QTest::newRow("agency in other letters") << call.arg(QStringLiteral("'xy ', 'PMT', ") + year);
        QTest::newRow("type not numbered") << call.arg(QStringLiteral("'XY', 'RPT', ") + year);
        QTest::newRow("year ahead") << call.arg(QStringLiteral("'XY', 'PMT', ") + year + QStringLiteral(" + 2"));
        QTest::newRow("year behind") << call.arg(QStringLiteral("'XY', 'PMT', 1"));
        QTest::newRow("no agency") << call.arg(QStringLiteral("NULL, 'PMT', ") + year);
        // The arguments are valid, but the test seeds the series at LASTNUMBER 999999, so there is
        // no next number to give.
        QTest::newRow("past the last number") << call.arg(QStringLiteral("'XY', 'PMT', ") + year);
        // A fifth argument, the caller's own upper limit, must not open numbers past the suite's.
        QTest::newRow("the caller's limit")
            << QStringLiteral("SELECT cv_next_number('K', 'XY', 'PMT', %1, 2000000000)").arg(year);
    }
    void nextNumbersStayInTheSuitesSeries()
    {
        QFETCH(QString, sql);
        // Only the "past the last number" row seeds the table.
        const bool full = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("past the last number");
        TCvScopedConnection owner(m_server->ConnectionString(m_server->Owner(), QStringLiteral("CFG")));
        QSqlQuery prepare(owner.db());
        // Every row starts with no series, so a call that wrongly succeeded would show up as a new
        // row.
        QVERIFY(prepare.exec(QStringLiteral("DELETE FROM CfgNextNumber")));
        if (full)
            QVERIFY(prepare.exec(QStringLiteral("INSERT INTO CfgNextNumber (UniqueKey, AGENCY, TYPE, NUMBERYEAR, "
                                                "LASTNUMBER) VALUES ('F', 'XY', 'PMT', extract(year FROM now()), "
                                                "999999)")));
        const QVariant answer = scalarAs(m_server->ClerkA(), sql, {}, QStringLiteral("CFG"));
        // Either answer shows no number was issued: NULL, or error text.
        QVERIFY2(answer.isNull() || refused(answer), qPrintable(answer.toString()));
        // Without the seed, no row was created. With it, the seeded row is still the only one and
        // still at 999999.
        QCOMPARE(scalarOn(owner.db(), QStringLiteral("SELECT COUNT(*) FROM CfgNextNumber")).toInt(), full ? 1 : 0);
        QCOMPARE(scalarOn(owner.db(), QStringLiteral("SELECT COALESCE(MAX(LASTNUMBER), 0) FROM CfgNextNumber")).toInt(),
                 full ? 999999 : 0);
    }

    // A holder row names who holds the key of its lock name: another clerk's is never written
    // over, released or written without the key.
    void clerkCannotTakeAnotherHoldersLock()
    {
        auto b = m_server->ConnectAs(m_server->ClerkB(), QStringLiteral("PERMITS"));
        const TCvLockHolder holderB{QStringLiteral("PERMITS"),   QStringLiteral("PERMITS"), m_permitKey,
                                    QStringLiteral("B-PC"),      QStringLiteral("CLERKB"),  QStringLiteral("Permits"),
                                    QDateTime::currentDateTime()};
        const QString name = QStringLiteral("held-by-b");
        QVERIFY(b->AcquireLock(name, holderB));
        // Releases B's lock however the test ends.
        const auto release = qScopeGuard([&] { b->ReleaseLock(name); });
        // Shows who a holder row names, as user, computer and the login that wrote it.
        const QString holderRow = QStringLiteral("SELECT UserName || '/' || ComputerName || '/' || SessionUser FROM "
                                                 "public.cv_record_locks WHERE LockName = ?");
        const QString heldByB = QStringLiteral("CLERKB/B-PC/") + m_server->ClerkB();
        // The row carries B's database login as SessionUser, as well as the names B's program
        // gave.
        QCOMPARE(ownerScalar(holderRow, {name}).toString(), heldByB);

        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        const QString take = QStringLiteral("SELECT public.cv_take_record_lock(?, 'PERMITS', 'PERMITS', 'K', "
                                            "'CHIEF-PC', 'O''NEIL', 'Permits')");
        // Taking a name B holds answers false rather than failing.
        QCOMPARE(scalarOn(a.db(), take, {name}).toBool(), false);
        // No key of its own (the recipe takes advisory locks from every login), nor the old way of
        // giving both, opens another name's row.
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT pg_try_advisory_lock(42)"))));
        // The nine-argument form, with the key and time chosen by the caller, is refused.
        QVERIFY(refused(scalarOn(a.db(),
                                 QStringLiteral("SELECT public.cv_take_record_lock(42, ?, 'PERMITS', 'PERMITS', 'K', "
                                                "'CHIEF-PC', 'O''NEIL', 'Permits', now()::timestamp)"),
                                 {name})));
        // The result is ignored. What matters is that B's row and B's lock survive the attempt.
        scalarOn(a.db(), QStringLiteral("SELECT public.cv_release_record_lock(?)"), {name});
        QCOMPARE(ownerScalar(holderRow, {name}).toString(), heldByB);
        QVERIFY(b->HoldsLock(name));

        // Every name at once: A gets the free ones, each under A's login, and none of B's.
        QCOMPARE(scalarOn(a.db(),
                          QStringLiteral("SELECT COUNT(*) FILTER (WHERE public.cv_take_record_lock("
                                         "n, 'PERMITS', 'PERMITS', 'K', 'CHIEF-PC', 'O''NEIL', 'Permits')) "
                                         "FROM unnest(ARRAY[?, 'free-1', 'free-2']) n"),
                          {name})
                     .toInt(),
                 2);
        QCOMPARE(ownerScalar(holderRow, {name}).toString(), heldByB);
        // Both rows taken are written under ClerkA's login.
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM public.cv_record_locks WHERE SessionUser = ?"),
                             {m_server->ClerkA()})
                     .toInt(),
                 2);
        // A now holds free-1, so B is refused it.
        QVERIFY(!b->AcquireLock(QStringLiteral("free-1"), holderB));
    }

    // Every program of the suite, whatever setup made its functions, takes the same key for a lock
    // name: the first 8 bytes of the name's SHA-256, read back from the server's lock table.
    void serverTakesTheKeyOfALockName()
    {
        auto a = m_server->ConnectAs(m_server->ClerkA(), QStringLiteral("PERMITS"));
        const QString name =
            TCvRecordLocks::LockName(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"), QStringLiteral("KEYFIXED"));
        // An advisory lock on one bigint key shows as objsubid 1 in pg_locks, with the key's high
        // half in classid and its low half in objid. The count covers granted locks of this
        // database in any session.
        const QString keyTaken =
            QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 AND granted "
                           "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                           "AND classid = 2044612390 AND objid = 2108293892");
        QCOMPARE(ownerScalar(keyTaken).toInt(), 0);
        // The count goes from 0 to 1 while A holds the name, and back to 0 after the release.
        QVERIFY(a->AcquireLock(name, TCvLockHolder::ForThisProcess(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"),
                                                                   QStringLiteral("KEYFIXED"))));
        QCOMPARE(ownerScalar(keyTaken).toInt(), 1);
        a->ReleaseLock(name);
        QCOMPARE(ownerScalar(keyTaken).toInt(), 0);
    }

    // A lock call that fails holds no key afterwards: its arguments are checked before anything is
    // taken, and a key taken before a failure (a statement cut at its time-out) is given back.
    void failedLockCallHoldsNoKey_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("timesOut");
        // The call's arguments are the lock name, the program, the table, a key, the computer
        // name, the user name and the program name. Only the name, computer and user vary between
        // rows.
        const QString call = QStringLiteral("%1, 'PERMITS', 'PERMITS', 'K', %2, %3, 'Permits'");
        const QString name = QStringLiteral("'FAILING'");
        QTest::newRow("computer name of 40")
            << call.arg(name, QStringLiteral("repeat('C', 40)"), QStringLiteral("'CLERKA'")) << false;
        QTest::newRow("user name of 5,000")
            << call.arg(name, QStringLiteral("'A-PC'"), QStringLiteral("repeat('U', 5000)")) << false;
        QTest::newRow("lock name of 5,000")
            << call.arg(QStringLiteral("repeat('L', 5000)"), QStringLiteral("'A-PC'"), QStringLiteral("'CLERKA'"))
            << false;
        // Each row with timesOut false must be refused by the argument checks alone.
        QTest::newRow("no lock name") << call.arg(QStringLiteral("NULL"), QStringLiteral("'A-PC'"),
                                                  QStringLiteral("'CLERKA'"))
                                      << false;
        QTest::newRow("statement time-out")
            << call.arg(name, QStringLiteral("'A-PC'"), QStringLiteral("'CLERKA'")) << true;
    }
    void failedLockCallHoldsNoKey()
    {
        QFETCH(QString, arguments);
        QFETCH(bool, timesOut);
        // An uncommitted holder row of the same name keeps the call waiting in its INSERT.
        TCvScopedConnection owner(m_server->ConnectionString(m_server->Owner(), QStringLiteral("PERMITS")));
        // The owner's row stays uncommitted until the rollback below, so A's call is blocked on
        // it.
        if (timesOut) {
            QVERIFY(owner.db().transaction());
            QVERIFY(!refused(scalarOn(
                owner.db(), QStringLiteral("INSERT INTO public.cv_record_locks (LockName) VALUES ('FAILING')"))));
        }
        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        // 300 ms, after which the server cancels A's blocked call.
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT set_config('statement_timeout', '300', false)"))));
        const QVariant answer =
            scalarOn(a.db(), QStringLiteral("SELECT public.cv_take_record_lock(%1)").arg(arguments));
        QVERIFY2(refused(answer), qPrintable(answer.toString()));
        // A's session holds no advisory lock at all after the failure.
        QCOMPARE(scalarOn(a.db(), QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                 "AND pid = pg_backend_pid()"))
                     .toInt(),
                 0);
        if (timesOut)
            QVERIFY(owner.db().rollback());
        // No FAILING row is left behind: neither the owner's, which was rolled back, nor any from
        // A's failed call.
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM public.cv_record_locks WHERE LockName = 'FAILING'"))
                     .toInt(),
                 0);
        TCvScopedConnection b(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("PERMITS")));
        // B can still take and release the name, so no key of A's is left in the way.
        QCOMPARE(scalarOn(b.db(), QStringLiteral("SELECT public.cv_take_record_lock('FAILING', 'PERMITS', 'PERMITS', "
                                                 "'K', 'B-PC', 'CLERKB', 'Permits')")),
                 QVariant(true));
        QCOMPARE(scalarOn(b.db(), QStringLiteral("SELECT public.cv_release_record_lock('FAILING')")), QVariant(true));
    }

    // A clerk who keeps her transaction open after taking and releasing a lock, or after sweeping a
    // holder row left stale, holds that row until it ends: another clerk's lock call and sweep
    // answer at once, the call refusing the name, and his program says the record is locked.
    void lockCallsNeverWaitForAnOpenTransaction_data()
    {
        QTest::addColumn<QString>("jam");
        QTest::addColumn<QString>("holderLine");
        // Both ? placeholders get the same name, so the clerk takes and releases one name in a
        // single statement.
        QTest::newRow("taken and released") << "SELECT public.cv_take_record_lock(?, 'PERMITS', 'PERMITS', 'K', "
                                               "'A-PC', 'CLERKA', 'psql') AND public.cv_release_record_lock(?)"
                                            << "";
        // The sweep runs on the stale row that the test seeds, and the refusal must then name its
        // user, GONE.
        QTest::newRow("swept stale row") << "SELECT true FROM (SELECT public.cv_clear_stale_record_locks()) s"
                                         << "User Name: GONE";
    }
    void lockCallsNeverWaitForAnOpenTransaction()
    {
        QFETCH(QString, jam);
        QFETCH(QString, holderLine);
        const QString name =
            TCvRecordLocks::LockName(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"), m_permitKey);
        // Deletes the name's holder row at the end, whether seeded or left by a call.
        const auto dropRow = qScopeGuard(
            [&] { ownerScalar(QStringLiteral("DELETE FROM public.cv_record_locks WHERE LockName = ?"), {name}); });
        // HolderPid 0 is the row's recorded holder. The sweep in the "swept stale row" case is
        // expected to clear it.
        if (!holderLine.isEmpty())
            ownerScalar(QStringLiteral("INSERT INTO public.cv_record_locks (LockName, TableName, UserName, "
                                       "ComputerName, ProgramName, TimeLocked, HolderPid, SessionUser) VALUES "
                                       "(?, 'PERMITS', 'GONE', 'GONE-PC', 'Permits', localtimestamp, 0, 'gone')"),
                        {name});
        TCvScopedConnection anna(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        // ClerkA's transaction stays open until the rollback near the end, keeping hold of the row
        // it touched.
        QVERIFY(anna.db().transaction());
        QCOMPARE(scalarOn(anna.db(), jam, {name, name}), QVariant(true));

        TCvScopedConnection bob(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("PERMITS")));
        // A statement time-out of 5 s for B, well above the 500 ms bound checked below.
        QVERIFY(!refused(scalarOn(bob.db(), QStringLiteral("SELECT set_config('statement_timeout', '5000', false)"))));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(scalarOn(bob.db(),
                          QStringLiteral("SELECT public.cv_take_record_lock(?, 'PERMITS', 'PERMITS', 'K', 'B-PC', "
                                         "'CLERKB', 'psql')"),
                          {name}),
                 QVariant(false));
        const QVariant swept =
            scalarOn(bob.db(), QStringLiteral("SELECT true FROM (SELECT public.cv_clear_stale_record_locks()) s"));
        QCOMPARE(swept, QVariant(true));
        // Both answer in milliseconds; either waiting for anna takes the calls' whole second.
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));

        auto program = m_server->ConnectAs(m_server->ClerkB(), QStringLiteral("PERMITS"));
        TCvMSQuery permit;
        // B's program reads the permit, and its Edit must be refused with the lock error.
        openThePermit(permit, program.get());
        timer.restart();
        try {
            permit.Edit();
            QFAIL("edited a record whose holder row another transaction holds");
        } catch (const ECvDBLockError& refusal) {
            QVERIFY2(refusal.Message().startsWith(QLatin1String("The requested lock could not be granted.")),
                     qPrintable(refusal.Message()));
            QVERIFY2(refusal.Message().contains(holderLine), qPrintable(refusal.Message()));
        }
        // The same: a refusal in milliseconds, not after the call's second.
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        // A refused Edit leaves the query in browse state.
        QCOMPARE(permit.State(), TDataSetState::dsBrowse);

        // Once ClerkA's transaction ends, the same Edit succeeds, and Cancel leaves nothing
        // changed.
        QVERIFY(anna.db().rollback());
        permit.Edit();
        permit.Cancel();
    }

    // A transaction kept open takes and releases, or sweeps, name after name: it holds no more
    // holder-row keys than one login holds locks, so the server's lock table never fills.
    void anOpenTransactionHoldsBoundedRowKeys()
    {
        TCvScopedConnection anna(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        QVERIFY(anna.db().transaction());
        // 300 take-and-release pairs in one open transaction: 200 answer true and the last 100 are
        // refused.
        QCOMPARE(scalarOn(anna.db(), QStringLiteral("SELECT count(*) FILTER (WHERE t) FROM (SELECT "
                                                    "public.cv_take_record_lock('ROW-' || g, 'PERMITS', 'PERMITS', "
                                                    "'K', 'A-PC', 'CLERKA', 'psql') AND "
                                                    "public.cv_release_record_lock('ROW-' || g) AS t "
                                                    "FROM generate_series(1, 300) g) s"))
                     .toInt(),
                 200);
        // The 200 row keys held by the transaction, plus one more.
        QCOMPARE(scalarOn(anna.db(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() "
                                                    "AND locktype = 'advisory'"))
                     .toInt(),
                 201); // and the login's turn
        // The rollback gives all of them back.
        QVERIFY(anna.db().rollback());
    }

    // One login's lock calls take turns, whichever of its sessions makes them. A session that keeps
    // its transaction open after a call keeps the turn: the login's other sessions are refused
    // within the call's lock time-out, another login goes on, and the turn passes when it ends.
    void lockCallsOfOneLoginTakeTurns()
    {
        const QString take = QStringLiteral("SELECT public.cv_take_record_lock(?, 'PERMITS', 'PERMITS', 'K', 'PC', "
                                            "'CLERK', 'psql')");
        const QString release = QStringLiteral("SELECT public.cv_release_record_lock(?)");
        TCvScopedConnection first(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        TCvScopedConnection second(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        TCvScopedConnection other(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("PERMITS")));
        // Only the two sessions expected to return get a statement time-out. First keeps its turn
        // by holding a transaction open.
        for (TCvScopedConnection* connection : {&second, &other})
            QVERIFY(!refused(
                scalarOn(connection->db(), QStringLiteral("SELECT set_config('statement_timeout', '5000', false)"))));
        QVERIFY(first.db().transaction());
        QCOMPARE(scalarOn(first.db(), take, {QStringLiteral("TURN-1")}), QVariant(true));
        QElapsedTimer timer;
        timer.start();
        // Another session of the same login is refused within 3 s, which is less than its 5 s
        // statement time-out.
        QCOMPARE(scalarOn(second.db(), take, {QStringLiteral("TURN-2")}), QVariant(false));
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        // A different login is not held up by ClerkA's turn.
        QCOMPARE(scalarOn(other.db(), take, {QStringLiteral("TURN-3")}), QVariant(true));
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        // Committing ends first's transaction, which passes the turn. The same call from second
        // then succeeds.
        QVERIFY(first.db().commit());
        QCOMPARE(scalarOn(second.db(), take, {QStringLiteral("TURN-2")}), QVariant(true));
        // Each name is released by the session that took it.
        QCOMPARE(scalarOn(first.db(), release, {QStringLiteral("TURN-1")}), QVariant(true));
        QCOMPARE(scalarOn(second.db(), release, {QStringLiteral("TURN-2")}), QVariant(true));
        QCOMPARE(scalarOn(other.db(), release, {QStringLiteral("TURN-3")}), QVariant(true));
    }

    // A clerk with a SQL tool may lock a table she writes or keep a permit's update open: whoever
    // waits for her is told her login once the statement time-out ends the wait, naming the table
    // she holds in the mode that held the statement up and nobody it did not wait for (another
    // login's open update of another permit, another table she only writes), and a save keeps its
    // edit.
    void waitNamesWhomItWaitedFor_data()
    {
        QTest::addColumn<bool>("save");
        // annaHolds is run by ClerkA's tool and carlaHolds by the administrator's, each in an open
        // transaction. An empty carlaHolds leaves that transaction empty.
        QTest::addColumn<QStringList>("annaHolds");
        QTest::addColumn<QString>("carlaHolds");
        const QString lockTable = QStringLiteral("LOCK TABLE permits.permits IN ACCESS EXCLUSIVE MODE");
        // The ROW EXCLUSIVE lock on renewals does not block the read, so the message must not name
        // that table.
        QTest::newRow("list, table locked")
            << false << QStringList{lockTable, QStringLiteral("LOCK TABLE permits.renewals IN ROW EXCLUSIVE MODE")}
            << QString();
        QTest::newRow("save, table locked") << true << QStringList{lockTable} << QString();
        const QString update = QStringLiteral("UPDATE permits.permits SET LNAME = '%1' WHERE UniqueKey = '%2'");
        // The administrator's open update touches another permit only, so it must not be named
        // either.
        QTest::newRow("save, row updated") << true << QStringList{update.arg(QStringLiteral("ANNA"), m_permitKey)}
                                           << update.arg(QStringLiteral("CARLA"), m_otherPermitKey);
    }
    void waitNamesWhomItWaitedFor()
    {
        QFETCH(bool, save);
        QFETCH(QStringList, annaHolds);
        QFETCH(QString, carlaHolds);
        // Resets LNAME and adds the other permit, so each data row starts from the same state.
        m_server->OwnerExec(QStringLiteral("PERMITS"),
                            QStringLiteral("UPDATE PERMITS SET LNAME = NULL WHERE UniqueKey = ?"), {m_permitKey});
        m_server->OwnerExec(QStringLiteral("PERMITS"),
                            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO) VALUES (?, 'R-2')"),
                            {m_otherPermitKey});
        const auto dropOther = qScopeGuard([&] {
            m_server->OwnerExec(QStringLiteral("PERMITS"), QStringLiteral("DELETE FROM PERMITS WHERE UniqueKey = ?"),
                                {m_otherPermitKey});
        });
        TCvSQLDatabase program;
        // Appends a 2-second Command Timeout to B's program connection. This is what ends its wait
        // and produces the message.
        program.SetConnectString(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("PERMITS")) +
                                 QStringLiteral(";Command Timeout=2"));
        program.Connect();
        TCvMSQuery permit;
        openThePermit(permit, &program);
        // The edit starts before the tools take their locks, so Edit's own locking succeeds. Only
        // the Post has to wait.
        if (save) {
            permit.Edit();
            permit.FieldByName(QStringLiteral("LNAME")).SetValue(QStringLiteral("WAITED"));
        }
        // Each in an open transaction of her own login, as in a SQL tool.
        const QString carla = m_server->Administrator();
        TCvScopedConnection carlasTool(m_server->ConnectionString(carla, QStringLiteral("PERMITS")));
        TCvScopedConnection annasTool(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        // Sets a 5-second lock time-out on the tool's session, opens a transaction and runs the
        // statements. It returns the first error text, or an empty string, and the transaction
        // stays open.
        const auto hold = [](QSqlDatabase& tool, const QStringList& statements) -> QString {
            QSqlQuery query(tool);
            if (!query.exec(QStringLiteral("SET lock_timeout = '5s'")) || !tool.transaction())
                return tool.lastError().text() + query.lastError().text();
            for (const QString& statement : statements)
                if (!query.exec(statement))
                    return query.lastError().text();
            return QString();
        };
        QCOMPARE(hold(carlasTool.db(), carlaHolds.isEmpty() ? QStringList() : QStringList{carlaHolds}), QString());
        QCOMPARE(hold(annasTool.db(), annaHolds), QString());
        QString message;
        try {
            if (save)
                permit.Post();
            else
                QueryScalar(&program, QStringLiteral("SELECT COUNT(*) FROM PERMITS CROSS JOIN RENEWALS"));
            QFAIL("waited past the time-out");
        } catch (const ECvDBLockError& busy) {
            message = busy.Message();
        }
        // The message opens with a save message or a read message, then names ClerkA's login as
        // the holder of permits.permits.
        QVERIFY2(message.startsWith(save ? TCvServerMessages::ChangesKeptOnScreen()
                                         : TCvServerMessages::ReadWaitedForALock()),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("The table permits.permits is held by the database login \"%1\"")
                                      .arg(m_server->ClerkA())),
                 qPrintable(message));
        QVERIFY2(message.contains(QLatin1String(" since at least ")), qPrintable(message));
        // The administrator's login and the renewals table must not appear, since the statement
        // did not wait for them.
        QVERIFY2(!message.contains(carla, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("renewals"), Qt::CaseInsensitive), qPrintable(message));
        // The rollbacks free every lock the tools held.
        QVERIFY(annasTool.db().rollback());
        QVERIFY(carlasTool.db().rollback());
        if (save) {
            // The refused Post kept the edit in the dataset. A second Post after the locks are
            // gone saves it.
            QCOMPARE(permit.State(), TDataSetState::dsEdit);
            QCOMPARE(permit.FieldByName(QStringLiteral("LNAME")).AsString(), QStringLiteral("WAITED"));
            permit.Post();
            QCOMPARE(
                ownerScalar(QStringLiteral("SELECT LNAME FROM PERMITS WHERE UniqueKey = ?"), {m_permitKey}).toString(),
                QStringLiteral("WAITED"));
        }
    }

    // A login flooding record locks stops at its bound, counting keys a failed statement left
    // without a row, in any of its sessions; its program is told in plain words, and another
    // clerk (and any role) still connects and locks.
    void recordLocksOfOneLoginAreBounded()
    {
        // Counts bigint advisory keys held by any session of ClerkA's login, found through
        // pg_stat_activity's user name.
        const QString keysOfA =
            QStringLiteral("SELECT COUNT(*) FROM pg_locks p JOIN pg_stat_activity s ON s.pid = "
                           "p.pid WHERE p.locktype = 'advisory' AND p.objsubid = 1 AND s.usename = ?");
        // Sessions of earlier tests end at the server a moment after they close.
        QTRY_COMPARE(ownerScalar(keysOfA, {m_server->ClerkA()}).toInt(), 0);
        const QString take = QStringLiteral("public.cv_take_record_lock(%1, 'PERMITS', 'PERMITS', 'K', 'A-PC', "
                                            "'CLERKA', 'Permits')");
        auto failing = std::make_unique<TCvScopedConnection>(
            m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        // Names G1 to G150 and then a NULL name in one statement. The NULL fails the statement,
        // yet the 150 keys taken before it stay held, with no rows.
        QVERIFY(refused(scalarOn(failing->db(), QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM "
                                                               "generate_series(1, 151) g) s")
                                                    .arg(take.arg(QStringLiteral("CASE WHEN g <= 150 THEN "
                                                                                 "'G' || g END"))))));
        QCOMPARE(ownerScalar(keysOfA, {m_server->ClerkA()}).toInt(), 150);
        auto flood = std::make_unique<TCvScopedConnection>(
            m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        // A second session of the same login tries 20,000 names. Only 50 are taken, because 150 +
        // 50 reaches the bound of 200. The rest answer NULL rather than failing.
        QCOMPARE(scalarOn(flood->db(), QStringLiteral("SELECT count(*) FILTER (WHERE t) || '/' || count(*) FILTER "
                                                      "(WHERE t IS NULL) FROM (SELECT %1 AS t FROM "
                                                      "generate_series(1, 20000) g) s")
                                           .arg(take.arg(QStringLiteral("'F' || g"))))
                     .toString(),
                 QStringLiteral("50/19950"));
        QCOMPARE(ownerScalar(keysOfA, {m_server->ClerkA()}).toInt(), 200);

        auto program = m_server->ConnectAs(m_server->ClerkA(), QStringLiteral("PERMITS"));
        TCvMSQuery permit;
        openThePermit(permit, program.get());
        try {
            // ClerkA's program, at the bound, is refused with the bound's own message and stays in
            // browse state.
            permit.Edit();
            QFAIL("edited past the bound");
        } catch (const ECvDBLockError& refusal) {
            QCOMPARE(refusal.Message(), TCvAdvisoryRecordLocks::BoundReachedMessage());
        }
        QCOMPARE(permit.State(), TDataSetState::dsBrowse);

        // The cluster still answers, and ClerkB can still connect and lock.
        QCOMPARE(TTestCluster::Exec(QStringLiteral("SELECT 1")), QString());
        auto b = m_server->ConnectAs(m_server->ClerkB(), QStringLiteral("PERMITS"));
        const TCvLockHolder holder = TCvLockHolder::ForThisProcess(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"),
                                                                   QStringLiteral("AFTER-FLOOD"));
        QVERIFY(b->AcquireLock(QStringLiteral("after-flood"), holder));
        b->ReleaseLock(QStringLiteral("after-flood"));

        // Closing both sessions gives back every key of ClerkA's login. After that the program's
        // Edit succeeds.
        failing.reset();
        flood.reset();
        QTRY_COMPARE(ownerScalar(keysOfA, {m_server->ClerkA()}).toInt(), 0);
        permit.Edit();
        permit.Cancel();
    }

    // Only an object the server issued for a row is unlinked with it; sizes only for objects rows
    // hold; setup run again leaves an object it never issued.
    void attachmentObjectsAreTheServers()
    {
        // The owner makes an object of its own. The server never issued it for any attachment row.
        const qint64 foreign = ownerScalar(QStringLiteral("SELECT lo_create(0)")).toLongLong();
        QVERIFY(foreign != 0);
        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        QSqlQuery rows(a.db());
        // Both rows start with no object.
        QVERIFY2(rows.exec(QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey, Attachment) "
                                          "VALUES ('ATT-A', '%1', NULL), ('ATT-B', '%1', NULL)")
                               .arg(m_permitKey)),
                 qPrintable(rows.lastError().text()));
        // The size of an object that no row holds is NULL, even to a clerk.
        const QVariant foreignSize = scalarOn(a.db(), QStringLiteral("SELECT public.cv_blob_size(?::oid)"), {foreign});
        QVERIFY2(foreignSize.isNull(), qPrintable(foreignSize.toString()));
        // Issuing needs a row key. An unknown key answers NULL and creates no object.
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT public.cv_new_attachment_object()"))));
        const int objects = largeObjects();
        QVERIFY(scalarOn(a.db(), QStringLiteral("SELECT public.cv_new_attachment_object('NO-SUCH-ROW')")).isNull());
        QCOMPARE(largeObjects(), objects);

        // B's row gets an object the server issued; A cannot point its row at it, and drops the row.
        const qint64 issued =
            scalarAs(m_server->ClerkB(), QStringLiteral("SELECT public.cv_new_attachment_object('ATT-B')"))
                .toLongLong();
        QCOMPARE(scalarOn(a.db(), QStringLiteral("SELECT public.cv_blob_size(?::oid)"), {issued}).toString(),
                 QStringLiteral("0"));
        // ClerkA cannot point its own row at B's object, and deleting ATT-A unlinks neither
        // object.
        QVERIFY(!rows.exec(
            QStringLiteral("UPDATE Permit_Attachments SET Attachment = %1 WHERE UniqueKey = 'ATT-A'").arg(issued)));
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-A'")));
        const QString exists = QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata WHERE oid = ?::oid");
        QCOMPARE(ownerScalar(exists, {foreign}).toInt(), 1);
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        // Nor by moving B's row to another key and dropping a row under B's old one.
        QVERIFY(
            rows.exec(QStringLiteral("UPDATE Permit_Attachments SET UniqueKey = 'ATT-B2' WHERE UniqueKey = 'ATT-B'")));
        QVERIFY(!rows.exec(
            QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, Attachment) VALUES ('ATT-B', %1)").arg(issued)));
        QVERIFY(rows.exec(QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey) VALUES ('ATT-B')")));
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-B'")));
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        // The owner sees exactly one issued object recorded, while the clerk cannot read that
        // table at all.
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM public.cv_attachment_objects")).toInt(), 1);
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT COUNT(*) FROM public.cv_attachment_objects"))));

        // Setup run again: the foreign object, held by no row, was never issued and stays; B's too.
        try {
            // Running setup again keeps both objects: the foreign one was never issued, and B's is
            // still held by its row.
            m_server->Installation().Create();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QCOMPARE(ownerScalar(exists, {foreign}).toInt(), 1);
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        // Deleting the row that holds the issued object unlinks it.
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-B2'")));
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 0);
    }

    // An attachment row takes no object but one the server issued for that row: not a clerk's own,
    // not the installer's, not another row's; neither when it is written nor when it is changed.
    void attachmentRowTakesOnlyItsIssuedObject_data()
    {
        QTest::addColumn<QString>("maker");
        // maker says whose connection creates the object, and make is the statement that creates
        // it.
        QTest::addColumn<QString>("make");
        QTest::newRow("a clerk's own") << "clerk"
                                       << "SELECT lo_from_bytea(0, 'a clerk''s own')";
        QTest::newRow("the installer's, never issued") << "owner"
                                                       << "SELECT lo_create(0)";
        QTest::newRow("issued for another row") << "clerk"
                                                << "SELECT public.cv_new_attachment_object('ATT-OTHER')";
    }
    void attachmentRowTakesOnlyItsIssuedObject()
    {
        QFETCH(QString, maker);
        QFETCH(QString, make);
        TCvScopedConnection a(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        const auto run = [&](const QString& sql) { return scalarOn(a.db(), sql); };
        // Removes the rows this test adds, whichever way it ends. An object issued for a row goes
        // with that row.
        const auto dropRows = qScopeGuard([&] {
            run(QStringLiteral(
                "DELETE FROM Permit_Attachments WHERE UniqueKey IN ('ATT-OWN', 'ATT-OTHER', 'ATT-NEW')"));
        });
        QVERIFY(!refused(run(QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey) "
                                            "VALUES ('ATT-OWN', '%1'), ('ATT-OTHER', '%1')")
                                 .arg(m_permitKey))));
        const QVariant object = maker == QLatin1String("owner") ? ownerScalar(make) : run(make);
        // A refused creation must be refused on rights, and there is then nothing more to test.
        if (refused(object)) {
            // A recipe that takes large-object creation from PUBLIC leaves a clerk no object of its own.
            QVERIFY2(object.toString().contains(QLatin1String("permission denied")), qPrintable(object.toString()));
            return;
        }
        const QString oid = object.toString();
        // Neither an update nor a new row may take the object, and ATT-OWN still has no attachment
        // afterwards.
        QVERIFY(refused(
            run(QStringLiteral("UPDATE Permit_Attachments SET Attachment = %1 WHERE UniqueKey = 'ATT-OWN'").arg(oid))));
        QVERIFY(refused(run(QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey, Attachment) "
                                           "VALUES ('ATT-NEW', '%1', %2)")
                                .arg(m_permitKey, oid))));
        QVERIFY(run(QStringLiteral("SELECT Attachment FROM Permit_Attachments WHERE UniqueKey = 'ATT-OWN'")).isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata WHERE oid = ?::oid"), {oid})
                     .toInt(),
                 1);
        // What the server issues for the row itself, it takes.
        const QVariant issued = run(QStringLiteral("SELECT public.cv_new_attachment_object('ATT-OWN')"));
        QCOMPARE(
            run(QStringLiteral("SELECT Attachment FROM Permit_Attachments WHERE UniqueKey = 'ATT-OWN'")).toString(),
            issued.toString());
        // An object issued for a row goes with the row; the others are their makers' to unlink.
        const QString unlink = QStringLiteral("SELECT lo_unlink(%1)").arg(oid);
        // Only objects that no row holds are unlinked here, each by the login that made it. An
        // object issued for ATT-OTHER goes when the guard deletes that row.
        if (maker == QLatin1String("owner"))
            ownerScalar(unlink);
        else if (make.contains(QLatin1String("lo_from_bytea")))
            QVERIFY(!refused(run(unlink)));
    }

    // Clerk B lists, opens, saves, rewrites and deletes clerk A's attachment, and deletes A's permit.
    void attachmentsCrossClerks()
    {
        const int objectsBefore = largeObjects();
        auto a = m_server->ConnectAs(m_server->ClerkA(), QStringLiteral("PERMITS"));
        auto b = m_server->ConnectAs(m_server->ClerkB(), QStringLiteral("PERMITS"));
        auto fromA = store(a.get());
        // 15 bytes repeated 50,000 times is 750,000 bytes. 750,000 / 1024 is 732.42, which is the
        // size the list shows.
        const QByteArray content = QByteArray("a clerk's scan ").repeated(50000);
        const QString key = fromA->CreateAttachmentRecord();
        QVERIFY(fromA->LoadAttachmentFromFile(key, writeFile(QStringLiteral("scan.txt"), content)));

        auto byB = store(b.get());
        byB->RefreshDataSet();
        // B's store lists the one attachment that A created on the test permit.
        QCOMPARE(byB->RecordCount(), 1);
        QVERIFY(byB->LocateAttachment(key));
        QCOMPARE(byB->qryAttachmentList()->FieldByName(QStringLiteral("SizeDisplay")).AsString().trimmed(),
                 QStringLiteral("732.42 KB"));
        const QString saved = QDir(m_folder.path()).filePath(QStringLiteral("saved.txt"));
        QVERIFY(byB->SaveAttachmentToFile(key, saved));
        QCOMPARE(readFile(saved), content);
        // Goes through the stubbed launcher, so nothing opens outside the test.
        byB->OpenAttachment(key);
        QVERIFY(byB->LoadAttachmentFromFile(key, writeFile(QStringLiteral("again.txt"), "rewritten by B")));
        QVERIFY(byB->SaveAttachmentToFile(key, saved));
        QCOMPARE(readFile(saved), QByteArray("rewritten by B"));
        // Rewriting the attachment leaves one object more than at the start, not two.
        QCOMPARE(largeObjects(), objectsBefore + 1);
        byB->RefreshDataSet();
        QVERIFY(byB->LocateAttachment(key));
        // Deleting through B's list unlinks the object, so the count is back to its start.
        byB->qryAttachmentList()->Delete();
        QCOMPARE(largeObjects(), objectsBefore);

        const QString second = fromA->CreateAttachmentRecord();
        QVERIFY(fromA->LoadAttachmentFromFile(second, writeFile(QStringLiteral("second.txt"), "second")));
        QCOMPARE(largeObjects(), objectsBefore + 1);
        // One transaction deletes the permit's attachments before the permit. Committing unlinks
        // the second object and leaves no permit.
        b->StartTransaction();
        DeleteFromTables(b.get(), {QStringLiteral("Permit_Attachments")},
                         QStringLiteral("AttachedTOFkey IN (Select UniqueKey FROM Permits WHERE PermitNo = 'R-1')"));
        DeleteFromTables(b.get(), {QStringLiteral("Permits")}, QStringLiteral("PermitNo = 'R-1'"));
        b->Commit();
        QCOMPARE(largeObjects(), objectsBefore);
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM PERMITS")).toInt(), 0);
    }
};

PR_TEST_GUILESS_MAIN(TestRoles)
#include "tst_db_roles.moc"
