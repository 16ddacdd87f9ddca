/*
 * Returns the database's plan for a statement: each value is spliced into its "?" as a
 * driver-formatted literal, then the driver's EXPLAIN form runs and yields one string per row.
 */
#include "QueryPlan.h"

#include "CvExceptions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

QStringList QueryPlan(QSqlDatabase& db, const QString& sql, const QVariantList& values, bool analyze)
{
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    QString statement = sql;
    qsizetype at = 0;
    for (const QVariant& value : values) {
        at = statement.indexOf(QLatin1Char('?'), at);
        if (at < 0)
            break;
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        const QString literal = db.driver()->formatValue(field);
        statement.replace(at, 1, literal);
        // Searching resumes after the literal, so a "?" inside a spliced string such as 'a?b' is
        // never taken as a place; values left over once no "?" remains are ignored.
        at += literal.size();
    }
    const QString explain = postgres
                                ? (analyze ? QStringLiteral("EXPLAIN (ANALYZE, BUFFERS) ") : QStringLiteral("EXPLAIN "))
                                : QStringLiteral("EXPLAIN QUERY PLAN ");
    QSqlQuery plan(db);
    if (!plan.exec(explain + statement))
        throw EDatabaseError(plan.lastError().text());
    QStringList steps;
    // SQLite puts the step's text in the fourth column; PostgreSQL returns only one.
    while (plan.next())
        steps << plan.value(postgres ? 0 : 3).toString();
    return steps;
}
