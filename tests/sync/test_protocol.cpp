// The wire protocol: request bodies, the readings of the replies, and the
// failures the service turns into "no reply object" or False.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataSyncController.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace synctest;

namespace {

// Checks the JSON the sync controller exchanges with the cloud, played here by a simulator. A test
// sets a switch on a path to choose the next answers, calls PullSqlData or PushSqlData, and
// compares what comes back: the reply object or its absence, the bool, the message text. The
// simulator also records the requests, so bodies and numbers of tries can be checked afterwards.
// The last test needs no server and converts the reply object by itself.
const QString kPull = QStringLiteral("/diagnosisSync/pullSqlData");
const QString kPush = QStringLiteral("/diagnosisSync/pushSqlData");

class ProtocolTest : public SyncTest {
protected:
    TpullDataReq pullReq(const QDateTime& start = {})
    {
        TpullDataReq r;
        r.setInstitutionId(QStringLiteral("I1"));
        r.setStartTime(start);
        r.setTableName(QStringLiteral("tb_sys_param"));
        r.setselectSql(QStringLiteral("SELECT * FROM tb_sys_param WHERE param_name='诊所'"));
        return r;
    }
    // Reads the newest recorded request. With none recorded it gives an empty string, so a
    // comparison with an expected body fails instead of reading past the end.
    QString lastBody(const QString& path)
    {
        const QJsonArray reqs = sim().requests(path);
        return reqs.isEmpty() ? QString() : reqs.last().toObject().value("body").toString();
    }
    // Answers the next pulls with this reply.
    void answerPull(const QJsonObject& reply) { ASSERT_TRUE(sim().setSwitch(kPull, {{"reply", reply}})); }
    TDataSyncController ctl;
};

TEST_F(ProtocolTest, PullBodyHasItsMembersInOrderAsciiOnlyAndTheStartTimeAsText)
{
    // A null time and 1899-12-30 00:00 both count as no start time and travel as empty text.
    // Midnight drops the time part, any other time keeps it to the second.
    const struct {
        QDateTime start;
        const char* text;
    } cases[] = {
        {QDateTime(), ""},
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
        {QDateTime(QDate(2024, 1, 5), QTime(0, 0)), "2024-01-05"},
        {QDateTime(QDate(2024, 1, 5), QTime(8, 9, 10)), "2024-01-05 08:09:10"},
    };
    answerPull(QJsonObject{{"code", "0"}, {"data", QJsonObject{{"replaceSqlList", QJsonArray()}}}});
    for (const auto& c : cases) {
        EXPECT_TRUE(ctl.PullSqlData(pullReq(c.start)));
        const QString body = lastBody(kPull);
        EXPECT_EQ(body, QStringLiteral("{\"institutionId\":\"I1\",\"selectSql\":\"SELECT * FROM tb_sys_param WHERE "
                                       "param_name='\\u8bca\\u6240'\",\"startTime\":\"%1\",\"tableName\":\"tb_sys_param\"}")
                            .arg(QString::fromLatin1(c.text)));
    }
}

TEST_F(ProtocolTest, PullReadsTheStatementsOfItsReply)
{
    // The value holds a backslash and a letter, not real line breaks; decoding must leave them as
    // they are.
    const QString a = QStringLiteral("REPLACE INTO t (a) VALUES ('一\\r\\n二')");
    const QString b = QStringLiteral("REPLACE INTO t (a) VALUES ('%1')").arg(QStringLiteral("x").repeated(120));
    const QString lined = StrToBase64(b); // CR LF every 76 characters
    // The statement is 150 bytes long, which makes 200 base64 characters in lines of 76, 76 and
    // 48. This guards the sample: without breaks the case would not test them.
    ASSERT_TRUE(lined.contains(QStringLiteral("\r\n")));
    // A null list is a success without statements, unlike a missing list, which the next test
    // expects to fail. The encoded word null is an ordinary statement and must not vanish.
    const struct {
        const char* what;
        QJsonValue list;
        QStringList want;
    } cases[] = {
        {"two statements", QJsonArray{Base64EncodeStr(a), lined}, {a, b}},
        {"null list", QJsonValue(QJsonValue::Null), {}},
        {"empty list", QJsonArray(), {}},
        {"an element of null", QJsonArray{Base64EncodeStr(QStringLiteral("null"))}, {QStringLiteral("null")}},
    };
    for (const auto& c : cases) {
        // The code is the number 0 here and the text "0" in the other pull tests; both mean
        // success.
        answerPull(QJsonObject{{"code", 0}, {"message", "成功"}, {"data", QJsonObject{{"replaceSqlList", c.list}}}});
        const auto rsp = ctl.PullSqlData(pullReq());
        ASSERT_TRUE(rsp) << c.what;
        EXPECT_EQ(rsp->replaceSqlList(), c.want) << c.what;
        EXPECT_TRUE(rsp->deleteSqlList().isEmpty());
    }
}

TEST_F(ProtocolTest, PullGivesNothingForFailedOrEmptyReplies)
{
    // The last two cases carry a valid list, so the code alone makes them fail.
    const struct {
        const char* what;
        QJsonObject reply;
    } cases[] = {
        {"no data", QJsonObject{{"code", "0"}}},
        {"empty data", QJsonObject{{"code", "0"}, {"data", ""}}},
        {"null data", QJsonObject{{"code", "0"}, {"data", QJsonValue::Null}}},
        {"no list", QJsonObject{{"code", "0"}, {"data", QJsonObject{{"other", 1}}}}},
        {"data of text", QJsonObject{{"code", "0"}, {"data", "abc"}}},
        {"another code", QJsonObject{{"code", "500"}, {"message", "忙"}, {"data", QJsonObject{{"replaceSqlList", QJsonArray()}}}}},
        {"no code", QJsonObject{{"data", QJsonObject{{"replaceSqlList", QJsonArray()}}}}},
    };
    for (const auto& c : cases) {
        answerPull(c.reply);
        EXPECT_FALSE(ctl.PullSqlData(pullReq())) << c.what;
    }
    ASSERT_TRUE(sim().setSwitch(kPull, {{"nonJson", true}}));
    EXPECT_FALSE(ctl.PullSqlData(pullReq()));
    ASSERT_TRUE(sim().setSwitch(kPull, {{"refuse", true}}));
    EXPECT_FALSE(ctl.PullSqlData(pullReq()));
    // Seven cases and the non-JSON reply make at least one request each, the refused call at least
    // three because it is tried again: 7 + 1 + 3 = 11.
    EXPECT_GE(sim().requests(kPull).size(), int(std::size(cases)) + 1 + 3);
}

TEST_F(ProtocolTest, PushSendsItsStatementsAndReadsTheAnswer)
{
    TsyncDmlReq req;
    req.setInstitutionId(QStringLiteral("I1"));
    req.setSqlList({Base64EncodeStr(QStringLiteral("SELECT 1")), Base64EncodeStr(QStringLiteral("SELECT 2"))});
    // On failure the message comes back on one line: the line feed in the last case turns into the
    // text #10.
    const struct {
        const char* what;
        QJsonObject reply;
        bool ok;
        const char* msg;
    } cases[] = {
        {"text 0", QJsonObject{{"code", "0"}, {"message", "成功"}}, true, ""},
        {"number 0", QJsonObject{{"code", 0}}, true, ""},
        {"another code", QJsonObject{{"code", "1"}, {"message", "第2条语句执行失败"}}, false, "第2条语句执行失败"},
        {"a number", QJsonObject{{"code", 500}, {"message", "服务忙\n稍后"}}, false, "服务忙#10稍后"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sim().setSwitch(kPush, {{"reply", c.reply}}));
        // Starts with old text, so the successful cases prove that the call empties the message.
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(ctl.PushSqlData(req, msg), c.ok) << c.what;
        EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.what;
    }
    // The statements were encoded by the caller and arrive unchanged and in order; the push does
    // not encode them again.
    EXPECT_EQ(lastBody(kPush), QStringLiteral("{\"institutionId\":\"I1\",\"sqlList\":[\"U0VMRUNUIDE=\",\"U0VMRUNUIDI=\"]}"));

    ASSERT_TRUE(sim().setSwitch(kPush, {{"refuse", true}}));
    QString msg = QStringLiteral("stale");
    // The cases above have already left requests on this path, so only the difference shows the
    // tries of the refused call.
    const int before = sim().requests(kPush).size();
    EXPECT_FALSE(ctl.PushSqlData(req, msg));
    EXPECT_EQ(msg, QString());
    EXPECT_GE(sim().requests(kPush).size() - before, 3);

    ASSERT_TRUE(sim().setSwitch(kPush, {{"nonJson", true}}));
    // A reply that cannot be parsed leaves a message, while a refused connection above leaves it
    // empty.
    EXPECT_FALSE(ctl.PushSqlData(req, msg));
    EXPECT_FALSE(msg.isEmpty());
}

TEST_F(ProtocolTest, ReplyObjectConvertsToAndFromJson)
{
    TSqlDataRsp rsp;
    // Quotes, a backslash and a Chinese character have to survive both directions, as does the
    // plain word null.
    rsp.replaceSqlList() << QStringLiteral("REPLACE INTO t VALUES ('\"诊\\'')") << QStringLiteral("null");
    const auto back = TSqlDataRsp::FromJsonString(rsp.ToJsonString());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->replaceSqlList(), rsp.replaceSqlList());
    EXPECT_TRUE(back->deleteSqlList().isEmpty());
    EXPECT_TRUE(TSqlDataRsp::FromJsonString(QStringLiteral("{\"replaceSqlList\":null}")));
    EXPECT_FALSE(TSqlDataRsp::FromJsonString(QStringLiteral("[]")));
    // One element that is not text spoils the whole list; it is not skipped or converted.
    EXPECT_FALSE(TSqlDataRsp::FromJsonString(QStringLiteral("{\"replaceSqlList\":[1]}")));
    EXPECT_FALSE(TSqlDataRsp::FromJsonString(QStringLiteral("not json")));
}

} // namespace
