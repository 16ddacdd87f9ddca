#pragma once

#include "CorvaneCfg.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QVariantList>
#include <memory>

class TCvMSQuery;
class TCvRecordLocks;
class TCvSqlDialect;

// The program's one connection class. It never keeps a connection string of its own: it names a
// program ID and asks its configuration component for the string again at every connect, so a
// changed ConnectLib row takes effect at the next connect.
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
    int DefaultLockTimeout() const { return m_defaultLockTimeout; }
    void SetDefaultLockTimeout(int timeout) { m_defaultLockTimeout = timeout; }

    QString HelpFilePath() const;
    QString LogFilePath() const;

    void Connect();
    void Disconnect();
    bool Connected() const;
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // A new locking query on this connection, owned by owner.
    TCvMSQuery* CreateDataSet(QObject* owner = nullptr);
    // Runs one statement with positional values; raises EDatabaseError.
    void ExecSQL(const QString& sql, const QVariantList& values = {});
    // The same for SQL already rendered for the back end; returns the rows affected.
    int Run(const QString& sql, const QVariantList& values = {});

    // Connects when needed.
    QSqlDatabase& Db();
    const TCvSqlDialect& Dialect() const;
    TCvRecordLocks& Locks();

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
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
    std::unique_ptr<TCvSqlDialect> m_dialect;
    std::unique_ptr<TCvRecordLocks> m_locks;
};
