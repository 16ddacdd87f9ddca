#include "SuiteDemoData.h"

#include "CvSystemInfo.h"
#include "SuiteUsers.h"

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
const QString kAllApps = QStringLiteral("ALL_APPS");
const QString kViewJuvenile = QStringLiteral("VIEWJUV");

struct DemoUser
{
    TSuiteUser user;
    TSuiteEmployee employee; // no PerNo: no employee
    QList<TSuiteRight> rights;
};

TSuiteEmployee employee(const QString& perNo, const QString& first, const QString& last, const QString& rank)
{
    static int badge = 100;
    return {perNo,
            first,
            last,
            QStringLiteral("XY"),
            rank,
            QStringLiteral("RECORDS"),
            QStringLiteral("000-00-") + perNo,
            QLatin1Char('E') + perNo,
            QString::number(++badge),
            QStringLiteral("(555) 010-") + perNo};
}

TSuiteUser user(const QString& name, const QString& password, const QString& perNo = QString(),
                const QString& windowsUserName = QString(), bool changeNow = false)
{
    TSuiteUser user;
    user.UserName = name;
    user.Password = password;
    user.PerNo = perNo;
    user.WindowsUserName = windowsUserName;
    user.ChangeNow = changeNow;
    return user;
}

QList<TSuiteRight> officerRights()
{
    return TSuiteUsers::RightsAt({QStringLiteral("RUN"), QStringLiteral("ADULTENTERTAIN")}, QStringLiteral("FA")) +
           TSuiteUsers::RightsAt({QStringLiteral("TAXICAB")}, QStringLiteral("LA")) +
           TSuiteUsers::RightsAt(
               {QStringLiteral("BICYCLES"), QStringLiteral("CONCEALEDGUN"), QStringLiteral("WEAPONPURCHASE")},
               QStringLiteral("XX"));
}

QList<DemoUser> demoUsers()
{
    // The operating-system user running the demo, as the login reads it.
    const QString windowsUserName = TCvSystemInfo::UserName().left(30);
    const QList<TSuiteRight> full = TSuiteUsers::FullRights();
    return {
        {user(QStringLiteral("CLERK"), QStringLiteral("PERMITS2026"), QStringLiteral("2001")),
         employee(QStringLiteral("2001"), QStringLiteral("Mary"), QStringLiteral("Clerk"), QStringLiteral("CLERK")),
         full + QList<TSuiteRight>{{kAllApps, kViewJuvenile, QStringLiteral("FA")}}},
        {user(QStringLiteral("OFFICER"), QStringLiteral("BADGE4321"), QStringLiteral("2002")),
         employee(QStringLiteral("2002"), QStringLiteral("John"), QStringLiteral("Officer"), QStringLiteral("DEPUTY")),
         officerRights()},
        {user(QStringLiteral("NOEMPLOYEE"), QStringLiteral("NOLINK2026")), {}, {}},
        {user(QStringLiteral("NORUN"), QStringLiteral("STOPPED55"), QStringLiteral("2004")),
         employee(QStringLiteral("2004"), QStringLiteral("Nora"), QStringLiteral("Runner"), QStringLiteral("DEPUTY")),
         TSuiteUsers::RightsAt({QStringLiteral("RUN")}, QStringLiteral("XX")) +
             TSuiteUsers::RightsAt(TSuiteUsers::PermitTypeSections(), QStringLiteral("FA"))},
        {user(QStringLiteral("NOTYPES"), QStringLiteral("EMPTY7788"), QStringLiteral("2005")),
         employee(QStringLiteral("2005"), QStringLiteral("Ned"), QStringLiteral("Typeless"), QStringLiteral("DEPUTY")),
         TSuiteUsers::RightsAt({QStringLiteral("RUN")}, QStringLiteral("FA"))},
        {user(QStringLiteral("EXPIRED"), QStringLiteral("OLDPASS11"), QStringLiteral("2006"), QString(), true),
         employee(QStringLiteral("2006"), QStringLiteral("Eve"), QStringLiteral("Expiry"), QStringLiteral("DEPUTY")),
         officerRights()},
        {user(QStringLiteral("WINUSER"), QStringLiteral("WINDOWS99"), QStringLiteral("2007"), windowsUserName),
         employee(QStringLiteral("2007"), QStringLiteral("Will"), QStringLiteral("Windows"), QStringLiteral("DEPUTY")),
         officerRights()},
        {user(QStringLiteral("O'NEIL"), QStringLiteral("IRISH2026"), QStringLiteral("2008")),
         employee(QStringLiteral("2008"), QStringLiteral("Pat"), QStringLiteral("O'Neil"), QStringLiteral("SERGEANT")),
         full},
    };
}
} // namespace

void TSuiteDemoData::FillUsers() const
{
    const TSuiteUsers users(m_base);
    users.AddAccessLevels({{kAllApps, kViewJuvenile}});
    for (const DemoUser& demo : demoUsers()) {
        if (!demo.employee.PerNo.isEmpty()) {
            users.AddEmployee(demo.employee);
            users.SetRights(demo.employee.PerNo, demo.rights);
        }
        users.AddUser(demo.user);
    }
}
