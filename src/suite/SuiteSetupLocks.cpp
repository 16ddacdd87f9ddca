/*
 * Lets schema setup take table locks on PostgreSQL without holding up sessions already at work,
 * and names who blocks it when it cannot. LimitWaits caps how long statements in the current
 * transaction wait for a lock. Take polls for an explicit table lock with NOWAIT until WaitSeconds
 * pass. Exec runs one statement under that cap. When either gives up, giveUp raises EDatabaseError
 * naming the table with its schema and the logins whose sessions hold conflicting locks; on SQLite
 * LimitWaits and Take do nothing.
 */
#include "SuiteSetupLocks.h"

#include "CvExceptions.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "SuiteSql.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

namespace {
constexpr int kRetryMilliseconds = 50;
// PostgreSQL's SQLSTATE lock_not_available, raised both by a LOCK ... NOWAIT that finds the table
// held and by a statement whose lock_timeout ran out; only this error leads to a retry or to
// giveUp.
const QString kLockNotAvailable = QStringLiteral("55P03");

bool isPostgreSQL(const QSqlDatabase& db)
{
    return TCvSqlDialect::For(db).IsPostgreSQL();
}

QString modeName(TSuiteSetupLocks::TMode mode)
{
    // Only SHARE and SHARE ROW EXCLUSIVE are spelled out; ACCESS EXCLUSIVE, and any value outside
    // the switch, falls through to the last return.
    switch (mode) {
    case TSuiteSetupLocks::TMode::lmShare:
        return QStringLiteral("SHARE");
    case TSuiteSetupLocks::TMode::lmShareRowExclusive:
        return QStringLiteral("SHARE ROW EXCLUSIVE");
    case TSuiteSetupLocks::TMode::lmAccessExclusive:
        break;
    }
    return QStringLiteral("ACCESS EXCLUSIVE");
}

// The modes of pg_locks that stand in the way of mode: every mode but the plain reader's, and for
// a SHARE lock not the row readers' nor another SHARE either.
QStringList conflictingModes(TSuiteSetupLocks::TMode mode)
{
    // A worked count: lmShare gets these 5 modes, lmShareRowExclusive 6 with ShareLock, and
    // lmAccessExclusive all 8.
    QStringList modes{QStringLiteral("RowExclusiveLock"), QStringLiteral("ShareUpdateExclusiveLock"),
                      QStringLiteral("ShareRowExclusiveLock"), QStringLiteral("ExclusiveLock"),
                      QStringLiteral("AccessExclusiveLock")};
    if (mode == TSuiteSetupLocks::TMode::lmShare)
        return modes;
    modes << QStringLiteral("ShareLock");
    if (mode == TSuiteSetupLocks::TMode::lmAccessExclusive)
        modes << QStringLiteral("RowShareLock") << QStringLiteral("AccessShareLock");
    return modes;
}

// The logins whose sessions hold one of modes on table, each with its session's process, so that
// the administrator knows whose session to end. The server names every session's login to every
// role; a lock let go meanwhile names nobody.
QString holders(QSqlDatabase& db, const QString& table, const QStringList& modes)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT a.usename, a.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                 "WHERE l.locktype = 'relation' AND l.relation = to_regclass(?) AND l.granted "
                                 "AND l.pid <> pg_backend_pid() AND l.mode IN ('%1') "
                                 "GROUP BY a.usename, a.pid ORDER BY a.usename, a.pid")
                      .arg(modes.join(QStringLiteral("', '"))));
    query.addBindValue(table);
    QStringList names;
    // A failed lookup leaves names empty, as does a lock let go before this query, so the message
    // falls back to "another session".
    if (query.exec())
        while (query.next())
            names << QStringLiteral("%1 (session %2)").arg(query.value(0).toString(), query.value(1).toString());
    if (names.isEmpty())
        return QStringLiteral("another session");
    // For three holders this gives "the logins a (session 1), b (session 2) and c (session 3)";
    // for one, "the login a (session 1)".
    const QString last = names.takeLast();
    return (names.isEmpty() ? QStringLiteral("the login ") : QStringLiteral("the logins ")) +
           (names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
}

QString qualifiedName(QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT n.nspname || '.' || c.relname FROM pg_class c "
                                 "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = to_regclass(?)"));
    query.addBindValue(table);
    // Falls back to the name as given when the server does not resolve it.
    return query.exec() && query.next() ? query.value(0).toString() : table;
}

[[noreturn]] void giveUp(QSqlDatabase& db, const QString& table, const QStringList& modes)
{
    throw EDatabaseError(QStringLiteral("Setup waited %1 seconds for the table %2, which %3 holds in a transaction "
                                        "still open, and gave up; this step changed nothing. Run setup again once "
                                        "that work is saved, or end that session.")
                             .arg(TSuiteSetupLocks::WaitSeconds)
                             .arg(qualifiedName(db, table), holders(db, table, modes)));
}
} // namespace

void TSuiteSetupLocks::LimitWaits(QSqlDatabase& db)
{
    if (!isPostgreSQL(db))
        return;
    // SET LOCAL lasts only until the current transaction ends, so the cap covers just the caller's
    // transaction; a wait past it fails with 55P03.
    TSuiteSql::Exec(db, QStringLiteral("SET LOCAL lock_timeout = '%1s'").arg(WaitSeconds));
}

void TSuiteSetupLocks::Take(QSqlDatabase& db, const QString& table, TMode mode)
{
    if (!isPostgreSQL(db))
        return;
    // Checked only after a failed attempt, so at least one attempt is made however short the wait.
    const QDeadlineTimer deadline(WaitSeconds * 1000);
    for (;;) {
        {
            TCvTransaction attempt(db);
            QSqlQuery lock(db);
            // NOWAIT fails at once instead of queueing; a LOCK left waiting in PostgreSQL's queue
            // would make later conflicting requests, such as clerks' reads, wait behind it.
            if (lock.exec(QStringLiteral("LOCK TABLE %1 IN %2 MODE NOWAIT").arg(table, modeName(mode)))) {
                attempt.Commit();
                return;
            }
            if (lock.lastError().nativeErrorCode() != kLockNotAvailable)
                throw EDatabaseError(lock.lastError().text());
        }
        if (deadline.hasExpired())
            giveUp(db, table, conflictingModes(mode));
        QThread::msleep(kRetryMilliseconds);
    }
}

void TSuiteSetupLocks::Exec(QSqlDatabase& db, const QString& sql, const QString& table)
{
    TCvTransaction transaction(db);
    LimitWaits(db);
    QSqlQuery query(db);
    if (query.exec(sql)) {
        transaction.Commit();
        return;
    }
    const QSqlError error = query.lastError();
    if (error.nativeErrorCode() != kLockNotAvailable)
        throw EDatabaseError(error.text() + QStringLiteral("\nSQL: ") + sql);
    // On PostgreSQL the failed statement leaves the transaction aborted, so it is rolled back
    // before giveUp runs its own queries on this connection.
    transaction.Rollback();
    // A row is held by whoever writes the table, or reads it to write.
    QStringList writers = conflictingModes(TMode::lmAccessExclusive);
    // Plain readers' AccessShareLock takes no row lock, so those sessions are not named; seven
    // modes remain.
    writers.removeOne(QStringLiteral("AccessShareLock"));
    giveUp(db, table, writers);
}
