#include "SuiteInstallation.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "JuvenileFunction.h"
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

// Configuration that steers every workstation: the administrators' role writes it, the clerks'
// group only reads it. A workstation's own SHAREDINI rows go through cv_write_workstation_setting.
const QStringList kConfigurationTables = {
    QStringLiteral("cfg.SHAREDINI"),
    QStringLiteral("cfg.CFGLOGO"),
    QStringLiteral("cfg.CfgIPCamera"),
    QStringLiteral("permits.PERMITFEES"),
    QStringLiteral("permits.PERMITCONFIG"),
    QStringLiteral("permits.Permit_Locations"),
    QStringLiteral("permits.PERMITTYPES"),
    QStringLiteral("permits.PERMITSTATUS"),
    QStringLiteral("permits.PermitPaymentStyle"),
    QStringLiteral("permits.Permit_PaymentType"),
    QStringLiteral("empmast.EMPMAST"),
};

// Columns of a configuration table a clerk's work still writes: an employee's descriptive columns
// (not the person number, key or agencies that rights hang on), and a network camera's rotation,
// which the frame capture window stores as the clerk turns the picture.
const QList<QPair<QString, QStringList>> kClerksColumns = {
    {QStringLiteral("empmast.EMPMAST"),
     {QStringLiteral("ssn"), QStringLiteral("fname"), QStringLiteral("mname"), QStringLiteral("lname"),
      QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("unit"), QStringLiteral("rank"),
      QStringLiteral("empid"), QStringLiteral("badge_number"), QStringLiteral("callno"), QStringLiteral("office_no"),
      QStringLiteral("hide"), QStringLiteral("isapparatus")}},
    {QStringLiteral("cfg.CfgIPCamera"), {QStringLiteral("rotationangle")}},
};

// Rows the server functions write name the login that wrote them; an older installation gets the
// column when setup runs again.
const QList<QPair<QString, QString>> kSessionUserTables = {
    {QStringLiteral("CFG"), QStringLiteral("CfgNextNumber")},
    {QStringLiteral("EMPMAST"), QStringLiteral("LoginHistory")},
    {QStringLiteral("EMPMAST"), QStringLiteral("LoginFailures")},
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

// Run again over an installation, every IF NOT EXISTS and IF EXISTS of setup would say so.
void withoutNotices(QSqlDatabase& db)
{
    if (TCvSqlDialect::For(db).IsPostgreSQL())
        execOrThrow(db, QStringLiteral("SET client_min_messages = warning"));
}

void addColumnIfMissing(QSqlDatabase& db, const QString& table, const QString& column, const QString& type)
{
    const QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN ").arg(table);
    if (TCvSqlDialect::For(db).IsPostgreSQL()) {
        execOrThrow(db, add + QStringLiteral("IF NOT EXISTS %1 %2").arg(column, type));
        return;
    }
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"),
               {table, column})
            .toInt() == 0)
        execOrThrow(db, add + column + QLatin1Char(' ') + type);
}
} // namespace

TSuiteInstallation::TSuiteInstallation(const QString& base, const QString& clerksRole, const QString& adminsRole)
    : m_base(base), m_clerksRole(clerksRole.isEmpty() ? DefaultClerksRole(base) : clerksRole),
      m_adminsRole(adminsRole.isEmpty() ? DefaultAdminsRole(base) : adminsRole)
{
}

namespace {
QString databaseRole(const QString& base, const QString& suffix)
{
    const QString database = TCvConnectionString(base).Value(QStringLiteral("Database"));
    return (database.isEmpty() ? QStringLiteral("corvane") : database) + suffix;
}
} // namespace

QString TSuiteInstallation::DefaultClerksRole(const QString& base)
{
    return databaseRole(base, QStringLiteral("_clerks"));
}

QString TSuiteInstallation::DefaultAdminsRole(const QString& base)
{
    return databaseRole(base, QStringLiteral("_admins"));
}

// The holders of record locks, before anybody locks: read by every clerk, written only through
// the lock functions.
void TSuiteInstallation::CreateLockTable() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
    withoutNotices(connection.db());
    execOrThrow(connection.db(), TCvAdvisoryRecordLocks::HolderTableDefinition());
    addColumnIfMissing(connection.db(), TCvAdvisoryRecordLocks::HolderTable(), QStringLiteral("HolderPid"),
                       QStringLiteral("integer"));
    addColumnIfMissing(connection.db(), TCvAdvisoryRecordLocks::HolderTable(), QStringLiteral("SessionUser"),
                       QStringLiteral("text"));
}

// PUBLIC gets nothing; the clerks' group reads what the program reads, writes what a clerk's work
// writes, and takes every other step through the server functions, which run as the installer.
void TSuiteInstallation::SecurePostgreSQL() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
    QSqlDatabase& db = connection.db();
    withoutNotices(db);
    const QString clerks = quotedIdentifier(m_clerksRole);
    CreateGroupRoles(db);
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
    GrantConfigurationToAdmins(db);
    KeepSavedSearchesTheirUsers(db);

    CreateAttachmentObjectRecord(db);
    for (const QString& signature : TCvServerFunctions::Retired())
        execOrThrow(db, QStringLiteral("DROP FUNCTION IF EXISTS ") + signature);
    // A function is executable by PUBLIC unless revoked.
    for (const TCvServerFunction& function : TCvServerFunctions::All()) {
        execOrThrow(db, function.Definition(m_clerksRole));
        execOrThrow(db, QStringLiteral("REVOKE ALL ON FUNCTION ") + function.QualifiedName() +
                            QStringLiteral(" FROM PUBLIC"));
        if (function.Returns != QLatin1String("trigger"))
            execOrThrow(db, QStringLiteral("GRANT EXECUTE ON FUNCTION ") + function.QualifiedName() +
                                QStringLiteral(" TO ") + clerks);
    }
    // What the program's own queries call: made here, since a clerk's login may create nothing.
    TJuvenileFunction::CreateOnServer(db);
    for (const char* function :
         {"cfg.fncv_isjuvenile2(timestamp, timestamp, timestamp, text)", "public.soundex(text)"}) {
        execOrThrow(db, QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(QLatin1String(function)));
        execOrThrow(db, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(function), clerks));
    }
    for (const QString& trigger : TCvServerFunctions::Triggers())
        execOrThrow(db, trigger);
}

// What the server issued for which attachment row; only the installer reads or writes it. An
// older installation's objects are taken as issued for the rows holding them, in the transaction
// that makes the record, so that no run finds the record without them.
void TSuiteInstallation::CreateAttachmentObjectRecord(QSqlDatabase& db) const
{
    if (scalar(db, QStringLiteral("SELECT to_regclass('public.cv_attachment_objects') IS NOT NULL")).toBool())
        return;
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    try {
        execOrThrow(db, QStringLiteral("CREATE TABLE public.cv_attachment_objects (ObjectId oid PRIMARY KEY, "
                                       "AttachmentKey text NOT NULL, SessionUser text NOT NULL, Issued timestamp(3))"));
        execOrThrow(db, QStringLiteral("REVOKE ALL ON public.cv_attachment_objects FROM PUBLIC"));
        execOrThrow(db,
                    QStringLiteral("INSERT INTO public.cv_attachment_objects (ObjectId, AttachmentKey, SessionUser) "
                                   "SELECT DISTINCT ON (a.Attachment) a.Attachment, a.UniqueKey, current_user "
                                   "FROM permits.Permit_Attachments a JOIN pg_largeobject_metadata m "
                                   "ON m.oid = a.Attachment "
                                   "WHERE m.lomowner = (SELECT oid FROM pg_roles WHERE rolname = current_user)"));
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EDatabaseError(db.lastError().text());
}

// Objects the installer owns that no attachment row holds (adds a crash cut short on an older
// installation, rows deleted without the trigger) are unlinked, and records of objects no longer
// held by their row are dropped. An add still running is not seen, since its object is not
// committed.
void TSuiteInstallation::RemoveOrphanedAttachmentObjects() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("PERMITS")));
    QSqlDatabase& db = connection.db();
    execOrThrow(db, QStringLiteral("SELECT lo_unlink(m.oid) FROM pg_largeobject_metadata m "
                                   "WHERE m.lomowner = (SELECT oid FROM pg_roles WHERE rolname = current_user) "
                                   "AND NOT EXISTS (SELECT 1 FROM permits.Permit_Attachments a "
                                   "WHERE a.Attachment = m.oid)"));
    execOrThrow(db, QStringLiteral("DELETE FROM public.cv_attachment_objects o WHERE NOT EXISTS (SELECT 1 FROM "
                                   "permits.Permit_Attachments a WHERE a.UniqueKey = o.AttachmentKey "
                                   "AND a.Attachment = o.ObjectId)"));
}

// The clerks' group, and the administrators' group within it; each made when missing.
void TSuiteInstallation::CreateGroupRoles(QSqlDatabase& db) const
{
    for (const auto& [role, kind] : {std::pair{m_clerksRole, QStringLiteral("clerks'")},
                                     std::pair{m_adminsRole, QStringLiteral("administrators'")}}) {
        if (scalar(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).isValid())
            continue;
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE ROLE ") + quotedIdentifier(role) + QStringLiteral(" NOLOGIN")))
            throw EDatabaseError(
                QStringLiteral("The %1 role %2 does not exist and cannot be created (%3). "
                               "Create it first (CREATE ROLE %2 NOLOGIN) or give the installer CREATEROLE.")
                    .arg(kind, role, create.lastError().databaseText()));
    }
    if (scalar(db, QStringLiteral("SELECT pg_has_role(?, ?, 'MEMBER')"), {m_adminsRole, m_clerksRole}).toBool())
        return;
    QSqlQuery grant(db);
    if (!grant.exec(
            QStringLiteral("GRANT %1 TO %2").arg(quotedIdentifier(m_clerksRole), quotedIdentifier(m_adminsRole))))
        throw EDatabaseError(QStringLiteral("The administrators' role %1 must be a member of the clerks' role %2 and "
                                            "cannot be made one (%3). Run GRANT %2 TO %1 first.")
                                 .arg(m_adminsRole, m_clerksRole, grant.lastError().databaseText()));
}

void TSuiteInstallation::GrantConfigurationToAdmins(QSqlDatabase& db) const
{
    const QString clerks = quotedIdentifier(m_clerksRole);
    const QString admins = quotedIdentifier(m_adminsRole);
    for (const QString& table : kConfigurationTables) {
        execOrThrow(db, QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON %1 FROM %2").arg(table, clerks));
        execOrThrow(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(table, admins));
    }
    for (const auto& [table, columns] : kClerksColumns)
        execOrThrow(
            db, QStringLiteral("GRANT UPDATE (%1) ON %2 TO %3").arg(columns.join(QStringLiteral(", ")), table, clerks));
}

// Saved searches are their user's: a clerk's login reaches only the rows of the users bound to it
// (Users.DbRole), the administrators' too. The owner, as the table's owner, reaches all.
void TSuiteInstallation::KeepSavedSearchesTheirUsers(QSqlDatabase& db) const
{
    const QString ownRows =
        QStringLiteral("(PerNo IN (SELECT u.PerNo FROM empmast.Users u WHERE u.DbRole = session_user::text))");
    execOrThrow(db, QStringLiteral("ALTER TABLE empmast.SavedSearches ENABLE ROW LEVEL SECURITY"));
    execOrThrow(db, QStringLiteral("DROP POLICY IF EXISTS cv_own_searches ON empmast.SavedSearches"));
    execOrThrow(db, QStringLiteral("CREATE POLICY cv_own_searches ON empmast.SavedSearches TO %1 USING %2 "
                                   "WITH CHECK %2")
                        .arg(quotedIdentifier(m_clerksRole), ownRows));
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
    // The name's count at every login it was typed at.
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
        for (const auto& [tableCatalog, table] : kSessionUserTables)
            if (tableCatalog == catalog)
                addColumnIfMissing(connection.db(), table, QStringLiteral("SessionUser"), QStringLiteral("text"));
    }
    if (base.Provider() == TCvProvider::SQLite) {
        OpenFilesToTheGroup(base.DataSource());
    } else {
        CreateLockTable();
        SecurePostgreSQL();
        RemoveOrphanedAttachmentObjects();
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
