#include "CvTransaction.h"

#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSqlSession.h"

#include <exception>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>

namespace {
// A bare connection's depth lives on its driver, which every copy of the connection shares.
constexpr const char* kDepthProperty = "cvTransactionDepth";

int bareDepth(const QSqlDatabase& db)
{
    return db.driver() ? db.driver()->property(kDepthProperty).toInt() : 0;
}

void setBareDepth(const QSqlDatabase& db, int depth)
{
    if (db.driver())
        db.driver()->setProperty(kDepthProperty, depth);
}

QString savepoint(int depth)
{
    return QStringLiteral("cv_bare_") + QString::number(depth);
}

void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
}

} // namespace

TCvTransaction::TCvTransaction(TCvSQLDatabase& connection) : m_connection(&connection)
{
    connection.StartTransaction();
    m_depth = connection.TransactionDepth();
}

TCvTransaction::TCvTransaction(QSqlDatabase& db) : m_db(db)
{
    // A connection closed since keeps no transaction.
    const int outer = db.isOpen() ? bareDepth(db) : 0;
    if (outer > 0)
        exec(db, QStringLiteral("SAVEPOINT ") + savepoint(outer));
    else
        // SQLite takes the write lock at once, so a transaction never fails halfway for a writer
        // that came in between.
        exec(db, TCvSqlDialect::For(db).IsPostgreSQL() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    m_depth = outer + 1;
    setBareDepth(db, m_depth);
}

TCvTransaction::~TCvTransaction()
{
    try {
        Rollback();
    } catch (const std::exception& error) {
        qWarning("A transaction could not be rolled back: %s", error.what());
    } catch (...) {
        qWarning("A transaction could not be rolled back.");
    }
}

int TCvTransaction::Depth() const
{
    if (m_db.isValid())
        return m_db.isOpen() ? bareDepth(m_db) : 0;
    return m_connection ? m_connection->TransactionDepth() : 0;
}

bool TCvTransaction::Active() const
{
    // A commit that failed, or a lost session, ended the transaction below this one's depth.
    return !m_ended && Depth() >= m_depth;
}

void TCvTransaction::Commit()
{
    if (!Active())
        return;
    m_ended = true;
    if (m_db.isValid())
        EndOnBareConnection(true);
    else
        m_connection->Commit();
}

void TCvTransaction::Rollback()
{
    if (!Active())
        return;
    m_ended = true;
    if (m_db.isValid())
        EndOnBareConnection(false);
    else
        m_connection->Rollback();
}

void TCvTransaction::EndOnBareConnection(bool keep)
{
    setBareDepth(m_db, m_depth - 1);
    if (m_depth > 1) {
        const QString name = savepoint(m_depth - 1);
        if (!keep)
            exec(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        exec(m_db, QStringLiteral("RELEASE SAVEPOINT ") + name);
        return;
    }
    if (!keep) {
        exec(m_db, QStringLiteral("ROLLBACK"));
        return;
    }
    QSqlQuery commit(m_db);
    if (commit.exec(QStringLiteral("COMMIT"))) {
        if (!TCvSqlSession::CommitRolledBack(commit))
            return;
        throw EDatabaseError(QStringLiteral("The changes could not be saved and were undone: a statement of the "
                                            "transaction had failed."));
    }
    // SQLite keeps a transaction open when its COMMIT fails; nothing of it may stay pending.
    const QString error = commit.lastError().text();
    QSqlQuery rollback(m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    throw EDatabaseError(QStringLiteral("The changes could not be saved and were undone: ") + error);
}
