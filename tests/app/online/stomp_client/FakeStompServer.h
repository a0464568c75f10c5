#pragma once
// A tiny STOMP server for the client's timing tests: it listens on a free
// loopback port in a thread of its own, answers CONNECT with a scripted
// reply, records every byte the client sends and sends what the test asks,
// when it asks. One client at a time.
#include <QByteArray>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

class QTcpServer;
class QTcpSocket;
class QTimer;

class FakeStompServer {
public:
    // With a certificate and key (PEM files), the server speaks TLS.
    explicit FakeStompServer(const QString& tlsCertFile = {}, const QString& tlsKeyFile = {});
    ~FakeStompServer();

    quint16 port() const { return m_port; }

    // The answer to CONNECT; empty: no answer at all.
    void setConnectReply(const QByteArray& reply);
    // How the server answers the receipt a DISCONNECT asks for: after
    // delayMs, or never (-1). Default: at once.
    void setDisconnectReceiptDelay(int delayMs);
    // Sends bytes to the connected client.
    void send(const QByteArray& bytes);
    // Sends the pieces one after the other with a pause between them.
    void sendSplit(const QList<QByteArray>& pieces, int pauseMs);
    // Sends a heart-beat (LF) every intervalMs until stopped; 0 stops.
    void beat(int intervalMs);
    // Closes the client's connection.
    void closeClient();

    QByteArray received() const;
    void clearReceived();
    int connections() const;
    bool clientConnected() const;
    // Waits until the predicate holds for the bytes received so far.
    bool waitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs) const;
    // Waits until the client's connection is gone.
    bool waitForClientGone(int timeoutMs) const;

private:
    void take(QTcpSocket* s);
    void run(const std::function<void()>& work) const;

    QThread m_thread;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;  // in m_thread
    QTcpSocket* m_client = nullptr;  // in m_thread
    QTimer* m_beats = nullptr;       // in m_thread
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    QByteArray m_received;
    QByteArray m_connectReply;
    bool m_connectAnswered = false;
    bool m_disconnectAnswered = false;
    int m_receiptDelayMs = 0;
    bool m_clientUp = false;
    int m_connections = 0;
};
