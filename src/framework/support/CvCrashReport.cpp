#include "CvCrashReport.h"

#include "CorvaneEurekaProcs7.h"
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSystemInfo.h"
#include "CvVersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define PR_HAVE_BACKTRACE 1
#endif

#include <cstdlib>

namespace {
QString& reportFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

TCvCrashReport::TCvCrashReport(const QString& exceptionClass, const QString& message)
    : m_exceptionClass(exceptionClass), m_message(message), m_time(TCvClock::Instance().Now())
{
}

QString TCvCrashReport::Text() const
{
    const QString program = TCvSystemInfo::ProgramFileName();
    const TCvVersionInfo version(program);
    QStringList lines;
    lines << QStringLiteral("Error report") << QString();
    lines << QStringLiteral("Exception class: ") + m_exceptionClass;
    lines << QStringLiteral("Message: ") + QString(m_message).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines << QStringLiteral("Time: ") + m_time.toString(Qt::ISODate);
    lines << QStringLiteral("Program: ") + program;
    lines << QStringLiteral("Version: ") + version.FileVersion();
    lines << QStringLiteral("Parameters: ") + QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    lines << QStringLiteral("Computer: ") + TCvSystemInfo::ComputerName();
    lines << QStringLiteral("System user: ") + TCvSystemInfo::UserName();
    lines << QString() << QStringLiteral("[Custom data]");
    QStringList custom;
    CrashReportCustomData(custom);
    lines << custom;
    lines << QString() << QStringLiteral("[Stack trace]");
    lines << (m_stackTrace.isEmpty() ? QStringList{QStringLiteral("(not available)")} : m_stackTrace);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TCvCrashReport::Save(const QString& folder, bool addDateInFileName) const
{
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create the folder ") + folder);
    QString name = GetProgramBaseName();
    if (name.isEmpty())
        name = QStringLiteral("program");
    if (addDateInFileName)
        name += QLatin1Char('_') + m_time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(folder);
    QString fileName = dir.absoluteFilePath(name + QStringLiteral(".txt"));
    for (int counter = 1; QFile::exists(fileName); ++counter)
        fileName = dir.absoluteFilePath(name + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".txt"));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Text().toUtf8()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write the error report ") + fileName);
    return fileName;
}

QStringList TCvCrashReport::CaptureStackTrace()
{
    QStringList frames;
#ifdef PR_HAVE_BACKTRACE
    void* addresses[64];
    const int count = backtrace(addresses, 64);
    char** symbols = backtrace_symbols(addresses, count);
    if (!symbols)
        return frames;
    for (int i = 1; i < count; ++i) // the first frame is this routine
        frames << QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
#endif
    return frames;
}

QString TCvCrashReport::ReportFolder()
{
    if (!reportFolderOverride().isEmpty())
        return reportFolderOverride();
    return QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("CorvaneErrorReports"));
}

void TCvCrashReport::SetReportFolder(const QString& folder)
{
    reportFolderOverride() = folder;
}
