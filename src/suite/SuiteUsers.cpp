/*
 * Keeps an installation's users, employees, agencies and access levels in three catalogs,
 * USERACCESS, CFG and EMPMAST, each reached through a fresh connection whose string is built from
 * the base one. Every write opens its own catalog connection, starts a transaction, checks for an
 * existing row where needed, inserts or updates and commits, so each call stands alone and a throw
 * leaves it uncommitted. Static helpers build the right lists that SetRights stores. User names
 * and passwords are trimmed and upper-cased before they are checked, hashed or stored.
 */
#include "SuiteUsers.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"

#include <QSqlQuery>
#include <QSqlRecord>

const QString TSuiteUsers::Suite = QStringLiteral("KESMO");
const QString TSuiteUsers::PermitsModule = QStringLiteral("PERMITS");

namespace {
// Existence checks bound to one positional value; each caller trims its key first.
const QString kUserNamed = QStringLiteral("SELECT 1 FROM Users WHERE UserName = ?");
const QString kAgencyCoded = QStringLiteral("SELECT 1 FROM CFGAGNCY WHERE ORG_ABBREV = ?");
const QString kEmployeeNumbered = QStringLiteral("SELECT 1 FROM EMPMAST WHERE PERNO = ?");

// An empty text becomes an invalid QVariant, which binds as SQL NULL.
QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Copies every column of every row into plain lists, so the result no longer depends on the query;
// an empty result gives an empty list.
QList<QVariantList> rows(TCvSQLDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery query = db.Execute(sql, values, true);
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < query.record().count(); ++column)
            row.append(query.value(column));
        result.append(row);
    }
    return result;
}

// A connection to one catalog, connected.
class TCatalog
{
public:
    // Connects at construction, so every method can query at once.
    explicit TCatalog(const QString& connectionString)
    {
        m_db.SetConnectString(connectionString);
        m_db.Connect();
    }
    TCvSQLDatabase& db() { return m_db; }
    // True when the query returns at least one row.
    bool Exists(const QString& sql, const QVariantList& values) { return !rows(m_db, sql, values).isEmpty(); }

private:
    TCvSQLDatabase m_db;
};
} // namespace

QStringList TSuiteUsers::ProgramSections()
{
    return {QStringLiteral("RUN"), QStringLiteral("CONFIGURE"), QStringLiteral("DELETE"), QStringLiteral("EXPIRED"),
            QStringLiteral("DeleteMNILink")};
}

QStringList TSuiteUsers::PermitTypeSections()
{
    return {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("BICYCLES"), QStringLiteral("CONCEALEDGUN"),
            QStringLiteral("TAXICAB"), QStringLiteral("WEAPONPURCHASE")};
}

QList<TSuiteRight> TSuiteUsers::RightsAt(const QStringList& sections, const QString& level)
{
    QList<TSuiteRight> rights;
    for (const QString& section : sections)
        rights.append({PermitsModule, section, level});
    return rights;
}

QList<TSuiteRight> TSuiteUsers::FullRights()
{
    // Each of the five program sections and five permit-type sections at FA: ten rights.
    return RightsAt(ProgramSections() + PermitTypeSections(), QStringLiteral("FA"));
}

QList<TSuiteRight> TSuiteUsers::ReadOnlyRights()
{
    // RUN is taken out so it alone gets FA; CONFIGURE, DELETE, EXPIRED and DeleteMNILink get XX,
    // and every permit type LA, which only views.
    QStringList others = ProgramSections();
    others.removeOne(QStringLiteral("RUN"));
    return RightsAt({QStringLiteral("RUN")}, QStringLiteral("FA")) + RightsAt(others, QStringLiteral("XX")) +
           RightsAt(PermitTypeSections(), QStringLiteral("LA"));
}

QString TSuiteUsers::ConnectionString(const QString& catalog) const
{
    // Each catalog's connection string is derived from m_base by TSuiteInstallation.
    return TSuiteInstallation(m_base).ConnectionString(catalog);
}

QString TSuiteUsers::PasswordProblem(const QString& userName, const QString& password)
{
    // Both are upper-cased first, matching how names are stored and passwords hashed.
    return TSuitePasswords::StrengthProblem(userName.toUpper(), password.toUpper());
}

void TSuiteUsers::AddAccessLevels(const QList<QPair<QString, QString>>& extraSections) const
{
    const QList<QPair<QString, QString>> levels{{QStringLiteral("FA"), QStringLiteral("Full Access")},
                                                {QStringLiteral("LA"), QStringLiteral("Limited Access")},
                                                {QStringLiteral("XX"), QStringLiteral("No Access")}};
    QList<QPair<QString, QString>> sections;
    // The ten program and permit-type sections plus extraSections, each offered FA, LA and XX; a
    // combination already in UAMODULES for this suite is skipped, so repeating the call adds
    // nothing twice.
    for (const QString& section : ProgramSections() + PermitTypeSections())
        sections.append({PermitsModule, section});
    sections += extraSections;
    TCatalog access(ConnectionString(QStringLiteral("USERACCESS")));
    TCvTransaction transaction(access.db());
    for (const auto& [module, section] : sections) {
        for (const auto& [level, description] : levels) {
            if (access.Exists(QStringLiteral("SELECT 1 FROM UAMODULES WHERE SUITE = ? AND MODULE = ? AND SECTION = ? "
                                             "AND LEVEL = ?"),
                              {Suite, module, section, level}))
                continue;
            // Sections outside the program's module are described as belonging to all
            // applications; SECTIONDESC repeats the section code.
            access.db().ExecSQL(
                QStringLiteral("INSERT INTO UAMODULES (UniqueKey, SUITE, MODULE, SECTION, LEVEL, MODULEDESC, "
                               "SECTIONDESC, LEVELDESC, AVAILABLE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                {NewUniqueKey(), Suite, module, section, level,
                 module == PermitsModule ? QStringLiteral("Permits & Registration")
                                         : QStringLiteral("All Applications"),
                 section, description});
        }
    }
    transaction.Commit();
}

bool TSuiteUsers::AgencyExists(const QString& code) const
{
    TCatalog cfg(ConnectionString(QStringLiteral("CFG")));
    return cfg.Exists(kAgencyCoded, {code.trimmed()});
}

bool TSuiteUsers::AddAgency(const QString& code, const QString& name) const
{
    // A blank or whitespace-only code or name is refused before connecting.
    if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
        throw Exception(QStringLiteral("An agency needs a code and a name."));
    TCatalog cfg(ConnectionString(QStringLiteral("CFG")));
    TCvTransaction transaction(cfg.db());
    // An existing code returns false without inserting, and the transaction is never committed.
    if (cfg.Exists(kAgencyCoded, {code.trimmed()}))
        return false;
    // The first agency is the installation's own.
    const bool primary = !cfg.Exists(QStringLiteral("SELECT 1 FROM CFGAGNCY WHERE \"PRIMARY\" = 1"), {});
    // PRIMARY is quoted because it is an SQL keyword; the code is stored trimmed and upper-cased,
    // the name trimmed.
    cfg.db().ExecSQL(
        QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\") VALUES (?, ?, ?, ?)"),
        {NewUniqueKey(), code.trimmed().toUpper(), name.trimmed(), int(primary)});
    transaction.Commit();
    return true;
}

bool TSuiteUsers::EmployeeExists(const QString& perNo) const
{
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    return empmast.Exists(kEmployeeNumbered, {perNo.trimmed()});
}

bool TSuiteUsers::AddEmployee(const TSuiteEmployee& employee) const
{
    if (employee.PerNo.trimmed().isEmpty() || employee.LastName.trimmed().isEmpty())
        throw Exception(QStringLiteral("An employee needs a person number and a last name."));
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    TCvTransaction transaction(empmast.db());
    // A PerNo already present returns false and adds nothing.
    if (empmast.Exists(kEmployeeNumbered, {employee.PerNo.trimmed()}))
        return false;
    // NAME is "LAST, FIRST" in upper case, or the last name alone: Smith and Ann give "SMITH,
    // ANN", Smith alone gives "SMITH".
    QString name = employee.LastName.toUpper();
    if (!employee.FirstName.isEmpty())
        name += QStringLiteral(", ") + employee.FirstName.toUpper();
    // The one Agency value fills both AGENCY and PrimaryAgency; optional texts left empty are
    // stored as NULL.
    empmast.db().ExecSQL(
        QStringLiteral(
            "INSERT INTO EMPMAST (UniqueKey, PERNO, SSN, FNAME, LNAME, NAME, UNIT, RANK, EMPID, "
            "BADGE_NUMBER, AGENCY, PrimaryAgency, Office_No) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {NewUniqueKey(), employee.PerNo.trimmed(), nullIfEmpty(employee.Ssn), nullIfEmpty(employee.FirstName),
         employee.LastName, name, nullIfEmpty(employee.Unit), nullIfEmpty(employee.Rank), nullIfEmpty(employee.EmpId),
         nullIfEmpty(employee.Badge), nullIfEmpty(employee.Agency), nullIfEmpty(employee.Agency),
         nullIfEmpty(employee.OfficeNo)});
    transaction.Commit();
    return true;
}

bool TSuiteUsers::UserExists(const QString& userName) const
{
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    return empmast.Exists(kUserNamed, {userName.trimmed()});
}

QString TSuiteUsers::PerNoOf(const QString& userName) const
{
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    const QList<QVariantList> found =
        rows(empmast.db(), QStringLiteral("SELECT PerNo FROM Users WHERE UserName = ?"), {userName.trimmed()});
    // An unknown user raises; a user stored with a NULL PerNo gives an empty text.
    if (found.isEmpty())
        throw Exception(QStringLiteral("There is no user %1.").arg(userName.trimmed().toUpper()));
    return found.first().first().toString();
}

void TSuiteUsers::AddUser(const TSuiteUser& user) const
{
    // The name and the password are both checked before any connection opens.
    const QString userName = user.UserName.trimmed().toUpper();
    if (userName.isEmpty())
        throw Exception(QStringLiteral("A user needs a name."));
    if (const QString problem = PasswordProblem(userName, user.Password); !problem.isEmpty())
        throw Exception(problem);
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    TCvTransaction transaction(empmast.db());
    // Unlike AddAgency and AddEmployee, a name already taken raises instead of returning false.
    if (empmast.Exists(kUserNamed, {userName}))
        throw Exception(QStringLiteral("The user %1 exists already.").arg(userName));
    // Windows authentication is switched on exactly when a Windows user name is given; the
    // password is hashed upper-cased, and PwdLastChanged takes the clock's current time converted
    // for the database.
    empmast.db().ExecSQL(
        QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, WindowsUserName, "
                       "UseWindowsAuthentication, EncryptedPassword, PwdLastChanged, PwdChangeNow, "
                       "DbRole) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {NewUniqueKey(), userName, nullIfEmpty(user.PerNo.trimmed()), nullIfEmpty(user.WindowsUserName),
         int(!user.WindowsUserName.isEmpty()), TSuitePasswords::Hash(user.Password.toUpper()),
         TCvSqlDialect::ToDatabase(TCvClock::Instance().Now()), int(user.ChangeNow), nullIfEmpty(user.DbRole)});
    transaction.Commit();
}

void TSuiteUsers::SetRights(const QString& perNo, const QList<TSuiteRight>& rights) const
{
    TCatalog access(ConnectionString(QStringLiteral("USERACCESS")));
    TCvTransaction transaction(access.db());
    // For each right the person's row for that suite, module and section is deleted before the new
    // level goes in, so a section holds one level afterwards and sections that rights do not name
    // keep theirs; all of it commits together.
    for (const TSuiteRight& right : rights) {
        access.db().ExecSQL(
            QStringLiteral("DELETE FROM AccessV4 WHERE PERNO = ? AND SUITE = ? AND MODULE = ? AND SECTION = ?"),
            {perNo, Suite, right.Module, right.Section});
        access.db().ExecSQL(QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) "
                                           "VALUES (?, ?, ?, ?, ?, ?)"),
                            {NewUniqueKey(), Suite, right.Module, right.Section, right.Level, perNo});
    }
    transaction.Commit();
}

void TSuiteUsers::SetPassword(const QString& userName, const QString& password, bool changeNow) const
{
    const QString name = userName.trimmed().toUpper();
    // The password is judged before connecting; an unknown user raises inside the transaction, so
    // nothing is written.
    if (const QString problem = PasswordProblem(name, password); !problem.isEmpty())
        throw Exception(problem);
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    TCvTransaction transaction(empmast.db());
    if (!empmast.Exists(kUserNamed, {name}))
        throw Exception(QStringLiteral("There is no user %1.").arg(name));
    empmast.db().ExecSQL(
        QStringLiteral(
            "UPDATE Users SET EncryptedPassword = ?, PwdLastChanged = ?, PwdChangeNow = ? WHERE UserName = ?"),
        {TSuitePasswords::Hash(password.toUpper()), TCvSqlDialect::ToDatabase(TCvClock::Instance().Now()),
         int(changeNow), name});
    transaction.Commit();
}

void TSuiteUsers::SetDbRole(const QString& userName, const QString& role) const
{
    const QString name = userName.trimmed().toUpper();
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    TCvTransaction transaction(empmast.db());
    if (!empmast.Exists(kUserNamed, {name}))
        throw Exception(QStringLiteral("There is no user %1.").arg(name));
    // An empty role clears DbRole to NULL.
    empmast.db().ExecSQL(QStringLiteral("UPDATE Users SET DbRole = ? WHERE UserName = ?"), {nullIfEmpty(role), name});
    transaction.Commit();
}

void TSuiteUsers::CheckDbRole(const QString& role, const QString& clerksRole) const
{
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    // The LEFT JOIN keeps the row when clerksRole does not exist; pg_has_role then gets a NULL
    // group and returns NULL, which toBool reads as false, so that case is reported as not a
    // member.
    const QList<QVariantList> found =
        rows(empmast.db(),
             QStringLiteral("SELECT r.rolcanlogin, pg_has_role(r.oid, g.oid, 'MEMBER') FROM pg_roles r "
                            "LEFT JOIN pg_roles g ON g.rolname = ? WHERE r.rolname = ?"),
             {clerksRole, role});
    // No row means role itself does not exist.
    if (found.isEmpty())
        throw Exception(
            QStringLiteral("There is no database role %1; create the login first (CREATE ROLE %1 LOGIN).").arg(role));
    if (!found.first()[0].toBool())
        throw Exception(QStringLiteral("The database role %1 cannot log in.").arg(role));
    if (!found.first()[1].toBool())
        throw Exception(QStringLiteral("The database role %1 is not a member of the clerks' role %2 (GRANT %2 TO %1).")
                            .arg(role, clerksRole));
}

QString TSuiteUsers::SharedDbRole() const
{
    TCatalog empmast(ConnectionString(QStringLiteral("EMPMAST")));
    // An aggregate without GROUP BY returns one row: all users, distinct non-NULL roles, the
    // smallest role and users that have a role.
    const QList<QVariantList> found = rows(
        empmast.db(), QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT DbRole), MIN(DbRole), COUNT(DbRole) FROM Users"));
    const QVariantList& counts = found.first();
    // Several users, one distinct role and no NULL role: three users all bound to one login give
    // 3, 1, that login, 3 and return it; one user without a role makes the last count 2 and gives
    // an empty text.
    const bool allBoundToOne =
        counts[0].toInt() > 1 && counts[1].toInt() == 1 && counts[3].toInt() == counts[0].toInt();
    return allBoundToOne ? counts[2].toString() : QString();
}
