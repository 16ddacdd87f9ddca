#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TCvSQLDatabase;

// One right of the suite's access levels: a person holds LEVEL ("FA" full, "LA" limited, that is
// view only, "XX" none) in SECTION of MODULE.
struct TSuiteRight
{
    QString Module;
    QString Section;
    QString Level;
};

// An employee as the users of the program need one; empty texts are stored as NULL.
struct TSuiteEmployee
{
    QString PerNo;
    QString FirstName;
    QString LastName;
    QString Agency; // the primary agency: the one whose permits the person's rights fully cover
    QString Rank;
    QString Unit;
    QString Ssn;
    QString EmpId;
    QString Badge;
    QString OfficeNo;
};

struct TSuiteUser
{
    QString UserName;
    QString Password;
    QString PerNo; // empty: not linked to an employee
    QString WindowsUserName;
    bool ChangeNow = false;
    QString DbRole; // PostgreSQL: the login that may change the user's password
};

// The program's users, their employees, agencies and rights in an installation: what setup does
// for an administrator and the demo does for its logins. User names and passwords are kept as the
// login dialog sends them, in upper case.
class TSuiteUsers
{
public:
    // base: the installation's connection string without "Initial Catalog", with the owner's login.
    explicit TSuiteUsers(const QString& base) : m_base(base) {}

    static const QString Suite;
    static const QString PermitsModule;
    // Every section of the program's module: the program itself and each permit type.
    static QStringList ProgramSections();
    static QStringList PermitTypeSections();
    // One level in each of sections of the program's module.
    static QList<TSuiteRight> RightsAt(const QStringList& sections, const QString& level);
    // Everything in the program at full access.
    static QList<TSuiteRight> FullRights();
    // Runs the program and views every permit type; changes nothing.
    static QList<TSuiteRight> ReadOnlyRights();

    // The access levels the suite offers in the program's sections (and in extraSections), when
    // missing.
    void AddAccessLevels(const QList<QPair<QString, QString>>& extraSections = {}) const;
    // Adds the agency when it is missing; true when added.
    bool AddAgency(const QString& code, const QString& name) const;
    bool AgencyExists(const QString& code) const;
    // Adds the employee when no employee has its PerNo; true when added.
    bool AddEmployee(const TSuiteEmployee& employee) const;
    bool EmployeeExists(const QString& perNo) const;
    // Adds a user; raises Exception when the name is taken or the password is not acceptable.
    void AddUser(const TSuiteUser& user) const;
    bool UserExists(const QString& userName) const;
    // The employee a user is linked to; empty when none. Raises Exception for an unknown user.
    QString PerNoOf(const QString& userName) const;
    // Replaces the person's levels in each section that rights name.
    void SetRights(const QString& perNo, const QList<TSuiteRight>& rights) const;
    void SetPassword(const QString& userName, const QString& password, bool changeNow = false) const;
    void SetDbRole(const QString& userName, const QString& role) const;
    // PostgreSQL: raises Exception unless role is a login that is a member of clerksRole.
    void CheckDbRole(const QString& role, const QString& clerksRole) const;
    // The one login every user is bound to, when there are several users and all share it.
    QString SharedDbRole() const;

    // Why password is not acceptable for userName, or an empty text.
    static QString PasswordProblem(const QString& userName, const QString& password);

private:
    QString ConnectionString(const QString& catalog) const;

    QString m_base;
};
