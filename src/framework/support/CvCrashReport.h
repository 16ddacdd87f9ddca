#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One error report as plain text: what went wrong, in which program and version, for which user,
// when, and where in the code.
class TCvCrashReport
{
public:
    TCvCrashReport(const QString& exceptionClass, const QString& message);

    QString ExceptionClass() const { return m_exceptionClass; }
    QString Message() const { return m_message; }
    QDateTime Time() const { return m_time; }
    QStringList StackTrace() const { return m_stackTrace; }
    void SetStackTrace(const QStringList& frames) { m_stackTrace = frames; }

    QString Text() const;
    // Writes the report into folder and returns its full path; the date in the name keeps the
    // reports of one program apart. Raises Exception when the file cannot be written.
    QString Save(const QString& folder, bool addDateInFileName) const;

    // The calling thread's stack, innermost first, as far as the platform can tell.
    static QStringList CaptureStackTrace();
    // Where reports are kept unless a folder was set: a folder in the temporary folder.
    static QString ReportFolder();
    static void SetReportFolder(const QString& folder); // empty: the default again

private:
    QString m_exceptionClass;
    QString m_message;
    QDateTime m_time;
    QStringList m_stackTrace;
};
