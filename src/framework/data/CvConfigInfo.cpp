/*
 * Reads program settings from the ConnectLib table of the settings database. Each lookup gets its
 * connection from TLookupConnection. While a TCvConfigLookupBatch lives on the current thread,
 * g_batches is above zero, and lookups reuse one connection per connection string, held in a
 * thread-local map. Otherwise each lookup opens its own connection and closes it afterwards. A
 * lookup calls Succeeded only after its query has finished, so a lookup that throws drops the
 * shared connection. The end of the last batch clears the map.
 */
#include "CvConfigInfo.h"

#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <optional>

namespace {
// A statement that cannot even be prepared means a damaged or foreign settings database: the
// error names it, rather than the binding that fails after.
void prepareOrThrow(QSqlQuery& query, const QString& sql, const QSqlDatabase& db, const QString& connectionString)
{
    if (query.prepare(sql))
        return;
    TCvServerMessages::Raise(
        query.lastError(), TCvSqlDialect::For(db).IsPostgreSQL(),
        QStringLiteral("The settings database %1 (%2) cannot be read: ")
            .arg(TCvConnectionString(connectionString).InitialCatalog(), TCvSqlConnector::DatabaseName(db)));
}

void execOrThrow(QSqlQuery& query, const QSqlDatabase& db)
{
    if (!query.exec())
        TCvServerMessages::Raise(query.lastError(), TCvSqlDialect::For(db).IsPostgreSQL());
}

// A batch shares connections on its own thread only: a database connection belongs to one thread.
thread_local int g_batches = 0;

// The map is a function-local thread_local, so each thread has its own. It is keyed by the exact
// connection string text, so two strings that differ only in case or spacing get separate
// connections.
std::map<QString, std::unique_ptr<TCvScopedConnection>>& sharedConnections()
{
    static thread_local std::map<QString, std::unique_ptr<TCvScopedConnection>> connections;
    return connections;
}

// The connection one lookup reads through: a batch's shared one, or one of its own. A lookup that
// fails drops the shared connection, so the next one starts on a fresh connection.
class TLookupConnection
{
public:
    explicit TLookupConnection(const QString& connectionString) : m_connectionString(connectionString)
    {
        // Outside any batch the connection lives in m_own and closes when this object is
        // destroyed.
        if (g_batches == 0) {
            m_own.emplace(connectionString);
            m_db = &m_own->db();
            return;
        }
        // operator[] inserts an empty entry for a connection string not seen yet, and the next
        // line fills it.
        std::unique_ptr<TCvScopedConnection>& shared = sharedConnections()[connectionString];
        if (!shared)
            shared = std::make_unique<TCvScopedConnection>(connectionString);
        m_db = &shared->db();
    }
    ~TLookupConnection()
    {
        // A shared connection stays in the map only when Succeeded was called; otherwise erasing
        // the entry destroys the TCvScopedConnection.
        if (!m_own && !m_succeeded)
            sharedConnections().erase(m_connectionString);
    }
    TLookupConnection(const TLookupConnection&) = delete;
    TLookupConnection& operator=(const TLookupConnection&) = delete;

    QSqlDatabase& db() { return *m_db; }
    void Succeeded() { m_succeeded = true; }

private:
    QString m_connectionString;
    std::optional<TCvScopedConnection> m_own;
    // Points into m_own or into the map entry, so it stays valid only while this object lives.
    QSqlDatabase* m_db = nullptr;
    bool m_succeeded = false;
};
} // namespace

TCvConfigLookupBatch::TCvConfigLookupBatch()
{
    // Batches may nest; only the end of the outermost one, when the count returns to zero, clears
    // the shared connections.
    ++g_batches;
}

TCvConfigLookupBatch::~TCvConfigLookupBatch()
{
    if (--g_batches == 0)
        sharedConnections().clear();
}

QString TCvConfigInfo::LookupProgramValue(const QString& programId, const QString& fieldName,
                                          const QString& defaultValue)
{
    // fieldName is pasted into the SQL text rather than bound, so it must pass the identifier
    // check first.
    if (!TCvSqlConnector::IsPlainIdentifier(fieldName))
        throw EDatabaseError(QStringLiteral("Invalid column name \"%1\" for ConnectLib.").arg(fieldName));
    QString result;
    TLookupConnection connection(ConnectionString());
    {
        // The inner braces destroy the query before Succeeded is called and before the connection
        // can be erased or closed.
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        prepareOrThrow(query,
                       QStringLiteral("SELECT ") + fieldName +
                           QStringLiteral(", UseInitial FROM ConnectLib WHERE ProgramID = ?"),
                       connection.db(), ConnectionString());
        query.addBindValue(programId);
        execOrThrow(query, connection.db());
        if (query.next())
            result = query.value(1).toInt() != 0 ? defaultValue : query.value(0).toString();
    }
    connection.Succeeded();
    return result;
}

void TCvConfigInfo::GetProgramList(QStringList& programs)
{
    // The list is emptied even when the lookup then fails.
    programs.clear();
    TLookupConnection connection(ConnectionString());
    {
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        prepareOrThrow(query, QStringLiteral("SELECT ProgramID FROM ConnectLib ORDER BY ProgramID"), connection.db(),
                       ConnectionString());
        execOrThrow(query, connection.db());
        while (query.next())
            programs.append(query.value(0).toString());
    }
    connection.Succeeded();
}
