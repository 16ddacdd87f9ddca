#pragma once

#include <QString>
#include <QStringList>

// Lays out the suite's databases for one installation: every suite database with its tables, and
// a ConnectLib row for every program ID the program's connections name. Used by the demo set-up
// and by the tests, on either back end.
class TSuiteInstallation
{
public:
    // base: a connection string without "Initial Catalog" (Provider, Data Source and, for
    // PostgreSQL, Database and the login).
    explicit TSuiteInstallation(const QString& base) : m_base(base) {}

    QString ConnectionString(const QString& catalog) const;
    // Creates every suite database and fills ConnectLib. Raises EDatabaseError on failure.
    void Create() const;
    // The program IDs the program's connections name, each with the database it reaches.
    static QList<QPair<QString, QString>> ProgramDatabases();

private:
    static void GrantToEveryRole(class QSqlDatabase& db, const QString& schema);
    void CreateLockTable() const;
    static void OpenFilesToTheGroup(const QString& dataFolder);

    QString m_base;
};
