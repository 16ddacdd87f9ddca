/*
 * Copies every report file bundled under the Qt resource folder ":/reportfiles" into the Reports
 * subfolder of a program folder, replacing any copy already there. Names lists those files, sorted
 * by name.
 */
#include "SuiteReportFiles.h"

#include "CvExceptions.h"

#include <QDir>
#include <QFile>

QStringList TSuiteReportFiles::Names()
{
    return QDir(QStringLiteral(":/reportfiles")).entryList(QDir::Files, QDir::Name);
}

void TSuiteReportFiles::Install(const QString& programFolder)
{
    const QString folder = QDir(programFolder).filePath(QStringLiteral("Reports"));
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create %1").arg(folder));
    for (const QString& name : Names()) {
        const QString target = QDir(folder).filePath(name);
        // QFile::copy will not overwrite an existing file, so the old copy is removed first.
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(":/reportfiles/") + name, target))
            throw Exception(QStringLiteral("Cannot write %1").arg(target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}
