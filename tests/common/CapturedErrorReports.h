#pragma once

#include "CvCrashHandler.h"
#include "CvCrashReport.h"

#include <QList>
#include <QTemporaryDir>

// For one test: error reports go to a folder of their own, and the error dialog is answered and
// kept instead of shown.
class TCapturedErrorReports
{
public:
    TCapturedErrorReports()
    {
        TCvCrashReport::SetReportFolder(m_folder.path());
        TCvCrashHandler::SetDialog([this](const TCvCrashDialogRequest& request) {
            dialogs << request;
            return TCvCrashDialogAnswer{false, false, false, QString()};
        });
    }
    ~TCapturedErrorReports()
    {
        TCvCrashHandler::SetDialog({});
        TCvCrashReport::SetReportFolder(QString());
    }
    TCapturedErrorReports(const TCapturedErrorReports&) = delete;
    TCapturedErrorReports& operator=(const TCapturedErrorReports&) = delete;

    QString Folder() const { return m_folder.path(); }
    QList<TCvCrashDialogRequest> dialogs;

private:
    QTemporaryDir m_folder;
};
