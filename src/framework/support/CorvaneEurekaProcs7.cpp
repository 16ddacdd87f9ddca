/*
 * Decides the crash-report policy: which exception classes are left to the user, how the report
 * dialog behaves, and how reports travel, as read from ErrorReporting.ini in the suite settings
 * folder. CrashReportNotify checks the exception's exact class against the ignore list. For any
 * other class it calls SetCrashReportOptions, which sets the dialog flags and then
 * configureSending, which rereads the file on every call. The ignore list is a function-local
 * static shared by AddIgnoredExceptionClass and IsIgnoredExceptionClass. CrashReportCustomData
 * turns the named fields of TCvCrashReportFields into name=value lines.
 */
#include "CorvaneEurekaProcs7.h"

#include "CorvaneCfg.h"
#include "CvCrashReportFields.h"
#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvSystemInfo.h"

#include <QFileInfo>
#include <QList>

#include <cstdio>

namespace {

// Every setting is read from this one section of ErrorReporting.ini.
const QString kSection = QStringLiteral("ErrorReporting");

// The width is the most characters of a value the report keeps.
struct CustomField
{
    QString name;
    int width;
};

const QList<CustomField>& customFields()
{
    // CrashReportCustomData cuts each value to its width before trimming, so a 60-character full
    // name keeps its first 50 characters.
    static const QList<CustomField> fields{{QStringLiteral("CVPerNo"), 15},       {QStringLiteral("CVUserName"), 20},
                                           {QStringLiteral("CVFullName"), 50},    {QStringLiteral("CVAgencyName"), 50},
                                           {QStringLiteral("CVAgencyAbbrev"), 4}, {QStringLiteral("CVState"), 2}};
    return fields;
}

// Lock refusals, data-entry errors, a lost server, a row deleted elsewhere and a server's refusal
// are the user's business, never the program's fault.
QList<std::type_index>& ignoredClasses()
{
    // Classes are matched by exact dynamic type, so a class derived from one of these is still
    // reported unless it is added itself.
    static QList<std::type_index> classes{
        std::type_index(typeid(EDBEditError)), std::type_index(typeid(ECvDBLockError)),
        std::type_index(typeid(ECvConnectionLost)), std::type_index(typeid(ECvRecordDeleted)),
        std::type_index(typeid(ECvServerRefusal))};
    return classes;
}

// A file that cannot be read counts as one without values: every setting takes its default.
TCvIniFile readSettings(const QString& fileName)
{
    // An EIniFileException while opening is written to standard error and absorbed, so
    // configureSending goes on with defaults; other exceptions pass through to the caller.
    try {
        return TCvIniFile(fileName);
    } catch (const EIniFileException& error) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error.Message()));
        return TCvIniFile::FromText(QString());
    }
}

// A port outside the valid range is as good as none.
int readPort(const TCvIniFile& ini, const QString& key, int defaultPort)
{
    const int port = ini.ReadInteger(kSection, key, defaultPort);
    // For example, 0 or 70000 gives the default, while 443 stays.
    return port > 0 && port < 65536 ? port : defaultPort;
}

void readMailSettings(const TCvIniFile& ini, TCvCrashReportOptions& options)
{
    options.EmailAddress =
        ini.ReadString(kSection, QStringLiteral("EmailDestAddress"), CvCrashReportDefaults::EmailDestAddress());
    // The default subject is "Technical support from: " followed by the program file's base name.
    options.EmailSubject = ini.ReadString(kSection, QStringLiteral("Subject"),
                                          QStringLiteral("Technical support from: ") + GetProgramBaseName());
    options.EmailMessage = ini.ReadString(kSection, QStringLiteral("Message"), CvCrashReportDefaults::Message());
}

void readWebSettings(const TCvIniFile& ini, TCvCrashReportOptions& options, int defaultPort)
{
    // The default port comes from the method: 80 for plain HTTP, 443 for HTTPS, 21 for FTP. A
    // WebPort outside the valid range falls back to it.
    options.WebURL = ini.ReadString(kSection, QStringLiteral("URL"), CvCrashReportDefaults::DispatcherURL());
    options.WebUserID = ini.ReadString(kSection, QStringLiteral("WebUser"), QString());
    options.WebPassword = ini.ReadString(kSection, QStringLiteral("WebPassword"), QString());
    options.WebPort = readPort(ini, QStringLiteral("WebPort"), defaultPort);
}

void configureSending(TCvCrashReportOptions& options)
{
    const QString fileName = ErrorReportingIniFileName();
    // Without the file, the report goes by plain HTTP on port 80 to the default dispatcher URL,
    // which is empty. The e-mail mode is left as it was.
    if (!QFileInfo::exists(fileName)) {
        options.WebSendMode = TCvWebSendMode::wsmHTTP;
        options.SendHTTPSSL = false;
        options.WebURL = CvCrashReportDefaults::DispatcherURL();
        options.WebPort = 80;
        return;
    }
    const TCvIniFile ini = readSettings(fileName);
    // A missing Method key counts as 4, plain HTTP. Methods 1 to 3 send by mail and 4 to 6 over
    // the web, and each turns the other route off.
    const int method = ini.ReadInteger(kSection, QStringLiteral("Method"), 4);
    switch (method) {
    case 0:
        options.EmailSendMode = TCvEmailSendMode::esmNoSend;
        options.WebSendMode = TCvWebSendMode::wsmNoSend;
        break;
    case 1:
    case 2:
    case 3:
        options.WebSendMode = TCvWebSendMode::wsmNoSend;
        // 1 uses the user's mail program, 2 this machine's mail server, and 3 the SMTP server the
        // settings name. Only 3 reads a host, a port (25 by default) and a login.
        options.EmailSendMode = method == 1   ? TCvEmailSendMode::esmEmailClient
                                : method == 2 ? TCvEmailSendMode::esmSMTPServer
                                              : TCvEmailSendMode::esmSMTPClient;
        readMailSettings(ini, options);
        if (method >= 2)
            options.SMTPFrom = ini.ReadString(kSection, QStringLiteral("SMTPFrom"), CvCrashReportDefaults::SMTPFrom());
        if (method == 3) {
            options.SMTPHost = ini.ReadString(kSection, QStringLiteral("SMTPHost"), CvCrashReportDefaults::SMTPHost());
            options.SMTPPort = readPort(ini, QStringLiteral("SMTPPort"), 25);
            options.SMTPUserID = ini.ReadString(kSection, QStringLiteral("SMTPUserID"), QString());
            options.SMTPPassword = ini.ReadString(kSection, QStringLiteral("SMTPPassword"), QString());
        }
        break;
    case 4:
    case 5:
    case 6:
        options.EmailSendMode = TCvEmailSendMode::esmNoSend;
        // 5 is HTTP with SSL and 6 is FTP; for example, Method=5 with no WebPort sends by HTTPS on
        // port 443.
        options.WebSendMode = method == 6 ? TCvWebSendMode::wsmFTP : TCvWebSendMode::wsmHTTP;
        options.SendHTTPSSL = method == 5;
        readWebSettings(ini, options, method == 4 ? 80 : method == 5 ? 443 : 21);
        break;
    default:
        break; // an unknown method leaves the send modes as they are
    }
}

} // namespace

namespace CvCrashReportDefaults {
QString EmailDestAddress()
{
    return QString();
}
QString SMTPFrom()
{
    return QStringLiteral("no-reply@localhost");
}
QString SMTPHost()
{
    return QString();
}
QString DispatcherURL()
{
    return QString();
}
QString ZipPassword()
{
    return QStringLiteral("{7A3C1E2F-5B9D-4E06-8C21-D4F07A9B3E15}");
}
QString Message()
{
    return QStringLiteral("An untrapped exception occured, see attached log and screenshot for more details.");
}
} // namespace CvCrashReportDefaults

// One object serves the program's whole life; it points at the singleton's name and value lists
// rather than holding lists of its own.
TCvCustomErrorInfo& CustomErrorInfo()
{
    static TCvCustomErrorInfo info(&TCvCrashReportFields::Instance().CustomFieldNames,
                                   &TCvCrashReportFields::Instance().CustomFieldValues);
    return info;
}

QString GetProgramBaseName()
{
    return QFileInfo(TCvSystemInfo::ProgramFileName()).completeBaseName();
}

QString FindSuiteIniFolder()
{
    // The folder is located from the program file's path, and whatever LocateSettingsFile raises
    // reaches the caller.
    return QFileInfo(TCorvaneIni::LocateSettingsFile(TCvSystemInfo::ProgramFileName())).absolutePath() +
           QLatin1Char('/');
}

QString ErrorReportingIniFileName()
{
    return FindSuiteIniFolder() + QStringLiteral("ErrorReporting.ini");
}

void AddIgnoredExceptionClass(const std::type_info& exceptionClass)
{
    const std::type_index index(exceptionClass);
    // Only classes not yet listed are appended, so adding one twice changes nothing.
    if (!ignoredClasses().contains(index))
        ignoredClasses().append(index);
}

bool IsIgnoredExceptionClass(const std::exception& error)
{
    // typeid of the reference gives the thrown object's own class, not std::exception.
    return ignoredClasses().contains(std::type_index(typeid(error)));
}

void CrashReportNotify(const std::exception& error, bool& handled, TCvCrashReportOptions& options)
{
    // An ignored exception leaves the options untouched.
    if (IsIgnoredExceptionClass(error)) {
        handled = false;
        return;
    }
    handled = true;
    SetCrashReportOptions(options);
}

void SetCrashReportOptions(TCvCrashReportOptions& options)
{
    // These flags are set on every call and override whatever the caller's options held; only the
    // sending fields depend on the file.
    options.ShowSendDialog = true;
    options.AddDateInFileName = true;
    options.SendScreenshot = true;
    options.UseOnlyActiveWindow = true;
    options.SendEntireLog = true;
    options.SendErrorReportChecked = true;
    options.AttachScreenshotChecked = true;
    options.ShowDetailsButton = true;
    options.ShowInTopMostMode = true;
    options.ShowSendErrorReportOption = true;
    options.ShowAttachScreenshotOption = true;
    options.NoDuplicateErrors = true;
    options.AppendReproduceText = true;
    // With 2, the dialog offers to end the program from the second error of the run on.
    options.ErrorsNumberToShowTerminateBtn = 2;
    options.AutoCloseDialogSecs = 30;
    options.FreezeActivate = true;
    options.FreezeTimeoutSecs = 60;
    options.ZipPassword = CvCrashReportDefaults::ZipPassword();
    try {
        // An EIniFileException here comes from locating the suite settings folder, because
        // readSettings already absorbs failures to read the file itself.
        configureSending(options);
    } catch (const EIniFileException&) {
        // No suite settings file: the report goes out as configured so far.
    }
}

void CrashReportCustomData(QStringList& lines)
{
    // The list is rebuilt from scratch, in the order of customFields.
    lines.clear();
    const TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
    for (const CustomField& field : customFields()) {
        const qsizetype index = fields.CustomFieldNames.indexOf(field.name);
        // A field with no name entry, or whose index has no value, is left out rather than written
        // empty.
        if (index < 0 || index >= fields.CustomFieldValues.size())
            continue;
        lines.append(
            QStringLiteral("%1=%2").arg(field.name, fields.CustomFieldValues.at(index).left(field.width).trimmed()));
    }
}
