// The platform's account and doctor records (queryObjectByCode) and their
// copy into the local account table.
#include "AccountTestEnv.h"

#include "uAccountService.h"
#include "uDoctorService.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <array>

using namespace accounttest;

namespace {

// One account and one doctor, joined by accountId A7. Some numbers are written as text on purpose
// of the reading tests, such as "curflag": "3", which must arrive as the number 3. The password
// differs from the digest that SaveData is given, so a test can tell which of the two was stored.
const char* kState = R"({
  "requireToken": false,
  "accounts": [
    {"userId": "A7", "accountId": "A7", "account": "li", "accName": "李医生", "accPhone": "13700000007",
     "accEmail": "li@clinic.test", "password": "PLATFORM-DIGEST", "isUsable": 1, "accUrl": "http://files/li.jpg",
     "operator": "op", "source": "app", "curflag": "3"}
  ],
  "doctors": [
    {"doctorId": "D7", "accountId": "A7", "doctorAccount": "li", "doctorCard": "110101199003071234",
     "doctorSex": "2", "doctorTitle": "主治医师", "doctorWorkAge": "8", "isCertified": 1,
     "institutionIsCertified": 0,
     "priceItemList": [{"itemMethod": 1, "itemType": 2, "totalPrice": 12.5}]}
  ]
})";

// Adds the platform records of kState and a signed-in institution to the common environment.
class AccountServicesTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // A skip or a fatal assertion in the base SetUp only returns from that function, so it has
        // to be checked here before the simulator is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(sim().setState(json(kState)));
        RunConfig.InstitutionCode = "C7";
        RunConfig.InstitutionName = QStringLiteral("康宁诊所");
        RunConfig.InstitutionId = "I7";
    }
    // Fixes the reply of one route, in place of the answer drawn from kState.
    void answer(const QString& path, const QJsonValue& reply)
    {
        ASSERT_TRUE(sim().setSwitch(path, {{"reply", reply}}));
    }
};

// How a reply is read, the same for both records: (reply, a reply object?,
// with data?, ERROR lines).
struct ReplyCase {
    const char* name;
    const char* body;   // JSON text of the reply, or a text that is none
    bool reply;
    bool data;
    // Expected count of parse error lines in the log, which is checked even when no reply object
    // is expected.
    int errors;
};

// The rows fix three outcomes. Without a usable "ok" there is no reply object and no error line;
// "TRUE" and "true" as text are usable, "yes" is not. With ok set, data that is null, [] or {}
// counts as absent without an error, while the number 5 is absent and logs one. Data may also be a
// JSON text holding the object, and a missing code does not spoil the reply.
const ReplyCase kAccountReplies[] = {
    {"no ok", R"({"code": 0, "message": "成功", "data": {"account": "li"}})", false, false, 0},
    {"ok not a Boolean text", R"({"code": 0, "ok": "yes", "data": {"account": "li"}})", false, false, 0},
    {"not an object", R"([1, 2])", false, false, 0},
    {"data null", R"({"code": 0, "ok": true, "data": null})", true, false, 0},
    {"data []", R"({"code": 0, "ok": true, "data": []})", true, false, 0},
    {"data {}", R"({"code": 0, "ok": true, "data": {}})", true, false, 0},
    {"data a number", R"({"code": 0, "ok": true, "data": 5})", true, false, 1},
    {"ok as text, code missing", R"({"ok": "TRUE", "data": {"account": "li"}})", true, true, 0},
    {"data as a JSON text", R"({"code": "0", "ok": "true", "data": "{\"account\": \"li\"}"})", true, true, 0},
};

TEST_F(AccountServicesTest, AccountRepliesAreReadByTheirRules)
{
    for (const ReplyCase& c : kAccountReplies) {
        SCOPED_TRACE(c.name);
        const QJsonDocument doc = QJsonDocument::fromJson(c.body);
        // Only an object is passed as JSON; the array [1, 2] goes to the simulator as a string
        // value holding its text.
        answer("/account/queryObjectByCode", doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QString(c.body)));
        // The log gathers lines over the whole test, so it is emptied for the count to belong to
        // this case alone.
        log->clear();
        const auto reply = AccountService().queryObjectByCode("", "li");
        EXPECT_EQ(reply != nullptr, c.reply);
        if (reply) {
            EXPECT_EQ(reply->data != nullptr, c.data);
            EXPECT_TRUE(reply->ok());
            if (reply->data)
                EXPECT_EQ(reply->data->account, "li");
        }
        EXPECT_EQ(log->count(QStringLiteral("TAccountService.queryObjectByCode 解析Json时发生错误，异常信息=")), c.errors);
    }
}

// An empty body and a refused request look the same to the caller, a null reply, and SaveData
// turns that into false.
TEST_F(AccountServicesTest, AnEmptyBodyOrNoAnswerGivesNoReply)
{
    ASSERT_TRUE(sim().setSwitch("/account/queryObjectByCode", {{"reply", ""}}));
    EXPECT_EQ(AccountService().queryObjectByCode("", "li"), nullptr);
    ASSERT_TRUE(sim().setSwitch("/account/queryObjectByCode", {{"refuse", true}}));
    EXPECT_EQ(AccountService().queryObjectByCode("", "li"), nullptr);
    EXPECT_FALSE(AccountService().SaveData("", "li", "D"));
}

// Looks up by phone and login together. Several members change name or type on the way in:
// "operator" is read into operatorStr, "source" into dataSource, and the text "3" into the number
// curflag.
TEST_F(AccountServicesTest, TheAccountRecordIsReadWhole)
{
    const auto reply = AccountService().queryObjectByCode("13700000007", "li");
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(reply->data, nullptr);
    EXPECT_EQ(reply->code, 0);
    EXPECT_EQ(reply->msg, QStringLiteral("成功"));
    EXPECT_EQ(reply->data->accName, QStringLiteral("李医生"));
    EXPECT_EQ(reply->data->operatorStr, "op");
    EXPECT_EQ(reply->data->dataSource, "app");
    EXPECT_EQ(reply->data->curflag, 3);
    EXPECT_EQ(reply->data->isUsable, 1);
}

// The stored password is the digest passed in, not the platform's "PLATFORM-DIGEST". The
// institution comes from RunConfig (I7, C7), as the account record carries none, and the portrait
// column holds a local file name instead of the accUrl address.
TEST_F(AccountServicesTest, SaveDataStoresTheCallersDigestUnderTheSignedInInstitution)
{
    const QString digest = GetSHA256Str("abc123");
    EXPECT_TRUE(AccountService().SaveData("", "li", digest));
    EXPECT_EQ(value("SELECT user_pass FROM tb_dict_operator WHERE login_name = 'li'"), digest);
    EXPECT_EQ(value("SELECT institution_id FROM tb_dict_operator WHERE login_name = 'li'"), "I7");
    EXPECT_EQ(value("SELECT institution_code FROM tb_dict_operator WHERE login_name = 'li'"), "C7");
    EXPECT_EQ(value("SELECT head_portrait FROM tb_dict_operator WHERE login_name = 'li'"), "HeadPortraitli.jpg");
    EXPECT_EQ(value("SELECT user_id FROM tb_dict_operator WHERE login_name = 'li'"), "A7");

    // A refusal of the platform writes nothing.
    ASSERT_TRUE(sim().setSwitch("/account/queryObjectByCode",
                                {{"reply", json(R"({"code": 500, "ok": false, "message": "数据不存在", "data": {"account": "x"}})")}}));
    // The refusal carries data for account x, so this shows that ok false wins over data that is
    // present. The count of 1 is the row saved for li above.
    EXPECT_FALSE(AccountService().SaveData("", "x", digest));
    EXPECT_EQ(value("SELECT COUNT(*) FROM tb_dict_operator"), "1");
}

// A1 has its number in user_phone, while A2 uses a number as its login name and has an empty phone
// column. Only the second is found by IsExitsPhone.
TEST_F(AccountServicesTest, ExistenceChecksLookAtTheLoginName)
{
    exec("INSERT INTO tb_dict_operator (user_id, login_name, user_phone) VALUES ('A1', 'wang', '13700000001'), "
         "('A2', '13700000002', '')");
    EXPECT_TRUE(AccountService().IsExitsAccount("wang"));
    EXPECT_FALSE(AccountService().IsExitsAccount("zhao"));
    EXPECT_TRUE(AccountService().IsExitsPhone("13700000002"));
    EXPECT_FALSE(AccountService().IsExitsPhone("13700000001"));   // only a phone column holds it
}

// The values hold characters that have a meaning in a query string: a bare & or = would split a
// value into further parameters, and a bare + may be read as a space. The doctor call gets the
// same two texts with the login first and the card second.
TEST_F(AccountServicesTest, QueryValuesTravelEncoded)
{
    const QString phone = QStringLiteral("+86 137&x=1");
    const QString account = QStringLiteral("a@b+c=d&e 诊所");
    AccountService().queryObjectByCode(phone, account);
    DoctorService().queryObjectByCode(account, phone, QStringLiteral("D=1&2"));
    const QJsonArray a = sim().requests("/account/queryObjectByCode");
    const QJsonArray d = sim().requests("/doctor/queryObjectByCode");
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(d.size(), 1);
    const QString rawA = a[0].toObject().value("rawQuery").toString();
    const QString rawD = d[0].toObject().value("rawQuery").toString();
    // Checks the raw text as sent, since decoded values alone would not show that these characters
    // were escaped.
    EXPECT_TRUE(rawA.contains("%40") && rawA.contains("%2B") && rawA.contains("%26") && rawA.contains("%3D"))
        << rawA.toStdString();
    const QUrlQuery qa(rawA), qd(rawD);
    // An unescaped & in a value would raise the number of items above two.
    EXPECT_EQ(qa.queryItems().size(), 2);
    EXPECT_EQ(qa.queryItemValue("accPhone", QUrl::FullyDecoded), phone);
    EXPECT_EQ(qa.queryItemValue("account", QUrl::FullyDecoded), account);
    EXPECT_EQ(qd.queryItems().size(), 3);
    EXPECT_EQ(qd.queryItemValue("doctorAccount", QUrl::FullyDecoded), account);
    EXPECT_EQ(qd.queryItemValue("doctorCard", QUrl::FullyDecoded), phone);
    EXPECT_EQ(qd.queryItemValue("doctorId", QUrl::FullyDecoded), QStringLiteral("D=1&2"));
}

// ---- Doctor ----

TEST_F(AccountServicesTest, TheDoctorIsFoundByAccountCardOrIdWithItsPrices)
{
    // Each round fills one key and leaves the other two empty, so each key must find D7 by itself.
    for (const auto& key : {std::array<QString, 3>{"li", "", ""}, std::array<QString, 3>{"", "110101199003071234", ""},
                            std::array<QString, 3>{"", "", "D7"}}) {
        const auto reply = DoctorService().queryObjectByCode(key[0], key[1], key[2]);
        ASSERT_NE(reply, nullptr);
        ASSERT_NE(reply->data, nullptr);
        EXPECT_EQ(reply->data->doctorId, "D7");
        ASSERT_EQ(reply->data->priceItemList.size(), 1);
        EXPECT_EQ(reply->data->priceItemList[0].itemType, 2);
        EXPECT_DOUBLE_EQ(reply->data->priceItemList[0].totalPrice, 12.5);
    }
}

struct PriceCase {
    const char* name;
    const char* list;   // the member "priceItemList", or nullptr for none
    int items;          // -1: the reply has no data
    // Expected parse error lines, counted as in ReplyCase.
    int errors;
};

// A list that is missing, null or no array costs the whole data and logs one error, whereas an
// empty array is valid. Inside an array, bad elements are dropped quietly: of the five in the last
// row, 5 and "not json" go and three remain, among them the object given as JSON text.
const PriceCase kPrices[] = {
    {"no priceItemList", nullptr, -1, 1},
    {"priceItemList null", "null", -1, 1},
    {"priceItemList an object", R"({"itemType": 1})", -1, 1},
    {"empty array", "[]", 0, 0},
    {"a bad element among good ones",
     R"([{"itemMethod": 1, "itemType": 1, "totalPrice": 3}, 5, "not json", "{\"itemType\": 3}",
         {"itemMethod": "2", "itemType": "x", "totalPrice": "abc"}])", 3, 0},
};

TEST_F(AccountServicesTest, DoctorPriceListsAreReadByTheirRules)
{
    for (const PriceCase& c : kPrices) {
        SCOPED_TRACE(c.name);
        QJsonObject data{{"doctorAccount", "li"}, {"doctorId", "D7"}};
        // The list is parsed inside a wrapper object because a bare null is no document of its own
        // for QJsonDocument in every Qt version. A nullptr leaves the member out entirely, which
        // is a different case from null.
        if (c.list)
            data.insert("priceItemList", QJsonDocument::fromJson(QByteArray("{\"v\":") + c.list + "}").object().value("v"));
        answer("/doctor/queryObjectByCode", QJsonObject{{"code", 0}, {"ok", true}, {"message", "成功"}, {"data", data}});
        log->clear();
        const auto reply = DoctorService().queryObjectByCode("li", "", "");
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(log->count(QStringLiteral("TDoctorService.queryObjectByCode 解析Json时发生错误，异常信息=")), c.errors);
        // The reply object itself still exists in these cases; only its data is null.
        if (c.items < 0) {
            EXPECT_EQ(reply->data, nullptr);
            continue;
        }
        ASSERT_NE(reply->data, nullptr);
        ASSERT_EQ(reply->data->priceItemList.size(), c.items);
        // Index 1 is the element given as text, moved up past the two dropped ones. Index 2 shows
        // the conversion of fields: "2" becomes 2, while "x" and "abc" become 0 without costing
        // the element.
        if (c.items == 3) {
            EXPECT_EQ(reply->data->priceItemList[1].itemType, 3);
            EXPECT_EQ(reply->data->priceItemList[2].itemMethod, 2);
            EXPECT_EQ(reply->data->priceItemList[2].itemType, 0);
            EXPECT_DOUBLE_EQ(reply->data->priceItemList[2].totalPrice, 0);
        }
    }
}

// The operator table is empty here, so the local row must be looked up before the platform is
// asked; the request count of 0 proves that order.
TEST_F(AccountServicesTest, UpdateDataForAnUnknownLoginSendsNothing)
{
    EXPECT_FALSE(DoctorService().UpdateData("li", "", ""));
    EXPECT_EQ(requests("/doctor/queryObjectByCode"), 0);
}

// The inserted row carries I7, the same id as RunConfig.InstitutionId, and no profile values, so
// whatever is read back was written by UpdateData.
TEST_F(AccountServicesTest, UpdateDataWritesTheProfileOfTheRowInTheSignedInInstitution)
{
    exec("INSERT INTO tb_dict_operator (user_id, login_name, institution_id) VALUES ('A7', 'li', 'I7')");
    EXPECT_TRUE(DoctorService().UpdateData("li", "", ""));
    EXPECT_EQ(requests("/doctor/queryObjectByCode"), 1);
    EXPECT_EQ(value("SELECT id_number FROM tb_dict_operator WHERE user_id = 'A7'"), "110101199003071234");
    EXPECT_EQ(value("SELECT id_typecode FROM tb_dict_operator WHERE user_id = 'A7'"), QStringLiteral("居民身份证"));
    EXPECT_EQ(value("SELECT job_level FROM tb_dict_operator WHERE user_id = 'A7'"), QStringLiteral("主治医师"));
    // The record has isCertified 1 and institutionIsCertified 0, so swapping the two status
    // columns would show.
    EXPECT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'A7'"), "1");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE user_id = 'A7'"), "0");

    // Without data (no priceItemList) nothing is written.
    exec("UPDATE tb_dict_operator SET job_level = 'old'");
    // The reply is ok and names a new title, yet the missing list leaves it without data, so "old"
    // has to survive.
    answer("/doctor/queryObjectByCode", json(R"({"code": 0, "ok": true, "data": {"doctorAccount": "li", "doctorTitle": "new"}})"));
    EXPECT_FALSE(DoctorService().UpdateData("li", "", ""));
    EXPECT_EQ(value("SELECT job_level FROM tb_dict_operator WHERE user_id = 'A7'"), "old");
}

} // namespace
