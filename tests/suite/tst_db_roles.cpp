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
        const QVariantList changedAt{QStringLiteral("2026-03-04T09:30:00.000")};
        QVERIFY(TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"),
                                         QVariantList{QStringLiteral("CLERKB"), hash} + changedAt)
                    .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKB'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 before);
        QVERIFY(!TCvServerFunctions::Call(clerk.db(), QStringLiteral("cv_set_password"),
                                          QVariantList{QStringLiteral("clerka"), hash} + changedAt)
                     .isNull());
        QCOMPARE(ownerScalar(QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'CLERKA'"), {},
                             QStringLiteral("EMPMAST"))
                     .toString(),
                 hash);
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
