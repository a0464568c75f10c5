// The sign-in window hosts the frames on its last page and takes them back
// to the sign-in page.
#include "ForgetPassWord.h"
#include "RegNewUser.h"
#include "SignupTestEnv.h"
#include "ufrmLogin.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

#include "RegPact.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace signuptest;

namespace {

// Gives each test a temporary application folder of its own, removed together with the fixture.
class HostingTest : public SignupTest {
protected:
    void SetUp() override
    {
        SignupTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the lines below would run on a half-prepared fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        // Has to follow the base SetUp, which clears RunConfig and sets appPath to the binary
        // folder.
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
    // Pages as these tests use them: 0 is sign-in, 1 asks for the account, 2 offers the ways to
    // reset and 3 hosts the frames.
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 3);
    // This is the frame's own btn_reg, which leads back to sign-in, while the window's button of
    // the same name opens the frame.
    reg->btn_reg->click();
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 0);

    Delay(120);
    login.btn_forgetpwd->click();
    login.edt_findUser->setText("zhangsan");
    login.btn_next->click();
    ASSERT_EQ(login.scgpgcntrl1->currentIndex(), 2);
    // The window is never shown in this test, so isVisible() would be false for every child;
    // isHidden() tells whether the button itself was hidden.
    EXPECT_FALSE(login.btn_phone->isHidden());
    login.btn_phone->click();
    auto* sms = qobject_cast<TfrmForgetPassWord*>(login.SubFrame("TfrmForgetPassWord"));
    ASSERT_TRUE(sms);
    // Opening the reset frame must also have removed the sign-up frame, not just covered it.
    EXPECT_TRUE(login.SubFrame("TfrmRegNewUser") == nullptr);
    EXPECT_EQ(sms->edt_user->text(), "zhangsan");
    sms->btn_reg->click();
    EXPECT_EQ(login.scgpgcntrl1->currentIndex(), 0);
}

// Each hosted frame, as the sign-in window shows it: a title, fields that
// keep their distance from the right edge, a main button as high as the
// sign-in page's, every control inside the frame and no text cut.
TEST_F(HostingTest, FramesHaveATitleAndStayInsideTheWindow)
{
    exec("INSERT INTO tb_dict_operator (user_id, login_name, user_phone, email, institution_id) "
         "VALUES ('U1001', 'zhangsan', '13800138000', 'z@clinic.test', 'I1')");
    TfrmLogin login;
    login.show();
    struct Way {
        const char* frame;
        // A pointer to member lets the table name a button without a window; login.*way.button
        // picks the real one in the loop.
        QPushButton* TfrmLogin::*button; // null: the sign-up link of page 0
        const char* title;
    };
    const Way ways[] = {{"TfrmRegNewUser", nullptr, "新用户注册"},
                        {"TfrmForgetPassWord", &TfrmLogin::btn_phone, "找回密码 - 手机验证"},
                        {"TfrmForgetPassWord_mail", &TfrmLogin::btn_mail, "找回密码 - 邮箱验证"},
                        {"TfrmForgetPassWord_issue", &TfrmLogin::btn_issue, "找回密码 - 密保问题"}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.frame);
        Delay(120);
        if (!way.button) {
            login.btn_reg->click();
        } else {
            login.ShowTabIndex(1);
            login.edt_findUser->setText("zhangsan");
            login.btn_next->click();
            ASSERT_EQ(login.scgpgcntrl1->currentIndex(), 2);
            (login.*way.button)->click();
        }
        QWidget* frame = login.SubFrame(way.frame);
        ASSERT_TRUE(frame);
        // Pending show and layout events must be handled first, or the geometry read below could
        // be stale.
        QApplication::processEvents();
        ASSERT_TRUE(frame->isVisible());
        auto* title = frame->findChild<QLabel*>("lbl_frameTitle");
        ASSERT_TRUE(title);
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->text(), QString::fromUtf8(way.title));

        const QRect inside = frame->rect();
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            // Children inside a line edit are placed by the edit itself, over its own area, so the
            // margin and text rules don't apply to them.
            if (!w->isVisible() || w->parentWidget()->inherits("QLineEdit"))
                continue;
            // A widget's own geometry is relative to its direct parent, so nested controls are
            // mapped to the frame before comparing.
            const QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString() << " " << r.x() << "," << r.y()
                                            << " " << r.width() << "x" << r.height();
            // QRect::right() is left + width - 1 on both sides, so the offsets cancel: in a frame
            // 400 wide, right is 399, and a margin of 20 would allow a field to reach 379.
            if (qobject_cast<QLineEdit*>(w))
                EXPECT_LE(r.right(), inside.right() - FrameSideMargin) << w->objectName().toStdString();
            // A label or button shows its whole text.
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty()) {
                // Wrapping labels are left out above because they may be narrower than their hint
                // and still show all their text.
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            }
        }
        auto* main = frame->findChild<QPushButton*>("btn_login");
        ASSERT_TRUE(main);
        EXPECT_GE(main->height(), FrameButtonHeight);
        EXPECT_GE(main->height(), login.btn_login->minimumHeight());
        // Each round must start from the sign-in page, where the sign-up link is.
        login.ShowTabIndex(0);
    }
}

// The sign-up frame's agreement switch is a check box that Tab reaches and
// Space toggles; the agreement viewer is no wider than the window and its
// page fits the view's width.
TEST_F(HostingTest, AgreementSwitchTakesTheKeyboardAndTheViewerFitsTheWindow)
{
    TfrmLogin login;
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    Delay(120);
    login.btn_reg->click();
    auto* reg = qobject_cast<TfrmRegNewUser*>(login.SubFrame("TfrmRegNewUser"));
    ASSERT_TRUE(reg);
    TRegCheck* check = reg->img_check;
    EXPECT_TRUE(check->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(check->On());
    check->setFocus();
    // The first press switches agreement off and must disable the main button; the second restores
    // both, so the test goes on with agreement given.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_FALSE(check->On());
    EXPECT_EQ(check->ImageIndex(), TRegCheck::GlyphOff);
    EXPECT_FALSE(reg->btn_login->isEnabled());
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->On());
    EXPECT_TRUE(reg->btn_login->isEnabled());

    // SetUp pointed appPath at the temporary folder, so this has to change before ShowPact opens
    // the viewer.
    RunConfig.appPath = testenv::binaryDir() + QStringLiteral("/"); // the agreements' data folder
    // The start values fail the checks at the end if the handler never runs; scrollRange starts at
    // -1 because 0 is the passing result.
    int viewerWidth = 0, pageWidth = 0, scrollRange = -1, pages = 0;
    script().OnDialog("TfrmRegPact", [&](QDialog* d) {
        auto* pact = static_cast<TfrmRegPact*>(d);
        QApplication::processEvents();
        pages = pact->document->pageCount();
        // Taken before the resize below, since a viewer already shrunk to 360 would say nothing
        // about the width it opens with.
        viewerWidth = pact->frameGeometry().width();
        // Narrower than any page at its natural size: the page still fits.
        pact->resize(360, pact->height());
        QApplication::processEvents();
        pageWidth = pact->pdfvwr1->viewport()->width();
        // A scroll bar maximum of 0 means there is nothing to scroll sideways, so the page is no
        // wider than the viewport.
        scrollRange = pact->pdfvwr1->horizontalScrollBar()->maximum();
        return int(mrCancel);
    });
    // The handler fills the locals by reference while this call runs, so they can be checked only
    // after it returns.
    reg->ShowPact(1);
    EXPECT_GE(pages, 1);
    EXPECT_GT(viewerWidth, 0);
    EXPECT_LE(viewerWidth, login.width());
    EXPECT_GT(pageWidth, 0);
    EXPECT_EQ(scrollRange, 0);
}

} // namespace

