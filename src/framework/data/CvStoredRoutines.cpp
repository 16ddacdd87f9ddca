/*
 * Keeps one process-wide table of routines keyed by normalized name, so Register, Exists and Call
 * reach the same entry whatever spelling is used. Call checks every parameter for storable text
 * before the routine runs.
 */
#include "CvStoredRoutines.h"

#include "CvExceptions.h"
#include "CvStorableText.h"

#include <QHash>

namespace {
QHash<QString, TCvStoredRoutines::Routine>& registry()
{
    // Built on first use and shared by every caller.
    static QHash<QString, TCvStoredRoutines::Routine> routines;
    return routines;
}
} // namespace

// For example "[db].[dbo].[MyProc];1" loses ";1", keeps what follows the last dot ("[MyProc]"),
// drops the brackets and lowers to "myproc".
QString TCvStoredRoutines::NormalizedName(const QString& name)
{
    QString result = name.trimmed();
    if (const qsizetype semicolon = result.indexOf(QLatin1Char(';')); semicolon >= 0)
        result.truncate(semicolon);
    if (const qsizetype dot = result.lastIndexOf(QLatin1Char('.')); dot >= 0)
        result = result.mid(dot + 1);
    result.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return result.toLower();
}

void TCvStoredRoutines::Register(const QString& name, Routine routine)
{
    // A second routine under the same normalized name replaces the first.
    registry().insert(NormalizedName(name), std::move(routine));
}

bool TCvStoredRoutines::Exists(const QString& name)
{
    return registry().contains(NormalizedName(name));
}

QVariant TCvStoredRoutines::Call(const QString& name, QSqlDatabase& db, QVariantMap& params)
{
    const auto it = registry().constFind(NormalizedName(name));
    if (it == registry().constEnd())
        throw EDatabaseError(QStringLiteral("Could not find stored procedure '%1'.").arg(name));
    // A NUL in any parameter raises before the routine runs, naming that parameter.
    for (auto param = params.cbegin(); param != params.cend(); ++param)
        TCvStorableText::Check(param.value(), param.key());
    return (*it)(db, params);
}
