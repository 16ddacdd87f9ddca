/*
 * Turns Windows-style paths into ones Linux can open: separators are swapped, a trailing '/' is
 * added, and FindNoCase resolves a path one component at a time from the root down, trying the
 * exact spelling before a case-blind match.
 */
#include "CvPaths.h"

#include <QDir>
#include <QFileInfo>

QString CvPaths::ToLinuxSeparators(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString CvPaths::IncludeTrailingDelimiter(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString CvPaths::FindNoCase(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(ToLinuxSeparators(path)).absoluteFilePath());
    if (QFileInfo::exists(absolute))
        return absolute;
    // E.g. '/Data/reports' where only '/data/Reports' exists: 'Data' and 'reports' are each
    // matched by a case-blind listing, giving '/data/Reports'.
    QString found = QStringLiteral("/");
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString exact = QDir(found).filePath(part);
        if (QFileInfo::exists(exact)) {
            found = exact;
            continue;
        }
        QString match;
        const QStringList entries =
            QDir(found).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        if (match.isEmpty())
            return QString();
        found = QDir(found).filePath(match);
    }
    return found;
}
