/*
 * Reads person numbers and access levels through QueryScalar. The caching subclass keeps answers
 * in two hashes until ClearCache. The caching overrides call the base methods only on a miss, and
 * store the base answers as the results.
 */
#include "UserAccessHelper.h"

#include "CvDBLib.h"
#include "CvUserAccessLib.h"

namespace {
// Joins the parts of a cache key; the file separator cannot occur in the parts themselves.
const QChar kKeySeparator(28);
} // namespace

TUserAccessHelper::TUserAccessHelper(TCvSQLDatabase* empMastConnection, TCvSQLDatabase* userAccessConnection)
    : m_empMastConnection(empMastConnection), m_userAccessConnection(userAccessConnection)
{
}

QString TUserAccessHelper::GetAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& module,
                                                 const QString& section)
{
    // An empty person number answers "XX" without a query.
    if (perNo.isEmpty())
        return CvAccessLevelCodes[salNone];
    const QString level =
        QueryScalar(m_userAccessConnection,
                    QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND "
                                   "Module = :Module AND Section = :Section"),
                    {perNo, suite, module, section})
            .toString()
            .trimmed()
            .toUpper();
    // A NULL or blank level turns into "XX". Any other stored level, known or not, comes back
    // trimmed and upper case, as "la " becomes "LA".
    return level.isEmpty() ? QString(CvAccessLevelCodes[salNone]) : level;
}

QString TUserAccessHelper::GetLoginPerNo(const QString& loginName)
{
    // An empty login name answers empty without a query.
    if (loginName.isEmpty())
        return QString();
    return QueryScalar(m_empMastConnection,
                       QStringLiteral("SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName"), {loginName})
        .toString()
        .trimmed()
        .toUpper();
}

QString TUserAccessCachingHelper::GetAccessLevelByPerNo(const QString& perNo, const QString& suite,
                                                        const QString& module, const QString& section)
{
    // The separator between the four parts keeps keys such as ("AB","C",...) and ("A","BC",...)
    // apart. The parts are used as given, so callers that normalize case share entries.
    const QString key = perNo + kKeySeparator + suite + kKeySeparator + module + kKeySeparator + section;
    const auto hit = m_perNoAccessLevelCache.constFind(key);
    if (hit != m_perNoAccessLevelCache.cend())
        return hit.value();
    const QString level = TUserAccessHelper::GetAccessLevelByPerNo(perNo, suite, module, section);
    // Every level is stored, "XX" included, so a right granted later is not seen until ClearCache.
    m_perNoAccessLevelCache.insert(key, level);
    return level;
}

QString TUserAccessCachingHelper::GetLoginPerNo(const QString& loginName)
{
    const auto hit = m_userNamePerNoCache.constFind(loginName);
    if (hit != m_userNamePerNoCache.cend())
        return hit.value();
    const QString perNo = TUserAccessHelper::GetLoginPerNo(loginName);
    // Only a found person number is stored; an empty answer is asked again next time.
    if (!perNo.isEmpty())
        m_userNamePerNoCache.insert(loginName, perNo);
    return perNo;
}

void TUserAccessCachingHelper::ClearCache()
{
    m_userNamePerNoCache.clear();
    m_perNoAccessLevelCache.clear();
}
