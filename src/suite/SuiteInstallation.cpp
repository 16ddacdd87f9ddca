#include "SuiteInstallation.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>
#include <QSqlError>
#include <QSqlQuery>


namespace {
void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text());
}
} // namespace

// Every role that may connect to the suite's database is a role of the suite: one login per
// clerk works as well as one shared login, and tables added later are covered too.
void TSuiteInstallation::GrantToEveryRole(QSqlDatabase& db, const QString& schema)
{
    execOrThrow(db, QStringLiteral("GRANT USAGE ON SCHEMA ") + schema + QStringLiteral(" TO PUBLIC"));
    execOrThrow(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA ") + schema +
                        QStringLiteral(" TO PUBLIC"));
    execOrThrow(db, QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA ") + schema +
                        QStringLiteral(" TO PUBLIC"));
    execOrThrow(db, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA ") + schema +
                        QStringLiteral(" GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO PUBLIC"));
    execOrThrow(db, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA ") + schema +
                        QStringLiteral(" GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO PUBLIC"));
}

// The holders of record locks, for every role, before anybody locks.
void TSuiteInstallation::CreateLockTable() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
    execOrThrow(connection.db(), TCvAdvisoryRecordLocks::HolderTableDefinition());
    execOrThrow(connection.db(), QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ") +
                                     TCvAdvisoryRecordLocks::HolderTable() + QStringLiteral(" TO PUBLIC"));
}

// The operating-system accounts of an installation are the members of its data folder's group:
// they share the database files (and the files SQLite keeps beside them) and the lock folder,
// whatever their umask.
void TSuiteInstallation::OpenFilesToTheGroup(const QString& dataFolder)
{
    const QByteArray folder = QFile::encodeName(dataFolder);
    if (::chmod(folder.constData(), S_ISGID | S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) != 0)
        throw EDatabaseError(QStringLiteral("Cannot open the data folder %1 to its group.").arg(dataFolder));
    struct stat data {};
    ::stat(folder.constData(), &data);
    const QFileInfoList files = QDir(dataFolder).entryInfoList({QStringLiteral("*.db*")}, QDir::Files);
    for (const QFileInfo& file : files) {
        const QByteArray name = QFile::encodeName(file.absoluteFilePath());
        if (::chown(name.constData(), uid_t(-1), data.st_gid) != 0 ||
            ::chmod(name.constData(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0)
            throw EDatabaseError(QStringLiteral("Cannot open %1 to the data folder's group.").arg(file.absoluteFilePath()));
    }
    TCvFileRecordLocks::LayOut(QDir(dataFolder).filePath(QStringLiteral("locks")));
}

QString TSuiteInstallation::ConnectionString(const QString& catalog) const
{
    return TCorvaneIni::ApplyConnectionStringOverlay(m_base, QStringLiteral("Initial Catalog=") + catalog);
}

QList<QPair<QString, QString>> TSuiteInstallation::ProgramDatabases()
{
    QList<QPair<QString, QString>> programs;
    for (const QString& catalog : TSuiteSchema::Catalogs())
        programs.append({catalog, catalog});
    return programs;
}

void TSuiteInstallation::Create() const
{
    const TCvConnectionString base(m_base);
    if (base.Provider() == TCvProvider::SQLite && !QDir().mkpath(base.DataSource()))
        throw EDatabaseError(QStringLiteral("Cannot create the data folder %1.").arg(base.DataSource()));

    for (const QString& catalog : TSuiteSchema::Catalogs()) {
        TCvScopedConnection connection(ConnectionString(catalog), TCvSqlConnector::OpenMode::CreateIfMissing);
        if (TCvSqlDialect::For(connection.db()).IsPostgreSQL()) {
            QSqlQuery extension(connection.db());
            if (!extension.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public")))
                throw EDatabaseError(extension.lastError().text());
        }
        TSuiteSchema::Create(connection.db(), catalog);
        if (TCvSqlDialect::For(connection.db()).IsPostgreSQL())
            GrantToEveryRole(connection.db(), catalog.toLower());
    }
    if (base.Provider() == TCvProvider::SQLite)
        OpenFilesToTheGroup(base.DataSource());
    else
        CreateLockTable();

    TCvScopedConnection cfg(ConnectionString(QStringLiteral("CFG")), TCvSqlConnector::OpenMode::CreateIfMissing);
    QSqlQuery clear(cfg.db());
    if (!clear.exec(QStringLiteral("DELETE FROM ConnectLib")))
        throw EDatabaseError(clear.lastError().text());
    QSqlQuery insert(cfg.db());
    insert.prepare(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                                  "VALUES (?, ?, '', '', 0)"));
    for (const auto& [programId, catalog] : ProgramDatabases()) {
        insert.addBindValue(programId);
        insert.addBindValue(ConnectionString(catalog));
        if (!insert.exec())
            throw EDatabaseError(insert.lastError().text());
    }
}
