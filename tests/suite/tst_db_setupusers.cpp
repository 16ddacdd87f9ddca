/*
 * Lays out a whole installation with the setup tool and then uses it as a clerk would, checking
 * what setup accepts, refuses and writes. initTestCase follows the recipe's steps in order: on
 * PostgreSQL the cluster administrator's recipes, then setup as the owner, the clerk's login, the
 * clerk's program user and the clerk's workstation. Later tests rely on that user, ANNA, and on
 * Users holding only her. Every run goes through setup(), which starts the tool without a
 * terminal. ownerScalar reads results back as the owner, and tests run in declaration order, so
 * one that adds a user removes it again.
 */
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "dmAccess.h"
#include "dmMNI.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "SharedServer.h"
#include "SuitePasswords.h"
#include "TestCluster.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <grp.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>
#include <vector>

// An installation laid out as the README's recipe has it, by permits-setup itself: on PostgreSQL
// an owner without superuser or CREATEROLE lays it out, the cluster's administrator makes the
// clerks' group and a clerk's login, and setup makes the clerk's program user; then the clerk's
// workstation logs in through the program's login and opens a person, which calls the juvenile
// function, with a login that may create nothing.
class TestSetupUsers : public QObject
{
    Q_OBJECT

    const QString m_suffix = TTestCluster::UniqueSuffix();
    // Every name ends in the run's unique suffix, so runs sharing a cluster do not meet. m_suffix
    // is declared first and so is set before these initializers read it.
    const QString m_database = QStringLiteral("prt_setup_") + m_suffix;
    const QString m_owner = QStringLiteral("prt_sowner_") + m_suffix;
    const QString m_clerks = QStringLiteral("prt_sclerks_") + m_suffix;
    const QString m_anna = QStringLiteral("prt_anna_") + m_suffix;
    // Holds the installer's root, the clerk's workstation and the roots other tests lay out; it is
    // removed along with the test object.
    QTemporaryDir m_folder;
    // Set once in initTestCase from the suite's backend; on SQLite every step that needs database
    // logins is skipped.
    bool m_postgres = false;
    // Set before the first recipe runs, so cleanupTestCase drops the database and roles even when
    // a later step of initTestCase fails. It stays false on SQLite, where nothing on a cluster
    // needs dropping.
    bool m_laidOut = false;

    // Exit code and decoded output of one setup run; the exit code stays -1 until a run fills it
    // in.
    struct TRun
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    QString root() const { return QDir(m_folder.path()).filePath(QStringLiteral("installer")); }
    QString workstation() const { return QDir(m_folder.path()).filePath(QStringLiteral("anna")); }

    QString base(const QString& role, const QString& password = QString()) const
    {
        return TTestCluster::Base(m_database, role, password);
    }
    // Where setup reaches the installation: the owner's connection, or the SQLite root.
    QStringList installation() const
    {
        return m_postgres ? QStringList{QStringLiteral("--connection"), base(m_owner)}
                          : QStringList{QStringLiteral("--root"), root()};
    }

    // Setup as its own session, without a terminal to ask on; the owner's password, when given, in
    // PGPASSWORD.
    static TRun setup(const QStringList& arguments, const QString& userPassword = QString(),
                      const QString& ownerPassword = QString())
    {
        // setsid gives the tool a session with no controlling terminal, so anything it would ask
        // for must come from the environment.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A PR_SETUP_USER_PASSWORD inherited from the caller is dropped first, so only the value
        // given here reaches the tool. A null password leaves the variable unset, while an empty
        // string, as several refused rows pass, sets it to empty.
        environment.remove(QStringLiteral("PR_SETUP_USER_PASSWORD"));
        if (!userPassword.isNull())
            environment.insert(QStringLiteral("PR_SETUP_USER_PASSWORD"), userPassword);
        if (!ownerPassword.isNull())
            environment.insert(QStringLiteral("PGPASSWORD"), ownerPassword);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("setsid"), QStringList{QStringLiteral(PR_SETUP_TOOL)} + arguments);
        // The tool gets two minutes at most; the output is read after the wait, whatever the wait
        // returned.
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString describe(const TRun& run) { return run.out + QLatin1Char('|') + run.err; }

    QVariant ownerScalar(const QString& catalog, const QString& sql, const QVariantList& values = {}) const
    {
        // Connects as the owner on either backend. PostgreSQL names the catalog in the connection
        // string, while SQLite opens the catalog's file under the root's Data folder.
        const QString connection = m_postgres ? base(m_owner) + QStringLiteral(";Initial Catalog=") + catalog
                                              : QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2")
                                                    .arg(QDir(root()).filePath(QStringLiteral("Data")), catalog);
        TCvScopedConnection scoped(connection);
        QSqlQuery query(scoped.db());
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        // A failed query aborts the whole test program. A query that returns no row gives a null
        // QVariant, which reads as 0 or an empty string.
        if (!query.exec())
            qFatal("%s", qPrintable(query.lastError().text()));
        return query.next() ? query.value(0) : QVariant();
    }

    // The administrators' group keeps setup's default name, as the recipe has it.
    QString admins() const { return m_database + QStringLiteral("_admins"); }
    // The recipe's names, in the order of TRecipeNames' fields: owner, owner's password, database,
    // clerks' group and administrators' group.
    TSharedServerInstallation::TRecipeNames names() const
    {
        return {m_owner, QStringLiteral("Owner-Secret-9"), m_database, m_clerks, admins()};
    }

    // Types into the login dialog as a clerk would, in lower case.
    static TModalDriver::Action login(const QString& userName, const QString& password)
    {
        // The action runs once the login dialog is up: it types the name and password into the
        // dialog's two fields and presses its login button. The name is typed in lower case, and
        // Login is expected to answer with it upper-cased.
        return [=](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtUserName")), userName);
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtPassword")), password);
            dialog->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
        };
    }

private slots:
    void initTestCase()
    {
        // Everything below writes under the temporary folder, so nothing can be laid out without
        // it.
        QVERIFY(m_folder.isValid());
        m_postgres = TTestDatabase::Backend() == TCvProvider::PostgreSQL;
        if (m_postgres) {
            // Step 1 of the recipe, as the cluster's administrator.
            m_laidOut = true;
            // RunRecipe answers an empty string on success and the failure text otherwise. The
            // server recipe runs in the cluster's postgres database and the database recipe in
            // this run's database, so the first must leave that database in place.
            QCOMPARE(TSharedServerInstallation::RunRecipe(TSharedServerInstallation::ServerRecipe(names()),
                                                          QStringLiteral("postgres")),
                     QString());
            QCOMPARE(
                TSharedServerInstallation::RunRecipe(TSharedServerInstallation::DatabaseRecipe(names()), m_database),
                QString());
        }
        // Step 2: setup as the owner, without demo data.
        const TRun laidOut = setup(
            installation() + QStringList{QStringLiteral("--root"), root(), QStringLiteral("--clerk-role"), m_clerks});
        // The layout run was given the owner's connection and the installer's root on PostgreSQL,
        // and on SQLite the same root twice. --clerk-role names the group that a user's database
        // login must belong to.
        QVERIFY2(laidOut.exitCode == 0, qPrintable(describe(laidOut)));
        // A fresh database is laid out without notices: only what the administrator must act on.
        QVERIFY2(!laidOut.err.contains(QLatin1String("NOTICE")) && !laidOut.out.contains(QLatin1String("NOTICE")),
                 qPrintable(describe(laidOut)));
        if (m_postgres) {
            // Step 3: the clerk's login, made by the cluster's administrator.
            QCOMPARE(
                TSharedServerInstallation::RunRecipe(
                    TSharedServerInstallation::LoginRecipe(names(), m_anna, QStringLiteral("Anna-Login-9"), m_clerks),
                    QStringLiteral("postgres")),
                QString());
        }
        // ...and the clerk's program user, with a new employee and agency.
        QStringList user = installation() + QStringList{QStringLiteral("--clerk-role"),  m_clerks,
                                                        QStringLiteral("--user"),        QStringLiteral("anna"),
                                                        QStringLiteral("--employee"),    QStringLiteral("3001"),
                                                        QStringLiteral("--last-name"),   QStringLiteral("Berg"),
                                                        QStringLiteral("--first-name"),  QStringLiteral("Anna"),
                                                        QStringLiteral("--agency"),      QStringLiteral("QX"),
                                                        QStringLiteral("--agency-name"), QStringLiteral("Quill County"),
                                                        QStringLiteral("--rights"),      QStringLiteral("full")};
        // Only PostgreSQL binds the program user to a database login, here the clerk's login made
        // in step 3 as a member of the clerks' group.
        if (m_postgres)
            user << QStringLiteral("--db-role") << m_anna;
        // The password secret42 reaches the tool through PR_SETUP_USER_PASSWORD rather than the
        // command line.
        const TRun made = setup(user, QStringLiteral("secret42"));
        QVERIFY2(made.exitCode == 0, qPrintable(describe(made)));
        // Step 4: the clerk's workstation, with the clerk's own login and no password in the file.
        if (m_postgres) {
            // The workstation's connection names the clerk's login without a password, so the
            // settings it lays out carry none.
            const TRun laidOutWorkstation = setup({QStringLiteral("--workstation"), QStringLiteral("--root"),
                                                   workstation(), QStringLiteral("--connection"), base(m_anna)});
            QVERIFY2(laidOutWorkstation.exitCode == 0, qPrintable(describe(laidOutWorkstation)));
        }
    }

    void cleanupTestCase()
    {
        if (!m_laidOut)
            return;
        // WITH (FORCE) drops the database even while connections to it are open. Roles go
        // afterwards with the owner last, since PostgreSQL refuses to drop a role that still owns
        // a database.
        TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        for (const QString& role : {m_anna, admins(), m_clerks, m_owner})
            TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
    }

    void clerkLogsInAndOpensAPersonWithoutCreatingAnything()
    {
        TScriptedPrompts prompts;
        // On PostgreSQL the clerk's own workstation is used; on SQLite it is the installer's root,
        // the only installation there.
        const QString folder = m_postgres ? workstation() : root();
        // The program's path decides whose settings the access layer reads, and the guard clears
        // it again however the test ends.
        TCvSystemInfo::SetProgramFileName(QDir(folder).filePath(QStringLiteral("CORVANE.APP/Permits")));
        const auto forget = qScopeGuard([] { TCvSystemInfo::SetProgramFileName(QString()); });
        TdtmAccess access;
        // dtmAccess is a global through which other code reaches the access module; the guard
        // resets it so no later test sees this stack object.
        dtmAccess = &access;
        const auto noAccess = qScopeGuard([] { dtmAccess = nullptr; });
        TModalDriver driver;
        // Queued before Login, which opens the login dialog; the driver answers the dialog with
        // the clerk's name and password.
        driver.Then(login(QStringLiteral("anna"), QStringLiteral("secret42")));
        QCOMPARE(access.Login(QStringLiteral("Permits"), true), QStringLiteral("ANNA"));
        // --rights full, given when the user was made, reads back as access level FA for the
        // TAXICAB section.
        QCOMPARE(access.GetAccessLevel(QStringLiteral("ANNA"), QStringLiteral("KESMO"), QStringLiteral("PERMITS"),
                                       QStringLiteral("TAXICAB")),
                 QStringLiteral("FA"));
        // QX, the agency made along with the user, is her primary agency.
        QCOMPARE(access.GetUserPrimaryAgency(QStringLiteral("ANNA")), QStringLiteral("QX"));

        TdtmMNI names;
        // Any exception from opening the person or from the function call fails the test with its
        // message instead of ending the program.
        try {
            names.OpenAllDetailDataSets(QStringLiteral("M1"));
            // Asked with the server's current date about a birth only a few years back, the
            // function answers 1, juvenile.
            const QVariant juvenile = QueryScalar(
                names.dbMNI(), QStringLiteral("SELECT CFG.dbo.fncv_IsJuvenile2(:Born, NULL, GetDate(), 'General')"),
                {QStringLiteral("2020-01-01 00:00:00")});
            QCOMPARE(juvenile.toInt(), 1);
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        if (m_postgres) {
            // On PostgreSQL the connection must be the clerk's login itself, and no function in
            // CFG may be owned by that login, so opening the person created nothing under it.
            QCOMPARE(QueryScalar(names.dbMNI(), QStringLiteral("SELECT current_user")).toString(), m_anna);
            QCOMPARE(ownerScalar(QStringLiteral("CFG"),
                                 QStringLiteral("SELECT COUNT(*) FROM pg_proc p JOIN pg_roles r "
                                                "ON r.oid = p.proowner WHERE r.rolname = ?"),
                                 {m_anna})
                         .toInt(),
                     0);
        }
    }

    void changingAnExistingUser()
    {
        // The existing user is named in upper case, with no --clerk-role, and --set-password takes
        // the new password from the environment.
        const TRun readOnly = setup(
            installation() + QStringList{QStringLiteral("--user"), QStringLiteral("ANNA"), QStringLiteral("--rights"),
                                         QStringLiteral("read-only"), QStringLiteral("--set-password")},
            QStringLiteral("newer77x"));
        QVERIFY2(readOnly.exitCode == 0, qPrintable(describe(readOnly)));
        // read-only reads back as LA for TAXICAB, while the RUN section still has exactly one row.
        QCOMPARE(ownerScalar(QStringLiteral("USERACCESS"),
                             QStringLiteral("SELECT LEVEL FROM AccessV4 WHERE PERNO = '3001' AND SECTION = 'TAXICAB'"))
                     .toString(),
                 QStringLiteral("LA"));
        QCOMPARE(ownerScalar(QStringLiteral("USERACCESS"),
                             QStringLiteral("SELECT COUNT(*) FROM AccessV4 WHERE PERNO = '3001' AND SECTION = 'RUN'"))
                     .toInt(),
                 1);
        const QString hash = ownerScalar(QStringLiteral("EMPMAST"),
                                         QStringLiteral("SELECT EncryptedPassword FROM Users WHERE UserName = 'ANNA'"))
                                 .toString();
        // The password given as newer77x verifies as NEWER77X, so setup hashed the upper-cased
        // text.
        QVERIFY(TSuitePasswords::Verify(QStringLiteral("NEWER77X"), hash));
    }

    void refusedUserCommands_data()
    {
        // Each row gives the extra arguments, the password for the environment and a text the
        // error output must contain. A null password leaves the variable unset, and an empty one
        // sets it to empty.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("new user without employee")
            << QStringList{QStringLiteral("--user"), QStringLiteral("BOB"), QStringLiteral("--rights"),
                           QStringLiteral("full")}
            << QStringLiteral("secret42") << QStringLiteral("A new user needs --employee and --rights.");
        // Employee 3002 does not exist, and no name or agency is given to make one.
        QTest::newRow("missing employee without name")
            << QStringList{QStringLiteral("--user"), QStringLiteral("BOB"),      QStringLiteral("--employee"),
                           QStringLiteral("3002"),   QStringLiteral("--rights"), QStringLiteral("full")}
            << QStringLiteral("secret42")
            << QStringLiteral("There is no employee 3002; give --last-name and --agency to make one.");
        // The password has six characters against a minimum of eight; employee 3001 exists, so
        // only the password is at fault.
        QTest::newRow("weak password") << QStringList{QStringLiteral("--user"),     QStringLiteral("BOB"),
                                                      QStringLiteral("--employee"), QStringLiteral("3001"),
                                                      QStringLiteral("--rights"),   QStringLiteral("full")}
                                       << QStringLiteral("short1")
                                       << QStringLiteral("The password must be at least 8 characters long.");
        QTest::newRow("unknown rights") << QStringList{QStringLiteral("--user"), QStringLiteral("ANNA"),
                                                       QStringLiteral("--rights"), QStringLiteral("most")}
                                        << QStringLiteral("")
                                        << QStringLiteral("--rights takes full or read-only, not most.");
        // --employee applies only when a user is made, and ANNA already exists.
        QTest::newRow("employee for an existing user")
            << QStringList{QStringLiteral("--user"), QStringLiteral("ANNA"), QStringLiteral("--employee"),
                           QStringLiteral("3009")}
            << QStringLiteral("") << QStringLiteral("--employee is for a new user");
        // The password is null here, so setup() leaves the variable out, and setsid leaves no
        // terminal to ask on.
        QTest::newRow("no terminal for the password")
            << QStringList{QStringLiteral("--user"), QStringLiteral("ANNA"), QStringLiteral("--set-password")}
            << QString() << QStringLiteral("There is no terminal to ask for the password on.");
    }
    void refusedUserCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const TRun run =
            setup(installation() + QStringList{QStringLiteral("--clerk-role"), m_clerks} + arguments, password);
        // Refused commands exit 1, and Users still holds only ANNA, so none of them made anything.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
        QCOMPARE(ownerScalar(QStringLiteral("EMPMAST"), QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
    }

    // The recipe's "--program Permits" from another folder names no file: said before anything is
    // laid out.
    void aProgramPathThatNamesNoFile()
    {
        // The refusal exits 2, unlike the 1 of refused user commands, and the target folder must
        // still not exist afterwards.
        const QString target = QDir(root()).filePath(QStringLiteral("elsewhere"));
        const TRun run = setup(installation() + QStringList{QStringLiteral("--root"), target,
                                                            QStringLiteral("--program"), QStringLiteral("Permits")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QLatin1String("There is no program file Permits")), qPrintable(describe(run)));
        QVERIFY(!QFileInfo::exists(target));
    }

    void oneSharedLoginIsNamed()
    {
        if (!m_postgres)
            QSKIP("database logins are PostgreSQL's");
        // BOB is bound to anna's database login, which ANNA already uses, so the run succeeds but
        // warns that the login is shared.
        const TRun bob =
            setup(installation() + QStringList{QStringLiteral("--clerk-role"), m_clerks, QStringLiteral("--user"),
                                               QStringLiteral("BOB"), QStringLiteral("--employee"),
                                               QStringLiteral("3001"), QStringLiteral("--rights"),
                                               QStringLiteral("read-only"), QStringLiteral("--db-role"), m_anna},
                  QStringLiteral("secret42"));
        QVERIFY2(bob.exitCode == 0, qPrintable(describe(bob)));
        QVERIFY2(
            bob.out.contains(QStringLiteral("Every user is bound to the one database login %1: any workstation can "
                                            "change any user's password and end another's session.")
                                 .arg(m_anna)),
            qPrintable(describe(bob)));
        // The owner's role is refused as a user's login because it is not a member of the clerks'
        // group.
        const TRun own =
            setup(installation() + QStringList{QStringLiteral("--clerk-role"), m_clerks, QStringLiteral("--user"),
                                               QStringLiteral("BOB"), QStringLiteral("--db-role"), m_owner});
        QVERIFY2(own.exitCode == 1 && own.err.contains(QLatin1String("is not a member of the clerks' role")),
                 qPrintable(describe(own)));
        // BOB is removed again, leaving Users as it was.
        ownerScalar(QStringLiteral("EMPMAST"), QStringLiteral("DELETE FROM Users WHERE UserName = 'BOB'"));
    }

    void groupReadsNoOwnerPassword()
    {
        if (!m_postgres)
            QSKIP("an SQLite settings file holds no password");
        // The group of the test's own account is a group that setup can give the files it writes.
        const struct group* own = ::getgrgid(::getgid());
        QVERIFY(own);
        const QString groupRoot = QDir(m_folder.path()).filePath(QStringLiteral("grouped"));
        // The owner's password reaches the tool only through PGPASSWORD.
        const TRun run =
            setup({QStringLiteral("--root"), groupRoot, QStringLiteral("--group"), QString::fromLocal8Bit(own->gr_name),
                   QStringLiteral("--clerk-role"), m_clerks, QStringLiteral("--connection"), base(m_owner)},
                  QString(), QStringLiteral("Owner-Secret-9"));
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        QFile settings(QDir(groupRoot).filePath(QStringLiteral("Corvane.Cfg/Corvane.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The settings file is readable by the group, so it must hold no password: neither the
        // owner's secret nor a Password key, only the owner's User ID.
        QVERIFY(settings.permissions().testFlag(QFileDevice::ReadGroup));
        const QByteArray text = settings.readAll();
        QVERIFY2(!text.contains("Owner-Secret-9") && !text.contains("Password"), text.constData());
        QVERIFY(text.contains(QString(QStringLiteral("User ID=") + m_owner).toUtf8()));
    }

    // Two installers laying out the same database at once: the second waits for the first, and both
    // end well.
    void twoSetupsAtOnce()
    {
        if (!m_postgres)
            QSKIP("SQLite's files are laid out by one installer");
        // Both processes are started before either is waited on, so they run together against the
        // same database, each with a root of its own.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const char* folder : {"first", "second"}) {
            auto& process = runs.emplace_back(std::make_unique<QProcess>());
            process->start(QStringLiteral("setsid"),
                           QStringList{QStringLiteral(PR_SETUP_TOOL)} + installation() +
                               QStringList{QStringLiteral("--root"),
                                           QDir(m_folder.path()).filePath(QLatin1String(folder)),
                                           QStringLiteral("--clerk-role"), m_clerks});
        }
        for (const auto& process : runs) {
            // A run that does not finish within two minutes fails the test, and both runs must
            // exit 0.
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
    }

    // A password on the command line is every account's to read: refused before anything is laid
    // out, with where the password goes instead.
    void refusesAPasswordInTheConnection_data()
    {
        // Each row gives the arguments, whose connection string holds a password, and the advice
        // the error must give on where the password belongs.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("where");
        const QString folder = QDir(m_folder.path()).filePath(QStringLiteral("refused"));
        const QString connection = base(m_owner, QStringLiteral("Owner-Secret-9"));
        QTest::newRow("installation") << QStringList{QStringLiteral("--root"), folder, QStringLiteral("--connection"),
                                                     connection}
                                      << QStringLiteral("Remove it and give the password in PGPASSWORD or "
                                                        "~/.pgpass, or let setup ask for it.");
        QTest::newRow("unlocking a user") << QStringList{QStringLiteral("--connection"), connection,
                                                         QStringLiteral("--unlock-user"), QStringLiteral("ANNA")}
                                          << QStringLiteral("PGPASSWORD or ~/.pgpass, or let setup ask for it.");
        QTest::newRow("workstation") << QStringList{QStringLiteral("--workstation"), QStringLiteral("--root"), folder,
                                                    QStringLiteral("--connection"),
                                                    base(m_anna, QStringLiteral("Anna-Login-9"))}
                                     << QStringLiteral("keep the login's password in its account's ~/.pgpass or "
                                                       "PGPASSWORD.");
    }
    void refusesAPasswordInTheConnection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, where);
        const TRun run = setup(arguments);
        // The refusal exits 2, and the folder named for the refused runs is never created.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QLatin1String("--connection holds a password, which every account of this "
                                                "computer can read on the command line.")) &&
                     run.err.contains(where),
                 qPrintable(describe(run)));
        QVERIFY(!QFileInfo::exists(QDir(m_folder.path()).filePath(QStringLiteral("refused"))));
    }
};

PR_TEST_MAIN(TestSetupUsers)
#include "tst_db_setupusers.moc"
