#include "CvSqlSession.h"

#include "CvClock.h"
#include "CvConnectionString.h"
#include "CvDataFolder.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"

#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <limits>
#include <map>
#include <mutex>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <sys/socket.h>
#include <thread>

namespace {
// SQLite reaches the other suite databases as attached files named after them, as one SQL Server
// reaches its neighbours by name. Only the suite's own: a file or link of another name beside them
// is none of the installation's. SQLite attaches at most 10.
void attachSuiteDatabases(QSqlDatabase& db, const TCvConnectionString& cs)
{
    const QString main = cs.InitialCatalog().toLower();
    TCvDataFolder folder(cs.DataSource());
    int attached = 0;
    for (const QString& catalog : TCvConnectionString::SuiteCatalogs()) {
        const QString name = catalog.toLower();
        if (name == main || attached == 10 || !folder.CheckDatabase(catalog, false))
            continue;
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + name);
        attach.addBindValue(folder.SQLiteName(catalog));
        if (!attach.exec())
            TCvServerMessages::Raise(attach.lastError(), false,
                                     QStringLiteral("The database %1 (%2) cannot be read: ")
                                         .arg(catalog, TCvConnectionString::SQLiteFileName(cs.DataSource(), catalog)));
        folder.CheckOpened(db, catalog, name);
        ++attached;
    }
}

QHash<QString, std::weak_ptr<TCvSqlSession>>& sharedSessions()
{
    static thread_local QHash<QString, std::weak_ptr<TCvSqlSession>> sessions; // Qt connections stay in their thread
    return sessions;
}

PGconn* pgConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

int socketOf(const QSqlDatabase& db)
{
    PGconn* connection = pgConnection(db);
    return connection ? PQsocket(connection) : -1;
}

// Cuts the socket of a statement whose server has not answered in time. Cutting from another
// thread is safe: the blocked read returns at once and libpq reports the connection closed.
class Watchdog
{
public:
    static Watchdog& Instance()
    {
        static Watchdog* watchdog = new Watchdog; // runs until the process ends
        return *watchdog;
    }

    quint64 Arm(int fd, int seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 id = ++m_next;
        // A little later than the server's own statement time-out, which keeps the session.
        m_entries[id] = {std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 2), fd, false};
        m_wake.notify_one();
        return id;
    }

    // True when the watch fired.
    bool Disarm(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return false;
        const bool fired = it->second.fired;
        m_entries.erase(it);
        return fired;
    }

    bool Fired(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(id);
        return it != m_entries.end() && it->second.fired;
    }

private:
    struct Entry
    {
        std::chrono::steady_clock::time_point deadline;
        int fd;
        bool fired;
    };

    Watchdog()
    {
        std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto& [id, entry] : m_entries) {
                if (entry.fired)
                    continue;
                if (entry.deadline <= now) {
                    ::shutdown(entry.fd, SHUT_RDWR);
                    entry.fired = true;
                } else if (entry.deadline < next) {
                    next = entry.deadline;
                }
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Entry> m_entries;
    quint64 m_next = 0;
};

// Notes, for each statement of the program that runs longer than a moment, which sessions it
// waits for (pg_blocking_pids), so that a wait that runs out names those and nobody else. The
// waiting session cannot ask while it waits, and once the server cuts the wait (a time-out, a
// deadlock) the server no longer knows for whom it waited, so a thread of its own asks on a
// connection of its own a few times a second while the statement runs. The connections close
// when no statement is running long.
class BlockerSampler
{
public:
    static BlockerSampler& Instance()
    {
        static BlockerSampler* sampler = new BlockerSampler; // runs until the process ends
        return *sampler;
    }

    quint64 Arm(const QString& connectionString, int pid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 id = ++m_next;
        // A thread that waits for an earlier entry comes round to this one soon enough.
        if (m_entries.empty())
            m_wake.notify_one();
        m_entries[id] = {connectionString, pid, std::chrono::steady_clock::now() + kFirstSample, {}};
        return id;
    }

    // The sessions seen holding the statement up while it ran.
    QList<int> Disarm(quint64 id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return {};
        const QList<int> blockers = it->second.blockers;
        m_entries.erase(it);
        return blockers;
    }

private:
    // Early enough to see a wait that the server's deadlock check (after a second) or a short lock
    // time-out ends; a statement that answers sooner costs nothing but its entry.
    static constexpr std::chrono::milliseconds kFirstSample{150};
    static constexpr std::chrono::milliseconds kInterval{250};
    static constexpr int kMostBlockers = 16;

    struct Entry
    {
        QString connectionString;
        int pid;
        std::chrono::steady_clock::time_point next;
        QList<int> blockers;
    };

    BlockerSampler()
    {
        std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            std::vector<std::pair<quint64, Entry>> due;
            for (auto& [id, entry] : m_entries) {
                if (entry.next <= now)
                    due.emplace_back(id, entry);
                else
                    next = std::min(next, entry.next);
            }
            if (!due.empty()) {
                lock.unlock();
                for (auto& [id, entry] : due)
                    entry.blockers = Sample(entry.connectionString, entry.pid);
                lock.lock();
                for (const auto& [id, sampled] : due) {
                    const auto it = m_entries.find(id);
                    if (it == m_entries.end())
                        continue;
                    for (int pid : sampled.blockers)
                        if (!it->second.blockers.contains(pid) && it->second.blockers.size() < kMostBlockers)
                            it->second.blockers.append(pid);
                    it->second.next = std::chrono::steady_clock::now() + kInterval;
                }
                continue;
            }
            if (m_entries.empty()) {
                lock.unlock();
                CloseAll();
                lock.lock();
                if (!m_entries.empty())
                    continue;
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    // Runs in the sampler's thread only, as do the connections it opens.
    QList<int> Sample(const QString& connectionString, int pid)
    {
        QList<int> blockers;
        const QString key = TCvSqlSession::SharingKey(connectionString);
        try {
            QString name = m_connections.value(key);
            QSqlDatabase db = name.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(name, false);
            if (!db.isValid() || !db.isOpen()) {
                db = QSqlDatabase();
                if (!name.isEmpty())
                    TCvSqlConnector::Close(name);
                name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("blockers"));
                m_connections.insert(key, name);
                db = TCvSqlConnector::Open(connectionString, name);
                QSqlQuery setup(db);
                setup.exec(QStringLiteral("SET application_name = 'Permits waits'"));
                setup.exec(QStringLiteral("SET statement_timeout = ") + QString::number(kSampleSeconds * 1000));
            }
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT unnest(pg_blocking_pids(?)) LIMIT %1").arg(kMostBlockers));
            query.addBindValue(pid);
            TCvSqlSession::TWatch watch(db, kSampleSeconds);
            if (query.exec())
                while (query.next())
                    blockers.append(query.value(0).toInt());
        } catch (const Exception&) {
            // unsampled: the wait that runs out names nobody rather than a guess
        }
        return blockers;
    }

    void CloseAll()
    {
        for (const QString& name : std::as_const(m_connections))
            TCvSqlConnector::Close(name);
        m_connections.clear();
    }

    static constexpr int kSampleSeconds = 2;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Entry> m_entries;
    quint64 m_next = 0;
    QHash<QString, QString> m_connections; // sharing key -> connection name, the thread's own
};
} // namespace

// ---- TWatch ----

TCvSqlSession::TWatch::TWatch(const QSqlDatabase& db, int seconds)
{
    if (seconds <= 0)
        return;
    const int fd = socketOf(db);
    if (fd >= 0)
        m_id = Watchdog::Instance().Arm(fd, seconds);
}

TCvSqlSession::TWatch::TWatch(TCvSqlSession& session) : TWatch(session.m_db, session.m_commandTimeout)
{
    PGconn* connection = session.m_postgres ? pgConnection(session.m_db) : nullptr;
    if (!connection)
        return;
    m_session = &session;
    m_sample = BlockerSampler::Instance().Arm(session.m_connectionString, PQbackendPID(connection));
}

TCvSqlSession::TWatch::~TWatch()
{
    if (m_id)
        Watchdog::Instance().Disarm(m_id);
    if (m_session)
        m_session->m_blockers = BlockerSampler::Instance().Disarm(m_sample);
}

bool TCvSqlSession::TWatch::Fired() const
{
    return m_id && Watchdog::Instance().Fired(m_id);
}

// ---- TCvSqlSession ----

QString TCvSqlSession::SharingKey(const QString& connectionString)
{
    QStringList pairs;
    for (const QString& piece : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? piece : piece.left(eq)).trimmed().toLower();
        if (key == QLatin1String("initial catalog"))
            continue;
        pairs.append(key + QLatin1Char('=') + (eq < 0 ? QString() : piece.mid(eq + 1).trimmed()));
    }
    pairs.sort();
    return pairs.join(QLatin1Char(';'));
}

int TCvSqlSession::CommandTimeoutOf(const QString& connectionString)
{
    bool ok = false;
    const int timeout = TCvConnectionString(connectionString).Value(QStringLiteral("Command Timeout")).toInt(&ok);
    return ok && timeout >= 0 ? timeout : 30;
}

std::shared_ptr<TCvSqlSession> TCvSqlSession::For(const QString& connectionString)
{
    const TCvConnectionString cs(connectionString);
    if (cs.Provider() != TCvProvider::PostgreSQL)
        return std::shared_ptr<TCvSqlSession>(new TCvSqlSession(connectionString));
    const QString key = SharingKey(connectionString);
    if (std::shared_ptr<TCvSqlSession> shared = sharedSessions().value(key).lock())
        return shared;
    std::shared_ptr<TCvSqlSession> session(new TCvSqlSession(connectionString));
    session->m_key = key;
    sharedSessions().insert(key, session);
    return session;
}

TCvSqlSession::TCvSqlSession(const QString& connectionString)
    : m_connectionString(connectionString),
      m_connectionName(TCvSqlConnector::UniqueConnectionName(QStringLiteral("session"))),
      m_postgres(TCvConnectionString(connectionString).Provider() == TCvProvider::PostgreSQL),
      m_commandTimeout(CommandTimeoutOf(connectionString))
{
}

TCvSqlSession::~TCvSqlSession()
{
    if (!m_key.isEmpty()) {
        auto& sessions = sharedSessions();
        const auto it = sessions.find(m_key);
        if (it != sessions.end() && it->expired())
            sessions.erase(it);
    }
    if (m_depth > 0) {
        QSqlQuery rollback(m_db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        m_depth = 0;
        EndTransaction();
    }
    Close();
}

QString TCvSqlSession::LossMessage(bool timedOut, int seconds)
{
    if (timedOut)
        return QStringLiteral("The database server did not answer within %1 seconds. The last change was not "
                              "saved; please try again in a moment.")
            .arg(seconds);
    return QStringLiteral("The connection to the database server was lost. The last change was not saved; "
                          "please try again.");
}

bool TCvSqlSession::CommitRolledBack(const QSqlQuery& commit)
{
    const QVariant handle = commit.result() ? commit.result()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "PGresult*") != 0 && qstrcmp(handle.typeName(), "pg_result*") != 0)
        return false;
    const PGresult* result = *static_cast<PGresult* const*>(handle.constData());
    return result && qstrcmp(PQcmdStatus(const_cast<PGresult*>(result)), "COMMIT") != 0;
}

bool TCvSqlSession::IsLossState(const QString& sqlState)
{
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
           sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

bool TCvSqlSession::IsLost(const QSqlDatabase& db, const QSqlError& error, bool timedOut)
{
    if (timedOut || IsLossState(error.nativeErrorCode()))
        return true;
    // libpq reports a connection closed under it without an SQLSTATE; the driver then counts the
    // connection closed.
    if (!db.isValid() || !db.isOpen())
        return true;
    PGconn* connection = pgConnection(db);
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

void TCvSqlSession::Open()
{
    const TCvConnectionString cs(m_connectionString);
    m_db = TCvSqlConnector::Open(m_connectionString, m_connectionName);
    ++m_generation;
    if (!m_postgres) {
        try {
            attachSuiteDatabases(m_db, cs);
        } catch (...) {
            Close();
            throw;
        }
    }
    m_catalog = cs.InitialCatalog().toLower();
    m_checked = {m_catalog};
    // The server ends a statement that runs too long itself, keeping the session; the watch only
    // cuts a server that does not answer at all.
    if (m_postgres && m_commandTimeout > 0)
        Exec(QStringLiteral("SET statement_timeout = ") + QString::number(m_commandTimeout * 1000));
    if (m_lockTimeout != -1 || !m_postgres)
        SetLockTimeout(m_lockTimeout);
}

void TCvSqlSession::Close()
{
    if (!m_db.isValid())
        return;
    m_db = QSqlDatabase();
    TCvSqlConnector::Close(m_connectionName);
    m_checked.clear();
}

void TCvSqlSession::Exec(const QString& sql)
{
    QSqlQuery query(m_db);
    TWatch watch(*this);
    if (!query.exec(sql))
        Raise(query.lastError(), watch.Fired());
}

QSqlDatabase& TCvSqlSession::Use(const QString& catalog)
{
    if (!IsOpen()) {
        Close();
        Open();
    }
    if (!m_postgres)
        return m_db;
    const QString schema = catalog.toLower();
    if (schema.isEmpty() || schema == m_catalog)
        return m_db;
    if (!TCvSqlConnector::IsPlainIdentifier(schema))
        throw EDatabaseError(
            QStringLiteral("The connection string names no valid Initial Catalog (\"%1\").").arg(catalog));
    if (!m_checked.contains(schema)) {
        QSqlQuery check(m_db);
        check.prepare(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"));
        check.addBindValue(schema);
        TWatch watch(*this);
        if (!check.exec())
            Raise(check.lastError(), watch.Fired());
        if (!check.next())
            throw EDatabaseError(QStringLiteral("Cannot open database \"%1\": the schema %2 does not exist in %3.")
                                     .arg(catalog, schema, m_db.databaseName()));
        m_checked.append(schema);
    }
    Exec(QStringLiteral("SET search_path TO ") + schema + QStringLiteral(", public"));
    m_catalog = schema;
    return m_db;
}

void TCvSqlSession::SetLockTimeout(int milliseconds)
{
    m_lockTimeout = milliseconds;
    if (!IsOpen())
        return;
    if (m_postgres) {
        Exec(QStringLiteral("SET lock_timeout = ") + QString::number(qMax(0, milliseconds)));
        return;
    }
    // SQLite: a busy file is waited for as long as a statement may run at all.
    const int busy = milliseconds >= 0      ? milliseconds
                     : m_commandTimeout > 0 ? m_commandTimeout * 1000
                                            : std::numeric_limits<int>::max();
    Exec(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(busy));
}

bool TCvSqlSession::IsConnectionLoss(const QSqlError& error, bool timedOut)
{
    if (!m_postgres || !m_db.isValid())
        return false;
    if (!IsLost(m_db, error, timedOut))
        return false;
    // The server ended the transaction with the session; its locks go with it.
    m_depth = 0;
    EndTransaction();
    Close();
    return true;
}

namespace {
const QString kUndone = QStringLiteral("The changes could not be saved and were undone: ");

// 40P01 deadlock_detected, 55P03 lock_not_available; SQLite's SQLITE_BUSY and SQLITE_LOCKED, with
// their extended codes.
bool metALock(bool postgres, const QString& state)
{
    if (postgres)
        return state == QLatin1String("40P01") || state == QLatin1String("55P03");
    bool isNumber = false;
    const int code = state.toInt(&isNumber) & 0xff;
    return isNumber && (code == 5 || code == 6);
}

bool isRead(const QString& sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*SELECT\\b(?!.*\\bFOR\\s+(UPDATE|SHARE|NO KEY)\\b)"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    return read.match(sql).hasMatch();
}

// The tables a statement of the program names, as the server would find them.
QStringList tablesNamed(const QString& sql)
{
    static const QRegularExpression table(
        QStringLiteral(
            "\\b(?:FROM|JOIN|INTO|UPDATE|TABLE)\\s+((?:[A-Za-z_][A-Za-z0-9_$]*\\.)?[A-Za-z_][A-Za-z0-9_$]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (auto it = table.globalMatch(sql); it.hasNext() && names.size() < 16;) {
        const QString name = it.next().captured(1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}
} // namespace

void TCvSqlSession::Raise(const QSqlError& error, bool timedOut, const QString& sql, const QDateTime& started)
{
    if (IsConnectionLoss(error, timedOut))
        throw ECvConnectionLost(LossMessage(timedOut, m_commandTimeout));
    const QString state = error.nativeErrorCode();
    const bool reading = isRead(sql);
    // 57014: the statement time-out, which a wait for a lock may have run into.
    const QString holders = m_postgres && (metALock(m_postgres, state) || state == QLatin1String("57014"))
                                ? TableHolders(sql, reading, started)
                                : QString();
    if (!metALock(m_postgres, state) && holders.isEmpty()) {
        if (m_postgres && state == QLatin1String("57014"))
            throw ECvServerRefusal(TCvServerMessages::StatementTimedOut(m_commandTimeout));
        TCvServerMessages::Raise(error, m_postgres);
    }
    QString message = reading ? TCvServerMessages::ReadWaitedForALock() : TCvServerMessages::ChangesKeptOnScreen();
    if (!holders.isEmpty())
        message += QStringLiteral("\n\n") + holders + QLatin1Char('\n') + TCvServerMessages::AskToEndTheSession();
    throw ECvDBLockError(message);
}

// Only sessions the statement was seen waiting for are named (another clerk's write elsewhere in
// the table held nobody up), each with the tables the statement names on which it holds a lock in
// a mode the statement waits for: a read waits only for ACCESS EXCLUSIVE, a write also for another
// writer's rows, whose holder holds the table in a writer's mode. A clerk's login sees every
// session's login and program, and the start of its own login's transactions only; otherwise the
// statement's own start bounds the holder's.
QString TCvSqlSession::TableHolders(const QString& sql, bool reading, const QDateTime& started)
{
    const QStringList tables = tablesNamed(sql);
    if (tables.isEmpty() || m_blockers.isEmpty())
        return QString();
    QStringList blockers;
    for (int pid : std::as_const(m_blockers))
        blockers.append(QString::number(pid));
    QString ownName;
    QStringList lines;
    try {
        // A failure inside a transaction aborted it: a connection of its own asks.
        QSqlDatabase db = m_db;
        if (m_depth > 0) {
            ownName = TCvSqlConnector::UniqueConnectionName(QStringLiteral("holders"));
            db = TCvSqlConnector::Open(m_connectionString, ownName);
            QSqlQuery path(db);
            path.exec(QStringLiteral("SET search_path TO ") + m_catalog + QStringLiteral(", public"));
        }
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
                          "SELECT DISTINCT n.nspname || '.' || c.relname, a.usename, coalesce(a.application_name, ''), "
                          "a.xact_start FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                          "JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_backend_pid() "
                          "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                          "AND l.relation IN (SELECT to_regclass(t)::oid FROM unnest(string_to_array(?, ',')) t) "
                          "AND l.pid = ANY (string_to_array(?, ',')::int[]) AND %1 ORDER BY 4, 2, 1 LIMIT 10")
                          .arg(reading ? QStringLiteral("l.mode = 'AccessExclusiveLock'")
                                       : QStringLiteral("l.mode <> 'AccessShareLock'")));
        query.addBindValue(tables.join(QLatin1Char(',')));
        query.addBindValue(blockers.join(QLatin1Char(',')));
        TWatch watch(db, m_commandTimeout);
        if (query.exec()) {
            const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
            static const QRegularExpression unplain(QStringLiteral("[^A-Za-z0-9 ._-]"));
            while (query.next()) {
                const QDateTime since = query.value(3).toDateTime();
                const QDateTime shown = since.isValid()     ? since
                                        : started.isValid() ? started
                                                            : TCvClock::Instance().Now();
                // The program's name is whatever the holder's client says: only its plain characters.
                QString program = query.value(2).toString();
                program.remove(unplain);
                lines.append(TCvServerMessages::TableHeldBy(
                    query.value(0).toString(), query.value(1).toString(), program.left(32),
                    regional.FormatDateTime(shown.toLocalTime()), !since.isValid()));
            }
        }
    } catch (const Exception&) {
        // without the holders' names, the message still says what happened
    }
    if (!ownName.isEmpty())
        TCvSqlConnector::Close(ownName);
    return lines.join(QLatin1Char('\n'));
}

// ---- Transactions ----

void TCvSqlSession::Begin()
{
    Use(m_catalog);
    if (m_depth == 0)
        Exec(m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    else
        Exec(QStringLiteral("SAVEPOINT cv_") + QString::number(m_depth));
    ++m_depth;
}

void TCvSqlSession::Commit()
{
    if (m_depth == 0)
        return;
    if (m_depth > 1) {
        Exec(QStringLiteral("RELEASE SAVEPOINT cv_") + QString::number(m_depth - 1));
        --m_depth;
        return;
    }
    QSqlQuery commit(m_db);
    bool ok = false;
    bool timedOut = false;
    {
        TWatch watch(*this);
        ok = commit.exec(QStringLiteral("COMMIT"));
        timedOut = watch.Fired();
    }
    if (ok && CommitRolledBack(commit)) {
        m_depth = 0;
        EndTransaction();
        throw EDatabaseError(kUndone + QStringLiteral("a statement of the transaction had failed."));
    }
    if (ok) {
        m_depth = 0;
        EndTransaction();
        return;
    }
    // SQLite keeps a transaction open when its COMMIT fails; nothing of it may stay pending.
    const QSqlError error = commit.lastError();
    if (IsConnectionLoss(error, timedOut))
        throw ECvConnectionLost(LossMessage(timedOut, m_commandTimeout));
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    m_depth = 0;
    EndTransaction();
    if (metALock(m_postgres, error.nativeErrorCode()))
        throw ECvDBLockError(TCvServerMessages::ChangesKeptOnScreen());
    throw EDatabaseError(kUndone + error.text());
}

void TCvSqlSession::Rollback()
{
    if (m_depth == 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        const QString savepoint = QStringLiteral("cv_") + QString::number(m_depth);
        Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        Exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        return;
    }
    m_depth = 0;
    if (IsOpen()) {
        QSqlQuery rollback(m_db);
        TWatch watch(*this);
        if (!rollback.exec(QStringLiteral("ROLLBACK")))
            IsConnectionLoss(rollback.lastError(), watch.Fired());
    }
    EndTransaction();
}

void TCvSqlSession::AtTransactionEnd(std::function<void()> action)
{
    if (m_depth == 0)
        action();
    else
        m_atEnd.push_back(std::move(action));
}

void TCvSqlSession::EndTransaction()
{
    std::vector<std::function<void()>> actions;
    actions.swap(m_atEnd);
    for (auto& action : actions)
        action();
}
