#pragma once

#include <optional>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class TCvScopedConnection;

// Lays out the suite's databases for one installation: every suite database with its tables, and
// a ConnectLib row for every program ID the program's connections name. Used by the demo set-up
// and by the tests, on either back end.
class TSuiteInstallation
{
public:
    // base: a connection string without "Initial Catalog" (Provider, Data Source and, for
    // PostgreSQL, Database and the login).
    // clerksRole: the PostgreSQL group role of the suite's clerks; empty for the default,
    // "<database>_clerks". adminsRole: the group role of its administrators, a member of the
    // clerks' group that alone writes the configuration; empty for "<database>_admins".
    explicit TSuiteInstallation(const QString& base, const QString& clerksRole = QString(),
                                const QString& adminsRole = QString());

    QString ClerksRole() const { return m_clerksRole; }
    QString AdminsRole() const { return m_adminsRole; }
    static QString DefaultClerksRole(const QString& base);
    static QString DefaultAdminsRole(const QString& base);

    QString ConnectionString(const QString& catalog) const;
    // Creates every suite database, fills ConnectLib and enters the program's own reports into the
    // report catalogue where it never had them (TSuiteReportCatalogue); run over an existing installation, brings
    // it to the current tables and server functions and, on PostgreSQL, unlinks the attachment
    // objects it issued that no row holds any more. One setup of a PostgreSQL database runs at a
    // time; another waits. Raises EDatabaseError on failure. On SQLite a database whose file
    // something planted stands in for (a link, a FIFO, another account's file...) is left out,
    // each such entry named in a warning line; the rest is laid out, then ECvPlantedFile names the
    // databases left out.
    void Create() const;
    // Makes databases copied from another installation (a data folder's files, or a PostgreSQL
    // database created from another as its template) this one's: what a copy does not carry (the
    // database's own grants, the group's file modes, the lock folder) is laid out again, and the
    // ConnectLib rows, which name the original, name this installation. clerksRole and adminsRole
    // must be the original's. Waits for another setup of the database, as Create does. Raises
    // EDatabaseError on failure.
    void TakeOverCopy() const;
    // The program IDs the program's connections name, each with the database it reaches.
    static QList<QPair<QString, QString>> ProgramDatabases();
    // Lets a user name locked after wrong passwords log in again at every login, its counts cleared;
    // false when no login had counted any.
    bool UnlockUser(const QString& userName) const;

private:
    void CreateLockTable() const;
    void SecurePostgreSQL() const;
    void CreateGroupRoles(QSqlDatabase& db) const;
    void KeepRowsTheirUsers(QSqlDatabase& db) const;
    void SecureDatabase(QSqlDatabase& db) const;
    void CreateAttachmentObjectRecord(QSqlDatabase& db) const;
    void RemoveOrphanedAttachmentObjects() const;
    void WriteConnectLib() const;
    // PostgreSQL: the lock one setup of the database holds at a time, held while lock lives.
    void TakeSetupLock(std::optional<TCvScopedConnection>& lock) const;

    QString m_base;
    QString m_clerksRole;
    QString m_adminsRole;
};
