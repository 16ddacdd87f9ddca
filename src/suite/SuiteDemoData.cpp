/*
 * Writes the demo rows into a freshly created installation and describes the demo to whoever tries
 * it. Fill first commits the agency row to CFG, then runs each module's filler in a fixed order.
 * Summary and IndexNumber are static and need no database. kAgency ties the agency row, the login
 * summary and every index number to one agency code.
 */
#include "SuiteDemoData.h"

#include "CvClock.h"
#include "CvSQLDatabase.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

namespace {
const QString kAgency = QStringLiteral("XY");
// This year and the five before it: the demo's oldest permits are concealed-handgun licences
// issued five years ago.
const int kNumberYears = 6;
} // namespace

void TSuiteDemoData::Fill() const
{
    TCvSQLDatabase cfg;
    // The CFG catalog of the installation that m_base names.
    cfg.SetConnectString(TSuiteInstallation(m_base).ConnectionString(QStringLiteral("CFG")));
    {
        TCvTransaction transaction(cfg);
        // "PRIMARY" is quoted because it is a reserved word in SQL, and is set to 1 for this
        // agency.
        cfg.ExecSQL(
            QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\", ORG_COUNTY, ORG_STATE, "
                           "ORG_STATEA, ORG_HEAD, ORG_TITLE, ORG_ADD, ORG_CITY, ORG_ZIP, ORG_PHONE, ORI) "
                           "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), kAgency, QStringLiteral("Demo County Sheriff's Office"), QStringLiteral("Demo County"),
             QStringLiteral("Texas"), QStringLiteral("TX"), QStringLiteral("Pat O'Neil"), QStringLiteral("Sheriff"),
             QStringLiteral("100 Main Street"), QStringLiteral("Springfield"), QStringLiteral("75001"),
             QStringLiteral("(555) 010-0100"), QStringLiteral("TX0000000")});
        // The agency row is committed on its own, before any module's rows are written.
        transaction.Commit();
    }
    FillUsers();
    FillNames();
    FillDetails();
    FillPermits();
    FillPickers();
    FillAttachments();
    FillReports();
    FillStatusNotes();
}

QString TSuiteDemoData::Summary()
{
    // %1 takes kAgency, the same code written to ORG_ABBREV.
    return QStringLiteral("Demo agency: %1 (Demo County Sheriff's Office)\n"
                          "Demo logins (user / password, typed in upper case):\n"
                          "  CLERK      / PERMITS2026  full rights on every permit type\n"
                          "  OFFICER    / BADGE4321    adult entertainment (full), taxicab (view), no other types\n"
                          "  EXPIRED    / OLDPASS11    as OFFICER; must change the password at login\n"
                          "  O'NEIL     / IRISH2026    full rights, no juvenile records\n"
                          "  NOTYPES    / EMPTY7788    may run the program but sees no permit type\n"
                          "  NORUN      / STOPPED55    refused: no right to run the program\n"
                          "  NOEMPLOYEE / NOLINK2026   refused: not linked to an employee\n"
                          "  WINUSER    / WINDOWS99    logs in without a dialog when [UserAccess] "
                          "UseWindowsAuthentication=1 in Corvane.ini")
        .arg(kAgency);
}

QString TSuiteDemoData::IndexNumber(const QString& type, int index)
{
    // index % 6 steps back that many years from this year, so indexes 0 to 5 cover this year and
    // the five before it.
    const int year = TCvClock::Instance().Today().year() - index % kNumberYears;
    // The year is cut to two digits. index / 6 + 1 is the sequence within that year, so index 7 is
    // one year back with sequence 000002.
    return kAgency + QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')) + type +
           QStringLiteral("%1").arg(index / kNumberYears + 1, 6, 10, QLatin1Char('0'));
}
