// The small platform calls and the verification-code calls.
#include "NetTestEnv.h"

#include <QUrlQuery>
#include "TestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"
#include "uRspPage.h"

#include <QJsonDocument>
#include <QUrlQuery>

using namespace nettest;

namespace {

// Each test here sets what the simulator answers, makes the call, and then checks both the
// returned value and the request the simulator recorded. Where RunConfig.Platform_server is
// changed to a dead address, that step stays last, because no later call in the test would reach
// the simulator.
class CallsTest : public NetTest {};

// Parses the recorded body text of request number i, counted from 0 in the order of arrival. A
// body that is no JSON object, or an index past the end, gives an empty object rather than an
// error.
QJsonObject Body(const QString& path, int i = 0)
{
    return QJsonDocument::fromJson(sim().requests(path).at(i).toObject().value("body").toString().toUtf8()).object();
}

TEST_F(CallsTest, AccountExistsNeedsThePlatformAndTheLocalTable)
{
    // An empty and a blank argument together name nobody: the answer is false and no request goes
    // out.
    EXPECT_FALSE(AccountExists("", " "));
    EXPECT_EQ(sim().requests("/account/queryExist").size(), 0);

    // The skip comes after the check that needs no database, so that check also runs on a machine
    // without one.
    if (!testenv::mysql().available())
        GTEST_SKIP() << "no scratch MariaDB (run through scripts/test)";
    AccountDb db;
    ASSERT_TRUE(db.ok());
    db.addOperator("U1001", "zhangsan", "13800138000", "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0");
    struct Case { const char* phone; const char* login; bool expected; };
    // The order of the first three cases matters: the request bodies are read back below by their
    // index, 0 with both values, 1 with the phone alone, 2 with the login alone.
    const Case cases[] = {
        {"13800138000", "zhangsan", true},
        {"13800138000", "", true},
        {"", "zhangsan", true},
        {"13800138000", "other", false}, // the platform knows the phone, no local row has both
        {"13700000000", "", false},      // the platform does not know it
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountExists(c.phone, c.login), c.expected) << c.phone << "/" << c.login;
    const QJsonObject first = Body("/account/queryExist", 0);
    EXPECT_EQ(first.value("accPhone").toString(), "13800138000");
    EXPECT_EQ(first.value("account").toString(), "zhangsan");
    // An empty argument is left out of the body, not sent as an empty text: request 1 had no
    // login, request 2 no phone.
    EXPECT_FALSE(Body("/account/queryExist", 1).contains("account"));
    EXPECT_FALSE(Body("/account/queryExist", 2).contains("accPhone"));

    // The platform says no: no local look-up decides otherwise.
    ASSERT_TRUE(sim().setSwitch("/account/queryExist", {{"reply", QJsonObject{{"code", 0}, {"data", QJsonObject{{"exist", false}}}}}}));
    // The local row still matches both values, so only the platform's answer can make this false.
    EXPECT_FALSE(AccountExists("13800138000", "zhangsan"));
}

TEST_F(CallsTest, ValidateCodeSendsTheDigitsAsANumberAndRefusesOtherText)
{
    seedSecret("246810");
    auto ok = ValidateCode("246810", "13800138000");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->code, 0);
    EXPECT_TRUE(ok->ok());
    EXPECT_EQ(ok->msg, "验证成功");
    const QJsonObject body = Body("/sys/validateCode");
    // The type is checked apart from the value: the text "246810" would be a string here, not a
    // number.
    EXPECT_TRUE(body.value("code").isDouble());
    EXPECT_EQ(body.value("code").toInt(), 246810);
    EXPECT_EQ(body.value("mobile").toString(), "13800138000");

    // A wrong code still gives an object, with code 1 and the platform's text. A null result is
    // kept for the cases where there is no reply to read.
    auto wrong = ValidateCode("111111", "13800138000");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code, 1);
    EXPECT_FALSE(wrong->ok());
    EXPECT_EQ(wrong->msg, "验证码错误");

    ASSERT_TRUE(sim().setSwitch("/sys/validateCode", {{"reply", QJsonObject{{"code", "x"}, {"message", "?"}}}, {"times", 1}}));
    auto odd = ValidateCode("1", "13800138000");
    ASSERT_TRUE(odd);
    // The text "x" is no number, so the code becomes -1. It must not become 0, which ok() takes as
    // success.
    EXPECT_EQ(odd->code, -1);

    const int before = sim().requests("/sys/validateCode").size();
    // Only plain digits pass: a letter, an inner blank, a hex prefix, a sign and a brace are each
    // refused. The text "1}" would close the JSON object early if it were written into the body as
    // a bare number.
    for (const char* bad : {"", "12a4", "1 2", "0x10", "-5", "1}"})
        EXPECT_EQ(ValidateCode(bad, "13800138000"), nullptr) << bad;
    EXPECT_EQ(sim().requests("/sys/validateCode").size(), before);

    RunConfig.Platform_server = deadUrl();
    // A dead platform gives the same null as refused text, so a caller cannot tell the two apart
    // by the result.
    EXPECT_EQ(ValidateCode("246810", "13800138000"), nullptr);
}

TEST_F(CallsTest, DappUserRongTokenAndRemainingDuration)
{
    EXPECT_TRUE(QueryDappUserExists("110101199003071234"));
    EXPECT_FALSE(QueryDappUserExists("000000000000000000"));

    seedSecret("RY-U1001");
    EXPECT_EQ(GetRongToken("U1001"), "RY-U1001");
    EXPECT_EQ(GetRongToken("nobody"), "");
    // The unknown user was asked for as well: the empty token came from the platform's answer, not
    // from a check made beforehand.
    EXPECT_EQ(sim().requests("/sys/rongcloud/getRongToken").size(), 2);

    // The second argument is the fallback. The platform knows this order, so its 600 wins over the
    // 30.
    EXPECT_EQ(getRemainingDuration("ORD0001", 30), 600);
    EXPECT_EQ(logCount(LOG_DEBUG, "的剩余时长=600"), 1);
    // An order the platform does not know gives the caller's fallback back.
    EXPECT_EQ(getRemainingDuration("NOPE", 30), 30);
    EXPECT_EQ(logCount(LOG_DEBUG, "剩余时长获取失败"), 1);
    ASSERT_TRUE(sim().setState({{"orders", QJsonObject{{"NEG", QJsonObject{{"remainingDuration", -5}}}}}}));
    // A negative duration is treated like a missing one: -5 is dropped and the fallback 30 is
    // returned, with a log line of its own.
    EXPECT_EQ(getRemainingDuration("NEG", 30), 30);
    EXPECT_EQ(logCount(LOG_DEBUG, "剩余时长小于0"), 1);
    const QJsonObject body = Body("/visitsOrder/getRemainingDuration");
    EXPECT_EQ(body.value("orderNo").toString(), "ORD0001");
    // The caller passes no type; the call itself adds the 2.
    EXPECT_EQ(body.value("type").toInt(), 2);

    RunConfig.Platform_server = deadUrl();
    EXPECT_FALSE(QueryDappUserExists("110101199003071234"));
    EXPECT_EQ(GetRongToken("U1001"), "");
    // Without any reply the result is 0, not the fallback of 30 that an unknown order gets.
    EXPECT_EQ(getRemainingDuration("ORD0001", 30), 0);
}

// The id is one query value, percent-encoded: the query as the platform
// received it has one key, and "&", "=", "+" (read as a blank by many
// servers) and "@" inside the value are encoded.
TEST_F(CallsTest, AQueryValueArrivesEncodedAsOneValue)
{
    struct Case {
        const char* value;
        const char* raw;
    };
    // In the fifth case the blank becomes %20, "&" becomes %26 and "=" becomes %3D, so the second
    // "userid" stays part of the value. The Chinese name is encoded byte by byte from UTF-8, three
    // bytes for each of its two characters.
    const Case cases[] = {
        {"a&b=c", "userid=a%26b%3Dc"},
        {"doctor@clinic.test", "userid=doctor%40clinic.test"},
        {"1+1", "userid=1%2B1"},
        {"k=v", "userid=k%3Dv"},
        {"a b&userid=evil", "userid=a%20b%26userid%3Devil"},
        {"张三", "userid=%E5%BC%A0%E4%B8%89"},
    };
    for (const Case& c : cases) {
        GetRongToken(QString::fromUtf8(c.value));
        // The records pile up over the loop, so the last one belongs to the current case.
        const QJsonObject rec = sim().requests("/sys/rongcloud/getRongToken").last().toObject();
        EXPECT_EQ(rec.value("rawQuery").toString(), QString::fromLatin1(c.raw)) << c.value;
        // Read back as a form would: one key, the value as given.
        const QUrlQuery got(rec.value("rawQuery").toString().replace('+', ' '));
        // Every "+" was turned into a blank before parsing, as a form reader would do it. A bare
        // plus in "1+1" would therefore come back as "1 1" and fail the comparison below.
        EXPECT_EQ(got.queryItems().size(), 1) << c.value;
        EXPECT_EQ(got.queryItemValue("userid", QUrl::FullyDecoded), QString::fromUtf8(c.value)) << c.value;
    }
}

TEST_F(CallsTest, VerificationCodeIsObtainedAndCheckedButNeverLogged)
{
    ASSERT_TRUE(sim().setState({{"verificationCode", "135790"}}));
    seedSecret("135790");
    EXPECT_EQ(GetVerificationCode(), "135790");
    QString message;
    EXPECT_TRUE(CheckVerificationCode("135790", message));
    const QJsonObject body = Body("/sys/checkVerificationCode");
    // As in ValidateCode, the digits travel as a JSON number.
    EXPECT_TRUE(body.value("code").isDouble());
    EXPECT_FALSE(CheckVerificationCode("999999", message));
    EXPECT_EQ(message, "验证码错误");
    // The last character is the letter O, not a zero. Such text is refused without a request,
    // which is why the count below stays at 2.
    EXPECT_FALSE(CheckVerificationCode("13579O", message));
    EXPECT_EQ(sim().requests("/sys/checkVerificationCode").size(), 2);

    RunConfig.Platform_server = deadUrl();
    EXPECT_EQ(GetVerificationCode(), "");
    EXPECT_FALSE(CheckVerificationCode("135790", message));
    // With no reply there is no text to pass on, and message ends up empty.
    EXPECT_EQ(message, "");
}

// A plain TEST without the fixture: the text is parsed directly, so neither the simulator nor any
// setting is needed.
TEST(EnvelopeTest, FromJsonStringMapsTheMembersByName)
{
    auto r = TResponseMsg::FromJsonString(R"({"code":200,"msg":"m","message":"mm","ok":true,"data":1})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 200);
    EXPECT_EQ(r->msg, "m");
    EXPECT_EQ(r->message, "mm");
    // The JSON member "ok" is kept in okField, because ok() is a method that goes by the code
    // alone. With code 200 the two disagree.
    EXPECT_TRUE(r->okField);
    EXPECT_FALSE(r->ok()); // only code 0 is success
    auto s = TResponseMsg::FromJsonString(R"({"code":"0"})");
    ASSERT_TRUE(s);
    // A code sent as the text "0" counts as the number 0.
    EXPECT_TRUE(s->ok());
    // Text that is no JSON gives null, so the pointer has to be tested before use.
    EXPECT_EQ(TResponseMsg::FromJsonString("<html>"), nullptr);
    TResponseMsg fresh;
    // A message that was never filled starts at -1; a start value of 0 would look like success.
    EXPECT_EQ(fresh.code, -1);
    EXPECT_FALSE(fresh.ok());
    TRspPage<QString> page;
    page.data.list << "a";
    EXPECT_EQ(page.data.list.size(), 1);
}

} // namespace
