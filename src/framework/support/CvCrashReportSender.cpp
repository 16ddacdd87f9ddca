/*
 * Sends a saved report archive by each way the options configure. Send() clears the error list and
 * then tries mail and upload independently, so a failed mail does not stop the upload. Each sender
 * appends its failure to m_errors, and the result is true only when that list stays empty. The
 * SMTP, HTTP and FTP senders go through Transfer, which applies the shared timeout, protocol
 * limits, error buffer and optional certificate file, reading the two file-level settings when it
 * is constructed. The mail-program path starts xdg-email or opens a mailto address instead.
 */
#include "CvCrashReportSender.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// Under the freeze limit: a send runs on the user-interface thread.
int g_timeoutSeconds = 45;
// Encoded file name passed as CURLOPT_CAINFO when not empty. It is read each time a Transfer is
// made, so a change affects later transfers only.
QByteArray g_extraCertificates;

// call_once makes curl_global_init run a single time, even when several threads start transfers.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter with an overload per libcurl or C type, so CurlPtr<T> picks the matching free
// function from T.
struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(std::FILE* file) const { std::fclose(file); }
};
template <class T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// One transfer with the settings every way of sending shares.
class Transfer
{
public:
    // The comma expression runs initialiseCurl before curl_easy_init. When no handle can be made,
    // no option is set and perform() reports the failure.
    explicit Transfer(const QString& url) : m_curl((initialiseCurl(), curl_easy_init()))
    {
        if (!m_curl)
            return;
        m_url = url.toUtf8();
        curl_easy_setopt(m_curl.get(), CURLOPT_URL, m_url.constData());
        // Tells libcurl not to use signals, for instance for its resolve timeouts.
        curl_easy_setopt(m_curl.get(), CURLOPT_NOSIGNAL, 1L);
        // Connecting gets at most 15 seconds within the whole limit: with 45 that is 15, with 5 it
        // is 5.
        curl_easy_setopt(m_curl.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(qMin(g_timeoutSeconds, 15)));
        curl_easy_setopt(m_curl.get(), CURLOPT_TIMEOUT, static_cast<long>(g_timeoutSeconds));
        // A report goes only where the settings send it, never to a local file or elsewhere.
        curl_easy_setopt(m_curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,smtp,smtps");
        // Redirects may only lead to HTTP or HTTPS, whatever protocol the transfer started with.
        curl_easy_setopt(m_curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // libcurl writes its detailed message here on failure. The buffer is blanked below, so
        // perform() can tell whether a message was written.
        curl_easy_setopt(m_curl.get(), CURLOPT_ERRORBUFFER, m_errorBuffer);
        // Response bodies are dropped; only the result code matters.
        curl_easy_setopt(m_curl.get(), CURLOPT_WRITEFUNCTION, &Transfer::discard);
        if (!g_extraCertificates.isEmpty())
            curl_easy_setopt(m_curl.get(), CURLOPT_CAINFO, g_extraCertificates.constData());
        m_errorBuffer[0] = '\0';
    }

    CURL* handle() const { return m_curl.get(); }

    // Without a user name no login is set, and the password is ignored.
    void setLogin(const QString& user, const QString& password)
    {
        if (user.isEmpty())
            return;
        m_user = user.toUtf8();
        m_password = password.toUtf8();
        curl_easy_setopt(m_curl.get(), CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(m_curl.get(), CURLOPT_PASSWORD, m_password.constData());
    }

    // Empty on success, else what went wrong.
    QString perform()
    {
        if (!m_curl)
            return QStringLiteral("The transfer could not be set up.");
        const CURLcode code = curl_easy_perform(m_curl.get());
        if (code == CURLE_OK)
            return QString();
        const QString detail = QString::fromLocal8Bit(m_errorBuffer);
        // The detailed buffer text is preferred; libcurl's generic text for the code is used when
        // the buffer stayed empty.
        return detail.isEmpty() ? QString::fromLatin1(curl_easy_strerror(code)) : detail;
    }

private:
    // Reports every byte as handled, because libcurl ends the transfer with a write error when
    // fewer bytes are reported.
    static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

    CurlPtr<CURL> m_curl;
    QByteArray m_url;
    QByteArray m_user;
    QByteArray m_password;
    char m_errorBuffer[CURL_ERROR_SIZE];
};

// Runs the transfer; a failure goes into errors as "<what>: <reason>".
bool performInto(Transfer& transfer, QStringList& errors, const QString& what)
{
    // For example, a timed-out upload adds 'Upload to <url>: <libcurl message>' and returns false.
    const QString error = transfer.perform();
    if (!error.isEmpty())
        errors << what + QStringLiteral(": ") + error;
    return error.isEmpty();
}

QString withScheme(const QString& url, const QString& scheme)
{
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    return scheme + QStringLiteral("://") + (separator < 0 ? url : url.mid(separator + 3));
}

// Splits on semicolons and commas, then trims and drops blanks: 'a; b,,c ' gives a, b and c.
QStringList recipients(const QString& addresses)
{
    QStringList result;
    for (const QString& address : addresses.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!address.trimmed().isEmpty())
            result << address.trimmed();
    return result;
}

} // namespace

void TCvCrashReportSender::SetTimeoutSeconds(int seconds)
{
    // Values of zero or below restore the default: 0 or -3 give 45.
    g_timeoutSeconds = seconds > 0 ? seconds : 45;
}

void TCvCrashReportSender::SetExtraCertificateFile(const QString& fileName)
{
    g_extraCertificates = QFile::encodeName(fileName);
}

bool TCvCrashReportSender::HasMailAddress() const
{
    // The SMTP server mode sends to the local server, so only the named-server mode needs a host.
    // The return after the switch covers values outside the enum.
    switch (m_options.EmailSendMode) {
    case TCvEmailSendMode::esmNoSend:
        return false;
    case TCvEmailSendMode::esmEmailClient:
    case TCvEmailSendMode::esmSMTPServer:
        return !recipients(m_options.EmailAddress).isEmpty();
    case TCvEmailSendMode::esmSMTPClient:
        return !recipients(m_options.EmailAddress).isEmpty() && !m_options.SMTPHost.trimmed().isEmpty();
    }
    return false;
}

bool TCvCrashReportSender::HasUploadAddress() const
{
    // Any upload mode counts only when it has a non-blank address.
    return m_options.WebSendMode != TCvWebSendMode::wsmNoSend && !m_options.WebURL.trimmed().isEmpty();
}

bool TCvCrashReportSender::HasSendMode() const
{
    return HasMailAddress() || HasUploadAddress();
}

bool TCvCrashReportSender::Send(const QString& reportFile)
{
    // Errors of the previous call are dropped. The senders' return values are not used here; their
    // failures are collected in m_errors.
    m_errors.clear();
    // A mode whose address is missing is treated as no send, so an unconfigured way is never
    // tried.
    switch (HasMailAddress() ? m_options.EmailSendMode : TCvEmailSendMode::esmNoSend) {
    case TCvEmailSendMode::esmNoSend:
        break;
    case TCvEmailSendMode::esmEmailClient:
        SendByMailClient(reportFile);
        break;
    case TCvEmailSendMode::esmSMTPServer:
    case TCvEmailSendMode::esmSMTPClient:
        SendBySmtp(reportFile);
        break;
    }
    switch (HasUploadAddress() ? m_options.WebSendMode : TCvWebSendMode::wsmNoSend) {
    case TCvWebSendMode::wsmNoSend:
        break;
    case TCvWebSendMode::wsmHTTP:
        SendByHttp(reportFile);
        break;
    case TCvWebSendMode::wsmFTP:
        SendByFtp(reportFile);
        break;
    }
    return m_errors.isEmpty();
}

QString TCvCrashReportSender::SmtpUrl() const
{
    // The server mode always uses port 25 on the local machine; the named-server mode takes the
    // host and port from the options.
    if (m_options.EmailSendMode == TCvEmailSendMode::esmSMTPServer)
        return QStringLiteral("smtp://localhost:25");
    return QStringLiteral("smtp://%1:%2").arg(m_options.SMTPHost).arg(m_options.SMTPPort);
}

QString TCvCrashReportSender::UploadUrl(const QString& reportFile) const
{
    if (m_options.WebSendMode == TCvWebSendMode::wsmFTP) {
        QString url = withScheme(m_options.WebURL, QStringLiteral("ftp"));
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        return url + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(reportFile).fileName()));
    }
    // HTTP posts to the address itself, over https or http as SendHTTPSSL chooses.
    return withScheme(m_options.WebURL, m_options.SendHTTPSSL ? QStringLiteral("https") : QStringLiteral("http"));
}

bool TCvCrashReportSender::SendByMailClient(const QString& reportFile)
{
    const QStringList to = recipients(m_options.EmailAddress);
    // xdg-email hands the archive to the user's mail program as an attachment.
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    // startDetached only tells that the program was launched, not that the mail went out; a true
    // result ends the method here.
    if (!xdgEmail.isEmpty() &&
        QProcess::startDetached(xdgEmail, QStringList{QStringLiteral("--subject"), m_options.EmailSubject,
                                                      QStringLiteral("--body"), m_options.EmailMessage,
                                                      QStringLiteral("--attach"), reportFile}
                                              << to))
        return true;
    // A mailto address carries no attachment: the text names the archive for the user to attach.
    QUrl url(QStringLiteral("mailto:") + to.join(QLatin1Char(',')));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), m_options.EmailSubject);
    query.addQueryItem(QStringLiteral("body"), m_options.EmailMessage + QStringLiteral("\n\n") + reportFile);
    url.setQuery(query);
    // The error is recorded only when neither xdg-email nor the mailto address could be started.
    if (QDesktopServices::openUrl(url))
        return true;
    m_errors << QStringLiteral("The mail program could not be started.");
    return false;
}

bool TCvCrashReportSender::SendBySmtp(const QString& reportFile)
{
    // Every libcurl object this transfer uses (recipient list, headers, MIME parts, and the from
    // and path bytes) is a local of this function, so it lives until perform() returns.
    Transfer transfer(SmtpUrl());
    CURL* curl = transfer.handle();
    if (!curl) {
        m_errors << QStringLiteral("The transfer could not be set up.");
        return false;
    }
    const QStringList to = recipients(m_options.EmailAddress);
    // The SMTP envelope takes addresses in angle brackets; the From and To headers below carry
    // them without.
    const QByteArray from = QStringLiteral("<%1>").arg(m_options.SMTPFrom).toUtf8();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    CurlPtr<curl_slist> rcpt;
    for (const QString& address : to)
        rcpt.reset(curl_slist_append(rcpt.release(), QStringLiteral("<%1>").arg(address).toUtf8().constData()));
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
    transfer.setLogin(m_options.SMTPUserID, m_options.SMTPPassword);
    // Switches to TLS when the server offers it, and goes on in plain text when it does not.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));

    CurlPtr<curl_slist> headers;
    const auto addHeader = [&headers](const QString& header) {
        headers.reset(curl_slist_append(headers.release(), header.toUtf8().constData()));
    };
    addHeader(QStringLiteral("From: ") + m_options.SMTPFrom);
    addHeader(QStringLiteral("To: ") + to.join(QStringLiteral(", ")));
    addHeader(QStringLiteral("Subject: ") + m_options.EmailSubject);
    // With a MIME body, libcurl uses this list as the headers of the mail message.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CurlPtr<curl_mime> mime(curl_mime_init(curl));
    const QByteArray text = m_options.EmailMessage.toUtf8();
    curl_mimepart* body = curl_mime_addpart(mime.get());
    curl_mime_data(body, text.constData(), static_cast<size_t>(text.size()));
    curl_mime_type(body, "text/plain; charset=UTF-8");
    // The archive is read from disk during the transfer and sent base64-encoded, as a second part
    // after the message text.
    curl_mimepart* attachment = curl_mime_addpart(mime.get());
    const QByteArray path = QFile::encodeName(reportFile);
    curl_mime_filedata(attachment, path.constData());
    curl_mime_type(attachment, "application/zip");
    curl_mime_encoder(attachment, "base64");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());

    return performInto(transfer, m_errors, QStringLiteral("Mail to ") + to.join(QStringLiteral(", ")));
}

bool TCvCrashReportSender::SendByHttp(const QString& reportFile)
{
    Transfer transfer(UploadUrl(reportFile));
    CURL* curl = transfer.handle();
    if (!curl) {
        m_errors << QStringLiteral("The transfer could not be set up.");
        return false;
    }
    // A port of 0 keeps the port in the address, or the scheme's default.
    curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(m_options.WebPort));
    // An HTTP status of 400 or more makes the transfer fail, so a rejected upload ends up in the
    // errors.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    transfer.setLogin(m_options.WebUserID, m_options.WebPassword);
    // An empty Expect header stops libcurl from sending 'Expect: 100-continue' and waiting for the
    // server's go-ahead.
    CurlPtr<curl_slist> headers(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    CurlPtr<curl_mime> mime(curl_mime_init(curl));
    curl_mimepart* part = curl_mime_addpart(mime.get());
    // The archive is sent as the multipart form field 'report'.
    curl_mime_name(part, "report");
    const QByteArray path = QFile::encodeName(reportFile);
    curl_mime_filedata(part, path.constData());
    curl_mime_type(part, "application/zip");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());

    return performInto(transfer, m_errors, QStringLiteral("Upload to ") + UploadUrl(reportFile));
}

bool TCvCrashReportSender::SendByFtp(const QString& reportFile)
{
    // Opened before the transfer, so an unreadable report is reported as such; the pointer closes
    // the file when the function returns.
    CurlPtr<std::FILE> file(std::fopen(QFile::encodeName(reportFile).constData(), "rb"));
    if (!file) {
        m_errors << QStringLiteral("The report %1 cannot be read.").arg(reportFile);
        return false;
    }
    Transfer transfer(UploadUrl(reportFile));
    CURL* curl = transfer.handle();
    if (!curl) {
        m_errors << QStringLiteral("The transfer could not be set up.");
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(m_options.WebPort));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // With no read function set, libcurl reads the upload from this FILE using fread.
    curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
    // The upload size is taken from the file on disk, so libcurl knows how many bytes to send.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(QFileInfo(reportFile).size()));
    transfer.setLogin(m_options.WebUserID, m_options.WebPassword);

    return performInto(transfer, m_errors, QStringLiteral("Upload to ") + UploadUrl(reportFile));
}
