#include "SuiteRoutines.h"

#include "CvExceptions.h"

#include <QSqlError>
#include <QSqlQuery>

// A person's active warrants are the arrest database's rows that name the person with show code
// "S", the rows that set the name index's active-warrant flag. The routine runs on any suite
// connection: the arrest database is reached by name, as on one server.
QVariant TSuiteRoutines::GetActiveWarrantCountByMNINo(QSqlDatabase& db, QVariantMap& params)
{
    QVariant mniNo;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (it.key().compare(QLatin1String("MNINo"), Qt::CaseInsensitive) == 0 ||
            it.key().compare(QLatin1String("@MNINo"), Qt::CaseInsensitive) == 0)
            mniNo = it.value();
    if (mniNo.isNull() || mniNo.toString().trimmed().isEmpty())
        return 0;
    QSqlQuery query(db);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM arrest.ARR_PER WHERE ECSOID = ? AND SHOWCODE = 'S'");
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    query.addBindValue(mniNo.toString().trimmed());
    if (!query.exec() || !query.next())
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    return query.value(0).toInt();
}
