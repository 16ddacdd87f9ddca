/*
 * Reads per-program settings and the program list from the ConnectLib table of the configuration
 * database. Each call opens its own uniquely named connection through ConfigConnection, whose
 * destructor closes it even when a query throws. Failed statements become EDatabaseError.
 */
#include "CvConfigInfo.h"

#include "CvExceptions.h"
#include "CvSqlConnector.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// Opens the configuration database for one lookup and closes it again, also on failure.
class ConfigConnection
{
public:
    // Each lookup gets a new connection name, so no two lookups share one connection.
    explicit ConfigConnection(const QString& connectionString)
        : m_name(TCvSqlConnector::UniqueConnectionName(QStringLiteral("ConnectLib")))
    {
        m_db = TCvSqlConnector::Open(connectionString, m_name);
    }
    ~ConfigConnection()
    {
        // Drops this object's handle before the named connection is closed, so no copy of the
        // connection is still held at that moment.
        m_db = QSqlDatabase();
        TCvSqlConnector::Close(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

void execOrThrow(QSqlQuery& query)
{
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
}
} // namespace

QString TCvConfigInfo::LookupProgramValue(const QString& programId, const QString& fieldName,
                                          const QString& defaultValue)
{
    // The column name is spliced into the statement text because a column cannot be a bound
    // parameter, so only names that pass IsPlainIdentifier get that far.
    if (!TCvSqlConnector::IsPlainIdentifier(fieldName))
        throw EDatabaseError(QStringLiteral("Invalid column name \"%1\" for ConnectLib.").arg(fieldName));
    QString result;
    {
        ConfigConnection connection(ConnectionString());
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT ") + fieldName +
                      QStringLiteral(", UseInitial FROM ConnectLib WHERE ProgramID = ?"));
        query.addBindValue(programId);
        execOrThrow(query);
        // A nonzero UseInitial yields defaultValue instead of the stored value. When no row has
        // the ProgramID, the result stays an empty string, not defaultValue.
        if (query.next())
            result = query.value(1).toInt() != 0 ? defaultValue : query.value(0).toString();
    }
    return result;
}

void TCvConfigInfo::GetProgramList(QStringList& programs)
{
    // Cleared first, so the list is empty if opening or executing throws.
    programs.clear();
    ConfigConnection connection(ConnectionString());
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ProgramID FROM ConnectLib ORDER BY ProgramID"));
    execOrThrow(query);
    while (query.next())
        programs.append(query.value(0).toString());
}
