/*
 * Serves HTTP on a loopback port from a thread of its own, so tests can point a video client at a
 * real socket. The constructor starts the thread and polls until run() has bound a port, so Url()
 * is ready as soon as construction returns. The destructor raises the stop flag and joins the
 * thread. Connections are handled one at a time. A request without the expected Basic credentials
 * gets a 401 and raises the refusal count. Any other request gets either one HTML page or a
 * multipart stream repeating one JPEG until the client leaves or the thread is told to stop. Port,
 * stop flag and refusal count are atomics because the test thread and the server thread both use
 * them.
 */
#pragma once

#include <atomic>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// A network camera on 127.0.0.1 in a thread of its own: multipart JPEG behind Basic
// authentication, or, when told, a page of text in place of the pictures.
class TLoopbackCamera : public QThread
{
public:
    TLoopbackCamera(QByteArray userName, QByteArray password, bool sendsVideo = true)
        : m_credentials(QByteArray(userName + ':' + password).toBase64()), m_sendsVideo(sendsVideo)
    {
        // Polls every 5 ms until run() publishes its port, so Url() never reports port 0.
        start();
        while (m_port == 0)
            QThread::msleep(5);
    }
    ~TLoopbackCamera() override
    {
        // run() checks this flag at each 50 ms accept poll and before each frame it streams.
        m_stop = true;
        wait();
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/video.mjpg").arg(m_port); }
    int Refused() const { return m_refused; }

    // A port nothing listens on.
    static QString ClosedUrl()
    {
        QTcpServer server;
        // Binds to a system-chosen free port only to learn its number, then gives the port up.
        server.listen(QHostAddress::LocalHost);
        const quint16 port = server.serverPort();
        server.close();
        return QStringLiteral("http://127.0.0.1:%1/video.mjpg").arg(port);
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // This one encoded solid-colour 320x240 picture is sent as every frame of every stream.
        QImageWriter(&buffer, "jpeg").write(picture);
        // Published only after the JPEG is encoded, so the constructor returns with a server that
        // can already stream.
        m_port = server.serverPort();
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            // Reads until the blank line that ends the headers, giving up after 2 s without new
            // data; any body is ignored.
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            // Matches the header text byte for byte, so a different spelling or spacing of the
            // header counts as refused.
            if (!request.contains(QByteArray("Authorization: Basic " + m_credentials))) {
                ++m_refused;
                socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                socket->waitForBytesWritten(1000);
                socket->disconnectFromHost();
                continue;
            }
            if (!m_sendsVideo) {
                const QByteArray page = "<html><body>Camera settings</body></html>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(page.size()) + "\r\n\r\n" + page);
                socket->waitForBytesWritten(1000);
                socket->disconnectFromHost();
                continue;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n"
                          "Connection: close\r\n\r\n");
            while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                              QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n");
                if (!socket->waitForBytesWritten(1000))
                    break;
                // Paces frames at up to 50 ms apart and lets the socket notice that the client has
                // closed.
                socket->waitForReadyRead(50);
            }
        }
    }

private:
    const QByteArray m_credentials;
    const bool m_sendsVideo;
    std::atomic<quint16> m_port{0};
    std::atomic_bool m_stop{false};
    std::atomic_int m_refused{0};
};
