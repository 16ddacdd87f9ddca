#pragma once

#include "CvConnectionString.h"

#include <QSqlDatabase>
#include <QString>

// Opens a Qt SQL connection from a suite connection string: an SQLite file per suite database in
// the data folder, or a PostgreSQL schema per suite database in one database.
class TCvSqlConnector
{
public:
    enum class OpenMode
    {
        Existing,
        CreateIfMissing
    };

    // Raises EDatabaseError with the driver's message when the connection cannot be opened.
    static QSqlDatabase Open(const QString& connectionString, const QString& connectionName,
                             OpenMode mode = OpenMode::Existing);
    // PostgreSQL: whether the server asks for a password that neither the connection string nor
    // libpq's own sources (PGPASSWORD, the password or service file) give, asked of libpq without
    // sending one. False for SQLite.
    static bool NeedsPassword(const QString& connectionString);
    // Closes and forgets a connection opened by Open.
    static void Close(const QString& connectionName);
    // A connection name no other connection of this process uses.
    static QString UniqueConnectionName(const QString& prefix);
    // Suite databases name schemas and files, so only plain identifiers are accepted.
    static bool IsPlainIdentifier(const QString& name);
    // What a connection reaches as people name it: an SQLite file's path (SQLite is given a URI),
    // a PostgreSQL database's name.
    static QString DatabaseName(const QSqlDatabase& db);
};

// A connection for one piece of work: opened on construction, closed and forgotten on destruction,
// also when the work fails.
class TCvScopedConnection
{
public:
    explicit TCvScopedConnection(const QString& connectionString,
                                 TCvSqlConnector::OpenMode mode = TCvSqlConnector::OpenMode::Existing);
    ~TCvScopedConnection();
    TCvScopedConnection(const TCvScopedConnection&) = delete;
    TCvScopedConnection& operator=(const TCvScopedConnection&) = delete;

    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};
