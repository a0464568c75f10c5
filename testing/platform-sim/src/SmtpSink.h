#pragma once
// A mail server that speaks SMTP over implicit TLS (encrypted from the first
// byte, as on port 465), accepts AUTH PLAIN and LOGIN and records every mail
// it receives in the simulator's state instead of delivering it.
//
// state "smtp": {"user": ..., "password": ...} makes it check the sign-in;
// {"refuseAuth": true} refuses every sign-in. Passwords are never recorded.
#include "SimCore.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class SmtpSink : public QTcpServer {
    Q_OBJECT
public:
    SmtpSink(SimCore& core, QSslCertificate cert, QSslKey key, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    SimCore& m_core;
    QSslCertificate m_cert;
    QSslKey m_key;
};
