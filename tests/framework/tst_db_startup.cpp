/*
 * Runs the installed program as its own process against a fresh test database and checks how it
 * starts. The set-up tool first lays out a demo or grouped installation under the database's
 * folder. A test may then edit the settings file or damage or replace the data files. runProgram
 * starts the program without a display and returns its exit code and standard error. Each slot
 * makes its own TTestDatabase, so no state passes between slots, and runProgram points
 * XDG_STATE_HOME at <working folder>/state, where the slots later look for error reports.
 */
#include "CorvaneCfg.h"
#include "CvSqlConnector.h"
#include "CvSystemInfo.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <grp.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <unistd.h>

// The program as a user starts it: laid out by the set-up tool, run without a display.
class TestStartup : public QObject
{
    Q_OBJECT

    struct Run
    {
        // -1 marks a run that timed out or did not end normally, kept apart from any code the
        // program itself returns.
        int exitCode = -1;
        QString errors;
    };

    // Starts program in workingFolder with the caller's environment plus two overrides, and waits
    // up to one minute for it to end.
    static Run runProgram(const QString& program, const QString& workingFolder)
    {
        QProcess process;
        process.setProgram(program);
        process.setWorkingDirectory(workingFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program create its windows with no display server
        // present.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Error reports go into the run's own folder, not the user's.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), workingFolder + QStringLiteral("/state"));
        process.setProcessEnvironment(environment);
        process.start();
        // A process still running after a minute is killed; its exit status is then not
        // NormalExit, so the run reports -1 rather than an exit code.
        if (!process.waitForFinished(60000))
            process.kill();
        // Standard error is read only after the process has ended, so it holds the whole output,
        // which the slots search for their messages.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Lays out a demo installation in <db folder>/demo; empty on failure.
    static QString setUpDemo(const TTestDatabase& db)
    {
        // An empty return string is the failure signal that callers check with isEmpty.
        const QString root = QDir(db.Folder()).filePath(QStringLiteral("demo"));
        QProcess setup;
        setup.start(QStringLiteral(PR_SETUP_FILE),
                    {QStringLiteral("--demo"), QStringLiteral("--root"), root, QStringLiteral("--program"),
                     QStringLiteral(PR_PROGRAM_FILE), QStringLiteral("--connection"), db.BaseConnectionString()});
        // A set-up that hangs, fails or exits non-zero prints its standard error as a warning, so
        // the failing slot shows why.
        if (!setup.waitForFinished(60000) || setup.exitCode() != 0) {
            qWarning("%s", setup.readAllStandardError().constData());
            return QString();
        }
        return root;
    }

private slots:
    // Lays out the demo and checks the settings file's mode and the help file. It then starts the
    // program once. Finally it cuts the settings file down to its connection line and checks that
    // TCorvaneIni still finds the library and manual folders.
    void setUpInstallationStarts()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = setUpDemo(db);
        QVERIFY(!root.isEmpty());
        const QFileInfo settings(root + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
        QVERIFY(settings.exists());
        // It holds the installer's login: nobody but its owner reads it.
        QCOMPARE(settings.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::exists(root + QStringLiteral("/Help/Quillon_Permits.chm"))); // where HelpPath points

        // The working folder is the database folder, so any error report would land under its
        // state subfolder.
        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

        // A workstation's file with its connection alone finds the libraries and the manual setup installed.
        QFile file(settings.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray text = file.readAll();
        // The connection line is found before the file is reopened for writing, because Truncate
        // empties it.
        const qsizetype connection = text.indexOf("ConnStr=");
        QVERIFY(connection >= 0);
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        // Keeps only the ConnStr line with its newline, under a [DataProvider] header: for
        // ConnStr= at offset 40 and the next newline at 95, mid takes 95 - 40 + 1 = 56 bytes,
        // offsets 40 through 95.
        file.write("[DataProvider]\n" + text.mid(connection, text.indexOf('\n', connection) - connection + 1));
        file.close();
        // The reader is pointed at this exact file, which now holds nothing but the connection, so
        // LibPath and HelpFilePath can only come from what the reader works out without those
        // keys.
        TCorvaneIni ini(nullptr, false);
        ini.SetOverrideIniFileName(true);
        ini.SetCorvaneIni(settings.filePath());
        QVERIFY2(QFile::exists(QDir(ini.LibPath()).filePath(QStringLiteral("libMNILib.so"))),
                 qPrintable(ini.LibPath()));
        QVERIFY2(QFile::exists(QDir(ini.HelpFilePath()).filePath(QStringLiteral("Quillon_Permits.chm"))),
                 qPrintable(ini.HelpFilePath()));
    }

    // With --group the settings file is the group's to read, nobody else's; an unknown group is
    // named and lays nothing out.
    void setupOpensTheSettingsFileToAGroup()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        // getgrgid can return null, hence the check; the process's own primary group is one the
        // set-up can be given and whose id can be compared afterwards.
        const struct group* own = ::getgrgid(::getgid());
        QVERIFY(own);
        const QString root = QDir(db.Folder()).filePath(QStringLiteral("grouped"));
        // Both runs use the same root, so whatever the refused run leaves would be seen by the
        // second.
        const auto runSetup = [&](const QString& group) {
            QProcess setup;
            setup.start(QStringLiteral(PR_SETUP_FILE), {QStringLiteral("--root"), root, QStringLiteral("--connection"),
                                                        db.BaseConnectionString(), QStringLiteral("--group"), group});
            setup.waitForFinished(60000);
            return qMakePair(setup.exitCode(), QString::fromUtf8(setup.readAllStandardError()));
        };
        // The unknown group is tried first, while no settings file exists yet, so the check that
        // follows shows the refused run laid nothing out.
        const auto refused = runSetup(QStringLiteral("prt-no-such-group"));
        QCOMPARE(refused.first, 1);
        QVERIFY2(refused.second.contains(QLatin1String("There is no group prt-no-such-group")),
                 qPrintable(refused.second));
        QVERIFY(!QFile::exists(root + QStringLiteral("/Corvane.Cfg/Corvane.ini")));

        const auto laidOut = runSetup(QString::fromLocal8Bit(own->gr_name));
        QVERIFY2(laidOut.first == 0, qPrintable(laidOut.second));
        const QFileInfo settings(root + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
        // Qt's User bits describe the running user, who owns the file, so they are masked out.
        // Only the owner, group and other bits are compared: owner read and write, group read, and
        // nothing for others.
        QCOMPARE(settings.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // The group read bit only opens the file to the group named with --group if the file
        // belongs to that group.
        QCOMPARE(settings.groupId(), uint(own->gr_gid));
    }

    // The login by operating-system name fails on a missing table: the error is reported and the
    // program ends as a failed start, as the login by dialog does.
    void anErrorInTheSystemNameLoginEndsTheProgram()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = setUpDemo(db);
        QVERIFY(!root.isEmpty());
        QFile ini(root + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
        QVERIFY(ini.open(QIODevice::ReadWrite));
        // Switching UseWindowsAuthentication to 1 makes the program try the login by
        // operating-system name instead of the dialog.
        const QByteArray settings = ini.readAll().replace("UseWindowsAuthentication=0", "UseWindowsAuthentication=1");
        // The file is emptied before the new text is written, so no tail of the old content is
        // left.
        ini.resize(0);
        ini.write(settings);
        ini.close();
        {
            // The scoped connection closes at the end of this block, before the program is
            // started.
            TCvScopedConnection empmast(db.ConnectionString(QStringLiteral("EMPMAST")));
            QSqlQuery query(empmast.db());
            // Ties the WINUSER account to this process's operating-system user, so the system-name
            // login finds a user before it reaches LoginHistory.
            query.prepare(QStringLiteral("UPDATE Users SET WindowsUserName = ?, UseWindowsAuthentication = 1 "
                                         "WHERE UserName = 'WINUSER'"));
            query.addBindValue(TCvSystemInfo::UserName());
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            // With LoginHistory dropped, the login fails after the user is found, which is the
            // error path the slot checks.
            QVERIFY2(query.exec(QStringLiteral("DROP TABLE LoginHistory")), qPrintable(query.lastError().text()));
        }
        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        // Exit code 1 is the failed start, and the message must name the missing table in any
        // letter case.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("LoginHistory"), Qt::CaseInsensitive), qPrintable(run.errors));
    }

    void aDamagedDatabaseIsNamed_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("message"); // %1: the file
        QTest::newRow("settings database") << "CFG"
                                           << "The settings database CFG (%1) cannot be read";
        QTest::newRow("permit database") << "PERMITS"
                                         << "The database PERMITS (%1) cannot be read";
    }
    // Cuts the named catalog's SQLite file to 5000 bytes and expects the start to fail with a
    // message naming the catalog and the file's path.
    void aDamagedDatabaseIsNamed()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, message);
        if (TTestDatabase::Backend() != TCvProvider::SQLite)
            QSKIP("Only the embedded database is a file that can be cut short.");
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = setUpDemo(db);
        QVERIFY(!root.isEmpty());
        const TCvConnectionString base(db.BaseConnectionString());
        const QString file = TCvConnectionString::SQLiteFileName(base.DataSource(), catalog);
        // The file must be larger than 5000 bytes, or the resize would cut nothing and the
        // database would stay readable.
        QVERIFY(QFileInfo(file).size() > 5000);
        QVERIFY(QFile::resize(file, 5000));
        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        QCOMPARE(run.exitCode, 1);
        // message.arg(file) puts the database path in place of %1.
        QVERIFY2(run.errors.contains(message.arg(file)), qPrintable(run.errors));
    }

    // A member's link in the SQLite data folder: one of another name than the suite's databases is
    // ignored; one in place of a database ends the start with the administrator's message naming it
    // and its owner, and leaves no error report.
    void aPlantedLinkInTheDataFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("beside the databases") << "aaa.db" << 0;
        QTest::newRow("in place of a database") << "mni.db" << 1;
    }
    void aPlantedLinkInTheDataFolder()
    {
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        if (TTestDatabase::Backend() != TCvProvider::SQLite)
            QSKIP("Only the embedded databases are files in a folder.");
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = setUpDemo(db);
        QVERIFY(!root.isEmpty());
        const QString planted = QDir(TCvConnectionString(db.BaseConnectionString()).DataSource()).filePath(name);
        // What the link leads to: the database it stands for, or a text that is none.
        const QString target = QDir(db.Folder()).filePath(QStringLiteral("elsewhere"));
        // For mni.db a real database sits at that path: it is moved aside and the link points back
        // at it, so only the link itself can be what the program refuses. For aaa.db nothing is
        // there, and the link points at a short text that is no database.
        if (QFile::exists(planted)) {
            QVERIFY(QFile::rename(planted, target));
        } else {
            QFile text(target);
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("alias ls='ls -l'\n") > 0);
        }
        // On Unix QFile::link makes planted a symbolic link to target.
        QVERIFY(QFile::link(target, planted));
        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.errors));
        // The link is owned by whoever runs this process, so the expected message names the
        // effective user's account.
        if (exitCode != 0)
            QVERIFY2(run.errors.contains(QStringLiteral("The database file %1, owned by %2, is not one this "
                                                        "installation made (a symbolic link)")
                                             .arg(planted, TCvSystemInfo::AccountName(geteuid()))),
                     qPrintable(run.errors));
        // runProgram set XDG_STATE_HOME to db.Folder()/state, so an empty or absent error-reports
        // folder means the start wrote no report.
        const QDir reports(db.Folder() + QStringLiteral("/state/Permits/error-reports"));
        QCOMPARE(reports.entryList(QDir::Files), QStringList());
    }

    // A workstation that asks for encryption the server does not offer is told so, and the start
    // leaves no error report behind: it is the administrator's to mend, not a fault.
    void aStartRefusedInPlainWordsLeavesNoReport()
    {
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("Encryption is asked of a database server.");
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = setUpDemo(db);
        QVERIFY(!root.isEmpty());
        QFile file(root + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Text));
        // Prefixing SSL Mode=verify-full to the connection string asks for an encrypted, verified
        // connection, which the server is expected not to offer.
        const QByteArray settings = file.readAll().replace("ConnStr=", "ConnStr=SSL Mode=verify-full;");
        file.resize(0);
        file.write(settings);
        file.close();
        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QLatin1String("offers no encrypted connection")), qPrintable(run.errors));
        const QDir reports(db.Folder() + QStringLiteral("/state/Permits/error-reports"));
        QCOMPARE(reports.entryList(QDir::Files), QStringList());
    }

    void failuresEndTheProgramWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("no settings file") << QByteArray() << "Corvane.ini not found.";
        // A settings file with a section but no ConnStr key, written with CRLF line ends.
        QTest::newRow("no ConnStr") << QByteArray("[Paths]\r\nHelpPath=x\r\n")
                                    << "Database connection information not found in";
    }
    void failuresEndTheProgramWithTheirMessage()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        // The database only provides a scratch folder here; its validity is not checked.
        TTestDatabase db;
        // CORVANE.APP and Corvane.Cfg end up side by side in one folder, the layout the set-up
        // tool gives, with the program copied in by hand.
        const QString app = QDir(db.Folder()).filePath(QStringLiteral("CORVANE.APP"));
        QDir().mkpath(app);
        QVERIFY(QFile::copy(QStringLiteral(PR_PROGRAM_FILE), app + QStringLiteral("/Permits")));
        if (!settings.isEmpty()) {
            QDir().mkpath(db.Folder() + QStringLiteral("/Corvane.Cfg"));
            QFile file(db.Folder() + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        // The working folder is the program's own folder here, so any error report would go under
        // CORVANE.APP/state.
        const Run run = runProgram(app + QStringLiteral("/Permits"), app);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    }
};

PR_TEST_GUILESS_MAIN(TestStartup)
#include "tst_db_startup.moc"
