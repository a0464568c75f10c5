/*
 * Gives blocking connect, read and write calls over a Qt socket that lives in its own thread with
 * an event loop. Open starts that thread and waits for the outcome; the socket's handlers then
 * append received bytes to m_in, and writers leave theirs in m_out for the thread to send. m_mutex
 * guards the state, the error text and both buffers, and m_cond is notified when bytes arrive or
 * the state changes. Close ends the thread and must come from outside it, since it waits for that
 * thread to finish. Bytes left unread survive a Close and stay readable until the next Open clears
 * them.
 */
#include "StompTransport.h"

#include "StompClient.h"

#include <QFile>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <chrono>

namespace {

// A key file may hold an RSA or an EC key, in PEM or DER form.
QSslKey ReadKey(const QByteArray& data, const QByteArray& passPhrase)
{
    // Every format and algorithm pair is tried until one parses, so a wrong pass phrase ends like
    // an unreadable file: with a null key.
    for (QSsl::EncodingFormat format : {QSsl::Pem, QSsl::Der}) {
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            QSslKey key(data, algorithm, format, QSsl::PrivateKey, passPhrase);
            if (!key.isNull())
                return key;
        }
    }
    return {};
}

bool ReadFile(const QString& path, QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // An empty file still returns true; the caller notices it when no certificate or key can be
    // parsed from the data.
    data = f.readAll();
    return true;
}

} // namespace

TStompTransport::~TStompTransport()
{
    Close(false);
}

void TStompTransport::Open(const QString& Host, quint16 Port, int TimeoutMs, const TStompTlsOptions& Tls)
{
    // Ends the thread of an earlier connection, whose pointers would otherwise be overwritten
    // below.
    Close(false);
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Tested under the same lock that sets Connecting: an Abort either is seen here or finds
        // Connecting and ends the wait below. Nothing resets m_aborted, so later calls fail too.
        if (m_aborted)
            throw EStomp(QStringLiteral("Could not connect to %1:%2: aborted.").arg(Host).arg(Port));
        m_state = TState::Connecting;
        m_error.clear();
        m_in.clear();
        m_inPos = 0;
        m_out.clear();
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("StompTransport"));
        m_context = new QObject;
        // Calls queued to the context run in m_thread, in the order posted, so StartSocket always
        // runs before the teardown that Close posts.
        m_context->moveToThread(m_thread);
        m_thread->start();
        QMetaObject::invokeMethod(
            m_context, [this, Host, Port, Tls] { StartSocket(Host, Port, Tls); }, Qt::QueuedConnection);
    }

    QString error;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool settled = m_cond.wait_for(lock, std::chrono::milliseconds(qMax(0, TimeoutMs)),
                                             [this] { return m_state != TState::Connecting; });
        if (settled && m_state == TState::Up)
            return;
        error = settled ? m_error : QStringLiteral("Connect timed out.");
    }
    // Also stops an attempt still in progress after a time-out. The error was copied under the
    // lock before this.
    Close(false);
    throw EStomp(QStringLiteral("Could not connect to %1:%2: %3").arg(Host).arg(Port).arg(error));
}

// Runs in the socket's thread.
void TStompTransport::StartSocket(const QString& Host, quint16 Port, const TStompTlsOptions& Tls)
{
    // Wakes Open with the reason. A socket already created stays in m_socket, and the Close that
    // follows in Open deletes it.
    auto fail = [this](const QString& why) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_error = why;
        m_state = TState::Down;
        m_cond.notify_all();
    };

    QSslSocket* ssl = nullptr;
    if (Tls.Enabled) {
        ssl = new QSslSocket(m_context);
        m_socket = ssl;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setProtocol(QSsl::TlsV1_2);
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!Tls.CertFile.isEmpty()) {
            QByteArray data;
            if (!ReadFile(Tls.CertFile, data))
                return fail(QStringLiteral("cannot read the certificate file %1").arg(Tls.CertFile));
            QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
            if (certs.isEmpty())
                certs = QSslCertificate::fromData(data, QSsl::Der);
            if (certs.isEmpty())
                return fail(QStringLiteral("no certificate in %1").arg(Tls.CertFile));
            // Only the first certificate of the file is used; any after it are ignored.
            conf.setLocalCertificate(certs.first());
        }
        if (!Tls.KeyFile.isEmpty()) {
            QByteArray data;
            if (!ReadFile(Tls.KeyFile, data))
                return fail(QStringLiteral("cannot read the key file %1").arg(Tls.KeyFile));
            const QSslKey key = ReadKey(data, Tls.PassPhrase.toUtf8());
            if (key.isNull())
                return fail(QStringLiteral("cannot read the key in %1").arg(Tls.KeyFile));
            conf.setPrivateKey(key);
        }
        ssl->setSslConfiguration(conf);
    } else {
        m_socket = new QTcpSocket(m_context);
    }
    QAbstractSocket* socket = m_socket;

    auto up = [this, socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        std::lock_guard<std::mutex> g(m_mutex);
        // The state may have left Connecting through Abort or Close meanwhile; a late success must
        // not turn it back to Up.
        if (m_state == TState::Connecting)
            m_state = TState::Up;
        m_cond.notify_all();
    };
    // With TLS the connection counts as up only once the handshake is complete, so no frame is
    // accepted before that.
    if (ssl)
        QObject::connect(ssl, &QSslSocket::encrypted, m_context, up);
    else
        QObject::connect(socket, &QAbstractSocket::connected, m_context, up);

    // The bytes read are appended under the lock and let go there too: m_in
    // may share their buffer, which the reader frees once it consumed them.
    QObject::connect(socket, &QIODevice::readyRead, m_context, [this, socket] {
        QByteArray data = socket->readAll();
        std::lock_guard<std::mutex> g(m_mutex);
        m_in += data;
        data.clear();
        m_cond.notify_all();
    });
    auto down = [this, socket](const QString& why) {
        // Takes the last bytes before the state turns Down, so a reader can still get what the
        // peer sent just before closing.
        QByteArray data = socket->readAll();
        std::lock_guard<std::mutex> g(m_mutex);
        m_in += data;
        data.clear();
        // A failure can raise both errorOccurred and disconnected; the first to arrive sets the
        // reason and the second leaves it alone.
        if (m_state == TState::Connecting || m_state == TState::Up) {
            m_state = TState::Down;
            m_error = why;
        }
        m_cond.notify_all();
    };
    QObject::connect(socket, &QAbstractSocket::disconnected, m_context,
                     [down] { down(QStringLiteral("Connection closed by the peer.")); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, m_context,
                     [down, socket](QAbstractSocket::SocketError) { down(socket->errorString()); });

    if (ssl)
        ssl->connectToHostEncrypted(Host, Port);
    else
        socket->connectToHost(Host, Port);
}

// Runs in the socket's thread.
void TStompTransport::FlushQueued()
{
    QByteArray data;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        data.swap(m_out);
    }
    if (m_socket && !data.isEmpty())
        m_socket->write(data);
}

bool TStompTransport::IsConnected() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_state == TState::Up;
}

bool TStompTransport::Write(const QByteArray& Data)
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_state != TState::Up || !m_context)
        return false;
    // A non-empty m_out means a flush is already posted, and it takes everything queued by then.
    // Two writes of 10 and 20 bytes in quick succession can thus go out as one block of 30.
    const bool wake = m_out.isEmpty();
    m_out += Data;
    if (wake)
        QMetaObject::invokeMethod(m_context, [this] { FlushQueued(); }, Qt::QueuedConnection);
    // True means queued, not sent; a later failure shows in the state and LastError.
    return true;
}

void TStompTransport::Close(bool Graceful)
{
    QThread* thread = nullptr;
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        thread = m_thread;
        context = m_context;
        if (!thread) {
            if (m_state != TState::Idle)
                m_state = TState::Down;
            return;
        }
        // From here Write refuses new bytes and waiting readers return Closed, unless what they
        // want is already buffered.
        if (m_state == TState::Connecting || m_state == TState::Up)
            m_state = TState::Closing;
        m_cond.notify_all();
    }

    QMetaObject::invokeMethod(
        context,
        [this, Graceful] {
            if (m_socket) {
                if (Graceful && m_socket->state() == QAbstractSocket::ConnectedState) {
                    FlushQueued();
                    m_socket->disconnectFromHost();
                    // disconnectFromHost lets pending bytes go out first; the wait limits this to
                    // one second, during which the caller of Close is blocked as well.
                    if (m_socket->state() != QAbstractSocket::UnconnectedState)
                        m_socket->waitForDisconnected(1000);
                }
                // Without this, abort() would signal a disconnect and run the down handler in the
                // middle of the teardown.
                QObject::disconnect(m_socket, nullptr, m_context, nullptr);
                m_socket->abort();
                delete m_socket;
                m_socket = nullptr;
            }
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Waits without m_mutex, because the socket's thread takes it in FlushQueued and in the
    // handlers; holding it here would deadlock.
    thread->wait();

    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_thread = nullptr;
        m_context = nullptr;
        m_state = TState::Down;
        if (m_error.isEmpty())
            m_error = QStringLiteral("Not connected.");
        m_out.clear();
        m_cond.notify_all();
    }
    // The thread has finished, so its objects may be deleted from this one.
    delete context;
    delete thread;
}

void TStompTransport::Abort()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_aborted = true;
    // Only the state changes, as the socket may be touched only in its own thread. A connection
    // already down keeps its earlier reason.
    if (m_state == TState::Connecting || m_state == TState::Up) {
        m_state = TState::Down;
        m_error = QStringLiteral("Aborted.");
    }
    m_cond.notify_all();
}

QString TStompTransport::LastError() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_error.isEmpty() ? QStringLiteral("Not connected.") : m_error;
}

template <typename Ready>
TStompTransport::TRead TStompTransport::WaitFor(std::unique_lock<std::mutex>& Lock, int TimeoutMs, Ready ready)
{
    // A fixed end time, so that wake-ups for too few bytes do not extend the wait. A negative
    // time-out counts as 0 and just polls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, TimeoutMs));
    for (;;) {
        // Asked before the state, so that buffered data is still delivered after the connection
        // went down.
        if (ready())
            return TRead::Ok;
        if (m_state != TState::Up)
            return TRead::Closed;
        if (m_cond.wait_until(Lock, deadline) == std::cv_status::timeout) {
            if (ready())
                return TRead::Ok;
            return m_state == TState::Up ? TRead::TimedOut : TRead::Closed;
        }
    }
}

void TStompTransport::Consume(qsizetype Count)
{
    m_inPos += Count;
    // Read bytes are dropped when the buffer is used up or more than 65536 of them lie in front,
    // which avoids shifting the rest on each read. With 70000 of 80000 bytes read, the remaining
    // 10000 move to the front.
    if (m_inPos >= m_in.size()) {
        m_in.clear();
        m_inPos = 0;
    } else if (m_inPos > 65536) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
}

TStompTransport::TRead TStompTransport::ReadLine(QByteArray& Line, int TimeoutMs)
{
    return ReadUntil('\n', Line, TimeoutMs);
}

TStompTransport::TRead TStompTransport::ReadUntil(char Stop, QByteArray& Out, int TimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    qsizetype at = -1;
    qsizetype scanned = m_inPos;
    const TRead r = WaitFor(lock, TimeoutMs, [&] {
        at = m_in.indexOf(Stop, scanned);
        // The next wake-up searches only the bytes added since, so a long body arriving in pieces
        // is not scanned again from its start.
        scanned = m_in.size();
        return at >= 0;
    });
    if (r == TRead::Ok) {
        Out = m_in.mid(m_inPos, at - m_inPos);
        // With "ab", LF, "cd" buffered from position 0, at is 2: Out gets "ab" and 3 bytes are
        // consumed, so the next read starts at "c". A Stop byte right at the front gives an empty
        // Out and still Ok.
        Consume(at - m_inPos + 1);
    } else {
        Out = m_in.mid(m_inPos); // what there is, left unread
    }
    return r;
}

TStompTransport::TRead TStompTransport::ReadExactly(qsizetype Count, QByteArray& Out, int TimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const TRead r = WaitFor(lock, TimeoutMs, [&] { return m_in.size() - m_inPos >= Count; });
    if (r == TRead::Ok) {
        Out = m_in.mid(m_inPos, Count);
        Consume(Count);
    } else {
        Out = m_in.mid(m_inPos); // what there is, left unread
    }
    return r;
}

bool TStompTransport::SkipIf(char C, int TimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // False covers a time-out, a closed connection and a different byte alike; a different byte
    // stays for the next read.
    if (WaitFor(lock, TimeoutMs, [&] { return m_in.size() > m_inPos; }) != TRead::Ok)
        return false;
    if (m_in.at(m_inPos) != C)
        return false;
    Consume(1);
    return true;
}

qsizetype TStompTransport::Buffered() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_in.size() - m_inPos;
}
