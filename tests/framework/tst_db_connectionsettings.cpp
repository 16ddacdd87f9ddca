/*
 * Each test builds a fresh test database suite and writes a settings file with default help and
 * log paths, then checks how TCvConfigInfo turns the ConnectLib rows into per-program connection
 * strings, help paths and log paths. exec runs one statement against the CFG catalog through its
 * own uniquely named connection, and configInfo points the process-wide program file name into the
 * suite's folder before it makes a new TCvConfigInfo. The tests cover several cases: case-blind
 * program ids, overlays, logins taken only from the workstation, PostgreSQL refusals in plain
 * words, lookup batches that share one connection, and ids shaped like SQL. cleanup drops any
 * login role a test created on the cluster.
 */
#include "CvConfigInfo.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSystemInfo.h"
#include "MessagesLanguage.h"
#include "TestCluster.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <thread>
#include <utility>

// ConnectLib answers on both back ends.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Name of a login role a test created on the cluster; cleanup drops it and empties it, and an
    // empty name means there is nothing to drop.
    QString m_dropRole;

    // Opens the CFG catalog under a fresh connection name, binds values to the ? placeholders in
    // list order and runs the statement. The inner scope destroys the QSqlQuery and QSqlDatabase
    // handles before Close is called on the name.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        {
            QSqlDatabase db = TCvSqlConnector::Open(m_db->ConnectionString(QStringLiteral("CFG")), name);
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& value : values)
                query.addBindValue(value);
            // qFatal aborts the whole test process, not only the current test, so a broken setup
            // statement stops everything.
            if (!query.exec())
                qFatal("%s", qPrintable(query.lastError().text()));
        }
        TCvSqlConnector::Close(name);
    }

    // Sets the process-wide program file name to a path under the suite's folder, then makes a new
    // TCvConfigInfo; cleanup resets the name to empty, so this only makes sense between init and
    // cleanup.
    std::unique_ptr<TCvConfigInfo> configInfo()
    {
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        return std::make_unique<TCvConfigInfo>();
    }

private slots:
    // Each test gets a new suite; on failure the suite's own error text is reported. The settings
    // file's HelpPath and LogPath are the defaults that useInitialTakesTheFileValues expects back.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile(QStringLiteral("[Paths]\nHelpPath=/help/default\nLogPath=/log/default\n"));
    }
    // The database goes first, then the program file name is cleared. std::exchange empties
    // m_dropRole as it is read, so a later cleanup never drops the same role again.
    // TTestCluster::Exec is expected to return an empty string on success.
    void cleanup()
    {
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
        if (!m_dropRole.isEmpty())
            QCOMPARE(TTestCluster::Exec(QStringLiteral("DROP ROLE ") + std::exchange(m_dropRole, QString())),
                     QString());
    }

    // The rows hold no login; the workstation's own is laid over them.
    QString expected(const QString& catalog) const { return m_db->ProgramConnectionString(catalog); }

    // Ids in mixed case ("UserAccess", "Cfg") must resolve to the upper-case catalog's string, and
    // the program list must hold eleven names in case-blind order.
    void looksUpProgramIdsIgnoringCase()
    {
        auto info = configInfo();
        const QString permits = info->GetConnectString(QStringLiteral("PERMITS"));
        QCOMPARE(permits, expected(QStringLiteral("PERMITS")));
        QCOMPARE(info->GetConnectString(QStringLiteral("UserAccess")), expected(QStringLiteral("USERACCESS")));
        QCOMPARE(info->GetConnectString(QStringLiteral("EmpMast")), expected(QStringLiteral("EMPMAST")));
        QCOMPARE(info->GetConnectString(QStringLiteral("Cfg")), expected(QStringLiteral("CFG")));
        QStringList programs;
        info->GetProgramList(programs);
        // Eleven is the same row count that installationRowsHoldNoLogin finds in ConnectLib.
        QCOMPARE(programs.size(), 11);
        QVERIFY(std::is_sorted(programs.begin(), programs.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }));
    }

    // The overlay is appended to the row's string, e.g. the MNI string followed by
    // ";Password=secret".
    void overlayAppliesToRowValues()
    {
        auto info = configInfo();
        info->SetConnectionStringOverlay(QStringLiteral("Password=secret"));
        QCOMPARE(info->GetConnectString(QStringLiteral("MNI")),
                 expected(QStringLiteral("MNI")) + QStringLiteral(";Password=secret"));
    }

    // A row that still carries a login (an installation of an older setup) never lends it: the
    // workstation's login, or none, takes its place.
    void loginComesFromTheWorkstationOnly()
    {
        // Gives the MNI row an installer login, integrated security and SSL Mode=disable; none of
        // these may reach the result.
        exec(QStringLiteral("UPDATE ConnectLib SET ConnString = ? WHERE ProgramID = 'MNI'"),
             {QString(m_db->ConnectionString(QStringLiteral("MNI")) +
                      QStringLiteral(";User ID=installer;Password=installer-secret;Integrated Security=SSPI;"
                                     "SSL Mode=disable"))});
        auto info = configInfo();
        // With override settings on, the workstation's own string is the CFG string overlaid with
        // the clerk's login and SSL Mode=prefer.
        info->SetOverrideSettings(true);
        info->SetConnectionString(TCorvaneIni::ApplyConnectionStringOverlay(
            m_db->ConnectionString(QStringLiteral("CFG")),
            QStringLiteral("User ID=clerk;Password=clerk-secret;SSL Mode=prefer")));
        // On PostgreSQL the workstation's string is also what reads ConnectLib, so it is set again
        // without the clerk's User ID and keeps the suite's base login. For that reason the User
        // ID check below expects the base User ID on PostgreSQL and "clerk" on SQLite.
        if (TTestDatabase::Backend() == TCvProvider::PostgreSQL) // the workstation's login reads ConnectLib too
            info->SetConnectionString(
                TCorvaneIni::ApplyConnectionStringOverlay(m_db->ConnectionString(QStringLiteral("CFG")),
                                                          QStringLiteral("Password=clerk-secret;SSL Mode=prefer")));
        const TCvConnectionString clerk(info->GetConnectString(QStringLiteral("MNI")));
        QCOMPARE(clerk.Value(QStringLiteral("User ID")),
                 TTestDatabase::Backend() == TCvProvider::PostgreSQL
                     ? TCvConnectionString(m_db->BaseConnectionString()).Value(QStringLiteral("User ID"))
                     : QStringLiteral("clerk"));
        QCOMPARE(clerk.Value(QStringLiteral("Password")), QStringLiteral("clerk-secret"));
        // The row's Integrated Security=SSPI is dropped, and the row's SSL Mode=disable gives way
        // to the workstation's prefer; only the catalog still comes from the row.
        QCOMPARE(clerk.Value(QStringLiteral("Integrated Security")), QString());
        QCOMPARE(clerk.Value(QStringLiteral("SSL Mode")), QStringLiteral("prefer"));
        QCOMPARE(clerk.InitialCatalog(), QStringLiteral("MNI"));
        // A workstation string that uses integrated security and no password, on the same data
        // source as CFG.
        info->SetConnectionString(QStringLiteral("Provider=SQLite;Integrated Security=SSPI;Data Source=") +
                                  TCvConnectionString(m_db->ConnectionString(QStringLiteral("CFG"))).DataSource() +
                                  QStringLiteral(";Initial Catalog=CFG"));
        // Only SQLite is checked here: the workstation's Integrated Security carries over to MNI,
        // and no password appears.
        if (TTestDatabase::Backend() == TCvProvider::SQLite) {
            const TCvConnectionString integrated(info->GetConnectString(QStringLiteral("MNI")));
            QCOMPARE(integrated.Value(QStringLiteral("Integrated Security")), QStringLiteral("SSPI"));
            QCOMPARE(integrated.Value(QStringLiteral("Password")), QString());
        }
    }

    // A workstation that asks for a checked, encrypted connection never settles for less: a server
    // without TLS is refused in plain words, as is a mode libpq does not know, and a full server
    // (here a login's limit) is said so; in whatever language libpq words its failures.
    void connectionRefusedInPlainWords_data()
    {
        QTest::addColumn<QString>("settings"); // {limited}: a login whose connections are all in use
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("message"); // the beginning of the plain words
        QTest::addColumn<QString>("english"); // libpq's English words, which a translated one must not give
        // Shared start of the plain message for both TLS cases; the verify-full row expects a
        // longer sentence.
        const QString noEncryption = QStringLiteral("The database server offers no encrypted connection");
        // libpq's English text for a server without TLS; a run under another language must not
        // show it.
        const QString noTls = QStringLiteral("server does not support SSL");
        // Each case runs once in libpq's default language (an empty QByteArray) and once in
        // German, e.g. row "require, server without TLS in de".
        for (const QByteArray& language : {QByteArray(), QByteArray("de")}) {
            const QByteArray in = language.isEmpty() ? QByteArray() : " in " + language;
            QTest::addRow("verify-full, server without TLS%s", in.constData())
                << "SSL Mode=verify-full;SSL Root Cert=/nonexistent/permits ca.crt" << language
                << noEncryption + QStringLiteral(", and this workstation's settings ask for one") << noTls;
            QTest::addRow("require, server without TLS%s", in.constData())
                << "SSL Mode=require" << language << noEncryption << noTls;
            QTest::addRow("full server%s", in.constData())
                << "{limited}" << language << "The database server is full" << QString();
        }
        // The unknown-mode row runs only once, in the default language, and has no English text to
        // rule out.
        QTest::newRow("unknown mode") << "SSL Mode=sometimes" << QByteArray()
                                      << "The connection's SSL Mode \"sometimes\" is not one of disable, allow, "
                                         "prefer, require, verify-ca, verify-full."
                                      << QString();
    }
    void connectionRefusedInPlainWords()
    {
        QFETCH(QString, settings);
        QFETCH(QByteArray, language);
        QFETCH(QString, message);
        QFETCH(QString, english);
        // On SQLite every row is skipped.
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("SQLite has no server to encrypt the connection to");
        // The placeholder becomes a new role with CONNECTION LIMIT 0, so any login with it finds
        // the server full. The name is kept for cleanup only after CREATE ROLE has succeeded.
        if (settings == QLatin1String("{limited}")) {
            const QString login = QStringLiteral("pr_limited_") + TTestCluster::UniqueSuffix();
            QCOMPARE(TTestCluster::Exec(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 0").arg(login)),
                     QString());
            m_dropRole = login;
            settings = QStringLiteral("User ID=") + login;
        }
        // Kept alive for the rest of the test, with the row's language; empty means the default.
        const TMessagesLanguage messages(language);
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        // Closes the named connection on every way out of the test, including the early return of
        // QFAIL.
        const auto close = qScopeGuard([&] { TCvSqlConnector::Close(name); });
        try {
            // The row's settings are overlaid on the CFG string; if Open succeeds, the test fails.
            TCvSqlConnector::Open(
                TCorvaneIni::ApplyConnectionStringOverlay(m_db->ConnectionString(QStringLiteral("CFG")), settings),
                name);
            QFAIL("connected");
        } catch (const Exception& refused) {
            QVERIFY2(refused.Message().contains(message), qPrintable(refused.Message()));
            // The English check applies only to translated rows that name an English phrase.
            if (!language.isEmpty() && !english.isEmpty())
                QVERIFY2(!refused.Message().contains(english), qPrintable(refused.Message()));
            // a plain message, never the report of a fault
            QVERIFY(!dynamic_cast<const EDatabaseError*>(&refused) || dynamic_cast<const ECvServerRefusal*>(&refused));
        }
        // This runs before the scope guard's Close, so Open itself must leave no connection
        // registered under the name when it fails.
        QVERIFY(!QSqlDatabase::contains(name));
    }

    // Reads every ConnectLib row over its own connection; each of the eleven must hold neither a
    // User ID nor a Password. The row text is printed when one does.
    void installationRowsHoldNoLogin()
    {
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        {
            // The inner scope destroys the query and database handles before Close.
            QSqlDatabase db = TCvSqlConnector::Open(m_db->ConnectionString(QStringLiteral("CFG")), name);
            QSqlQuery query(QStringLiteral("SELECT ConnString FROM ConnectLib"), db);
            int rows = 0;
            while (query.next()) {
                ++rows;
                const TCvConnectionString row(query.value(0).toString());
                QVERIFY2(row.Value(QStringLiteral("User ID")).isEmpty() &&
                             row.Value(QStringLiteral("Password")).isEmpty(),
                         qPrintable(row.Text()));
            }
            QCOMPARE(rows, 11);
        }
        TCvSqlConnector::Close(name);
    }

    // With UseInitial=1, MBI gets the workstation's own connection string, and the settings file's
    // paths win over the row's HelpFile of /help/row.
    void useInitialTakesTheFileValues()
    {
        exec(QStringLiteral("UPDATE ConnectLib SET UseInitial = 1, HelpFile = '/help/row' WHERE ProgramID = 'MBI'"));
        auto info = configInfo();
        QCOMPARE(info->GetConnectString(QStringLiteral("MBI")), info->ConnectionString());
        QCOMPARE(info->GetHelpPath(QStringLiteral("MBI")), QStringLiteral("/help/default"));
        QCOMPARE(info->GetLogPath(QStringLiteral("MBI")), QStringLiteral("/log/default"));
    }

    // Without UseInitial the row's HelpFile is used as stored, and a NULL LogFile gives an empty
    // path rather than the file's /log/default; the lower-case "cad" still finds CAD.
    void rowValuesWithoutUseInitial()
    {
        exec(QStringLiteral("UPDATE ConnectLib SET HelpFile = ?, LogFile = NULL WHERE ProgramID = 'CAD'"),
             {QStringLiteral("/help/cad")});
        auto info = configInfo();
        QCOMPARE(info->GetHelpPath(QStringLiteral("cad")), QStringLiteral("/help/cad"));
        QCOMPARE(info->GetLogPath(QStringLiteral("cad")), QString());
    }

    // Start-up's lookups share one connection to the settings database, yet each reads its row
    // afresh; a failed lookup leaves no broken connection behind, other threads keep to their own,
    // and the last batch closes it.
    void batchSharesOneConnectionAndReadsAfresh()
    {
        auto info = configInfo();
        // Counts the registered Qt connections before any lookup, so the batch's effect shows as a
        // difference.
        const qsizetype before = QSqlDatabase::connectionNames().size();
        {
            // While a batch lives, the first lookup opens exactly one extra connection, and later
            // lookups reuse it.
            const TCvConfigLookupBatch batch;
            QCOMPARE(info->GetConnectString(QStringLiteral("PERMITS")), expected(QStringLiteral("PERMITS")));
            QCOMPARE(QSqlDatabase::connectionNames().size(), before + 1);
            // CAD starts with no help path. After exec changes it through another connection, the
            // next lookup in the same batch sees /help/cad, so rows are not cached.
            QCOMPARE(info->GetHelpPath(QStringLiteral("CAD")), QString());
            exec(QStringLiteral("UPDATE ConnectLib SET HelpFile = ? WHERE ProgramID = 'CAD'"),
                 {QStringLiteral("/help/cad")});
            QCOMPARE(info->GetHelpPath(QStringLiteral("CAD")), QStringLiteral("/help/cad"));
            {
                // A nested batch reuses the outer connection and, when it ends, leaves that
                // connection open.
                const TCvConfigLookupBatch nested;
                QCOMPARE(info->GetConnectString(QStringLiteral("MNI")), expected(QStringLiteral("MNI")));
            }
            QCOMPARE(QSqlDatabase::connectionNames().size(), before + 1);
            // Another thread's lookups go through connections of their own: its failure leaves the
            // batch's connection in place.
            bool failedOnItsThread = false;
            // A lookup of a column that does not exist throws EDatabaseError on the other thread;
            // after join the connection count is unchanged.
            std::thread([&info, &failedOnItsThread] {
                try {
                    info->LookupProgramValue(QStringLiteral("MNI"), QStringLiteral("NoSuchColumn"), QString());
                } catch (const EDatabaseError&) {
                    failedOnItsThread = true;
                }
            }).join();
            QVERIFY(failedOnItsThread);
            QCOMPARE(QSqlDatabase::connectionNames().size(), before + 1);
            // The same failure on this thread removes the batch's connection, bringing the count
            // back to before. The next lookup inside the batch still succeeds.
            QVERIFY_THROWS_EXCEPTION(
                EDatabaseError,
                info->LookupProgramValue(QStringLiteral("MNI"), QStringLiteral("NoSuchColumn"), QString()));
            QCOMPARE(QSqlDatabase::connectionNames().size(), before);
            QCOMPARE(info->GetConnectString(QStringLiteral("MNI")), expected(QStringLiteral("MNI")));
        }
        // Once the outermost batch ends, no extra connection remains.
        QCOMPARE(QSqlDatabase::connectionNames().size(), before);
    }

    // An unknown id and an empty id both give empty strings rather than throwing.
    void missingRowAndEmptyIdGiveEmpty()
    {
        auto info = configInfo();
        QCOMPARE(info->GetConnectString(QStringLiteral("NOSUCH")), QString());
        QCOMPARE(info->GetHelpPath(QStringLiteral("NOSUCH")), QString());
        QCOMPARE(info->GetConnectString(QString()), QString());
    }

    void quoteInProgramIdIsOnlyAValue()
    {
        // The quote and bracket reach the table only as bound values.
        exec(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES (?, ?, 0)"),
             {QStringLiteral("O'NEIL]"), QStringLiteral("Provider=SQLite;x=1")});
        auto info = configInfo();
        // A lower-case id with the quote still finds the row, and the row's string gains the base
        // login. An id shaped like an SQL condition matches nothing.
        QCOMPARE(info->GetConnectString(QStringLiteral("o'neil]")),
                 TCorvaneIni::WithLoginOf(QStringLiteral("Provider=SQLite;x=1"), m_db->BaseConnectionString()));
        QCOMPARE(info->GetConnectString(QStringLiteral("' OR '1'='1")), QString());
    }

    // With override on, an unusable provider makes the lookup throw, which proves that lookups
    // query the database. An empty base string then gives empty results without any query.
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
        // Stores a row whose provider is neither SQLite nor PostgreSQL.
        exec(QStringLiteral(
            "UPDATE ConnectLib SET ConnString = 'Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=PERMITS' "
            "WHERE ProgramID = 'PERMITS'"));
        auto info = configInfo();
        // The lookup hands back the string without checking the provider; only Open refuses it.
        const QString cs = info->GetConnectString(QStringLiteral("PERMITS"));
        try {
            TCvSqlConnector::Open(cs, QStringLiteral("x"));
            QFAIL("no exception");
        } catch (const EDatabaseError& e) {
            // The message must match exactly, naming the bad provider in quotes and both supported
            // ones.
            QCOMPARE(e.Message(),
                     QStringLiteral("Unknown provider 'SQLOLEDB.1'. Supported providers are SQLite and PostgreSQL."));
        }
    }
};

PR_TEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_db_connectionsettings.moc"
