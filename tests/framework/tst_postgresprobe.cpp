#include "CvExceptions.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"
#include "TestCertificate.h"
#include "TestMain.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

// A stand-in for a PostgreSQL server that speaks TLS: it agrees to every connection's TLS request
// and then completes the handshake with its certificate, or hangs up at once. It never reads a
// login.
class TTlsServer
{
public:
    TTlsServer(const QString& certificateFile, const QString& keyFile, bool handshake)
    {
        QFile certificate(certificateFile);
        QFile key(keyFile);
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            m_certificate = QSslCertificate(&certificate);
            m_key = QSslKey(&key, QSsl::Rsa);
        }
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, handshake, listening = std::move(listening)]() mutable {
            TListener listener;
            listening.set_value(listener.listen(QHostAddress::LocalHost) ? listener.serverPort() : 0);
            while (!m_stop)
                if (listener.waitForNewConnection(50) && listener.socket >= 0)
                    serve(std::exchange(listener.socket, -1), handshake);
        });
        m_port = port.get();
    }
    ~TTlsServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 Port() const { return m_port; }

private:
    class TListener : public QTcpServer
    {
    public:
        qintptr socket = -1;

    protected:
        void incomingConnection(qintptr descriptor) override { socket = descriptor; }
    };

    void serve(qintptr descriptor, bool handshake)
    {
        QSslSocket client;
        if (!client.setSocketDescriptor(descriptor))
            return;
        QByteArray request; // SSLRequest: length 8, code 80877103
        while (request.size() < 8 && client.waitForReadyRead(5000))
            request += client.readAll();
        client.write("S");
        client.waitForBytesWritten(5000);
        if (!handshake) {
            // Hung up once the client began the handshake, and not before its first answer is
            // awaited: a server that agreed to TLS and broke it off.
            client.waitForReadyRead(5000);
            QThread::msleep(200);
        } else {
            client.setLocalCertificate(m_certificate);
            client.setPrivateKey(m_key);
            client.startServerEncryption();
            client.waitForEncrypted(5000);
            // the probe leaves once the handshake is done; a client that trusted us would log in
            client.waitForReadyRead(5000);
        }
        client.abort();
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A stand-in for a PostgreSQL server that asks every login for its password in clear and refuses
// whatever comes, as a server refuses a wrong password; it counts the passwords it was sent.
class TPasswordServer
{
public:
    TPasswordServer()
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, listening = std::move(listening)]() mutable {
            QTcpServer listener;
            listening.set_value(listener.listen(QHostAddress::LocalHost) ? listener.serverPort() : 0);
            while (!m_stop)
                if (listener.waitForNewConnection(50))
                    if (std::unique_ptr<QTcpSocket> client{listener.nextPendingConnection()})
                        serve(*client);
        });
        m_port = port.get();
    }
    ~TPasswordServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 Port() const { return m_port; }
    int Passwords() const { return m_passwords; }

private:
    static QByteArray read(QTcpSocket& client, qint64 size)
    {
        QByteArray data;
        while (data.size() < size && (client.bytesAvailable() > 0 || client.waitForReadyRead(5000)))
            data += client.read(size - data.size());
        return data;
    }
    static QByteArray int32(quint32 value)
    {
        const quint32 big = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&big), 4);
    }

    void serve(QTcpSocket& client)
    {
        // TLS and GSS encryption requests are declined; then comes the startup message.
        for (;;) {
            const QByteArray length = read(client, 4);
            if (length.size() < 4)
                return;
            const QByteArray body = read(client, qFromBigEndian<quint32>(length.constData()) - 4);
            const quint32 code = body.size() >= 4 ? qFromBigEndian<quint32>(body.constData()) : 0;
            if (code != 80877103 && code != 80877104)
                break;
            client.write("N");
            client.waitForBytesWritten(5000);
        }
        client.write("R" + int32(8) + int32(3)); // AuthenticationCleartextPassword
        client.waitForBytesWritten(5000);
        const QByteArray type = read(client, 1);
        if (type != "p")
            return; // the client left without a password
        const QByteArray length = read(client, 4);
        if (length.size() == 4)
            read(client, qFromBigEndian<quint32>(length.constData()) - 4);
        ++m_passwords;
        const QByteArray fields = QByteArrayLiteral("SFATAL\0VFATAL\0C28P01\0Mpassword authentication failed\0\0");
        client.write("E" + int32(quint32(fields.size()) + 4) + fields);
        client.waitForBytesWritten(5000);
        client.disconnectFromHost();
    }

    quint16 m_port = 0;
    std::atomic<int> m_passwords = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A connection refused while TLS was negotiated is told apart by the step that failed, never by
// libpq's words: a certificate the workstation does not trust is refused in plain words, a server
// that breaks off the handshake is a fault to report.
class TestPostgresProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    QString file(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(MakeLoopbackCertificate(file("server.crt"), file("server.key")).isEmpty());
        QVERIFY(MakeLoopbackCertificate(file("other.crt"), file("other.key")).isEmpty());
    }

    void tlsRefusalsToldByTheStepThatFailed_data()
    {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<QString>("rootCert");
        QTest::addColumn<QString>("plain"); // the beginning of the plain words; empty: a fault
        const QString refused = QStringLiteral("The database server's certificate was refused");
        QTest::newRow("signed by another authority") << true << file("other.crt") << refused;
        QTest::newRow("no authority file") << true << file("none.crt") << refused;
        QTest::newRow("handshake broken off") << false << file("other.crt") << QString();
    }
    void tlsRefusalsToldByTheStepThatFailed()
    {
        QFETCH(bool, handshake);
        QFETCH(QString, rootCert);
        QFETCH(QString, plain);
        TTlsServer server(file("server.crt"), file("server.key"), handshake);
        QVERIFY(server.Port() != 0);
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        try {
            TCvSqlConnector::Open(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Database=permits;"
                                                 "User ID=clerk;Initial Catalog=CFG;SSL Mode=verify-full;"
                                                 "SSL Root Cert=%2")
                                      .arg(server.Port())
                                      .arg(rootCert),
                                  name);
            QFAIL("connected");
        } catch (const EDatabaseError& refused) {
            const bool isRefusal = dynamic_cast<const ECvServerRefusal*>(&refused);
            QVERIFY2(isRefusal == !plain.isEmpty(), qPrintable(refused.Message()));
            if (isRefusal)
                QVERIFY2(refused.Message().contains(plain), qPrintable(refused.Message()));
        }
        QVERIFY(!QSqlDatabase::contains(name));
    }

    // A wrong password reaches the server once: the connection is not tried again once the server
    // asked for the password, so the login's failures are counted once. Setup asks libpq whether a
    // password is wanted and none at hand, sending none.
    void aPasswordIsSentOnce()
    {
        TPasswordServer server;
        QVERIFY(server.Port() != 0);
        const QString base =
            QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1:%1;Database=permits;User ID=clerk;"
                           "Initial Catalog=CFG")
                .arg(server.Port());
        const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test"));
        try {
            TCvSqlConnector::Open(base + QStringLiteral(";Password=wrong"), name);
            QFAIL("a refused password opened a connection");
        } catch (const ECvServerRefusal& refusal) {
            // a plain message, not a fault report
            QVERIFY2(
                refusal.Message().contains(TCvServerMessages::PlainWords(TCvServerMessages::TFailure::sfLoginRefused)),
                qPrintable(refusal.Message()));
        }
        QCOMPARE(server.Passwords(), 1);

        QVERIFY(TCvSqlConnector::NeedsPassword(base));
        QVERIFY(!TCvSqlConnector::NeedsPassword(base + QStringLiteral(";Password=wrong")));
        QCOMPARE(server.Passwords(), 1);
    }
};

PR_TEST_GUILESS_MAIN(TestPostgresProbe)
#include "tst_postgresprobe.moc"
