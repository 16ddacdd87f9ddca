#include "SuiteDemoData.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <QSqlError>
#include <QSqlQuery>

// What the status rules of the details form find against a permit holder beyond the flags the
// name index hands out: the agency's captions of its custom flags, a second custom flag on a few
// persons, and field-interview requests and trespass warnings, some in force and some ended.

namespace {
QStringList personNumbers(TCvSQLDatabase& mni)
{
    QSqlQuery query(mni.Db());
    if (!query.exec(QStringLiteral("SELECT ECSOID FROM MNI ORDER BY ECSOID")))
        throw EDatabaseError(query.lastError().text());
    QStringList numbers;
    while (query.next())
        numbers.append(query.value(0).toString());
    return numbers;
}

QVariant day(const QDate& date)
{
    return date.isValid() ? TCvSqlDialect::ToDatabase(QDateTime(date, QTime())) : QVariant();
}
} // namespace

void TSuiteDemoData::FillStatusNotes() const
{
    const TSuiteInstallation installation(m_base);
    TCvSQLDatabase cfg;
    cfg.SetConnectString(installation.ConnectionString(QStringLiteral("CFG")));
    cfg.ExecSQL(QStringLiteral("INSERT INTO CfgIntel (UniqueKey, I_OTHER01, I_OTHER02, I_OTHER03) VALUES (?, ?, ?, ?)"),
                {NewUniqueKey(), QStringLiteral("Known Informant"), QStringLiteral("Hazmat Handler"), QString()});

    TCvSQLDatabase mni;
    mni.SetConnectString(installation.ConnectionString(QStringLiteral("MNI")));
    const QStringList persons = personNumbers(mni);
    const QDate today = TCvClock::Instance().Today();
    TCvTransaction transaction(mni);
    for (int i = 0; i < persons.size(); ++i) {
        const QString& person = persons.at(i);
        if (i % 23 == 4)
            mni.ExecSQL(QStringLiteral("UPDATE MNI SET I_OTHER02 = 1 WHERE ECSOID = ?"), {person});
        // Requests to interview: open-ended ones in force, and ones that ended last year.
        if (i % 8 == 2 || i % 8 == 6) {
            const bool ended = i % 8 == 6;
            mni.ExecSQL(QStringLiteral("INSERT INTO offense.FI_REQUEST (UNIQUEKEY, MNINO, STARTDATE, ENDDATE, REASON, "
                                       "REQUESTEDBY, CANCELLED) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                        {NewUniqueKey(), person, day(today.addDays(-40 - i)),
                         ended ? day(today.addYears(-1)) : QVariant(),
                         QStringLiteral("Seen near the burglaries on Elm Street"), QStringLiteral("SGT. RIVERA")});
        }
        // Trespass warnings for a place, for a year; one in three was withdrawn.
        if (i % 11 == 5) {
            mni.ExecSQL(QStringLiteral("INSERT INTO offense.TRESPASS_WARNING (UNIQUEKEY, MNINO, STARTDATE, ENDDATE, "
                                       "LOCATION, ISSUEDBY, CANCELLED) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {NewUniqueKey(), person, day(today.addDays(-60)), day(today.addDays(305)),
                         QStringLiteral("SPRINGFIELD MALL"), QStringLiteral("DEP. CHEN"), i % 33 == 5 ? 1 : 0});
        }
    }
    transaction.Commit();
}
