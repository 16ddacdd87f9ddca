/*
 * Runs the setup tool's --sql mode against the suite's test databases and checks the report
 * catalogue before and after. writeFile puts a file into the test database's folder, and setupSql
 * hands it to the tool in a session of its own and collects the exit code and output. catalogue()
 * then reads the configuration database back through CatalogueEntries. One test applies an
 * addition, a rename and a removal and expects each of the five statements to report one changed
 * row. The other feeds refused files and expects the catalogue unchanged.
 */
#include "CatalogueEntries.h"
#include "CvSqlConnector.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// An administrator's SQL file run by permits-setup --sql on the configuration database, as the
// README has him change the report catalogue; on SQLite the only way, since the sqlite3 shell lacks
// the program's text collation.
class TestDbSetupSql : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;

    // Exit code and decoded standard output and error of one setup run; the exit code stays -1
    // until a run fills it in.
    struct TRun
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Where setup reaches the installation: its PostgreSQL database, or the SQLite root, whose
    // Data folder the test database is.
    QStringList installation() const
    {
        return TTestDatabase::Backend() == TCvProvider::PostgreSQL
                   ? QStringList{QStringLiteral("--connection"), m_db->BaseConnectionString()}
                   : QStringList{QStringLiteral("--root"), m_db->Folder()};
    }

    TRun setupSql(const QString& file) const
    {
        QProcess process;
        // setsid starts the tool in a new session with no controlling terminal, so it cannot stop
        // to ask for anything. The wait allows two minutes, after which the output is read as it
        // stands.
        process.start(QStringLiteral("setsid"), QStringList{QStringLiteral(PR_SETUP_TOOL)} + installation() +
                                                    QStringList{QStringLiteral("--sql"), file});
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString writeFile(const QString& name, const QString& sql) const
    {
        // The file lands in the test database's folder, which on SQLite is also the tool's root.
        // Truncate keeps a second write under the same name from leaving old statements behind.
        const QString path = QDir(m_db->Folder()).filePath(name);
        QFile file(path);
        // A file that cannot be written aborts the whole test program, not only the current test.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("Cannot write %s", qPrintable(path));
        file.write(sql.toUtf8());
        return path;
    }

    QStringList catalogue() const
    {
        // Each call opens its own scoped connection to the configuration database, apart from the
        // tool's, so what is read is what the tool's process left committed.
        TCvScopedConnection connection(m_db->ConnectionString(QStringLiteral("CFG")));
        return CatalogueEntries(connection.db());
    }

    // Joins stdout and stderr with '|' to serve as the failure text of a check.
    static QString describe(const TRun& run) { return run.out + QLatin1Char('|') + run.err; }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
    }

    // The README's three changes, with a ";" in a title and in a comment, which end no statement.
    void addChangeAndRemoveAnEntry()
    {
        const QStringList before = catalogue();
        QVERIFY(before.contains(QStringLiteral("Concealed Handgun Permit|Reports/PaperPermitCH.rpt|PERMITS|CH")));
        QVERIFY(before.contains(QStringLiteral("Taxicab Driver Permit|Reports/PaperPermitTC.rpt|PERMITS|TC")));
        // In order, two inserts offer a new form for PERMITS/CH, an update renames the old CH
        // form, and two deletes remove the TC form's offers and the form itself. The ';' inside
        // the quoted title and inside the block comment must not split a statement, or there would
        // be more than five.
        const TRun run = setupSql(writeFile(
            QStringLiteral("catalogue.sql"),
            QStringLiteral(
                "-- an agency's own form; the old one stays\n"
                "INSERT INTO CfgReports (UniqueKey, Title, FileName, SingleRecordRpt, ReportNumParamName)\n"
                "  VALUES ('AgencyCHForm', 'CH Permit; Agency Form', 'Reports/AgencyCH.rpt', 1, 'ReportNo');\n"
                "INSERT INTO CfgReportApplicability (UniqueKey, FK_Report, ProgramGroup, ReportType, DefaultReport)\n"
                "  VALUES ('AgencyCHFormOffer', 'AgencyCHForm', 'PERMITS', 'CH', 0);\n"
                "UPDATE CfgReports SET Title = 'Concealed Handgun Permit (old form)' /* ; */\n"
                "  WHERE FileName = 'Reports/PaperPermitCH.rpt';\n"
                "DELETE FROM CfgReportApplicability WHERE FK_Report IN\n"
                "  (SELECT UniqueKey FROM CfgReports WHERE FileName = 'reports/paperpermittc.rpt');\n"
                "DELETE FROM CfgReports WHERE FileName = 'Reports/PaperPermitTC.rpt';\n")));
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        // Statements are numbered from 1, and each of the five must report exactly one row. That
        // includes the fourth, whose lower-case file name matches the stored one only if the
        // comparison ignores case, as the program's collation does.
        for (int statement = 1; statement <= 5; ++statement)
            QVERIFY2(run.out.contains(QStringLiteral("Statement %1: 1 row(s) changed.").arg(statement)),
                     qPrintable(run.out));
        // The expected catalogue is the starting entries less the old CH row and the TC row, plus
        // the renamed CH row and the agency form. Entries read title|file|program group|report
        // type, and sorting puts them in the order catalogue() returns.
        QStringList expected = before;
        expected.removeOne(QStringLiteral("Concealed Handgun Permit|Reports/PaperPermitCH.rpt|PERMITS|CH"));
        expected.removeOne(QStringLiteral("Taxicab Driver Permit|Reports/PaperPermitTC.rpt|PERMITS|TC"));
        expected << QStringLiteral("CH Permit; Agency Form|Reports/AgencyCH.rpt|PERMITS|CH")
                 << QStringLiteral("Concealed Handgun Permit (old form)|Reports/PaperPermitCH.rpt|PERMITS|CH");
        expected.sort();
        QCOMPARE(catalogue(), expected);
        // Nothing else of setup ran: no folder laid out.
        QVERIFY(!QDir(m_db->Folder()).exists(QStringLiteral("Corvane.Cfg")));
        QVERIFY(!QDir(m_db->Folder()).exists(QStringLiteral("CORVANE.APP")));
    }

    void refusedFileChangesNothing_data()
    {
        // Each row gives the file's text, whether to hand the tool a symbolic link to it instead,
        // and a text the error output must contain.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("named");
        // Statement 1 would change a row and statement 3 would empty the applicability table. An
        // unchanged catalogue therefore shows that statement 1 was undone and statement 3 never
        // ran once statement 2 named a missing table.
        QTest::newRow("a failing statement in the middle")
            << QStringLiteral("UPDATE CfgReports SET Title = 'Changed' WHERE FileName = 'Reports/PaperPermitBI.rpt';\n"
                              "INSERT INTO CfgReportsTypo (UniqueKey) VALUES ('x');\n"
                              "DELETE FROM CfgReportApplicability;\n")
            << false << QStringLiteral("Statement 2 failed, so nothing of the file was done");
        // COMMIT is refused as statement 2, and the DELETE before it must not stay done either.
        QTest::newRow("a transaction of its own")
            << QStringLiteral("DELETE FROM CfgReportApplicability;\nCOMMIT;\nDELETE FROM CfgReports;\n") << false
            << QStringLiteral("Statement 2 begins or ends a transaction");
        QTest::newRow("a symbolic link") << QStringLiteral("DELETE FROM CfgReportApplicability;\n") << true
                                         << QStringLiteral("is a symbolic link");
    }
    void refusedFileChangesNothing()
    {
        QFETCH(QString, sql);
        QFETCH(bool, link);
        QFETCH(QString, named);
        const QStringList before = catalogue();
        QString path = writeFile(QStringLiteral("refused.sql"), sql);
        // QFile::link does not replace an existing file, so a link left by an earlier run is
        // removed first.
        if (link) {
            const QString linked = QDir(m_db->Folder()).filePath(QStringLiteral("linked.sql"));
            QFile::remove(linked);
            QVERIFY(QFile::link(path, linked));
            path = linked;
        }
        const TRun run = setupSql(path);
        QVERIFY2(run.exitCode != 0, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        // Statement refusals also carry the 'SQL: ' marker in the error output; the link refusal
        // is checked only by its own message.
        if (!link)
            QVERIFY2(run.err.contains(QStringLiteral("SQL: ")), qPrintable(run.err));
        QCOMPARE(catalogue(), before);
    }
};

PR_TEST_GUILESS_MAIN(TestDbSetupSql)
#include "tst_db_setupsql.moc"
