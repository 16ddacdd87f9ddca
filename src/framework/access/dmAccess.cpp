/*
 * Holds the login state of one program run and answers user, employee, agency and access-right
 * questions from three configured databases. The constructor builds named queries and stored
 * procedures, then runs DataModuleCreate, which applies any connection-string overlay before the
 * program IDs are set, reads the UserAccess settings and picks a caching or plain access helper.
 * Login tries the operating-system name, then the dialog, and on success runs AfterLogin for
 * agency, crash-report fields, the juvenile right and registered handlers. Named data sets are
 * found by name and closed on every exit by small guard objects; Logout ends the server session
 * and clears the state.
 */
#include "dmAccess.h"

#include "_stdlib.h"
#include "CvCrashReportFields.h"
#include "CvDBLib.h"
#include "CvErrorNotifier.h"
#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvLoginPrompts.h"
#include "CvServerFunctions.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvTransaction.h"
#include "CvVersionInfo.h"
#include "UserAccessHelper.h"

#include <QFileInfo>

TdtmAccess* dtmAccess = nullptr;

namespace {
// Stored in xsUsersSql, to which OpenUsers appends a where clause as a second statement line, so
// it ends without one.
const QString kUsersSql = QStringLiteral("SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)");
const QString kUserAccessSection = QStringLiteral("UserAccess");
const QString kPasswordExpired = QStringLiteral("Your password has expired and must be changed.");
const QString kInvalidLoginCaption = QStringLiteral("Invalid Login Attempt");
// How long the refusal message after a failed dialog login stays up before the next dialog.
constexpr int kInvalidLoginSeconds = 5;
// The suite's Users.USERNAME column, and the UserName parameter of its login routines, hold 15
// characters. The stand-in column has no declared width to read, so the width is stated here.
constexpr int kUserNameColumnWidth = 15;
// GetWindowsUserName cuts the system user name to this many characters before it is looked up.
constexpr int kWindowsUserNameWidth = 30;

// Puts a query's stored statement back however the caller leaves.
class StatementRestorer
{
public:
    // Copies the statement at construction. The destructor closes the query before putting the
    // statement back, so the named query is left closed with its own statement even after an early
    // return or a throw.
    explicit StatementRestorer(TCvMSQuery* query) : m_query(query), m_sql(query->SQL()) {}
    ~StatementRestorer()
    {
        m_query->Close();
        m_query->SetSQL(m_sql);
    }
    StatementRestorer(const StatementRestorer&) = delete;
    StatementRestorer& operator=(const StatementRestorer&) = delete;

private:
    TCvMSQuery* m_query;
    QStringList m_sql;
};

// Closes a data set however the caller leaves.
class CloseOnExit
{
public:
    explicit CloseOnExit(TCvDataSet* dataSet) : m_dataSet(dataSet) {}
    ~CloseOnExit() { m_dataSet->Close(); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    TCvDataSet* m_dataSet;
};

// The four conditions that name one right, as bound parameters.
QString RightCondition(const QString& lastColumn)
{
    // The parameter takes the column's own name, which BindRight relies on:
    // RightCondition("LEVEL") gives "SUITE = :Suite AND MODULE = :Module AND SECTION = :Section
    // AND LEVEL = :LEVEL".
    return QStringLiteral("SUITE = :Suite AND MODULE = :Module AND SECTION = :Section AND ") + lastColumn +
           QStringLiteral(" = :") + lastColumn;
}

void BindRight(TCvMSQuery* query, const QString& suite, const QString& module, const QString& section,
               const QString& lastColumn, const QString& lastValue)
{
    // The statement must already hold RightCondition's text with the same lastColumn, since these
    // are the parameters it names.
    query->ParamByName(QStringLiteral("Suite")).Value = suite;
    query->ParamByName(QStringLiteral("Module")).Value = module;
    query->ParamByName(QStringLiteral("Section")).Value = section;
    query->ParamByName(lastColumn).Value = lastValue;
}
} // namespace

TdtmAccess::TdtmAccess(QObject* owner) : TdtmAccess(owner, Options{}) {}

// Marks the INI file as the source of the database login, which DataModuleCreate applies through
// ApplyIniLoginOverlay.
TdtmAccess::TdtmAccess(QObject* owner, const QString& iniFileName)
    : TdtmAccess(owner, Options{true, iniFileName, QString(), false})
{
}

// Puts the given overlay over the configured connection strings, and can refuse databases that
// already carry a program name.
TdtmAccess::TdtmAccess(QObject* owner, const QString& connectionStringOverlay, bool raiseProgramNameSetException)
    : TdtmAccess(owner, Options{false, QString(), connectionStringOverlay, raiseProgramNameSetException})
{
}

TdtmAccess::TdtmAccess(QObject* owner, Options options) : TCvDataModule(owner), m_options(std::move(options))
{
    // The object name and the child names below are how the rest of this module finds its data
    // sets, through findChild.
    setObjectName(QStringLiteral("dtmAccess"));
    // Program IDs are given in DataModuleCreate, after any overlay is in place.
    m_dbUserAccess = AddDatabase(QStringLiteral("dbUserAccess"), QString());
    m_dbEmpMast = AddDatabase(QStringLiteral("dbEmpMast"), QString());
    m_dbCFG = AddDatabase(QStringLiteral("dbCFG"), QString());

    AddQuery(QStringLiteral("sqlUsers_SelectAll"), m_dbEmpMast, kUsersSql);
    AddQuery(QStringLiteral("sqlEmpMast_Select"), m_dbEmpMast,
             QStringLiteral("SELECT PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, EMPID,BADGE_NUMBER "
                            "FROM EMPMAST WHERE PERNO = :PerNo"));
    AddQuery(QStringLiteral("qryFindEmployeeByUserName"), m_dbEmpMast,
             QStringLiteral("SELECT Users.UserName, EmpMast.* FROM Users LEFT JOIN EmpMast ON (Users.PerNo = "
                            "EmpMast.PerNo) WHERE UserName = :UserName"));
    // A disabled account cannot log in by password, so it cannot by its Windows name either.
    AddQuery(QStringLiteral("qryFindUserByWindowsUserName"), m_dbEmpMast,
             QStringLiteral("SELECT * FROM Users WHERE WindowsUserName = :WindowsUserName AND Disabled = 0"));
    // Each stored procedure is named after its routine, and StoredProc finds it again by that
    // name.
    for (const char* name : {"cvsp_Login", "cvsp_Logout", "cvsp_WriteLoginHistory", "cvsp_CheckPasswordStrength"}) {
        auto* proc = AddDataSet<TCvMSStoredProc>(QLatin1String(name), m_dbEmpMast);
        proc->SetStoredProcName(QLatin1String(name));
    }
    auto* cfgAgncy = AddQuery(QStringLiteral("qryCfgAgncy"), m_dbCFG,
                              QStringLiteral("SELECT ORG_STATEA FROM CFGAGNCY WHERE ORG_ABBREV = :AGCY_ABBREVIATION"));
    cfgAgncy->SetReadOnly(true);
    AddQuery(QStringLiteral("qryModules"), m_dbUserAccess, QStringLiteral("SELECT * FROM UAMODULES"));
    AddQuery(QStringLiteral("qryAccessV4_SelectAll"), m_dbUserAccess, QStringLiteral("SELECT * FROM ACCESSv4"));

    // Runs last, so every database and data set already exists for the program-name check and for
    // the helper.
    DataModuleCreate();
}

TdtmAccess::~TdtmAccess()
{
    // Ends any server session when the module goes away.
    DataModuleDestroy();
}

void TdtmAccess::DataModuleCreate()
{
    // Runs before this method sets the program names, so only a name already set trips it.
    if (m_options.raiseProgramNameSetException) {
        for (const TCvSQLDatabase* db : findChildren<TCvSQLDatabase*>())
            if (!db->ProgramName().isEmpty())
                throw Exception(QStringLiteral("One of the dmAccess.TCvSQLDatabase components has the ProgramName "
                                               "field set at Design Time.  Please remove."));
    }
    if (!m_options.connectionStringOverlay.isEmpty()) {
        CvConfigInfo()->SetOverrideSettings(true);
        CvConfigInfo()->SetConnectionStringOverlay(m_options.connectionStringOverlay);
    }
    m_afterLoginEvents.clear();
    m_canViewJuvenileInfo = false;
    // The INI login overlay is applied after any overlay from the options and replaces the one set
    // there.
    if (m_options.createOverride)
        ApplyIniLoginOverlay();
    // The program IDs come last, so that the connection strings they look up carry the overlay.
    m_dbCFG->SetProgramName(QStringLiteral("Cfg"));
    m_dbEmpMast->SetProgramName(QStringLiteral("EmpMast"));
    m_dbUserAccess->SetProgramName(QStringLiteral("UserAccess"));

    // Chooses the helper, so the PermissionCaching setting takes effect only here.
    ReadUserAccessSettings();
    if (m_permissionCaching)
        m_userAccessHelper = std::make_unique<TUserAccessCachingHelper>(m_dbEmpMast, m_dbUserAccess);
    else
        m_userAccessHelper = std::make_unique<TUserAccessHelper>(m_dbEmpMast, m_dbUserAccess);
    // Resets the base statement that OpenUsers extends.
    xsUsersSql = kUsersSql;
}

// The login a further INI file gives for every connection. There is no login built into the
// program: a file without one is an installation error, named as such.
void TdtmAccess::ApplyIniLoginOverlay()
{
    const QString section = QStringLiteral("SQL");
    QString user;
    QString password;
    try {
        // A failure to read the file is rethrown as EIniFileException naming the section and the
        // file.
        const TCvIniFile ini(m_options.configFilename);
        user = ini.ReadString(section, QStringLiteral("Username"));
        password = ini.ReadString(section, QStringLiteral("Password"));
    } catch (const Exception& error) {
        throw EIniFileException(QStringLiteral("The database login could not be read from section [%1] of %2:\n%3")
                                    .arg(section, m_options.configFilename, error.Message()));
    }
    // Both keys must hold text; a missing or empty one is reported rather than left for the
    // connection to fail.
    if (user.isEmpty() || password.isEmpty())
        throw EIniFileException(QStringLiteral("%1 gives no database login: section [%2] needs the keys Username and "
                                               "Password.")
                                    .arg(m_options.configFilename, section));
    // The overlay empties Integrated Security and supplies the User ID and Password read from the
    // file.
    CvConfigInfo()->SetConnectionStringOverlay(QStringLiteral("Integrated Security=;User ID=") + user +
                                               QStringLiteral(";Password=") + password);
}

void TdtmAccess::ReadUserAccessSettings()
{
    // Also clears the stored credentials. Missing keys give the defaults here: all agencies
    // allowed, no Windows login, caching on.
    const TCvIniFile ini(CvConfigInfo()->CorvaneIni());
    m_userName.clear();
    m_password.clear();
    m_allowAllAgencyAccess = ini.ReadBool(kUserAccessSection, QStringLiteral("AllowAllAgencyAccess"), true);
    m_useWindowsAuthentication = ini.ReadBool(kUserAccessSection, QStringLiteral("UseWindowsAuthentication"), false);
    m_permissionCaching = ini.ReadBool(kUserAccessSection, QStringLiteral("PermissionCaching"), true);
}

void TdtmAccess::DataModuleDestroy()
{
    // Errors from the logout are reported and swallowed, since an exception leaving a destructor
    // would end the program.
    try {
        Logout();
    } catch (const std::exception& error) {
        TCvErrorNotifier::Notify(error);
    } catch (...) {
        TCvErrorNotifier::NotifyUnknown();
    }
    m_afterLoginEvents.clear();
    // The helper goes after the handlers; nothing in this module can ask for rights past this
    // point.
    m_userAccessHelper.reset();
}

QString TdtmAccess::GetLibPath() const
{
    return CvConfigInfo()->LibPath();
}

// ---------------------------------------------------------------------------------------------
// Login and logout

QString TdtmAccess::Login(const QString& dialogCaption, bool primaryLogin)
{
    // Returns the user name on success and empty on cancel or error. A primary login ends the
    // current session first and tries the operating-system name; a secondary login goes straight
    // to the dialog.
    QString result;
    try {
        if (primaryLogin) {
            Logout();
            result = LoginByWindowsUserName();
        }
        if (result.isEmpty())
            result = LoginByDialog(dialogCaption, primaryLogin);
        // AfterLogin runs for both kinds of login. An exception from it also turns the result
        // empty and is reported like any other.
        if (!result.isEmpty())
            AfterLogin();
    } catch (const std::exception& error) {
        result.clear();
        TCvErrorNotifier::Notify(error);
    } catch (...) {
        result.clear();
        TCvErrorNotifier::NotifyUnknown();
    }
    return result;
}

// The shortcut for a user whose Users row allows the operating-system login, when the settings
// file allows it too. Only a primary login takes it.
QString TdtmAccess::LoginByWindowsUserName()
{
    const QString windowsUserName = GetWindowsUserName();
    // Both the setting and a known system user name are needed.
    if (!m_useWindowsAuthentication || windowsUserName.isEmpty())
        return QString();
    auto* query = findChild<TCvMSQuery*>(QStringLiteral("qryFindUserByWindowsUserName"));
    QString userName;
    {
        // The query is closed before SetUserName makes its own server calls.
        const CloseOnExit closeQuery(query);
        ReopenDataSet(query, QStringLiteral("WindowsUserName"), windowsUserName);
        // The matched row must also allow Windows authentication; disabled accounts were already
        // excluded by the query.
        if (!query->IsEmpty() && query->FieldByName(QStringLiteral("UseWindowsAuthentication")).AsBoolean())
            userName = query->FieldByName(QStringLiteral("UserName")).AsString();
    }
    // Passes false, so login history records the login as secondary and no session key is kept,
    // while the current session was already ended by Login.
    if (!userName.isEmpty())
        SetUserName(userName, false);
    return userName;
}

QString TdtmAccess::LoginByDialog(const QString& dialogCaption, bool primaryLogin)
{
    TCvLoginPrompts* dialogs = TCvLoginPrompts::Instance();
    // With no prompts installed, a dialog login answers empty as though the user cancelled.
    if (!dialogs)
        return QString();
    const int maxLength = UserNameMaxLength();
    for (;;) {
        QString userName;
        QString password;
        bool requestChangePassword = false;
        if (!dialogs->Login(dialogCaption, true, userName, password, requestChangePassword))
            return QString();
        // Names longer than the column are cut to 15 characters before they reach the server.
        userName = userName.left(maxLength);

        TCvMSStoredProc* login = StoredProc(QStringLiteral("cvsp_Login"));
        // Parameters are cleared and set again on every pass, output ones included, so nothing
        // from a refused attempt carries over.
        login->Params().clear();
        login->ParamByName(QStringLiteral("UserName")).Value = userName;
        login->ParamByName(QStringLiteral("Password")).Value = password;
        login->ParamByName(QStringLiteral("PrimaryLogin")).Value = primaryLogin;
        login->ParamByName(QStringLiteral("ModuleName")).Value = ModuleName();
        login->ParamByName(QStringLiteral("ModuleVersion")).Value = ModuleVersion();
        login->ParamByName(QStringLiteral("PasswordExpired")).Value = false;
        login->ParamByName(QStringLiteral("ErrorMessage")).Value = QString();
        login->ParamByName(QStringLiteral("LoginSessionKey")).Value = QString();
        login->ExecProc();

        // A zero return value means the server refused the login.
        if (login->ParamByName(QStringLiteral("RETURN_VALUE")).Value.toInt() == 0) {
            // A new, empty dialog follows: the refused name and password are typed again.
            ShowTimedMessage(kInvalidLoginCaption, login->ParamByName(QStringLiteral("ErrorMessage")).AsString(),
                             kInvalidLoginSeconds);
            continue;
        }

        const QString sessionKey = login->ParamByName(QStringLiteral("LoginSessionKey")).AsString();
        bool loggedIn = true;
        // An expired password must be changed, with the expiry message. A change asked for in the
        // dialog is offered without a message. Declining or failing either change abandons the
        // login.
        if (login->ParamByName(QStringLiteral("PasswordExpired")).Value.toBool())
            loggedIn = dialogs->ChangePassword(userName, false, kPasswordExpired);
        else if (requestChangePassword)
            loggedIn = dialogs->ChangePassword(userName, false, QString());
        if (!loggedIn) {
            // The server counted the login as made; the user abandoned it, so end it there too.
            if (!sessionKey.isEmpty()) {
                TCvMSStoredProc* logout = StoredProc(QStringLiteral("cvsp_Logout"));
                logout->Params().clear();
                logout->ParamByName(QStringLiteral("LoginSessionKey")).Value = sessionKey;
                logout->ExecProc();
            }
            return QString();
        }
        // Only a primary login keeps the credentials and session key; a secondary login just
        // returns the name and leaves the current user in place.
        if (primaryLogin) {
            m_userName = userName;
            m_password = password;
            m_loginSessionKey = sessionKey;
        }
        return userName;
    }
}

void TdtmAccess::AfterLogin()
{
    // The user's own primary agency wins; the installation's primary agency is the fallback when
    // the user has none.
    xsAgencyAbbrev = GetUserPrimaryAgency(m_userName).trimmed();
    if (xsAgencyAbbrev.isEmpty())
        xsAgencyAbbrev = GetPrimaryAgency();
    // Set before GetCustomFieldValuePairs, which copies LoginAgencyName into the crash-report
    // values.
    TCvCrashReportFields::Instance().LoginAgencyName = GetAgencyNameFromAbrev(xsAgencyAbbrev);
    GetCustomFieldValuePairs();
    UpdateCanViewJuvenileInfo();
    DoAfterLoginEvents();
}

void TdtmAccess::Logout()
{
    // Without a session key no server call is made, and only the local state below is cleared.
    if (!m_loginSessionKey.isEmpty()) {
        TCvMSStoredProc* logout = StoredProc(QStringLiteral("cvsp_Logout"));
        logout->Params().clear();
        logout->ParamByName(QStringLiteral("LoginSessionKey")).Value = m_loginSessionKey;
        // The key goes even when the call fails: a second logout must not end the login again.
        m_loginSessionKey.clear();
        logout->ExecProc();
    }
    m_loginSessionKey.clear();
    m_userName.clear();
    m_password.clear();
    m_telephone.clear();
    // The juvenile right is withdrawn with the user and comes back only through
    // UpdateCanViewJuvenileInfo.
    m_canViewJuvenileInfo = false;
}

void TdtmAccess::SetUserName(const QString& commandLineLoginName, bool primaryLogin)
{
    // A primary login first ends the current one; an empty name then leaves nobody logged in.
    if (primaryLogin)
        Logout();
    if (commandLineLoginName.isEmpty())
        return;
    TCvMSStoredProc* history = StoredProc(QStringLiteral("cvsp_WriteLoginHistory"));
    history->Params().clear();
    history->ParamByName(QStringLiteral("UserName")).Value = commandLineLoginName;
    // The login is written to history as successful without a password check, and its session key
    // is kept only for a primary login.
    history->ParamByName(QStringLiteral("Success")).Value = true;
    history->ParamByName(QStringLiteral("PrimaryLogin")).Value = primaryLogin;
    history->ParamByName(QStringLiteral("ModuleName")).Value = ModuleName();
    history->ParamByName(QStringLiteral("ModuleVersion")).Value = ModuleVersion();
    history->ParamByName(QStringLiteral("LoginSessionKey")).Value = QString();
    history->ExecProc();
    if (primaryLogin)
        m_loginSessionKey = history->ParamByName(QStringLiteral("LoginSessionKey")).AsString();

    m_userName = commandLineLoginName;
    m_password.clear();
    // AfterLogin is not run here, so the agency and crash-report fields keep their earlier values.
    UpdateCanViewJuvenileInfo();
    DoAfterLoginEvents();
}

void TdtmAccess::AddAfterLoginEvent(TAfterLoginEvent handler)
{
    // Null handlers are dropped, so every stored handler can be called without a check.
    if (handler)
        m_afterLoginEvents.append(std::move(handler));
}

void TdtmAccess::DoAfterLoginEvents()
{
    // A copy: a handler may register another one, which then runs from the next login on.
    const QList<TAfterLoginEvent> handlers = m_afterLoginEvents;
    for (const TAfterLoginEvent& handler : handlers)
        handler(this);
}

void TdtmAccess::UpdateCanViewJuvenileInfo()
{
    // Only a full right counts; a limited right to KESMO/ALL_APPS/VIEWJUV leaves juvenile
    // information hidden.
    m_canViewJuvenileInfo = GetAccessLevel(m_userName, QStringLiteral("KESMO"), QStringLiteral("ALL_APPS"),
                                           QStringLiteral("VIEWJUV")) == CvAccessLevelCodes[salFull];
}

TCvMSStoredProc* TdtmAccess::StoredProc(const QString& name)
{
    return findChild<TCvMSStoredProc*>(name);
}

QString TdtmAccess::ModuleName() const
{
    // The program's file name without its folder.
    return QFileInfo(TCvSystemInfo::ProgramFileName()).fileName();
}

QString TdtmAccess::ModuleVersion() const
{
    return TCvVersionInfo(TCvSystemInfo::ProgramFileName()).FileVersion();
}

QString TdtmAccess::GetWindowsUserName()
{
    return TCvSystemInfo::UserName().left(kWindowsUserNameWidth);
}

int TdtmAccess::UserNameMaxLength()
{
    return kUserNameColumnWidth;
}

QString TdtmAccess::Telephone()
{
    // Cached until Logout clears it. An empty answer, which ISNULL gives when no employee matches,
    // is not cached, so it is asked again each time.
    if (m_telephone.isEmpty())
        m_telephone = QueryScalar(m_dbEmpMast,
                                  QStringLiteral("SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON "
                                                 "Users.PerNo = EmpMast.PerNo WHERE UserName = :UserName), '')"),
                                  {m_userName})
                          .toString();
    return m_telephone;
}

// ---------------------------------------------------------------------------------------------
// Lookups

TCvMSQuery* TdtmAccess::OpenUsers(const QString& condition, const QString& param, const QString& value)
{
    // Closed before the statement changes. The query is returned open, and each caller closes it
    // with CloseOnExit.
    auto* users = findChild<TCvMSQuery*>(QStringLiteral("sqlUsers_SelectAll"));
    users->Close();
    // The condition is a second statement line after the base statement, and param must match the
    // parameter it names.
    users->SetSQL({xsUsersSql, condition});
    users->ParamByName(param).Value = value;
    users->Open();
    return users;
}

QStringList TdtmAccess::LookupEmployeeFields(const QString& loginName, const QStringList& columns)
{
    TCvMSQuery* users = OpenUsers(QStringLiteral("where USERNAME = :UserName"), QStringLiteral("UserName"), loginName);
    const CloseOnExit closeUsers(users);
    // An unknown login or an employee row missing for the person number gives an empty list;
    // otherwise there is one trimmed value per column, in the order asked.
    if (users->IsEmpty())
        return {};
    auto* employee = findChild<TCvMSQuery*>(QStringLiteral("sqlEmpMast_Select"));
    ReopenDataSet(employee, QStringLiteral("PerNo"), users->FieldByName(QStringLiteral("PERNO")).AsString().trimmed());
    if (employee->IsEmpty())
        return {};
    QStringList values;
    for (const QString& column : columns)
        values.append(employee->FieldByName(column).AsString().trimmed());
    return values;
}

QString TdtmAccess::LookupEmployeeField(const QString& loginName, const QString& column)
{
    // value(0) gives an empty string when the list is empty.
    return LookupEmployeeFields(loginName, {column}).value(0);
}

QString TdtmAccess::GetLoginOFFNAME(const QString& loginName)
{
    return LookupEmployeeField(loginName, QStringLiteral("NAME"));
}

QString TdtmAccess::GetLoginOFFRANK(const QString& loginName)
{
    return LookupEmployeeField(loginName, QStringLiteral("RANK"));
}

QString TdtmAccess::GetLoginRank(const QString& loginName)
{
    return GetLoginOFFRANK(loginName);
}

QString TdtmAccess::GetLoginSSN(const QString& loginName)
{
    return LookupEmployeeField(loginName, QStringLiteral("SSN"));
}

QString TdtmAccess::GetUserUnit(const QString& loginName)
{
    return LookupEmployeeField(loginName, QStringLiteral("UNIT"));
}

QString TdtmAccess::GetLoginOFFBADGE(const QString& loginName)
{
    const QStringList values =
        LookupEmployeeFields(loginName, {QStringLiteral("EMPID"), QStringLiteral("BADGE_NUMBER")});
    // EMPID "123" and badge "B7" give "123/B7"; an unknown user gives an empty string, not "/".
    return values.isEmpty() ? QString() : values[0] + QLatin1Char('/') + values[1];
}

QString TdtmAccess::GetUserLongName(const QString& loginName, bool lastNameFirst)
{
    const QStringList values =
        LookupEmployeeFields(loginName, {QStringLiteral("FNAME"), QStringLiteral("MNAME"), QStringLiteral("LNAME")});
    if (values.isEmpty())
        return QString();
    const QString& first = values[0];
    // A blank middle name adds nothing, so F, "", L gives "F L" and F, M, L gives "F M L", or "L,
    // F M" with lastNameFirst.
    const QString middle = values[1].isEmpty() ? QString() : QLatin1Char(' ') + values[1];
    const QString& last = values[2];
    if (lastNameFirst)
        return last + QStringLiteral(", ") + first + middle;
    return first + middle + QLatin1Char(' ') + last;
}

QString TdtmAccess::GetLoginName(const QString& perNo)
{
    TCvMSQuery* users = OpenUsers(QStringLiteral("where PERNO = :PerNo"), QStringLiteral("PerNo"), perNo);
    const CloseOnExit closeUsers(users);
    // The first matching row's login name is returned.
    return users->IsEmpty() ? QString() : users->FieldByName(QStringLiteral("USERNAME")).AsString();
}

QString TdtmAccess::GetEmployeeNameByPerNo(const QString& perNo)
{
    return QueryScalar(m_dbEmpMast,
                       QStringLiteral("SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo"), {perNo})
        .toString();
}

QString TdtmAccess::GetUserPrimaryAgency(const QString& userName)
{
    // A blank name answers empty without opening the query.
    if (userName.trimmed().isEmpty())
        return QString();
    auto* query = findChild<TCvMSQuery*>(QStringLiteral("qryFindEmployeeByUserName"));
    const CloseOnExit closeQuery(query);
    ReopenDataSet(query, QStringLiteral("UserName"), userName);
    // An unknown user, or one without a matching employee row, gives an empty agency.
    return query->IsEmpty() ? QString() : query->FieldByName(QStringLiteral("PrimaryAgency")).AsString().trimmed();
}

QString TdtmAccess::GetPrimaryAgency()
{
    // Any error gives an empty string, so AfterLogin goes on with no agency rather than failing
    // the login.
    try {
        // PRIMARY is quoted because it is an SQL keyword.
        return QueryScalar(m_dbCFG, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = 1"))
            .toString()
            .trimmed();
    } catch (...) {
        return QString();
    }
}

QString TdtmAccess::GetAgencyNameFromAbrev(const QString& agencyAbrev)
{
    try {
        // As with GetPrimaryAgency, any error, like an unknown abbreviation, ends in an empty
        // name.
        return QueryScalar(m_dbCFG, QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :Abbrev"),
                           {agencyAbrev})
            .toString()
            .trimmed();
    } catch (...) {
        return QString();
    }
}

QString TdtmAccess::GetPrimaryAgencyState(const QString& agencyAbbrev)
{
    // A blank abbreviation answers empty without a query.
    if (agencyAbbrev.trimmed().isEmpty())
        return QString();
    auto* query = findChild<TCvMSQuery*>(QStringLiteral("qryCfgAgncy"));
    const CloseOnExit closeQuery(query);
    ReopenDataSet(query, QStringLiteral("AGCY_ABBREVIATION"), agencyAbbrev);
    return query->IsEmpty() ? QString() : query->FieldByName(QStringLiteral("ORG_STATEA")).AsString().trimmed();
}

// ---------------------------------------------------------------------------------------------
// Passwords

bool TdtmAccess::CheckUserExists(const QString& loginName)
{
    TCvMSQuery* users = OpenUsers(QStringLiteral("where USERNAME = :UserName"), QStringLiteral("UserName"), loginName);
    const CloseOnExit closeUsers(users);
    return !users->IsEmpty();
}

bool TdtmAccess::CheckUserPassWord(const QString& loginName, const QString& password)
{
    QVariantMap params{{QStringLiteral("UserName"), loginName}, {QStringLiteral("Password"), password}};
    // The stored routine's result read as a boolean.
    return TCvStoredRoutines::Call(QStringLiteral("fncv_CheckPassword"), m_dbEmpMast->Db(), params).toBool();
}

bool TdtmAccess::CheckPasswordStrength(const QString& loginName, const QString& newPassword, QString& errorMessage)
{
    errorMessage.clear();
    TCvMSStoredProc* check = StoredProc(QStringLiteral("cvsp_CheckPasswordStrength"));
    check->Params().clear();
    check->ParamByName(QStringLiteral("UserName")).Value = loginName;
    check->ParamByName(QStringLiteral("Password")).Value = newPassword;
    check->ParamByName(QStringLiteral("ErrorMessage")).Value = QString();
    check->ExecProc();
    // A false return value is a refusal, and the server's reason is handed back in errorMessage.
    if (!check->ParamByName(QStringLiteral("RETURN_VALUE")).Value.toBool()) {
        errorMessage = check->ParamByName(QStringLiteral("ErrorMessage")).AsString();
        return false;
    }
    return true;
}

bool TdtmAccess::UpdateUserPassword(const QString& loginName, const QString& newPassword, QString& errorMessage)
{
    // A weak password stops here with the strength check's message, before any hash is made.
    if (!CheckPasswordStrength(loginName, newPassword, errorMessage))
        return false;
    QVariantMap params{{QStringLiteral("Password"), newPassword}};
    // The password is hashed by the server routine, and the hash, not the plain text, goes to
    // cv_set_password.
    const QVariant hash = TCvStoredRoutines::Call(QStringLiteral("fncv_EncryptPassword"), m_dbEmpMast->Db(), params);
    // Through the server function that lets a clerk's role change its own user row only.
    const QVariant changed =
        TCvServerFunctions::Call(m_dbEmpMast->Db(), QStringLiteral("cv_set_password"), {loginName, hash});
    // A null answer from the server function counts as failure.
    if (!changed.isNull())
        return true;
    errorMessage = QStringLiteral("Unable to update password.");
    return false;
}

// ---------------------------------------------------------------------------------------------
// Access levels

QString TdtmAccess::GetLoginPERNO(const QString& loginName)
{
    // Trimmed and upper case first, so differently written names give the same answer and share
    // the caching helper's entries.
    return m_userAccessHelper->GetLoginPerNo(loginName.trimmed().toUpper());
}

QString TdtmAccess::GetAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& module,
                                          const QString& section)
{
    // All four parts are normalized the same way, so " la" and "LA" for the same section meet one
    // cache key.
    return m_userAccessHelper->GetAccessLevelByPerNo(perNo.trimmed().toUpper(), suite.trimmed().toUpper(),
                                                     module.trimmed().toUpper(), section.trimmed().toUpper());
}

QString TdtmAccess::GetAccessLevel(const QString& loginName, const QString& suite, const QString& module,
                                   const QString& section)
{
    // An empty login name answers "XX" without a lookup.
    if (loginName.isEmpty())
        return CvAccessLevelCodes[salNone];
    return GetAccessLevelByPerNo(GetLoginPERNO(loginName), suite, module, section);
}

QString TdtmAccess::GetAccessLevelByAgency(const QString& loginName, const QString& suite, const QString& module,
                                           const QString& section, const QString& agency)
{
    // Both lookups run before the checks, even when the level is returned unchanged.
    const QString primary = GetUserPrimaryAgency(loginName);
    const QString level = GetAccessLevel(loginName, suite, module, section);
    // Agencies compare without regard to case, and a blank agency counts as the user's own. With
    // AllowAllAgencyAccess off, primary "NORTH" and agency "south", "FA" becomes "LA" while "XX"
    // stays "XX".
    if (m_allowAllAgencyAccess || agency.toUpper() == primary.toUpper() || agency.trimmed().isEmpty())
        return level;
    // A full right over the user's own agency is a view right over the others.
    return level == CvAccessLevelCodes[salNone] ? level : QString(CvAccessLevelCodes[salLimited]);
}

QString TdtmAccess::GetAccessLevelByReportNumber(const QString& loginName, const QString& suite, const QString& module,
                                                 const QString& section, const QString& reportNumber)
{
    // A blank report number skips the agency rule.
    if (reportNumber.trimmed().isEmpty())
        return GetAccessLevel(loginName, suite, module, section);
    return GetAccessLevelByAgency(loginName, suite, module, section, GetReportNumberAgency(reportNumber));
}

// ---------------------------------------------------------------------------------------------
// Upkeep of access rights

void TdtmAccess::AddAccessLevel(const QString& suite, const QString& module, const QString& section,
                                const QString& level, const QString& moduleDesc, const QString& sectionDesc,
                                const QString& levelDesc)
{
    auto* modules = findChild<TCvMSQuery*>(QStringLiteral("qryModules"));
    // The original statement is restored on every exit, so the named query keeps its plain select
    // for other users.
    const StatementRestorer restore(modules);
    modules->Close();
    modules->SetSQLText(QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, "
                                       "AVAILABLE, UNIQUEKEY FROM UAMODULES WHERE ") +
                        RightCondition(QStringLiteral("LEVEL")));
    BindRight(modules, suite, module, section, QStringLiteral("LEVEL"), level);
    modules->Open();
    // A level that already exists is left as it is, descriptions included, so calling this twice
    // adds one row.
    if (!modules->IsEmpty())
        return;
    modules->Append();
    modules->FieldByName(QStringLiteral("SUITE")).SetAsString(suite);
    modules->FieldByName(QStringLiteral("MODULE")).SetAsString(module);
    modules->FieldByName(QStringLiteral("SECTION")).SetAsString(section);
    modules->FieldByName(QStringLiteral("LEVEL")).SetAsString(level);
    modules->FieldByName(QStringLiteral("MODULEDESC")).SetAsString(moduleDesc);
    modules->FieldByName(QStringLiteral("SECTIONDESC")).SetAsString(sectionDesc);
    modules->FieldByName(QStringLiteral("LEVELDESC")).SetAsString(levelDesc);
    modules->FieldByName(QStringLiteral("AVAILABLE")).SetAsBoolean(true);
    modules->Post();
}

void TdtmAccess::DeleteAccessLevel(const QString& suite, const QString& module, const QString& section,
                                   const QString& level)
{
    auto* modules = findChild<TCvMSQuery*>(QStringLiteral("qryModules"));
    const StatementRestorer restore(modules);
    modules->Close();
    // The level and the rights held to it go together: a half-done delete would leave rights to a
    // level that no longer exists.
    TCvTransaction transaction(*m_dbUserAccess);
    // One query object runs both deletes, so the rights table is reached through the same
    // user-access connection as the transaction.
    for (const char* table : {"UAMODULES", "ACCESSv4"}) {
        modules->SetSQLText(QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ") +
                            RightCondition(QStringLiteral("LEVEL")));
        BindRight(modules, suite, module, section, QStringLiteral("LEVEL"), level);
        modules->ExecSQL();
    }
    // Commit is reached only after both deletes have run.
    transaction.Commit();
}

// Grants the level: an existing right of the person to the section takes the level given.
void TdtmAccess::AddUserAccess(const QString& suite, const QString& module, const QString& section,
                               const QString& level, const QString& perNo)
{
    auto* access = findChild<TCvMSQuery*>(QStringLiteral("qryAccessV4_SelectAll"));
    const StatementRestorer restore(access);
    access->Close();
    access->SetSQLText(QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4 WHERE ") +
                       RightCondition(QStringLiteral("PERNO")));
    BindRight(access, suite, module, section, QStringLiteral("PERNO"), perNo);
    access->Open();
    // Only the first matching row takes the new level.
    if (!access->IsEmpty()) {
        access->First();
        access->Edit();
        access->FieldByName(QStringLiteral("LEVEL")).SetAsString(level);
        access->Post();
        return;
    }
    access->Append();
    access->FieldByName(QStringLiteral("SUITE")).SetAsString(suite);
    access->FieldByName(QStringLiteral("MODULE")).SetAsString(module);
    access->FieldByName(QStringLiteral("SECTION")).SetAsString(section);
    access->FieldByName(QStringLiteral("LEVEL")).SetAsString(level);
    access->FieldByName(QStringLiteral("PERNO")).SetAsString(perNo);
    access->Post();
}

// ---------------------------------------------------------------------------------------------
// Crash-report fields

void TdtmAccess::GetCustomFieldValuePairs()
{
    TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
    // Names and values are parallel lists of six, matched by position.
    fields.CustomFieldNames = {QStringLiteral("CVPerNo"),        QStringLiteral("CVUserName"),
                               QStringLiteral("CVFullName"),     QStringLiteral("CVAgencyName"),
                               QStringLiteral("CVAgencyAbbrev"), QStringLiteral("CVState")};
    // Reads LoginAgencyName and xsAgencyAbbrev, which AfterLogin sets before calling this.
    fields.CustomFieldValues = {GetLoginPERNO(m_userName), m_userName,     GetUserLongName(m_userName, false),
                                fields.LoginAgencyName,    xsAgencyAbbrev, GetPrimaryAgencyState(xsAgencyAbbrev)};
}
