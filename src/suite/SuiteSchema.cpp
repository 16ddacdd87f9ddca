#include "SuiteSchema.h"

#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"

#include <QDateTime>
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

void exec(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query(db);
    // PostgreSQL prepares no DDL: a statement without values runs as it stands.
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done)
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
}

bool differs(QSqlDatabase& db, const QString& viewName, const QString& query)
{
    exec(db, QStringLiteral("CREATE TEMPORARY VIEW cv_view_probe AS ") + query);
    QSqlQuery compare(db);
    compare.prepare(QStringLiteral("SELECT pg_get_viewdef('cv_view_probe'::regclass) IS DISTINCT FROM "
                                   "pg_get_viewdef(to_regclass(?))"));
    compare.addBindValue(viewName);
    if (!compare.exec() || !compare.next())
        throw EDatabaseError(compare.lastError().text());
    const bool result = compare.value(0).toBool();
    compare.finish();
    exec(db, QStringLiteral("DROP VIEW cv_view_probe"));
    return result;
}

// PostgreSQL replaces a view in place, keeping the rights setup gave it, and only when its query
// changed: replacing it waits for every session reading it, and holds back every reader that comes
// after. SQLite must drop it first. Empty: nothing to run.
QString forBackEnd(QSqlDatabase& db, const QString& statement)
{
    if (!TCvSqlDialect::For(db).IsPostgreSQL())
        return statement;
    if (statement.startsWith(QLatin1String("DROP VIEW IF EXISTS "), Qt::CaseInsensitive))
        return QString();
    static const QRegularExpression createView(QStringLiteral("^CREATE VIEW\\s+(\\w+)\\s+AS\\s+(.*?);?$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch view = createView.match(statement);
    if (!view.hasMatch())
        return statement;
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
    exists.addBindValue(view.captured(1));
    if (!exists.exec() || !exists.next())
        throw EDatabaseError(exists.lastError().text());
    if (exists.value(0).toBool() && !differs(db, view.captured(1), view.captured(2)))
        return QString();
    return QStringLiteral("CREATE OR REPLACE VIEW %1 AS %2").arg(view.captured(1), view.captured(2));
}

// LoginFailures was once keyed by the user name alone, counting for every login at once. Such a
// table goes before the source creates the current one; its rows come back counted at the login of
// their last failure (rows older still name none, and count nowhere). Returns whether rows were
// set aside, in a temporary table, for bringBackLoginFailures.
const QString kFailuresSetAside = QStringLiteral("cv_login_failures_before");

bool setAsideOldLoginFailures(QSqlDatabase& db, const QString& catalog)
{
    const QString table = QStringLiteral("LoginFailures");
    if (catalog.compare(QLatin1String("EMPMAST"), Qt::CaseInsensitive) != 0 ||
        !TSuiteSchema::HasColumn(db, table, QStringLiteral("UserName")) ||
        TSuiteSchema::HasColumn(db, table, QStringLiteral("LastFailure")))
        return false;
    const bool named = TSuiteSchema::HasColumn(db, table, QStringLiteral("SessionUser"));
    if (named)
        exec(db, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT SessionUser, UserName, FailedCount, LockedUntil "
                                "FROM LoginFailures WHERE SessionUser IS NOT NULL")
                     .arg(kFailuresSetAside));
    exec(db, QStringLiteral("DROP TABLE LoginFailures"));
    return named;
}

void bringBackLoginFailures(QSqlDatabase& db)
{
    exec(db,
         QStringLiteral("INSERT INTO LoginFailures (SessionUser, UserName, FailedCount, LockedUntil, LastFailure) "
                        "SELECT SessionUser, UserName, FailedCount, LockedUntil, ? FROM %1")
             .arg(kFailuresSetAside),
         {TCvSqlDialect::ToDatabase(QDateTime::currentDateTime())});
    exec(db, QStringLiteral("DROP TABLE ") + kFailuresSetAside);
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
    QSqlQuery query(db);
    query.prepare(TCvSqlDialect::For(db).IsPostgreSQL()
                      ? QStringLiteral("SELECT COUNT(*) FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                       "AND attname = lower(?) AND NOT attisdropped")
                      : QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"));
    query.addBindValue(table);
    query.addBindValue(column);
    if (!query.exec() || !query.next())
        throw EDatabaseError(query.lastError().text());
    return query.value(0).toInt() > 0;
}

void TSuiteSchema::Create(QSqlDatabase& db, const QString& catalog)
{
    const int version = SourceVersion(catalog);
    TCvTransaction transaction(db);
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER NOT NULL)"));
    const bool failuresSetAside = setAsideOldLoginFailures(db, catalog);
    for (const QString& statement : Statements(db, catalog))
        if (const QString sql = forBackEnd(db, statement); !sql.isEmpty())
            exec(db, sql);
    for (const QString& statement : BackEndStatements(db, catalog))
        exec(db, statement);
    if (failuresSetAside)
        bringBackLoginFailures(db);
    if (InstalledVersion(db) < version) {
        exec(db, QStringLiteral("DELETE FROM SchemaVersion"));
        exec(db, QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (%1)").arg(version));
    }
    transaction.Commit();
}
