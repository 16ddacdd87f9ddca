#include "CvAttachmentListQuery.h"
#include "CvConfigInfo.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmAttachments.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"
#include "TestCluster.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// A shared PostgreSQL installation as the README has the administrator lay it out: an owner role
// that is no superuser installs, clerk logins join the clerks' group, and a role of the cluster
// outside the group stands for any other application's.
class TestRoles : public QObject
{
    Q_OBJECT

    const QString m_suffix = QStringLiteral("%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    const QString m_database = QStringLiteral("prt_roles_") + m_suffix;
    const QString m_owner = QStringLiteral("prt_owner_") + m_suffix;
    const QString m_clerks = QStringLiteral("prt_clerks_") + m_suffix;
    const QString m_clerkA = QStringLiteral("prt_a_") + m_suffix;
    const QString m_clerkB = QStringLiteral("prt_b_") + m_suffix;
    const QString m_outsider = QStringLiteral("prt_out_") + m_suffix;
    const QString m_ownerPassword = QStringLiteral("Owner-Secret-") + m_suffix;
    const QString m_permitKey = QStringLiteral("RolesPermit0000000001");
    QTemporaryDir m_folder;
    bool m_laidOut = false;

    static QString env(const char* name) { return qEnvironmentVariable(name); }

    QString base(const QString& role, const QString& password = QString()) const
    {
        return QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Database=%3;User ID=%4%5")
            .arg(env("PR_TEST_PG_HOST"), env("PR_TEST_PG_PORT"), m_database, role,
                 password.isEmpty() ? QString() : QStringLiteral(";Password=") + password);
    }
    QString installerBase() const { return base(m_owner, m_ownerPassword); }
    QString as(const QString& role, const QString& catalog) const
    {
        return base(role) + QStringLiteral(";Initial Catalog=") + catalog;
    }

    std::unique_ptr<TCvSQLDatabase> connect(const QString& role, const QString& catalog)
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(as(role, catalog));
        conn->Connect();
        return conn;
    }

    // One statement on a connection of its own; the error text, empty on success.
    QString tryAs(const QString& role, const QString& sql, const QString& catalog = QStringLiteral("PERMITS"))
    {
        try {
            TCvScopedConnection connection(as(role, catalog));
            QSqlQuery query(connection.db());
            return query.exec(sql) ? QString() : query.lastError().text();
        } catch (const Exception& error) {
            return error.Message();
        }
    }

    QVariant ownerScalar(const QString& sql, const QVariantList& values = {},
                         const QString& catalog = QStringLiteral("PERMITS"))
    {
        TCvScopedConnection connection(base(m_owner) + QStringLiteral(";Initial Catalog=") + catalog);
        QSqlQuery query(connection.db());
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        return query.next() ? query.value(0) : QVariant();
    }

    // One statement as a clerk on a connection of its own: its first value, or the error text.
    QVariant scalarAs(const QString& role, const QString& sql, const QVariantList& values = {},
                      const QString& catalog = QStringLiteral("PERMITS"))
    {
        TCvScopedConnection connection(as(role, catalog));
        return scalarOn(connection.db(), sql, values);
    }
    static QVariant scalarOn(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            return QString(QStringLiteral("error: ") + query.lastError().text());
        return query.next() ? query.value(0) : QVariant();
    }
    static bool refused(const QVariant& answer) { return answer.toString().startsWith(QLatin1String("error: ")); }

    int largeObjects() { return ownerScalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(); }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<TdtmAttachments> store(TCvSQLDatabase* connection)
    {
        auto attachments = std::make_unique<TdtmAttachments>();
        attachments->SetFileLauncher([](const QUrl&) { return true; });
        attachments->SetConnection(connection);
        attachments->SetTableName(QStringLiteral("Permit_Attachments"));
        attachments->SetAttachedToFKey(m_permitKey);
        return attachments;
    }

private slots:
    void initTestCase()
    {
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("database roles are PostgreSQL's; on SQLite the data folder's group is trusted with the files");
        QVERIFY(m_folder.isValid());
        // The administrator's recipe: an owner role, a UTF-8 database it owns, setup run as the owner.
        QCOMPARE(TTestCluster::Exec(
                     QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE PASSWORD '%2'").arg(m_owner, m_ownerPassword)),
                 QString());
        QCOMPARE(TTestCluster::Exec(QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' TEMPLATE template0")
                                        .arg(m_database, m_owner)),
                 QString());
        m_laidOut = true;
        try {
            TSuiteInstallation(installerBase(), m_clerks).Create();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        TCvScopedConnection empmast(installerBase() + QStringLiteral(";Initial Catalog=EMPMAST"));
        QSqlQuery admin(empmast.db());
        for (const QString& clerk : {m_clerkA, m_clerkB}) {
            QVERIFY2(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'clerk-password'").arg(clerk)),
                     qPrintable(admin.lastError().text()));
            QVERIFY2(admin.exec(QStringLiteral("GRANT %1 TO %2").arg(m_clerks, clerk)),
                     qPrintable(admin.lastError().text()));
        }
        QVERIFY2(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_outsider)),
                 qPrintable(admin.lastError().text()));
        for (const auto& [user, role] :
             {std::pair{QStringLiteral("CLERKA"), m_clerkA}, std::pair{QStringLiteral("CLERKB"), m_clerkB}}) {
            admin.prepare(QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, EncryptedPassword, DbRole) "
                                         "VALUES (?, ?, ?, ?, ?)"));
            admin.addBindValue(NewUniqueKey());
            admin.addBindValue(user);
            admin.addBindValue(user);
            admin.addBindValue(TSuitePasswords::Hash(QStringLiteral("PERMITS26")));
            admin.addBindValue(role);
            QVERIFY2(admin.exec(), qPrintable(admin.lastError().text()));
        }
        QVERIFY2(admin.exec(QStringLiteral("INSERT INTO permits.PERMITS (UNIQUEKEY, PERMITNO) VALUES ('%1', 'R-1')")
                                .arg(m_permitKey)),
                 qPrintable(admin.lastError().text()));
        QVERIFY2(admin.exec(QStringLiteral("INSERT INTO cfg.CFGAGNCY (UniqueKey, ORG_ABBREV) VALUES ('%1', 'XY')")
                                .arg(NewUniqueKey())),
                 qPrintable(admin.lastError().text()));
    }

    void cleanupTestCase()
    {
        if (!m_laidOut)
            return;
        TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        for (const QString& role : {m_clerkA, m_clerkB, m_outsider, m_clerks, m_owner})
            TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    }

    void outsiderIsRefusedEverywhere()
    {
        QVERIFY(tryAs(m_outsider, QStringLiteral("SELECT 1")).contains(QLatin1String("CONNECT")));
        // Even when an administrator lets every role connect, no suite table or function opens.
        QCOMPARE(TTestCluster::Exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(m_database, m_outsider)),
                 QString());
        const auto revoke = qScopeGuard([&] {
            TTestCluster::Exec(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM %2").arg(m_database, m_outsider));
        });
        TCvScopedConnection owner(installerBase() + QStringLiteral(";Initial Catalog=PERMITS"));
        QSqlQuery tables(
            QStringLiteral("SELECT schemaname || '.' || tablename FROM pg_tables WHERE tableowner = current_user"),
            owner.db());
        int count = 0;
        while (tables.next()) {
            ++count;
            const QString error = tryAs(m_outsider, QStringLiteral("SELECT * FROM ") + tables.value(0).toString());
            QVERIFY2(error.contains(QLatin1String("permission denied")),
                     qPrintable(tables.value(0).toString() + error));
        }
        QVERIFY(count > 50);
        for (const TCvServerFunction& function : TCvServerFunctions::All()) {
            if (function.Returns == QLatin1String("trigger"))
                continue;
            QStringList nulls;
            if (!function.Parameters.isEmpty())
                for (qsizetype i = 0; i <= function.Parameters.count(QLatin1Char(',')); ++i)
                    nulls.append(QStringLiteral("NULL"));
            const QString error =
                tryAs(m_outsider,
                      QStringLiteral("SELECT %1(%2)").arg(function.QualifiedName(), nulls.join(QLatin1Char(','))));
            QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(function.Name + error));
        }
    }

    // Nothing a clerk can read holds the installer's password: not ConnectLib, not any other row.
    void noReadableRowHoldsTheInstallersPassword()
    {
        TCvScopedConnection clerk(as(m_clerkA, QStringLiteral("CFG")));
        QSqlQuery tables(
            QStringLiteral("SELECT schemaname || '.' || tablename FROM pg_tables WHERE "
                           "has_table_privilege(quote_ident(schemaname) || '.' || quote_ident(tablename), 'SELECT')"),
            clerk.db());
        int count = 0;
        while (tables.next()) {
            ++count;
            QSqlQuery rows(clerk.db());
            QVERIFY2(rows.exec(QStringLiteral("SELECT t::text FROM %1 t").arg(tables.value(0).toString())),
                     qPrintable(rows.lastError().text()));
            while (rows.next())
                QVERIFY2(!rows.value(0).toString().contains(m_ownerPassword), qPrintable(tables.value(0).toString()));
        }
        QVERIFY(count > 50);
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM ConnectLib WHERE ConnString LIKE '%User ID%'"), {},
                             QStringLiteral("CFG"))
                     .toInt(),
                 0);
    }

    // A program session runs as the workstation's own login, taken from its settings file.
    void programSessionRunsAsTheWorkstationsLogin()
    {
        const QString settings = QDir(m_folder.path()).filePath(QStringLiteral("Corvane.Cfg/Corvane.ini"));
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile file(settings);
        QVERIFY(
            file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write("[DataProvider]\nConnStr=" +
                   QString(base(m_clerkA, QStringLiteral("clerk-password")) + QStringLiteral(";Initial Catalog=CFG"))
                       .toUtf8() +
                   "\n");
        file.close();
        TCvSystemInfo::SetProgramFileName(QDir(m_folder.path()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        const auto restore = qScopeGuard([] { TCvSystemInfo::SetProgramFileName(QString()); });
        TCvConfigInfo config;
        TCvSQLDatabase permits;
        permits.SetCvConfigInfo(&config);
        permits.SetProgramName(QStringLiteral("PERMITS"));
        permits.Connect();
        QCOMPARE(QueryScalar(&permits, QStringLiteral("SELECT current_user")).toString(), m_clerkA);
        QCOMPARE(QueryScalar(&permits, QStringLiteral("SELECT session_user")).toString(), m_clerkA);
    }

    // Refused outright, or (GRANT of a privilege the role holds without grant option) left
    // without effect.
    void clerkCannotRaiseRights_data()
    {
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
        const QString error = tryAs(m_clerkA, sql);
        if (sql.startsWith(QLatin1String("GRANT")) && error.isEmpty()) {
            QVERIFY(!ownerScalar(QStringLiteral("SELECT has_table_privilege(?, 'cfg.connectlib', 'INSERT') OR "
                                                "has_table_privilege('public', 'empmast.users', 'SELECT')"),
                                 {m_clerkA})
                         .toBool());
            return;
        }
        QVERIFY2(error.contains(QLatin1String("permission denied")) || error.contains(QLatin1String("must be")),
                 qPrintable(error.isEmpty() ? QStringLiteral("allowed") : error));
    }

    // A user row changes its password only for the role bound to it.
    void passwordRowsBelongToTheirRoles()
    {
        const QString before =
            ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKB'"), {},
                        QStringLiteral("EMPMAST"))
                .toString();
        TCvScopedConnection clerk(as(m_clerkA, QStringLiteral("EMPMAST")));
        const QString hash = TSuitePasswords::Hash(QStringLiteral("NEWPASS42"));
        QVERIFY(
            TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"), {QStringLiteral("CLERKB"), hash})
                .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKB'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 before);
        QVERIFY(
            !TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"), {QStringLiteral("clerka"), hash})
                 .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKA'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 hash);
        // The time of the change is the server's; a caller's own (to put off expiry) is refused.
        QVERIFY(refused(scalarOn(clerk.db(), QStringLiteral("SELECT cv_set_password('CLERKA', 'x', '9999-01-01')"))));
        QVERIFY(ownerScalar(QStringLiteral("SELECT PwdLastChanged BETWEEN localtimestamp - interval '1 minute' AND "
                                           "localtimestamp FROM Users WHERE UserName = 'CLERKA'"),
                            {}, QStringLiteral("EMPMAST"))
                    .toBool());
    }

    // What needs more than a clerk's rights works through the server functions: next numbers,
    // login history and login failures, record locks.
    void clerkWorksThroughTheServerFunctions()
    {
        TCvScopedConnection cfg(as(m_clerkA, QStringLiteral("CFG")));
        QVariantMap number{{QStringLiteral("NumberType"), QStringLiteral("PMT")},
                           {QStringLiteral("Agency"), QStringLiteral("XY")},
                           {QStringLiteral("NextNumber"), QString()}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_GetNextNumber"), cfg.db(), number).toInt(), 0);
        QVERIFY(number.value(QStringLiteral("NextNumber")).toString().endsWith(QLatin1String("PMT000001")));

        TCvScopedConnection empmast(as(m_clerkA, QStringLiteral("EMPMAST")));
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
        for (int attempt = 1; attempt <= 5; ++attempt)
            login(empmast.db(), QStringLiteral("WRONG123"));
        TCvScopedConnection other(as(m_clerkB, QStringLiteral("EMPMAST")));
        QVERIFY(login(other.db(), QStringLiteral("PERMITS26"))
                    .value(QStringLiteral("ErrorMessage"))
                    .toString()
                    .startsWith(QLatin1String("This user name is locked")));
        QCOMPARE(
            ownerScalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory"), {}, QStringLiteral("EMPMAST")).toInt(), 7);

        // B sees A's lock and its holder.
        auto a = connect(m_clerkA, QStringLiteral("PERMITS"));
        auto b = connect(m_clerkB, QStringLiteral("PERMITS"));
        const TCvLockHolder holder{QStringLiteral("PERMITS"),   QStringLiteral("PERMITS"), m_permitKey,
                                   QStringLiteral("A"),         QStringLiteral("CLERKA"),  QStringLiteral("Permits"),
                                   QDateTime::currentDateTime()};
        QVERIFY(a->AcquireLock(QStringLiteral("roles-test"), holder));
        QVERIFY(!b->AcquireLock(QStringLiteral("roles-test"), holder));
        QCOMPARE(b->Locks().Holder(QStringLiteral("roles-test")).value_or(TCvLockHolder()).UserName,
                 QStringLiteral("CLERKA"));
        a->ReleaseLock(QStringLiteral("roles-test"));
        QVERIFY(b->AcquireLock(QStringLiteral("roles-test"), holder));
        b->ReleaseLock(QStringLiteral("roles-test"));
    }

    // The lock after wrong passwords is the server's: five failures, ten minutes, not lengthened
    // while it lasts; only the login bound to a user (or the installer) clears its count.
    void failedLoginsFollowTheServersRules()
    {
        TSuiteInstallation(installerBase(), m_clerks).UnlockUser(QStringLiteral("CLERKB"));
        TCvScopedConnection a(as(m_clerkA, QStringLiteral("EMPMAST")));
        const auto lockedUntil = [&] {
            return ownerScalar(QStringLiteral("SELECT LockedUntil FROM LoginFailures WHERE UserName = 'CLERKB'"), {},
                               QStringLiteral("EMPMAST"));
        };
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB', "
                                                        "'9999-12-31 23:59:59', 1)"))));
        QVERIFY(lockedUntil().isNull());
        for (int call = 1; call <= 4; ++call)
            QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB')"))));
        QVERIFY(lockedUntil().isNull());
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('clerkb')"))));
        const QVariant until = lockedUntil();
        QVERIFY(!until.isNull());
        QVERIFY(ownerScalar(QStringLiteral("SELECT LockedUntil BETWEEN localtimestamp + interval '9 minutes' AND "
                                           "localtimestamp + interval '10 minutes' AND SessionUser = ? "
                                           "FROM LoginFailures WHERE UserName = 'CLERKB'"),
                            {m_clerkA}, QStringLiteral("EMPMAST"))
                    .toBool());
        for (int call = 1; call <= 20; ++call)
            scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB')"));
        QCOMPARE(lockedUntil(), until);

        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_clear_login_failures('CLERKB')"))));
        QCOMPARE(lockedUntil(), until);
        QVERIFY(!refused(scalarAs(m_clerkB, QStringLiteral("SELECT cv_clear_login_failures('CLERKB')"), {},
                                  QStringLiteral("EMPMAST"))));
        QVERIFY(lockedUntil().isNull());
        scalarOn(a.db(), QStringLiteral("SELECT cv_count_login_failure('CLERKB') FROM generate_series(1, 5)"));
        QVERIFY(TSuiteInstallation(installerBase(), m_clerks).UnlockUser(QStringLiteral("CLERKB")));
    }

    // A history row carries the server's time and the login that wrote it, whatever name it
    // gives; only that login ends it.
    void loginHistoryIsTheServers()
    {
        TSuiteInstallation(installerBase(), m_clerks).UnlockUser(QStringLiteral("CLERKB"));
        TCvScopedConnection b(as(m_clerkB, QStringLiteral("EMPMAST")));
        QVariantMap login{{QStringLiteral("UserName"), QStringLiteral("CLERKB")},
                          {QStringLiteral("Password"), QStringLiteral("PERMITS26")},
                          {QStringLiteral("PrimaryLogin"), true}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_Login"), b.db(), login).toInt(), 1);
        const QString keyOfB = login.value(QStringLiteral("LoginSessionKey")).toString();

        TCvScopedConnection a(as(m_clerkA, QStringLiteral("EMPMAST")));
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_write_login_history('F1', 'F1', 'O''NEIL', 1, 1, "
                                                        "'Permits', '1', 'CHIEF-PC', 'oneil', '2020-01-01 03:00', "
                                                        "NULL)"))));
        QVERIFY(
            !refused(scalarOn(a.db(), QStringLiteral("SELECT set_config('TimeZone', 'Pacific/Kiritimati', false)"))));
        QVERIFY(!refused(scalarOn(a.db(), QStringLiteral("SELECT cv_write_login_history('F2', 'F2', 'CLERKB', 7, 1, "
                                                         "'Permits', '1', 'CHIEF-PC', 'oneil', NULL)"))));
        QVERIFY(ownerScalar(QStringLiteral("SELECT SessionUser = ? AND Success = 1 AND LoginTime BETWEEN "
                                           "localtimestamp - interval '1 minute' AND localtimestamp "
                                           "FROM LoginHistory WHERE UniqueKey = 'F2'"),
                            {m_clerkA}, QStringLiteral("EMPMAST"))
                    .toBool());

        QVERIFY(scalarOn(a.db(), QStringLiteral("SELECT cv_end_login(?)"), {keyOfB}).isNull());
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT cv_end_login('2000-01-01', ?)"), {keyOfB})));
        QVERIFY(ownerScalar(QStringLiteral("SELECT LogoutTime FROM LoginHistory WHERE LoginSessionKey = ?"), {keyOfB},
                            QStringLiteral("EMPMAST"))
                    .isNull());
        QVariantMap logout{{QStringLiteral("LoginSessionKey"), keyOfB}};
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_Logout"), b.db(), logout).toInt(), 0);
        QVERIFY(ownerScalar(QStringLiteral("SELECT LogoutTime >= LoginTime AND SessionUser = ? FROM LoginHistory "
                                           "WHERE LoginSessionKey = ?"),
                            {m_clerkB, keyOfB}, QStringLiteral("EMPMAST"))
                    .toBool());
    }

    // The series are the suite's: an agency of CFGAGNCY, the permit type, a year next to the
    // server's, and never past the server's last number.
    void nextNumbersStayInTheSuitesSeries_data()
    {
        QTest::addColumn<QString>("sql");
        const QString call = QStringLiteral("SELECT cv_next_number('K', %1)");
        const QString year = QStringLiteral("CAST(extract(year FROM now()) AS integer)");
        QTest::newRow("unknown agency") << call.arg(QStringLiteral("'ZZ', 'PMT', ") + year);
        QTest::newRow("agency in other letters") << call.arg(QStringLiteral("'xy ', 'PMT', ") + year);
        QTest::newRow("type not numbered") << call.arg(QStringLiteral("'XY', 'RPT', ") + year);
        QTest::newRow("year ahead") << call.arg(QStringLiteral("'XY', 'PMT', ") + year + QStringLiteral(" + 2"));
        QTest::newRow("year behind") << call.arg(QStringLiteral("'XY', 'PMT', 1"));
        QTest::newRow("no agency") << call.arg(QStringLiteral("NULL, 'PMT', ") + year);
        QTest::newRow("past the last number") << call.arg(QStringLiteral("'XY', 'PMT', ") + year);
        QTest::newRow("the caller's limit")
            << QStringLiteral("SELECT cv_next_number('K', 'XY', 'PMT', %1, 2000000000)").arg(year);
    }
    void nextNumbersStayInTheSuitesSeries()
    {
        QFETCH(QString, sql);
        const bool full = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("past the last number");
        TCvScopedConnection owner(installerBase() + QStringLiteral(";Initial Catalog=CFG"));
        QSqlQuery prepare(owner.db());
        QVERIFY(prepare.exec(QStringLiteral("DELETE FROM CfgNextNumber")));
        if (full)
            QVERIFY(prepare.exec(QStringLiteral("INSERT INTO CfgNextNumber (UniqueKey, AGENCY, TYPE, NUMBERYEAR, "
                                                "LASTNUMBER) VALUES ('F', 'XY', 'PMT', extract(year FROM now()), "
                                                "999999)")));
        const QVariant answer = scalarAs(m_clerkA, sql, {}, QStringLiteral("CFG"));
        QVERIFY2(answer.isNull() || refused(answer), qPrintable(answer.toString()));
        QCOMPARE(scalarOn(owner.db(), QStringLiteral("SELECT COUNT(*) FROM CfgNextNumber")).toInt(), full ? 1 : 0);
        QCOMPARE(scalarOn(owner.db(), QStringLiteral("SELECT COALESCE(MAX(LASTNUMBER), 0) FROM CfgNextNumber")).toInt(),
                 full ? 999999 : 0);
    }

    // A holder row names who holds the key of its lock name: another clerk's is never written
    // over, released or written without the key.
    void clerkCannotTakeAnotherHoldersLock()
    {
        auto b = connect(m_clerkB, QStringLiteral("PERMITS"));
        const TCvLockHolder holderB{QStringLiteral("PERMITS"),   QStringLiteral("PERMITS"), m_permitKey,
                                    QStringLiteral("B-PC"),      QStringLiteral("CLERKB"),  QStringLiteral("Permits"),
                                    QDateTime::currentDateTime()};
        const QString name = QStringLiteral("held-by-b");
        QVERIFY(b->AcquireLock(name, holderB));
        const auto release = qScopeGuard([&] { b->ReleaseLock(name); });
        const QString holderRow = QStringLiteral("SELECT UserName || '/' || ComputerName || '/' || SessionUser FROM "
                                                 "public.cv_record_locks WHERE LockName = ?");
        const QString heldByB = QStringLiteral("CLERKB/B-PC/") + m_clerkB;
        QCOMPARE(ownerScalar(holderRow, {name}).toString(), heldByB);

        TCvScopedConnection a(as(m_clerkA, QStringLiteral("PERMITS")));
        const QString take = QStringLiteral("SELECT public.cv_take_record_lock(?, 'PERMITS', 'PERMITS', 'K', "
                                            "'CHIEF-PC', 'O''NEIL', 'Permits')");
        QCOMPARE(scalarOn(a.db(), take, {name}).toBool(), false);
        // A key of its own does not open another name's row, nor does the old way of giving both.
        QVERIFY(scalarOn(a.db(), QStringLiteral("SELECT pg_try_advisory_lock(42)")).toBool());
        QVERIFY(refused(scalarOn(a.db(),
                                 QStringLiteral("SELECT public.cv_take_record_lock(42, ?, 'PERMITS', 'PERMITS', 'K', "
                                                "'CHIEF-PC', 'O''NEIL', 'Permits', now()::timestamp)"),
                                 {name})));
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
        QCOMPARE(
            ownerScalar(QStringLiteral("SELECT COUNT(*) FROM public.cv_record_locks WHERE SessionUser = ?"), {m_clerkA})
                .toInt(),
            2);
        QVERIFY(!b->AcquireLock(QStringLiteral("free-1"), holderB));
        QCOMPARE(ownerScalar(QStringLiteral("SELECT (?::bigint) = ('x' || left(encode(sha256(convert_to('free-1', "
                                            "'UTF8')), 'hex'), 16))::bit(64)::bigint"),
                             {TCvAdvisoryRecordLocks::LockKey(QStringLiteral("free-1"))})
                     .toBool(),
                 true);
    }

    // Only an object the server issued for a row is unlinked with it; sizes only for objects rows
    // hold; setup run again unlinks objects no row holds.
    void attachmentObjectsAreTheServers()
    {
        const qint64 foreign = ownerScalar(QStringLiteral("SELECT lo_from_bytea(0, 'not an attachment')")).toLongLong();
        QVERIFY(foreign != 0);
        TCvScopedConnection a(as(m_clerkA, QStringLiteral("PERMITS")));
        QSqlQuery rows(a.db());
        QVERIFY2(rows.exec(QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey, Attachment) "
                                          "VALUES ('ATT-A', '%1', %2), ('ATT-B', '%1', NULL)")
                               .arg(m_permitKey)
                               .arg(foreign)),
                 qPrintable(rows.lastError().text()));
        const QVariant foreignSize = scalarOn(a.db(), QStringLiteral("SELECT public.cv_blob_size(?::oid)"), {foreign});
        QVERIFY2(foreignSize.isNull(), qPrintable(foreignSize.toString()));
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT public.cv_new_attachment_object()"))));
        const int objects = largeObjects();
        QVERIFY(scalarOn(a.db(), QStringLiteral("SELECT public.cv_new_attachment_object('NO-SUCH-ROW')")).isNull());
        QCOMPARE(largeObjects(), objects);

        // B's row gets an object the server issued; A points its row at it and drops the row.
        const qint64 issued =
            scalarAs(m_clerkB, QStringLiteral("SELECT public.cv_new_attachment_object('ATT-B')")).toLongLong();
        QCOMPARE(scalarOn(a.db(), QStringLiteral("SELECT public.cv_blob_size(?::oid)"), {issued}).toString(),
                 QStringLiteral("0"));
        QVERIFY(rows.exec(
            QStringLiteral("UPDATE Permit_Attachments SET Attachment = %1 WHERE UniqueKey = 'ATT-A'").arg(issued)));
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-A'")));
        const QString exists = QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata WHERE oid = ?::oid");
        QCOMPARE(ownerScalar(exists, {foreign}).toInt(), 1);
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        // Nor by moving B's row to another key and dropping a row under B's old one.
        QVERIFY(
            rows.exec(QStringLiteral("UPDATE Permit_Attachments SET UniqueKey = 'ATT-B2' WHERE UniqueKey = 'ATT-B'")));
        QVERIFY(rows.exec(
            QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, Attachment) VALUES ('ATT-B', %1)").arg(issued)));
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-B'")));
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        QCOMPARE(ownerScalar(QStringLiteral("SELECT COUNT(*) FROM public.cv_attachment_objects")).toInt(), 1);
        QVERIFY(refused(scalarOn(a.db(), QStringLiteral("SELECT COUNT(*) FROM public.cv_attachment_objects"))));

        // Setup run again: the foreign object is held by no row and goes; B's stays.
        try {
            TSuiteInstallation(installerBase(), m_clerks).Create();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QCOMPARE(ownerScalar(exists, {foreign}).toInt(), 0);
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 1);
        QVERIFY(rows.exec(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = 'ATT-B2'")));
        QCOMPARE(ownerScalar(exists, {issued}).toInt(), 0);
    }

    // Clerk B lists, opens, saves, rewrites and deletes clerk A's attachment, and deletes A's permit.
    void attachmentsCrossClerks()
    {
        const int objectsBefore = largeObjects();
        auto a = connect(m_clerkA, QStringLiteral("PERMITS"));
        auto b = connect(m_clerkB, QStringLiteral("PERMITS"));
        auto fromA = store(a.get());
        const QByteArray content = QByteArray("a clerk's scan ").repeated(50000);
        const QString key = fromA->CreateAttachmentRecord();
        QVERIFY(fromA->LoadAttachmentFromFile(key, writeFile(QStringLiteral("scan.txt"), content)));

        auto byB = store(b.get());
        byB->RefreshDataSet();
        QCOMPARE(byB->RecordCount(), 1);
        QVERIFY(byB->LocateAttachment(key));
        QCOMPARE(byB->qryAttachmentList()->FieldByName(QStringLiteral("SizeDisplay")).AsString().trimmed(),
                 QStringLiteral("732.42 KB"));
        const QString saved = QDir(m_folder.path()).filePath(QStringLiteral("saved.txt"));
        QVERIFY(byB->SaveAttachmentToFile(key, saved));
        QCOMPARE(readFile(saved), content);
        byB->OpenAttachment(key);
        QVERIFY(byB->LoadAttachmentFromFile(key, writeFile(QStringLiteral("again.txt"), "rewritten by B")));
        QVERIFY(byB->SaveAttachmentToFile(key, saved));
        QCOMPARE(readFile(saved), QByteArray("rewritten by B"));
        QCOMPARE(largeObjects(), objectsBefore + 1);
        byB->RefreshDataSet();
        QVERIFY(byB->LocateAttachment(key));
        byB->qryAttachmentList()->Delete();
        QCOMPARE(largeObjects(), objectsBefore);

        const QString second = fromA->CreateAttachmentRecord();
        QVERIFY(fromA->LoadAttachmentFromFile(second, writeFile(QStringLiteral("second.txt"), "second")));
        QCOMPARE(largeObjects(), objectsBefore + 1);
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
