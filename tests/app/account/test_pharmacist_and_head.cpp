// The default pharmacist, who heads the institution, and what the account
// pages reach of the main window.
#include "AccountTestEnv.h"

#include "uAccountMainWindow.h"
#include "uAccountServices.h"
#include "uInstitutionHead.h"
#include "uPharmacistService.h"
#include "uSignInService.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

using namespace accounttest;

namespace {

// Six pharmacists for the choice of the default: P1 and P3 are both defaults of C1, P2 is not one,
// and P4 belongs to C2. P5 has an empty institution code and P6 a NULL one, which a query for ""
// must tell apart.
class PharmacistTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Inserted out of key order: the database may hand them back in any.
        exec("INSERT INTO tb_pharmacist_list (pharmacist_id, pharmacist_name, pharmacist_card_no, pharmacist_default, "
             "pharmacist_signature_url, institution_code, institution_id) VALUES "
             "('P3', '王药师', 'CARD3', 1, 'http://files/p3.png', 'C1', 'I1'), "
             "('P1', '李药师', 'CARD1', 1, 'http://files/p1.png', 'C1', 'I1'), "
             "('P2', '赵药师', 'CARD2', 0, '', 'C1', 'I1'), "
             "('P4', '孙药师', 'CARD4', 1, '', 'C2', 'I2'), "
             "('P5', '周药师', 'CARD5', 1, '', '', ''), "
             "('P6', '吴药师', 'CARD6', 1, '', NULL, '')");
    }
};

// Of the two defaults of C1 the one with the smaller id, P1, must come back, although P3 was
// inserted first. The query is repeated because a choice left to the database's row order could
// differ between runs.
TEST_F(PharmacistTest, TheDefaultIsAlwaysTheSameOfSeveral)
{
    for (int i = 0; i < 3; ++i) {
        auto p = PharmacistService().QueryDefaultPharmacist("C1");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pharmacist_id, "P1");
        EXPECT_EQ(p->pharmacist_name, QStringLiteral("李药师"));
        EXPECT_EQ(p->pharmacist_card_no, "CARD1");
        EXPECT_EQ(p->pharmacist_default, 1);
        EXPECT_EQ(p->institution_code, "C1");
        EXPECT_EQ(p->institution_id, "");   // never read
    }
}

TEST_F(PharmacistTest, AnotherInstitutionsOrAnEmptyCodeFindsOnlyItsOwn)
{
    EXPECT_EQ(PharmacistService().QueryDefaultPharmacist("C9"), nullptr);
    auto other = PharmacistService().QueryDefaultPharmacist("C2");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->pharmacist_id, "P4");
    auto empty = PharmacistService().QueryDefaultPharmacist("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pharmacist_id, "P5");
    // With P5 gone, P6 is the only row left without a code. In SQL a comparison with NULL is not
    // true, so the query for "" must now find nothing.
    exec("DELETE FROM tb_pharmacist_list WHERE pharmacist_id = 'P5'");
    EXPECT_EQ(PharmacistService().QueryDefaultPharmacist(""), nullptr);   // NULL is no empty code
}

TEST_F(PharmacistTest, TheSignInFillsTheFourFields)
{
    // Connects the account services first, so that the sign-in below can look up the default
    // pharmacist.
    InstallAccountServices();
    const QString digest = GetSHA256Str("pw1234");
    exec("INSERT INTO tb_dict_operator (user_id, login_name, user_pass, institution_code, institution_id) "
         "VALUES ('U1', 'doc', ?, 'C1', 'I1')",
         {digest});
    // A marker that the sign-in must overwrite. It proves that the name is really filled, not
    // merely left over.
    RunConfig.default_pharmacist_name = "kept?";
    ASSERT_TRUE(TSignInService().OfflineSignIn(1, "doc", digest));
    EXPECT_EQ(RunConfig.default_pharmacist_name, QStringLiteral("李药师"));
    EXPECT_EQ(RunConfig.default_pharmacist_code, "P1");
    EXPECT_EQ(RunConfig.default_pharmacist_signature_url, "http://files/p1.png");
    EXPECT_EQ(RunConfig.default_pharmacist_card_no, "CARD1");

    // Without a default pharmacist the four fields keep their values.
    exec("UPDATE tb_dict_operator SET institution_code = 'C9'");
    // C9 has no pharmacist. The sign-in still succeeds, and P1 stays from the sign-in before.
    ASSERT_TRUE(TSignInService().OfflineSignIn(1, "doc", digest));
    EXPECT_EQ(RunConfig.default_pharmacist_code, "P1");
    // The query is set through a free function and belongs to no fixture object, so it is taken
    // out again for the tests that follow.
    SetDefaultPharmacistQuery({});
}

// ---- The head ----

class HeadTest : public AccountTest {};

// Blanks and letter case are ignored on both sides: login " BOSS" matches the stored 'Boss ', and
// the code " C1 " finds the row of C1. An empty login is never the head.
TEST_F(HeadTest, TheHeadIsTheLegalAccountTrimmedWithoutLetterCase)
{
    RunConfig.InstitutionCode = " C1 ";
    exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account) VALUES ('I1', 'C1', 'Boss ')");
    struct Case {
        const char* login;
        bool head;
    };
    for (const Case c : {Case{"boss", true}, Case{" BOSS", true}, Case{"Boss", true}, Case{"sub", false},
                         Case{"", false}}) {
        SCOPED_TRACE(c.login);
        RunConfig.NowDoctor_loginName = QString::fromLatin1(c.login);
        EXPECT_EQ(IsSignedInUserInstitutionHead(), c.head);
    }
    // The stored name comes back with its trailing blank. The trimming belongs to the comparison,
    // not to this function.
    EXPECT_EQ(InstitutionHeadLoginName(), "Boss ");
    EXPECT_TRUE(sim().requests().isEmpty());   // decided locally
}

// The rows build up step by step: first none, then one for C1 whose legal account is only blanks,
// then one for C2 that does name 'boss'. The answer must stay false each time.
TEST_F(HeadTest, WithoutAnInstitutionRowOrLegalAccountNobodyIsTheHead)
{
    RunConfig.InstitutionCode = "C1";
    RunConfig.NowDoctor_loginName = "boss";
    RunConfig.legal_account = "boss";   // what a sign-in may have kept: not asked
    EXPECT_FALSE(IsSignedInUserInstitutionHead());
    exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account) VALUES ('I1', 'C1', '  ')");
    EXPECT_FALSE(IsSignedInUserInstitutionHead());
    exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, legal_account) VALUES ('I2', 'C2', 'boss')");
    EXPECT_FALSE(IsSignedInUserInstitutionHead());   // another institution's row
    EXPECT_TRUE(sim().requests().isEmpty());
}

// ---- The main window of the account pages ----

class Recorder : public IAccountMainWindow {
public:
    // One text for each call, in the order they came, with the argument appended:
    // SetDoctorName("Li") gives "doctor Li". Comparing the list checks the calls and their order
    // together.
    QStringList calls;
    void LoadSysMenu() override { calls << "LoadSysMenu"; }
    void RefreshCertificationInfo() override { calls << "RefreshCertificationInfo"; }
    void SetDoctorName(const QString& n) override { calls << "doctor " + n; }
    void SetInstitutionName(const QString& n) override { calls << "institution " + n; }
    void SetPortrait(const QString& f) override { calls << "portrait " + f; }
    void ShowWaiting(const QString& t, bool s) override { calls << QStringLiteral("waiting %1 %2").arg(t).arg(s); }
};

// When windows change over, the new one may register before the old one is gone. A reset therefore
// takes effect only if the given window is the one registered: resetting `first` leaves `second`
// in place, and resetting `second` leaves null.
TEST(AccountMainWindow, AWindowGoingAwayNeverRemovesItsSuccessor)
{
    Recorder first, second;
    SetAccountMainWindow(&first);
    SetAccountMainWindow(&second);
    ResetAccountMainWindow(&first);
    ASSERT_EQ(AccountMainWindow(), &second);
    AccountMainWindow()->LoadSysMenu();
    AccountMainWindow()->RefreshCertificationInfo();
    EXPECT_EQ(second.calls, QStringList({"LoadSysMenu", "RefreshCertificationInfo"}));
    EXPECT_TRUE(first.calls.isEmpty());
    // Both recorders live on this test's stack, so the registered pointer must be cleared before
    // they go.
    ResetAccountMainWindow(&second);
    EXPECT_EQ(AccountMainWindow(), nullptr);
}

} // namespace
