/*
 * Plays a STOMP server for one client at a time, with its sockets and timer living in a thread of
 * their own. The test calls in from its thread: run() carries socket work over to the server
 * thread and waits for it, while scripted replies, received bytes and connection flags are shared
 * under m_mutex. Incoming data goes through take() and its read handler, which records it, answers
 * CONNECT and DISCONNECT once per connection and wakes the waiting tests through m_cond.
 */
#include "FakeStompServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

FakeStompServer::FakeStompServer(const QString& tlsCertFile, const QString& tlsKeyFile)
{
    // The NUL that ends a STOMP frame is appended separately, because a string literal would be
    // cut off at it.
    m_connectReply = QByteArray("CONNECTED\nversion:1.0\nsession:s-1\nserver:fake\n\n") + '\0' + '\n';
    m_context = new QObject;
    // The server and timer created below are children of this object, and Qt wants parent and
    // child in the same thread.
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the server listens, so port() is valid as soon as the constructor returns.
    run([this, tlsCertFile, tlsKeyFile] {
        if (!tlsCertFile.isEmpty()) {
            auto* ssl = new QSslServer(m_context);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            QFile cert(tlsCertFile), key(tlsKeyFile);
            if (cert.open(QIODevice::ReadOnly))
                conf.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
            if (key.open(QIODevice::ReadOnly))
                conf.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(conf);
            m_server = ssl;
        } else {
            m_server = new QTcpServer(m_context);
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        m_beats = new QTimer(m_context);
        QObject::connect(m_beats, &QTimer::timeout, m_context, [this] {
            if (m_client)
                m_client->write("\n");
        });
        // Serves both signals below: it empties the queue, so whichever comes second finds nothing
        // left to take.
        auto drain = [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection())
                take(s);
        };
        QObject::connect(m_server, &QTcpServer::newConnection, m_context, drain);
        // A TLS server hands a connection over once its handshake is done.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, m_context, drain);
    });
}

// Runs in the server's thread.
void FakeStompServer::take(QTcpSocket* s)
{
    // Done before the mutex is taken: abort() can emit disconnected at once, and that handler
    // locks the same non-recursive mutex.
    if (m_client) {
        m_client->abort();
        m_client->deleteLater();
    }
    m_client = s;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_received.clear();
        m_connectAnswered = false;
        m_disconnectAnswered = false;
        m_clientUp = true;
        ++m_connections;
        m_cond.notify_all();
    }
    // Answers are chosen under the lock but written after it is released. Data may arrive in
    // pieces, so the search runs over everything received, not just the new bytes.
    auto readSome = [this, s] {
        const QByteArray data = s->readAll();
        QByteArray reply, receipt;
        int receiptDelay = 0;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_received += data;
            if (!m_connectAnswered && m_received.startsWith("CONNECT\n") && m_received.contains('\0')) {
                m_connectAnswered = true;
                reply = m_connectReply;
            }
            // A complete DISCONNECT frame with a receipt header.
            const qsizetype at = m_received.indexOf("DISCONNECT\n");
            const qsizetype end = at < 0 ? -1 : m_received.indexOf('\0', at);
            // A negative delay leaves the receipt unanswered for good.
            if (!m_disconnectAnswered && end >= 0 && m_receiptDelayMs >= 0) {
                m_disconnectAnswered = true;
                // The header receipt:77 is answered with receipt-id:77; mid(8) cuts off the eight
                // characters of "receipt:".
                for (const QByteArray& line : m_received.mid(at, end - at).split('\n'))
                    if (line.startsWith("receipt:"))
                        receipt = QByteArray("RECEIPT\nreceipt-id:") + line.mid(8) + "\n\n" + '\0' + '\n';
                receiptDelay = m_receiptDelayMs;
            }
            m_cond.notify_all();
        }
        if (!reply.isEmpty())
            s->write(reply);
        if (!receipt.isEmpty())
            QTimer::singleShot(receiptDelay, s, [s, receipt] { s->write(receipt); });
    };
    QObject::connect(s, &QTcpSocket::readyRead, m_context, readSome);
    QObject::connect(s, &QTcpSocket::disconnected, m_context, [this, s] {
        std::lock_guard<std::mutex> g(m_mutex);
        // A socket that has been replaced may report its end late and must not mark the new client
        // as gone.
        if (m_client == s)
            m_clientUp = false;
        m_cond.notify_all();
    });
    // A TLS connection is handed over after its handshake: bytes may be waiting.
    if (s->bytesAvailable() > 0)
        readSome();
}

FakeStompServer::~FakeStompServer()
{
    // Timer and sockets have to be stopped and deleted in their own thread, and its event loop
    // must still be running for that; hence quit() comes afterwards.
    run([this] {
        m_beats->stop();
        if (m_client)
            m_client->abort();
        delete m_context;
        m_context = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
}

void FakeStompServer::run(const std::function<void()>& work) const
{
    // Returns only when the work is done. Called from the server thread itself, it would deadlock.
    QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

void FakeStompServer::setConnectReply(const QByteArray& reply)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_connectReply = reply;
}

void FakeStompServer::setDisconnectReceiptDelay(int delayMs)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_receiptDelayMs = delayMs;
}

void FakeStompServer::send(const QByteArray& bytes)
{
    run([this, bytes] {
        if (m_client) {
            m_client->write(bytes);
            // Pushes the bytes out now, so that the pieces of sendSplit() leave separately and are
            // not gathered into one write.
            m_client->flush();
        }
    });
}

void FakeStompServer::sendSplit(const QList<QByteArray>& pieces, int pauseMs)
{
    for (const QByteArray& p : pieces) {
        send(p);
        QThread::msleep(pauseMs);
    }
}

void FakeStompServer::beat(int intervalMs)
{
    run([this, intervalMs] {
        if (intervalMs > 0)
            m_beats->start(intervalMs);
        else
            m_beats->stop();
    });
}

void FakeStompServer::closeClient()
{
    run([this] {
        if (m_client)
            m_client->disconnectFromHost();
    });
}

QByteArray FakeStompServer::received() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_received;
}

void FakeStompServer::clearReceived()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_received.clear();
}

int FakeStompServer::connections() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connections;
}

bool FakeStompServer::clientConnected() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_clientUp;
}

bool FakeStompServer::waitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs) const
{
    // The predicate runs with the mutex held, so it must not call received() or another locking
    // method. Bytes that came before the call count too; the result is false after the timeout.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_received); });
}

bool FakeStompServer::waitForClientGone(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_clientUp; });
}
