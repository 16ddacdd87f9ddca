#include "CvTransaction.h"

#include "CvSQLDatabase.h"

#include <QtGlobal>

#include <exception>

TCvTransaction::TCvTransaction(TCvSQLDatabase& connection) : m_connection(&connection)
{
    connection.StartTransaction();
    m_depth = connection.TransactionDepth();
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

bool TCvTransaction::Active() const
{
    // A commit that failed, or a lost session, ended the transaction below this one's depth.
    return !m_ended && m_connection && m_connection->TransactionDepth() >= m_depth;
}

void TCvTransaction::Commit()
{
    if (!Active())
        return;
    m_connection->Commit();
    m_ended = true;
}

void TCvTransaction::Rollback()
{
    if (!Active())
        return;
    m_ended = true;
    m_connection->Rollback();
}
