#pragma once

#include <QByteArray>
#include <QString>

// What the crash dialog shows and offers, as the crash-report options and the error decide.
struct TCvCrashDialogRequest
{
    QString exceptionClass;
    QString message;
    QString reportText;    // behind the details button
    QString reportFile;    // where the report was kept; empty when it could not be written
    bool repeated = false; // the same error was reported before in this run
    bool showDetailsButton = true;
    bool showSendOption = true; // only when there is a way to send
    bool sendChecked = true;
    bool showScreenshotOption = true; // only when there is a screenshot
    bool screenshotChecked = true;
    bool showReproduceText = true;
    bool showTerminateButton = false;
    bool topMost = true;
    int autoCloseSecs = 0; // 0: stays until answered
};

// The user's answer; an auto-closed dialog answers as its check boxes stood and goes on.
struct TCvCrashDialogAnswer
{
    bool send = false;
    bool attachScreenshot = false;
    bool terminate = false;
    QString reproduceText;
};
