// The local account table and the first copy of institution and doctor
// records, on a fresh clinic schema.
#include "uAccountEntity.h"
#include "uDoctorEntity.h"
#include "uSyncAccountInfoEntity.h"
#include "utb_dict_doctorDao.h"
#include "utb_dict_institutionDao.h"
#include "utb_dict_operatorDao.h"

#include "ShellTestDb.h"
#include "TestDb.h"
#include "uRunConfigEntity.h"

#include <gtest/gtest.h>

namespace {

using namespace shelltest;

// Each test starts with its own ClinicDataVisit and with INST1 as the signed-in institution in the
// global RunConfig. A failed ASSERT in SetUp keeps the test body from running, but TearDown still
// runs.
class OperatorDaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.InstitutionId = "INST1";
        RunConfig.InstitutionCode = "C001";
        RunConfig.InstitutionName = "仁和诊所";
    }
    // RunConfig outlives the fixture, so without this the institution would carry over into
    // whichever test runs next.
    void TearDown() override { RunConfig.Clear(); }

    // Accounts built here differ in id and login alone. They share the display name, the password
    // digest and INST1, so a test that needs a difference must set it itself.
    static TAccountInfoEntity account(const QString& id, const QString& login)
    {
        TAccountInfoEntity a;
        a.accountId = id;
        a.account = login;
        a.accName = "李四";
        a.accPhone = "13900000000";
        a.accEmail = "li@example.com";
        a.accUrl = "http://files/li.jpg";
        a.password = "8D90520CB77D8CD0C28E34CDF7C61015B995F0F8075350313F035FC0A908778D";
        a.isUsable = 1;
        a.belongInstitutionId = "INST1";
        return a;
    }

    // This stays null until SetUp runs, whereas dao is constructed together with the fixture.
    // Members are destroyed in reverse order, so dao goes before the database does.
    std::unique_ptr<testenv::ClinicDataVisit> db;
    Ttb_dict_operatorDao dao;
};

// The first save fixes the row for U1. A later save with the same accountId returns false through
// either overload and leaves both the row and the journal as they were.
TEST_F(OperatorDaoTest, SaveOperatorWritesTheRowOnceAndNeverOverwrites)
{
    TAccountInfoEntity a = account("U1", "lisi");
    TinstitutionDetail inst;
    inst.institutionCode = "C001";
    inst.institutionName = "仁和诊所";
    ASSERT_TRUE(dao.SaveOperator(a, inst));
    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = 'U1'"), "lisi");
    EXPECT_EQ(value("SELECT institution_code FROM tb_dict_operator WHERE user_id = 'U1'"), "C001");
    EXPECT_EQ(value("SELECT institution_id FROM tb_dict_operator WHERE user_id = 'U1'"), "INST1");
    // The column holds a file name built from HeadPortrait, the login lisi and .jpg, not the
    // picture's URL from accUrl.
    EXPECT_EQ(value("SELECT head_portrait FROM tb_dict_operator WHERE user_id = 'U1'"), "HeadPortraitlisi.jpg");
    EXPECT_EQ(value("SELECT py_code FROM tb_dict_operator WHERE user_id = 'U1'"), "LS");
    EXPECT_EQ(value("SELECT user_pass FROM tb_dict_operator WHERE user_id = 'U1'"), a.password);
    EXPECT_EQ(journalRows("tb_dict_operator"), 1);

    // Both fields change so that an overwrite would show up in login_name or user_name. The
    // journal count staying at 1 shows that a refused save is not recorded either.
    a.accName = "改名";
    a.account = "changed";
    EXPECT_FALSE(dao.SaveOperator(a));
    EXPECT_FALSE(dao.SaveOperator(a, inst));
    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = 'U1'"), "lisi");
    EXPECT_EQ(value("SELECT user_name FROM tb_dict_operator WHERE user_id = 'U1'"), QStringLiteral("李四"));
    EXPECT_EQ(journalRows("tb_dict_operator"), 1);
}

TEST_F(OperatorDaoTest, QuotesAndBackslashesAreStoredExactly)
{
    // After C++ unescaping this holds a single quote, double quotes, backslashes before ordinary
    // letters, a backslash directly before a quote, and a final backslash. Pasted unescaped into a
    // quoted SQL literal, that last one would swallow the closing quote.
    const QString tricky = QStringLiteral("O'Brien \"Doc\" C:\\path\\ \\' end\\");
    TAccountInfoEntity a = account("U2", "ob'rien\\x");
    a.accName = tricky;
    a.accEmail = "a'b\"c@x";
    ASSERT_TRUE(dao.SaveOperator(a));
    EXPECT_EQ(value("SELECT user_name FROM tb_dict_operator WHERE user_id = ?", {"U2"}), tricky);
    EXPECT_EQ(value("SELECT login_name FROM tb_dict_operator WHERE user_id = ?", {"U2"}), "ob'rien\\x");
    EXPECT_EQ(value("SELECT email FROM tb_dict_operator WHERE user_id = ?", {"U2"}), "a'b\"c@x");
    EXPECT_EQ(dao.QueryUserID("ob'rien\\x"), "U2");
    EXPECT_TRUE(dao.queryAccount("ob'rien\\x"));
    EXPECT_EQ(dao.QueryLoginName(tricky), "ob'rien\\x");

    // The journal replays to the same row.
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT ds_sql FROM tb_data_sync"), 0, {});
    ASSERT_TRUE(q && q->next());
    const QString replay = QString::fromUtf8(QByteArray::fromBase64(q->value(0).toByteArray()));
    ASSERT_TRUE(replay.startsWith("REPLACE INTO tb_dict_operator")) << replay.toStdString();
    // Emptying the table first means the final check can be met by nothing but the replayed
    // statement.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_dict_operator"), true, false), 0);
    ASSERT_GE(DataVisit()->ExecuteSQL(replay, true, false), 0);
    EXPECT_EQ(value("SELECT user_name FROM tb_dict_operator WHERE user_id = ?", {"U2"}), tricky);
}

TEST_F(OperatorDaoTest, LookupsByName)
{
    ASSERT_TRUE(dao.SaveOperator(account("U3", "first")));
    ASSERT_TRUE(dao.SaveOperator(account("U4", "second")));   // same display name
    EXPECT_TRUE(dao.queryAccount("first"));
    EXPECT_FALSE(dao.queryAccount("nobody"));
    EXPECT_EQ(dao.QueryUserID("second"), "U4");
    EXPECT_EQ(dao.QueryUserID("nobody"), "");
    EXPECT_EQ(dao.QueryUserID("  "), "");
    const QString shared = dao.QueryLoginName(QStringLiteral("李四"));
    // Both accounts carry this display name, and the test accepts either login instead of relying
    // on a row order.
    EXPECT_TRUE(shared == "first" || shared == "second");
    EXPECT_EQ(dao.QueryLoginName(""), "");
}

// The entity names no institution, so the name and id checked below come from the RunConfig values
// set in SetUp.
TEST_F(OperatorDaoTest, SaveUsesTheSignedInInstitution)
{
    TAccountEntity a;
    a.accountId = "U5";
    a.account = "wangwu";
    a.accName = "王五";
    a.password = "DIGEST";
    a.isUsable = 1;
    ASSERT_TRUE(dao.Save(a));
    EXPECT_EQ(value("SELECT institution_name FROM tb_dict_operator WHERE user_id = 'U5'"), QStringLiteral("仁和诊所"));
    EXPECT_EQ(value("SELECT institution_id FROM tb_dict_operator WHERE user_id = 'U5'"), "INST1");
    EXPECT_EQ(value("SELECT is_usable FROM tb_dict_operator WHERE user_id = 'U5'"), "1");
    EXPECT_FALSE(dao.Save(a));   // the key refuses a second row
}

TEST_F(OperatorDaoTest, UpdatesTouchOnlyTheirRow)
{
    TAccountInfoEntity a = account("U6", "doc6");
    ASSERT_TRUE(dao.SaveOperator(a, TinstitutionDetail{}));
    TAccountInfoEntity other = account("U7", "doc7");
    // U7 lies outside the signed-in INST1, which is what keeps UpdateVisitsState from changing it
    // further down.
    other.belongInstitutionId = "INST2";
    ASSERT_TRUE(dao.SaveOperator(other, TinstitutionDetail{}));

    a.isUsable = 0;
    EXPECT_TRUE(dao.UpdateOperatorUseableStatus(a));
    EXPECT_EQ(value("SELECT is_usable FROM tb_dict_operator WHERE user_id = 'U6'"), "0");
    EXPECT_EQ(value("SELECT is_usable FROM tb_dict_operator WHERE user_id = 'U7'"), "1");

    EXPECT_TRUE(dao.UpdateVisitsState("U6", "Y"));
    // The result is true although no row changes, so callers cannot read it as proof of an update.
    EXPECT_TRUE(dao.UpdateVisitsState("U7", "Y"));   // another institution: nothing changes
    EXPECT_EQ(value("SELECT visits_state FROM tb_dict_operator WHERE user_id = 'U6'"), "Y");
    EXPECT_EQ(value("SELECT IFNULL(visits_state, '') FROM tb_dict_operator WHERE user_id = 'U7'"), "");

    TDoctorEntity d;
    // The doctor record finds its operator row by login, doc6 being U6's; no user id is given.
    d.doctorAccount = "doc6";
    d.doctorCard = "110101199001011234";
    d.doctorSex = "1";
    d.doctorTitle = "主治医师";
    d.institutionIsCertified = 0;
    d.isCertified = 1;
    EXPECT_TRUE(dao.Update(d));
    EXPECT_EQ(value("SELECT id_number FROM tb_dict_operator WHERE user_id = 'U6'"), d.doctorCard);
    // The test never sets a card type, so Update supplies this text (resident identity card)
    // itself.
    EXPECT_EQ(value("SELECT id_typecode FROM tb_dict_operator WHERE user_id = 'U6'"), QStringLiteral("居民身份证"));
    // The two certification flags differ, 1 and 0, so swapping their columns would fail here.
    EXPECT_EQ(value("SELECT doctor_status FROM tb_dict_operator WHERE user_id = 'U6'"), "1");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE user_id = 'U6'"), "0");
}

TEST_F(OperatorDaoTest, FirstCopyOfInstitutionAndDoctor)
{
    TAccountInfoEntity a = account("U8", "head");
    a.doctorId = "D8";
    // The operator row has to exist first, because both later saves also write into it:
    // institution_status from the institution, support_online_visits and id_number from the
    // doctor.
    ASSERT_TRUE(dao.SaveOperator(a, TinstitutionDetail{}));

    TinstitutionDetail inst;
    inst.institutionId = "INST1";
    inst.institutionCode = "C001";
    inst.institutionName = "仁和诊所";
    inst.legalAccount = "Head";
    inst.isCertified = 1;
    QList<TinstitutionCertificate> certs(2);
    // Type 1 fills the business_license columns and type 4 the signet ones, whose reason comes
    // from remark. The stored name is BusinessLicense plus the institution code C001 plus .jpg.
    certs[0].certificateType = "1"; certs[0].certificateData = "http://f/b.jpg"; certs[0].isCertified = 0;
    certs[1].certificateType = "4"; certs[1].certificateData = "http://f/s.jpg"; certs[1].isCertified = 2;
    certs[1].remark = "印章不清晰";
    Ttb_dict_institutionDao institutions;
    EXPECT_EQ(institutions.Saveinstitution(a, inst, certs), 1);
    EXPECT_EQ(value("SELECT business_license FROM tb_dict_institution"), "BusinessLicenseC001.jpg");
    EXPECT_EQ(value("SELECT signet_isCertified FROM tb_dict_institution"), "2");
    EXPECT_EQ(value("SELECT signet_reason FROM tb_dict_institution"), QStringLiteral("印章不清晰"));
    EXPECT_EQ(value("SELECT legal_account FROM tb_dict_institution"), "Head");
    EXPECT_EQ(value("SELECT institution_status FROM tb_dict_operator WHERE user_id = 'U8'"), "1");
    EXPECT_EQ(journalRows("tb_dict_institution"), 1);
    inst.institutionName = "改了";
    EXPECT_EQ(institutions.Saveinstitution(a, inst, certs), 0);   // second copy writes nothing
    EXPECT_EQ(value("SELECT institution_name FROM tb_dict_institution"), QStringLiteral("仁和诊所"));

    TDoctorData doc;
    doc.doctorId = "D8";
    doc.accountId = "U8";
    doc.doctorAccount = "head";
    doc.doctorCard = "110101199001011234";
    doc.isCertified = 0;
    doc.supportOnlineVisits = "Y";
    QList<TDoctorCertificate> dcerts(2);
    dcerts[0].certificateType = "3"; dcerts[0].certificateData = "http://f/l.jpg"; dcerts[0].isCertified = 0;
    // Type 3 becomes doctor_license, named after the login head. Type 9 matches no column checked
    // here, and idcard_front stays empty.
    dcerts[1].certificateType = "9"; dcerts[1].certificateData = "http://f/x.jpg";
    Ttb_dict_doctorDao doctors;
    EXPECT_EQ(doctors.SaveDoctor(doc, a, dcerts), 1);
    EXPECT_EQ(value("SELECT doctor_license FROM tb_dict_doctor WHERE doctor_id = 'D8'"), "DoctorLicensehead.jpg");
    EXPECT_EQ(value("SELECT doctor_License_isCertified FROM tb_dict_doctor"), "0");
    EXPECT_EQ(value("SELECT IFNULL(idcard_front, '') FROM tb_dict_doctor"), "");
    EXPECT_EQ(value("SELECT institution_id FROM tb_dict_doctor"), "INST1");
    EXPECT_EQ(value("SELECT support_online_visits FROM tb_dict_operator WHERE user_id = 'U8'"), "Y");
    EXPECT_EQ(value("SELECT id_number FROM tb_dict_operator WHERE user_id = 'U8'"), doc.doctorCard);
    EXPECT_EQ(doctors.SaveDoctor(doc, a, dcerts), 0);
}

} // namespace
