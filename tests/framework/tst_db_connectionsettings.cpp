#include "CvConfigInfo.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSystemInfo.h"
#include "TestDatabase.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// ConnectLib answers on both back ends.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;

    void exec(const QString& sql, const QVariantList& values = {})
    {
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        {
            QSqlDatabase db = TCvSqlConnector::Open(m_db->ConnectionString(QStringLiteral("CFG")), name);
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& value : values)
                query.addBindValue(value);
            if (!query.exec())
                qFatal("%s", qPrintable(query.lastError().text()));
        }
        TCvSqlConnector::Close(name);
    }

    std::unique_ptr<TCvConfigInfo> configInfo()
    {
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        return std::make_unique<TCvConfigInfo>();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile(QStringLiteral("[Paths]\nHelpPath=/help/default\nLogPath=/log/default\n"));
    }
    void cleanup()
    {
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    void looksUpProgramIdsIgnoringCase()
    {
        auto info = configInfo();
        const QString permits = info->GetConnectString(QStringLiteral("PERMITS"));
        QCOMPARE(permits, m_db->ConnectionString(QStringLiteral("PERMITS")));
        QCOMPARE(info->GetConnectString(QStringLiteral("UserAccess")), m_db->ConnectionString(QStringLiteral("USERACCESS")));
        QCOMPARE(info->GetConnectString(QStringLiteral("EmpMast")), m_db->ConnectionString(QStringLiteral("EMPMAST")));
        QCOMPARE(info->GetConnectString(QStringLiteral("Cfg")), m_db->ConnectionString(QStringLiteral("CFG")));
        QStringList programs;
        info->GetProgramList(programs);
        QCOMPARE(programs.size(), 11);
        QVERIFY(std::is_sorted(programs.begin(), programs.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }));
    }

    void overlayAppliesToRowValues()
    {
        auto info = configInfo();
        info->SetConnectionStringOverlay(QStringLiteral("Password=secret"));
        QCOMPARE(info->GetConnectString(QStringLiteral("MNI")),
                 m_db->ConnectionString(QStringLiteral("MNI")) + QStringLiteral(";Password=secret"));
    }

    void useInitialTakesTheFileValues()
    {
        exec(QStringLiteral("UPDATE ConnectLib SET UseInitial = 1, HelpFile = '/help/row' WHERE ProgramID = 'MBI'"));
        auto info = configInfo();
        QCOMPARE(info->GetConnectString(QStringLiteral("MBI")), info->ConnectionString());
        QCOMPARE(info->GetHelpPath(QStringLiteral("MBI")), QStringLiteral("/help/default"));
        QCOMPARE(info->GetLogPath(QStringLiteral("MBI")), QStringLiteral("/log/default"));
    }

    void rowValuesWithoutUseInitial()
    {
        exec(QStringLiteral("UPDATE ConnectLib SET HelpFile = ?, LogFile = NULL WHERE ProgramID = 'CAD'"),
             {QStringLiteral("/help/cad")});
        auto info = configInfo();
        QCOMPARE(info->GetHelpPath(QStringLiteral("cad")), QStringLiteral("/help/cad"));
        QCOMPARE(info->GetLogPath(QStringLiteral("cad")), QString());
    }

    void missingRowAndEmptyIdGiveEmpty()
    {
        auto info = configInfo();
        QCOMPARE(info->GetConnectString(QStringLiteral("NOSUCH")), QString());
        QCOMPARE(info->GetHelpPath(QStringLiteral("NOSUCH")), QString());
        QCOMPARE(info->GetConnectString(QString()), QString());
    }

    void quoteInProgramIdIsOnlyAValue()
    {
        exec(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES (?, ?, 0)"),
             {QStringLiteral("O'NEIL]"), QStringLiteral("Provider=SQLite;x=1")});
        auto info = configInfo();
        QCOMPARE(info->GetConnectString(QStringLiteral("o'neil]")), QStringLiteral("Provider=SQLite;x=1"));
        QCOMPARE(info->GetConnectString(QStringLiteral("' OR '1'='1")), QString());
    }

    void emptyBaseStringAsksNothing()
    {
        auto info = configInfo();
        info->SetOverrideSettings(true);
        info->SetConnectionString(QStringLiteral("Provider=Nowhere")); // any query would fail
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, info->GetConnectString(QStringLiteral("PERMITS")));
        info->SetConnectionString(QString());
        QCOMPARE(info->GetConnectString(QStringLiteral("PERMITS")), QString());
        QCOMPARE(info->GetLogPath(QStringLiteral("PERMITS")), QString());
    }

    void unknownProviderNamesTheSupportedOnes()
    {
        exec(QStringLiteral("UPDATE ConnectLib SET ConnString = 'Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=PERMITS' "
                            "WHERE ProgramID = 'PERMITS'"));
        auto info = configInfo();
        const QString cs = info->GetConnectString(QStringLiteral("PERMITS"));
        try {
            TCvSqlConnector::Open(cs, QStringLiteral("x"));
            QFAIL("no exception");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Unknown provider 'SQLOLEDB.1'. Supported providers are SQLite and PostgreSQL."));
        }
    }
};

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_db_connectionsettings.moc"
