#include "SuiteSchema.h"

#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "SuiteSetupLocks.h"
#include "SuiteSql.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QString source(const QString& catalog)
{
    QFile file(QStringLiteral(":/schema/") + catalog.toUpper() + QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("No schema is known for the database \"%1\".").arg(catalog));
    return QString::fromUtf8(file.readAll());
}

bool relationExists(QSqlDatabase& db, const QString& name)
{
    return TSuiteSql::Scalar(db, QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {name}).toBool();
}

enum class TViewChange
{
    vcNone,
    vcQuery,  // the same columns from another query: replaced in place
    vcColumns // PostgreSQL replaces no view whose columns change
};

TViewChange viewChange(QSqlDatabase& db, const QString& viewName, const QString& query)
{
    TSuiteSql::Exec(db, QStringLiteral("CREATE TEMPORARY VIEW cv_view_probe AS ") + query);
    const QString columns = QStringLiteral("(SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), "
                                           "', ' ORDER BY attnum) FROM pg_attribute WHERE attrelid = %1 "
                                           "AND attnum > 0 AND NOT attisdropped)");
    const QString probe = QStringLiteral("'cv_view_probe'::regclass");
    const QString view = QStringLiteral("to_regclass(?)");
    QSqlQuery compare(db);
    compare.prepare(QStringLiteral("SELECT %1 IS DISTINCT FROM %2, pg_get_viewdef(%3) IS DISTINCT FROM "
                                   "pg_get_viewdef(%4)")
                        .arg(columns.arg(probe), columns.arg(view), probe, view));
    compare.addBindValue(viewName);
    compare.addBindValue(viewName);
    if (!compare.exec() || !compare.next())
        throw EDatabaseError(compare.lastError().text());
    const TViewChange change = compare.value(0).toBool()   ? TViewChange::vcColumns
                               : compare.value(1).toBool() ? TViewChange::vcQuery
                                                           : TViewChange::vcNone;
    compare.finish();
    TSuiteSql::Exec(db, QStringLiteral("DROP VIEW cv_view_probe"));
    return change;
}

// The rights a view was given, as the statements that give them again to a view made anew.
QStringList grantsOf(QSqlDatabase& db, const QString& viewName)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT a.privilege_type, a.grantee::regrole::text, a.is_grantable "
                                 "FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = to_regclass(?) "
                                 "AND a.grantee <> c.relowner AND a.grantee <> 0"));
    query.addBindValue(viewName);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    QStringList grants;
    while (query.next())
        grants << QStringLiteral("GRANT %1 ON %2 TO %3%4")
                      .arg(query.value(0).toString(), viewName, query.value(1).toString(),
                           query.value(2).toBool() ? QStringLiteral(" WITH GRANT OPTION") : QString());
    return grants;
}

// On PostgreSQL setup runs over a working installation, so it locks nothing it leaves as it is:
// an index is made only when missing (CREATE INDEX IF NOT EXISTS takes its table's lock before it
// looks), a view only when its query changed (replacing it waits for every session reading it).
// A view is replaced in place, keeping its rights, unless its columns changed: then it is dropped
// and made again with the rights it had, in the same transaction. SQLite runs the source as it is.
void layOut(QSqlDatabase& db, const QString& statement)
{
    if (!TCvSqlDialect::For(db).IsPostgreSQL()) {
        TSuiteSql::Exec(db, statement);
        return;
    }
    if (statement.startsWith(QLatin1String("DROP VIEW IF EXISTS "), Qt::CaseInsensitive))
        return;
    static const QRegularExpression createIndex(
        QStringLiteral("^CREATE INDEX IF NOT EXISTS\\s+(\\w+)\\s+ON\\s+([\\w.]+)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch index = createIndex.match(statement); index.hasMatch()) {
        const QString indexName =
            TSuiteSql::Scalar(db, QStringLiteral("SELECT quote_ident(current_schema())")).toString() +
            QLatin1Char('.') + index.captured(1);
        if (relationExists(db, indexName))
            return;
        TSuiteSetupLocks::Take(db, index.captured(2), TSuiteSetupLocks::TMode::lmShare);
        TSuiteSql::Exec(db, statement);
        return;
    }
    static const QRegularExpression createView(QStringLiteral("^CREATE VIEW\\s+(\\w+)\\s+AS\\s+(.*?);?$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch view = createView.match(statement);
    if (!view.hasMatch()) {
        TSuiteSql::Exec(db, statement);
        return;
    }
    const QString viewName = view.captured(1);
    if (!relationExists(db, viewName)) {
        TSuiteSql::Exec(db, statement);
        return;
    }
    const TViewChange change = viewChange(db, viewName, view.captured(2));
    if (change == TViewChange::vcNone)
        return;
    TSuiteSetupLocks::Take(db, viewName, TSuiteSetupLocks::TMode::lmAccessExclusive);
    if (change == TViewChange::vcQuery) {
        TSuiteSql::Exec(db, QStringLiteral("CREATE OR REPLACE VIEW %1 AS %2").arg(viewName, view.captured(2)));
        return;
    }
    const QStringList grants = grantsOf(db, viewName);
    TSuiteSql::Exec(db, QStringLiteral("DROP VIEW ") + viewName);
    TSuiteSql::Exec(db, statement);
    for (const QString& grant : grants)
        TSuiteSql::Exec(db, grant);
}

// A seed's statement inserts the rows its SELECT finds missing (the source's only INSERTs). The
// SELECT alone is read first, so that a run over seeded tables writes nothing and waits for nobody:
// an insert, even one that finds its row, waits on PostgreSQL for an open update of that row.
bool isSeed(const QString& statement)
{
    return statement.startsWith(QLatin1String("INSERT INTO "), Qt::CaseInsensitive);
}

void writeMissingRows(QSqlDatabase& db, const QString& seed)
{
    static const QRegularExpression parts(
        QStringLiteral("^INSERT INTO\\s+(\\w+)\\s*\\([^)]*\\)\\s*(SELECT\\b.*?)\\s*ON CONFLICT DO NOTHING;?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = parts.match(seed);
    if (!match.hasMatch())
        throw EDatabaseError(QStringLiteral("A seed inserts other than the rows its SELECT finds missing: ") + seed);
    if (TSuiteSql::Scalar(db, QStringLiteral("SELECT EXISTS (%1)").arg(match.captured(2))).toBool())
        TSuiteSetupLocks::Exec(db, seed, match.captured(1));
}

// LoginFailures was once keyed by the user name alone, counting for every login at once. Such a
// table goes, and the source creates the current one; its rows come back counted at the login of
// their last failure (rows older still name none, and count nowhere), stamped with the server's
// clock.
const QString kFailuresSetAside = QStringLiteral("cv_login_failures_before");

QString currentFailureTable(const QSqlDatabase& db)
{
    static const QRegularExpression failures(QStringLiteral("^CREATE TABLE IF NOT EXISTS LoginFailures\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : TSuiteSchema::Statements(db, QStringLiteral("EMPMAST")))
        if (failures.match(statement).hasMatch())
            return statement;
    throw EDatabaseError(QStringLiteral("The source of EMPMAST creates no LoginFailures."));
}
} // namespace

QStringList TSuiteSchema::Catalogs()
{
    return TCvConnectionString::SuiteCatalogs();
}

int TSuiteSchema::SourceVersion(const QString& catalog)
{
    static const QRegularExpression versionLine(QStringLiteral("^-- version: (\\d+)"),
                                                QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = versionLine.match(source(catalog));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QStringList TSuiteSchema::Statements(const QSqlDatabase& db, const QString& catalog)
{
    const QString expanded = TCvSqlDialect::For(db).ExpandTypes(source(catalog));
    QStringList statements;
    QString current;
    for (const QString& line : expanded.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statements.append(current.trimmed());
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

QStringList TSuiteSchema::BackEndStatements(const QSqlDatabase& db, const QString& catalog)
{
    if (!TCvSqlDialect::For(db).IsPostgreSQL())
        // Indexes built while the collation folded fewer letters are put back in its order.
        return {QStringLiteral("REINDEX ") + TCvSqlDialect::SQLiteTextCollation()};
    if (catalog.compare(QLatin1String("PERMITS"), Qt::CaseInsensitive) == 0)
        // A last name's beginning typed in the search bar, as the dialect writes its condition.
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS PERMITS_LNAME_FOLDED ON PERMITS "
                               "(lower(LNAME::text) text_pattern_ops)")};
    return {};
}

int TSuiteSchema::InstalledVersion(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool TSuiteSchema::HasColumn(QSqlDatabase& db, const QString& table, const QString& column)
{
    return TSuiteSql::Scalar(db,
                             TCvSqlDialect::For(db).IsPostgreSQL()
                                 ? QStringLiteral("SELECT COUNT(*) FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                                  "AND attname = lower(?) AND NOT attisdropped")
                                 : QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? "
                                                  "COLLATE NOCASE"),
                             {table, column})
               .toInt() > 0;
}

void TSuiteSchema::ReshapeLoginFailures(QSqlDatabase& db)
{
    const QString table = QStringLiteral("LoginFailures");
    if (!HasColumn(db, table, QStringLiteral("UserName")) || HasColumn(db, table, QStringLiteral("LastFailure")))
        return;
    TSuiteSetupLocks::Take(db, table, TSuiteSetupLocks::TMode::lmAccessExclusive);
    const bool named = HasColumn(db, table, QStringLiteral("SessionUser"));
    if (named)
        TSuiteSql::Exec(db,
                        QStringLiteral("CREATE TEMP TABLE %1 AS SELECT SessionUser, UserName, FailedCount, LockedUntil "
                                       "FROM LoginFailures WHERE SessionUser IS NOT NULL")
                            .arg(kFailuresSetAside));
    TSuiteSql::Exec(db, QStringLiteral("DROP TABLE LoginFailures"));
    TSuiteSql::Exec(db, currentFailureTable(db));
    if (named) {
        TSuiteSql::Exec(
            db, TCvSqlDialect::For(db).Translate(
                    QStringLiteral("INSERT INTO LoginFailures (SessionUser, UserName, FailedCount, LockedUntil, "
                                   "LastFailure) SELECT SessionUser, UserName, FailedCount, LockedUntil, GETDATE() "
                                   "FROM %1")
                        .arg(kFailuresSetAside)));
        TSuiteSql::Exec(db, QStringLiteral("DROP TABLE ") + kFailuresSetAside);
    }
}

void TSuiteSchema::Create(QSqlDatabase& db, const QString& catalog)
{
    const int version = SourceVersion(catalog);
    const bool postgres = TCvSqlDialect::For(db).IsPostgreSQL();
    TCvTransaction transaction(db);
    TSuiteSetupLocks::LimitWaits(db);
    TSuiteSql::Exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER NOT NULL)"));
    // On PostgreSQL the failures' table changes in the transaction that replaces the functions
    // writing it (TSuiteInstallation), so that no call meets a table its function does not know.
    if (!postgres && catalog.compare(QLatin1String("EMPMAST"), Qt::CaseInsensitive) == 0)
        ReshapeLoginFailures(db);
    QStringList seeds;
    for (const QString& statement : Statements(db, catalog)) {
        if (isSeed(statement))
            seeds.append(statement);
        else
            layOut(db, statement);
    }
    for (const QString& statement : BackEndStatements(db, catalog))
        layOut(db, statement);
    if (InstalledVersion(db) < version) {
        TSuiteSql::Exec(db, QStringLiteral("DELETE FROM SchemaVersion"));
        TSuiteSql::Exec(db, QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (%1)").arg(version));
    }
    transaction.Commit();
    // After the layout's commit: waiting for a row, setup holds no lock of the layout that a clerk
    // could queue behind, nor one a clerk's transaction could meet in a deadlock.
    for (const QString& seed : seeds)
        writeMissingRows(db, seed);
}
