/*
 * Holds one program's database connection. Each Connect asks the configuration component for the
 * connect string by program ID, takes a shared session for it, and picks the SQL dialect and the
 * record-lock kind from the provider. Statements go through Execute, which runs them on the
 * session under a watch and repeats a lost read once. Transactions are counted per connection on
 * top of the session's own depth, so Disconnect rolls back only what this object began. Record
 * locks released inside a transaction wait in a pending set until the session's transaction ends.
 */
#include "CvSQLDatabase.h"

#include "CorvaneCfg.h"
#include "CvClock.h"
#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvSqlSession.h"
#include "CvStorableText.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Whether the PostgreSQL database sorts text by code point and folds ASCII letters to ASCII: the
// C locales. Any other (or an unreadable answer) keeps the dialect's general forms.
bool hasCodePointOrder(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT datcollate, datctype FROM pg_database WHERE datname = current_database()")) ||
        !query.next())
        return false;
    static const QStringList codePointLocales{QStringLiteral("C"), QStringLiteral("POSIX"), QStringLiteral("C.UTF-8"),
                                              QStringLiteral("C.utf8")};
    // Both the collation and the character classification must be code-point locales; "C" for one
    // and a language locale for the other gives false.
    return codePointLocales.contains(query.value(0).toString()) && codePointLocales.contains(query.value(1).toString());
}

} // namespace

TCvSQLDatabase::TCvSQLDatabase(QObject* owner) : QObject(owner) {}

TCvSQLDatabase::~TCvSQLDatabase()
{
    Disconnect();
}

void TCvSQLDatabase::SetProgramName(const QString& programName)
{
    // The old name is kept so that clearing a set name also clears the string derived from it;
    // clearing an already empty name leaves a string given through SetConnectString alone.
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
    // Before the first Connect, the catalog comes from the configured string; after it, from the
    // string actually opened, even if the configuration changed since.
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
    return m_session != nullptr;
}

void TCvSQLDatabase::Connect()
{
    if (Connected())
        return;
    // The string is fetched again here, so a changed configuration row takes effect on the next
    // Connect.
    DeriveConnectString();
    if (m_connectString.isEmpty())
        throw EDatabaseError(
            m_programName.isEmpty()
                ? QStringLiteral("The connection has no connection string.")
                : QStringLiteral("No connection string is configured for the program ID \"%1\".").arg(m_programName));
    const TCvConnectionString cs(m_connectString);
    std::shared_ptr<TCvSqlSession> session = TCvSqlSession::For(m_connectString);
    QSqlDatabase& db = session->Use(cs.InitialCatalog());
    // The dialect knows which suite database is this connection's own, so "Permits.dbo.X" on the
    // PERMITS connection reaches its own tables.
    m_dialect = std::make_unique<TCvSqlDialect>(TCvSqlDialect::For(db));
    // Only PostgreSQL is asked about its locales; other back ends keep the dialect's general
    // forms.
    if (m_dialect->IsPostgreSQL())
        m_dialect->SetCodePointOrder(hasCodePointOrder(db));
    if (cs.Provider() == TCvProvider::SQLite)
        m_locks = std::make_unique<TCvFileRecordLocks>(QDir(cs.DataSource()).filePath(QStringLiteral("locks")));
    else
        m_locks = std::make_unique<TCvAdvisoryRecordLocks>(m_connectString);
    // The session is stored only after the dialect and locks are built, so an exception above
    // leaves Connected() false.
    m_session = std::move(session);
    m_catalog = cs.InitialCatalog();
    m_openedConnectString = m_connectString;
    m_transactions = 0;
    // On PostgreSQL a timeout of -1 is not sent; any other back end always gets the value, -1
    // included.
    if (m_defaultLockTimeout != -1 || !m_session->IsPostgreSQL())
        m_session->SetLockTimeout(m_defaultLockTimeout);
    // Emitted last, so handlers see a fully connected object.
    emit AfterConnect();
}

void TCvSQLDatabase::Disconnect()
{
    if (!m_session)
        return;
    emit BeforeDisconnect();
    // Work this connection began and left open is not committed by someone else later.
    try {
        // Only transactions this object began are undone, and only while the session still has one
        // open. For example, with 2 begun here and a session depth of 3, two rollbacks leave depth
        // 1 for the connection that began it.
        while (m_transactions > 0 && m_session->TransactionDepth() > 0) {
            --m_transactions;
            m_session->Rollback();
        }
    } catch (const Exception&) {
        // the session is gone with its transaction
    }
    m_transactions = 0;
    m_pendingReleases.clear();
    m_locks.reset(); // a closed connection holds no locks
    m_session.reset();
}

void TCvSQLDatabase::SetDefaultLockTimeout(int timeout)
{
    m_defaultLockTimeout = timeout;
    if (m_session)
        m_session->SetLockTimeout(timeout);
}

QSqlDatabase& TCvSQLDatabase::Db()
{
    Connect();
    // The session may be shared by several connections, so each call switches it to this
    // connection's catalog.
    return m_session->Use(m_catalog);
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

bool TCvSQLDatabase::AcquireLock(const QString& lockName, const TCvLockHolder& holder)
{
    // Released during the running transaction and taken again: it never left this connection.
    if (m_pendingReleases.remove(lockName))
        return true;
    // Locks() connects first when needed.
    return Locks().TryAcquire(lockName, holder);
}

void TCvSQLDatabase::ReleaseLock(const QString& lockName)
{
    if (!m_locks)
        return;
    // Outside a transaction the release is immediate.
    if (!InTransaction()) {
        m_locks->Release(lockName);
        return;
    }
    // Until the transaction commits, another workstation would read the row as it was.
    if (m_pendingReleases.contains(lockName))
        return;
    m_pendingReleases.insert(lockName);
    m_session->AtTransactionEnd([self = QPointer<TCvSQLDatabase>(this), lockName] {
        // The QPointer makes the callback do nothing once this object is destroyed. If the name
        // was taken again in the meantime, the remove fails and the lock stays held.
        if (self && self->m_pendingReleases.remove(lockName) && self->m_locks)
            self->m_locks->Release(lockName);
    });
}

bool TCvSQLDatabase::HoldsLock(const QString& lockName)
{
    // A lock waiting for its release at transaction end still counts as held.
    return m_pendingReleases.contains(lockName) || Locks().StillHeld(lockName);
}

bool TCvSQLDatabase::InTransaction() const
{
    return TransactionDepth() > 0;
}

int TCvSQLDatabase::TransactionDepth() const
{
    return m_session ? m_session->TransactionDepth() : 0;
}

void TCvSQLDatabase::StartTransaction()
{
    // Db() connects and selects this catalog before Begin.
    Db();
    m_session->Begin();
    ++m_transactions;
}

void TCvSQLDatabase::Commit()
{
    if (!InTransaction())
        return;
    // Depth is the shared session's, so this may end a transaction begun elsewhere; the count is
    // clamped at 0 rather than going negative.
    m_transactions = qMax(0, m_transactions - 1);
    m_session->Commit();
}

void TCvSQLDatabase::Rollback()
{
    if (!InTransaction())
        return;
    m_transactions = qMax(0, m_transactions - 1);
    m_session->Rollback();
}

TCvMSQuery* TCvSQLDatabase::CreateDataSet(QObject* owner)
{
    auto* query = new TCvMSQuery(owner);
    query->SetConnection(this);
    return query;
}

void TCvSQLDatabase::ExecSQL(const QString& sql, const QVariantList& values)
{
    // Connect comes first because Dialect() throws on a closed connection.
    Connect();
    Run(Dialect().Translate(sql), values);
}

int TCvSQLDatabase::Run(const QString& sql, const QVariantList& values)
{
    return Execute(sql, values, false).numRowsAffected();
}

QSqlQuery TCvSQLDatabase::Execute(const QString& sql, const QVariantList& values, bool reading)
{
    for (const QVariant& value : values)
        TCvStorableText::Check(value);
    for (int attempt = 0;; ++attempt) {
        QSqlQuery query(Db());
        query.setForwardOnly(true);
        // Read before the statement runs, since a failure may end the transaction.
        const bool inTransaction = InTransaction();
        const QDateTime started = TCvClock::Instance().Now();
        bool ok = false;
        bool timedOut = false;
        {
            // The watch is scoped so that Fired() is read before the block closes; a fired watch
            // means the statement was cut at the timeout.
            TCvSqlSession::TWatch watch(*m_session);
            // PostgreSQL cannot prepare statements such as CREATE TABLE; only values need a prepared statement.
            if (values.isEmpty()) {
                ok = query.exec(sql);
            } else {
                ok = query.prepare(sql);
                for (const QVariant& value : values)
                    query.addBindValue(value);
                ok = ok && query.exec();
            }
            timedOut = watch.Fired();
        }
        if (ok)
            return query;
        const QSqlError error = query.lastError();
        query = QSqlQuery(); // the session may be closed below
        // A read is harmless to repeat; a write may have reached the server before the loss.
        if (reading && attempt == 0 && !timedOut && !inTransaction && m_session->IsConnectionLoss(error))
            continue;
        // Raise receives the start time and the timeout flag to build the error it raises.
        m_session->Raise(error, timedOut, sql, started);
    }
}
