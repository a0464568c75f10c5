// The account copy after sign-in, against the platform simulator and a fresh
// clinic schema.
#include "usyncAccountInfoService.h"
#include "uRightsCatalogue.h"

#include "PlatformSim.h"
#include "ShellTestDb.h"
#include "TestDb.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using namespace shelltest;

// One simulator serves every test in this file, started on first use. If start fails, started
// stays false, the failure is recorded and the next call tries again; the reference is returned
// either way.
TPlatformSim& sim()
{
    static TPlatformSim s;
    static bool started = false;
    if (!started) {
        QString error;
        started = s.start({}, &error);
        EXPECT_TRUE(started) << error.toStdString();
    }
    return s;
}

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The platform's side: the head "Boss" of institution I100 (legalAccount in
// other letter case), a sub-account whose doctorId is "NULL", an account
// without institution.
const char* kState = R"({
  "requireToken": false,
  "accounts": [
    {"userId": "A100", "account": "Boss", "accName": "赵院长", "accPhone": "13700000001",
     "accEmail": "boss@clinic.test", "password": "D1G357", "belongInstitutionId": "I100",
     "doctorId": "D100", "isUsable": 1, "accUrl": "http://files/boss.jpg"},
    {"userId": "A101", "account": "sub1", "accName": "钱医生", "belongInstitutionId": "I100",
     "doctorId": "NULL", "isUsable": 1},
    {"userId": "A102", "account": "solo", "accName": "孙医生", "belongInstitutionId": "",
     "doctorId": "", "isUsable": 1}
  ],
  "institutions": [
    {"institutionId": "I100", "institutionCode": "C100", "institutionName": "康宁诊所",
     "legalAccount": "boss", "isCertified": 0, "institutionRegion1": "北京市",
     "institutionRegion2": "", "institutionRegion3": "朝阳区", "institutionAddress": "阜通东大街6号",
     "regionCode": "110105",
     "certificates": [
       {"certificateType": "1", "certificateData": "http://files/bl.jpg", "isCertified": 0},
       {"certificateType": "5", "certificateData": "http://files/ap.jpg", "isCertified": 1,
        "remark": "不清晰"}]}
  ],
  "doctors": [
    {"doctorId": "D100", "accountId": "A100", "doctorAccount": "Boss", "doctorCard": "110101199003071234",
     "doctorSex": "1", "doctorTitle": "主任医师", "institutionCode": "C100", "isCertified": 0,
     "isUsable": 1, "supportOnlineVisits": "Y",
     "certificates": [
       {"certificateType": 1, "certificateData": "http://files/f.jpg", "isCertified": 0},
       {"certificateType": 6, "certificateData": "http://files/s.jpg", "isCertified": 0}]}
  ]
})";

// Each test gets a fresh schema and a simulator loaded with kState. The service talks to the
// simulator through RunConfig and OutsideServices, so both must be set before it is called.
class SyncAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // reset comes first because it brings back the simulator's built-in fixture and would
        // discard kState. The request log is cleared last, so later counts cover the service's
        // calls alone.
        ASSERT_TRUE(sim().reset());
        ASSERT_TRUE(sim().setState(json(kState)));
        ASSERT_TRUE(sim().clearRequests());
        RunConfig.Platform_server = sim().url();
        RunConfig.RunMode = 1;
        RunConfig.InstitutionId = "I100";   // as the cloud sign-in leaves it
        OutsideServices.MapServiceUrl = sim().url();
        OutsideServices.MapServiceKey = sim().state().value("map").toObject().value("key").toString();
    }
    // Both are globals, and their settings would otherwise reach the next test.
    void TearDown() override
    {
        RunConfig.Clear();
        OutsideServices = TOutsideServiceSettings();
    }

    int requests(const QString& path) { return sim().requests(path).size(); }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    TSyncAccountInfoService service;
};

// Boss is recognised as head although the institution spells legalAccount as boss, so the
// comparison ignores letter case. A true result means that the account was new and received the
// full set of rights.
TEST_F(SyncAccountTest, NewHeadAccountIsCopiedWithEveryRight)
{
    EXPECT_TRUE(service.SaveSyncAccountInfo("Boss"));

    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = 'A100'"), "Boss");
    EXPECT_EQ(value("SELECT institution_name FROM tb_dict_operator WHERE user_id = 'A100'"), QStringLiteral("康宁诊所"));
    EXPECT_EQ(value("SELECT user_pass FROM tb_dict_operator WHERE user_id = 'A100'"), "D1G357");
    EXPECT_EQ(value("SELECT legal_account FROM tb_dict_institution WHERE Institution_id = 'I100'"), "boss");
    // File names differ in their suffix: institution pictures use the institution code C100,
    // doctor pictures the login Boss. Type 5 with its remark ends up in agency_practice_reason,
    // and doctor type 6 in user_signature.
    EXPECT_EQ(value("SELECT business_license FROM tb_dict_institution"), "BusinessLicenseC100.jpg");
    EXPECT_EQ(value("SELECT agency_practice_reason FROM tb_dict_institution"), QStringLiteral("不清晰"));
    EXPECT_EQ(value("SELECT user_signature FROM tb_dict_doctor WHERE doctor_id = 'D100'"), "UserSignatureBoss.jpg");
    EXPECT_EQ(value("SELECT job_level FROM tb_dict_operator WHERE user_id = 'A100'"), QStringLiteral("主任医师"));
    EXPECT_EQ(RunConfig.NowLoginDoctorID, "D100");

    // At least one is asked for because later steps may update the operator row again, and such
    // statements can be journaled too.
    EXPECT_GE(journalRows("tb_dict_operator"), 1);
    EXPECT_EQ(journalRows("tb_dict_institution"), 1);
    EXPECT_EQ(journalRows("tb_dict_doctor"), 1);

    // A total of 38 together with exactly one row per catalogue name in the loop proves that the
    // set is complete and has no extras.
    EXPECT_EQ(count("SELECT authority_id FROM tb_sys_authority WHERE user_id = 'A100' AND institution_id = 'I100'"), 38);
    for (const QString& r : AllRights())
        EXPECT_EQ(count("SELECT authority_id FROM tb_sys_authority WHERE user_id = 'A100' AND authority_name = ?", {r}), 1)
            << r.toStdString();
    EXPECT_EQ(count("SELECT authority_id FROM tb_sys_authority WHERE authority_name = ?", {QStringLiteral("药剂师管理")}), 0);
}

TEST_F(SyncAccountTest, KnownAccountOnlyHasItsUsableFlagRefreshed)
{
    ASSERT_GE(DataVisit()->ExecuteSQL(
                  "INSERT INTO tb_dict_operator (user_id, login_name, user_name, is_usable) VALUES ('A100', 'Boss', '旧名', '1')",
                  true, false),
              0);
    QJsonObject state = json(kState);
    QJsonArray accounts = state.value("accounts").toArray();
    QJsonObject boss = accounts[0].toObject();
    boss["isUsable"] = 0;
    boss["accName"] = "新名";
    accounts[0] = boss;
    // Just the accounts are replaced; the other parts of kState stay loaded.
    ASSERT_TRUE(sim().setState({{"accounts", accounts}}));

    // False here does not mean failure: the usable flag is refreshed, but nothing else is copied
    // and no rights are given. The old name in the row and the zero request counts show that the
    // work stops there.
    EXPECT_FALSE(service.SaveSyncAccountInfo("Boss"));
    EXPECT_EQ(value("SELECT is_usable FROM tb_dict_operator WHERE user_id = 'A100'"), "0");
    EXPECT_EQ(value("SELECT user_name FROM tb_dict_operator WHERE user_id = 'A100'"), QStringLiteral("旧名"));
    EXPECT_EQ(count("SELECT * FROM tb_dict_institution"), 0);
    EXPECT_EQ(count("SELECT * FROM tb_sys_authority"), 0);
    EXPECT_EQ(requests("/institution/detail"), 0);
    EXPECT_EQ(requests("/doctor/detail"), 0);
}

TEST_F(SyncAccountTest, DoctorIdNullMakesNoDoctorRequestAndASubAccountGetsNoRights)
{
    // A marker value, to tell an untouched field from one that was cleared. The doctorId of sub1
    // is the text NULL, which counts as having no doctor.
    RunConfig.NowLoginDoctorID = "KEEP";
    EXPECT_FALSE(service.SaveSyncAccountInfo("sub1"));   // not the head
    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = 'A101'"), "sub1");
    EXPECT_EQ(RunConfig.NowLoginDoctorID, "KEEP");
    EXPECT_EQ(requests("/doctor/detail"), 0);
    EXPECT_EQ(requests("/sys/doctorCertificate/list"), 0);
    EXPECT_EQ(count("SELECT * FROM tb_dict_doctor"), 0);
    EXPECT_EQ(count("SELECT * FROM tb_sys_authority WHERE user_id = 'A101'"), 0);
}

TEST_F(SyncAccountTest, AnAccountWithoutInstitutionGetsEveryRight)
{
    // The fixture signs in under I100, which would not fit an account that belongs to no
    // institution.
    RunConfig.InstitutionId.clear();
    EXPECT_TRUE(service.SaveSyncAccountInfo("solo"));
    EXPECT_EQ(value("SELECT IFNULL(institution_id, '') FROM tb_dict_operator WHERE user_id = 'A102'"), "");
    EXPECT_EQ(count("SELECT * FROM tb_sys_authority WHERE user_id = 'A102'"), 38);
    EXPECT_EQ(requests("/institution/detail"), 0);
}

TEST_F(SyncAccountTest, ARightHeldUnderAnotherInstitutionMoves)
{
    // One catalogue right is already held under another institution. The sign-in updates that row,
    // keeping its id OLD1, and adds the other 37, which makes 38.
    ASSERT_GE(DataVisit()->ExecuteSQL(
                  "INSERT INTO tb_sys_authority (authority_id, user_id, authority_name, institution_id) "
                  "VALUES ('OLD1', 'A100', '门诊挂号', 'OTHER')",
                  true, false),
              0);
    // A mail address is accepted in place of the login and still leads to the head account A100.
    EXPECT_TRUE(service.SaveSyncAccountInfo("boss@clinic.test"));
    EXPECT_EQ(value("SELECT institution_id FROM tb_sys_authority WHERE authority_id = 'OLD1'"), "I100");
    EXPECT_EQ(count("SELECT * FROM tb_sys_authority WHERE user_id = 'A100'"), 38);
    // The mail address was sent as accEmail, encoded.
    const QJsonArray reqs = sim().requests("/account/queryObjectByCode");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(QJsonDocument(reqs[0].toObject()).toJson().contains("accEmail"));
}

TEST_F(SyncAccountTest, RequestsThatFailGiveFalse)
{
    struct Case {
        const char* path;
        const char* reply;
    };
    // The account replies fail by a non-zero code, by missing data, and by data of the wrong kind,
    // which must end as false instead of an escaping exception. The institution replies fail by
    // the text code "7" and by a null detail.
    const Case cases[] = {
        {"/account/queryObjectByCode", R"({"code":1,"message":"失败","ok":false,"data":{"accountId":"A100"}})"},
        {"/account/queryObjectByCode", R"({"code":0,"message":"成功","ok":true})"},
        {"/account/queryObjectByCode", R"({"code":0,"message":"成功","ok":true,"data":"[]"})"},
        {"/institution/detail", R"({"code":"7","message":"失败","detail":{"institutionId":"I100"}})"},
        {"/institution/detail", R"({"code":0,"message":"成功","detail":null})"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sim().setSwitch(c.path, {{"reply", QJsonDocument::fromJson(c.reply).object()}}));
        EXPECT_FALSE(service.SaveSyncAccountInfo("Boss")) << c.path << " " << c.reply;
        // Institution failures must leave no operator row either. If one were left, the next
        // sign-in would take the account for a known one and skip the institution, the doctor and
        // the rights.
        EXPECT_EQ(count("SELECT * FROM tb_dict_operator"), 0) << c.reply;
        EXPECT_EQ(count("SELECT * FROM tb_sys_authority"), 0) << c.reply;
        ASSERT_TRUE(sim().clearSwitch(c.path));
    }
}

TEST_F(SyncAccountTest, AnUnknownAccountIsLoggedAsTyped)
{
    testenv::CaptureLogger log;
    // The name holds %s, which has to reach the log as typed and not be taken as a format
    // placeholder.
    EXPECT_FALSE(service.SaveSyncAccountInfo("no%sone"));
    EXPECT_EQ(log.count(QStringLiteral("帐户no%sone查询用户账号信息时出现异常或者没有查出信息")), 1);
    EXPECT_EQ(count("SELECT * FROM tb_dict_operator"), 0);
}

TEST_F(SyncAccountTest, AnInstitutionWithoutCertificatesGetsNoRow)
{
    QJsonObject state = json(kState);
    QJsonArray insts = state.value("institutions").toArray();
    QJsonObject i = insts[0].toObject();
    // Without certificates neither the institution nor the doctor row is written, yet their
    // details still reach the operator row: code C100 and the card number.
    i["certificates"] = QJsonArray();
    insts[0] = i;
    QJsonArray doctors = state.value("doctors").toArray();
    QJsonObject d = doctors[0].toObject();
    d["certificates"] = QJsonArray();
    doctors[0] = d;
    ASSERT_TRUE(sim().setState({{"institutions", insts}, {"doctors", doctors}}));

    // The account is looked up by its phone number here.
    EXPECT_TRUE(service.SaveSyncAccountInfo("13700000001"));
    EXPECT_EQ(count("SELECT * FROM tb_dict_institution"), 0);
    EXPECT_EQ(count("SELECT * FROM tb_dict_doctor"), 0);
    EXPECT_EQ(value("SELECT institution_code FROM tb_dict_operator WHERE user_id = 'A100'"), "C100");
    EXPECT_EQ(value("SELECT id_number FROM tb_dict_operator WHERE user_id = 'A100'"), "110101199003071234");
}

TEST_F(SyncAccountTest, TheSimulatorFixtureAnswersTheFiveRequests)
{
    ASSERT_TRUE(sim().reset());   // the fixture's own accounts
    // The built-in fixture uses institution I1001, so the signed-in institution set in SetUp has
    // to be replaced.
    RunConfig.InstitutionId = "I1001";
    EXPECT_TRUE(service.SaveSyncAccountInfo("zhangsan"));
    for (const char* path : {"/account/queryObjectByCode", "/institution/detail", "/sys/institutionCertificate/list",
                             "/doctor/detail", "/sys/doctorCertificate/list"})
        EXPECT_EQ(requests(path), 1) << path;
    EXPECT_EQ(count("SELECT * FROM tb_dict_institution WHERE Institution_id = 'I1001'"), 1);
    EXPECT_EQ(count("SELECT * FROM tb_dict_doctor WHERE doctor_id = 'D1001'"), 1);
    EXPECT_EQ(count("SELECT * FROM tb_sys_authority WHERE user_id = 'U1001'"), 38);
}

} // namespace
