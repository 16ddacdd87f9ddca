#pragma once

#include "CvSystemSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One error report: what went wrong, where in the code, in which program, window and control,
// for which user, on what machine. It is kept as a password-protected zip archive holding the
// report text and, where there was one, a screenshot of the active window.
class TCvCrashReport
{
public:
    TCvCrashReport(const QString& exceptionClass, const QString& message);

    QString ExceptionClass() const { return m_exceptionClass; }
    QString Message() const { return m_message; }
    QDateTime Time() const { return m_time; }
    // When the error happened, where that was not now (a crash of an earlier run).
    void SetTime(const QDateTime& time) { m_time = time; }

    QStringList StackTrace() const { return m_stackTrace; }
    void SetStackTrace(const QStringList& frames) { m_stackTrace = frames; }
    // The window that was active and its control with the focus.
    void SetActiveControls(const QString& formClass, const QString& formText, const QString& controlClass,
                           const QString& controlText);
    QByteArray Screenshot() const { return m_screenshotPng; }
    void SetScreenshot(const QByteArray& png) { m_screenshotPng = png; }
    // What the user said they were doing.
    void SetReproduceText(const QString& text) { m_reproduceText = text; }

    QString Text() const;
    // Writes the archive into folder and returns its full path; the date in the name keeps the
    // reports of one program apart. Raises Exception when it cannot be written.
    QString Save(const QString& folder, bool addDateInFileName, const QString& password) const;
    // Writes the archive again at fileName, for instance once the user added a description.
    void SaveAs(const QString& fileName, const QString& password, bool withScreenshot) const;
    static QString TextFileName() { return QStringLiteral("report.txt"); }
    static QString ScreenshotFileName() { return QStringLiteral("screenshot.png"); }

    // The user's own folder of error reports (under the XDG state folder), created readable by
    // the user only. Tests may set another.
    static QString ReportFolder();
    static void SetReportFolder(const QString& folder); // empty: the default again

private:
    QString m_exceptionClass;
    QString m_message;
    QDateTime m_time;
    QStringList m_stackTrace;
    QStringList m_activeControls;
    QByteArray m_screenshotPng;
    QString m_reproduceText;
    QList<TCvSystemSnapshot::Section> m_system;
    QStringList m_customData;
};
