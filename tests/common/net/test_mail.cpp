// The verification code by mail, against the simulator's TLS mail sink.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <iconv.h>
#include <time.h>

using namespace nettest;

namespace {

// Turns the GB2312 bytes of a mail into a QString by way of UTF-8, so that headers and body can be
// compared with the literals in this source.
QString FromGb2312(const QByteArray& in)
{
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    // A Chinese character takes two bytes in GB2312 and three in UTF-8, and ASCII stays at one, so
    // three bytes for each input byte are enough. The 8 extra keep the buffer from being empty for
    // empty input.
    QByteArray out(in.size() * 3 + 8, '\0');
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // iconv moves both pointers forward and counts both lengths down as it works.
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // dstLeft is now the unused space. Two Chinese characters are 4 bytes in: the buffer holds 20,
    // 6 are written, 14 are left, and the cut leaves 6.
    out.truncate(out.size() - dstLeft);
    return QString::fromUtf8(out);
}

// Decodes the first base64 encoded word of a header that is marked GB2312. Text around it, such as
// the address after a sender name, is ignored, and a header without such a word gives an empty
// string.
QString DecodeWord(const QString& header)
{
    const auto m = QRegularExpression(R"(=\?GB2312\?B\?([^?]*)\?=)").match(header);
    return m.hasMatch() ? FromGb2312(QByteArray::fromBase64(m.captured(1).toLatin1())) : QString();
}

// Finds the first line that starts with the name. (?m) lets ^ and $ match at every line, and the
// \r before $ keeps the carriage return out of the result. A missing header gives an empty string;
// a folded continuation line is not joined on.
QString HeaderOf(const QString& data, const QString& name)
{
    const auto m = QRegularExpression("(?m)^" + name + ": (.*)\r$").match(data);
    return m.captured(1);
}

// Sends go through both ends of the simulator: the platform side hands out the verification code
// and the mail sink receives the message. The tests can so compare the code returned to the caller
// with the one in the mail.
class MailTest : public NetTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the mail settings below are the ones that stand when
        // the test starts.
        NetTest::SetUp();
        RunConfig.SMTP_Host = "127.0.0.1";
        RunConfig.SMTP_Port = sim().smtpPort();
        RunConfig.SMTP_UserName = "noreply@clinic.test";
        RunConfig.SMTP_Password = "smtp-secret";
        seedSecret("smtp-secret");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // known code.
        ASSERT_TRUE(sim().setState({{"verificationCode", "864209"}}));
        seedSecret("864209");
    }
};

TEST_F(MailTest, TheMailCarriesTheSubjectSenderAndBody)
{
    QString code;
    ASSERT_TRUE(SendVerifyCodeMail("patient@example.com", code));
    EXPECT_EQ(code, "864209");
    const QJsonArray mails = sim().mails();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject m = mails.at(0).toObject();
    EXPECT_EQ(m.value("user").toString(), "noreply@clinic.test");
    EXPECT_EQ(m.value("from").toString(), "noreply@clinic.test");
    // The comparison is with the whole array, so a second recipient would fail it too.
    EXPECT_EQ(m.value("to").toArray(), QJsonArray{"patient@example.com"});
    const QString data = m.value("data").toString();
    EXPECT_EQ(DecodeWord(HeaderOf(data, "Subject")), "Qirun云医疗验证邮件");
    EXPECT_EQ(DecodeWord(HeaderOf(data, "From")), "Qirun云医疗");
    // DecodeWord saw only the encoded display name; the address behind it is checked on its own.
    EXPECT_TRUE(HeaderOf(data, "From").endsWith("<noreply@clinic.test>"));
    EXPECT_TRUE(HeaderOf(data, "Content-Type").contains("charset=\"GB2312\""));
    EXPECT_TRUE(HeaderOf(data, "X-Priority").startsWith("1"));
    // The first empty line ends the headers, and the 4 skips its "\r\n\r\n".
    const QString body = data.mid(data.indexOf("\r\n\r\n") + 4);
    // The base64 text is broken into lines, which are joined before decoding. remove() changes its
    // string, hence the copy of body.
    EXPECT_EQ(FromGb2312(QByteArray::fromBase64(QString(body).remove("\r\n").toLatin1())),
              "【Qirun集团】您的验证码为：【864209】，5分钟内有效，请勿泄漏！");
    EXPECT_TRUE(boxes().isEmpty());
}

// The address goes into the envelope and the To header: a line break there
// would reach the mail server as a command of its own (a second RCPT TO).
TEST_F(MailTest, AnAddressThatCouldAddARecipientIsRefusedBeforeAnythingIsSent)
{
    // The separators are tried one by one: CR LF, LF alone, CR alone, angle brackets, a comma, a
    // blank and a tab. The second entry brings its own ">" and leaves the last one off, so that
    // between the brackets of a RCPT command it would form two complete commands.
    const char* const bad[] = {
        "patient@example.com\r\nRCPT TO:<evil@x.test>",
        "patient@example.com>\r\nRCPT TO:<evil@x.test",
        "patient@example.com\nevil@x.test",
        "patient@example.com\revil@x.test",
        "<patient@example.com>",
        "patient@example.com>,<evil@x.test",
        "patient@example.com evil@x.test",
        "patient@example.com\tevil@x.test",
        "",
    };
    for (const char* address : bad) {
        // The old value shows that a refused call empties code instead of leaving it as it was.
        QString code = "stale";
        EXPECT_FALSE(SendVerifyCodeMail(QString::fromLatin1(address), code)) << address;
        EXPECT_EQ(code, "") << address;
    }
    EXPECT_TRUE(sim().mails().isEmpty());
    // The address is checked before the platform is asked, so a refused one does not cause a code
    // to be issued.
    EXPECT_TRUE(sim().requests("/sys/getVerificationCode").isEmpty());
    EXPECT_TRUE(boxes().isEmpty());

    // Blanks around the address are no part of it.
    QString code;
    // The trailing line break passes only because the ends are trimmed first; the same characters
    // inside the address are refused above.
    ASSERT_TRUE(SendVerifyCodeMail(" patient@example.com\r\n", code));
    ASSERT_EQ(sim().mails().size(), 1);
    EXPECT_EQ(sim().mails().at(0).toObject().value("to").toArray(), QJsonArray{"patient@example.com"});
}

// "CST" is read as UTC-6 by mail programs: the Date header carries the
// numeric offset of the local time.
TEST_F(MailTest, TheDateHeaderCarriesTheNumericOffset)
{
    const QByteArray oldTz = qgetenv("TZ");
    // qgetenv gives an empty value both for an unset and for an empty variable, so this flag keeps
    // the two apart for the restore below.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Asia/Shanghai");
    ::tzset();
    QString code;
    // The result is only stored here. An ASSERT at this point would leave the test before TZ is
    // put back.
    const bool sent = SendVerifyCodeMail("patient@example.com", code);
    // An unset TZ has to be unset again: an empty one would mean UTC, not the system's zone. The
    // tzset() after it makes the C library take the change up.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(sent);
    ASSERT_EQ(sim().mails().size(), 1);
    const QString date = HeaderOf(sim().mails().at(0).toObject().value("data").toString(), "Date");
    // The pattern ends with the offset, so a zone name such as "CST" in its place does not match.
    EXPECT_TRUE(QRegularExpression(R"(^[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} \+0800$)")
                    .match(date)
                    .hasMatch())
        << date.toStdString();
    const QDateTime parsed = QDateTime::fromString(date, Qt::RFC2822Date);
    ASSERT_TRUE(parsed.isValid()) << date.toStdString();
    // The parsed time includes the offset. Shanghai time read as UTC-6 would be 14 hours off, far
    // beyond the 120 seconds allowed for a slow run.
    EXPECT_LT(qAbs(parsed.secsTo(QDateTime::currentDateTimeUtc())), 120);
}

TEST_F(MailTest, NoCodeNoMail)
{
    RunConfig.Platform_server = deadUrl();
    QString code = "stale";
    // The mail server is still reachable here, so the empty sink shows that the missing code alone
    // stopped the mail.
    EXPECT_FALSE(SendVerifyCodeMail("patient@example.com", code));
    EXPECT_EQ(code, "");
    EXPECT_TRUE(sim().mails().isEmpty());
}

TEST_F(MailTest, ConnectionAndSignInFailures)
{
    QString code;
    // A refused sign-in: false, no message.
    ASSERT_TRUE(sim().setState({{"smtp", QJsonObject{{"user", "noreply@clinic.test"}, {"password", "other"}}}}));
    EXPECT_FALSE(SendVerifyCodeMail("patient@example.com", code));
    // The code is fetched before the sign-in, so it is filled although the call failed. A caller
    // has to go by the return value, not by a non-empty code.
    EXPECT_EQ(code, "864209");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(sim().mails().isEmpty());

    // No mail server: the message box tells it.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the probe is closed nobody listens there, so
    // the connection is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    RunConfig.SMTP_Port = probe.serverPort();
    probe.close();
    EXPECT_FALSE(SendVerifyCodeMail("patient@example.com", code));
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().at(0).startsWith("连接服务器失败！"));
    // A text longer than the fixed part means that the box also carries a detail of the failure.
    EXPECT_GT(boxes().at(0).size(), QString("连接服务器失败！").size());
}

} // namespace
