#include "CvExceptions.h"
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
};

PR_TEST_GUILESS_MAIN(TestPostgresProbe)
#include "tst_postgresprobe.moc"
