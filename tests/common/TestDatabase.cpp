#include "TestDatabase.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "SuiteInstallation.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

QString pgServerPart()
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;User ID=%3")
        .arg(env("PR_TEST_PG_HOST"), env("PR_TEST_PG_PORT"), env("PR_TEST_PG_USER"));
}

// Runs one statement on the cluster's maintenance database.
QString adminExec(const QString& sql)
{
    const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test-admin"));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(env("PR_TEST_PG_HOST"));
        db.setPort(env("PR_TEST_PG_PORT").toInt());
        db.setUserName(env("PR_TEST_PG_USER"));
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}
} // namespace

TCvProvider TTestDatabase::Backend()
{
    return env("PR_TEST_BACKEND") == QLatin1String("postgresql") ? TCvProvider::PostgreSQL : TCvProvider::SQLite;
}

QString TTestDatabase::BackendName()
{
    return Backend() == TCvProvider::PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

TTestDatabase::TTestDatabase()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("Cannot create a temporary folder.");
        return;
    }
    if (Backend() == TCvProvider::SQLite) {
        m_base = QStringLiteral("Provider=SQLite;Data Source=") + QDir(m_folder.path()).filePath(QStringLiteral("Data"));
        return;
    }
    if (env("PR_TEST_PG_PORT").isEmpty()) {
        m_error = QStringLiteral("PR_TEST_BACKEND is postgresql but no cluster was handed over "
                                 "(PR_TEST_PG_HOST, PR_TEST_PG_PORT, PR_TEST_PG_USER); run scripts/test.");
        return;
    }
    static QAtomicInteger<int> counter;
    m_pgDatabase = QStringLiteral("prt_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter)
                       .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    m_error = adminExec(QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
    m_base = pgServerPart() + QStringLiteral(";Database=") + m_pgDatabase;
}

TTestDatabase::~TTestDatabase()
{
    if (!m_pgDatabase.isEmpty()) {
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_pgDatabase + QStringLiteral(" WITH (FORCE)"));
        // The installation's group role is the cluster's, not the database's.
        adminExec(QStringLiteral("DROP ROLE IF EXISTS ") + TSuiteInstallation::DefaultClerksRole(m_base));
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
    if (!IsValid())
        return false;
    try {
        TSuiteInstallation(m_base).Create();
    } catch (const Exception& error) {
        m_error = error.Message();
        return false;
    }
    return true;
}

QString TTestDatabase::WriteSettingsFile(const QString& extra) const
{
    const QString folder = QDir(Folder()).filePath(QStringLiteral("Corvane.Cfg"));
    QDir().mkpath(folder);
    const QString fileName = QDir(folder).filePath(QStringLiteral("Corvane.ini"));
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("[DataProvider]\nConnStr=" + ConnectionString(QStringLiteral("CFG")).toUtf8() + "\n");
        file.write(extra.toUtf8());
    }
    return fileName;
}
