#pragma once
// One listening front of the simulator (plain HTTP or HTTPS) that hands every
// request to the shared SimCore and writes its reply, late when the reply
// asks for a delay.
#include "SimCore.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QTcpSocket>

class SimHttp : public QAbstractHttpServer {
    Q_OBJECT
public:
    SimHttp(SimCore& core, bool tls, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    static void writeRaw(QTcpSocket* socket, const SimReply& reply);
    void writeSlowly(QTcpSocket* socket, const SimReply& reply);
    static void writeStream(QTcpSocket* socket, const SimReply& reply);
    SimCore& m_core;
    bool m_tls;
};
