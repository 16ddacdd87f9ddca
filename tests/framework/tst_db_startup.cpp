#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// The program as a user starts it: laid out by the set-up tool, run without a display.
class TestStartup : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QString errors;
    };

    static Run runProgram(const QString& program, const QString& workingFolder)
    {
        QProcess process;
        process.setProgram(program);
        process.setWorkingDirectory(workingFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(60000))
            process.kill();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

private slots:
    void setUpInstallationStarts()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        const QString root = QDir(db.Folder()).filePath(QStringLiteral("demo"));
        QProcess setup;
        setup.start(QStringLiteral(PR_SETUP_FILE), {QStringLiteral("--demo"), QStringLiteral("--root"), root, QStringLiteral("--program"),
                                                     QStringLiteral(PR_PROGRAM_FILE), QStringLiteral("--connection"),
                                                     db.BaseConnectionString()});
        QVERIFY(setup.waitForFinished(60000));
        QVERIFY2(setup.exitCode() == 0, setup.readAllStandardError().constData());
        QVERIFY(QFile::exists(root + QStringLiteral("/Corvane.Cfg/Corvane.ini")));

        const Run run = runProgram(root + QStringLiteral("/CORVANE.APP/Permits"), db.Folder());
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    }

    void failuresEndTheProgramWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("no settings file") << QByteArray() << "Corvane.ini not found.";
        QTest::newRow("no ConnStr") << QByteArray("[Paths]\r\nHelpPath=x\r\n")
                                    << "Database connection information not found in";
    }
    void failuresEndTheProgramWithTheirMessage()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        TTestDatabase db;
        const QString app = QDir(db.Folder()).filePath(QStringLiteral("CORVANE.APP"));
        QDir().mkpath(app);
        QVERIFY(QFile::copy(QStringLiteral(PR_PROGRAM_FILE), app + QStringLiteral("/Permits")));
        if (!settings.isEmpty()) {
            QDir().mkpath(db.Folder() + QStringLiteral("/Corvane.Cfg"));
            QFile file(db.Folder() + QStringLiteral("/Corvane.Cfg/Corvane.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        const Run run = runProgram(app + QStringLiteral("/Permits"), app);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_db_startup.moc"
