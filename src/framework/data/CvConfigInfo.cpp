#include "CvConfigInfo.h"

#include "CvExceptions.h"
#include "CvSqlConnector.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
void execOrThrow(QSqlQuery& query)
{
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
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
        query.prepare(QStringLiteral("SELECT ") + fieldName +
                      QStringLiteral(", UseInitial FROM ConnectLib WHERE ProgramID = ?"));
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
    query.prepare(QStringLiteral("SELECT ProgramID FROM ConnectLib ORDER BY ProgramID"));
    execOrThrow(query);
    while (query.next())
        programs.append(query.value(0).toString());
}
