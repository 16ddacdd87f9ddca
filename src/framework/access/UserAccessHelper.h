#pragma once

#include <QHash>
#include <QString>

class TCvSQLDatabase;

// Reads person numbers and access levels from the employee and user-access databases. The
// connections belong to the caller.
class TUserAccessHelper
{
public:
    TUserAccessHelper(TCvSQLDatabase* empMastConnection, TCvSQLDatabase* userAccessConnection);
    virtual ~TUserAccessHelper() = default;
    TUserAccessHelper(const TUserAccessHelper&) = delete;
    TUserAccessHelper& operator=(const TUserAccessHelper&) = delete;

    TCvSQLDatabase* EmpMastConnection() const { return m_empMastConnection; }
    TCvSQLDatabase* UserAccessConnection() const { return m_userAccessConnection; }

    // "XX" for an empty person number or a missing or blank level; otherwise the stored level,
    // trimmed and upper case. Database errors reach the caller.
    virtual QString GetAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& module,
                                          const QString& section);
    // The person number linked to a login name, trimmed and upper case; empty when none.
    virtual QString GetLoginPerNo(const QString& loginName);

private:
    TCvSQLDatabase* m_empMastConnection;
    TCvSQLDatabase* m_userAccessConnection;
};

// Remembers every answer for the life of the object: a right or a user link changed on the server
// is not seen again once read. An empty person number is not remembered, so a link added later is
// found at the next ask.
class TUserAccessCachingHelper : public TUserAccessHelper
{
public:
    using TUserAccessHelper::TUserAccessHelper;

    QString GetAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& module,
                                  const QString& section) override;
    QString GetLoginPerNo(const QString& loginName) override;

    // Forgets everything read so far.
    void ClearCache();

private:
    QHash<QString, QString> m_userNamePerNoCache;
    QHash<QString, QString> m_perNoAccessLevelCache;
};
