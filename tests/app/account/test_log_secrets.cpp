// No secret of the account pages reaches a log line: the SMS code of its
// reply, password and trade-password digests, card and payment passwords and
// the institution's private key.
#include "AccountTestEnv.h"

#include "uAccountService.h"

#include "commfun.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace accounttest;

namespace {

class LogSecretsTest : public AccountTest {};

TEST_F(LogSecretsTest, ALogScanFindsNoSeededSecret)
{
    const QString smsCode = "918273";
    const QString digest = GetSHA256Str("Seeded-Password-1");
    const QString platformDigest = GetSHA256Str("platform-side");
    const QString tradeDigest = GetSHA256Str("Seeded-Trade-2");
    const QString key = "MIIEvSEEDEDPRIVATEKEYQ7x9";
    const QString payPassword = "Pay-Seeded-771";
    RunConfig.InstitutionId = "I1";
    RunConfig.InstitutionCode = "C1";
    ASSERT_TRUE(sim().setState({{"smsNextCode", smsCode},
                                {"accounts", QJsonArray{QJsonObject{{"userId", "A1"}, {"account", "li"},
                                                                    {"password", platformDigest}}}}}));

    // The SMS code: its reply's message is the code.
    const QString reply = GetJson(RunConfig.Platform_server + "/sys/sendMsgCode?mobile=13711112222", RunConfig.Token.get());
    ASSERT_EQ(GetJsonValue(QJsonDocument::fromJson(reply.toUtf8()).object(), "message"), smsCode);
    // A digest stored with the account (the platform's one travels in the reply).
    ASSERT_TRUE(AccountService().SaveData("", "li", digest));
    // A write that fails is logged with its statement: digests masked.
    EXPECT_LT(DataVisit()->ExecuteSQL("UPDATE tb_dict_operator SET user_pass = ? WHERE no_such_column = 1", true, true,
                                      {digest}),
              0);
    EXPECT_LT(DataVisit()->ExecuteSQL("UPDATE tb_depositor_missing SET trader_password = ? WHERE account = ?", true,
                                      true, {tradeDigest, "li"}),
              0);
    // Requests and replies that carry card and payment passwords and the key.
    ASSERT_TRUE(sim().setSwitch("/depositor/getPrivateKey",
                                {{"reply", QJsonObject{{"code", "0"}, {"data", QJsonObject{{"privateKey", key}}}}}}));
    GetJson(RunConfig.Platform_server + "/depositor/getPrivateKey?institutionId=I1", RunConfig.Token.get());
    ASSERT_TRUE(sim().setSwitch("/pay/transfer", {{"reply", QJsonObject{{"code", "0"}}}}));
    PostJson(RunConfig.Platform_server + "/pay/transfer", RunConfig.Token.get(),
             QString::fromUtf8(QJsonDocument(QJsonObject{{"payPassword", payPassword}, {"privateKey", key},
                                                         {"cardPassword", tradeDigest}})
                                   .toJson(QJsonDocument::Compact)));

    const QStringList lines = log->lines();
    ASSERT_GE(lines.size(), 5);
    EXPECT_GE(log->count("/depositor/getPrivateKey"), 1);   // the exchanges were logged
    EXPECT_GE(log->count("/pay/transfer"), 1);
    EXPECT_GE(log->count("trader_password"), 1);
    for (const QString& secret : {smsCode, digest, platformDigest, tradeDigest, key, payPassword})
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive)) << line.toStdString();
}

} // namespace
