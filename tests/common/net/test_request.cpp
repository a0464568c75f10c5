// GetJson, PostJson, PostUpload, ReLogin and GetJsonValue against the simulator.
#include "NetTestEnv.h"
#include "TestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

using namespace nettest;

namespace {

// Stored as the operator's password value and expected unchanged in the body of the sign-in
// request.
const char* kDigest = "8D969EEF6ECAD3C29A3A629280E686CF0C3F5D5A86AFF3CA12020C923ADC6C92";

QString Url(const QString& path) { return sim().url() + path; }
const QString kVersionPath = QStringLiteral("/sys/version/queryLastVersionByClientCode");

// The simulator records header names in lower case, so look-ups have to use lower case too.
QJsonObject Headers(const QJsonArray& reqs, int i) { return reqs.at(i).toObject().value("headers").toObject(); }

// Besides the reply, the tests read the recorded requests, the log lines and RunConfig.RunMode,
// where 1 is online and 2 is offline. A test that expects a change of mode sets the opposite value
// first.
class RequestTest : public NetTest {};

TEST_F(RequestTest, GetSendsTheGetHeaderSetWithAnEmptyToken)
{
    const QString reply = GetJson(Url(kVersionPath), QString());
    ASSERT_FALSE(reply.isEmpty());
    const QJsonArray reqs = sim().requests(kVersionPath);
    ASSERT_EQ(reqs.size(), 1);
    const QJsonObject h = Headers(reqs, 0);
    // Presence is checked apart from the value, because a missing header would read as an empty
    // text too.
    EXPECT_TRUE(h.contains("token"));
    EXPECT_EQ(h.value("token").toString(), "");
    EXPECT_EQ(h.value("accept").toString(), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(h.value("accept-charset").toString(), "utf-8");
    EXPECT_EQ(h.value("content-type").toString(), "application/json; charset=utf-8");
    EXPECT_EQ(h.value("commputername").toString(), GetComputerNameStr());
    // These four belong to the header set of a POST, which the next test checks.
    for (const char* absent : {"apisource", "reqinstitutioncode", "requserid", "requsername"})
        EXPECT_FALSE(h.contains(absent)) << absent;
}

TEST_F(RequestTest, PostSendsThePostHeaderSetAndATokenOnlyWhenNotBlank)
{
    const QString path = QStringLiteral("/dapp/queryDappUserExits");
    // A token of blanks leaves the header out altogether, whereas GetJson sends it with an empty
    // value.
    PostJson(Url(path), QStringLiteral("  "), QStringLiteral("{\"idNo\":\"1\"}"));
    PostJson(Url(path), QStringLiteral("TOKEN-SEEDED-7f3a9c"), QStringLiteral("{\"idNo\":\"1\"}"));
    const QJsonArray reqs = sim().requests(path);
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_FALSE(Headers(reqs, 0).contains("token"));
    EXPECT_EQ(Headers(reqs, 1).value("token").toString(), "TOKEN-SEEDED-7f3a9c");
    const QJsonObject h = Headers(reqs, 1);
    EXPECT_EQ(h.value("apisource").toString(), "1");
    EXPECT_EQ(h.value("reqinstitutioncode").toString(), "JG0001");
    EXPECT_EQ(h.value("requserid").toString(), "U1001");
    EXPECT_EQ(h.value("requsername").toString(), "zhangsan");
    EXPECT_EQ(h.value("content-type").toString(), "application/json; charset=utf-8");
    EXPECT_EQ(h.value("commputername").toString(), GetComputerNameStr());
    EXPECT_EQ(reqs.at(1).toObject().value("body").toString(), "{\"idNo\":\"1\"}");
}

TEST_F(RequestTest, PostReplacesTheEscapedSlashSequenceOfTheBody)
{
    const QString path = QStringLiteral("/dapp/queryDappUserExits");
    // After the C++ escapes the value is "a", three backslashes, a slash and "b". The sent body
    // keeps just one backslash before the slash.
    PostJson(Url(path), QString(), QStringLiteral("{\"u\":\"a\\\\\\/b\"}"));
    EXPECT_EQ(sim().requests(path).at(0).toObject().value("body").toString(), "{\"u\":\"a\\/b\"}");
}

TEST_F(RequestTest, ATimeoutThenASuccessGivesOneErrorLineAndTheReply)
{
    // The first reply comes after 2000 ms, but the call below waits only 300. The switch holds for
    // one request, so the second attempt is answered at once.
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"delayMs", 2000}, {"times", 1}}));
    // Starting offline shows that the reply to the second attempt brings the mode back to 1.
    RunConfig.RunMode = 2;
    const QString reply = GetJson(Url(kVersionPath), QString(), QStringLiteral("300"));
    // The default of -1 keeps a reply without a code from passing as code 0.
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(-1), 0);
    // Counting all error lines, not only the attempt lines, also rules out an offline message.
    EXPECT_EQ(logCount(LOG_ERROR), 1);
    EXPECT_EQ(logCount(LOG_ERROR, QStringLiteral("连接次数=1")), 1);
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
    EXPECT_EQ(offlineNotices(), 0);
}

TEST_F(RequestTest, TwoFailuresGoOfflineWithOneNoticeAndLogByMode)
{
    struct Case { int mode; int attemptLines; int offlineLines; int debugLines; };
    // The mode decides only what is logged. 0 logs both attempts and the offline line, 1 and -1
    // the offline line alone, 2 the attempts alone, and 3 nothing. In every case the program goes
    // offline with one notice.
    const Case cases[] = {{0, 2, 1, 0}, {1, 0, 1, 0}, {-1, 0, 1, 0}, {2, 2, 0, 0}, {3, 0, 0, 0}};
    const QString offline = QStringLiteral("本程序将自动转为离线模式");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        markLog();
        // Back to online in each round, so that every case goes through the change itself.
        RunConfig.RunMode = 1;
        // The notices add up over the loop, so each case is measured by the difference.
        const int before = offlineNotices();
        ASSERT_TRUE(sim().setSwitch("*", {{"refuse", true}}));
        EXPECT_EQ(GetJson(Url(kVersionPath), QString(), QString(), c.mode), QString());
        EXPECT_EQ(RunConfig.RunMode.load(), 2);
        EXPECT_EQ(offlineNotices() - before, 1);
        EXPECT_EQ(logCount(LOG_ERROR, QStringLiteral("连接次数=")), c.attemptLines);
        EXPECT_EQ(logCount(LOG_ERROR, offline), c.offlineLines);
        ASSERT_TRUE(sim().clearSwitch("*"));
    }
    // PostJson the same, with the body in the attempt lines.
    markLog();
    RunConfig.RunMode = 1;
    RunConfig.Platform_server = deadUrl();
    EXPECT_EQ(PostJson(RunConfig.Platform_server + "/account/queryExist", QString(), "{\"account\":\"x\"}"), QString());
    // Two lines, one for each attempt, both with the body that was to be sent.
    EXPECT_EQ(logCount(LOG_ERROR, QStringLiteral("发送内容={\"account\":\"x\"}")), 2);
    EXPECT_EQ(RunConfig.RunMode.load(), 2);
}

TEST_F(RequestTest, CodeZeroSetsOnlineAndOtherRepliesChangeNothing)
{
    struct Case { const char* reply; bool json; int modeAfter; };
    // Only code 0, as a number or as text, sets the mode to 1. Any other reply that arrives leaves
    // the 2 in place, even one that is no JSON.
    const Case cases[] = {
        {"{\"code\":0,\"message\":\"ok\"}", true, 1},
        {"{\"code\":\"0\",\"message\":\"ok\"}", true, 1},
        {"{\"code\":500,\"message\":\"err\"}", true, 2},
        {"{\"message\":\"no code\"}", true, 2},
        {"<html>busy</html>", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        RunConfig.RunMode = 2;
        // A JSON string as the reply makes the simulator send that bare text, which is how the
        // HTML case gets through.
        const QJsonValue reply = c.json ? QJsonValue(QJsonDocument::fromJson(c.reply).object()) : QJsonValue(QString::fromUtf8(c.reply));
        ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"reply", reply}, {"times", 1}}));
        const QString got = GetJson(Url(kVersionPath), QString());
        // Only the plain text is compared literally; the simulator writes the JSON cases out
        // itself, so their spacing may differ from the source text.
        if (!c.json) {
            EXPECT_EQ(got, QString::fromUtf8(c.reply));
        }
        EXPECT_EQ(RunConfig.RunMode.load(), c.modeAfter);
    }
    EXPECT_EQ(offlineNotices(), 0);
}

TEST_F(RequestTest, ReplyIsTrimmedAndAnHttpErrorStatusIsAFailure)
{
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"reply", "  {\"code\":7}  \n"}, {"times", 1}}));
    // The blanks and the line break around the JSON are gone, while the code 7 is handed to the
    // caller as it came.
    EXPECT_EQ(GetJson(Url(kVersionPath), QString()), "{\"code\":7}");
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"status", 503}, {"times", 1}}));
    // The status 503 uses up the first attempt, and the second gets the normal reply.
    EXPECT_EQ(QJsonDocument::fromJson(GetJson(Url(kVersionPath), QString()).toUtf8()).object().value("code").toInt(-1), 0);
    EXPECT_EQ(logCount(LOG_ERROR, QStringLiteral("连接次数=1")), 1);
}

// Signing in again takes the account and its stored digest from the local operator table, so these
// tests need a database with a row for the current user.
class ReLoginTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so the tests can use db without
        // checking it.
        if (!testenv::mysql().available())
            GTEST_SKIP() << "no scratch MariaDB (run through scripts/test)";
        db = std::make_unique<AccountDb>();
        ASSERT_TRUE(db->ok());
        db->addOperator("U1001", "zhangsan", "13800138000", kDigest);
    }
    // Held by pointer so that it is created only after the check that a database is there.
    std::unique_ptr<AccountDb> db;
};

TEST_F(ReLoginTest, TheNumber401SignsInOnceAndRepeatsOnceWithTheNewToken)
{
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"unauthorizedOnce", true}}));
    // Emptied first, so that the value found at the end can only come from the new sign-in.
    RunConfig.Ry_Token.clear();
    const QString reply = GetJson(Url(kVersionPath), RunConfig.Token.get());
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(-1), 0);
    const QJsonArray logins = sim().requests("/account/login");
    ASSERT_EQ(logins.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(logins.at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("account").toString(), "zhangsan");
    EXPECT_EQ(body.value("password").toString(), kDigest);
    // The sign-in goes out without the token that was just refused.
    EXPECT_FALSE(Headers(logins, 0).contains("token"));
    const QJsonArray calls = sim().requests(kVersionPath);
    // The refused call and its one repeat.
    ASSERT_EQ(calls.size(), 2);
    const QString newToken = RunConfig.Token.get();
    EXPECT_NE(newToken, "TOKEN-SEEDED-7f3a9c");
    // The caller passed the old token, but the repeat has to carry the new one or it would be
    // refused again.
    EXPECT_EQ(Headers(calls, 1).value("token").toString(), newToken);
    EXPECT_EQ(RunConfig.Ry_Token.get(), "RY-U1001");
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
}

TEST_F(ReLoginTest, A401ThatPersistsIsReturnedAfterOneSignIn)
{
    ASSERT_TRUE(sim().setSwitch("/account/queryExist", {{"unauthorized", true}}));
    const QString reply = PostJson(Url("/account/queryExist"), RunConfig.Token.get(), "{\"account\":\"zhangsan\"}");
    // The second 401 goes back to the caller. One sign-in and one repeat are the limit, which
    // keeps a lasting 401 from looping.
    EXPECT_EQ(QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toInt(), 401);
    EXPECT_EQ(sim().requests("/account/login").size(), 1);
    EXPECT_EQ(sim().requests("/account/queryExist").size(), 2);
}

TEST_F(ReLoginTest, TheText401AndAFailedSignInDoNotRepeat)
{
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"reply", QJsonObject{{"code", "401"}}}, {"times", 1}}));
    // Only the number 401 starts a sign-in. This differs from code 0, which is accepted as text as
    // well.
    EXPECT_EQ(GetJson(Url(kVersionPath), QString()), "{\"code\":\"401\"}");
    EXPECT_EQ(sim().requests("/account/login").size(), 0);

    // A stored digest the platform does not accept: the 401 reply stays.
    db->addOperator("U2002", "lisi", "13900139000", "0000BADDIGEST");
    // The sign-in looks up the row of this user, so the bad digest is the one that gets sent.
    RunConfig.NowLoginUserID = "U2002";
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"unauthorizedOnce", true}}));
    EXPECT_EQ(QJsonDocument::fromJson(GetJson(Url(kVersionPath), QString()).toUtf8()).object().value("code").toInt(), 401);
    EXPECT_EQ(sim().requests("/account/login").size(), 1);
    // One request from the text case above and one from this case: after a failed sign-in the call
    // is not repeated.
    EXPECT_EQ(sim().requests(kVersionPath).size(), 2);
    // A failed sign-in leaves the old token in place.
    EXPECT_EQ(RunConfig.Token.get(), "TOKEN-SEEDED-7f3a9c");
}

TEST_F(ReLoginTest, ReLoginAgainstADeadPlatformGoesOffline)
{
    RunConfig.Platform_server = deadUrl();
    EXPECT_FALSE(ReLogin());
    EXPECT_EQ(RunConfig.RunMode.load(), 2);
    // One notice, although the failure comes from the sign-in itself and not from a call that led
    // to it.
    EXPECT_EQ(offlineNotices(), 1);
}

// Uses no fixture, so no operator table has been set up; the sign-in has no account to send and
// returns false.
TEST(ReLoginNoDb, WithoutADatabaseReLoginFailsWithoutARequest)
{
    EXPECT_FALSE(ReLogin());
}

TEST_F(RequestTest, UploadSendsOneFilePartWithTheTokenAndReturnsTheAddress)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("portrait.png");
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(file, "PNG"));
    // The upload takes the path of a file on disk, so the picture is saved first.
    const QString reply = PostUpload(Url("/sys/oss/upload"), QStringLiteral("TOKEN-SEEDED-7f3a9c"), file);
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    EXPECT_EQ(o.value("code").toInt(-1), 0);
    EXPECT_TRUE(o.value("url").toString().endsWith("portrait.png"));
    const QJsonArray reqs = sim().requests("/sys/oss/upload");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(Headers(reqs, 0).value("token").toString(), "TOKEN-SEEDED-7f3a9c");
    // Only the start is compared, because the boundary that follows it differs from one upload to
    // the next.
    EXPECT_TRUE(Headers(reqs, 0).value("content-type").toString().startsWith("multipart/form-data"));
    EXPECT_EQ(logCount(LOG_DEBUG, QStringLiteral("图片网址:")), 1);

    // A dead platform: empty, one error line, no mode change.
    RunConfig.RunMode = 1;
    EXPECT_EQ(PostUpload(deadUrl() + "/sys/oss/upload", QString(), file), QString());
    EXPECT_EQ(logCount(LOG_ERROR, QStringLiteral("上传过程中数据平台服务器连接失败")), 1);
    // Unlike GetJson and PostJson, a failed upload does not switch the program to offline.
    EXPECT_EQ(RunConfig.RunMode.load(), 1);
}

TEST_F(RequestTest, TheCallerKeepsProcessingEventsWhileWaiting)
{
    ASSERT_TRUE(sim().setSwitch(kVersionPath, {{"delayMs", 400}, {"times", 1}}));
    int ticks = 0;
    QTimer t;
    // The timer can fire only if events are processed while GetJson waits, so the ticks are the
    // proof of it.
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(50);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(GetJson(Url(kVersionPath), QString()).isEmpty());
    // Slightly less than the delay of 400 ms, to leave room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 350);
    // About eight ticks fit into the wait; asking for two keeps the test steady on a busy machine.
    EXPECT_GE(ticks, 2);
}

TEST(GetJsonValueTest, Cases)
{
    // In this raw string the backslashes belong to JSON: "lf" holds a real line feed and a real
    // carriage return after parsing.
    const QJsonObject o = QJsonDocument::fromJson(R"({
        "n": null, "ea": [], "eo": {}, "es": "", "s": "abc", "q": "say \"hi\"",
        "lf": "a\nb\r", "num": 12, "real": 1.5, "t": true, "obj": {"k": "v"}, "arr": [1, "x"],
        "nulltext": "NULL", "pad": "  x  ", "braces": "{a}"
    })").object();
    struct Case { const char* name; const char* expected; };
    // Null, empty and missing members all give an empty text, but the word "NULL" is kept. Quotes
    // inside a text are dropped, a line feed becomes #10 and a carriage return #13. Objects and
    // arrays come back as compact JSON, and a text in braces is put in quotes, which tells it from
    // an object.
    const Case cases[] = {
        {"n", ""}, {"ea", ""}, {"eo", ""}, {"es", ""}, {"missing", ""}, {"nulltext", "NULL"},
        {"s", "abc"}, {"q", "say hi"}, {"lf", "a#10b#13"}, {"num", "12"}, {"real", "1.5"}, {"t", "true"},
        {"obj", "{\"k\":\"v\"}"}, {"arr", "[1,\"x\"]"}, {"pad", "  x  "}, {"braces", "\"{a}\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetJsonValue(o, c.name), QString::fromUtf8(c.expected)) << c.name;
    // A value that is no object has no members, so the result is empty and not an error.
    EXPECT_EQ(GetJsonValue(QJsonValue(), "s"), "");
    EXPECT_EQ(GetJsonValue(QJsonValue(QString("x")), "s"), "");
    EXPECT_EQ(GetJsonValue(o, " "), "");
}

TEST(MaskTest, SecretMembersAreMaskedAtAnyDepth)
{
    // The secrets lie at the top, one level down, and inside an object within an array, so masking
    // only the outer members would not be enough.
    const QString in = R"({"account":"a","password":"P","data":{"token":"T","accToken":"R","list":[{"verifyCode":"1"}]}})";
    const QString out = MaskSecrets(in);
    // The quotes are part of the search text, so that a letter such as T inside another word does
    // not count as a hit.
    for (const char* s : {"\"P\"", "\"T\"", "\"R\"", "\"1\""})
        EXPECT_FALSE(out.contains(s)) << s;
    EXPECT_TRUE(out.contains("\"account\":\"a\""));
    // Text that cannot be parsed is returned unchanged.
    EXPECT_EQ(MaskSecrets("not json"), "not json");
}

} // namespace
