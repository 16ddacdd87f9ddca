#include "CvSQLDatabase.h"

#include "CorvaneCfg.h"
#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// SQLite reaches the other suite databases as attached files named after them, as one SQL Server
// reaches its neighbours by name. SQLite attaches at most 10.
void attachSuiteDatabases(QSqlDatabase& db, const TCvConnectionString& cs)
{
    const QString main = cs.InitialCatalog().toLower();
    const QFileInfoList files =
        QDir(cs.DataSource()).entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    int attached = 0;
    for (const QFileInfo& file : files) {
        const QString name = file.completeBaseName().toLower();
        if (name == main || !TCvSqlConnector::IsPlainIdentifier(name) || attached == 10)
            continue;
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + name);
        attach.addBindValue(file.absoluteFilePath());
        if (!attach.exec())
            throw EDatabaseError(QStringLiteral("The database %1 (%2) cannot be read: %3")
                                     .arg(name.toUpper(), file.absoluteFilePath(), attach.lastError().text()));
        ++attached;
    }
}
} // namespace

TCvSQLDatabase::TCvSQLDatabase(QObject* owner) : QObject(owner) {}

TCvSQLDatabase::~TCvSQLDatabase()
{
    Disconnect();
}

void TCvSQLDatabase::SetProgramName(const QString& programName)
{
    const QString old = m_programName;
    m_programName = programName;
    if (!programName.isEmpty())
        DeriveConnectString();
    else if (!old.isEmpty())
        m_connectString.clear();
}

void TCvSQLDatabase::SetCvConfigInfo(TCvCustomConfigInfo* configInfo)
{
    m_configInfo = configInfo;
    if (!m_programName.isEmpty()) {
        if (configInfo)
            DeriveConnectString();
        else
            m_connectString.clear();
    }
}

void TCvSQLDatabase::DeriveConnectString()
{
    if (m_configInfo)
        m_connectString = m_configInfo->GetConnectString(m_programName);
}

QString TCvSQLDatabase::Database() const
{
    if (!m_database.isEmpty())
        return m_database;
    return TCvConnectionString(m_openedConnectString.isEmpty() ? m_connectString : m_openedConnectString)
        .InitialCatalog();
}

QString TCvSQLDatabase::HelpFilePath() const
{
    return m_configInfo ? m_configInfo->GetHelpPath(m_programName) : QString();
}

QString TCvSQLDatabase::LogFilePath() const
{
    return m_configInfo ? m_configInfo->GetLogPath(m_programName) : QString();
}

bool TCvSQLDatabase::Connected() const
{
    return m_db.isValid() && m_db.isOpen();
}

void TCvSQLDatabase::Connect()
{
    if (Connected())
        return;
    DeriveConnectString();
    if (m_connectString.isEmpty())
        throw EDatabaseError(m_programName.isEmpty()
                                 ? QStringLiteral("The connection has no connection string.")
                                 : QStringLiteral("No connection string is configured for the program ID \"%1\".")
                                       .arg(m_programName));
    m_connectionName = TCvSqlConnector::UniqueConnectionName(m_programName.isEmpty() ? QStringLiteral("db") : m_programName);
    m_db = TCvSqlConnector::Open(m_connectString, m_connectionName);
    const TCvConnectionString cs(m_connectString);
    try {
        // The dialect knows which suite database is this connection's own, so "Permits.dbo.X" on the
        // PERMITS connection reaches its own tables.
        m_dialect = std::make_unique<TCvSqlDialect>(TCvSqlDialect::For(m_db));
        if (cs.Provider() == TCvProvider::SQLite) {
            attachSuiteDatabases(m_db, cs);
            m_locks = std::make_unique<TCvFileRecordLocks>(QDir(cs.DataSource()).filePath(QStringLiteral("locks")));
        } else {
            m_locks = std::make_unique<TCvAdvisoryRecordLocks>(m_connectString);
        }
    } catch (...) {
        m_db = QSqlDatabase();
        TCvSqlConnector::Close(m_connectionName);
        throw;
    }
    m_openedConnectString = m_connectString;
    m_inTransaction = false;
    emit AfterConnect();
}

void TCvSQLDatabase::Disconnect()
{
    if (!m_db.isValid())
        return;
    emit BeforeDisconnect();
    m_locks.reset(); // a closed connection holds no locks
    m_db = QSqlDatabase();
    TCvSqlConnector::Close(m_connectionName);
    m_inTransaction = false;
}

QSqlDatabase& TCvSQLDatabase::Db()
{
    Connect();
    return m_db;
}

const TCvSqlDialect& TCvSQLDatabase::Dialect() const
{
    if (!m_dialect)
        throw EDatabaseError(QStringLiteral("The connection is not open."));
    return *m_dialect;
}

TCvRecordLocks& TCvSQLDatabase::Locks()
{
    Connect();
    return *m_locks;
}

void TCvSQLDatabase::StartTransaction()
{
    if (!Db().transaction())
        throw EDatabaseError(m_db.lastError().text());
    m_inTransaction = true;
}

void TCvSQLDatabase::Commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (!m_db.commit())
        throw EDatabaseError(m_db.lastError().text());
}

void TCvSQLDatabase::Rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_db.rollback();
}

TCvMSQuery* TCvSQLDatabase::CreateDataSet(QObject* owner)
{
    auto* query = new TCvMSQuery(owner);
    query->SetConnection(this);
    return query;
}

void TCvSQLDatabase::ExecSQL(const QString& sql, const QVariantList& values)
{
    Connect();
    Run(Dialect().Translate(sql), values);
}

int TCvSQLDatabase::Run(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(Db());
    // PostgreSQL cannot prepare statements such as CREATE TABLE; only values need a prepared statement.
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = ok && query.exec();
    }
    if (!ok)
        throw EDatabaseError(query.lastError().text());
    return query.numRowsAffected();
}
