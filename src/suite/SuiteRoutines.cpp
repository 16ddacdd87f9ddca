#include "SuiteRoutines.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "CvServerFunctions.h"
#include "CvSqlDialect.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "SuitePasswords.h"

#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
const QString invalidLogin = QStringLiteral("Invalid user name or password.");
const QString noUserName = QStringLiteral("Please enter your user name.");
const QString disabledUser = QStringLiteral("This user account is disabled.  Contact your System Administrator.");
const QString sameAsCurrent = QStringLiteral("The new password must be different from the current password.");

// Wrong passwords in a row that lock a user name at the login they were typed at (the server
// function counts them).
constexpr int failuresBeforeLock = 5;

constexpr int numberTypeLength = 3;
constexpr int agencyLength = 4;
constexpr int lastSequence = 999999;
// The one series the program numbers; the server function refuses any other.
const QString numberedType = QStringLiteral("PMT");

// Callers name parameters the way their SQL does: "UserName", "@UserName", "USERNAME".
QVariantMap::const_iterator findParam(const QVariantMap& params, const QString& name)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString& key = it.key();
        if (QStringView(key).mid(key.startsWith(QLatin1Char('@')) ? 1 : 0).compare(name, Qt::CaseInsensitive) == 0)
            return it;
    }
    return params.cend();
}

QVariant param(const QVariantMap& params, const QString& name)
{
    const auto it = findParam(params, name);
    return it == params.cend() ? QVariant() : it.value();
}

QString textParam(const QVariantMap& params, const QString& name)
{
    return param(params, name).toString();
}

bool flagParam(const QVariantMap& params, const QString& name)
{
    return param(params, name).toBool();
}

void setParam(QVariantMap& params, const QString& name, const QVariant& value)
{
    const auto it = findParam(params, name);
    params.insert(it == params.cend() ? name : it.key(), value);
}

QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QSqlQuery runStatement(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    return query;
}

struct UserAccount
{
    bool exists = false;
    QString passwordHash;
    bool changeNow = false;
    bool disabled = false;
};

UserAccount findUser(QSqlDatabase& db, const QString& userName)
{
    QSqlQuery query = runStatement(
        db, QStringLiteral("SELECT EncryptedPassword, PwdChangeNow, Disabled FROM Users WHERE UserName = ?"),
        {userName});
    if (!query.next())
        return {};
    return {true, query.value(0).toString(), query.value(1).toInt() != 0, query.value(2).toInt() != 0};
}

struct LoginRecord
{
    QString userName;
    bool primary = false;
    QString moduleName;
    QString moduleVersion;
    bool success = false;
    QString sessionKey;
    QString message;
};

LoginRecord loginRecordOf(const QVariantMap& params)
{
    LoginRecord record;
    // The name is compared as the server compares it, without trailing blanks.
    record.userName = textParam(params, QStringLiteral("UserName")).trimmed();
    record.primary = flagParam(params, QStringLiteral("PrimaryLogin"));
    record.moduleName = textParam(params, QStringLiteral("ModuleName"));
    record.moduleVersion = textParam(params, QStringLiteral("ModuleVersion"));
    return record;
}

void writeHistory(QSqlDatabase& db, const LoginRecord& record)
{
    TCvServerFunctions::Call(db, QStringLiteral("cv_write_login_history"),
                             {NewUniqueKey(), nullIfEmpty(record.sessionKey), record.userName, int(record.success),
                              int(record.primary), record.moduleName, record.moduleVersion,
                              TCvSystemInfo::ComputerName(), TCvSystemInfo::UserName(), nullIfEmpty(record.message)});
}

// The end of the lock of a user name after too many wrong passwords, by the server's clock;
// invalid when it is not locked.
QDateTime lockedUntil(QSqlDatabase& db, const QString& userName)
{
    return TCvSqlDialect::DateTimeFromDatabase(
        TCvServerFunctions::Call(db, QStringLiteral("cv_login_locked_until"), {userName}));
}

QString lockedMessage(const QDateTime& until)
{
    return QStringLiteral("This user name is locked after %1 wrong passwords in a row. Try again after %2, "
                          "or ask your System Administrator to unlock it.")
        .arg(failuresBeforeLock)
        .arg(TCvRegionalSettings::Instance().FormatTime(until.time()));
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value % 100, 2, 10, QLatin1Char('0'));
}
} // namespace

void TSuiteRoutines::RegisterAll()
{
    TCvStoredRoutines::Register(QStringLiteral("cvsp_Login"), &TSuiteRoutines::Login);
    TCvStoredRoutines::Register(QStringLiteral("cvsp_Logout"), &TSuiteRoutines::Logout);
    TCvStoredRoutines::Register(QStringLiteral("cvsp_WriteLoginHistory"), &TSuiteRoutines::WriteLoginHistory);
    TCvStoredRoutines::Register(QStringLiteral("cvsp_CheckPasswordStrength"), &TSuiteRoutines::CheckPasswordStrength);
    TCvStoredRoutines::Register(QStringLiteral("fncv_CheckPassword"), &TSuiteRoutines::CheckPassword);
    TCvStoredRoutines::Register(QStringLiteral("fncv_EncryptPassword"), &TSuiteRoutines::EncryptPassword);
    TCvStoredRoutines::Register(QStringLiteral("cvsp_GetNextNumber"), &TSuiteRoutines::GetNextNumber);
    TCvStoredRoutines::Register(QStringLiteral("fncv_GetUniqueID"), &TSuiteRoutines::GetUniqueID);
    TCvStoredRoutines::Register(QStringLiteral("fncv_GetActiveWarrantCountByMNINo"),
                                &TSuiteRoutines::GetActiveWarrantCountByMNINo);
    TCvStoredRoutines::Register(QStringLiteral("fncv_CalcWarActInvolvmt"), &TSuiteRoutines::CalcWarActInvolvmt);
    TCvStoredRoutines::Register(QStringLiteral("fncv_GetActiveFieldInterviewRequestCountByMNINo"),
                                &TSuiteRoutines::GetActiveFieldInterviewRequestCountByMNINo);
    TCvStoredRoutines::Register(QStringLiteral("fncv_GetActiveTrespassWarningCountByMNINo"),
                                &TSuiteRoutines::GetActiveTrespassWarningCountByMNINo);
}

// In: UserName, Password, PrimaryLogin, ModuleName, ModuleVersion. In/out: PasswordExpired,
// ErrorMessage, LoginSessionKey. Returns 1 when the credentials are accepted, else 0.
QVariant TSuiteRoutines::Login(QSqlDatabase& db, QVariantMap& params)
{
    LoginRecord record = loginRecordOf(params);
    setParam(params, QStringLiteral("PasswordExpired"), false);
    setParam(params, QStringLiteral("ErrorMessage"), QString());
    setParam(params, QStringLiteral("LoginSessionKey"), QString());

    UserAccount account;
    if (record.userName.isEmpty()) {
        record.message = noUserName;
    } else {
        account = findUser(db, record.userName);
        const QDateTime locked = lockedUntil(db, record.userName);
        // One verification for every name, known or not, so the time of a refusal does not tell
        // which user names exist; one answer for an unknown name and a wrong password, and a
        // disabled account named only to someone who knows its password.
        const bool verified =
            TSuitePasswords::Verify(textParam(params, QStringLiteral("Password")),
                                    account.exists ? account.passwordHash : TSuitePasswords::DummyHash());
        if (locked.isValid()) {
            record.message = lockedMessage(locked);
        } else if (!account.exists || !verified) {
            TCvServerFunctions::Call(db, QStringLiteral("cv_count_login_failure"), {record.userName});
            // The failure that locks the name says so at once, not only at the next attempt.
            const QDateTime lockedNow = lockedUntil(db, record.userName);
            record.message = lockedNow.isValid() ? lockedMessage(lockedNow) : invalidLogin;
        } else if (account.disabled) {
            record.message = disabledUser;
        }
        if (verified && account.exists && !locked.isValid())
            TCvServerFunctions::Call(db, QStringLiteral("cv_clear_login_failures"), {record.userName});
    }
    record.success = record.message.isEmpty();
    if (record.success && record.primary)
        record.sessionKey = NewUniqueKey();
    writeHistory(db, record);

    if (!record.success) {
        setParam(params, QStringLiteral("ErrorMessage"), record.message);
        return 0;
    }
    setParam(params, QStringLiteral("PasswordExpired"), account.changeNow);
    setParam(params, QStringLiteral("LoginSessionKey"), record.sessionKey);
    return 1;
}

// In: LoginSessionKey. Returns 0 when it ended an open login, 1 when there was none to end.
QVariant TSuiteRoutines::Logout(QSqlDatabase& db, QVariantMap& params)
{
    const QString key = textParam(params, QStringLiteral("LoginSessionKey")).trimmed();
    if (key.isEmpty())
        return 1;
    return TCvServerFunctions::Call(db, QStringLiteral("cv_end_login"), {key}).isNull() ? 1 : 0;
}

// A login made without a password (Windows user, command line). In: UserName, Success,
// PrimaryLogin, ModuleName, ModuleVersion. In/out: LoginSessionKey, set for a successful primary
// login. Returns 0, or 1 without a user name.
QVariant TSuiteRoutines::WriteLoginHistory(QSqlDatabase& db, QVariantMap& params)
{
    LoginRecord record = loginRecordOf(params);
    record.success = flagParam(params, QStringLiteral("Success"));
    setParam(params, QStringLiteral("LoginSessionKey"), QString());
    if (record.userName.isEmpty())
        return 1;
    if (record.success && record.primary)
        record.sessionKey = NewUniqueKey();
    writeHistory(db, record);
    setParam(params, QStringLiteral("LoginSessionKey"), record.sessionKey);
    return 0;
}

// In: UserName, Password (the new one). In/out: ErrorMessage. Returns true when acceptable.
QVariant TSuiteRoutines::CheckPasswordStrength(QSqlDatabase& db, QVariantMap& params)
{
    const QString userName = textParam(params, QStringLiteral("UserName")).trimmed();
    const QString password = textParam(params, QStringLiteral("Password"));
    QString problem = TSuitePasswords::StrengthProblem(userName, password);
    if (problem.isEmpty()) {
        const UserAccount account = findUser(db, userName);
        if (account.exists && TSuitePasswords::Verify(password, account.passwordHash))
            problem = sameAsCurrent;
    }
    setParam(params, QStringLiteral("ErrorMessage"), problem);
    return problem.isEmpty();
}

// fncv_CheckPassword(UserName, Password): true when Password is the user's current password.
QVariant TSuiteRoutines::CheckPassword(QSqlDatabase& db, QVariantMap& params)
{
    const QString userName = textParam(params, QStringLiteral("UserName")).trimmed();
    if (userName.isEmpty())
        return false;
    const UserAccount account = findUser(db, userName);
    return account.exists &&
           TSuitePasswords::Verify(textParam(params, QStringLiteral("Password")), account.passwordHash);
}

// fncv_EncryptPassword(Password): the form stored in Users.EncryptedPassword.
QVariant TSuiteRoutines::EncryptPassword(QSqlDatabase&, QVariantMap& params)
{
    return TSuitePasswords::Hash(textParam(params, QStringLiteral("Password")));
}

// In: NumberType, Agency, ServerKey. In/out: NextNumber. Numbers read agency + two-digit year +
// type + six-digit sequence ("XY26PMT000007"); each agency, type and year counts from 1. The
// series lives on this one database, so the server key needs no part in it.
QVariant TSuiteRoutines::GetNextNumber(QSqlDatabase& db, QVariantMap& params)
{
    const QString numberType = textParam(params, QStringLiteral("NumberType")).trimmed().toUpper();
    const QString agency = textParam(params, QStringLiteral("Agency")).trimmed().toUpper();
    const auto refuse = [&params](NextNumberResult code, const QString& description) {
        setParam(params, QStringLiteral("NextNumber"), description);
        return QVariant(int(code));
    };
    if (numberType.isEmpty())
        return refuse(nnNoNumberType, QStringLiteral("No number type"));
    if (agency.isEmpty())
        return refuse(nnNoAgency, QStringLiteral("No agency"));
    if (numberType.size() > numberTypeLength)
        return refuse(nnInvalidNumberType, QStringLiteral("Invalid type"));
    // A number's agency is read back as its leading non-digits.
    if (agency.size() > agencyLength ||
        std::any_of(agency.cbegin(), agency.cend(), [](QChar c) { return c.isDigit() || c.isSpace(); }))
        return refuse(nnInvalidAgency, QStringLiteral("Invalid agency"));

    if (numberType != numberedType)
        return refuse(nnInvalidNumberType, QStringLiteral("Invalid type"));

    // One statement takes the number, so concurrent callers on any connection never share one. The
    // server refuses an agency it does not know, a year not next to its own and a full series;
    // which one it was is read back for the message.
    const int year = TCvClock::Instance().Today().year();
    const QVariant taken =
        TCvServerFunctions::Call(db, QStringLiteral("cv_next_number"), {NewUniqueKey(), agency, numberType, year});
    if (taken.isNull()) {
        QSqlQuery known = runStatement(
            db,
            QStringLiteral("SELECT (SELECT COUNT(*) FROM CFGAGNCY WHERE ORG_ABBREV = ?), (SELECT LASTNUMBER FROM "
                           "CfgNextNumber WHERE AGENCY = ? AND TYPE = ? AND NUMBERYEAR = ?)"),
            {agency, agency, numberType, year});
        known.next();
        if (known.value(0).toInt() == 0)
            return refuse(nnInvalidAgency, QStringLiteral("Invalid agency"));
        if (known.value(1).toInt() >= lastSequence)
            return refuse(nnSeriesExhausted, QStringLiteral("Series is full"));
        return refuse(nnInvalidYear, QStringLiteral("Invalid year"));
    }
    const int sequence = taken.toInt();
    const QString number =
        agency + twoDigits(year) + numberType + QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0'));
    setParam(params, QStringLiteral("NextNumber"), number);
    return int(nnSuccess);
}

// fncv_GetUniqueID(NEWID()): the key of the GUID given as "Guid", or of a fresh one.
QVariant TSuiteRoutines::GetUniqueID(QSqlDatabase&, QVariantMap& params)
{
    const QUuid guid(textParam(params, QStringLiteral("Guid")));
    return guid.isNull() ? NewUniqueKey() : GuidToUniqueKey(guid);
}
