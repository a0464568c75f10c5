// The simulator's own switches and fixture replies, which later tests rely on.
#include "NetTestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>

using namespace nettest;

namespace {

QJsonObject Obj(const QString& s) { return QJsonDocument::fromJson(s.toUtf8()).object(); }

class SimulatorTest : public NetTest {};

TEST_F(SimulatorTest, FixtureRepliesPagingAndSwitchCounts)
{
    // A path without code answers from the state's "replies".
    const QJsonObject page{{"code", 0}, {"data", QJsonObject{{"currPage", 3}, {"totalPage", 3}, {"list", QJsonArray{1}}}}};
    ASSERT_TRUE(sim().setState({{"replies", QJsonObject{{"POST /drug/page", page}, {"/any/method", QJsonObject{{"code", 5}}}}}}));
    const QString url = sim().url();
    EXPECT_EQ(Obj(PostJson(url + "/drug/page", "", "{}")).value("data").toObject().value("totalPage").toInt(), 3);
    EXPECT_EQ(Obj(GetJson(url + "/any/method", "")).value("code").toInt(), 5);

    // Page forever: every page claims one more after it; stuck: always page 1 of many.
    ASSERT_TRUE(sim().setSwitch("/drug/page", {{"pageForever", true}}));
    const QJsonObject more = Obj(PostJson(url + "/drug/page", "", "{}")).value("data").toObject();
    EXPECT_EQ(more.value("currPage").toInt(), 3);
    EXPECT_EQ(more.value("totalPage").toInt(), 4);
    ASSERT_TRUE(sim().setSwitch("/drug/page", {{"pageStuck", true}}));
    EXPECT_EQ(Obj(PostJson(url + "/drug/page", "", "{}")).value("data").toObject().value("currPage").toInt(), 1);

    // Not JSON; a global switch for two requests, then the path answers again.
    ASSERT_TRUE(sim().setSwitch("*", {{"nonJson", true}, {"times", 2}}));
    EXPECT_FALSE(GetJson(url + "/any/method", "").startsWith("{"));
    EXPECT_FALSE(GetJson(url + "/any/method", "").startsWith("{"));
    EXPECT_EQ(Obj(GetJson(url + "/any/method", "")).value("code").toInt(), 5);

    // Unknown paths are an HTTP 404; every request is recorded with its headers.
    EXPECT_EQ(GetJson(url + "/no/such/path", "", "", 3), "");
    EXPECT_EQ(sim().requests("/no/such/path").size(), 2);
    ASSERT_TRUE(sim().clearRequests());
    EXPECT_TRUE(sim().requests().isEmpty());
}

// Tests of encoding rely on the query as it arrived: unencoded delimiters stay
// delimiters and encoded ones stay encoded.
TEST_F(SimulatorTest, TheRawQueryIsRecordedAsItArrived)
{
    ASSERT_TRUE(sim().setState({{"replies", QJsonObject{{"/any/method", QJsonObject{{"code", 5}}}}}}));
    GetJson(sim().url() + "/any/method?userid=a&b=c+d%2Be%40f%26g%3Dh", "");
    const QJsonObject rec = sim().requests("/any/method").last().toObject();
    EXPECT_EQ(rec.value("rawQuery").toString(), "userid=a&b=c+d%2Be%40f%26g%3Dh");
}

TEST_F(SimulatorTest, TokensAreCheckedWhenTheFixtureAsksForThem)
{
    ASSERT_TRUE(sim().setState({{"requireToken", true}}));
    EXPECT_EQ(Obj(PostJson(sim().url() + "/account/queryExist", "TOKEN-SEEDED-7f3a9c", "{\"account\":\"zhangsan\"}"))
                  .value("code").toInt(), 401);
    const QJsonObject login = Obj(PostJson(sim().url() + "/account/login", "",
        "{\"account\":\"zhangsan\",\"password\":\"8D969EEF6ECAD3C29A3A629280E686CF0C3F5D5A86AFF3CA12020C923ADC6C92\"}"));
    const QString token = login.value("data").toObject().value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(Obj(PostJson(sim().url() + "/account/queryExist", token, "{\"account\":\"zhangsan\"}"))
                  .value("data").toObject().value("exist").toBool(), true);
}

} // namespace
