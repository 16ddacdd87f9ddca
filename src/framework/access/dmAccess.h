#pragma once

#include "CvDataModule.h"
#include "CvUserAccessLib.h"

#include <functional>
#include <memory>
#include <QList>
#include <QPointer>
#include <QString>

class TCvMSStoredProc;
class TUserAccessHelper;

// The suite's server access module: connections to the user-access, employee and configuration
// databases; login and logout through the suite's stored procedures; the logged-in user; lookups
// of users, employees and agencies; passwords; access levels and the upkeep of access rights; and
// the handlers other modules run after every login.
class TdtmAccess : public TCvDataModule
{
    Q_OBJECT
public:
    using TAfterLoginEvent = std::function<void(QObject* sender)>;

    explicit TdtmAccess(QObject* owner = nullptr);
    // iniFileName names an INI file whose section "SQL" ("Username", "Password") gives the
    // database login; without both keys creation fails with EIniFileException.
    TdtmAccess(QObject* owner, const QString& iniFileName);
    // The overlay is merged into every connection string of the settings file. With
    // raiseProgramNameSetException, a connection that already names a program ID is an error.
    TdtmAccess(QObject* owner, const QString& connectionStringOverlay, bool raiseProgramNameSetException);
    ~TdtmAccess() override;

    TCvSQLDatabase* dbUserAccess() const { return m_dbUserAccess; }
    TCvSQLDatabase* dbEmpMast() const { return m_dbEmpMast; }
    TCvSQLDatabase* dbCFG() const { return m_dbCFG; }
    TUserAccessHelper* UserAccessHelper() const { return m_userAccessHelper.get(); }

    // Login and logout.
    // The user name, or empty when the user cancelled or the login failed (a failure is reported
    // to the crash handler, never raised).
    QString Login(const QString& dialogCaption, bool primaryLogin);
    void Logout();
    // Makes a user the logged-in user without a password.
    void SetUserName(const QString& commandLineLoginName, bool primaryLogin);
    // Handlers run after every successful login, in the order added, with this module as sender.
    // A login by operating-system user name runs them twice: handlers must be repeatable.
    void AddAfterLoginEvent(TAfterLoginEvent handler);
    // A slot of receiver; skipped once the receiver is destroyed.
    template <class T> void AddAfterLoginEvent(T* receiver, void (T::*slot)(QObject*))
    {
        QPointer<T> guard(receiver);
        AddAfterLoginEvent([guard, slot](QObject* sender) {
            if (guard)
                (guard.data()->*slot)(sender);
        });
    }
    void DoAfterLoginEvents();

    QString UserName() const { return m_userName; }
    QString xsUserName() const { return m_userName; }
    QString Password() const { return m_password; }
    QString LoginSessionKey() const { return m_loginSessionKey; }
    // The office telephone of the logged-in user; asked again while it is empty.
    QString Telephone();
    bool CanViewJuvenileInfo() const { return m_canViewJuvenileInfo; }
    bool AllowAllAgencyAccess() const { return m_allowAllAgencyAccess; }
    bool UseWindowsAuthentication() const { return m_useWindowsAuthentication; }
    bool PermissionCaching() const { return m_permissionCaching; }
    QString LibPath() const { return GetLibPath(); }
    QString GetLibPath() const;

    // Lookups: empty strings when nothing is found.
    QString GetUserPrimaryAgency(const QString& userName);
    // "" on any failure.
    QString GetPrimaryAgency();
    // "" on any failure.
    QString GetAgencyNameFromAbrev(const QString& agencyAbrev);
    QString GetPrimaryAgencyState(const QString& agencyAbbrev);
    QString GetLoginOFFNAME(const QString& loginName);
    QString GetLoginOFFRANK(const QString& loginName);
    QString GetLoginRank(const QString& loginName);
    QString GetLoginSSN(const QString& loginName);
    QString GetUserUnit(const QString& loginName);
    // EMPID + "/" + BADGE_NUMBER.
    QString GetLoginOFFBADGE(const QString& loginName);
    QString GetUserLongName(const QString& loginName, bool lastNameFirst);
    QString GetLoginName(const QString& perNo);
    QString GetEmployeeNameByPerNo(const QString& perNo);
    // The operating-system user, cut to 30 characters.
    static QString GetWindowsUserName();
    // The width of Users.USERNAME, which bounds user names.
    int UserNameMaxLength();

    // Passwords.
    bool CheckUserExists(const QString& loginName);
    bool CheckUserPassWord(const QString& loginName, const QString& password);
    bool CheckPasswordStrength(const QString& loginName, const QString& newPassword, QString& errorMessage);
    bool UpdateUserPassword(const QString& loginName, const QString& newPassword, QString& errorMessage);

    // Access levels: "FA", "LA" or "XX".
    QString GetLoginPERNO(const QString& loginName);
    QString GetAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& module,
                                  const QString& section);
    QString GetAccessLevel(const QString& loginName, const QString& suite, const QString& module,
                           const QString& section);
    // Unless all agencies are allowed, a record of another agency gets at most "LA".
    QString GetAccessLevelByAgency(const QString& loginName, const QString& suite, const QString& module,
                                   const QString& section, const QString& agency);
    // The agency is the number's one to four leading non-digits; none gives the plain level.
    QString GetAccessLevelByReportNumber(const QString& loginName, const QString& suite, const QString& module,
                                         const QString& section, const QString& reportNumber);

    // Upkeep of access rights.
    void AddAccessLevel(const QString& suite, const QString& module, const QString& section, const QString& level,
                        const QString& moduleDesc, const QString& sectionDesc, const QString& levelDesc);
    // Removes the level and every user's right to it, together or not at all.
    void DeleteAccessLevel(const QString& suite, const QString& module, const QString& section, const QString& level);
    void AddUserAccess(const QString& suite, const QString& module, const QString& section, const QString& level,
                       const QString& perNo);

    // Refills the crash report's fields for the logged-in user.
    void GetCustomFieldValuePairs();

    // The abbreviation of the logged-in user's agency.
    QString xsAgencyAbbrev;
    // The base statement of the user lookups.
    QString xsUsersSql;

private:
    struct Options
    {
        bool createOverride = false;
        QString configFilename;
        QString connectionStringOverlay;
        bool raiseProgramNameSetException = false;
    };
    TdtmAccess(QObject* owner, Options options);
    void DataModuleCreate();
    void DataModuleDestroy();
    void ApplyIniLoginOverlay();
    void ReadUserAccessSettings();
    void UpdateCanViewJuvenileInfo();
    QString LoginByWindowsUserName();
    QString LoginByDialog(const QString& dialogCaption, bool primaryLogin);
    void AfterLogin();
    TCvMSStoredProc* StoredProc(const QString& name);
    QString ModuleName() const;
    QString ModuleVersion() const;
    // The user lookup statement opened with one condition on Users.
    TCvMSQuery* OpenUsers(const QString& condition, const QString& param, const QString& value);
    // Columns of the employee row of a user, trimmed; empty when the user or employee is missing.
    QStringList LookupEmployeeFields(const QString& loginName, const QStringList& columns);
    QString LookupEmployeeField(const QString& loginName, const QString& column);

    Options m_options;
    TCvSQLDatabase* m_dbUserAccess = nullptr;
    TCvSQLDatabase* m_dbEmpMast = nullptr;
    TCvSQLDatabase* m_dbCFG = nullptr;
    QString m_userName;
    QString m_password;
    QString m_loginSessionKey;
    QString m_telephone;
    bool m_allowAllAgencyAccess = true;
    bool m_useWindowsAuthentication = false;
    bool m_permissionCaching = true;
    bool m_canViewJuvenileInfo = false;
    QList<TAfterLoginEvent> m_afterLoginEvents;
    std::unique_ptr<TUserAccessHelper> m_userAccessHelper;
};

// The module the program creates at start-up; null until then.
extern TdtmAccess* dtmAccess;
