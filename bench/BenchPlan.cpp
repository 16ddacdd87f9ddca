/*
 * Turns a query into its final SQL and ordered parameter values and, when PR_BENCH_EXPLAIN is set,
 * prints the database's plan for it once per label.
 */
#include "BenchPlan.h"

#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "QueryPlan.h"

#include <QStringList>

#include <cstdio>

namespace BenchPlan {

TStatement StatementOf(TCvMSQuery* query)
{
    QStringList paramOrder;
    // FinalSQL fills paramOrder with the parameter name of each "?" in turn, so Values lines up
    // with the places.
    TStatement statement{query->FinalSQL(&paramOrder), {}};
    for (const QString& name : paramOrder)
        statement.Values.append(query->ParamByName(name).Value);
    return statement;
}

void PrintOnce(TCvMSQuery* query, const QString& label)
{
    // Printed labels persist across calls; with PR_BENCH_EXPLAIN unset the function returns before
    // recording anything.
    static QStringList printed;
    if (printed.contains(label) || !qEnvironmentVariableIsSet("PR_BENCH_EXPLAIN"))
        return;
    printed.append(label);
    const TStatement statement = StatementOf(query);
    const qsizetype where = statement.Sql.indexOf(QStringLiteral("\nWHERE"));
    std::printf("%s:%s\n", qPrintable(label), qPrintable(where < 0 ? statement.Sql : statement.Sql.mid(where)));
    try {
        for (const QString& step : QueryPlan(query->Connection()->Db(), statement.Sql, statement.Values, true))
            std::printf("  %s\n", qPrintable(step));
    } catch (const Exception& error) {
        std::printf("no plan: %s\n", qPrintable(error.Message()));
    }
    std::fflush(stdout);
}

} // namespace BenchPlan
