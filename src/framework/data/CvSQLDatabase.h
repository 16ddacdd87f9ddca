#pragma once

#include "CorvaneCfg.h"

#include <memory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

class TCvMSQuery;
class TCvRecordLocks;
class TCvSqlDialect;
class TCvSqlSession;
struct TCvLockHolder;

// The program's one connection class. It never keeps a connection string of its own: it names a
// program ID and asks its configuration component for the string again at every connect, so a
// changed ConnectLib row takes effect at the next connect.
//
// On PostgreSQL the connections of a process share one server session (the suite databases are
// schemas of one database) and one lock session; a lost session is said plainly and connected
// again at the next statement, without touching anybody's record locks.
class TCvSQLDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TCvSQLDatabase(QObject* owner = nullptr);
    ~TCvSQLDatabase() override;

    QString CvVersion() const { return QStringLiteral("2.1"); }

    QString ProgramName() const { return m_programName; }
    void SetProgramName(const QString& programName);
    TCvCustomConfigInfo* CvConfigInfo() const { return m_configInfo; }
    void SetCvConfigInfo(TCvCustomConfigInfo* configInfo);
    // The database name that record locks carry, e.g. "PERMITS"; the connection string's
    // Initial Catalog when not set.
    QString Database() const;
    void SetDatabase(const QString& database) { m_database = database; }
    QString ConnectString() const { return m_connectString; }
    void SetConnectString(const QString& connectString) { m_connectString = connectString; }
    bool LoginPrompt() const { return false; }
    // Milliseconds a statement waits for rows another session holds; -1 waits without limit.
    int DefaultLockTimeout() const { return m_defaultLockTimeout; }
    void SetDefaultLockTimeout(int timeout);

    QString HelpFilePath() const;
    QString LogFilePath() const;

    void Connect();
    void Disconnect();
    bool Connected() const;
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    // A transaction inside a running one is a savepoint: its Commit keeps the work for the outer
    // one to commit, its Rollback undoes only its own. A Commit that fails rolls everything back.
    // Record locks released during a transaction are held until it ends.
    // Code outside this folder begins transactions through TCvTransaction.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // Transactions and savepoints open on the session; 0 outside a transaction.
    int TransactionDepth() const;

    // A new locking query on this connection, owned by owner.
    TCvMSQuery* CreateDataSet(QObject* owner = nullptr);
    // Runs one statement with positional values; raises EDatabaseError.
    void ExecSQL(const QString& sql, const QVariantList& values = {});
    // The same for SQL already rendered for the back end; returns the rows affected.
    int Run(const QString& sql, const QVariantList& values = {});
    // Runs SQL rendered for the back end and returns the query positioned before its first row.
    // A read outside a transaction is run once more after a lost session; raises
    // ECvConnectionLost or EDatabaseError.
    QSqlQuery Execute(const QString& sql, const QVariantList& values, bool reading);

    // Connects when needed.
    QSqlDatabase& Db();
    const TCvSqlDialect& Dialect() const;
    TCvRecordLocks& Locks();

    // Record locks of the data sets on this connection.
    bool AcquireLock(const QString& lockName, const TCvLockHolder& holder);
    // Released now, or when the running transaction ends.
    void ReleaseLock(const QString& lockName);
    // Whether the lock is still this connection's (see TCvRecordLocks::StillHeld).
    bool HoldsLock(const QString& lockName);

signals:
    void AfterConnect();
    void BeforeDisconnect();

private:
    void DeriveConnectString();

    QString m_programName;
    QPointer<TCvCustomConfigInfo> m_configInfo;
    QString m_database;
    QString m_connectString;
    QString m_openedConnectString;
    int m_defaultLockTimeout = -1;
    QString m_catalog;
    std::shared_ptr<TCvSqlSession> m_session;
    int m_transactions = 0; // begun through this connection and not ended yet
    QSet<QString> m_pendingReleases;
    std::unique_ptr<TCvSqlDialect> m_dialect;
    std::unique_ptr<TCvRecordLocks> m_locks;
};
