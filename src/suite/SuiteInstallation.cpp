#include "SuiteInstallation.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
}

// Configuration the program only reads: clerks may not write it. Users, LoginHistory,
// LoginFailures and CfgNextNumber change only through the installation's server functions.
const QStringList kReadOnlyTables = {
    QStringLiteral("cfg.ConnectLib"),
    QStringLiteral("cfg.CFGAGNCY"),
    QStringLiteral("cfg.CfgNextNumber"),
    QStringLiteral("cfg.CfgReports"),
    QStringLiteral("cfg.CfgReportApplicability"),
    QStringLiteral("useraccess.UAMODULES"),
    QStringLiteral("useraccess.AccessV4"),
    QStringLiteral("empmast.Users"),
    QStringLiteral("empmast.LoginHistory"),
    QStringLiteral("empmast.LoginFailures"),
};

QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    return query.next() ? query.value(0) : QVariant();
}
} // namespace

TSuiteInstallation::TSuiteInstallation(const QString& base, const QString& clerksRole)
    : m_base(base), m_clerksRole(clerksRole.isEmpty() ? DefaultClerksRole(base) : clerksRole)
{
}

QString TSuiteInstallation::DefaultClerksRole(const QString& base)
{
    const QString database = TCvConnectionString(base).Value(QStringLiteral("Database"));
    return (database.isEmpty() ? QStringLiteral("corvane") : database) + QStringLiteral("_clerks");
}

// The holders of record locks, before anybody locks: read by every clerk, written only through
// the lock functions.
void TSuiteInstallation::CreateLockTable() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
    execOrThrow(connection.db(), TCvAdvisoryRecordLocks::HolderTableDefinition());
    execOrThrow(connection.db(), QStringLiteral("ALTER TABLE ") + TCvAdvisoryRecordLocks::HolderTable() +
                                     QStringLiteral(" ADD COLUMN IF NOT EXISTS HolderPid integer"));
}

// PUBLIC gets nothing; the clerks' group reads what the program reads, writes what a clerk's work
// writes, and takes every other step through the server functions, which run as the installer.
void TSuiteInstallation::SecurePostgreSQL() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
    QSqlDatabase& db = connection.db();
    const QString clerks = quotedIdentifier(m_clerksRole);
    if (!scalar(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {m_clerksRole}).isValid()) {
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE ROLE ") + clerks + QStringLiteral(" NOLOGIN")))
            throw EDatabaseError(
                QStringLiteral("The clerks' role %1 does not exist and cannot be created (%2). "
                               "Create it first (CREATE ROLE %1 NOLOGIN) or give the installer CREATEROLE.")
                    .arg(m_clerksRole, create.lastError().databaseText()));
    }
    execOrThrow(db, QStringLiteral("ALTER TABLE empmast.Users ADD COLUMN IF NOT EXISTS DbRole text"));
    SecureDatabase(db);
    QStringList schemas{QStringLiteral("public")};
    for (const QString& catalog : TSuiteSchema::Catalogs())
        schemas.append(catalog.toLower());
    for (const QString& schema : schemas) {
        execOrThrow(db, QStringLiteral("REVOKE ALL ON SCHEMA ") + schema + QStringLiteral(" FROM PUBLIC"));
        execOrThrow(db, QStringLiteral("GRANT USAGE ON SCHEMA ") + schema + QStringLiteral(" TO ") + clerks);
        for (const char* kind : {"TABLES", "SEQUENCES"}) {
            const QString objects = QLatin1String(kind);
            execOrThrow(db, QStringLiteral("REVOKE ALL ON ALL %1 IN SCHEMA %2 FROM PUBLIC").arg(objects, schema));
            execOrThrow(db, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 REVOKE ALL ON %2 FROM PUBLIC")
                                .arg(schema, objects));
        }
        if (schema == QLatin1String("public"))
            continue;
        execOrThrow(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA ") + schema +
                            QStringLiteral(" TO ") + clerks);
        execOrThrow(db, QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA ") + schema +
                            QStringLiteral(" TO ") + clerks);
        execOrThrow(db, QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON ") + schema +
                            QStringLiteral(".SchemaVersion FROM ") + clerks);
    }
    for (const QString& table : kReadOnlyTables)
        execOrThrow(db,
                    QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON ") + table + QStringLiteral(" FROM ") + clerks);
    execOrThrow(db, QStringLiteral("GRANT SELECT ON ") + TCvAdvisoryRecordLocks::HolderTable() +
                        QStringLiteral(" TO ") + clerks);

    // A function is executable by PUBLIC unless revoked.
    for (const TCvServerFunction& function : TCvServerFunctions::All()) {
        execOrThrow(db, function.Definition(m_clerksRole));
        execOrThrow(db, QStringLiteral("REVOKE ALL ON FUNCTION ") + function.QualifiedName() +
                            QStringLiteral(" FROM PUBLIC"));
        if (function.Returns != QLatin1String("trigger"))
            execOrThrow(db, QStringLiteral("GRANT EXECUTE ON FUNCTION ") + function.QualifiedName() +
                                QStringLiteral(" TO ") + clerks);
    }
    execOrThrow(db, QStringLiteral(
                        "CREATE OR REPLACE TRIGGER cv_unlink_attachment AFTER UPDATE OF Attachment OR DELETE "
                        "ON permits.Permit_Attachments FOR EACH ROW EXECUTE FUNCTION public.cv_unlink_attachment()"));
}

// The database's own grants belong to it, not to its contents: a copy starts without them.
void TSuiteInstallation::SecureDatabase(QSqlDatabase& db) const
{
    const QString database = quotedIdentifier(scalar(db, QStringLiteral("SELECT current_database()")).toString());
    execOrThrow(db, QStringLiteral("REVOKE ALL ON DATABASE ") + database + QStringLiteral(" FROM PUBLIC"));
    execOrThrow(db, QStringLiteral("GRANT CONNECT ON DATABASE ") + database + QStringLiteral(" TO ") +
                        quotedIdentifier(m_clerksRole));
}

bool TSuiteInstallation::UnlockUser(const QString& userName) const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("EMPMAST")));
    QSqlQuery query(connection.db());
    query.prepare(QStringLiteral("DELETE FROM LoginFailures WHERE UserName = ?"));
    query.addBindValue(userName.trimmed());
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    return query.numRowsAffected() > 0;
}

// The operating-system accounts of an installation are the members of its data folder's group:
// they share the database files (and the files SQLite keeps beside them) and the lock folder,
// whatever their umask. The sticky bit keeps a member from renaming the lock folder away and
// putting one of their own in its place.
void TSuiteInstallation::OpenFilesToTheGroup(const QString& dataFolder)
{
    const QByteArray folder = QFile::encodeName(dataFolder);
    if (::chmod(folder.constData(), S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) != 0)
        throw EDatabaseError(QStringLiteral("Cannot open the data folder %1 to its group.").arg(dataFolder));
    struct stat data
    {
    };
    ::stat(folder.constData(), &data);
    const QFileInfoList files = QDir(dataFolder).entryInfoList({QStringLiteral("*.db*")}, QDir::Files);
    for (const QFileInfo& file : files) {
        const QByteArray name = QFile::encodeName(file.absoluteFilePath());
        if (::chown(name.constData(), uid_t(-1), data.st_gid) != 0 ||
            ::chmod(name.constData(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0)
            throw EDatabaseError(
                QStringLiteral("Cannot open %1 to the data folder's group.").arg(file.absoluteFilePath()));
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
    }
    if (base.Provider() == TCvProvider::SQLite) {
        OpenFilesToTheGroup(base.DataSource());
    } else {
        CreateLockTable();
        SecurePostgreSQL();
    }

    WriteConnectLib();
}

void TSuiteInstallation::TakeOverCopy() const
{
    const TCvConnectionString base(m_base);
    if (base.Provider() == TCvProvider::SQLite) {
        OpenFilesToTheGroup(base.DataSource());
    } else {
        TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
        SecureDatabase(connection.db());
    }
    WriteConnectLib();
}

void TSuiteInstallation::WriteConnectLib() const
{
    TCvScopedConnection cfg(ConnectionString(QStringLiteral("CFG")));
    QSqlQuery clear(cfg.db());
    if (!clear.exec(QStringLiteral("DELETE FROM ConnectLib")))
        throw EDatabaseError(clear.lastError().text());
    QSqlQuery insert(cfg.db());
    insert.prepare(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                                  "VALUES (?, ?, '', '', 0)"));
    for (const auto& [programId, catalog] : ProgramDatabases()) {
        insert.addBindValue(programId);
        // The installer's login stays on the installer's workstation.
        insert.addBindValue(TCorvaneIni::WithLoginOf(ConnectionString(catalog), QString()));
        if (!insert.exec())
            throw EDatabaseError(insert.lastError().text());
    }
}
