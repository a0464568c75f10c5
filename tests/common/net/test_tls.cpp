// Certificate checks stay on: a server whose certificate chains to a CA the
// program does not trust is refused before anything is sent, over HTTPS and
// over SMTP with implicit TLS.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QTemporaryDir>

using namespace nettest;

namespace {

class TlsTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // A simulator of its own, with a test CA of its own that nobody added.
        QString error;
        ASSERT_TRUE(untrusted.start({}, &error, true)) << error.toStdString();
        ASSERT_NE(untrusted.caFile(), sim().caFile());
        ASSERT_TRUE(dir.isValid());
        RunConfig.appPath = dir.path() + "/";
    }
    void TearDown() override
    {
        RunConfig.appPath.clear();
        NetTest::TearDown();
    }
    TPlatformSim untrusted;
    QTemporaryDir dir;
};

TEST_F(TlsTest, HttpsToAnUntrustedCertificateIsRefused)
{
    const QString path = "/sys/version/queryLastVersionByClientCode";
    // The trusted simulator answers over HTTPS ...
    EXPECT_FALSE(GetJson(sim().httpsUrl() + path, "", "", 3).isEmpty());
    EXPECT_TRUE(sim().requests(path).at(0).toObject().value("tls").toBool());
    // ... the untrusted one never sees a request.
    EXPECT_EQ(GetJson(untrusted.httpsUrl() + path, "", "", 3), "");
    EXPECT_EQ(PostJson(untrusted.httpsUrl() + "/dapp/queryDappUserExits", "", "{}", "", 3), "");
    const QString head = QString::fromLatin1(QByteArray("\xFF\xD8\xFF\xE0", 4).toBase64());
    ASSERT_TRUE(untrusted.setState({{"files", QJsonObject{{"p.jpg", QJsonObject{{"base64", head}}}}}}));
    EXPECT_FALSE(DownloadPicture(untrusted.httpsUrl() + "/files/p.jpg", "p.jpg"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "p.jpg"));
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

TEST_F(TlsTest, SmtpToAnUntrustedCertificateIsRefused)
{
    RunConfig.SMTP_Host = "127.0.0.1";
    RunConfig.SMTP_UserName = "noreply@clinic.test";
    RunConfig.SMTP_Password = "smtp-secret";
    seedSecret("smtp-secret");
    ASSERT_TRUE(sim().setState({{"verificationCode", "864209"}}));
    seedSecret("864209");
    QString code;
    // The trusted mail server takes the mail ...
    RunConfig.SMTP_Port = sim().smtpPort();
    ASSERT_TRUE(SendVerifyCodeMail("patient@example.com", code));
    EXPECT_EQ(sim().mails().size(), 1);
    // ... the untrusted one never gets it: the user is told the connection failed.
    RunConfig.SMTP_Port = untrusted.smtpPort();
    EXPECT_FALSE(SendVerifyCodeMail("patient@example.com", code));
    EXPECT_TRUE(untrusted.mails().isEmpty());
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().at(0).startsWith("连接服务器失败！"));
}

} // namespace
