// The broker connection over TLS: the broker's certificate is checked, the
// client's own certificate and its protected key are used.
#include "FakeStompServer.h"
#include "StompClient.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The phrase is used twice: make() passes it to openssl to encrypt client.key, and a test hands it
// to client(), so both sides must use this one constant.
const QString kKeyPass = QStringLiteral("kp-test-only");

// A self-signed certificate for 127.0.0.1 for the server, and one for the
// client whose key is protected by kKeyPass; made with the openssl tool.
class TlsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here, but TearDown still runs, with m_saved not yet filled.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_TRUE(m_dir.isValid());
        // The server key is written with -nodes, so it needs no pass phrase. The IP entry in
        // subjectAltName matches the address that client() connects to.
        if (!make({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", path("server.key"), "-out",
                   path("server.pem")})
            || !make({"req", "-x509", "-newkey", "rsa:2048", "-days", "2", "-subj", "/CN=clinic-client",
                      "-passout", "pass:" + kKeyPass, "-keyout", path("client.key"), "-out", path("client.pem")}))
            GTEST_SKIP() << "openssl could not make the test certificates";
        m_saved = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override
    {
        // m_saved is null when SetUp stopped early. Writing it back then would replace the
        // process-wide default with an empty configuration.
        if (!m_saved.isNull())
            QSslConfiguration::setDefaultConfiguration(m_saved);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void trustServer()
    {
        // The default configuration is shared by the whole process, so this has to run before the
        // connection is made, and TearDown has to undo it for the next test.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(path("server.pem"));
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    IStompClient client(const FakeStompServer& server, const QString& keyPass) const
    {
        IStompClient c = StompUtils::StompClient();
        c->SetHost("127.0.0.1").SetPort(server.port()).SetUserName("doctor").SetPassword("pw");
        c->SetUseSSL(true, path("client.key"), path("client.pem"), keyPass).SetConnectionTimeout(5000);
        return c;
    }

private:
    bool make(const QStringList& args)
    {
        QProcess p;
        p.start("openssl", args);
        // waitForFinished gives false both when openssl cannot be started and after 30 seconds.
        // The exit code means something only after a normal exit.
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QSslConfiguration m_saved;
};

// Turns the outcome into text: empty for success, else the EStomp message. Other exceptions pass
// through and fail the test.
QString ConnectError(TStompClient& c)
{
    try {
        c.Connect();
    } catch (const EStomp& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST_F(TlsFiles, TrustedBrokerCarriesFramesBothWays)
{
    trustServer();
    FakeStompServer server(path("server.pem"), path("server.key"));
    IStompClient c = client(server, kKeyPass);
    ASSERT_EQ(ConnectError(*c), "");
    EXPECT_TRUE(c->Connected());
    c->Send("/queue/sample.queue", QStringLiteral("问诊"));
    // The two characters take three UTF-8 bytes each, hence content-length 6.
    EXPECT_TRUE(server.waitFor(
        [](const QByteArray& rx) { return rx.contains("SEND\ndestination:/queue/sample.queue\ncontent-length:6\n"); },
        5000));
    server.send(QByteArray("MESSAGE\n\nover tls") + '\0' + '\n');
    IStompFrame f = c->Receive(3000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), "over tls");
}

TEST_F(TlsFiles, UntrustedBrokerIsRefused)
{
    FakeStompServer server(path("server.pem"), path("server.key"));
    IStompClient c = client(server, kKeyPass);
    const QString error = ConnectError(*c);
    EXPECT_TRUE(error.contains("certificate", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_FALSE(c->Connected());
    // Nothing, least of all the login, went to the unchecked peer.
    EXPECT_FALSE(server.waitFor([](const QByteArray& rx) { return !rx.isEmpty(); }, 300));
}

TEST_F(TlsFiles, WrongKeyPassPhraseFailsTheConnect)
{
    // With the server trusted, the key is the only thing left that can make the connect fail.
    trustServer();
    FakeStompServer server(path("server.pem"), path("server.key"));
    IStompClient c = client(server, "wrong");
    const QString error = ConnectError(*c);
    EXPECT_TRUE(error.contains("cannot read the key")) << error.toStdString();
    // The message must not repeat the pass phrase that was tried.
    EXPECT_FALSE(error.contains("wrong"));
    EXPECT_FALSE(c->Connected());
}
