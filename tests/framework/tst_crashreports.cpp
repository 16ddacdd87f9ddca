/*
 * Tests how errors become reports: which exceptions give a plain message and which a report, how
 * ErrorReporting.ini becomes send options, what a saved archive holds, the crash dialog's own
 * controls, and delivery over HTTP, HTTPS, SMTP and FTP to a LoopbackServer running in a thread of
 * its own. initTestCase replaces the crash handler's dialog with the dialog method, which records
 * each request and answers from m_answers, so no window waits for a person. init resets the shared
 * handler state, options, custom fields and report folder before each test. cleanup stops the
 * freeze watch and, if a test ended the program, lets the application loop run once so later loops
 * run again. The crash-helper process supplies a real fatal signal.
 */
#include "CorvaneEurekaProcs7.h"
#include "CvApplication.h"
#include "CvCrashHandler.h"
#include "CvCrashReport.h"
#include "CvCrashReportFields.h"
#include "CvCrashReportSender.h"
#include "CvCustomErrorInfo.h"
#include "CvExceptions.h"
#include "CvGuiApplication.h"
#include "CvRunHandler.h"
#include "CvServerMessages.h"
#include "CvSystemInfo.h"
#include "fmCrashDialog.h"
#include "ScriptedPrompts.h"
#include "TestCertificate.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QVBoxLayout>

#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// A listening socket on the loopback interface; every wait is bounded.
class LoopbackSocket
{
public:
    // The zero-initialised address leaves port 0, so the kernel picks a free loopback port, which
    // getsockname then reads back for port().
    LoopbackSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The same length serves bind and is then updated in place by getsockname.
        socklen_t length = sizeof(address);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closing the listener frees its port; aFailedSendingGoesToStandardError keeps such a port
    // number, which then refuses connections.
    ~LoopbackSocket() { ::close(m_fd); }
    int port() const { return m_port; }
    // True when a client is waiting to be accepted.
    bool hasPendingClient() const
    {
        // A zero timeout makes poll answer at once, without waiting.
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }
    // A connected socket, or -1 after ten seconds without a client.
    int accept() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        // Waits up to 10000 ms for a client; on timeout or poll failure the caller gets -1, which
        // Connection treats as no connection.
        if (::poll(&waiting, 1, 10000) <= 0)
            return -1;
        const int client = ::accept(m_fd, nullptr, nullptr);
        // Reads on the accepted socket end with an error after ten silent seconds, so a client
        // that stops talking cannot hold a server thread forever.
        timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return client;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Owns one connected descriptor and closes it on destruction; reads go through m_buffer, so bytes
// that arrive after a delimiter in the same chunk wait there for the next read. A descriptor of -1
// makes valid() false and is never closed.
class Connection
{
public:
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // The result of write is discarded; the (void)! form silences the compiler's unused-result
    // warning.
    void send(const QByteArray& data) const
    {
        (void)!::write(m_fd, data.constData(), static_cast<size_t>(data.size()));
    }
    // Up to and including the delimiter; what came before the connection closed otherwise.
    QByteArray readUntil(const QByteArray& delimiter)
    {
        // Example: with "EHLO x\r\nMAIL" buffered and the delimiter "\r\n", it returns "EHLO
        // x\r\n" and keeps "MAIL". When the peer closes or the receive timeout passes, it returns
        // whatever is left, possibly empty, which the SMTP and FTP loops take as the end of the
        // session.
        for (;;) {
            const qsizetype at = m_buffer.indexOf(delimiter);
            if (at >= 0) {
                const QByteArray result = m_buffer.left(at + delimiter.size());
                m_buffer.remove(0, at + delimiter.size());
                return result;
            }
            if (!fill())
                return std::exchange(m_buffer, QByteArray());
        }
    }
    QByteArray readCount(qsizetype count)
    {
        // Stops early when the connection ends, so fewer than count bytes may come back.
        while (m_buffer.size() < count && fill()) {
        }
        const QByteArray result = m_buffer.left(count);
        m_buffer.remove(0, result.size());
        return result;
    }
    QByteArray readAll()
    {
        // Reads until the peer closes the connection or the receive timeout passes.
        while (fill()) {
        }
        return std::exchange(m_buffer, QByteArray());
    }

private:
    // read returns 0 at the end of the stream and -1 on error or receive timeout; both stop the
    // filling.
    bool fill()
    {
        char chunk[4096];
        const ssize_t got = ::read(m_fd, chunk, sizeof(chunk));
        if (got <= 0)
            return false;
        m_buffer.append(chunk, got);
        return true;
    }
    int m_fd;
    QByteArray m_buffer;
};

// Speaks just enough HTTP, SMTP or FTP to take one report, in a thread of its own.
class LoopbackServer
{
public:
    // Https is served apart from the others because QSslSocket takes over the descriptor itself.
    enum Protocol
    {
        Http,
        Https,
        Smtp,
        Ftp
    };
    // The certificate and key a Https server presents.
    static inline QString certificateFile;
    static inline QString keyFile;
    // m_listener is a member, so it is listening and its port known before the thread starts; a
    // client can connect as soon as the constructor returns.
    explicit LoopbackServer(Protocol protocol) : m_protocol(protocol)
    {
        m_thread = std::thread([this] { serve(); });
    }
    // Joining waits for the exchange; with no client the accept gives up after ten seconds, so the
    // join is bounded too.
    ~LoopbackServer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_listener.port(); }
    // What the client sent, once the exchange is over.
    QByteArray received()
    {
        // Joining first guarantees the server thread has finished writing m_received before this
        // thread reads it.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void serve()
    {
        // The Https case returns before a Connection is made, so the descriptor is not owned by
        // both QSslSocket and Connection.
        const int fd = m_listener.accept();
        if (m_protocol == Https) {
            serveHttps(fd);
            return;
        }
        Connection client(fd);
        if (!client.valid())
            return;
        switch (m_protocol) {
        case Http:
        case Https:
            serveHttp(client);
            break;
        case Smtp:
            serveSmtp(client);
            break;
        case Ftp:
            serveFtp(client);
            break;
        }
    }
    void serveHttp(Connection& client)
    {
        // Reads the headers up to the blank line, then as many body bytes as Content-Length names:
        // a header "Content-Length: 1234" makes it read 1234 more bytes. Without that header only
        // the headers are kept.
        m_received = client.readUntil("\r\n\r\n");
        static const QRegularExpression lengthHeader(QStringLiteral("Content-Length: *(\\d+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const auto match = lengthHeader.match(QString::fromLatin1(m_received));
        if (match.hasMatch())
            m_received += client.readCount(match.captured(1).toLongLong());
        client.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    }
    // The same exchange as serveHttp, over TLS with the test's own certificate.
    void serveHttps(int fd)
    {
        // -1 means no client connected within ten seconds.
        if (fd < 0)
            return;
        QSslSocket socket;
        QFile certificate(certificateFile);
        QFile key(keyFile);
        // setSocketDescriptor makes the QSslSocket adopt the accepted descriptor.
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly) || !socket.setSocketDescriptor(fd))
            return;
        socket.setLocalCertificate(QSslCertificate(&certificate));
        // The key file is read as an RSA private key.
        socket.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        socket.startServerEncryption();
        if (!socket.waitForEncrypted(10000))
            return;
        QByteArray request;
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        // Reads until the headers are complete and the body is in: with headerEnd 200 and
        // Content-Length 1000 it needs 200 + 4 + 1000 = 1204 bytes. Ten seconds with no new data
        // end the loop with what arrived.
        while (headerEnd < 0 || request.size() < headerEnd + 4 + length) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(10000))
                break;
            request += socket.readAll();
            // The assignment inside the condition searches for the end of the headers only until
            // it is found, and the body length is read once at that point.
            if (headerEnd < 0 && (headerEnd = request.indexOf("\r\n\r\n")) >= 0) {
                static const QRegularExpression lengthHeader(QStringLiteral("Content-Length: *(\\d+)"),
                                                             QRegularExpression::CaseInsensitiveOption);
                // Without a Content-Length header the captured text is empty and toLongLong gives
                // 0, so the headers alone finish the request.
                length = lengthHeader.match(QString::fromLatin1(request.left(headerEnd))).captured(1).toLongLong();
            }
        }
        m_received = request;
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
        // Waits for the reply to be written before disconnecting, and waits for the disconnect
        // only when the socket is not already unconnected.
        socket.waitForBytesWritten(10000);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(2000);
    }
    void serveSmtp(Connection& client)
    {
        // An SMTP client waits for the server's greeting before sending anything.
        client.send("220 localhost ESMTP\r\n");
        for (;;) {
            const QByteArray line = client.readUntil("\r\n");
            if (line.isEmpty())
                return;
            m_received += line;
            // The first four characters, upper-cased, identify the command, so "data" and "DATA"
            // both match; EHLO, MAIL, RCPT and anything else get a plain 250.
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "DATA") {
                client.send("354 go ahead\r\n");
                // The message body, up to the lone-dot terminator line, is recorded after the DATA
                // command.
                m_received += client.readUntil("\r\n.\r\n");
                client.send("250 queued\r\n");
            } else if (verb == "QUIT") {
                client.send("221 bye\r\n");
                return;
            } else {
                client.send("250 localhost\r\n");
            }
        }
    }
    void serveFtp(Connection& client)
    {
        // The data listener exists before the greeting, so an EPSV reply can already name its
        // port.
        LoopbackSocket data;
        client.send("220 ready\r\n");
        for (;;) {
            const QByteArray line = client.readUntil("\r\n");
            if (line.isEmpty())
                return;
            m_received += line;
            const QByteArray verb = line.split(' ').first().trimmed().toUpper();
            // Any user and password are accepted and the working folder is "/"; EPSV answers with
            // the data listener's port, PASV, EPRT and PORT are refused with 502 so the client has
            // to use EPSV, and other commands get 200.
            if (verb == "USER")
                client.send("331 password please\r\n");
            else if (verb == "PASS")
                client.send("230 logged in\r\n");
            else if (verb == "PWD")
                client.send("257 \"/\"\r\n");
            else if (verb == "EPSV")
                client.send("229 Entering Extended Passive Mode (|||" + QByteArray::number(data.port()) + "|)\r\n");
            else if (verb == "STOR") {
                client.send("150 send it\r\n");
                // Accepts the data connection (bounded by ten seconds) and reads the uploaded file
                // until the client closes it; the bytes are recorded after the STOR line.
                Connection upload(data.accept());
                m_received += upload.readAll();
                client.send("226 stored\r\n");
            } else if (verb == "QUIT") {
                client.send("221 bye\r\n");
                return;
            } else if (verb == "PASV" || verb == "EPRT" || verb == "PORT")
                client.send("502 not here\r\n");
            else
                client.send("200 ok\r\n");
        }
    }

    // Members are constructed in declaration order, so the listener exists before the constructor
    // body starts the thread; m_received is written by that thread and read only after a join.
    Protocol m_protocol;
    LoopbackSocket m_listener;
    QByteArray m_received;
    std::thread m_thread;
};

// The entries of a report archive, opened with its password; empty when it cannot be.
QMap<QString, QByteArray> readArchive(const QByteArray& archive, const QString& password)
{
    // Opens the archive from memory with libzip; the 0 flag means libzip does not free the buffer,
    // which stays owned by the caller's QByteArray.
    QMap<QString, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // If opening fails the source is still ours and must be freed; once opened, zip_close frees
    // it.
    if (!zip) {
        if (source)
            zip_source_free(source);
        return entries;
    }
    const QByteArray key = password.toUtf8();
    // An empty password sets none, so encrypted entries cannot be read; readArchive with no
    // password or a wrong one then returns an empty map, which passwordless checks rely on.
    zip_set_default_password(zip, key.isEmpty() ? nullptr : key.constData());
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        // Entries that cannot be opened or statted are skipped.
        if (!file || zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue;
        QByteArray data(static_cast<qsizetype>(stat.size), '\0');
        // An entry is kept only when its whole size was read, so a failed decryption leaves it out
        // of the map.
        if (zip_fread(file, data.data(), stat.size) == static_cast<zip_int64_t>(stat.size))
            entries.insert(QString::fromUtf8(stat.name), data);
        zip_fclose(file);
    }
    zip_close(zip);
    return entries;
}

// The archive attached to a mail or form upload (base64 in a mail), or sent as it is.
QByteArray archiveIn(const QByteArray& received)
{
    // Without a zip part the archive was sent as it is, as over FTP, and is taken from the zip
    // local-file signature onwards.
    const qsizetype part = received.indexOf("application/zip");
    if (part < 0)
        return received.mid(received.indexOf("PK\x03\x04"));
    // The part's body starts after its blank line and ends at the next boundary line beginning
    // with "\r\n--".
    const qsizetype body = received.indexOf("\r\n\r\n", part) + 4;
    const QByteArray data = received.mid(body, received.indexOf("\r\n--", body) - body);
    const QByteArray headers = received.mid(part, body - part);
    // A mail part is base64 with CRLF line breaks, which are removed before decoding; a form
    // upload carries the bytes as they are.
    return headers.contains("base64") ? QByteArray::fromBase64(QByteArray(data).replace("\r\n", "")) : data;
}

// Kept out of line so it has a stack frame and name of its own, which the stack-trace checks look
// for.
[[noreturn, gnu::noinline]] void throwFromDeepInside(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

// Which errors are reported, how a report reads and is kept, the crash dialog, and how reports
// travel.
class TestCrashReports : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Made anew in init, so messages from one test never reach the next.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    QList<TCvCrashDialogRequest> m_dialogs;
    // dialog() takes these in order; once none are left it answers with the request's own checked
    // options.
    QList<TCvCrashDialogAnswer> m_answers; // taken in turn; none left: continue as checked
    // m_dialogsOpen counts dialogs open at the same moment and m_mostDialogsOpen keeps its peak,
    // which aHandlerThrowingInALoop requires to stay 1.
    int m_dialogsOpen = 0;
    int m_mostDialogsOpen = 0;
    // Runs inside dialog() while it is counted as open; aHandlerThrowingInALoop uses it to turn
    // the event loop as a modal dialog would.
    std::function<void()> m_whileDialogOpen;

    QString settingsFolder() const { return m_folder.filePath(QStringLiteral("Corvane.Cfg")); }
    QString reportFolder() const { return m_folder.filePath(QStringLiteral("reports")); }

    // Prepends the section header so callers pass only key lines, and truncates whatever an
    // earlier call wrote.
    void writeErrorReportingIni(const QByteArray& lines)
    {
        QFile file(settingsFolder() + QStringLiteral("/ErrorReporting.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[ErrorReporting]\n" + lines);
    }

    // Files only, sorted by name, so report(index) and these names refer to the same archive.
    QStringList savedReports() const { return QDir(reportFolder()).entryList(QDir::Files, QDir::Name); }

    // Opens the index-th saved archive in name order with the default password; an archive that
    // cannot be opened gives an empty map.
    QMap<QString, QByteArray> report(int index) const
    {
        QFile file(QDir(reportFolder()).filePath(savedReports().value(index)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return readArchive(file.readAll(), CvCrashReportDefaults::ZipPassword());
    }
    QString reportText(int index) const
    {
        return QString::fromUtf8(report(index).value(TCvCrashReport::TextFileName()));
    }

    // Stands in for the crash dialog: records the request, counts it open while the hook runs,
    // then answers. Without a scripted answer it continues, sending only when the send option was
    // shown and checked: showSendOption false with sendChecked true gives send false.
    TCvCrashDialogAnswer dialog(const TCvCrashDialogRequest& request)
    {
        m_dialogs << request;
        m_mostDialogsOpen = qMax(m_mostDialogsOpen, ++m_dialogsOpen);
        if (m_whileDialogOpen)
            m_whileDialogOpen();
        --m_dialogsOpen;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return {request.showSendOption && request.sendChecked, request.screenshotChecked, false, QString()};
    }

    // Runs the event loop until done() or ten seconds pass.
    static bool runLoopUntil(const std::function<bool()>& done)
    {
        // The 10 ms timer checks done() while the loop handles queued calls and timers; the 10000
        // ms single shot ends the loop regardless.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Checked again after the loop, so a timeout gives false.
        return done();
    }

    // Keeps the user-interface thread busy without answering events, as a long query would.
    [[gnu::noinline]] static void blockTheUserInterface(int ms)
    {
        // Sleeps on the calling thread, so no events are handled; noinline keeps its name in the
        // stack the freeze watch captures.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("CORVANE.APP"))));
        QVERIFY(QDir().mkpath(settingsFolder()));
        QFile ini(settingsFolder() + QStringLiteral("/Corvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The program file's name, Permits, is the one saved reports and mail subjects carry.
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("CORVANE.APP/Permits")));
        TCvCrashReport::SetReportFolder(reportFolder());
        TCvCrashReportSender::SetTimeoutSeconds(10);
        // Every crash dialog of the run goes to dialog(); cleanupTestCase removes the replacement.
        TCvCrashHandler::SetDialog([this](const TCvCrashDialogRequest& request) { return dialog(request); });

        // A certificate of the test's own for the HTTPS server, trusted by the sender.
        LoopbackServer::certificateFile = m_folder.filePath(QStringLiteral("server.pem"));
        LoopbackServer::keyFile = m_folder.filePath(QStringLiteral("server.key"));
        // MakeLoopbackCertificate returns an empty string on success and otherwise the reason,
        // which QVERIFY2 prints.
        const QString refused = MakeLoopbackCertificate(LoopbackServer::certificateFile, LoopbackServer::keyFile);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        // The sender also trusts this certificate, so the HTTPS row can verify the loopback
        // server.
        TCvCrashReportSender::SetExtraCertificateFile(LoopbackServer::certificateFile);
    }

    void cleanupTestCase() { TCvCrashHandler::SetDialog({}); }

    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_dialogs.clear();
        m_answers.clear();
        m_dialogsOpen = m_mostDialogsOpen = 0;
        m_whileDialogOpen = nullptr;
        // Without the file a test sees no error-reporting settings unless it writes them.
        QFile::remove(settingsFolder() + QStringLiteral("/ErrorReporting.ini"));
        // Removing the report folder lets each test count its own saved reports from zero.
        QDir(reportFolder()).removeRecursively();
        // Resets the error count, so the first error of each test counts as the first and shows no
        // end button.
        TCvCrashHandler::ResetErrorCount();
        TCvCrashHandler::Options() = TCvCrashReportOptions();
        TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
        // Two custom fields valued UNKNOWN, the lines customDataLinesInFieldOrderAndWidth expects
        // first.
        fields.CustomFieldNames = {QStringLiteral("CVUserName"), QStringLiteral("CVAgencyName")};
        fields.CustomFieldValues = {QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN")};
    }

    void cleanup()
    {
        // Stops the watch also when a test failed before stopping it.
        TCvCrashHandler::StopFreezeWatch();
        m_prompts.reset();
        if (TCvApplication::Terminated()) {
            // Ending the program stops every event loop until the application's own loop runs.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            // The zero-delay exit ends this exec at once.
            QCoreApplication::exec();
        }
        TCvApplication::DestroyOwned();
    }

    void customErrorInfoOverListsOfItsOwnOrTheCallers()
    {
        TCvCustomErrorInfo own;
        // The name comes back trimmed and cut to 50 characters, and the state to its first two.
        own.SetFullName(QStringLiteral("  %1  ").arg(QString(60, QLatin1Char('x'))));
        own.SetState(QStringLiteral("Texas"));
        QCOMPARE(own.FullName(), QString(50, QLatin1Char('x')));
        QCOMPARE(own.State(), QStringLiteral("Te"));
        QCOMPARE(own.PerNo(), QString());
        // With 0 as the third argument the value is trimmed but kept at any length.
        own.SetFieldValue(QStringLiteral("Other"), QStringLiteral(" any length at all "), 0);
        QCOMPARE(own.GetFieldValue(QStringLiteral("Other")), QStringLiteral("any length at all"));

        QStringList names{QStringLiteral("CVUserName"), QStringLiteral("CVPerNo")};
        QStringList values{QStringLiteral("UNKNOWN")}; // the second name has no value
        {
            // This object writes into the caller's lists: the name without a value reads as empty,
            // setting it fills the missing value, and a new field (CVAgencyAbbrev) is appended to
            // both lists, its value cut to four characters.
            TCvCustomErrorInfo callers(&names, &values);
            QCOMPARE(callers.PerNo(), QString());
            callers.SetUserName(QStringLiteral("clerk"));
            callers.SetPerNo(QStringLiteral("1001"));
            callers.SetAgencyAbbrev(QStringLiteral("XYZAB"));
        }
        QCOMPARE(names, QStringList({QStringLiteral("CVUserName"), QStringLiteral("CVPerNo"),
                                     QStringLiteral("CVAgencyAbbrev")}));
        QCOMPARE(values, QStringList({QStringLiteral("clerk"), QStringLiteral("1001"), QStringLiteral("XYZA")}));
    }

    void customDataLinesInFieldOrderAndWidth()
    {
        QStringList lines;
        // Only the two fields set in init, each as name=value.
        CrashReportCustomData(lines);
        QCOMPARE(lines, QStringList({QStringLiteral("CVUserName=UNKNOWN"), QStringLiteral("CVAgencyName=UNKNOWN")}));

        TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
        fields.CustomFieldNames = {QStringLiteral("CVState"), QStringLiteral("CVFullName"), QStringLiteral("CVPerNo"),
                                   QStringLiteral("Unrelated")};
        fields.CustomFieldValues = {QStringLiteral("TX"), QString(60, QLatin1Char('n')), QStringLiteral(" 1001 "),
                                    QStringLiteral("x")};
        // The line left in the list is dropped: CrashReportCustomData replaces the list's
        // contents.
        lines << QStringLiteral("left from before");
        // Known fields come out in a fixed order, PerNo, FullName, State, whatever their order in
        // the names; values are trimmed and cut to width, and the unrelated field is left out.
        CrashReportCustomData(lines);
        QCOMPARE(lines, QStringList({QStringLiteral("CVPerNo=1001"),
                                     QStringLiteral("CVFullName=") + QString(50, QLatin1Char('n')),
                                     QStringLiteral("CVState=TX")}));
    }

    void sendingSettings_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "-" for no file
        QTest::addColumn<int>("email");
        QTest::addColumn<int>("web");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<int>("webPort");
        QTest::addColumn<QString>("detail"); // a value read from the file, where it matters

        // The enums go into the data table as ints.
        const int none = int(TCvEmailSendMode::esmNoSend);
        const int noWeb = int(TCvWebSendMode::wsmNoSend);
        const int http = int(TCvWebSendMode::wsmHTTP);
        // Rows start from options set to FTP on port 2121, so "left as they are" shows.
        QTest::newRow("no file: HTTP on port 80, no address")
            << QByteArray("-") << none << http << false << 80 << QString();
        // Method 0 turns both kinds of sending off but leaves the web port as the starting options
        // had it.
        QTest::newRow("method 0") << QByteArray("Method=0\n") << none << noWeb << false << 2121 << QString();
        QTest::newRow("method 1: mail program")
            << QByteArray("Method=1\nEmailDestAddress=help@agency.test\n") << int(TCvEmailSendMode::esmEmailClient)
            << noWeb << false << 2121 << QStringLiteral("help@agency.test");
        QTest::newRow("method 2: this machine's mail server")
            << QByteArray("Method=2\nSMTPFrom=permits@agency.test\n") << int(TCvEmailSendMode::esmSMTPServer) << noWeb
            << false << 2121 << QStringLiteral("permits@agency.test");
        QTest::newRow("method 3: named SMTP server")
            << QByteArray("Method=3\nSMTPHost=mail.agency.test\nSMTPPort=587\n") << int(TCvEmailSendMode::esmSMTPClient)
            << noWeb << false << 2121 << QStringLiteral("mail.agency.test:587");
        QTest::newRow("method 4: HTTP on port 80") << QByteArray("Method=4\nURL=http://up.agency.test/r\n") << none
                                                   << http << false << 80 << QStringLiteral("http://up.agency.test/r");
        QTest::newRow("method 5 without port: SSL on 443")
            << QByteArray("Method=5\n") << none << http << true << 443 << QString();
        QTest::newRow("method 6: FTP on 21") << QByteArray("Method=6\nWebUser=up\n") << none
                                             << int(TCvWebSendMode::wsmFTP) << false << 21 << QStringLiteral("up");
        // A method number outside 0 to 6 leaves the starting FTP options as they were.
        QTest::newRow("method 9 changes nothing")
            << QByteArray("Method=9\n") << none << int(TCvWebSendMode::wsmFTP) << false << 2121 << QString();
        // A method that is no number is read as method 4.
        QTest::newRow("no method: as 4") << QByteArray("Method=True\n") << none << http << false << 80 << QString();
        QTest::newRow("corrupt file: the defaults")
            << QByteArray("\x01\xff\xfe garbage =\n[[[\nMethod\n") << none << http << false << 80 << QString();
        // A port above 65535 is replaced by FTP's default port.
        QTest::newRow("port out of range: the default") << QByteArray("Method=6\nWebPort=70000\n") << none
                                                        << int(TCvWebSendMode::wsmFTP) << false << 21 << QString();
    }
    void sendingSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, email);
        QFETCH(int, web);
        QFETCH(bool, ssl);
        QFETCH(int, webPort);
        QFETCH(QString, detail);
        if (ini != "-")
            writeErrorReportingIni(ini);
        TCvCrashReportOptions options;
        // The rows start from FTP on port 2121, so a row that changes nothing shows it.
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        options.WebPort = 2121;
        bool handled = false;
        // CrashReportNotify fills the options from ErrorReporting.ini and marks the error handled.
        CrashReportNotify(EDatabaseError(QStringLiteral("x")), handled, options);
        QVERIFY(handled);
        QCOMPARE(int(options.EmailSendMode), email);
        QCOMPARE(int(options.WebSendMode), web);
        QCOMPARE(options.SendHTTPSSL, ssl);
        QCOMPARE(options.WebPort, webPort);
        // The zip password always comes back as this fixed value.
        QCOMPARE(options.ZipPassword, QStringLiteral("{7A3C1E2F-5B9D-4E06-8C21-D4F07A9B3E15}"));
        if (!detail.isEmpty()) {
            // The row's detail must be one of the values read from the file; the method 3 row
            // gives "mail.agency.test:587" from host and port.
            const QStringList known{options.WebURL, options.EmailAddress, options.SMTPFrom, options.WebUserID,
                                    options.SMTPHost + QLatin1Char(':') + QString::number(options.SMTPPort)};
            QVERIFY2(known.contains(detail), qPrintable(known.join(QLatin1Char('|'))));
        } else if (ini == "-" || web == int(TCvWebSendMode::wsmHTTP)) {
            // The maker's own addresses are not ours: without an address of the installation,
            // nothing is sent.
            QVERIFY(options.WebURL.isEmpty());
            QVERIFY(!TCvCrashReportSender(options).HasSendMode());
        }
        if (email != int(TCvEmailSendMode::esmNoSend)) {
            // The mail subject names the program, Permits.
            QCOMPARE(options.EmailSubject, QStringLiteral("Technical support from: Permits"));
            QCOMPARE(options.EmailMessage, CvCrashReportDefaults::Message());
        }
    }

    void withoutSuiteSettingsTheSendingStaysAsItWas()
    {
        // A program folder with no settings folder beside it and no mounts means no suite settings
        // can be found.
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("elsewhere/CORVANE.APP/Permits")));
        TCvSystemInfo::SetMountsProvider([] { return QList<TCvMount>(); });
        TCvCrashReportOptions options;
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        bool handled = false;
        CrashReportNotify(Exception(QStringLiteral("x")), handled, options);
        // Both are restored before the checks, so a failing check does not leave later tests with
        // the moved program file.
        TCvSystemInfo::SetMountsProvider({});
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("CORVANE.APP/Permits")));
        QVERIFY(handled);
        QCOMPARE(int(options.WebSendMode), int(TCvWebSendMode::wsmFTP));
    }

    void ignoredClassesMatchExactly()
    {
        AddIgnoredExceptionClass<EIniFileException>();
        // Adding the same class twice is accepted.
        AddIgnoredExceptionClass<EIniFileException>();
        QVERIFY(IsIgnoredExceptionClass(EIniFileException(QStringLiteral("x"))));
        // Lock refusals, deleted rows and server refusals count as ignored without being added
        // here.
        QVERIFY(IsIgnoredExceptionClass(ECvDBLockError(QStringLiteral("x"))));
        QVERIFY(IsIgnoredExceptionClass(ECvRecordDeleted(QStringLiteral("x"))));
        QVERIFY(IsIgnoredExceptionClass(ECvServerRefusal(QStringLiteral("x"))));
        // The base of a lock refusal is a database error like any other.
        QVERIFY(!IsIgnoredExceptionClass(EDatabaseError(QStringLiteral("x"))));
        QVERIFY(!IsIgnoredExceptionClass(std::runtime_error("x")));
    }

    // Errors thrown from a button's handler under a running event loop: a lock refusal is a plain
    // message, anything else a report; either way the loop goes on.
    void errorsInAnEventHandlerLeaveTheLoopRunning_data()
    {
        QTest::addColumn<bool>("lockRefusal");
        QTest::newRow("lock refusal") << true;
        QTest::newRow("std::runtime_error") << false;
    }
    void errorsInAnEventHandlerLeaveTheLoopRunning()
    {
        QFETCH(bool, lockRefusal);
        writeErrorReportingIni("Method=0\n");
        // Every value is given past its width, so the report must show each trimmed and cut: the
        // per number to 15, user name 20, full name 50, agency name 50, abbreviation 4 and state 2
        // characters.
        TCvCustomErrorInfo& info = CustomErrorInfo();
        info.SetPerNo(QStringLiteral("  1234567890123456789  "));
        info.SetUserName(QString(25, QLatin1Char('u')));
        info.SetFullName(QString(60, QLatin1Char('f')));
        info.SetAgencyName(QString(55, QLatin1Char('a')));
        info.SetAgencyAbbrev(QStringLiteral("ABCDE"));
        info.SetState(QStringLiteral("Texas"));

        // A titled window with a focused line edit, so the report can name the form and the
        // focused control with their texts.
        QWidget window;
        window.setWindowTitle(QStringLiteral("Permits"));
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(QStringLiteral("typed text"), &window);
        auto* button = new QPushButton(QStringLiteral("Save"), &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        const QString refusal = QStringLiteral("The requested lock could not be granted.\r\nUser: CLERK");
        // The throw leaves the clicked slot inside the event loop, where the crash handler must
        // catch it.
        connect(button, &QPushButton::clicked, this, [&] {
            if (lockRefusal)
                throw ECvDBLockError(refusal);
            throwFromDeepInside(QStringLiteral("disk full"));
        });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();

        bool wentOn = false;
        // The click is queued, so the throw happens inside runLoopUntil's loop and not in the
        // test's own code.
        QTimer::singleShot(0, button, [button] { button->animateClick(); });
        // Firing 300 ms later proves the loop still handles events after the error.
        QTimer::singleShot(300, this, [&wentOn] { wentOn = true; });
        QVERIFY(runLoopUntil([&] { return wentOn; }));

        if (lockRefusal) {
            // The refusal is shown as thrown, its CRLF and all, with no dialog and no report.
            QCOMPARE(m_prompts->Texts(), QStringList{refusal});
            QVERIFY(m_dialogs.isEmpty());
            QVERIFY(savedReports().isEmpty());
            return;
        }
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].exceptionClass, QStringLiteral("std::runtime_error"));
        QCOMPARE(m_dialogs[0].message, QStringLiteral("disk full"));
        QVERIFY(!m_dialogs[0].showSendOption); // method 0: nothing to send
        QVERIFY(!m_dialogs[0].showTerminateButton);
        // The dialog closes itself after 30 seconds.
        QCOMPARE(m_dialogs[0].autoCloseSecs, 30);
        QCOMPARE(savedReports().size(), 1);
        QVERIFY(savedReports()[0].startsWith(QLatin1String("Permits_")));
        QVERIFY(savedReports()[0].endsWith(QLatin1String(".zip")));
        QCOMPARE(m_dialogs[0].reportFile, QDir(reportFolder()).filePath(savedReports()[0]));

        const QString text = reportText(0);
        // The text saved in the archive is the text the dialog shows.
        QCOMPARE(text, m_dialogs[0].reportText);
        // The custom data keeps the fixed field order with every value trimmed and cut to its
        // width.
        const QStringList customData{QStringLiteral("CVPerNo=123456789012345"),
                                     QStringLiteral("CVUserName=") + QString(20, QLatin1Char('u')),
                                     QStringLiteral("CVFullName=") + QString(50, QLatin1Char('f')),
                                     QStringLiteral("CVAgencyName=") + QString(50, QLatin1Char('a')),
                                     QStringLiteral("CVAgencyAbbrev=ABCD"),
                                     QStringLiteral("CVState=Te")};
        QVERIFY2(
            text.contains(QStringLiteral("[Custom data]\n") + customData.join(QLatin1Char('\n')) + QLatin1Char('\n')),
            qPrintable(text));
        for (const char* expected :
             {"Exception class: std::runtime_error", "Message: disk full",
              "Program: ", "Start time: ", "Version: 1.0.0", "Form class: QWidget", "Form text: Permits",
              "Control class: QLineEdit", "Control text: typed text", "Total memory: ", "Free disk: ",
              "System up time: ", "Processor: ", "Display mode: ", "[Operating system]", "[Network]", "[Modules]"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The stack names the function that threw, with its file and line.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Location: #0 0x[0-9a-f]+ .*throwFromDeepInside"))),
                 qPrintable(text));
        // Everything after the stack-trace header.
        const QString stack = text.section(QStringLiteral("[Stack trace]\n"), 1);
        QVERIFY2(
            stack.contains(QRegularExpression(QStringLiteral("throwFromDeepInside.* at tst_crashreports\\.cpp:\\d+"))),
            qPrintable(stack.left(2000)));

        // The archive needs its password, and holds a screenshot of the active window.
        QFile archive(m_dialogs[0].reportFile);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        const QByteArray bytes = archive.readAll();
        // Neither no password nor a wrong one opens the archive.
        QVERIFY(readArchive(bytes, QString()).isEmpty());
        QVERIFY(readArchive(bytes, QStringLiteral("wrong")).isEmpty());
        QImage screenshot;
        QVERIFY(screenshot.loadFromData(report(0).value(TCvCrashReport::ScreenshotFileName()), "PNG"));
        // The screenshot is of the active window, so it has the size of the window's own grab.
        QCOMPARE(screenshot.size(), window.grab().size());
        // The archive must not be readable by the group or by others.
        QCOMPARE(archive.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    void passwordBoxIsNotInTheReport_data()
    {
        // Each echo mode hides the typed text in some way.
        QTest::addColumn<int>("echoMode");
        QTest::newRow("Password") << int(QLineEdit::Password);
        QTest::newRow("PasswordEchoOnEdit") << int(QLineEdit::PasswordEchoOnEdit);
        QTest::newRow("NoEcho") << int(QLineEdit::NoEcho);
    }
    // The windows' rule: what the clerk can act on is a plain message, the handler's context in
    // front; anything else goes to the report. Either way the handler's caller goes on.
    void windowHandlersShowOrReport_data()
    {
        // Each number picks a throw in the handler's switch; 10 falls to the default, which throws
        // an int and is reported as of no class.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("plainText"); // empty: reported
        QTest::addColumn<QString>("reportedAs");
        // Plain messages start with the context passed to RunHandler.
        const QString context = QStringLiteral("Context: ");
        QTest::newRow("data entry") << 0 << context + QStringLiteral("Name is required") << QString();
        QTest::newRow("typed text that is no number")
            << 1 << context + QStringLiteral("'x' is not a valid integer value") << QString();
        QTest::newRow("lock refusal") << 2 << context + QStringLiteral("The requested lock could not be granted.")
                                      << QString();
        QTest::newRow("lost server") << 3 << context + QStringLiteral("The connection to the database was lost.")
                                     << QString();
        QTest::newRow("full server") << 4
                                     << context + TCvServerMessages::WithPlainWords(
                                                      TCvServerMessages::TFailure::sfFullServer,
                                                      QStringLiteral("FATAL: sorry, too many clients already"))
                                     << QString();
        QTest::newRow("statement timed out") << 5 << context + TCvServerMessages::StatementTimedOut(30) << QString();
        // Told by its type: a refusal in other words, and a fault in a refusal's words.
        QTest::newRow("refusal in other words")
            << 12 << context + QString::fromUtf8("FEHLER:  keine Berechtigung für Tabelle permitfees\r\nSaving the fee")
            << QString();
        QTest::newRow("fault in a refusal's words") << 13 << QString() << QStringLiteral("EDatabaseError");
        QTest::newRow("a file that cannot be read")
            << 6 << context + QStringLiteral("Cannot open file \"a.pdf\". Permission denied") << QString();
        QTest::newRow("row deleted elsewhere")
            << 11 << context + QStringLiteral("The record was deleted on another workstation.") << QString();
        QTest::newRow("SQL error from a bug") << 7 << QString() << QStringLiteral("EDatabaseError");
        QTest::newRow("range error") << 8 << QString() << QStringLiteral("ERangeError");
        QTest::newRow("a library's exception") << 9 << QString() << QStringLiteral("std::out_of_range");
        QTest::newRow("of no class") << 10 << QString() << QStringLiteral("unknown");
    }
    void windowHandlersShowOrReport()
    {
        QFETCH(int, error);
        QFETCH(QString, plainText);
        QFETCH(QString, reportedAs);
        writeErrorReportingIni("Method=0\n");
        const auto handler = [error] {
            switch (error) {
            case 0:
                throw EDBEditError(QStringLiteral("Name is required"));
            case 1:
                throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
            case 2:
                throw ECvDBLockError(QStringLiteral("The requested lock could not be granted."));
            case 3:
                throw ECvConnectionLost(QStringLiteral("The connection to the database was lost."));
            case 4:
                throw ECvServerRefusal(
                    TCvServerMessages::WithPlainWords(TCvServerMessages::TFailure::sfFullServer,
                                                      QStringLiteral("FATAL: sorry, too many clients already")));
            case 5:
                throw ECvServerRefusal(TCvServerMessages::StatementTimedOut(30));
            case 6:
                throw Exception(QStringLiteral("Cannot open file \"a.pdf\". Permission denied"));
            case 7:
                throw EDatabaseError(QStringLiteral("no such column: PERMITS.Bogus"));
            case 8:
                throw ERangeError(QStringLiteral("Range check error"));
            case 9:
                throw std::out_of_range("vector index");
            case 11:
                throw ECvRecordDeleted(QStringLiteral("The record was deleted on another workstation."));
            case 12: {
                ECvServerRefusal refusal(QString::fromUtf8("FEHLER:  keine Berechtigung für Tabelle permitfees"));
                refusal.AddContext(QStringLiteral("Saving the fee"));
                throw refusal;
            }
            case 13:
                throw EDatabaseError(TCvServerMessages::ConfigurationRefused());
            default:
                throw 42;
            }
        };
        // RunHandler returns false when the handler threw, after showing the message or the
        // report.
        QVERIFY(!RunHandler(handler, QStringLiteral("Context: ")));
        if (!plainText.isEmpty()) {
            QCOMPARE(m_prompts->Texts(), QStringList{plainText});
            QCOMPARE(m_prompts->messages[0].type, TMsgDlgType::mtError);
            QVERIFY(m_dialogs.isEmpty());
            QVERIFY(savedReports().isEmpty());
        } else {
            QVERIFY(m_prompts->messages.isEmpty());
            QCOMPARE(m_dialogs.size(), 1);
            QCOMPARE(m_dialogs[0].exceptionClass, reportedAs);
            QCOMPARE(savedReports().size(), 1);
        }
        // A handler that does not throw returns true and adds neither a message nor a dialog, so
        // the total stays at one.
        QVERIFY(RunHandler([] {})); // and the next handler runs as ever
        QCOMPARE(m_prompts->messages.size() + m_dialogs.size(), 1);
    }

    void passwordBoxIsNotInTheReport()
    {
        QFETCH(int, echoMode);
        writeErrorReportingIni("Method=0\n");
        const QString password = QStringLiteral("Zq7-secret-PW");
        QWidget window;
        window.setWindowTitle(QStringLiteral("Change Password"));
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        edit->setEchoMode(QLineEdit::EchoMode(echoMode));
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        // Typed keys make a PasswordEchoOnEdit box show the plain text while it is being edited.
        QTest::keyClicks(edit, password); // typed: a box that echoes while edited shows it now
        QCOMPARE(edit->text(), password);

        // Thrown from a queued call, so the crash handler runs inside the event loop with the
        // password box focused.
        QTimer::singleShot(0, edit, [] { throwFromDeepInside(QStringLiteral("disk full")); });
        QVERIFY(runLoopUntil([this] { return !m_dialogs.isEmpty(); }));

        QVERIFY2(!m_dialogs[0].reportText.contains(password), qPrintable(m_dialogs[0].reportText));
        // The control text is eight asterisks whatever the password's length.
        QVERIFY(m_dialogs[0].reportText.contains(QLatin1String("Control class: QLineEdit\nControl text: ********\n")));
        const QMap<QString, QByteArray> entries = report(0);
        QVERIFY(entries.contains(TCvCrashReport::ScreenshotFileName()));
        // No entry of the archive, screenshot included, holds the password's bytes.
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            QVERIFY2(!entry.value().contains(password.toUtf8()), qPrintable(entry.key()));
        if (echoMode == QLineEdit::PasswordEchoOnEdit) {
            // The picture shows the box empty where the screen showed the typed text.
            QImage screenshot;
            QVERIFY(screenshot.loadFromData(entries.value(TCvCrashReport::ScreenshotFileName()), "PNG"));
            // The edit's area in window coordinates, three pixels in from each side to leave out
            // the frame; comparing it with an image filled by its top-left pixel checks that every
            // pixel has one colour, an empty box.
            const QImage inside =
                screenshot.copy(QRect(edit->mapTo(&window, QPoint(0, 0)), edit->size()).adjusted(3, 3, -3, -3));
            QImage plain(inside.size(), QImage::Format_RGB32);
            plain.fill(inside.pixel(0, 0));
            QVERIFY(!inside.isNull());
            QCOMPARE(inside.convertToFormat(QImage::Format_RGB32), plain);
        }
        QCOMPARE(edit->text(), password); // the box itself is left as it was
    }

    void theSecondErrorOffersToEndTheProgram()
    {
        writeErrorReportingIni("Method=0\n");
        // The first dialog gets a default answer; the second asks to end the program.
        m_answers << TCvCrashDialogAnswer{} << TCvCrashDialogAnswer{false, false, true, QString()};
        TCvCrashHandler::Notify(Exception(QStringLiteral("first")));
        QVERIFY(!TCvApplication::Terminated());
        // The second error of the run offers the end button.
        TCvCrashHandler::NotifyUnknown();
        QCOMPARE(m_dialogs.size(), 2);
        QVERIFY(!m_dialogs[0].showTerminateButton);
        QVERIFY(m_dialogs[1].showTerminateButton);
        QCOMPARE(savedReports().size(), 2);
        // The end button ends the program with a failure's exit code.
        QVERIFY(TCvApplication::Terminated());
        QCOMPARE(TCvApplication::ExitCode(), 1);
    }

    // A queued call that throws and queues itself again, ten times in a row, while the crash
    // dialog keeps the event loop turning: one dialog at a time, one report of the one error,
    // and the program goes on.
    void aHandlerThrowingInALoop()
    {
        writeErrorReportingIni("Method=0\n");
        int thrown = 0;
        std::function<void()> failing = [&] {
            // The next call is queued before the throw, so one is always pending while the dialog
            // for the current error is open.
            if (++thrown < 10)
                QMetaObject::invokeMethod(this, failing, Qt::QueuedConnection);
            throw EDatabaseError(QStringLiteral("no such table: PERMITS"));
        };
        // While the first dialog is counted open, the loop turns until five errors have been
        // thrown; none of them may open a second dialog.
        m_whileDialogOpen = [&thrown] { runLoopUntil([&thrown] { return thrown >= 5; }); };
        QMetaObject::invokeMethod(this, failing, Qt::QueuedConnection);
        QVERIFY(runLoopUntil([&] { return thrown == 10 && m_dialogsOpen == 0; }));
        // Lets anything still queued finish before the counts are read.
        QCoreApplication::processEvents();
        QCOMPARE(thrown, 10);
        QCOMPARE(m_mostDialogsOpen, 1);
        // Later dialogs for the same error are marked repeated.
        QVERIFY(m_dialogs.size() >= 2);
        QVERIFY(!m_dialogs[0].repeated);
        QVERIFY(m_dialogs.last().repeated);
        // One report for the one repeated error, while every throw is counted.
        QCOMPARE(savedReports().size(), 1);
        QCOMPARE(TCvCrashHandler::ErrorCount(), 10);
        QVERIFY(!TCvApplication::Terminated());
    }

    void aReportThatCannotBeKeptIsStillShown()
    {
        writeErrorReportingIni("Method=4\nURL=127.0.0.1/upload\n");
        // Saving the report fails because a file stands where the folder should be made.
        QFile blocker(reportFolder()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TCvCrashHandler::Notify(EConvertError(QStringLiteral("'x' is not a valid date")));
        // Removed right away, so later tests can make the folder.
        QFile::remove(reportFolder());
        QCOMPARE(m_dialogs.size(), 1);
        QVERIFY(m_dialogs[0].reportFile.isEmpty());
        // Though method 4 has an address, there is no saved file to send.
        QVERIFY(!m_dialogs[0].showSendOption); // nothing to send
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Each way of sending delivers the zipped report to a server on the loopback interface.
    void reportIsSentWhenTheUserAgrees_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("settings"); // %1: the server's port
        QTest::addColumn<QStringList>("expected");
        // The HTTP row expects a form upload whose field is named report.
        QTest::newRow("HTTP") << int(LoopbackServer::Http)
                              << QStringLiteral("Method=4\nURL=127.0.0.1/Scripts/upload\nWebPort=%1\n")
                              << QStringList({QStringLiteral("POST /Scripts/upload HTTP/1.1"),
                                              QStringLiteral("name=\"report\"")});
        QTest::newRow("HTTPS")
            << int(LoopbackServer::Https)
            << QStringLiteral("Method=5\nURL=127.0.0.1/Scripts/upload\nWebPort=%1\nWebUser=up\nWebPassword=pw\n")
            << QStringList(
                   {QStringLiteral("POST /Scripts/upload HTTP/1.1"), QStringLiteral("Authorization: Basic dXA6cHc=")});
        // The SMTP row expects the addresses from the file in the envelope and the program's name
        // in the subject.
        QTest::newRow("SMTP") << int(LoopbackServer::Smtp)
                              << QStringLiteral(
                                     "Method=3\nSMTPHost=127.0.0.1\nSMTPPort=%1\nEmailDestAddress=help@agency.test\n"
                                     "SMTPFrom=permits@agency.test\n")
                              << QStringList({QStringLiteral("MAIL FROM:<permits@agency.test>"),
                                              QStringLiteral("RCPT TO:<help@agency.test>"),
                                              QStringLiteral("Subject: Technical support from: Permits"),
                                              QStringLiteral("An untrapped exception occured")});
        // The FTP row expects the login from the file and an upload whose file name starts with
        // the program's name.
        QTest::newRow("FTP")
            << int(LoopbackServer::Ftp)
            << QStringLiteral("Method=6\nURL=127.0.0.1/incoming\nWebPort=%1\nWebUser=up\nWebPassword=secret\n")
            << QStringList({QStringLiteral("USER up"), QStringLiteral("PASS secret"), QStringLiteral("STOR Permits_")});
    }
    void reportIsSentWhenTheUserAgrees()
    {
        QFETCH(int, protocol);
        QFETCH(QString, settings);
        QFETCH(QStringList, expected);
        // The server is made first so its port can go into the settings.
        LoopbackServer server(static_cast<LoopbackServer::Protocol>(protocol));
        writeErrorReportingIni(settings.arg(server.port()).toUtf8());

        // The first answer continues without sending; the server thread keeps waiting for a
        // client.
        m_answers << TCvCrashDialogAnswer{false, false, false, QString()};
        TCvCrashHandler::Notify(EConvertError(QStringLiteral("'abc' is not a valid date")));
        QCOMPARE(m_dialogs.size(), 1);
        // With a way to send configured, the dialog offers sending, already checked.
        QVERIFY(m_dialogs[0].showSendOption);
        QVERIFY(m_dialogs[0].sendChecked);

        m_answers << TCvCrashDialogAnswer{true, false, false, QStringLiteral("Saving a permit")};
        // The second answer sends, with a description of what the user was doing.
        TCvCrashHandler::Notify(EConvertError(QStringLiteral("'abd' is not a valid date")));
        // Joins the server thread, which ends once the exchange is over.
        const QByteArray received = server.received();
        for (const QString& part : expected)
            QVERIFY2(received.contains(part.toUtf8()),
                     qPrintable(part + QStringLiteral(" in:\n") + QString::fromUtf8(received.left(3000))));
        // The message is the second error's, so the first one was not sent.
        const QMap<QString, QByteArray> sent = readArchive(archiveIn(received), CvCrashReportDefaults::ZipPassword());
        const QString text = QString::fromUtf8(sent.value(TCvCrashReport::TextFileName()));
        QVERIFY2(text.contains(QLatin1String("Message: 'abd' is not a valid date")),
                 qPrintable(QString::fromUtf8(received.left(3000))));
        QVERIFY(text.contains(QLatin1String("[What the user was doing]\nSaving a permit")));
    }

    void methodsThatSendNothing_data()
    {
        QTest::addColumn<QByteArray>("settings");
        // QString::fromLatin1 is used below because the row's settings are bytes and %1 is filled
        // by QString::arg.
        QTest::newRow("method 0") << QByteArray("Method=0\nURL=127.0.0.1/upload\nWebPort=%1\n");
        QTest::newRow("unknown method") << QByteArray("Method=9\nURL=127.0.0.1/upload\nWebPort=%1\n");
        QTest::newRow("no address") << QByteArray("Method=4\nWebPort=%1\n");
    }
    void methodsThatSendNothing()
    {
        QFETCH(QByteArray, settings);
        LoopbackSocket listener;
        writeErrorReportingIni(QString::fromLatin1(settings).arg(listener.port()).toUtf8());
        // The answer asks to send, yet these settings give no way to send.
        m_answers << TCvCrashDialogAnswer{true, true, false, QString()};
        TCvCrashHandler::Notify(Exception(QStringLiteral("boom")));
        QCOMPARE(m_dialogs.size(), 1);
        QVERIFY(!m_dialogs[0].showSendOption);
        // The listener never accepts; no client waiting on it shows nothing tried to connect.
        QVERIFY(!listener.hasPendingClient());
        QCOMPARE(savedReports().size(), 1); // kept on this machine only
    }

    void aFailedSendingGoesToStandardError()
    {
        int closedPort = 0;
        {
            // The probe's port is free again once it closes, so a connection to it is refused.
            LoopbackSocket probe;
            closedPort = probe.port();
        }
        writeErrorReportingIni(QStringLiteral("Method=4\nURL=127.0.0.1/upload\nWebPort=%1\n").arg(closedPort).toUtf8());
        TCvCrashHandler::Notify(Exception(QStringLiteral("boom")));
        QCOMPARE(m_dialogs.size(), 1);
        // A failed sending opens no message window of its own.
        QVERIFY(m_prompts->messages.isEmpty()); // no second window about the first
        QCOMPARE(savedReports().size(), 1);     // the report stays for later
    }

    void uploadAddresses()
    {
        TCvCrashReportOptions options;
        options.WebSendMode = TCvWebSendMode::wsmHTTP;
        options.SendHTTPSSL = true;
        options.WebURL = QStringLiteral("http://up.agency.test/r");
        // SSL turns the address into https, keeping its path.
        QCOMPARE(TCvCrashReportSender(options).UploadUrl(QStringLiteral("/x/r.zip")),
                 QStringLiteral("https://up.agency.test/r"));
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        options.WebURL = QStringLiteral("up.agency.test/in/");
        QCOMPARE(TCvCrashReportSender(options).UploadUrl(QStringLiteral("/x/a b.zip")),
                 QStringLiteral("ftp://up.agency.test/in/a%20b.zip"));
        options.EmailSendMode = TCvEmailSendMode::esmSMTPServer;
        // The local mail server mode sends to localhost on port 25.
        QCOMPARE(TCvCrashReportSender(options).SmtpUrl(), QStringLiteral("smtp://localhost:25"));
    }

    void reportsAreKeptInTheUsersStateFolder()
    {
        // An empty folder makes ReportFolder derive its default from XDG_STATE_HOME.
        TCvCrashReport::SetReportFolder(QString());
        const QString state = m_folder.filePath(QStringLiteral("state"));
        qputenv("XDG_STATE_HOME", state.toUtf8());
        const QString folder = TCvCrashReport::ReportFolder();
        // The variable and folder are restored before the checks, so a failure does not leave them
        // changed.
        qunsetenv("XDG_STATE_HOME");
        TCvCrashReport::SetReportFolder(reportFolder());
        QCOMPARE(folder, state + QStringLiteral("/Permits/error-reports"));

        const QString file =
            TCvCrashReport(QStringLiteral("Exception"), QStringLiteral("x")).Save(folder, false, QString());
        // This save names its file after the program alone.
        QCOMPARE(file, folder + QStringLiteral("/Permits.zip"));
        // The folder must not be readable by the group or others, nor enterable by others.
        QCOMPARE(QFileInfo(folder).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    // A fatal signal leaves a record of its own; the next start makes the ordinary report of it,
    // shows it once and keeps nothing else.
    void aFatalSignalIsReportedAtTheNextStart()
    {
        writeErrorReportingIni("Method=0\n");
        QDir().mkpath(reportFolder());
        // A file with a signal record's name but not its contents; it must survive every reporting
        // pass.
        const QString older = QDir(reportFolder()).filePath(QStringLiteral("Permits_signal_1_2_0.signal"));
        {
            QFile unreadable(older); // not a record: kept and said, never lost
            QVERIFY(unreadable.open(QIODevice::WriteOnly));
            unreadable.write("half a record");
        }
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the helper's QApplication start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(PR_CRASH_HELPER), {TCvSystemInfo::ProgramFileName(), reportFolder()});
        QVERIFY(helper.waitForFinished(60000));
        // The signal itself ended the helper, after the crash handler wrote its record.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // Had raise returned, the helper would have printed this line.
        QVERIFY2(!helper.readAllStandardOutput().contains("still running"), "the helper went on");
        QStringList records = QDir(reportFolder()).entryList({QStringLiteral("*.signal")}, QDir::Files);
        // The unreadable file and the helper's new record.
        QCOMPARE(records.size(), 2);
        const QString record =
            QDir(reportFolder())
                .filePath(records.value(0) == QFileInfo(older).fileName() ? records.value(1) : records.value(0));
        // The record must be readable and writable by its owner alone.
        QCOMPARE(QFileInfo(record).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());

        // Turns the new record into an ordinary report and dialog, removing the record and keeping
        // the unreadable file.
        TCvCrashHandler::ReportPendingCrashes();
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].exceptionClass, QStringLiteral("SIGSEGV"));
        QVERIFY2(m_dialogs[0].message.startsWith(QLatin1String("The program ended on the signal SIGSEGV")),
                 qPrintable(m_dialogs[0].message));
        QVERIFY(!QFile::exists(record));
        QVERIFY(QFile::exists(older));
        QCOMPARE(savedReports().filter(QStringLiteral(".zip")).size(), 1);
        QCOMPARE(m_dialogs[0].reportFile,
                 QDir(reportFolder()).filePath(savedReports().filter(QStringLiteral(".zip")).value(0)));
        const QString text =
            QString::fromUtf8(readArchive(
                                  [&] {
                                      QFile archive(m_dialogs[0].reportFile);
                                      return archive.open(QIODevice::ReadOnly) ? archive.readAll() : QByteArray();
                                  }(),
                                  CvCrashReportDefaults::ZipPassword())
                                  .value(TCvCrashReport::TextFileName()));
        QCOMPARE(text, m_dialogs[0].reportText);
        QVERIFY2(text.contains(QLatin1String("Exception class: SIGSEGV")), qPrintable(text));
        const QString stack = text.section(QStringLiteral("[Stack trace]\n"), 1);
        // The helper's stack names crashOnPurpose with its file and line, and the module in
        // parentheses, but not the handler's own onFatalSignal frame.
        QVERIFY2(stack.contains(QRegularExpression(
                     QStringLiteral("crashOnPurpose.* at crash-helper\\.cpp:\\d+ \\(crash-helper\\)"))),
                 qPrintable(stack.left(3000)));
        QVERIFY2(!stack.contains(QLatin1String("onFatalSignal")), qPrintable(stack.left(3000)));

        // The next start finds nothing new to report.
        TCvCrashHandler::ReportPendingCrashes();
        QCOMPARE(m_dialogs.size(), 1);
        QVERIFY(QFile::exists(older));
    }

    // The user-interface thread not answering past the freeze limit produces a report, with the
    // stack where it hangs; the dialog follows once it answers again.
    void aFrozenUserInterfaceIsReported()
    {
        writeErrorReportingIni("Method=0\n");
        // A freeze limit of 500 ms.
        TCvCrashHandler::StartFreezeWatch(500);
        // Waiting lets the user-interface thread answer the watch once.
        QTest::qWait(100); // the watch was answered: the thread is alive
        // Sleeps well past the limit, so the watch reports a freeze with this function in the
        // captured stack.
        blockTheUserInterface(2500);
        const auto frozenHere = [this] {
            for (const TCvCrashDialogRequest& request : m_dialogs)
                if (request.exceptionClass == QLatin1String("EFrozenApplication") &&
                    request.reportText.section(QStringLiteral("[Stack trace]\n"), 1)
                        .contains(QLatin1String("blockTheUserInterface")))
                    return true;
            return false;
        };
        // The dialog for the freeze can only appear once the loop runs again.
        QVERIFY(runLoopUntil(frozenHere));
        // Stopped before the checks; cleanup stops it too if a check fails.
        TCvCrashHandler::StopFreezeWatch();
        QVERIFY(m_dialogs.last().message.startsWith(QLatin1String("The user interface did not answer for")));
        QVERIFY(!m_dialogs.last().reportFile.isEmpty());
        QVERIFY(QFile::exists(m_dialogs.last().reportFile));
    }

    // The dialog itself, driven through its controls.
    void crashDialogControls()
    {
        TCvCrashDialogRequest request;
        request.exceptionClass = QStringLiteral("EDatabaseError");
        request.message = QStringLiteral("no such table");
        request.reportText = QStringLiteral("Error report\n...");
        request.reportFile = QStringLiteral("/home/clerk/.local/state/Permits/error-reports/Permits.zip");
        request.showTerminateButton = true;
        request.autoCloseSecs = 30;
        TfrmCrashDialog dialog(request);
        // The crash dialog stays above other windows.
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* details = dialog.findChild<QPushButton*>(QStringLiteral("btnDetails"));
        auto* memDetails = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memDetails"));
        auto* send = dialog.findChild<QCheckBox*>(QStringLiteral("chkSendErrorReport"));
        auto* screenshot = dialog.findChild<QCheckBox*>(QStringLiteral("chkAttachScreenshot"));
        auto* terminate = dialog.findChild<QPushButton*>(QStringLiteral("btnTerminate"));
        auto* reproduce = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memReproduce"));
        QVERIFY(details && memDetails && send && screenshot && terminate && reproduce);
        // Shown because the request asks for it.
        QVERIFY(!terminate->isHidden());
        QVERIFY(memDetails->isHidden());
        details->click();
        QVERIFY(!memDetails->isHidden());
        QCOMPARE(memDetails->toPlainText(), request.reportText);
        // Any touch stops the countdown, so the dialog waits for the user.
        QCOMPARE(dialog.SecondsLeft(), 0); // touched: it waits for the user

        // Unchecking send disables the screenshot box, which only matters when sending.
        QVERIFY(send->isChecked() && screenshot->isEnabled());
        send->click();
        QVERIFY(!screenshot->isEnabled());
        reproduce->setPlainText(QStringLiteral("Printing a card"));
        terminate->click();
        // The end button accepts the dialog; its answer carries the unchecked send, the end
        // request and the typed description.
        const TCvCrashDialogAnswer answer = dialog.Answer();
        QVERIFY(!answer.send);
        QVERIFY(answer.terminate);
        QCOMPARE(answer.reproduceText, QStringLiteral("Printing a card"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void crashDialogClosesByItself()
    {
        TCvCrashDialogRequest request;
        request.exceptionClass = QStringLiteral("Exception");
        request.showSendOption = false;
        request.autoCloseSecs = 1;
        TfrmCrashDialog dialog(request);
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("btnTerminate"))->isHidden());
        QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("chkSendErrorReport"))->isHidden());
        // open shows the dialog without waiting, and QTRY gives it up to five seconds to close
        // itself after its one-second countdown.
        dialog.open();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
        const TCvCrashDialogAnswer answer = dialog.Answer();
        // Closing by itself neither ends the program nor sends.
        QVERIFY(!answer.terminate);
        QVERIFY(!answer.send);
    }
};

int main(int argc, char* argv[])
{
    TCvGuiApplication app(argc, argv);
    InstallTestServices();
    // qExec runs the private slots in declaration order, with init and cleanup around each test
    // function and each data row.
    TestCrashReports test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crashreports.moc"
