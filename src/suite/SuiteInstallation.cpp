#include "SuiteInstallation.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "JuvenileFunction.h"
#include "SuiteDataFolder.h"
#include "SuiteReportCatalogue.h"
#include "SuiteSchema.h"
#include "SuiteSetupLocks.h"
#include "SuiteSql.h"
#include "SuiteTableRights.h"

#include <algorithm>
#include <optional>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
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

// Run again over an installation, every IF NOT EXISTS and IF EXISTS of setup would say so.
void withoutNotices(QSqlDatabase& db)
{
    if (TCvSqlDialect::For(db).IsPostgreSQL())
        TSuiteSql::Exec(db, QStringLiteral("SET client_min_messages = warning"));
}

// Asked first, since adding even IF NOT EXISTS locks out every reader of the table until setup
// ends.
void addColumnIfMissing(QSqlDatabase& db, const QString& table, const QString& column, const QString& type)
{
    if (TSuiteSchema::HasColumn(db, table, column))
        return;
    TCvTransaction transaction(db);
    TSuiteSetupLocks::Take(db, table, TSuiteSetupLocks::TMode::lmAccessExclusive);
    TSuiteSql::Exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
    transaction.Commit();
}

// Two setups of one installation at once would trip over each other's changes of the catalog: the
// second waits for the first. The lock is the database's (a key of its own, apart from the single
// keys of record locks), held by a session of its own while setup lays out; the session's end
// lets it go, whatever happened.
constexpr int kSetupLockClass = 1129730900; // "CVST", as the dialect's lock for creating soundex
constexpr int kSetupLockKey = 2;

// What a trigger or a policy was made from is kept as its comment, and it is made again only when
// that differs: making it shuts its table's writers out (a policy's, its readers too) until setup
// ends.
struct TCommentedKind
{
    const char* Keyword;
    const char* Catalog;
    const char* TableColumn;
    const char* NameColumn;
};
constexpr TCommentedKind kTrigger{"TRIGGER", "pg_trigger", "tgrelid", "tgname"};
constexpr TCommentedKind kPolicy{"POLICY", "pg_policy", "polrelid", "polname"};

void makeUnlessMadeFrom(QSqlDatabase& db, const TCommentedKind& kind, const QString& name, const QString& table,
                        const QString& madeFrom, TSuiteSetupLocks::TMode lock, const QStringList& statements)
{
    if (TSuiteSql::Scalar(
            db,
            QStringLiteral("SELECT obj_description(oid, '%1') FROM %1 WHERE %2 = to_regclass(?) "
                           "AND %3 = lower(?)")
                .arg(QLatin1String(kind.Catalog), QLatin1String(kind.TableColumn), QLatin1String(kind.NameColumn)),
            {table, name})
            .toString() == madeFrom)
        return;
    TSuiteSetupLocks::Take(db, table, lock);
    for (const QString& statement : statements)
        TSuiteSql::Exec(db, statement);
    TSuiteSql::Exec(db, QStringLiteral("COMMENT ON %1 %2 ON %3 IS %4")
                            .arg(QLatin1String(kind.Keyword), name, table, TCvSqlDialect::QuotedString(madeFrom)));
}

void createTriggerIfChanged(QSqlDatabase& db, const QString& trigger)
{
    static const QRegularExpression names(QStringLiteral("TRIGGER\\s+(\\w+)\\s.*?\\sON\\s+([\\w.]+)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = names.match(trigger);
    if (!match.hasMatch())
        throw EDatabaseError(QStringLiteral("No trigger and table are named in: ") + trigger);
    makeUnlessMadeFrom(db, kTrigger, match.captured(1), match.captured(2), trigger,
                       TSuiteSetupLocks::TMode::lmShareRowExclusive, {trigger});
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
    TSuiteSql::Exec(connection.db(), TCvAdvisoryRecordLocks::HolderTableDefinition());
    addColumnIfMissing(connection.db(), TCvAdvisoryRecordLocks::HolderTable(), QStringLiteral("HolderPid"),
                       QStringLiteral("integer"));
    addColumnIfMissing(connection.db(), TCvAdvisoryRecordLocks::HolderTable(), QStringLiteral("SessionUser"),
                       QStringLiteral("text"));
}

// PUBLIC gets nothing; the clerks' group reads what the program reads, writes what a clerk's work
// writes, and takes every other step through the server functions, which run as the installer.
// One transaction: a session working meanwhile sees the rights, policies and functions as they
// were until the commit, then as they are, never a step between. It runs on EMPMAST's connection,
// where the failures' table takes its current shape in the same transaction, before the functions
// that write it are replaced.
void TSuiteInstallation::SecurePostgreSQL() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("EMPMAST")));
    QSqlDatabase& db = connection.db();
    withoutNotices(db);
    const QString clerks = quotedIdentifier(m_clerksRole);
    TCvTransaction transaction(db);
    TSuiteSetupLocks::LimitWaits(db);
    CreateGroupRoles(db);
    addColumnIfMissing(db, QStringLiteral("empmast.Users"), QStringLiteral("DbRole"), QStringLiteral("text"));
    TSuiteSchema::ReshapeLoginFailures(db);
    SecureDatabase(db);
    QStringList schemas;
    for (const QString& catalog : TSuiteSchema::Catalogs())
        schemas.append(catalog.toLower());
    for (const QString& schema : QStringList{QStringLiteral("public")} + schemas) {
        TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON SCHEMA ") + schema + QStringLiteral(" FROM PUBLIC"));
        TSuiteSql::Exec(db, QStringLiteral("GRANT USAGE ON SCHEMA ") + schema + QStringLiteral(" TO ") + clerks);
        for (const char* kind : {"TABLES", "SEQUENCES"}) {
            const QString objects = QLatin1String(kind);
            TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON ALL %1 IN SCHEMA %2 FROM PUBLIC").arg(objects, schema));
            TSuiteSql::Exec(db, QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 REVOKE ALL ON %2 FROM PUBLIC")
                                    .arg(schema, objects));
        }
    }
    for (const QString& statement : TSuiteTableRights::Statements(schemas, clerks, quotedIdentifier(m_adminsRole)))
        TSuiteSql::Exec(db, statement);
    TSuiteSql::Exec(db, QStringLiteral("GRANT SELECT ON ") + TCvAdvisoryRecordLocks::HolderTable() +
                            QStringLiteral(" TO ") + clerks);
    KeepRowsTheirUsers(db);

    CreateAttachmentObjectRecord(db);
    for (const QString& signature : TCvServerFunctions::Retired())
        TSuiteSql::Exec(db, QStringLiteral("DROP FUNCTION IF EXISTS ") + signature);
    // A function is executable by PUBLIC unless revoked.
    for (const TCvServerFunction& function : TCvServerFunctions::All()) {
        TSuiteSql::Exec(db, function.Definition(m_clerksRole));
        TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON FUNCTION ") + function.QualifiedName() +
                                QStringLiteral(" FROM PUBLIC"));
        if (function.Returns != QLatin1String("trigger"))
            TSuiteSql::Exec(db, QStringLiteral("GRANT EXECUTE ON FUNCTION ") + function.QualifiedName() +
                                    QStringLiteral(" TO ") + clerks);
    }
    // What the program's own queries call: made here, since a clerk's login may create nothing.
    TJuvenileFunction::CreateOnServer(db);
    for (const char* function :
         {"cfg.fncv_isjuvenile2(timestamp, timestamp, timestamp, text)", "public.soundex(text)"}) {
        TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(QLatin1String(function)));
        TSuiteSql::Exec(db, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(function), clerks));
    }
    for (const QString& trigger : TCvServerFunctions::Triggers())
        createTriggerIfChanged(db, trigger);
    transaction.Commit();
}

// What the server issued for which attachment row; only the installer reads or writes it. An
// older installation's objects are taken as issued for the rows holding them, in the transaction
// that makes the record, so that no run finds the record without them.
void TSuiteInstallation::CreateAttachmentObjectRecord(QSqlDatabase& db) const
{
    if (TSuiteSql::Scalar(db, QStringLiteral("SELECT to_regclass('public.cv_attachment_objects') IS NOT NULL"))
            .toBool())
        return;
    TCvTransaction transaction(db);
    TSuiteSql::Exec(db, QStringLiteral("CREATE TABLE public.cv_attachment_objects (ObjectId oid PRIMARY KEY, "
                                       "AttachmentKey text NOT NULL, SessionUser text NOT NULL, Issued timestamp(3))"));
    TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON public.cv_attachment_objects FROM PUBLIC"));
    TSuiteSql::Exec(db,
                    QStringLiteral("INSERT INTO public.cv_attachment_objects (ObjectId, AttachmentKey, SessionUser) "
                                   "SELECT DISTINCT ON (a.Attachment) a.Attachment, a.UniqueKey, current_user "
                                   "FROM permits.Permit_Attachments a JOIN pg_largeobject_metadata m "
                                   "ON m.oid = a.Attachment "
                                   "WHERE m.lomowner = (SELECT oid FROM pg_roles WHERE rolname = current_user)"));
    transaction.Commit();
}

// Only what setup's own functions made goes: an object recorded as issued (or taken over by the
// record's first run) that no attachment row holds any more, as a row deleted without the trigger
// leaves it, is unlinked with its record. Any other object of the owner's, another program's of the
// suite included, stays. An add still running is not seen, since its record is not committed.
void TSuiteInstallation::RemoveOrphanedAttachmentObjects() const
{
    TCvScopedConnection connection(ConnectionString(QStringLiteral("PERMITS")));
    // A clerk's transaction may hold a record it is deleting with its attachment.
    TSuiteSetupLocks::Exec(
        connection.db(),
        QStringLiteral("WITH orphaned AS (DELETE FROM public.cv_attachment_objects o WHERE NOT EXISTS "
                       "(SELECT 1 FROM permits.Permit_Attachments a WHERE a.Attachment = o.ObjectId) "
                       "RETURNING o.ObjectId) "
                       "SELECT lo_unlink(m.oid) FROM pg_largeobject_metadata m JOIN orphaned o "
                       "ON o.ObjectId = m.oid "
                       "WHERE m.lomowner = (SELECT oid FROM pg_roles WHERE rolname = current_user)"),
        QStringLiteral("public.cv_attachment_objects"));
}

// The clerks' group, and the administrators' group within it; each made when missing.
void TSuiteInstallation::CreateGroupRoles(QSqlDatabase& db) const
{
    for (const auto& [role, kind] : {std::pair{m_clerksRole, QStringLiteral("clerks'")},
                                     std::pair{m_adminsRole, QStringLiteral("administrators'")}}) {
        if (TSuiteSql::Scalar(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).isValid())
            continue;
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE ROLE ") + quotedIdentifier(role) + QStringLiteral(" NOLOGIN")))
            throw EDatabaseError(
                QStringLiteral("The %1 role %2 does not exist and cannot be created (%3). "
                               "Create it first (CREATE ROLE %2 NOLOGIN) or give the installer CREATEROLE.")
                    .arg(kind, role, create.lastError().databaseText()));
    }
    if (TSuiteSql::Scalar(db, QStringLiteral("SELECT pg_has_role(?, ?, 'MEMBER')"), {m_adminsRole, m_clerksRole})
            .toBool())
        return;
    QSqlQuery grant(db);
    if (!grant.exec(
            QStringLiteral("GRANT %1 TO %2").arg(quotedIdentifier(m_clerksRole), quotedIdentifier(m_adminsRole))))
        throw EDatabaseError(QStringLiteral("The administrators' role %1 must be a member of the clerks' role %2 and "
                                            "cannot be made one (%3). Run GRANT %2 TO %1 first.")
                                 .arg(m_adminsRole, m_clerksRole, grant.lastError().databaseText()));
}

// A user's saved searches and last entries are the user's: a clerk's login reaches only the rows
// of the users bound to it (Users.DbRole), the administrators' too. The owner, as the tables'
// owner, reaches all.
void TSuiteInstallation::KeepRowsTheirUsers(QSqlDatabase& db) const
{
    const QString boundUsers = QStringLiteral("(SELECT u.%1 FROM empmast.Users u WHERE u.DbRole = session_user::text)");
    const QList<std::tuple<QString, QString, QString>> policies = {
        {QStringLiteral("empmast.SavedSearches"), QStringLiteral("cv_own_searches"),
         QStringLiteral("(PerNo IN %1)").arg(boundUsers.arg(QStringLiteral("PerNo")))},
        {QStringLiteral("permits.PERMITS_USR"), QStringLiteral("cv_own_last_entries"),
         QStringLiteral("(USERNAME IN %1)").arg(boundUsers.arg(QStringLiteral("UserName")))},
    };
    for (const auto& [table, policy, ownRows] : policies) {
        if (!TSuiteSql::Scalar(db, QStringLiteral("SELECT relrowsecurity FROM pg_class WHERE oid = to_regclass(?)"),
                               {table})
                 .toBool()) {
            TSuiteSetupLocks::Take(db, table, TSuiteSetupLocks::TMode::lmAccessExclusive);
            TSuiteSql::Exec(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table));
        }
        const QString made =
            QStringLiteral("TO %1 USING %2 WITH CHECK %2").arg(quotedIdentifier(m_clerksRole), ownRows);
        makeUnlessMadeFrom(db, kPolicy, policy, table, made, TSuiteSetupLocks::TMode::lmAccessExclusive,
                           {QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(policy, table),
                            QStringLiteral("CREATE POLICY %1 ON %2 %3").arg(policy, table, made)});
    }
}

// The database's own grants belong to it, not to its contents: a copy starts without them.
void TSuiteInstallation::SecureDatabase(QSqlDatabase& db) const
{
    const QString database =
        quotedIdentifier(TSuiteSql::Scalar(db, QStringLiteral("SELECT current_database()")).toString());
    TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON DATABASE ") + database + QStringLiteral(" FROM PUBLIC"));
    TSuiteSql::Exec(db, QStringLiteral("GRANT CONNECT ON DATABASE ") + database + QStringLiteral(" TO ") +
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
    std::optional<TCvScopedConnection> setupLock;
    TakeSetupLock(setupLock);

    // A database whose file something planted stands in for is left out; the rest is laid out.
    QList<QPair<QString, QString>> refused;
    for (const QString& catalog : TSuiteSchema::Catalogs()) {
        try {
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
        } catch (const ECvPlantedFile& planted) {
            refused.append({catalog, planted.Message()});
        }
    }
    if (base.Provider() == TCvProvider::SQLite) {
        const QStringList named = TSuiteDataFolder(base.DataSource()).OpenToTheGroup();
        QStringList left;
        for (const auto& [catalog, message] : refused) {
            // Each entry is named once: here when the data folder's look found it in order meanwhile.
            const QString file = catalog.toLower() + QStringLiteral(".db");
            if (!std::any_of(named.begin(), named.end(),
                             [&file](const QString& name) { return name.startsWith(file); }))
                qWarning("%s", qUtf8Printable(message));
            left.append(catalog);
        }
        if (!left.isEmpty()) {
            if (!left.contains(QStringLiteral("CFG")))
                WriteConnectLib();
            // What stood there may be a name a member gave a file of the installation's: nothing here
            // tells the administrator to remove it.
            throw ECvPlantedFile(QStringLiteral("Setup laid out everything but the databases %1: what stands in place "
                                                "of their files is named above. Once it is dealt with, run setup "
                                                "again.")
                                     .arg(left.join(QStringLiteral(", "))));
        }
    } else {
        CreateLockTable();
        SecurePostgreSQL();
        RemoveOrphanedAttachmentObjects();
    }

    WriteConnectLib();
    TSuiteReportCatalogue(ConnectionString(QStringLiteral("CFG"))).Register();
}

// The lock's session reaches the database before any suite schema exists.
void TSuiteInstallation::TakeSetupLock(std::optional<TCvScopedConnection>& lock) const
{
    if (TCvConnectionString(m_base).Provider() != TCvProvider::PostgreSQL)
        return;
    lock.emplace(ConnectionString(QStringLiteral("public")), TCvSqlConnector::OpenMode::CreateIfMissing);
    TSuiteSql::Exec(lock->db(),
                    QStringLiteral("SELECT pg_advisory_lock(%1, %2)").arg(kSetupLockClass).arg(kSetupLockKey));
}

void TSuiteInstallation::TakeOverCopy() const
{
    const TCvConnectionString base(m_base);
    std::optional<TCvScopedConnection> setupLock;
    TakeSetupLock(setupLock);
    if (base.Provider() == TCvProvider::SQLite) {
        TSuiteDataFolder(base.DataSource()).OpenToTheGroup();
    } else {
        TCvScopedConnection connection(ConnectionString(QStringLiteral("CFG")));
        SecureDatabase(connection.db());
    }
    WriteConnectLib();
}

void TSuiteInstallation::WriteConnectLib() const
{
    QMap<QString, QString> wanted;
    for (const auto& [programId, catalog] : ProgramDatabases()) {
        // The installer's login stays on the installer's workstation.
        wanted.insert(programId, TCorvaneIni::WithLoginOf(ConnectionString(catalog), QString()));
    }
    TCvScopedConnection cfg(ConnectionString(QStringLiteral("CFG")));
    // Rows that stand as wanted are not written again, so a run that changes nothing waits for nobody.
    QMap<QString, QString> standing;
    QSqlQuery read(cfg.db());
    if (!read.exec(QStringLiteral("SELECT ProgramID, ConnString FROM ConnectLib WHERE COALESCE(HelpFile, '') = '' "
                                  "AND COALESCE(LogFile, '') = '' AND COALESCE(UseInitial, 0) = 0")))
        throw EDatabaseError(read.lastError().text());
    int rows = 0;
    while (read.next()) {
        standing.insert(read.value(0).toString(), read.value(1).toString());
        ++rows;
    }
    if (standing == wanted && rows == wanted.size() &&
        TSuiteSql::Scalar(cfg.db(), QStringLiteral("SELECT COUNT(*) FROM ConnectLib")).toInt() == rows)
        return;
    // In one transaction, so that a program starting meanwhile finds every row.
    TCvTransaction transaction(cfg.db());
    TSuiteSql::Exec(cfg.db(), QStringLiteral("DELETE FROM ConnectLib"));
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        TSuiteSql::Exec(cfg.db(),
                        QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                                       "VALUES (?, ?, '', '', 0)"),
                        {it.key(), it.value()});
    transaction.Commit();
}
