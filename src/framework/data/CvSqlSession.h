#pragma once

#include <functional>
#include <memory>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// One server session and what lives on it: the current suite database, transactions and the
// recognition of a lost session.
//
// PostgreSQL: the suite databases are schemas of one database, so every connection of the process
// to that database shares one session and switches search_path when its turn comes. SQLite: each
// connection keeps a session of its own (its file with the others attached).
class TCvSqlSession
{
public:
    // The session for a connection string (PostgreSQL: shared by equal server, database and login).
    static std::shared_ptr<TCvSqlSession> For(const QString& connectionString);
    // What makes two connection strings share a session: everything but the suite database.
    static QString SharingKey(const QString& connectionString);
    // The connection string's "Command Timeout" in seconds (default 30, as ADO's; 0: no limit).
    static int CommandTimeoutOf(const QString& connectionString);
    ~TCvSqlSession();
    TCvSqlSession(const TCvSqlSession&) = delete;
    TCvSqlSession& operator=(const TCvSqlSession&) = delete;

    bool IsPostgreSQL() const { return m_postgres; }
    // The Qt connection with the catalog's schema first in search_path, opened again after a loss.
    // Raises EDatabaseError when the catalog does not exist or the server cannot be reached.
    QSqlDatabase& Use(const QString& catalog);
    bool IsOpen() const { return m_db.isValid() && m_db.isOpen(); }
    // Counts the openings, so a holder of session state can tell that it was lost meanwhile.
    quint64 Generation() const { return m_generation; }

    // Transactions: the outermost begins (SQLite: BEGIN IMMEDIATE, so two writers never deadlock
    // at their first write), an inner one is a savepoint. A commit that fails rolls back.
    void Begin();
    void Commit();
    void Rollback();
    int TransactionDepth() const { return m_depth; }
    // Runs action when the outermost transaction ends (commit, rollback or a lost session), or at
    // once outside a transaction.
    void AtTransactionEnd(std::function<void()> action);

    // Milliseconds a statement waits for a row another session holds; -1 without limit.
    void SetLockTimeout(int milliseconds);
    // Seconds a statement may run before the server counts as not answering (0: no limit).
    int CommandTimeout() const { return m_commandTimeout; }

    // After a failed statement: true when the session itself is gone (SQLSTATE class 08, an
    // administrator's or crash shutdown, a server that stopped answering). The session is then
    // closed; the next Use connects again.
    // timedOut: the statement's watch cut it.
    bool IsConnectionLoss(const QSqlError& error, bool timedOut = false);
    // Raises ECvConnectionLost for a lost session (saying that the work was not saved); a
    // statement that met another session's lock (a deadlock, a lock time-out, the statement
    // time-out while somebody holds a table it names; SQLite's busy file) as ECvDBLockError saying
    // that the clerk's work is kept, naming who holds the table; else what TCvServerMessages makes
    // of it. sql and started: the failed statement and when it was sent.
    [[noreturn]] void Raise(const QSqlError& error, bool timedOut = false, const QString& sql = QString(),
                            const QDateTime& started = QDateTime());

    // Guards one statement: a server that does not answer within the command time-out has the
    // connection cut, so the statement fails instead of freezing the window. On a session's
    // PostgreSQL connection it also notes the sessions the statement waits for, which Raise names.
    class TWatch
    {
    public:
        explicit TWatch(TCvSqlSession& session);
        // seconds 0, or a connection other than PostgreSQL: no watch.
        TWatch(const QSqlDatabase& db, int seconds);
        ~TWatch();
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;
        bool Fired() const;

    private:
        quint64 m_id = 0;
        TCvSqlSession* m_session = nullptr;
        quint64 m_sample = 0;
    };
    // SQLSTATE of a lost session: class 08, or 57P01/57P02/57P03 (the server ending sessions).
    static bool IsLossState(const QString& sqlState);
    // The same for any PostgreSQL connection, by its state after the failed statement.
    static bool IsLost(const QSqlDatabase& db, const QSqlError& error, bool timedOut);
    // The plain message for a lost or stalled session.
    static QString LossMessage(bool timedOut, int seconds);
    // PostgreSQL answers the COMMIT of a transaction that an earlier failure aborted with ROLLBACK,
    // not with an error, and the driver reports that as success: the answer's tag tells.
    static bool CommitRolledBack(const QSqlQuery& commit);

private:
    explicit TCvSqlSession(const QString& connectionString);
    void Open();
    void Close();
    void Exec(const QString& sql);
    void EndTransaction();
    // The sessions the failed statement waited for, with the lock each holds on a table sql names
    // that conflicts with it, one line each.
    QString TableHolders(const QString& sql, bool reading, const QDateTime& started);

    QString m_connectionString;
    QString m_key;
    QString m_connectionName;
    bool m_postgres = false;
    QSqlDatabase m_db;
    QString m_catalog;     // the schema search_path names first
    QStringList m_checked; // catalogs whose schema was found on this opening
    quint64 m_generation = 0;
    int m_depth = 0;
    int m_lockTimeout = -1;
    int m_commandTimeout = 30;
    std::vector<std::function<void()>> m_atEnd;
    QList<int> m_blockers; // the server processes the last watched statement waited for
};
