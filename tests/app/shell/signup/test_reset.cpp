// The three ways of the password reset: SMS code, mailed code, security
// questions.
#include "ForgetPassWord.h"
#include "ForgetPassWord_issue.h"
#include "ForgetPassWord_mail.h"
#include "SignupTestEnv.h"

#include "ReadableText.h"
#include "commfun.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace signuptest;

namespace {

// Runs the three password-reset frames against a simulated platform and a local database, and
// after each submit looks at both places where the password digest is kept. SetUp gives both
// stores the same account with the old digest, prepare() fills a frame until only Submit() is
// left, and the tests then submit it or first spoil one input. Successful resets must change the
// platform and the local row; refused ones must leave the local digest as it was. The frames find
// their account through the global RunConfig, so it has to be set before init().
const QString kOld = GetSHA256Str(QStringLiteral("old12345"));
const QString kNew = GetSHA256Str(QStringLiteral("new12345"));

// Carries the two local accounts, the matching platform accounts and the helpers; the second
// account shows that a reset touches no neighbour and that another account's number or address is
// refused.
class ResetTest : public SignupTest {
protected:
    void SetUp() override
    {
        SignupTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The account of the platform's fixture (U1001, zhangsan), locally
        // in an institution; before sign-in RunConfig knows no institution.
        exec("INSERT INTO tb_dict_operator (user_id, login_name, user_phone, email, user_pass, institution_id) "
             "VALUES ('U1001', 'zhangsan', '13800138000', 'zhangsan@clinic.test', ?, 'I1'), "
             "('U3003', 'wangwu', '13600000000', 'wangwu@clinic.test', ?, 'I1')",
             {kOld, kOld});
        // Qt's JSON values are copies: the changed object must go back into the array, and the
        // array back through setState(), before the simulator sees the old digest.
        QJsonArray accounts = sim().state().value("accounts").toArray();
        QJsonObject a = accounts.at(0).toObject();
        a["password"] = kOld;
        accounts[0] = a;
        accounts.append(QJsonObject{{"userId", "U3003"}, {"account", "wangwu"}, {"accPhone", "13600000000"},
                                    {"password", kOld}});
        // 112233 is the SMS code and 4821 the mailed code that the tests below type or expect.
        ASSERT_TRUE(sim().setState({{"accounts", accounts}, {"smsNextCode", "112233"}, {"verificationCode", "4821"}}));
        // The second answer is stored with blanks around it while the tests type it without, so
        // the stored side has to be trimmed too.
        exec("INSERT INTO tb_user_encrypted (user_issue_id, issue_one, issue_tow, issue_three, answer_one, "
             "answer_tow, answer_three) VALUES ('U1001', ?, ?, ?, ?, ?, ?)",
             {EncryptStr("您的小学老师叫什么"), EncryptStr("您的母亲叫什么"), EncryptStr("您的宠物叫什么"),
              EncryptStr("王老师"), EncryptStr(" 李梅 "), EncryptStr("Anna")});
        // Nobody is signed in during a reset; this name alone tells the frames whose password is
        // meant.
        RunConfig.NowDoctor_loginName = QStringLiteral("zhangsan");
    }

    QString localDigest(const QString& userId = "U1001")
    {
        return scalar("SELECT user_pass FROM tb_dict_operator WHERE user_id = ?", {userId});
    }
    // Fills both fields alike, so the pair can fail only on a rule such as length; the default
    // text is the one behind kNew.
    static void setPasswords(TForgetFrameBase& f, const QString& pwd = "new12345")
    {
        f.edt_pwd->setText(pwd);
        f.edt_Repwd->setText(pwd);
    }
    static bool infoSays(const QLabel* l, const QString& msg)
    {
        // The frames are never shown, so isVisible() would be false for each label; isVisibleTo()
        // asks only whether the label itself is hidden inside its parent.
        return l->isVisibleTo(l->parentWidget()) && l->text().contains(msg);
    }

    // A frame of each way, filled up to the submit.
    std::unique_ptr<TForgetFrameBase> prepare(int way)
    {
        // The code must be requested before it is read: the click fills msgcode, which is then
        // typed back as the user would do.
        if (way == 0) {
            auto f = std::make_unique<TfrmForgetPassWord>();
            f->init();
            f->edt_phone->setText("13800138000");
            f->btn_sendVercodeClick();
            f->edt_vcode->setText(f->msgcode);
            setPasswords(*f);
            return f;
        }
        if (way == 1) {
            auto f = std::make_unique<TfrmForgetPassWord_mail>();
            f->init();
            f->edt_mail->setText("zhangsan@clinic.test");
            f->btn_sendVercodeClick();
            // Same order as for SMS: res_ver holds the mailed code only after the click.
            f->edt_vcode->setText(f->res_ver);
            setPasswords(*f);
            return f;
        }
        auto f = std::make_unique<TfrmForgetPassWord_issue>();
        f->init();
        // Blanks around the first and third answers check that typed text is trimmed, the
        // counterpart of the padded answer in the table.
        f->edt_answer_one->setText("王老师 ");
        f->edt_answer_tow->setText("李梅");
        f->edt_answer_three->setText(" Anna");
        setPasswords(*f);
        return f;
    }
};

// Indexed by the way number that prepare() takes; the order must match its branches.
const char* const kWays[] = {"SMS", "mail", "questions"};

TEST_F(ResetTest, EachWayChangesThePlatformThenTheLocalRow)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(kWays[way]);
        RunConfig.RunMode = 1;
        // The previous round left the new digest here; without putting the old one back, a way
        // that never writes the local row would still pass.
        exec("UPDATE tb_dict_operator SET user_pass = ? WHERE user_id = 'U1001'", {kOld});
        auto f = prepare(way);
        // A spy records only what is emitted after it is made, so it has to stand before Submit().
        QSignalSpy back(f.get(), &TLoginSubFrame::ShowTabIndex);
        f->Submit();
        EXPECT_EQ(boxes().last(), "重置密码成功，请使用新密码登录！");
        EXPECT_EQ(platformDigest("zhangsan"), kNew);
        // Found by user id although the row's institution is not RunConfig's.
        EXPECT_EQ(localDigest(), kNew);
        EXPECT_EQ(localDigest("U3003"), kOld);
        // Asserted rather than expected, because first() below needs an entry in the list.
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.first().first().toInt(), 0);
        const QJsonObject body =
            QJsonDocument::fromJson(sim().requests("/account/update").last().toObject().value("body").toString().toUtf8())
                .object();
        EXPECT_EQ(body.value("accountId").toString(), "U1001");
        // The question way has no code to send, so the field must be absent there and present for
        // the two others.
        EXPECT_EQ(body.contains("verifyCode"), way != 2);
    }
    // Three rounds, one mail: the SMS and question ways must not send any.
    ASSERT_EQ(sim().mails().size(), 1);
    EXPECT_TRUE(QJsonDocument(sim().mails().at(0).toObject()).toJson().contains("zhangsan@clinic.test"));
}

TEST_F(ResetTest, EveryWayTakesOnlyThePasswordsKeys)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(kWays[way]);
        auto f = prepare(way);
        // Real key events are needed, as setText() would bring no key for the frame to judge.
        // Clearing first leaves just what got through: typing a1% yields a1, and the label
        // explains the missing sign.
        for (QLineEdit* e : {f->edt_pwd, f->edt_Repwd}) {
            e->clear();
            QTest::keyClicks(e, "a1%");
            EXPECT_EQ(e->text(), "a1");
            EXPECT_TRUE(infoSays(f->lbl_info, "密码只支持大小写字母、数字"));
        }
    }
}

TEST_F(ResetTest, SilentOrRefusingPlatformKeepsTheOldPassword)
{
    struct Case { QJsonObject sw; const char* box; };
    // A refused request brings no text, so the box shows the bare failure; an answer with code 500
    // has its message appended to it.
    const Case cases[] = {
        {{{"refuse", true}}, "密码重置失败！"},
        {{{"reply", QJsonObject{{"code", "500"}, {"message", "账号已冻结"}}}}, "密码重置失败！账号已冻结"},
    };
    for (const Case& c : cases)
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(std::string(kWays[way]) + " " + c.box);
            RunConfig.RunMode = 1;
            // The switch of the round before is lifted while the frame is filled and set again
            // just before Submit(), so only the password update meets the trouble.
            ASSERT_TRUE(sim().clearSwitch("/account/update"));
            auto f = prepare(way);
            QSignalSpy back(f.get(), &TLoginSubFrame::ShowTabIndex);
            ASSERT_TRUE(sim().setSwitch("/account/update", c.sw));
            f->Submit();
            EXPECT_EQ(boxes().last(), QString::fromUtf8(c.box));
            EXPECT_EQ(localDigest(), kOld);
            // No signal means the user stays on the reset frame and can try again.
            EXPECT_EQ(back.count(), 0);
        }
}

TEST_F(ResetTest, SmsWayTakesOnlyTheAccountsOwnNumber)
{
    struct Case { const char* phone; const char* msg; };
    const Case cases[] = {
        {"13600000000", "您输入的手机号码不正确，请重输！"},   // another local account's number
        {"13700000000", "您输入的手机号码不正确，请重输！"},   // nobody's number
        {"", "请输入手机号！"},
        {"12800138000", "请输入正确的手机号！"},
    };
    // One frame serves all the cases, so each Submit() has to replace the message left by the one
    // before.
    TfrmForgetPassWord f;
    f.init();
    for (const Case& c : cases) {
        f.edt_phone->setText(c.phone);
        // No code was ever requested here, yet the messages expected are about the phone: the
        // number is judged before the code.
        f.edt_vcode->setText("112233");
        setPasswords(f);
        f.Submit();
        EXPECT_TRUE(infoSays(f.lbl_info, QString::fromUtf8(c.msg))) << c.phone << " " << f.lbl_info->text().toStdString();
    }
    // The platform's number for the account must agree as well.
    QJsonArray accounts = sim().state().value("accounts").toArray();
    QJsonObject a = accounts.at(0).toObject();
    a["accPhone"] = "13800138999";
    accounts[0] = a;
    ASSERT_TRUE(sim().setState({{"accounts", accounts}}));
    // The local row still holds 13800138000, but the platform now has 13800138999, so a match on
    // the local side alone is not enough.
    f.edt_phone->setText("13800138000");
    f.Submit();
    EXPECT_TRUE(infoSays(f.lbl_info, "您输入的手机号码不正确，请重输！"));
    EXPECT_EQ(requestCount("/account/update"), 0);
    EXPECT_EQ(localDigest(), kOld);
}

TEST_F(ResetTest, MailedCodeCountsOnlyForItsAddress)
{
    TfrmForgetPassWord_mail f;
    f.init();
    f.edt_mail->setText("zhangsan@clinic.test");
    f.btn_sendVercodeClick();
    EXPECT_EQ(f.res_ver, "4821");
    EXPECT_EQ(f.res_mail, "zhangsan@clinic.test");
    EXPECT_FALSE(f.btn_sendVercode->isEnabled());
    // The note that the code went out can be read.
    EXPECT_TRUE(f.lbl_info->isVisibleTo(&f));
    EXPECT_GE(LabelContrast(f.lbl_info), 4.5);
    // The account's address changes after the code was sent.
    exec("UPDATE tb_dict_operator SET email = 'zs@clinic.test' WHERE user_id = 'U1001'");
    // The typed address now equals the one in the database and the code is the one sent, so the
    // refusal can come only from the address remembered in res_mail.
    f.edt_mail->setText("zs@clinic.test");
    f.edt_vcode->setText("4821");
    setPasswords(f);
    f.Submit();
    EXPECT_TRUE(infoSays(f.lbl_info, "验证码不正确！"));

    struct Case { const char* mail; const char* msg; };
    const Case cases[] = {
        {"", "请输入邮箱地址！"},
        {"not-an-address", "您输入的邮箱地址不正确，请重输！"},
        {"nobody@clinic.test", "您输入的邮箱不存在，请重输！"},
        {"wangwu@clinic.test", "您输入的邮箱不正确，请重输！"},
    };
    // The cases climb through CheckMail(): empty, malformed, unknown to the local table, and known
    // but belonging to another account.
    for (const Case& c : cases) {
        f.edt_mail->setText(c.mail);
        EXPECT_FALSE(f.CheckMail()) << c.mail;
        EXPECT_TRUE(infoSays(f.lbl_info, QString::fromUtf8(c.msg))) << c.mail;
    }
    // Still the one mail from the first click; neither Submit() nor CheckMail() sends another.
    EXPECT_EQ(sim().mails().size(), 1);
    EXPECT_EQ(localDigest(), kOld);
}

TEST_F(ResetTest, TheMailGoesWhileTheWindowKeepsWorking)
{
    // A mail server that takes the connection and says nothing for 800 ms.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname() then reads it back
    // for the SMTP setting.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Accepting and then staying silent makes the mail client wait for a greeting that never
    // comes. accept() blocks until a connection arrives, so the join below depends on the click
    // really connecting.
    std::thread server([listener] {
        const int c = ::accept(listener, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (c >= 0)
            ::close(c);
    });
    RunConfig.SMTP_Port = ntohs(addr.sin_port);

    TfrmForgetPassWord_mail f;
    f.init();
    f.edt_mail->setText("zhangsan@clinic.test");
    int ticks = 0;
    bool waitingShown = false;
    QTimer ticker;
    // This runs only if events are handled while btn_sendVercodeClick() has not yet returned,
    // which is what the test is after. The waiting text is sampled here because the failure
    // message has replaced it by the end.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        waitingShown = waitingShown || infoSays(f.lbl_info, "正在加载中，请稍候......");
    });
    ticker.start(20);
    // Counted beforehand so that just the boxes raised by this click are compared.
    const auto boxes = script().MessageTexts().size();
    QElapsedTimer t;
    t.start();
    f.btn_sendVercodeClick();
    const qint64 took = t.elapsed();
    ticker.stop();
    server.join();
    ::close(listener);

    // The limits leave slack for timing: 700 of the 800 ms, and 10 ticks where a 20 ms timer could
    // give about 40.
    EXPECT_GE(took, 700);
    EXPECT_GE(ticks, 10) << "the window thread waited in the mail call";
    EXPECT_TRUE(waitingShown);
    EXPECT_TRUE(infoSays(f.lbl_info, "发送失败！"));
    EXPECT_EQ(script().MessageTexts().size(), boxes + 1); // what the mail met
    // A failed mail must not leave an address that a code could later be matched against.
    EXPECT_TRUE(f.res_mail.isEmpty());
}

TEST_F(ResetTest, QuestionsShowTheAccountsQuestionsAndCompareTrimmedAnswers)
{
    TfrmForgetPassWord_issue f;
    f.init();
    EXPECT_EQ(f.edt_user->text(), "zhangsan");
    EXPECT_EQ(f.lbl_issue_one->text(), "问题一:您的小学老师叫什么");
    EXPECT_EQ(f.lbl_issue_three->text(), "问题三:您的宠物叫什么");

    // Letter case counts.
    f.edt_answer_one->setText("王老师");
    f.edt_answer_tow->setText("李梅");
    f.edt_answer_three->setText("anna");
    setPasswords(f);
    f.Submit();
    ASSERT_FALSE(script().Messages.isEmpty());
    EXPECT_EQ(script().Messages.last().Msg, "问题答案不正确，请检查重新填写答案！");
    EXPECT_EQ(script().Messages.last().Icon, 1);

    // The new password follows the same rules as the other ways.
    f.edt_answer_three->setText("Anna");
    // With the answers now right, the check moves on to the password, and two characters are under
    // the minimum of six.
    setPasswords(f, "n1");
    f.Submit();
    EXPECT_TRUE(infoSays(f.lbl_info, "密码长度太短（6-18位）"));
    // The short password is still in place, yet the blank answer is reported: empty answers are
    // looked for before the password rules.
    f.edt_answer_tow->clear();
    f.Submit();
    EXPECT_TRUE(infoSays(f.lbl_info, "请输入问题二答案！"));
    EXPECT_EQ(requestCount("/account/update"), 0);
    EXPECT_EQ(localDigest(), kOld);
}

// The platform is changed first and the local row second, so a missing row is noticed only after
// the platform has accepted. The result tells this apart as LocalFailed, and the new digest stays
// on the platform.
TEST_F(ResetTest, AcceptedPasswordWithoutALocalRowIsReportedAsAFailure)
{
    exec("DELETE FROM tb_dict_operator WHERE user_id = 'U1001'");
    // An update that matches no row counts as a failure, not as nothing to do.
    EXPECT_FALSE(UpdateLocalPassword("U1001", kNew));
    EXPECT_EQ(FinishPasswordReset("zhangsan", "U1001", "new12345", QString(), QString(), "重置密码失败！"),
              TResetResult::LocalFailed);
    EXPECT_EQ(boxes().last(), "重置密码失败！");
    EXPECT_EQ(platformDigest("zhangsan"), kNew);
}

} // namespace
