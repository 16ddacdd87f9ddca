/*
 * Drives the demo script as a child process inside a temporary directory, then checks the permit
 * database it lays out with direct SQL. runDemo passes the demo and build directories to the
 * script through its environment, and on failure prints the script's output. count opens its own
 * database object for each query. The single test needs its steps in this order: first run, a
 * clerk's insert, a plain rerun, then a rerun with --reset.
 */
#include "CvDBLib.h"
#include "CvSQLDatabase.h"
#include "CvUniqueID.h"
#include "TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// scripts/demo over the program of this build: a second start keeps what a clerk entered, --reset
// lays the installation out again.
class TestDemoScript : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString demoDir() const { return m_root.filePath(QStringLiteral("demo")); }

    bool runDemo(const QStringList& arguments)
    {
        // Standard output and error are merged so a failing run shows everything in one warning.
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PR_DEMO_DIR"), demoDir());
        env.insert(QStringLiteral("PR_DEMO_BUILD"), QStringLiteral(PR_BINARY_DIR));
        env.insert(QStringLiteral("PR_DEMO_START"), QStringLiteral("0"));
        demo.setProcessEnvironment(env);
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral(PR_SOURCE_DIR "/scripts/demo"), arguments);
        // Waits at most 240000 ms, four minutes; a timeout, a crash or a nonzero exit code all
        // count as failure.
        const bool finished = demo.waitForFinished(240000);
        const QByteArray output = demo.readAll();
        if (!finished || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0) {
            qWarning("%s", output.constData());
            return false;
        }
        return true;
    }

    QString connectionString() const
    {
        return QStringLiteral("Provider=SQLite;Data Source=%1/Data;Initial Catalog=PERMITS").arg(demoDir());
    }

    // Builds a new database object on each call and converts the scalar result to int; params bind
    // to the placeholders in order.
    int count(const QString& sql, const QVariantList& params = {})
    {
        TCvSQLDatabase permits;
        permits.SetConnectString(connectionString());
        return QueryScalar(&permits, sql, params).toInt();
    }

private slots:
    void secondStartKeepsTheDataAndResetLaysOutAgain()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(runDemo({}));
        QVERIFY(QFile::exists(demoDir() + QStringLiteral("/CORVANE.APP/Permits")));
        const QString number = QStringLiteral("ZZ26PMT999999");
        const QString numbered = QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE PERMITNO = :Number");
        const int demoPermits = count(QStringLiteral("SELECT COUNT(*) FROM PERMITS"));
        QVERIFY(demoPermits > 0);
        {
            TCvSQLDatabase permits;
            permits.SetConnectString(connectionString());
            permits.ExecSQL(QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME) "
                                           "VALUES (?, ?, 'BI', 0, 'KEPT')"),
                            {NewUniqueKey(), number});
        }

        QVERIFY(runDemo({}));
        QCOMPARE(count(numbered, {number}), 1);
        // The total rises by exactly one, so the rerun neither added nor dropped any other permit.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")), demoPermits + 1);

        QVERIFY(runDemo({QStringLiteral("--reset")}));
        QCOMPARE(count(numbered, {number}), 0);
        // Reset brings back the same number of demo permits the first run laid out.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")), demoPermits);
    }
};

PR_TEST_GUILESS_MAIN(TestDemoScript)
#include "tst_demoscript.moc"
