/*
 * Turns a database driver into a dialect and renders schema type tokens into the column types of
 * SQLite or PostgreSQL.
 */
#include "CvSqlDialect.h"

TCvSqlDialect TCvSqlDialect::For(const QSqlDatabase& db)
{
    // Only the QPSQL driver counts as PostgreSQL; every other driver is treated as SQLite.
    return TCvSqlDialect(db.driverName() == QLatin1String("QPSQL") ? TCvProvider::PostgreSQL : TCvProvider::SQLite);
}

QString TCvSqlDialect::ExpandTypes(const QString& ddl) const
{
    struct Token
    {
        const char* token;
        const char* sqlite;
        const char* postgres;
    };
    static const Token tokens[] = {
        {"%KEY%", "TEXT COLLATE BINARY", "varchar(22)"},
        {"%TEXT%", "TEXT COLLATE NOCASE", "citext"},
        {"%BIT%", "SMALLINT", "smallint"},
        {"%INT%", "INTEGER", "integer"},
        {"%BIGINT%", "INTEGER", "bigint"},
        {"%FLOAT%", "REAL", "double precision"},
        {"%MONEY%", "NUMERIC", "numeric(19,4)"},
        {"%DATETIME%", "TEXT", "timestamp(3)"},
        {"%BLOB%", "BLOB", "bytea"},
    };
    QString sql = ddl;
    // Each token is replaced everywhere it occurs, with its percent signs. On SQLite, "id %KEY%"
    // becomes "id TEXT COLLATE BINARY"; on PostgreSQL it becomes "id varchar(22)".
    for (const Token& t : tokens)
        sql.replace(QLatin1String(t.token), QLatin1String(IsPostgreSQL() ? t.postgres : t.sqlite));
    return sql;
}
