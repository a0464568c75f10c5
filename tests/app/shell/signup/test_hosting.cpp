// The sign-in window hosts the frames on its last page and takes them back
// to the sign-in page.
#include "ForgetPassWord.h"
#include "RegNewUser.h"
#include "SignupTestEnv.h"
#include "ufrmLogin.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace signuptest;

namespace {

class HostingTest : public SignupTest {
protected:
    void SetUp() override
    {
        SignupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        RunConfig.appPath = dir.path() + QStringLiteral("/");   // its Config.ini
        RunConfig.DBServerIP = QStringLiteral("203.0.113.7");
    }
    QTemporaryDir dir;
};

TEST_F(HostingTest, SignUpAndResetFramesComeAndGoBack)
{
    exec("INSERT INTO tb_dict_operator (user_id, login_name, user_phone, institution_id) "
         "VALUES ('U1001', 'zhangsan', '13800138000', 'I1')");
    TfrmLogin login;
    Delay(120);
    login.btn_reg->click();
    auto* reg = qobject_cast<TfrmRegNewUser*>(login.SubFrame("TfrmRegNewUser"));
    ASSERT_TRUE(reg);
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 3);
    reg->btn_reg->click();
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 0);

    Delay(120);
    login.btn_forgetpwd->click();
    login.edt_findUser->setText("zhangsan");
    login.btn_next->click();
    ASSERT_EQ(login.scgpgcntrl1->currentIndex(), 2);
    EXPECT_FALSE(login.btn_phone->isHidden());
    login.btn_phone->click();
    auto* sms = qobject_cast<TfrmForgetPassWord*>(login.SubFrame("TfrmForgetPassWord"));
    ASSERT_TRUE(sms);
    EXPECT_TRUE(login.SubFrame("TfrmRegNewUser") == nullptr);
    EXPECT_EQ(sms->edt_user->text(), "zhangsan");
    sms->btn_reg->click();
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 0);
}

} // namespace
