#pragma once

#include <QString>

class QSqlDatabase;

// The locks setup takes on tables clerks work in, on PostgreSQL (SQLite's transactions lock the
// whole file and need none of this). A lock is asked for without queueing and asked again for a few
// seconds: setup never stands in a table's queue, so no clerk waits behind a lock setup does not
// yet hold, and a clerk who meets setup in a deadlock is never the one the server aborts. When the
// time is up setup gives up, naming the table and the logins that hold it.
class TSuiteSetupLocks
{
public:
    enum class TMode
    {
        lmShare,             // CREATE INDEX
        lmShareRowExclusive, // CREATE TRIGGER
        lmAccessExclusive    // ALTER TABLE, DROP, policies, views
    };

    static constexpr int WaitSeconds = 5;

    // Bounds, for the running transaction, every wait for a lock that Take does not take first.
    static void LimitWaits(QSqlDatabase& db);
    // Takes mode on table (a qualified name, or one the connection's search path finds) in the
    // running transaction; raises EDatabaseError when it stays held past WaitSeconds.
    static void Take(QSqlDatabase& db, const QString& table, TMode mode);
    // Runs sql, whose rows may be held by a clerk's transaction; a wait past WaitSeconds raises
    // EDatabaseError naming table and whoever holds it.
    static void Exec(QSqlDatabase& db, const QString& sql, const QString& table);
};
