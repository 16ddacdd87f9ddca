#pragma once

#include <QList>
#include <QString>

// An administrator's SQL file run on an installation's configuration database through the
// program's own connection, where SQLite's case-blind collation and the suite's other databases
// are there as the program sees them. Every statement runs in one transaction: a failing one
// leaves nothing of the file done.
class TSuiteSqlScript
{
public:
    // Larger than any catalogue change an administrator types.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    struct TResult
    {
        QString Statement;
        int RowsChanged;
    };

    // The text of a regular file, opened without following a link, at most MaxFileSize bytes of
    // UTF-8. Raises Exception with the reason otherwise.
    static QString ReadFile(const QString& path);

    // cfgConnection: the connection string of the installation's CFG database, with the owner's
    // login.
    explicit TSuiteSqlScript(const QString& cfgConnection) : m_connection(cfgConnection) {}
    // Runs the statements of sql (split at ";" outside quotes and comments) and commits them
    // together. Raises Exception for a script without a statement and EDatabaseError, naming the
    // statement with the server's text, when one fails; then nothing is changed.
    QList<TResult> Run(const QString& sql) const;

private:
    QString m_connection;
};
