#pragma once

#include "CvCustomErrorInfo.h"

#include <exception>
#include <QString>
#include <QStringList>
#include <typeindex>
#include <typeinfo>

// The suite's crash-report policy: which exceptions are reported at all, how the report dialog
// behaves, and how reports travel, as the installation's "ErrorReporting.ini" beside the suite
// settings file says. The file is read again for every reported exception.

enum class TCvEmailSendMode
{
    esmNoSend,
    esmEmailClient, // the user's own mail program
    esmSMTPServer,  // the mail server of this machine
    esmSMTPClient,  // the SMTP server the settings name
};

enum class TCvWebSendMode
{
    wsmNoSend,
    wsmHTTP,
    wsmFTP
};

struct TCvCrashReportOptions
{
    // Sending
    bool ShowSendDialog = true;
    bool AddDateInFileName = true;
    bool SendScreenshot = true;
    bool UseOnlyActiveWindow = true;
    bool SendEntireLog = true;

    // Dialog
    bool SendErrorReportChecked = true;
    bool AttachScreenshotChecked = true;
    bool ShowDetailsButton = true;
    bool ShowInTopMostMode = true;
    bool ShowSendErrorReportOption = true;
    bool ShowAttachScreenshotOption = true;

    // Report
    bool NoDuplicateErrors = true;
    bool AppendReproduceText = true;

    // Behaviour
    int ErrorsNumberToShowTerminateBtn = 2; // the dialog offers to end the program from this error on
    int AutoCloseDialogSecs = 30;
    bool FreezeActivate = true;
    int FreezeTimeoutSecs = 60;
    QString ZipPassword;

    // E-mail
    TCvEmailSendMode EmailSendMode = TCvEmailSendMode::esmNoSend;
    QString EmailAddress;
    QString EmailSubject;
    QString EmailMessage;
    QString SMTPFrom;
    QString SMTPHost;
    int SMTPPort = 25;
    QString SMTPUserID;
    QString SMTPPassword;

    // Web
    TCvWebSendMode WebSendMode = TCvWebSendMode::wsmNoSend;
    bool SendHTTPSSL = false;
    QString WebURL;
    QString WebUserID;
    QString WebPassword;
    int WebPort = 80;
};

// What ErrorReporting.ini falls back on. The addresses are empty: without an address of the
// installation's own, a report never leaves the machine.
namespace CvCrashReportDefaults {
QString EmailDestAddress();
QString SMTPFrom();
QString SMTPHost();
QString DispatcherURL();
QString Message();
QString ZipPassword();
} // namespace CvCrashReportDefaults

// The custom fields of the report (names and values live in TCvCrashReportFields).
TCvCustomErrorInfo& CustomErrorInfo();
// The program file's name without folder and extension.
QString GetProgramBaseName();
// The folder of the suite settings file, with a trailing "/"; raises EIniFileException.
QString FindSuiteIniFolder();
QString ErrorReportingIniFileName(); // raises as FindSuiteIniFolder

void AddIgnoredExceptionClass(const std::type_info& exceptionClass);
template <class T> void AddIgnoredExceptionClass()
{
    AddIgnoredExceptionClass(typeid(T));
}
// True when the exception's exact class is on the ignore list.
bool IsIgnoredExceptionClass(const std::exception& error);

// Decides whether the crash reporter takes the exception (handled) and, when it does, sets the
// dialog and sending options. An ErrorReporting.ini that cannot be located leaves the sending
// options as they were.
void CrashReportNotify(const std::exception& error, bool& handled, TCvCrashReportOptions& options);
// The options of a handled error, sending as ErrorReporting.ini says.
void SetCrashReportOptions(TCvCrashReportOptions& options);
// The report's custom-data lines, "name=value", in the fields' fixed order.
void CrashReportCustomData(QStringList& lines);
