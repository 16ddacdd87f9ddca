#include "SuiteRoutines.h"

#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

// What the suite knows against a person beyond the intelligence flags: warrants from the arrest
// database, field-interview requests and trespass warnings from the records kept in the offense
// database. Each routine runs on any suite connection, reaching the other databases by name, and
// takes the person's number as a bound value.
namespace {
QVariant param(const QVariantMap& params, const QString& name)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0 ||
            it.key().compare(QLatin1Char('@') + name, Qt::CaseInsensitive) == 0)
            return it.value();
    return QVariant();
}

int count(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    return query.value(0).toInt();
}

// Rows of a table naming the person that are in force on the given date (today without one):
// begun on or before it, and not ended before it.
int countInForce(QSqlDatabase& db, const QString& table, const QVariantMap& params)
{
    const QString mniNo = param(params, QStringLiteral("MNINo")).toString().trimmed();
    if (mniNo.isEmpty())
        return 0;
    QDateTime asOf = TField::ToDateTime(param(params, QStringLiteral("AsOf")));
    if (!asOf.isValid())
        asOf = QDateTime::currentDateTime();
    const QVariant day = TCvSqlDialect::ToDatabase(asOf.date());
    return count(db,
                 QStringLiteral("SELECT COUNT(*) FROM offense.%1 WHERE MNINO = ? AND STARTDATE <= ? "
                                "AND (ENDDATE IS NULL OR ENDDATE >= ?) AND COALESCE(CANCELLED, 0) = 0")
                     .arg(table),
                 {mniNo, TCvSqlDialect::ToDatabase(asOf), day});
}
} // namespace

QVariant TSuiteRoutines::CalcWarActInvolvmt(QSqlDatabase& db, QVariantMap& params)
{
    return GetActiveWarrantCountByMNINo(db, params).toInt() > 0 ? 1 : 0;
}

QVariant TSuiteRoutines::GetActiveFieldInterviewRequestCountByMNINo(QSqlDatabase& db, QVariantMap& params)
{
    return countInForce(db, QStringLiteral("FI_REQUEST"), params);
}

QVariant TSuiteRoutines::GetActiveTrespassWarningCountByMNINo(QSqlDatabase& db, QVariantMap& params)
{
    return countInForce(db, QStringLiteral("TRESPASS_WARNING"), params);
}
