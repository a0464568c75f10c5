/*
 * Runs one SMTP conversation per accepted connection, driven by socket signals. The sink wraps the
 * descriptor in a TLS socket and attaches a session as its child. Bytes then pass through onRead,
 * which cuts them into lines, to onLine, which reads each line according to the current stage.
 * Envelope and text gather in the session until the closing dot hands them to the shared SimCore,
 * whose "smtp" state also decides sign-ins. Sink and sessions hold SimCore by reference, so it
 * must outlive them.
 */
#include "SmtpSink.h"

#include <QSslSocket>

namespace {

// One conversation with a client.
class SmtpSession : public QObject {
public:
    SmtpSession(QSslSocket* socket, SimCore& core) : QObject(socket), m_socket(socket), m_core(core)
    {
        // The greeting waits for the handshake, so no SMTP text is sent before the channel is
        // encrypted.
        connect(socket, &QSslSocket::encrypted, this, [this] { send("220 platform-sim ESMTP ready"); });
        connect(socket, &QSslSocket::readyRead, this, [this] { onRead(); });
        // Deleting the socket also deletes this session, its child. One connection may emit both
        // signals; a repeated deleteLater still deletes once.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    }

private:
    enum class Stage { Command, AuthUser, AuthPass, AuthPlain, Data };

    void send(const QByteArray& line) { m_socket->write(line + "\r\n"); }

    bool checkLogin(const QString& user, const QString& password)
    {
        // A member is checked only if present: with {"user": "a"} alone, "a" gets in with any
        // password.
        const QJsonObject smtp = m_core.state().value("smtp").toObject();
        if (smtp.value("refuseAuth").toBool())
            return false;
        if (smtp.contains("user") && smtp.value("user").toString() != user)
            return false;
        if (smtp.contains("password") && smtp.value("password").toString() != password)
            return false;
        return true;
    }

    void finishAuth(const QString& user, const QString& password)
    {
        // Reset whatever the result, so that a refused client can send AUTH again.
        m_stage = Stage::Command;
        if (checkLogin(user, password)) {
            m_user = user;
            send("235 2.7.0 Authentication successful");
        } else {
            send("535 5.7.8 Authentication credentials invalid");
        }
    }

    void authPlain(const QByteArray& b64)
    {
        // Three fields parted by NUL, the first (an authorization identity) ignored: "\0u\0p"
        // splits into "", "u" and "p".
        const QList<QByteArray> parts = QByteArray::fromBase64(b64).split('\0');
        if (parts.size() != 3) {
            // finishAuth is not reached here; without this reset the next command would be taken
            // for credentials.
            m_stage = Stage::Command;
            send("501 5.5.2 Cannot decode");
            return;
        }
        finishAuth(QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    }

    void onRead()
    {
        m_buffer += m_socket->readAll();
        int nl;
        // A read may end inside a line or hold several. After "NOOP\r\nRC" one line is handled and
        // "RC" stays buffered for the next read.
        while ((nl = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 2);
            onLine(line);
        }
    }

    void onLine(const QByteArray& line)
    {
        switch (m_stage) {
        case Stage::Data:
            if (line == ".") {
                m_stage = Stage::Command;
                m_core.recordMail(SimMail{m_user, m_from, m_to, m_data});
                m_from.clear();
                m_to.clear();
                m_data.clear();
                send("250 2.0.0 Ok: queued");
            } else {
                // Undoes the client's dot-stuffing: "..x" is stored as ".x", so a text line of one
                // dot, sent as "..", does not end the mail.
                m_data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return;
        case Stage::AuthUser:
            m_pendingUser = QString::fromUtf8(QByteArray::fromBase64(line));
            m_stage = Stage::AuthPass;
            send("334 UGFzc3dvcmQ6");
            return;
        case Stage::AuthPass:
            finishAuth(m_pendingUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        case Stage::AuthPlain:
            authPlain(line);
            return;
        case Stage::Command:
            break;
        }
        // Upper case is for matching only; arguments are cut from the line itself, since base64 is
        // case-sensitive.
        const QByteArray upper = line.toUpper();
        if (upper.startsWith("EHLO")) {
            m_socket->write("250-platform-sim\r\n250-AUTH PLAIN LOGIN\r\n250-8BITMIME\r\n250 SIZE 10485760\r\n");
        } else if (upper.startsWith("HELO")) {
            send("250 platform-sim");
        } else if (upper.startsWith("AUTH PLAIN")) {
            const QByteArray arg = line.mid(10).trimmed();
            if (arg.isEmpty()) {
                m_stage = Stage::AuthPlain;
                send("334 ");
            } else {
                authPlain(arg);
            }
        } else if (upper.startsWith("AUTH LOGIN")) {
            const QByteArray arg = line.mid(10).trimmed();
            if (arg.isEmpty()) {
                m_stage = Stage::AuthUser;
                send("334 VXNlcm5hbWU6");
            } else {
                m_pendingUser = QString::fromUtf8(QByteArray::fromBase64(arg));
                m_stage = Stage::AuthPass;
                send("334 UGFzc3dvcmQ6");
            }
        } else if (upper.startsWith("MAIL FROM:")) {
            // Sign-in is demanded only when the state names a user. m_user survives RSET and
            // finished mails, so one sign-in serves the whole connection.
            if (m_user.isEmpty() && m_core.state().value("smtp").toObject().contains("user")) {
                send("530 5.7.0 Authentication required");
                return;
            }
            m_from = QString::fromUtf8(address(line.mid(10)));
            send("250 2.1.0 Ok");
        } else if (upper.startsWith("RCPT TO:")) {
            m_to << QString::fromUtf8(address(line.mid(8)));
            send("250 2.1.5 Ok");
        } else if (upper.startsWith("DATA")) {
            if (m_to.isEmpty()) {
                send("554 5.5.1 No valid recipients");
                return;
            }
            m_stage = Stage::Data;
            send("354 End data with <CR><LF>.<CR><LF>");
        } else if (upper.startsWith("RSET")) {
            m_from.clear();
            m_to.clear();
            m_data.clear();
            send("250 2.0.0 Ok");
        } else if (upper.startsWith("NOOP")) {
            send("250 2.0.0 Ok");
        } else if (upper.startsWith("QUIT")) {
            send("221 2.0.0 Bye");
            // Closes only after pending bytes are written, so the 221 reply still goes out.
            m_socket->disconnectFromHost();
        } else {
            send("502 5.5.2 Command not recognized");
        }
    }

    static QByteArray address(const QByteArray& arg)
    {
        QByteArray a = arg.trimmed();
        // "<a@b> SIZE=9" gives "a@b" and "<>" an empty address; without brackets the whole trimmed
        // argument is kept.
        const int lt = a.indexOf('<'), gt = a.indexOf('>');
        if (lt >= 0 && gt > lt)
            a = a.mid(lt + 1, gt - lt - 1);
        return a;
    }

    QSslSocket* m_socket;
    SimCore& m_core;
    Stage m_stage = Stage::Command;
    QByteArray m_buffer;
    QString m_user;
    QString m_pendingUser;
    QString m_from;
    QStringList m_to;
    QByteArray m_data;
};

} // namespace

SmtpSink::SmtpSink(SimCore& core, QSslCertificate cert, QSslKey key, QObject* parent)
    : QTcpServer(parent), m_core(core), m_cert(std::move(cert)), m_key(std::move(key))
{
}

void SmtpSink::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_cert);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    // Created before encryption starts, so its handlers are connected when the handshake
    // completes; the socket owns it.
    new SmtpSession(socket, m_core);
    socket->startServerEncryption();
}
