/*
 * Turns requests from Qt's HTTP server into SimRequest values and sends back the SimReply the core
 * returns. handleRequest() picks the first way that fits: closing, streaming, slow body, late
 * answer or a normal write through the responder. A delay therefore has no effect on streamed or
 * slow replies. Writes that happen after it has returned hold the socket in a QPointer, as the
 * client may be gone by then.
 */
#include "SimHttp.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QBuffer>
#include <QFile>
#include <QTimer>

#include <memory>

SimHttp::SimHttp(SimCore& core, bool tls, QObject* parent)
    : QAbstractHttpServer(parent), m_core(core), m_tls(tls)
{
}

static QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    // Other methods still reach the core, where a route registered for "*" can answer them.
    default: return QStringLiteral("UNKNOWN");
    }
}

// The reply written by hand: used when it goes out after handleRequest has
// returned, when the server's responder may no longer be used.
void SimHttp::writeRaw(QTcpSocket* socket, const SimReply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Sim\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    // The length must be the exact number of bytes, since the client finds the end of the body by
    // it.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

// The head and the announced length at once, then the body stalled after a
// few bytes or trickling byte by byte.
void SimHttp::writeSlowly(QTcpSocket* socket, const SimReply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Sim\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    if (reply.stallAfter >= 0) {
        // With a body of 100 bytes and stallAfter 10, the client gets 10 and waits for the other
        // 90.
        socket->write(head + reply.body.left(reply.stallAfter));
        return; // nothing more: the connection stays open and silent
    }
    socket->write(head);
    QPointer<QTcpSocket> s(socket);
    auto* timer = new QTimer(this);
    // The count is shared on the heap because the timer's callback outlives this call.
    auto sent = std::make_shared<qsizetype>(0);
    const QByteArray body = reply.body;
    connect(timer, &QTimer::timeout, this, [s, timer, sent, body] {
        // The timer removes itself once the body is out or the client has left. deleteLater() is
        // needed because this runs inside the timer's own signal.
        if (!s || s->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
            timer->deleteLater();
            return;
        }
        s->write(body.mid((*sent)++, 1));
    });
    // A body of 50 bytes with dripMs 100 takes about five seconds.
    timer->start(reply.dripMs);
}

// A body from a file or sent in chunks: written as the socket drains, so
// that a release of any size never sits in memory whole.
void SimHttp::writeStream(QTcpSocket* socket, const SimReply& reply)
{
    std::shared_ptr<QIODevice> source;
    if (!reply.filePath.isEmpty()) {
        auto f = std::make_shared<QFile>(reply.filePath);
        if (!f->open(QIODevice::ReadOnly)) {
            // A file that cannot be opened gives a 404, whatever status the reply asked for.
            writeRaw(socket, SimReply::raw("not found", "text/plain", 404));
            return;
        }
        source = f;
    } else {
        auto b = std::make_shared<QBuffer>();
        // The data must be set before open(), as QBuffer refuses setData() on an open buffer.
        b->setData(reply.body);
        b->open(QIODevice::ReadOnly);
        source = b;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Sim\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(source->size()) + "\r\n\r\n";
    socket->write(head);
    QPointer<QTcpSocket> s(socket);
    const bool chunked = reply.chunked;
    auto done = std::make_shared<bool>(false);
    auto pump = [s, source, chunked, done] {
        if (!s || *done)
            return;
        // Tops up the socket in pieces of 1 MiB while less than 4 MiB wait, so about 5 MiB at most
        // are queued. Each bytesWritten signal calls it again.
        while (s->bytesToWrite() < 4 * 1024 * 1024) {
            const QByteArray piece = source->read(1024 * 1024);
            if (piece.isEmpty()) {
                // A chunk of size 0 marks the end of a chunked body.
                if (chunked)
                    s->write("0\r\n\r\n");
                *done = true;
                return;
            }
            // The chunk size is written in hex: a full piece of 1 MiB is announced as "100000".
            if (chunked)
                s->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            else
                s->write(piece);
        }
    };
    // Kept on the heap so that the slot can disconnect itself when the body is done.
    auto* conn = new QMetaObject::Connection;
    *conn = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump, done, conn] {
        pump();
        if (*done) {
            QObject::disconnect(*conn);
            delete conn;
        }
    });
    // Starts the transfer. A small body is finished in this call, and the next bytesWritten only
    // removes the connection.
    pump();
}

bool SimHttp::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    SimRequest req;
    req.method = methodName(request.method());
    // The path is decoded for matching routes, while rawQuery keeps its escapes so that a test can
    // check how the client encoded them.
    req.path = request.url().path(QUrl::FullyDecoded);
    req.query = request.query();
    req.rawQuery = request.url().query(QUrl::FullyEncoded);
    req.headers = request.headers();
    req.body = request.body();
    req.tls = m_tls;

    const SimReply reply = m_core.handle(req);
    if (reply.abort) {
        QPointer<QTcpSocket> s(socket);
        // Waits for the event loop, because the server is still working with this socket until
        // handleRequest() returns.
        QTimer::singleShot(0, this, [s] { if (s) s->abort(); });
        return true;
    }
    if (!reply.filePath.isEmpty() || reply.chunked) {
        writeStream(socket, reply);
        return true;
    }
    if (reply.stallAfter >= 0 || reply.dripMs > 0) {
        writeSlowly(socket, reply);
        return true;
    }
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> s(socket);
        // The lambda holds its own copy of the reply, as the local one is gone when the timer
        // fires.
        QTimer::singleShot(reply.delayMs, this, [s, reply] {
            if (s && s->state() == QAbstractSocket::ConnectedState)
                writeRaw(s, reply);
        });
        return true;
    }
    auto responder = makeResponder(request, socket);
    responder.write(reply.body, {{"Content-Type", reply.contentType}},
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}

void SimHttp::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}
