// The certification states of practitioner and institution: the platform's
// status, its collapse into the local state and the rows it changes.
#include "AccountTestEnv.h"

#include "uInstitutionService.h"
#include "utb_dict_doctorService.h"

#include "uRunConfigEntity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace accounttest;

namespace {

// Signs in doctor U1 at institution I1 and gives the same user a second doctor row at I2, so a
// test can tell which row an update reached. The markers 'old' and 9 are values that the platform
// answers in these tests never carry as a verdict or overall state. A column that still holds its
// marker was therefore not written.
class DoctorStatusTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function. Without this check
        // the inserts below would run against an environment that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.InstitutionId = "I1";
        RunConfig.InstitutionCode = "C1";
        RunConfig.NowLoginUserID = "U1";
        RunConfig.NowDoctor_loginName = "doc";
        RunConfig.DoctorCertificationState = "1";
        exec("INSERT INTO tb_dict_operator (user_id, login_name, institution_id, job_level, doctor_status) "
             "VALUES ('U1', 'doc', 'I1', 'old', 'old')");
        exec("INSERT INTO tb_dict_doctor (doctor_id, user_id, institution_id, doctor_certificate_state, "
             "tech_Certificate_isCertified) VALUES ('D1', 'U1', 'I1', 9, 'old'), ('D1-OTHER', 'U1', 'I2', 9, 'old')");
        // The one title the dictionary knows: code 2. The title test depends on it, and on code 0
        // having no entry.
        exec("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable) "
             "VALUES ('T2', 'YSZCDM', '2', '主治医师', 1)");
    }
    // The platform's doctor U1: overall state, certificates, and the members
    // given in `extra`.
    void platform(const QJsonValue& overall, const QJsonArray& certificates, const QJsonObject& extra = {})
    {
        QJsonObject d{{"doctorId", "D1"}, {"accountId", "U1"}, {"isCertified", overall}, {"certificates", certificates}};
        // insert() replaces a key that is already there, so `extra` can override the four standard
        // members as well as add new ones.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            d.insert(it.key(), it.value());
        // ASSERT_TRUE leaves only this helper. When it fails, the calling test is marked failed
        // but goes on with the state the simulator had before.
        ASSERT_TRUE(sim().setState({{"doctors", QJsonArray{d}}}));
    }
    // The verdict is a QJsonValue, so a test can send a text such as "abc" where a number belongs.
    // With an empty remark the key is left out altogether, not sent as an empty text.
    static QJsonObject cert(int kind, const QJsonValue& verdict, const QString& remark = {})
    {
        QJsonObject c{{"certificateType", kind}, {"isCertified", verdict}};
        if (!remark.isEmpty())
            c.insert("remark", remark);
        return c;
    }
    // A placeholder can bind a value but not a column name, so the column goes into the statement
    // text and must be a literal of the test. The id is bound.
    QString doctorColumn(const QString& column, const QString& id = "D1")
    {
        return value(QStringLiteral("SELECT %1 FROM tb_dict_doctor WHERE doctor_id = ?").arg(column), {id});
    }
};

// One platform answer with the state before it and the two results after it. `state` and `after`
// are separate because they can differ: with a verdict of -1 and overall 7 the row stores 7, while
// the running state stays "0".
struct CollapseCase {
    const char* name;
    const char* before;     // DoctorCertificationState before
    int overall;
    const char* list;       // certificateCertifiedStatusList as JSON, nullptr for none
    int state;              // the stored doctor_certificate_state
    const char* after;      // DoctorCertificationState after
};

// "0" stands for certified. One verdict 1 beside a 0 is enough for state 1, and overall 1, 2 or 3
// gives 1 even when no verdict objects. A lone verdict -1 lets the overall value through: 0
// certifies, while 7 is stored as 7 and leaves a running "0" alone but turns "2" into "1".
const CollapseCase kCollapse[] = {
    {"verdicts 0,0 overall 0", "1", 0, R"([{"certificateType":1,"isCertified":0},{"certificateType":2,"isCertified":0}])", 0, "0"},
    {"a verdict 1", "0", 0, R"([{"certificateType":1,"isCertified":0},{"certificateType":3,"isCertified":1}])", 1, "1"},
    {"overall 2 without list", "0", 2, nullptr, 1, "1"},
    {"overall 3 without list", "0", 3, nullptr, 1, "1"},
    {"overall 1 with verdicts 0", "0", 1, R"([{"certificateType":1,"isCertified":0}])", 1, "1"},
    {"S < 0 with overall 7 keeps both", "0", 7, R"([{"certificateType":1,"isCertified":-1}])", 7, "0"},
    {"S < 0 with overall 7, state 2 before: 1", "2", 7, R"([{"certificateType":1,"isCertified":-1}])", 7, "1"},
    {"S < 0 with overall 0: certified", "1", 0, R"([{"certificateType":1,"isCertified":-1}])", 0, "0"},
    {"\"abc\" counts 0", "1", 0, R"([{"certificateType":1,"isCertified":"abc"}])", 0, "0"},
};

// Runs each case through the whole update and checks its three results: the running state, the
// doctor's row and the operator's row. Both rows must hold the same number.
TEST_F(DoctorStatusTest, TheVerdictsCollapseIntoOneState)
{
    for (const CollapseCase& c : kCollapse) {
        SCOPED_TRACE(c.name);
        QJsonArray list;
        // A null list stays an empty array, so the platform's doctor then has no certificates and
        // the overall value alone decides.
        if (c.list)
            list = QJsonDocument::fromJson(c.list).array();
        platform(c.overall, list);
        // Set anew for each case, because the update before it has just changed this state and the
        // result may depend on it.
        RunConfig.DoctorCertificationState = QString::fromLatin1(c.before);
        EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
        EXPECT_EQ(RunConfig.DoctorCertificationState, QString::fromLatin1(c.after));
        EXPECT_EQ(doctorColumn("doctor_certificate_state"), QString::number(c.state));
        EXPECT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'U1'"), QString::number(c.state));
    }
}

// Each certificate kind has its own verdict column, and a kind the platform does not list is
// stored as 1, not passed. The institution's update differs here: it stores a missing verdict as
// empty.
TEST_F(DoctorStatusTest, VerdictsAndReasonsAreStoredEmptyOnesAsNotPassed)
{
    // Kind 5 is left out on purpose, and kind 2 carries a text in place of a number. Only kind 3
    // has verdict 1 and a remark, so the reason checked below can come from nowhere else.
    platform(0, {cert(1, 0), cert(2, "abc"), cert(3, 1, QStringLiteral("照片模糊")), cert(4, 0), cert(6, 0),
                 cert(9, 0)});
    EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
    EXPECT_EQ(doctorColumn("idcard_front_isCertified"), "0");
    EXPECT_EQ(doctorColumn("idcard_rear_isCertified"), "0");            // "abc" as 0
    EXPECT_EQ(doctorColumn("doctor_License_isCertified"), "1");
    EXPECT_EQ(doctorColumn("doctor_License_reason"), QStringLiteral("照片模糊"));
    EXPECT_EQ(doctorColumn("doctor_Certificate_isCertified"), "0");
    EXPECT_EQ(doctorColumn("user_signature_isCertified"), "0");
    EXPECT_EQ(doctorColumn("tech_Certificate_isCertified"), "1");       // kind 5 missing
    // The overall value is 0, so the 1 comes from the verdicts, here from kind 3. A missing kind
    // does not count towards it: the first collapse case lists only kinds 1 and 2 and still ends
    // at 0.
    EXPECT_EQ(doctorColumn("doctor_certificate_state"), "1");
    EXPECT_EQ(RunConfig.DoctorCertificationState, "1");
    EXPECT_FALSE(doctorColumn("update_time").isEmpty());

    // Only the row of the signed-in institution changed.
    EXPECT_EQ(doctorColumn("doctor_certificate_state", "D1-OTHER"), "9");
    EXPECT_EQ(doctorColumn("tech_Certificate_isCertified", "D1-OTHER"), "old");
}

// The platform sends a title code. The code itself goes to RunConfig, while the operator's row
// gets the name that the dictionary holds for it: "2" becomes 主治医师.
TEST_F(DoctorStatusTest, TheTitleCodeNamesTheJobLevel)
{
    platform(0, {}, {{"expertLevel", "2"}});
    EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
    EXPECT_EQ(RunConfig.Doctor_expertLevel, "2");
    EXPECT_EQ(value("SELECT job_level FROM tb_dict_operator WHERE user_id = 'U1'"), QStringLiteral("主治医师"));

    // No expertLevel: code "0", which the dictionary does not know.
    platform(0, {});
    EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
    EXPECT_EQ(RunConfig.Doctor_expertLevel, "0");
    // The title written by the first update is not kept: a code without a dictionary entry empties
    // the column.
    EXPECT_EQ(value("SELECT job_level FROM tb_dict_operator WHERE user_id = 'U1'"), "");
}

// The rows are picked by user and signed-in institution together. With I2 signed in, U1's operator
// row belongs to I1 and stays "old", and of the two doctor rows only D1-OTHER changes. The update
// still returns true although no operator row matched.
TEST_F(DoctorStatusTest, OnlyTheSignedInInstitutionsOperatorRowChanges)
{
    RunConfig.InstitutionId = "I2";
    platform(0, {cert(1, 0)});
    EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
    EXPECT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'U1'"), "old");   // of I1
    EXPECT_EQ(doctorColumn("doctor_certificate_state", "D1-OTHER"), "0");
    EXPECT_EQ(doctorColumn("doctor_certificate_state"), "9");
}

// Signing in again depends on the change of state, not on the new state alone: only the step from
// "1" to certified sends a login.
TEST_F(DoctorStatusTest, ANewSignInOnlyWhenThePractitionerBecomesCertified)
{
    struct Step {
        const char* before;
        int overall;
        int signIns;
    };
    // Overall 1 ends at "1" from either start, and "0" with overall 0 was certified already, so
    // none of these three signs in. "1" with overall 0 goes to "0" and sends one login.
    for (const Step s : {Step{"0", 1, 0}, Step{"1", 1, 0}, Step{"0", 0, 0}, Step{"1", 0, 1}}) {
        SCOPED_TRACE(std::string(s.before) + " overall " + std::to_string(s.overall));
        // Drops the requests of the step before, so that the login count belongs to this step
        // alone.
        ASSERT_TRUE(sim().clearRequests());
        platform(s.overall, {cert(1, 0)});
        RunConfig.DoctorCertificationState = QString::fromLatin1(s.before);
        EXPECT_TRUE(DictDoctorService().UpdateDoctorCertified("U1"));
        EXPECT_EQ(requests("/account/login"), s.signIns);
    }
    // The log is not cleared between the steps, so this counts over all four: mark 2 was logged
    // once, in line with the single login.
    EXPECT_EQ(log->count(QStringLiteral("UpdateDoctorCertified 重新登陆标记=2")), 1);
}

// An id of blanks counts as empty. Both the update and the bare query must give up before any
// request leaves, which the request count at the end confirms.
TEST_F(DoctorStatusTest, AnEmptyIdSendsNothing)
{
    EXPECT_FALSE(DictDoctorService().UpdateDoctorCertified("  "));
    int mark = -1;
    EXPECT_EQ(DictDoctorService().QueryDoctorCertifiedStatusByCode("", mark), nullptr);
    EXPECT_EQ(requests("/doctor/getDoctorCertifiedStatus"), 0);
}

TEST_F(DoctorStatusTest, NoAnswerOrUnreadableDataChangeNothing)
{
    // `sw` is the simulator's switch for the status address, and `errors` is how many parse errors
    // the query must log for that answer.
    struct Failure {
        const char* name;
        QJsonObject sw;
        int errors;
    };
    // Answers of the wrong shape log one error each, even when only a single list element is
    // wrong. No answer, a refusal and null data are not parse errors and log none, yet the update
    // returns false for them too.
    const Failure failures[] = {
        {"no answer", {{"refuse", true}}, 0},
        {"not JSON", {{"nonJson", true}}, 1},
        {"data a text", {{"reply", json(R"({"code": 0, "ok": true, "data": "abc"})")}}, 1},
        {"list not an array", {{"reply", json(R"({"code": 0, "ok": true, "data": {"isCertified": 0,
            "certificateCertifiedStatusList": {"certificateType": 1}, "expertLevel": "2"}})")}}, 1},
        {"an element not an object", {{"reply", json(R"({"code": 0, "ok": true, "data": {"isCertified": 0,
            "certificateCertifiedStatusList": [{"certificateType": 1, "isCertified": 0}, 7]}})")}}, 1},
        {"refused", {{"reply", json(R"({"code": 500, "ok": false, "message": "x", "data": {"isCertified": 0}})")}}, 0},
        {"no data", {{"reply", json(R"({"code": 0, "ok": true, "data": null})")}}, 0},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // These values are set again in each round, so no case starts from what the one before it
        // left behind.
        RunConfig.RunMode = 1;
        RunConfig.DoctorCertificationState = "1";
        RunConfig.Doctor_expertLevel = "5";
        ASSERT_TRUE(sim().setSwitch("/doctor/getDoctorCertifiedStatus", f.sw));
        // Cleared for each case, so the error count below covers this answer only.
        log->clear();
        EXPECT_FALSE(DictDoctorService().UpdateDoctorCertified("U1"));
        EXPECT_EQ(log->count(QStringLiteral("Ttb_dict_doctorService.QueryDoctorCertifiedStatusByCode 解析Json时发生错误，异常信息=")),
                  f.errors);
        EXPECT_EQ(doctorColumn("doctor_certificate_state"), "9");
        EXPECT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'U1'"), "old");
        EXPECT_EQ(requests("/account/login"), 0);
        // A refusal that carries data is read as the status query reads any
        // reply; only the rows stay unwritten.
        if (QString(f.name) != "refused") {
            // The reply whose list is not an array carries expertLevel "2". That "5" survives
            // shows that nothing of a reply is taken over when a part of it cannot be read.
            EXPECT_EQ(RunConfig.Doctor_expertLevel, "5");
            EXPECT_EQ(RunConfig.DoctorCertificationState, "1");
        }
    }
}

// ---- Institution ----

class InstitutionStatusTest : public AccountTest {
protected:
    // Two operators share institution I1, and a second institution stands beside C1. A test can
    // thus see that an update keeps to the signed-in login and to its own institution code.
    void SetUp() override
    {
        AccountTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.InstitutionId = "I1";
        RunConfig.InstitutionCode = "C1";
        RunConfig.NowDoctor_loginName = "boss";
        RunConfig.InstitutionCertificationState = "1";
        exec("INSERT INTO tb_dict_operator (user_id, login_name, institution_id, institution_status) "
             "VALUES ('U1', 'boss', 'I1', 'old'), ('U2', 'sub', 'I1', 'old')");
        exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account, gsp_isCertified, "
             "gsp_reason) VALUES ('I1', 'C1', 'boss', 'old', 'old'), ('I9', 'C9', 'x', 'old', 'old')");
    }
    // Puts a single institution, I1 with code C1, on the platform. Each call gives the overall
    // value and the complete certificate list anew.
    void platform(int overall, const QJsonArray& certificates)
    {
        ASSERT_TRUE(sim().setState({{"institutions", QJsonArray{QJsonObject{
            {"institutionId", "I1"}, {"institutionCode", "C1"}, {"isCertified", overall},
            {"certificates", certificates}}}}}));
    }
    QString column(const QString& c, const QString& code = "C1")
    {
        return value(QStringLiteral("SELECT %1 FROM tb_dict_institution WHERE institution_code = ?").arg(c), {code});
    }
};

// Institution I1 is certified only if the overall value and the listed verdicts are all 0. Overall
// 5 with zero verdicts gives "1", and so does overall 0 with one verdict 2. The operator's row
// holds the collapsed 1, not the 5 that came.
TEST_F(InstitutionStatusTest, AnyOverallValueButZeroIsNotCertified)
{
    const QJsonArray zeros{QJsonObject{{"certificateType", 1}, {"isCertified", 0}},
                           QJsonObject{{"certificateType", 5}, {"isCertified", 0}}};
    platform(5, zeros);
    EXPECT_TRUE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(RunConfig.InstitutionCertificationState, "1");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE login_name = 'boss'"), "1");

    platform(0, zeros);
    EXPECT_TRUE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(RunConfig.InstitutionCertificationState, "0");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE login_name = 'boss'"), "0");

    platform(0, {QJsonObject{{"certificateType", 4}, {"isCertified", 2}, {"remark", QStringLiteral("印章不清")}}});
    EXPECT_TRUE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(RunConfig.InstitutionCertificationState, "1");
    // The certificate's own column keeps the platform's number 2; only the state is collapsed to
    // 1.
    EXPECT_EQ(column("signet_isCertified"), "2");
    EXPECT_EQ(column("signet_reason"), QStringLiteral("印章不清"));
}

// Only kind 1 is listed, so the gsp columns lose their 'old' and become empty instead of 1. Login
// 'sub' belongs to the same institution but is not signed in, so its status stays.
TEST_F(InstitutionStatusTest, EmptyVerdictsAreStoredAsTheyComeForTheSignedInLoginOnly)
{
    platform(0, {QJsonObject{{"certificateType", 1}, {"isCertified", 0}}});
    EXPECT_TRUE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(column("business_license_isCertified"), "0");
    EXPECT_EQ(column("gsp_isCertified"), "");        // kind 3 not listed
    EXPECT_EQ(column("gsp_reason"), "");
    EXPECT_EQ(column("gsp_isCertified", "C9"), "old");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE login_name = 'boss'"), "0");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE login_name = 'sub'"), "old");
}

TEST_F(InstitutionStatusTest, AnEmptyCodeOrAFailedQueryChangesNothing)
{
    EXPECT_FALSE(InstitutionService().UpdateInstitutionCertified(" "));
    EXPECT_EQ(requests("/institution/getInstitutionCertifiedStatus"), 0);

    // The list is a text here, which counts as unreadable: one logged error, and neither the
    // running state nor the row changes.
    ASSERT_TRUE(sim().setSwitch("/institution/getInstitutionCertifiedStatus",
                                {{"reply", json(R"({"code": 0, "ok": true, "data": {"isCertified": 0,
                                    "certificateCertifiedStatusList": "x"}})")}}));
    EXPECT_FALSE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(log->count(QStringLiteral("TInstitutionService.QueryInstitutionCertifiedStatusByCode 解析Json时发生错误，异常信息=")), 1);
    EXPECT_EQ(RunConfig.InstitutionCertificationState, "1");
    EXPECT_EQ(column("gsp_isCertified"), "old");

    ASSERT_TRUE(sim().setSwitch("/institution/getInstitutionCertifiedStatus", {{"refuse", true}}));
    EXPECT_FALSE(InstitutionService().UpdateInstitutionCertified("C1"));
    EXPECT_EQ(column("gsp_isCertified"), "old");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE login_name = 'boss'"), "old");
}

// The code holds characters that have a meaning of their own in a query. Sent bare, the & would
// end the value at "C" and begin a second item. The update's result is not looked at, only the
// request.
TEST_F(InstitutionStatusTest, TheCodeTravelsEncoded)
{
    InstitutionService().UpdateInstitutionCertified(QStringLiteral("C&1=诊所+@"));
    const QJsonArray r = sim().requests("/institution/getInstitutionCertifiedStatus");
    ASSERT_EQ(r.size(), 1);
    // Parsed from the raw query, so the check sees the text as it was sent, before any decoding.
    const QUrlQuery q(r[0].toObject().value("rawQuery").toString());
    EXPECT_EQ(q.queryItems().size(), 1);
    EXPECT_EQ(q.queryItemValue("institutionCode", QUrl::FullyDecoded), QStringLiteral("C&1=诊所+@"));
}

} // namespace
