#pragma once

#include <QPointer>
#include <QSqlDatabase>

class TCvSQLDatabase;

// A transaction that lasts as long as the object: begun when it is made, committed only by
// Commit, rolled back when the object goes out of scope without it (an exception on the way, an
// early return). Inside a running transaction it is a savepoint, so its rollback undoes only its
// own work and the outer transaction goes on.
//
//     TCvTransaction transaction(*connection);
//     ... writes ...
//     transaction.Commit();
class TCvTransaction
{
public:
    explicit TCvTransaction(TCvSQLDatabase& connection);
    // The same on a bare Qt connection (setup's, which works below the program's sessions): guards
    // made on any copy of one connection nest as savepoints.
    explicit TCvTransaction(QSqlDatabase& db);
    // Rolls back what was not committed; a failed rollback is logged, never thrown.
    ~TCvTransaction();
    TCvTransaction(const TCvTransaction&) = delete;
    TCvTransaction& operator=(const TCvTransaction&) = delete;

    // Keeps the work (a savepoint's for the outer transaction to commit). A commit that fails
    // raises, and the work is undone.
    void Commit();
    // Undoes the work now rather than at the end of the scope.
    void Rollback();
    // Begun and neither committed nor rolled back (a lost session ends it too).
    bool Active() const;

private:
    int Depth() const;
    // Commits (keep) or rolls back a guard on a bare connection: its savepoint when nested.
    void EndOnBareConnection(bool keep);

    QPointer<TCvSQLDatabase> m_connection;
    QSqlDatabase m_db; // valid for a guard on a bare connection
    int m_depth = 0;   // the connection's transaction depth while this one is the innermost
    bool m_ended = false;
};
