/*
 * Builds paths for temporary files. It gives the system temporary folder, a per-run folder made
 * once beneath it, and file names that no existing file has yet. Every function can add a trailing
 * "/" through the shared withDelimiter helper.
 */
#include "utFileSysUtils.h"

#include "CvExceptions.h"

#include <limits>
#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QString withDelimiter(const QString& folder, bool addDelimiter)
{
    // A folder that already ends in "/" is returned unchanged, so the delimiter is never doubled.
    if (addDelimiter && !folder.endsWith(QLatin1Char('/')))
        return folder + QLatin1Char('/');
    return folder;
}
} // namespace

QString GetTempFolder(bool AddDelimiter)
{
    return withDelimiter(QDir::tempPath(), AddDelimiter);
}

QString GetRunTempFolder(bool AddDelimiter)
{
    // A function-local static is destroyed at normal program end, which removes the folder.
    static const std::unique_ptr<QTemporaryDir> runFolder = [] {
        auto folder = std::make_unique<QTemporaryDir>(GetTempFolder(true) + QStringLiteral("Permits-XXXXXX"));
        if (!folder->isValid())
            throw Exception(QStringLiteral("The temporary folder could not be created: ") + folder->errorString());
        return folder;
    }();
    return withDelimiter(runFolder->path(), AddDelimiter);
}

QString MakeUniqueFileName(const QString& FileName, bool InTempFolder)
{
    const QString base = InTempFolder ? GetRunTempFolder(true) + FileName : FileName;
    // The extension is what follows the last point of the name itself, not of a folder.
    const qsizetype nameStart = base.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype point = base.lastIndexOf(QLatin1Char('.'));
    // A point at position 0 or inside a folder part gives no extension: "a/b.c/file" becomes
    // "a/b.c/file (2)", and ".cfg" becomes ".cfg (2)".
    const bool hasExtension = point >= nameStart && point > 0;
    const QString stem = hasExtension ? base.left(point) : base;
    const QString extension = hasExtension ? base.mid(point) : QString();
    QString candidate = base;
    // Each candidate is built from the original stem, so with report.pdf and report (2).pdf
    // present the result is report (3).pdf. The count stops just below the int maximum and returns
    // the last candidate tried.
    for (int n = 2; QFileInfo::exists(candidate) && n < std::numeric_limits<int>::max(); ++n)
        candidate = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
    return candidate;
}
