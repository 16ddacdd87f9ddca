#include "SuiteDemoData.h"

#include "CvClock.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <functional>
#include <QList>

// The demo's employees and users, one for each kind of login and rights the program treats
// differently, and their rights in the permits module.
//
//   user        password     employee  rights
//   CLERK       PERMITS2026  2001      everything, juvenile records included
//   OFFICER     BADGE4321    2002      runs the program; adult entertainment FA, taxicab LA, other types XX
//   NOEMPLOYEE  NOLINK2026   (none)    none: no employee to hold rights
//   NORUN       STOPPED55    2004      every permit type, but not the program itself
//   NOTYPES     EMPTY7788    2005      runs the program, no permit type
//   EXPIRED     OLDPASS11    2006      as OFFICER; must choose a new password at the next login
//   WINUSER     WINDOWS99    2007      as OFFICER; logs in as the operating-system user running the demo
//   O'NEIL      IRISH2026    2008      everything but juvenile records
namespace {
const QString kAgency = QStringLiteral("XY");
const QString kSuite = QStringLiteral("KESMO");
const QString kPermits = QStringLiteral("PERMITS");
const QString kAllApps = QStringLiteral("ALL_APPS");
const QString kViewJuvenile = QStringLiteral("VIEWJUV");

const QStringList kProgramSections{QStringLiteral("RUN"), QStringLiteral("CONFIGURE"), QStringLiteral("DELETE"),
                                   QStringLiteral("EXPIRED"), QStringLiteral("DeleteMNILink")};
const QStringList kPermitTypeSections{QStringLiteral("ADULTENTERTAIN"), QStringLiteral("BICYCLES"),
                                      QStringLiteral("CONCEALEDGUN"), QStringLiteral("TAXICAB"),
                                      QStringLiteral("WEAPONPURCHASE")};

struct Right
{
    QString module;
    QString section;
    QString level;
};

struct DemoUser
{
    QString userName;
    QString password;
    QString perNo; // empty: no employee
    QString first;
    QString last;
    QString rank;
    QList<Right> rights;
    bool changeNow = false;
    bool windowsLogin = false;
};

QList<Right> permitRights(const QStringList& sections, const QString& level)
{
    QList<Right> rights;
    for (const QString& section : sections)
        rights.append({kPermits, section, level});
    return rights;
}

QList<Right> fullRights()
{
    return permitRights(kProgramSections, QStringLiteral("FA")) +
           permitRights(kPermitTypeSections, QStringLiteral("FA"));
}

QList<Right> officerRights()
{
    return QList<Right>{{kPermits, QStringLiteral("RUN"), QStringLiteral("FA")},
                        {kPermits, QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")},
                        {kPermits, QStringLiteral("TAXICAB"), QStringLiteral("LA")},
                        {kPermits, QStringLiteral("BICYCLES"), QStringLiteral("XX")},
                        {kPermits, QStringLiteral("CONCEALEDGUN"), QStringLiteral("XX")},
                        {kPermits, QStringLiteral("WEAPONPURCHASE"), QStringLiteral("XX")}};
}

QList<DemoUser> demoUsers()
{
    return {
        {QStringLiteral("CLERK"), QStringLiteral("PERMITS2026"), QStringLiteral("2001"), QStringLiteral("Mary"),
         QStringLiteral("Clerk"), QStringLiteral("CLERK"),
         fullRights() + QList<Right>{{kAllApps, kViewJuvenile, QStringLiteral("FA")}}},
        {QStringLiteral("OFFICER"), QStringLiteral("BADGE4321"), QStringLiteral("2002"), QStringLiteral("John"),
         QStringLiteral("Officer"), QStringLiteral("DEPUTY"), officerRights()},
        {QStringLiteral("NOEMPLOYEE"), QStringLiteral("NOLINK2026"), QString(), QString(), QString(), QString(), {}},
        {QStringLiteral("NORUN"), QStringLiteral("STOPPED55"), QStringLiteral("2004"), QStringLiteral("Nora"),
         QStringLiteral("Runner"), QStringLiteral("DEPUTY"),
         QList<Right>{{kPermits, QStringLiteral("RUN"), QStringLiteral("XX")}} +
             permitRights(kPermitTypeSections, QStringLiteral("FA"))},
        {QStringLiteral("NOTYPES"), QStringLiteral("EMPTY7788"), QStringLiteral("2005"), QStringLiteral("Ned"),
         QStringLiteral("Typeless"), QStringLiteral("DEPUTY"),
         QList<Right>{{kPermits, QStringLiteral("RUN"), QStringLiteral("FA")}}},
        {QStringLiteral("EXPIRED"), QStringLiteral("OLDPASS11"), QStringLiteral("2006"), QStringLiteral("Eve"),
         QStringLiteral("Expiry"), QStringLiteral("DEPUTY"), officerRights(), true},
        {QStringLiteral("WINUSER"), QStringLiteral("WINDOWS99"), QStringLiteral("2007"), QStringLiteral("Will"),
         QStringLiteral("Windows"), QStringLiteral("DEPUTY"), officerRights(), false, true},
        {QStringLiteral("O'NEIL"), QStringLiteral("IRISH2026"), QStringLiteral("2008"), QStringLiteral("Pat"),
         QStringLiteral("O'Neil"), QStringLiteral("SERGEANT"), fullRights()},
    };
}

// Runs fill inside one transaction on the demo installation's database catalog.
void inTransaction(const QString& connectionString, const std::function<void(TCvSQLDatabase&)>& fill)
{
    TCvSQLDatabase db;
    db.SetConnectString(connectionString);
    TCvTransaction transaction(db);
    fill(db);
    transaction.Commit();
}

QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void fillEmployees(TCvSQLDatabase& db, const QList<DemoUser>& users)
{
    // The operating-system user running the demo, as the login reads it.
    const QString windowsUserName = TCvSystemInfo::UserName().left(30);
    int badge = 100;
    for (const DemoUser& user : users) {
        if (!user.perNo.isEmpty()) {
            db.ExecSQL(
                QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, SSN, FNAME, LNAME, NAME, UNIT, RANK, EMPID, "
                               "BADGE_NUMBER, AGENCY, PrimaryAgency, Office_No) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {NewUniqueKey(), user.perNo, QString(QStringLiteral("000-00-") + user.perNo), user.first, user.last,
                 QString(user.last.toUpper() + QStringLiteral(", ") + user.first.toUpper()), QStringLiteral("RECORDS"),
                 user.rank, QString(QLatin1Char('E') + user.perNo), QString::number(++badge), kAgency, kAgency,
                 QString(QStringLiteral("(555) 010-") + user.perNo)});
        }
        QVariantMap params{{QStringLiteral("Password"), user.password}};
        const QVariant hash = TCvStoredRoutines::Call(QStringLiteral("fncv_EncryptPassword"), db.Db(), params);
        db.ExecSQL(QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, WindowsUserName, "
                                  "UseWindowsAuthentication, EncryptedPassword, PwdLastChanged, PwdChangeNow) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {NewUniqueKey(), user.userName, nullIfEmpty(user.perNo),
                    user.windowsLogin ? nullIfEmpty(windowsUserName) : QVariant(), int(user.windowsLogin), hash,
                    TCvSqlDialect::ToDatabase(TCvClock::Instance().Now()), int(user.changeNow)});
    }
}

void fillRights(TCvSQLDatabase& db, const QList<DemoUser>& users)
{
    const QList<QPair<QString, QString>> levels{{QStringLiteral("FA"), QStringLiteral("Full Access")},
                                                {QStringLiteral("LA"), QStringLiteral("Limited Access")},
                                                {QStringLiteral("XX"), QStringLiteral("No Access")}};
    QList<QPair<QString, QString>> sections;
    for (const QString& section : kProgramSections + kPermitTypeSections)
        sections.append({kPermits, section});
    sections.append({kAllApps, kViewJuvenile});
    for (const auto& [module, section] : sections) {
        for (const auto& [level, description] : levels) {
            db.ExecSQL(
                QStringLiteral("INSERT INTO UAMODULES (UniqueKey, SUITE, MODULE, SECTION, LEVEL, MODULEDESC, "
                               "SECTIONDESC, LEVELDESC, AVAILABLE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                {NewUniqueKey(), kSuite, module, section, level,
                 module == kPermits ? QStringLiteral("Permits & Registration") : QStringLiteral("All Applications"),
                 section, description});
        }
    }
    for (const DemoUser& user : users) {
        if (user.perNo.isEmpty())
            continue;
        for (const Right& right : user.rights)
            db.ExecSQL(QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {NewUniqueKey(), kSuite, right.module, right.section, right.level, user.perNo});
    }
}
} // namespace

void TSuiteDemoData::FillUsers() const
{
    const TSuiteInstallation installation(m_base);
    const QList<DemoUser> users = demoUsers();
    inTransaction(installation.ConnectionString(QStringLiteral("EMPMAST")),
                  [&users](TCvSQLDatabase& db) { fillEmployees(db, users); });
    inTransaction(installation.ConnectionString(QStringLiteral("USERACCESS")),
                  [&users](TCvSQLDatabase& db) { fillRights(db, users); });
}
