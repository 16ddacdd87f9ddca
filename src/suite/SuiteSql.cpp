/*
 * Runs setup's statements on a given connection through one helper that either executes the text
 * as it stands or prepares it and binds each value by position; any failure raises EDatabaseError
 * carrying the server's message and the statement. Exec discards the result, Scalar reads one
 * value and Column collects every row's first value as text.
 */
#include "SuiteSql.h"

#include "CvExceptions.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Without values a statement runs unprepared: Qt's PostgreSQL driver prepares through PREPARE, which
// takes no DDL.
void run(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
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
} // namespace

void TSuiteSql::Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    run(query, sql, values);
}

QVariant TSuiteSql::Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    run(query, sql, values);
    // A statement that returns no row gives an invalid QVariant instead of raising.
    return query.next() ? query.value(0) : QVariant();
}

QStringList TSuiteSql::Column(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    run(query, sql, values);
    QStringList column;
    while (query.next())
        column.append(query.value(0).toString());
    return column;
}
