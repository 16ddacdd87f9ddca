#pragma once

#include <QStringList>
#include <QVariantList>

class QSqlDatabase;

// How the database runs `sql` with `values` for its "?" places, one line per step: SQLite's
// EXPLAIN QUERY PLAN, PostgreSQL's EXPLAIN (with `analyze`, also run, with times and buffers).
// PostgreSQL prepares no EXPLAIN, so the values go in as the driver writes them. Raises
// EDatabaseError when the database refuses.
QStringList QueryPlan(QSqlDatabase& db, const QString& sql, const QVariantList& values, bool analyze = false);
