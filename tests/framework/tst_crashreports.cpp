#include "CorvaneEurekaProcs7.h"
#include "CvCrashHandler.h"
#include "CvCrashReport.h"
#include "CvCrashReportFields.h"
#include "CvCrashReportSender.h"
#include "CvCustomErrorInfo.h"
#include "CvExceptions.h"
#include "CvSystemInfo.h"
#include "ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
    LoopbackSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(m_fd); }
    int port() const { return m_port; }
    // A connected socket, or -1 after ten seconds without a client.
    int accept() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0)
            return -1;
        const int client = ::accept(m_fd, nullptr, nullptr);
        timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return client;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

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
    void send(const QByteArray& data) const { (void)!::write(m_fd, data.constData(), static_cast<size_t>(data.size())); }
    // Up to and including the delimiter; what came before the connection closed otherwise.
    QByteArray readUntil(const QByteArray& delimiter)
    {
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
        while (m_buffer.size() < count && fill()) {
        }
        const QByteArray result = m_buffer.left(count);
        m_buffer.remove(0, result.size());
        return result;
    }
    QByteArray readAll()
    {
        while (fill()) {
        }
        return std::exchange(m_buffer, QByteArray());
    }

private:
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
    enum Protocol { Http, Smtp, Ftp };
    explicit LoopbackServer(Protocol protocol) : m_protocol(protocol)
    {
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_listener.port(); }
    // What the client sent, once the exchange is over.
    QByteArray received()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }

private:
    void serve()
    {
        Connection client(m_listener.accept());
        if (!client.valid())
            return;
        switch (m_protocol) {
        case Http:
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
        m_received = client.readUntil("\r\n\r\n");
        static const QRegularExpression lengthHeader(QStringLiteral("Content-Length: *(\\d+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const auto match = lengthHeader.match(QString::fromLatin1(m_received));
        if (match.hasMatch())
            m_received += client.readCount(match.captured(1).toLongLong());
        client.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    }
    void serveSmtp(Connection& client)
    {
        client.send("220 localhost ESMTP\r\n");
        for (;;) {
            const QByteArray line = client.readUntil("\r\n");
            if (line.isEmpty())
                return;
            m_received += line;
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "DATA") {
                client.send("354 go ahead\r\n");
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
        LoopbackSocket data;
        client.send("220 ready\r\n");
        for (;;) {
            const QByteArray line = client.readUntil("\r\n");
            if (line.isEmpty())
                return;
            m_received += line;
            const QByteArray verb = line.split(' ').first().trimmed().toUpper();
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

    Protocol m_protocol;
    LoopbackSocket m_listener;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace

// Which errors are reported, how a report reads, and how it travels.
class TestCrashReports : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<TScriptedPrompts> m_prompts;

    QString settingsFolder() const { return m_folder.filePath(QStringLiteral("Corvane.Cfg")); }
    QString reportFolder() const { return m_folder.filePath(QStringLiteral("reports")); }

    void writeErrorReportingIni(const QString& lines)
    {
        QFile file(settingsFolder() + QStringLiteral("/ErrorReporting.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[ErrorReporting]\n") + lines.toUtf8());
    }

    QStringList savedReports() const
    {
        return QDir(reportFolder()).entryList(QDir::Files);
    }

    QString onlyReport() const
    {
        const QStringList reports = savedReports();
        if (reports.size() != 1)
            return QString();
        QFile file(QDir(reportFolder()).filePath(reports.first()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("CORVANE.APP"))));
        QVERIFY(QDir().mkpath(settingsFolder()));
        QFile ini(settingsFolder() + QStringLiteral("/Corvane.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("CORVANE.APP/Permits")));
        TCvCrashReport::SetReportFolder(reportFolder());
        TCvCrashReportSender::SetTimeoutSeconds(10);
    }

    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        QFile::remove(settingsFolder() + QStringLiteral("/ErrorReporting.ini"));
        QDir(reportFolder()).removeRecursively();
        TCvCrashHandler::ResetErrorCount();
        TCvCrashHandler::Options() = TCvCrashReportOptions();
        TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
        fields.CustomFieldNames = {QStringLiteral("CVUserName"), QStringLiteral("CVAgencyName")};
        fields.CustomFieldValues = {QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN")};
    }

    void cleanup() { m_prompts.reset(); }

    void customErrorInfoOverListsOfItsOwnOrTheCallers()
    {
        TCvCustomErrorInfo own;
        own.SetFullName(QStringLiteral("  %1  ").arg(QString(60, QLatin1Char('x'))));
        own.SetState(QStringLiteral("Texas"));
        QCOMPARE(own.FullName(), QString(50, QLatin1Char('x')));
        QCOMPARE(own.State(), QStringLiteral("Te"));
        QCOMPARE(own.PerNo(), QString());
        own.SetFieldValue(QStringLiteral("Other"), QStringLiteral(" any length at all "), 0);
        QCOMPARE(own.GetFieldValue(QStringLiteral("Other")), QStringLiteral("any length at all"));

        QStringList names{QStringLiteral("CVUserName"), QStringLiteral("CVPerNo")};
        QStringList values{QStringLiteral("UNKNOWN")}; // the second name has no value
        {
            TCvCustomErrorInfo callers(&names, &values);
            QCOMPARE(callers.PerNo(), QString());
            callers.SetUserName(QStringLiteral("clerk"));
            callers.SetPerNo(QStringLiteral("1001"));
            callers.SetAgencyAbbrev(QStringLiteral("XYZAB"));
        }
        QCOMPARE(names, QStringList({QStringLiteral("CVUserName"), QStringLiteral("CVPerNo"), QStringLiteral("CVAgencyAbbrev")}));
        QCOMPARE(values, QStringList({QStringLiteral("clerk"), QStringLiteral("1001"), QStringLiteral("XYZA")}));
    }

    void customDataLinesInFieldOrderAndWidth()
    {
        QStringList lines;
        CrashReportCustomData(lines);
        QCOMPARE(lines, QStringList({QStringLiteral("CVUserName=UNKNOWN"), QStringLiteral("CVAgencyName=UNKNOWN")}));

        TCvCrashReportFields& fields = TCvCrashReportFields::Instance();
        fields.CustomFieldNames = {QStringLiteral("CVState"), QStringLiteral("CVFullName"), QStringLiteral("CVPerNo"),
                                   QStringLiteral("Unrelated")};
        fields.CustomFieldValues = {QStringLiteral("TX"), QString(60, QLatin1Char('n')), QStringLiteral(" 1001 "),
                                    QStringLiteral("x")};
        lines << QStringLiteral("left from before");
        CrashReportCustomData(lines);
        QCOMPARE(lines, QStringList({QStringLiteral("CVPerNo=1001"), QStringLiteral("CVFullName=") + QString(50, QLatin1Char('n')),
                                     QStringLiteral("CVState=TX")}));
    }

    void sendingSettings_data()
    {
        QTest::addColumn<QString>("ini"); // "-" for no file
        QTest::addColumn<int>("email");
        QTest::addColumn<int>("web");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<int>("webPort");
        QTest::addColumn<QString>("detail"); // a value read from the file, where it matters

        const int none = int(TCvEmailSendMode::esmNoSend);
        const int noWeb = int(TCvWebSendMode::wsmNoSend);
        const int http = int(TCvWebSendMode::wsmHTTP);
        // Rows start from options set to FTP on port 2121, so "left as they are" shows.
        QTest::newRow("no file: HTTP to the dispatcher") << QStringLiteral("-") << none << http << false << 80
                                                         << CvCrashReportDefaults::DispatcherURL();
        QTest::newRow("method 0") << QStringLiteral("Method=0\n") << none << noWeb << false << 2121 << QString();
        QTest::newRow("method 1: mail program")
            << QStringLiteral("Method=1\nEmailDestAddress=help@agency.test\n") << int(TCvEmailSendMode::esmEmailClient)
            << noWeb << false << 2121 << QStringLiteral("help@agency.test");
        QTest::newRow("method 2: this machine's mail server")
            << QStringLiteral("Method=2\nSMTPFrom=permits@agency.test\n") << int(TCvEmailSendMode::esmSMTPServer) << noWeb
            << false << 2121 << QStringLiteral("permits@agency.test");
        QTest::newRow("method 3: named SMTP server")
            << QStringLiteral("Method=3\nSMTPHost=mail.agency.test\nSMTPPort=587\n")
            << int(TCvEmailSendMode::esmSMTPClient) << noWeb << false << 2121 << QStringLiteral("mail.agency.test:587");
        QTest::newRow("method 4: HTTP on port 80") << QStringLiteral("Method=4\nURL=http://up.agency.test/r\n") << none
                                                   << http << false << 80 << QStringLiteral("http://up.agency.test/r");
        QTest::newRow("method 5 without port: SSL on 443") << QStringLiteral("Method=5\n") << none << http << true << 443
                                                           << CvCrashReportDefaults::DispatcherURL();
        QTest::newRow("method 6: FTP on 21") << QStringLiteral("Method=6\nWebUser=up\n") << none
                                             << int(TCvWebSendMode::wsmFTP) << false << 21 << QStringLiteral("up");
        QTest::newRow("method 9 changes nothing") << QStringLiteral("Method=9\n") << none << int(TCvWebSendMode::wsmFTP)
                                                  << false << 2121 << QString();
        QTest::newRow("no method: as 4") << QStringLiteral("Method=True\n") << none << http << false << 80
                                         << CvCrashReportDefaults::DispatcherURL();
    }
    void sendingSettings()
    {
        QFETCH(QString, ini);
        QFETCH(int, email);
        QFETCH(int, web);
        QFETCH(bool, ssl);
        QFETCH(int, webPort);
        QFETCH(QString, detail);
        if (ini != QLatin1String("-"))
            writeErrorReportingIni(ini);
        TCvCrashReportOptions options;
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        options.WebPort = 2121;
        bool handled = false;
        CrashReportNotify(EDatabaseError(QStringLiteral("x")), handled, options);
        QVERIFY(handled);
        QCOMPARE(int(options.EmailSendMode), email);
        QCOMPARE(int(options.WebSendMode), web);
        QCOMPARE(options.SendHTTPSSL, ssl);
        QCOMPARE(options.WebPort, webPort);
        if (!detail.isEmpty()) {
            const QStringList known{options.WebURL, options.EmailAddress, options.SMTPFrom, options.WebUserID,
                                    options.SMTPHost + QLatin1Char(':') + QString::number(options.SMTPPort)};
            QVERIFY2(known.contains(detail), qPrintable(known.join(QLatin1Char('|'))));
        }
        if (email != int(TCvEmailSendMode::esmNoSend)) {
            QCOMPARE(options.EmailSubject, QStringLiteral("Technical support from: Permits"));
            QCOMPARE(options.EmailMessage, CvCrashReportDefaults::Message());
        }
    }

    void withoutSuiteSettingsTheSendingStaysAsItWas()
    {
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("elsewhere/CORVANE.APP/Permits")));
        TCvSystemInfo::SetMountsProvider([] { return QList<TCvMount>(); });
        TCvCrashReportOptions options;
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        bool handled = false;
        CrashReportNotify(Exception(QStringLiteral("x")), handled, options);
        TCvSystemInfo::SetMountsProvider({});
        TCvSystemInfo::SetProgramFileName(m_folder.filePath(QStringLiteral("CORVANE.APP/Permits")));
        QVERIFY(handled);
        QCOMPARE(int(options.WebSendMode), int(TCvWebSendMode::wsmFTP));
    }

    void lockAndEditErrorsArePlainMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("lock refusal") << 0;
        QTest::newRow("data-entry error") << 1;
    }
    void lockAndEditErrorsArePlainMessages()
    {
        QFETCH(int, kind);
        const QString text = QStringLiteral("Record is locked by CLERK");
        if (kind == 0)
            TCvCrashHandler::Notify(ECvDBLockError(text));
        else
            TCvCrashHandler::Notify(EDBEditError(text));
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_prompts->messages.first().text, text);
        QCOMPARE(m_prompts->messages.first().buttons, TMsgDlgButtons(mbOK));
        QVERIFY(savedReports().isEmpty());
        QCOMPARE(TCvCrashHandler::ErrorCount(), 0);
    }

    void otherErrorsAreReported()
    {
        writeErrorReportingIni(QStringLiteral("Method=0\n"));
        TCvCrashReportFields::Instance().CustomFieldValues[0] = QStringLiteral("CLERK");
        TCvCrashHandler::Notify(EDatabaseError(QStringLiteral("Table LoginHistory is missing")));
        QCOMPARE(m_prompts->messages.size(), 1);
        const TCvPrompts::Message& dialog = m_prompts->messages.first();
        QVERIFY(dialog.text.startsWith(QLatin1String("The program met an error.\n\nEDatabaseError: Table LoginHistory is missing")));
        QCOMPARE(dialog.buttons, TMsgDlgButtons(mbOK)); // nothing to send, nothing to ask
        QCOMPARE(dialog.timeoutMs, 30000);

        const QString report = onlyReport();
        QVERIFY2(dialog.text.contains(savedReports().value(0)), qPrintable(dialog.text));
        QVERIFY(savedReports().value(0).startsWith(QLatin1String("Permits_")));
        for (const char* expected : {"Exception class: EDatabaseError", "Message: Table LoginHistory is missing",
                                     "Program: ", "Version: 1.0.0", "CVUserName=CLERK", "CVAgencyName=UNKNOWN",
                                     "[Stack trace]"})
            QVERIFY2(report.contains(QLatin1String(expected)), expected);
    }

    void theSecondErrorOffersToEndTheProgram()
    {
        writeErrorReportingIni(QStringLiteral("Method=0\n"));
        TCvCrashHandler::Notify(Exception(QStringLiteral("first")));
        TCvCrashHandler::NotifyUnknown();
        QCOMPARE(m_prompts->messages.size(), 2);
        QVERIFY(!m_prompts->messages[0].buttons.testFlag(mbAbort));
        QVERIFY(m_prompts->messages[1].buttons.testFlag(mbAbort));
        QCOMPARE(savedReports().size(), 2);
    }

    void reportIsSentOnlyWhenTheUserAgrees_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("settings"); // %1: the server's port
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("HTTP") << int(LoopbackServer::Http)
                              << QStringLiteral("Method=4\nURL=127.0.0.1/Scripts/upload\nWebPort=%1\n")
                              << QStringList({QStringLiteral("POST /Scripts/upload HTTP/1.1"), QStringLiteral("name=\"report\""),
                                              QStringLiteral("Exception class: EConvertError")});
        QTest::newRow("SMTP") << int(LoopbackServer::Smtp)
                              << QStringLiteral("Method=3\nSMTPHost=127.0.0.1\nSMTPPort=%1\nEmailDestAddress=help@agency.test\n"
                                                "SMTPFrom=permits@agency.test\n")
                              << QStringList({QStringLiteral("MAIL FROM:<permits@agency.test>"),
                                              QStringLiteral("RCPT TO:<help@agency.test>"),
                                              QStringLiteral("Subject: Technical support from: Permits"),
                                              QStringLiteral("An untrapped exception occured"),
                                              QStringLiteral("Content-Transfer-Encoding: base64")});
        QTest::newRow("FTP") << int(LoopbackServer::Ftp)
                             << QStringLiteral("Method=6\nURL=127.0.0.1/incoming\nWebPort=%1\nWebUser=up\nWebPassword=secret\n")
                             << QStringList({QStringLiteral("USER up"), QStringLiteral("PASS secret"), QStringLiteral("STOR Permits_"),
                                             QStringLiteral("Exception class: EConvertError")});
    }
    void reportIsSentOnlyWhenTheUserAgrees()
    {
        QFETCH(int, protocol);
        QFETCH(QString, settings);
        QFETCH(QStringList, expected);
        LoopbackServer server(static_cast<LoopbackServer::Protocol>(protocol));
        writeErrorReportingIni(settings.arg(server.port()));

        m_prompts->QueueAnswer(mrNo);
        TCvCrashHandler::Notify(EConvertError(QStringLiteral("'abc' is not a valid date")));
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_prompts->messages.first().buttons, TMsgDlgButtons(mbYes | mbNo));
        QVERIFY(m_prompts->messages.first().text.endsWith(QLatin1String("Send the error report to technical support?")));

        m_prompts->QueueAnswer(mrYes);
        TCvCrashHandler::Notify(EConvertError(QStringLiteral("'abc' is not a valid date")));
        const QString received = QString::fromUtf8(server.received());
        QCOMPARE(m_prompts->Texts().last(), QStringLiteral("The error report was sent."));
        for (const QString& part : expected)
            QVERIFY2(received.contains(part), qPrintable(part + QStringLiteral(" in:\n") + received.left(3000)));
    }

    void aFailedSendingIsReported()
    {
        int closedPort = 0;
        {
            LoopbackSocket probe;
            closedPort = probe.port();
        }
        writeErrorReportingIni(QStringLiteral("Method=4\nURL=127.0.0.1/upload\nWebPort=%1\n").arg(closedPort));
        m_prompts->QueueAnswer(mrYes);
        TCvCrashHandler::Notify(Exception(QStringLiteral("boom")));
        QCOMPARE(m_prompts->messages.size(), 2);
        QVERIFY(m_prompts->messages.last().text.startsWith(QLatin1String("The error report could not be sent.")));
        QCOMPARE(m_prompts->messages.last().type, TMsgDlgType::mtError);
        QCOMPARE(savedReports().size(), 1); // the report stays for later
    }

    void uploadAddresses()
    {
        TCvCrashReportOptions options;
        options.WebSendMode = TCvWebSendMode::wsmHTTP;
        options.SendHTTPSSL = true;
        options.WebURL = QStringLiteral("http://up.agency.test/r");
        QCOMPARE(TCvCrashReportSender(options).UploadUrl(QStringLiteral("/x/r.txt")), QStringLiteral("https://up.agency.test/r"));
        options.WebSendMode = TCvWebSendMode::wsmFTP;
        options.WebURL = QStringLiteral("up.agency.test/in/");
        QCOMPARE(TCvCrashReportSender(options).UploadUrl(QStringLiteral("/x/a b.txt")),
                 QStringLiteral("ftp://up.agency.test/in/a%20b.txt"));
        options.EmailSendMode = TCvEmailSendMode::esmSMTPServer;
        QCOMPARE(TCvCrashReportSender(options).SmtpUrl(), QStringLiteral("smtp://localhost:25"));
    }

    void ignoredClassesMatchExactly()
    {
        AddIgnoredExceptionClass<EIniFileException>();
        AddIgnoredExceptionClass<EIniFileException>();
        QVERIFY(IsIgnoredExceptionClass(EIniFileException(QStringLiteral("x"))));
        QVERIFY(IsIgnoredExceptionClass(ECvDBLockError(QStringLiteral("x"))));
        // The base of a lock refusal is a database error like any other.
        QVERIFY(!IsIgnoredExceptionClass(EDatabaseError(QStringLiteral("x"))));
        QVERIFY(!IsIgnoredExceptionClass(std::runtime_error("x")));
    }
};

QTEST_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
