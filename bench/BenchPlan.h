#pragma once

#include <QString>
#include <QVariantList>

class TCvMSQuery;

// How the benchmarks show the plans of the statements they measure (PR_BENCH_EXPLAIN).
namespace BenchPlan {

// A query's statement as it runs: the final SQL and the values of its "?" places in order.
struct TStatement
{
    QString Sql;
    QVariantList Values;
};
TStatement StatementOf(TCvMSQuery* query);

// With PR_BENCH_EXPLAIN set, prints once per label the statement's condition and how the database
// runs it (PostgreSQL also runs it and tells where the time went).
void PrintOnce(TCvMSQuery* query, const QString& label);

} // namespace BenchPlan
