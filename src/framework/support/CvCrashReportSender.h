#pragma once

#include "CorvaneEurekaProcs7.h"

#include <QString>
#include <QStringList>

// Sends a saved error report archive the ways the crash-report options name: by mail (the user's
// mail program, the machine's mail server or a named SMTP server) and by upload (HTTP, HTTPS or
// FTP). A way without an address sends nothing.
class TCvCrashReportSender
{
public:
    explicit TCvCrashReportSender(const TCvCrashReportOptions& options) : m_options(options) {}

    bool HasSendMode() const;
    // True when every configured way succeeded; Errors() then is empty.
    bool Send(const QString& reportFile);
    QStringList Errors() const { return m_errors; }

    // The address an upload goes to, with the scheme the send mode asks for.
    QString UploadUrl(const QString& reportFile) const;
    QString SmtpUrl() const;

    // Tests keep their loopback exchanges short.
    static void SetTimeoutSeconds(int seconds);
    // Certificates trusted beside the system's, for a server with a certificate of its own
    // (tests); empty: the system's only.
    static void SetExtraCertificateFile(const QString& fileName);

private:
    bool HasMailAddress() const;
    bool HasUploadAddress() const;
    bool SendByMailClient(const QString& reportFile);
    bool SendBySmtp(const QString& reportFile);
    bool SendByHttp(const QString& reportFile);
    bool SendByFtp(const QString& reportFile);

    TCvCrashReportOptions m_options;
    QStringList m_errors;
};
