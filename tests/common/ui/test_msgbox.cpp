// The house message box: results of each button, layouts, icons, texts, and
// the road through the modal host that tests script.
#include "CommUiStyle.h"
#include "ReadableText.h"
#include "uModalScript.h"
#include "ufrmMsgBox.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// One row of the result table: the button setting passed to ShowMsgBox, the way the box is closed,
// and the value the caller must get back.
struct ButtonCase {
    int buttons;
    const char* click;   // object name of the button clicked, or "esc"
    int expected;
};

class MsgBoxResult : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(MsgBoxResult, ShowMsgBoxReturnsTheResultOfTheClickedButton)
{
    const ButtonCase c = GetParam();
    TModalScript script;
    // With this flag the script hands the real box to the OnDialog handler. Otherwise it answers
    // from its own queue, and the buttons would not be exercised at all.
    script.ShowRealMsgBoxes = true;
    QString shownCaption;
    script.OnDialog("TfrmMsgBox", [&](QDialog* dlg) {
        shownCaption = dlg->findChild<QLabel*>("lbl_title")->text();
        if (QString(c.click) == "esc")
            QTest::keyClick(dlg, Qt::Key_Escape);
        else
            EXPECT_TRUE(ClickButton(dlg, c.click)) << c.click;
        // The handler's return value becomes the result of ShowMsgBox, so passing on the dialog's
        // own result lets the clicked button decide it.
        return dlg->result();
    });
    const int r = ShowMsgBox("确定要删除该项目？", "操作提示", c.buttons, miQuestion);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(shownCaption, "操作提示");
    // A box shown for real is recorded twice, once as a dialog and once as a message.
    ASSERT_EQ(script.Dialogs, QStringList{"TfrmMsgBox"});
    EXPECT_EQ(script.Messages.size(), 1);
}

// Only the setting 2 gives a question. With 0, 1 or 7 the box has one button, and even 确定 returns
// mrCancel, so callers can't test for mrYes after a plain notice. In a question the close button
// returns mrNo, while 否 and Esc return mrCancel; a caller that tells refusals apart must expect
// both.
INSTANTIATE_TEST_SUITE_P(
    AllButtons, MsgBoxResult,
    ::testing::Values(ButtonCase{2, "btn_yes", mrYes},     // 是: the only consent
                      ButtonCase{2, "btn_no", mrCancel},   // 否 closes the form: 2
                      ButtonCase{2, "btn_close", mrNo},
                      ButtonCase{2, "esc", mrCancel},      // closed by the system
                      ButtonCase{1, "btn_yes", mrCancel},  // 确定
                      ButtonCase{1, "btn_close", mrCancel},
                      ButtonCase{0, "btn_yes", mrCancel},
                      ButtonCase{7, "btn_close", mrCancel}));

TEST(MsgBox, OneButtonBoxShowsOnly确定CentredUnderTheMessage)
{
    // Every value tried here other than mbYesNo falls back to the one-button layout, including 0
    // and 3.
    for (int buttons : {0, 1, 3}) {
        TfrmMsgBox box;
        box.Prepare("收费完成！", "操作提示", buttons, miPrompt);
        box.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box.size(), QSize(504, 212));
        EXPECT_FALSE(box.btn_no->isVisible());
        EXPECT_EQ(box.btn_yes->text(), "确定");
        // The button's middle is at x = 202 + 40 = 242. The two buttons of a question share that
        // middle, since they span 133 to 351.
        EXPECT_EQ(box.btn_yes->geometry(), QRect(202, 146, 80, 30)) << buttons;
    }
}

TEST(MsgBox, QuestionBoxShows是And否SideBySide)
{
    TfrmMsgBox box;
    box.Prepare("处方已修改，是否保存修改？", "操作提示", mbYesNo, miQuestion);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.btn_yes->text(), "是");
    EXPECT_EQ(box.btn_no->text(), "否");
    EXPECT_EQ(box.btn_yes->geometry(), QRect(133, 146, 80, 30));
    EXPECT_EQ(box.btn_no->geometry(), QRect(271, 146, 80, 30));
    // The same box can be refilled as a one-button box.
    box.Prepare("x", "提示", mbOk, miInfo);
    // The box is already visible when it is refilled, so Prepare has to hide 否 and move the other
    // button from x = 133 back to 202 by itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.btn_no->isVisible());
    EXPECT_EQ(box.btn_yes->geometry().x(), 202);
}

// A pixel of the box as drawn.
QColor pixelAt(QWidget* box, QWidget* w, QPoint at)
{
    // grab draws the box with all its children into one picture, and mapTo turns the point inside
    // w into a point of that picture. The two agree as long as one logical pixel is one device
    // pixel.
    return box->grab().toImage().pixelColor(w->mapTo(box, at));
}

TEST(MsgBox, 是And否AreToldApartAndTheBoxHasAnEdge)
{
    TfrmMsgBox box;
    box.Prepare("确定要删除该项目？", "操作提示", mbYesNo, miQuestion);
    box.show();
    QCoreApplication::processEvents();
    // Inside each button, clear of its caption: 是 filled, 否 white.
    const QColor yes = pixelAt(&box, box.btn_yes, QPoint(6, 15));
    const QColor no = pixelAt(&box, box.btn_no, QPoint(6, 15));
    EXPECT_EQ(yes, housestyle::ButtonFill);
    EXPECT_EQ(no, QColor(Qt::white));
    EXPECT_GE(ContrastRatio(yes, no), 2.5);
    // 否's caption is readable on its white fill.
    box.btn_no->ensurePolished();
    // The colour comes from the palette because the pixels of a drawn caption are blended with the
    // fill. The style may set that palette only when it polishes the button, hence the call
    // before.
    EXPECT_GE(ContrastRatio(box.btn_no->palette().color(QPalette::ButtonText), no), 4.5);
    // The edge on every side, below the title bar too.
    const QImage img = box.grab().toImage();
    // The box is 504 by 212, so 503 and 211 are its last column and row. The last point lies on
    // the top row, across the title bar.
    for (const QPoint p : {QPoint(0, 100), QPoint(503, 100), QPoint(250, 211), QPoint(250, 0)})
        EXPECT_EQ(img.pixelColor(p), housestyle::DialogEdge) << p.x() << "," << p.y();
    // One pixel further in, the background must already begin, so the edge is exactly one pixel
    // wide here.
    EXPECT_EQ(img.pixelColor(1, 100), housestyle::FormBackground);
    // The message itself is readable on the box.
    EXPECT_GE(ContrastRatio(box.mmo_msg->palette().color(QPalette::Text), housestyle::FormBackground), 4.5);
}

TEST(MsgBox, TheKeyboardFocusShowsOnTheButtons)
{
    TfrmMsgBox box;
    box.Prepare("确定要删除该项目？", "操作提示", mbYesNo, miQuestion);
    box.show();
    QCoreApplication::processEvents();
    for (QPushButton* b : {box.btn_yes, box.btn_no}) {
        // The focus goes to the other button first, so that this one can be sampled without it.
        // The same pixel is read before and after, which also rules out a frame that is drawn all
        // the time.
        QPushButton* other = b == box.btn_yes ? box.btn_no : box.btn_yes;
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QColor unfocused = pixelAt(&box, b, QPoint(1, 15));
        b->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QColor focused = pixelAt(&box, b, QPoint(1, 15));
        EXPECT_EQ(focused, housestyle::FocusFrame) << b->objectName().toStdString();
        EXPECT_NE(unfocused, focused) << b->objectName().toStdString();
    }
}

// Icons 1 and 2 have their own glyphs. 0, 3 and the unknown value -1 share glyph 90, so an
// unexpected icon value still gets a picture. Prepare alone sets the icon, and the box need not be
// shown.
TEST(MsgBox, IconsByValue)
{
    struct {
        int icon, glyph;
        QColor color;
    } cases[] = {{1, 87, QColor(0xFF, 0x40, 0x40)}, {2, 89, QColor(0x00, 0x80, 0xFF)},
                 {0, 90, QColor(0x00, 0x80, 0xFF)}, {3, 90, QColor(0x00, 0x80, 0xFF)},
                 {-1, 90, QColor(0x00, 0x80, 0xFF)}};
    for (const auto& c : cases) {
        TfrmMsgBox box;
        box.Prepare("m", "c", mbOk, c.icon);
        EXPECT_EQ(box.img_msg->Glyph(), c.glyph) << c.icon;
        EXPECT_EQ(box.img_msg->GlyphColor(), c.color) << c.icon;
    }
}

TEST(MsgBox, CarriageReturnStartsASecondCentredLine)
{
    TfrmMsgBox box;
    box.Prepare("参数设置保存成功\r您现在就重新启动吗？", "操作提示", mbYesNo, miQuestion);
    QTextDocument* doc = box.mmo_msg->document();
    ASSERT_EQ(doc->blockCount(), 2);
    EXPECT_EQ(doc->firstBlock().text(), "参数设置保存成功");
    EXPECT_EQ(doc->lastBlock().text(), "您现在就重新启动吗？");
    // Alignment belongs to each text block, so the second line has to be centred in its own right.
    // The mask drops any vertical flags before the comparison.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(box.mmo_msg->isReadOnly());
}

TEST(MsgBox, LongMessageKeepsTheBoxSizeAndScrollsItsText)
{
    // The forty sentences hold no line break, so the height comes from wrapping alone.
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QString("第%1行：连接失败，请检查数据库是否启动或连接参数是否正确！").arg(i);
    TfrmMsgBox box;
    box.Prepare(longText, "操作提示", mbOk, miError);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.size(), QSize(504, 212));
    // The whole text must still be in the box, not a shortened one. A scroll range above zero then
    // shows that it is taller than the visible area.
    EXPECT_EQ(box.mmo_msg->toPlainText(), longText);
    EXPECT_GT(box.mmo_msg->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.btn_yes->geometry(), QRect(202, 146, 80, 30));
}

TEST(MsgBox, DraggingTheTitleBarMovesTheBox)
{
    TfrmMsgBox box;
    box.Prepare("m", "c", mbOk, miInfo);
    box.show();
    QCoreApplication::processEvents();
    box.move(100, 100);
    // The position is read back and not assumed to be (100, 100), as the window system may have
    // the last word on it.
    const QPoint start = box.pos();
    QWidget* bar = box.pnlrzpnl2;
    const QPoint local(60, 10);
    const QPoint global = bar->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    const QPoint delta(37, 21);
    // As in a real drag, a move names no button that caused it but lists the left one as held. The
    // local point can include the full delta because the title bar has not moved yet.
    QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_EQ(box.pos(), start + delta);
    // A move without the button held does nothing.
    QMouseEvent hover(QEvent::MouseMove, local, global + 2 * delta, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &hover);
    // The hover point lies two deltas from the press, so a drag that had not ended with the
    // release would have carried the box on to that place.
    EXPECT_EQ(box.pos(), start + delta);
}

// Queued answers are used up in order, and once the queue is empty each box is answered with
// mrYes. This holds for one-button boxes too, where the real box would return mrCancel.
TEST(ModalScript, AnswersInOrderThen是AndRecordsEveryBox)
{
    TModalScript script;
    script.Answer(mrNo);
    EXPECT_EQ(ShowMsgBox("a", "操作提示", mbYesNo, miQuestion), mrNo);
    EXPECT_EQ(ShowMsgBox("b", "提示", mbOk, miError), mrYes);
    ASSERT_EQ(script.Messages.size(), 2);
    EXPECT_EQ(script.MessageTexts(), (QStringList{"a", "b"}));
    EXPECT_EQ(script.Messages[1].Caption, "提示");
    EXPECT_EQ(script.Messages[1].Buttons, mbOk);
    EXPECT_EQ(script.Messages[1].Icon, miError);
}

// The script's destructor takes its host away again. With none installed, both calls return at
// once with mrCancel and nothing is shown, so a question is never taken as agreed to and no test
// hangs on a box. The test relies on no other host being left in place.
TEST(ModalScript, WithoutAHostQuestionsAreRefused)
{
    { TModalScript script; }   // installs and restores
    EXPECT_EQ(ShowMsgBox("确定要删除该项目？", "操作提示", mbYesNo, miQuestion), mrCancel);
    TfrmMsgBox box;
    EXPECT_EQ(ExecModal(&box), mrCancel);
    EXPECT_FALSE(box.isVisible());
}

TEST(ModalScript, FormsWithoutHandlerAreNotShownAndFilePickersAnswerFromTheQueue)
{
    TModalScript script;
    // Only one file name is queued. The open picker uses it up, and the save picker then returns
    // an empty string, the same as when nothing is chosen.
    script.AnswerFile("/tmp/a.png");
    TfrmMsgBox box;
    EXPECT_EQ(ExecModal(&box), mrCancel);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(script.Dialogs, QStringList{"TfrmMsgBox"});
    EXPECT_EQ(SelectOpenFileName(nullptr, "选择图片", {}, "*.png"), "/tmp/a.png");
    EXPECT_EQ(SelectSaveFileName(nullptr, "保存"), QString());
    // Open and save calls are recorded in one list, in the order they were made.
    ASSERT_EQ(script.FileCalls.size(), 2);
    EXPECT_EQ(script.FileCalls[0].Filter, "*.png");
    EXPECT_EQ(script.FileCalls[1].Kind, "save");
}

} // namespace
