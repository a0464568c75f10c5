#pragma once
// The byte stream under the STOMP client: a TCP (optionally TLS) connection
// for blocking use from ordinary threads. The socket lives in a small thread
// of its own with an event loop; received bytes wait in a buffer for the
// reader and writes are queued to the socket's thread, so the owner's thread
// can read while the heart-beat thread writes.
//
// Reading is for one thread at a time. Writing, closing and asking the state
// may come from any thread.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class QObject;
class QThread;
class QAbstractSocket;

struct TStompTlsOptions {
    bool Enabled = false;
    QString KeyFile;
    QString CertFile;
    QString PassPhrase;
};

class TStompTransport {
public:
    enum class TRead { Ok, TimedOut, Closed };

    TStompTransport() = default;
    ~TStompTransport();
    TStompTransport(const TStompTransport&) = delete;
    TStompTransport& operator=(const TStompTransport&) = delete;

    // Connects (and for TLS completes the handshake) within TimeoutMs.
    // Throws EStomp with the reason when that fails.
    void Open(const QString& Host, quint16 Port, int TimeoutMs, const TStompTlsOptions& Tls);
    // Open, and neither closed by us nor by the peer.
    bool IsConnected() const;
    // Queues the bytes for writing; false (and nothing written) when not
    // connected.
    bool Write(const QByteArray& Data);
    // Closes the connection: gracefully (queued bytes are written first,
    // bounded wait) or at once. Idempotent.
    void Close(bool Graceful);
    // From any thread: the connection goes down at once (the socket is
    // released by the next Close) and every wait of the reader returns; an
    // Open after it fails. For bounded stops of a connection's owner.
    void Abort();

    // The next line without its LF. When the read does not succeed, the Out
    // parameter of these three holds the bytes received so far (unread).
    TRead ReadLine(QByteArray& Line, int TimeoutMs);
    // Exactly Count bytes.
    TRead ReadExactly(qsizetype Count, QByteArray& Out, int TimeoutMs);
    // The bytes before the next Stop byte; the Stop byte is consumed.
    TRead ReadUntil(char Stop, QByteArray& Out, int TimeoutMs);
    // Consumes the next byte when it is C, waiting up to TimeoutMs for a byte
    // to arrive; true when it was consumed.
    bool SkipIf(char C, int TimeoutMs);
    // Bytes received and not read yet.
    qsizetype Buffered() const;
    // Why the connection is not (or no longer) up.
    QString LastError() const;

private:
    enum class TState { Idle, Connecting, Up, Closing, Down };

    template <typename Ready>
    TRead WaitFor(std::unique_lock<std::mutex>& Lock, int TimeoutMs, Ready ready);
    void Consume(qsizetype Count);
    void StartSocket(const QString& Host, quint16 Port, const TStompTlsOptions& Tls);
    void FlushQueued();

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    TState m_state = TState::Idle;
    bool m_aborted = false;
    QString m_error;
    QByteArray m_in;       // received bytes; m_in[m_inPos] is the next to read
    qsizetype m_inPos = 0;
    QByteArray m_out;      // queued for the socket's thread

    // Owned by the caller's side; the socket itself lives in m_thread.
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    QAbstractSocket* m_socket = nullptr; // touched only in m_thread
};
