/*
 * Gives each test its own suite installation on the back end that PR_TEST_BACKEND names: an SQLite
 * data folder inside a temporary folder, or a new PostgreSQL database on the handed-over cluster.
 * The constructor only builds the base connection string and records any failure in m_error.
 * CreateSuite then fills the installation with a copy of the suite laid out once per program. The
 * destructor drops the database and the two group roles, and a catalog's connection string is the
 * base with an Initial Catalog added.
 */
#include "TestDatabase.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "SuiteInstallation.h"
#include "TestCluster.h"
#include "TestSuiteTemplate.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

TCvProvider TTestDatabase::Backend()
{
    // Any value other than exactly "postgresql", including an unset variable, chooses SQLite.
    return qEnvironmentVariable("PR_TEST_BACKEND") == QLatin1String("postgresql") ? TCvProvider::PostgreSQL
                                                                                  : TCvProvider::SQLite;
}

QString TTestDatabase::BackendName()
{
    return Backend() == TCvProvider::PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

TTestDatabase::TTestDatabase()
{
    // The temporary folder is needed on both back ends, because settings files and program folders
    // go there even with PostgreSQL.
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("Cannot create a temporary folder.");
        return;
    }
    if (Backend() == TCvProvider::SQLite) {
        m_base =
            QStringLiteral("Provider=SQLite;Data Source=") + QDir(m_folder.path()).filePath(QStringLiteral("Data"));
        return;
    }
    if (!TTestCluster::IsHandedOver()) {
        m_error = QStringLiteral("PR_TEST_BACKEND is postgresql but no cluster was handed over "
                                 "(PR_TEST_PG_HOST, PR_TEST_PG_PORT, PR_TEST_PG_USER); run scripts/test.");
        return;
    }
    static QAtomicInteger<int> counter;
    // Example: process 4321, first database of the process, milliseconds ending in 00042 give
    // "prt_4321_1_42". The atomic counter keeps databases made in the same millisecond apart.
    m_pgDatabase = QStringLiteral("prt_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter)
                       .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    // A failed CREATE DATABASE leaves its text in m_error, which makes IsValid false. m_pgDatabase
    // is already set, so the destructor still issues its DROP ... IF EXISTS.
    m_error = TTestCluster::Exec(QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
    m_base = TTestCluster::ServerPart() + QStringLiteral(";Database=") + m_pgDatabase;
    // This default stands only until CreateSuite replaces it with the role that the copied suite's
    // grants name.
    m_clerksRole = TSuiteInstallation::DefaultClerksRole(m_base);
}

TTestDatabase::~TTestDatabase()
{
    if (!m_pgDatabase.isEmpty()) {
        // WITH (FORCE) ends sessions still connected to the database, so a connection the test
        // left open does not block the drop.
        TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_pgDatabase + QStringLiteral(" WITH (FORCE)"));
        // The group roles of an installation laid out here (by setup, say) is the cluster's, not
        // the database's; a copy's is the laid-out suite's, dropped with it.
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + TSuiteInstallation::DefaultAdminsRole(m_base));
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + TSuiteInstallation::DefaultClerksRole(m_base));
    }
}

QString TTestDatabase::ConnectionString(const QString& catalog) const
{
    return TCorvaneIni::ApplyConnectionStringOverlay(m_base, QStringLiteral("Initial Catalog=") + catalog);
}

QString TTestDatabase::ProgramConnectionString(const QString& catalog) const
{
    return TCorvaneIni::WithLoginOf(TCorvaneIni::WithLoginOf(ConnectionString(catalog), QString()), m_base);
}

bool TTestDatabase::CreateSuite()
{
    // CreateSuite does nothing on an object that already failed, so the constructor's error stays
    // the one Error reports.
    if (!IsValid())
        return false;
    try {
        m_clerksRole = TTestSuiteTemplate::CopyTo(m_base);
    } catch (const Exception& error) {
        m_error = error.Message();
        return false;
    }
    return true;
}

TSuiteInstallation TTestDatabase::Installation() const
{
    return TTestSuiteTemplate::InstallationOf(m_base);
}

QString TTestDatabase::WriteSettingsFile(const QString& extra) const
{
    const QString folder = QDir(Folder()).filePath(QStringLiteral("Corvane.Cfg"));
    // The returned name is the same whether or not the folder could be made or the file opened.
    QDir().mkpath(folder);
    const QString fileName = QDir(folder).filePath(QStringLiteral("Corvane.ini"));
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The file holds one [DataProvider] section whose ConnStr names the CFG catalog. extra is
        // appended as it stands, so keys for another section need their own header line.
        file.write("[DataProvider]\nConnStr=" + ConnectionString(QStringLiteral("CFG")).toUtf8() + "\n");
        file.write(extra.toUtf8());
    }
    return fileName;
}
