#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Creates the tables of the suite's databases on either back end from one SQL source per
// database (schema/<CATALOG>.sql), and records the schema version that was applied.
class TSuiteSchema
{
public:
    // Every suite database this program's connections name.
    static QStringList Catalogs();
    // The version the source of a catalog declares in its "-- version: N" line.
    static int SourceVersion(const QString& catalog);
    // The version a database holds; 0 for a database without the version table.
    static int InstalledVersion(QSqlDatabase& db);
    // Whether a table (schema.table on PostgreSQL, or one the search path finds) has a column; false
    // for a missing table. Names compare without regard to case.
    static bool HasColumn(QSqlDatabase& db, const QString& table, const QString& column);
    // Creates what is missing, brings a table an older source made in another shape to the current
    // one (keeping the rows that still mean something), and records the version; then, in a
    // transaction of its own, writes the source's seed rows that are missing, and no other. Raises
    // EDatabaseError on failure.
    static void Create(QSqlDatabase& db, const QString& catalog);
    // An EMPMAST whose LoginFailures counts wrong passwords per user name alone gets the current
    // table, in the caller's transaction; on PostgreSQL setup calls it in the transaction that
    // replaces the server functions, Create on SQLite.
    static void ReshapeLoginFailures(QSqlDatabase& db);
    // The statements of a catalog's source, split at ";" line ends, with the types expanded.
    static QStringList Statements(const QSqlDatabase& db, const QString& catalog);
    // What one back end adds after them: SQLite's text indexes rebuilt in the collation's order,
    // PostgreSQL's indexes over expressions SQLite does not know.
    static QStringList BackEndStatements(const QSqlDatabase& db, const QString& catalog);
};
