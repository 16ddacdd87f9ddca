#include "CvConfigInfo.h"

#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
// A statement that cannot even be prepared means a damaged or foreign settings database: the
// error names it, rather than the binding that fails after.
void prepareOrThrow(QSqlQuery& query, const QString& sql, const QSqlDatabase& db, const QString& connectionString)
{
    if (query.prepare(sql))
        return;
    throw EDatabaseError(QStringLiteral("The settings database %1 (%2) cannot be read: %3")
                             .arg(TCvConnectionString(connectionString).InitialCatalog(), db.databaseName(),
                                  TCvServerMessages::WithPlainWords(query.lastError().text())));
}

void execOrThrow(QSqlQuery& query)
{
    if (!query.exec())
        throw EDatabaseError(TCvServerMessages::WithPlainWords(query.lastError().text()));
}
} // namespace

QString TCvConfigInfo::LookupProgramValue(const QString& programId, const QString& fieldName,
                                          const QString& defaultValue)
{
    if (!TCvSqlConnector::IsPlainIdentifier(fieldName))
        throw EDatabaseError(QStringLiteral("Invalid column name \"%1\" for ConnectLib.").arg(fieldName));
    QString result;
    {
        TCvScopedConnection connection(ConnectionString());
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        prepareOrThrow(query,
                       QStringLiteral("SELECT ") + fieldName +
                           QStringLiteral(", UseInitial FROM ConnectLib WHERE ProgramID = ?"),
                       connection.db(), ConnectionString());
        query.addBindValue(programId);
        execOrThrow(query);
        if (query.next())
            result = query.value(1).toInt() != 0 ? defaultValue : query.value(0).toString();
    }
    return result;
}

void TCvConfigInfo::GetProgramList(QStringList& programs)
{
    programs.clear();
    TCvScopedConnection connection(ConnectionString());
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    prepareOrThrow(query, QStringLiteral("SELECT ProgramID FROM ConnectLib ORDER BY ProgramID"), connection.db(),
                   ConnectionString());
    execOrThrow(query);
    while (query.next())
        programs.append(query.value(0).toString());
}
