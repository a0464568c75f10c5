// The sign-up frame, its agreement documents and the code button.
#include "RegNewUser.h"
#include "RegPact.h"
#include "SignupTestEnv.h"
#include "uRightsCatalogue.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QSignalSpy>

using namespace signuptest;

namespace {

// Checks registration from the filled form down to the rows it leaves on a simulated platform and
// in the local database, along with the password rules, the code button's countdown and the
// agreement dialogs. Most of the frame tests go through fill(), which requests a code and types it
// back, and then click the login button and compare message boxes, recorded requests and table
// contents. The platform is asked first, and its answer decides whether a local operator is
// created, copied or not written. This digest belongs to the password that fill() types.
const QString kDigest = GetSHA256Str(QStringLiteral("abc12345"));

// Starts without local operators or an institution; tests that need an institution insert it
// themselves, since its presence changes what a new user receives.
class SignUpTest : public SignupTest {
protected:
    void SetUp() override
    {
        SignupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The next SMS code is fixed, so the frame's msgCode can be compared with a known value.
        ASSERT_TRUE(sim().setState({{"smsNextCode", "135790"}}));
    }

    // Fills the form and asks for the code.
    void fill(TfrmRegNewUser& f, const QString& account, const QString& phone)
    {
        f.init();
        f.edt_user->setText(account);
        f.edt_phone->setText(phone);
        // Account and phone must be in place before this click, since the code is tied to the
        // number it was sent to; msgCode is filled only afterwards.
        f.btn_sendVercodeClick();
        f.edt_vcode->setText(f.msgCode);
        f.edt_pwd->setText("abc12345");
        f.edt_Repwd->setText("abc12345");
    }
    int rights(const QString& userId)
    {
        // Counts the rows of rights given to one user; zero means none were granted.
        return count("SELECT COUNT(*) FROM tb_sys_authority WHERE user_id = ?", {userId});
    }
};

TEST(PasswordRules, FirstBrokenRuleIsReported)
{
    struct Case { const char* pwd; const char* re; const char* msg; };
    // Checked in order, first password before confirmation: the 20-character one is reported even
    // though its confirmation x is too short as well. Blanks at the ends are trimmed, so three
    // spaces count as empty and " abc123 " equals "abc123". Letters alone pass, and so do exactly
    // 18 characters; an empty result means the pair is accepted.
    const Case cases[] = {
        {"", "", "请输入6-18位密码"},
        {"   ", "abc123", "请输入6-18位密码"},
        {"abc12", "abc12", "密码长度太短（6-18位）"},
        {"a1234567890123456789", "x", "密码长度太长（6-18位）"},
        {"abc123", "", "请输入6-18位确认密码"},
        {"abc123", "abc12", "确认密码长度太短（6-18位）"},
        {"abc123", "a1234567890123456789", "确认密码长度太长（6-18位）"},
        {"abc123", "abc124", "两次输入的密码不一致，请重输"},
        {" abc123 ", "abc123", ""},
        {"abcdef", "abcdef", ""},
        {"a12345678901234567", "a12345678901234567", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPasswordPair(c.pwd, c.re), QString::fromUtf8(c.msg)) << c.pwd << " / " << c.re;
}

TEST(CodeCountdown, CountsSixtySecondsOnTheTickerThenOffersANewCode)
{
    QPushButton button(QStringLiteral("获取验证码"));
    TCodeCountdown countdown(&button, nullptr);
    // The countdown must be running on the hand-driven ticker; with a real timer the cast gives
    // null and the test stops here instead of waiting a minute.
    auto* ticker = qobject_cast<TManualTicker*>(countdown.tmr1);
    ASSERT_TRUE(ticker);
    countdown.Start();
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(ticker->Interval(), 1000);
    ticker->Fire();
    EXPECT_EQ(button.text(), "发送验证码(60)");
    // The first tick showed 60, so 59 more bring it to 1 with the button still locked. Only the
    // 61st tick frees it and stops the ticker.
    for (int i = 0; i < 59; ++i)
        ticker->Fire();
    EXPECT_EQ(button.text(), "发送验证码(1)");
    EXPECT_FALSE(button.isEnabled());
    ticker->Fire();
    EXPECT_EQ(button.text(), "重新获取");
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(ticker->Active());
}

TEST_F(SignUpTest, NewAccountIsRegisteredOnThePlatformAndStoredLocally)
{
    struct Case { bool institution; };
    // The order matters: the institution inserted in the second round stays in the table, so the
    // round without one has to come first.
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.institution ? "with institution" : "new installation");
        // The first round's account remains on both sides, so the second needs its own name and
        // phone to count as new.
        const QString account = c.institution ? "zhao456" : "wang123";
        const QString phone = c.institution ? "13912340002" : "13912340001";
        if (c.institution)
            exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, institution_name) "
                 "VALUES ('I1', 'C1', '阜通诊所')");
        TfrmRegNewUser f;
        QSignalSpy back(&f, &TLoginSubFrame::ShowTabIndex);
        fill(f, account, phone);
        EXPECT_EQ(f.msgCode, "135790");
        EXPECT_EQ(f.msgphone, phone);
        EXPECT_FALSE(f.btn_sendVercode->isEnabled());
        // Guards last(), which needs a non-empty list.
        ASSERT_FALSE(tickers().isEmpty());
        EXPECT_TRUE(tickers().last()->Active());

        f.btn_loginClick();
        EXPECT_EQ(boxes().last(), "注册成功！");
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.first().first().toInt(), 0);
        // The id is not known beforehand, so the local row is found by login name, and the id read
        // from it serves the checks that follow.
        const QString userId = scalar("SELECT user_id FROM tb_dict_operator WHERE login_name = ?", {account});
        ASSERT_FALSE(userId.isEmpty());
        EXPECT_EQ(scalar("SELECT user_pass FROM tb_dict_operator WHERE user_id = ?", {userId}), kDigest);
        EXPECT_EQ(scalar("SELECT user_phone FROM tb_dict_operator WHERE user_id = ?", {userId}), phone);
        EXPECT_EQ(platformDigest(account), kDigest);
        EXPECT_EQ(scalar("SELECT institution_id FROM tb_dict_operator WHERE user_id = ?", {userId}),
                  c.institution ? "I1" : "");
        // The first user of an installation without an institution gets the whole rights
        // catalogue; where an institution exists, a new user starts with none.
        EXPECT_EQ(rights(userId), c.institution ? 0 : AllRights().size());
        EXPECT_GE(count("SELECT COUNT(*) FROM tb_data_sync"), 1);   // journaled
    }
}

TEST_F(SignUpTest, AccountOnlyOnThePlatformIsCopiedWithItsDigest)
{
    exec("INSERT INTO tb_dict_institution (Institution_id, institution_code, institution_name) "
         "VALUES ('I1', 'C1', '阜通诊所')");
    // Differs from the digest of the password typed in fill(), so the check below can tell a copy
    // of the platform's digest from a hash of the form's password.
    const QString cloudDigest = GetSHA256Str("cloud777");
    const QJsonObject cloud{{"userId", "U2002"}, {"accountId", "U2002"}, {"account", "lisi88"},
                            {"accPhone", "13712345678"}, {"password", cloudDigest}, {"accName", "李四"},
                            {"accEmail", "lisi@clinic.test"}, {"createTime", "2025-03-01 09:00:00"}};
    QJsonArray accounts = sim().state().value("accounts").toArray();
    // Appended to the accounts already there, because the array handed to setState() is built from
    // the simulator's current one.
    accounts.append(cloud);
    ASSERT_TRUE(sim().setState({{"accounts", accounts}}));

    TfrmRegNewUser f;
    fill(f, "lisi88", "13712345678");
    f.btn_loginClick();
    // The whole list is compared, so this must be the only box; a success message after it would
    // fail the test.
    EXPECT_EQ(boxes(), QStringList{"你已注册过该账号，请执行密码重置操作找回密码！"});
    EXPECT_EQ(requestCount("/account/save"), 0);
    // The time is formatted in SQL so that it comes back as plain text, comparable with the
    // createTime given to the platform.
    const auto q = DataVisit()->OpenQuery(
        "SELECT user_pass, user_name, email, user_phone, institution_id, institution_code, "
        "DATE_FORMAT(create_time, '%Y-%m-%d %H:%i:%s') FROM tb_dict_operator WHERE user_id = 'U2002'");
    ASSERT_TRUE(q && q->next());
    EXPECT_EQ(q->value(0).toString(), cloudDigest);
    EXPECT_EQ(q->value(1).toString(), "李四");
    EXPECT_EQ(q->value(2).toString(), "lisi@clinic.test");
    EXPECT_EQ(q->value(3).toString(), "13712345678");
    EXPECT_EQ(q->value(4).toString(), "I1");
    EXPECT_EQ(q->value(5).toString(), "C1");
    EXPECT_EQ(q->value(6).toString(), "2025-03-01 09:00:00");
    // The installation has an institution: no rights come with the copy.
    EXPECT_EQ(rights("U2002"), 0);
}

TEST_F(SignUpTest, PlatformRefusalShowsItsTextAndWritesNothing)
{
    TfrmRegNewUser f;
    fill(f, "sun789", "13512345678");
    // Set after fill(), though only the save request is affected; asking for the code works as
    // usual.
    ASSERT_TRUE(sim().setSwitch("/account/save",
                                {{"reply", QJsonObject{{"code", "500"}, {"message", "该手机号已被冻结"}}}}));
    f.btn_loginClick();
    EXPECT_EQ(boxes(), QStringList{"注册失败！该手机号已被冻结"});
    // The fixture has no operators of its own, so a count over the whole table shows that nothing
    // was written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tb_dict_operator"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tb_sys_authority"), 0);
    // The user must be able to try again after a refusal, which the second click below relies on.
    EXPECT_TRUE(f.btn_login->isEnabled());

    ASSERT_TRUE(sim().setSwitch("/account/save", {{"refuse", true}}));
    RunConfig.RunMode = 1;
    f.btn_loginClick();
    // No answer means no text to append, so the message ends after the bare failure.
    EXPECT_EQ(boxes().last(), "注册失败！");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tb_dict_operator"), 0);
}

TEST_F(SignUpTest, CodeCountsOnlyForTheNumberItWasSentTo)
{
    TfrmRegNewUser f;
    fill(f, "wang123", "13912340001");
    // The right code stays in the field while the number changes from ...0001 to ...0009. The
    // frame compares it with the number remembered at sending and refuses by itself, before any
    // validation or save request goes out.
    f.edt_phone->setText("13912340009");
    f.btn_loginClick();
    EXPECT_TRUE(f.lbl_info->text().contains("请输入正确的验证码！")) << f.lbl_info->text().toStdString();
    EXPECT_EQ(requestCount("/sys/validateCode"), 0);
    EXPECT_EQ(requestCount("/account/save"), 0);
}

TEST_F(SignUpTest, AccountNameRuleAndCodeRefusal)
{
    struct Case { const char* account; const char* msg; };
    const Case cases[] = {
        {"", "请输入账号！"},
        {"abcdef", "账号必须同时包含字母和数字，4-18位！"},
        {"123456", "账号必须同时包含字母和数字，4-18位！"},
        {"abc123", "请输入手机号！"},   // accepted: the next check speaks
    };
    TfrmRegNewUser f;
    for (const Case& c : cases) {
        f.edt_user->setText(c.account);
        // With the phone empty, an accepted account name shows itself by the next message, the one
        // asking for a phone number.
        f.edt_phone->clear();
        f.btn_loginClick();
        EXPECT_TRUE(f.lbl_info->text().contains(QString::fromUtf8(c.msg))) << c.account;
    }

    // A refused code request shows the platform's text and leaves the button usable.
    ASSERT_TRUE(sim().setSwitch("/sys/sendMsgCode",
                                {{"reply", QJsonObject{{"code", "500"}, {"message", "发送过于频繁"}}}}));
    // A refused request must not start the countdown or leave a code behind, otherwise the user
    // would wait for an SMS that was never sent.
    f.edt_phone->setText("13912340001");
    f.btn_sendVercodeClick();
    EXPECT_TRUE(f.lbl_info->text().contains("发送过于频繁"));
    EXPECT_TRUE(f.btn_sendVercode->isEnabled());
    EXPECT_TRUE(f.msgCode.isEmpty());
}

TEST_F(SignUpTest, AgreementSwitchAndDocuments)
{
    TfrmRegNewUser f;
    // The agreement starts out accepted; each click flips it, and the login button follows.
    EXPECT_TRUE(f.img_check->On());
    f.img_checkClick();
    EXPECT_EQ(f.img_check->ImageIndex(), TRegCheck::GlyphOff);
    EXPECT_FALSE(f.btn_login->isEnabled());
    f.img_checkClick();
    EXPECT_TRUE(f.btn_login->isEnabled());

    QStringList shown;
    // The handler has to be registered before ShowPact(), as it runs while the dialog is open and
    // its return value closes it as cancelled. The cast relies on the class name given here.
    script().OnDialog("TfrmRegPact", [&](QDialog* d) {
        auto* pact = static_cast<TfrmRegPact*>(d);
        EXPECT_EQ(pact->document->status(), QPdfDocument::Status::Ready);
        EXPECT_GE(pact->document->pageCount(), 1);
        shown << QFileInfo(TfrmRegPact::PactFile(pact->Tag())).fileName()
              << pact->document->metaData(QPdfDocument::MetaDataField::Title).toString();
        return int(mrCancel);
    });
    f.ShowPact(1);
    f.ShowPact(0);
    // Each dialog adds a file name and then the title from inside the PDF, so a swapped or wrongly
    // named document shows up; tag 1 is the registration agreement, tag 0 the privacy statement.
    EXPECT_EQ(shown, (QStringList{"用户注册协议.pdf", "Qirun用户协议", "法律声明及隐私权政策.pdf", "法律声明及隐私权政策"}));
}

} // namespace
