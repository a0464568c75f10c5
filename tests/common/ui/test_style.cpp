// The house style: which controls each sweep reaches, the look of a styled
// field, and the input-error label.
#include "CommUiStyle.h"
#include "ReadableText.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds small forms, applies the style helpers and checks what came out: the property a sweep
// leaves on a control, pixels of the drawn form, the visibility and place of labels, and contrast
// ratios. The houseStyle property is how the tests tell a styled control from an untouched one,
// since an unset property reads as an empty text. Tests that look at pixels or geometry first show
// the form and let pending events run, because layout, focus and painting settle only then. Each
// test builds what it needs, so the order of the tests does not matter.
QString kindOf(const QWidget* w) { return w->property("houseStyle").toString(); }

// A form holding one control of every kind.
struct AllKindsForm {
    // Declared first because the initialisers below take its address as parent. It owns the
    // controls and deletes them with itself.
    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    QLineEdit* pass = new QLineEdit(&form);
    QPlainTextEdit* memo = new QPlainTextEdit(&form);
    QComboBox* list = new QComboBox(&form);
    QComboBox* comboEdit = new QComboBox(&form);
    QSpinBox* number = new QSpinBox(&form);
    QDateEdit* date = new QDateEdit(&form);
    QTimeEdit* time = new QTimeEdit(&form);
    AllKindsForm()
    {
        // The password field is of the same class as the plain edit, and the second combo box of
        // the same class as the first. Only the echo mode and the editable flag set them apart, so
        // a sweep has to look at these and not just at the class.
        pass->setEchoMode(QLineEdit::Password);
        comboEdit->setEditable(true);
    }
};

TEST(HouseStyle, EachSweepReachesOnlyItsOwnKind)
{
    struct {
        void (*sweep)(QWidget*);
        const char* kind;
    } const sweeps[] = {{StyleFormEdits, "edit"},        {StyleFormPasswordEdits, "password"},
                        {StyleFormMemos, "memo"},        {StyleFormComboBoxes, "combo"},
                        {StyleFormComboEdits, "comboedit"}, {StyleFormNumericEdits, "numeric"},
                        {StyleFormDateEdits, "date"},    {StyleFormTimeEdits, "time"}};
    for (const auto& s : sweeps) {
        // A new form for each sweep, so that marks left by an earlier one are not counted.
        AllKindsForm f;
        s.sweep(&f.form);
        QStringList styled;
        // The search is recursive and also visits the inner line edits of the combo box and the
        // spin boxes. A single hit therefore proves that these parts were left alone too.
        for (QWidget* w : f.form.findChildren<QWidget*>())
            if (!kindOf(w).isEmpty())
                styled << QString::fromLatin1(w->metaObject()->className()) + ":" + kindOf(w);
        // Stops here if the count is wrong, because first() below needs a list that is not empty.
        ASSERT_EQ(styled.size(), 1) << s.kind << " styled " << styled.join(",").toStdString();
        // The colon makes the whole kind count: "QComboBox:comboedit" ends with "edit" but not
        // with ":edit".
        EXPECT_TRUE(styled.first().endsWith(QString(":") + s.kind)) << styled.first().toStdString();
    }
    // The text parts inside a combo box and a spin box are never styled as edits.
    AllKindsForm f;
    StyleFormAll(&f.form);
    EXPECT_TRUE(kindOf(f.comboEdit->lineEdit()).isEmpty());
    EXPECT_EQ(kindOf(f.edit), "edit");
    EXPECT_EQ(kindOf(f.pass), "password");
    EXPECT_EQ(f.edit->font().pixelSize(), 13);
    // Qt returns a calendar widget only when the calendar popup is switched on, and AllKindsForm
    // leaves it off, so the sweep has to switch it on for this line to work.
    EXPECT_EQ(f.date->calendarWidget()->size(), QSize(250, 200));
}

TEST(HouseStyle, AFormWithoutThatKindIsLeftAlone)
{
    QWidget form;
    auto* label = new QLabel("x", &form);
    auto* edit = new QLineEdit(&form);
    StyleFormDateEdits(&form);
    StyleFormMemos(&form);
    EXPECT_TRUE(kindOf(label).isEmpty());
    EXPECT_TRUE(kindOf(edit).isEmpty());
}

// A pixel of a control as drawn on its form.
QColor pixelOf(QWidget* form, QWidget* w, QPoint at)
{
    // The whole form is drawn, not just the control, so that whatever lies behind a translucent
    // field takes part in the colour.
    const QImage img = form->grab().toImage();
    // The point is relative to the control while the image covers the form, hence the mapping.
    return img.pixelColor(w->mapTo(form, at));
}

TEST(HouseStyle, FieldsAreWhiteAndDisabledFieldsLightGrey)
{
    QWidget form;
    // Black adds nothing when a translucent fill is blended over it, so the visible colour is
    // simply the fill scaled by its opacity. The selector names the form, which keeps the black
    // off the edits.
    form.setStyleSheet("QWidget#host { background: #000000; }");
    form.setObjectName("host");
    form.setAttribute(Qt::WA_StyledBackground);
    auto* l = new QVBoxLayout(&form);
    auto* on = new QLineEdit(&form);
    auto* off = new QLineEdit(&form);
    l->addWidget(on);
    l->addWidget(off);
    off->setEnabled(false);
    StyleFormEdits(&form);
    form.resize(200, 80);
    form.show();
    QCoreApplication::processEvents();
    on->setFocus();
    QCoreApplication::processEvents();
    // Taken after the events have run, since the layout has not given the fields their size before
    // that.
    const QPoint mid(on->width() / 2, on->height() / 2);
    EXPECT_EQ(pixelOf(&form, on, mid), QColor(255, 255, 255));
    // #DEDEE0 at opacity 150 over the black form.
    const QColor c = pixelOf(&form, off, mid);
    // 0xDE is 222, and 222 * 150 / 255 gives 130; blue is 224 and gives 131. The tolerance of 2
    // allows for rounding in the blending.
    EXPECT_NEAR(c.red(), 0xDE * 150 / 255, 2);
    EXPECT_NEAR(c.blue(), 0xE0 * 150 / 255, 2);
    // The frame: a thin grey line, in the highlight colour while focused.
    EXPECT_EQ(pixelOf(&form, off, QPoint(0, mid.y())), QColor(0xDB, 0xDB, 0xDD));
    // Tested only for being different, because the highlight colour itself is not fixed by the
    // test.
    EXPECT_NE(pixelOf(&form, on, QPoint(0, mid.y())), QColor(0xDB, 0xDB, 0xDD));
}

TEST(HouseStyle, InputErrorIsWhiteOnBlueAndHidesWhenTheFieldIsEdited)
{
    QWidget form;
    auto* lbl = new QLabel(&form);
    lbl->setObjectName("lbl_info");
    // Hidden explicitly, as form.show() would otherwise show the label together with the form.
    lbl->setVisible(false);
    auto* edt = new QLineEdit(&form);
    HideInputErrorOnEdit(lbl, edt);
    form.show();
    ShowInputError(lbl, "请输入登录账号！");
    EXPECT_EQ(lbl->text(), "<font color=white bgcolor=#4C6EEE>请输入登录账号！</font>");
    EXPECT_TRUE(lbl->isVisible());
    edt->setText("programmatic");   // not an edit by the user
    EXPECT_TRUE(lbl->isVisible());
    // Qt reports a key press as textEdited as well as textChanged, while the setText above raises
    // only textChanged.
    QTest::keyClick(edt, Qt::Key_A);
    EXPECT_FALSE(lbl->isVisible());
    // Markup in a message is shown as text, but for the line break the
    // system's texts use.
    EXPECT_EQ(InputErrorHtml("a<b>"), "<font color=white bgcolor=#4C6EEE>a&lt;b&gt;</font>");
    QTextDocument doc;
    // Read back through Qt's rich text: a <br> that is still markup turns into a newline, whereas
    // an escaped one would appear as characters.
    doc.setHtml(InputErrorHtml("账号只支持大小写字母、数字、-、_、<br>@、.字符！"));
    EXPECT_EQ(doc.toPlainText(), QString("账号只支持大小写字母、数字、-、_、\n@、.字符！"));
}

TEST(HouseStyle, AMessageLabelIsReadableAndShowingItMovesNothing)
{
    QWidget form;
    SetHouseRole(&form, "form");
    form.setAttribute(Qt::WA_StyledBackground);
    auto* l = new QVBoxLayout(&form);
    auto* edt = new QLineEdit(&form);
    auto* lbl = new QLabel(&form);
    PrepareMessageLabel(lbl);
    lbl->hide();
    auto* btn = new QPushButton("登      录", &form);
    l->addWidget(edt);
    l->addWidget(lbl);
    l->addWidget(btn);
    l->addStretch(1);
    form.resize(360, 240);
    form.show();
    QCoreApplication::processEvents();
    // Measured while the label is hidden. The button sits directly below it, so it would move if
    // the layout gave the label's space away.
    const QRect before = btn->geometry();
    for (const char* msg : {"请输入账号！", "账号只支持大小写字母、数字、-、_、<br>@、.字符！"}) {
        ShowInputError(lbl, msg);
        // Layout changes are posted as events, so a shift would not show in the geometry without
        // this.
        QCoreApplication::processEvents();
        EXPECT_EQ(btn->geometry(), before) << msg;
        EXPECT_GE(LabelContrast(lbl), 4.5) << msg;
        // Both lines of a two-line message fit.
        EXPECT_GE(lbl->height(), lbl->heightForWidth(lbl->width())) << msg;
        lbl->hide();
        QCoreApplication::processEvents();
        EXPECT_EQ(btn->geometry(), before) << msg;
    }
}

TEST(HouseStyle, ContrastOfTheHouseColours)
{
    // The check itself: black on white 21, equal colours 1, a transparent
    // text is as unreadable as no text.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 0.01);
    // With alpha 0 the text takes on the colour behind it, and white on white gives 1.
    EXPECT_NEAR(ContrastRatio(QColor(0x66, 0x66, 0x66, 0), Qt::white), 1.0, 0.01);
    // Texts a person reads on the light form and in fields.
    struct {
        QColor text, background;
        const char* what;
    } const cases[] = {{Qt::white, housestyle::InputErrorFill, "input error"},
                       {housestyle::TextColor, housestyle::FormBackground, "text on the form"},
                       {housestyle::TextColor, housestyle::FieldFill, "text in a field"},
                       {housestyle::LinkText, housestyle::FormBackground, "link on the form"},
                       {housestyle::LinkText, Qt::white, "link on white"},
                       {housestyle::SuccessText, housestyle::FormBackground, "success note"},
                       {housestyle::TitleText, housestyle::TitleBarFill, "title"}};
    for (const auto& c : cases)
        EXPECT_GE(ContrastRatio(c.text, c.background), 4.5) << c.what;
}

TEST(HouseStyle, LinksReadAsLinksAndTheFocusedFieldHasAWideFrame)
{
    QWidget form;
    SetHouseRole(&form, "form");
    form.setAttribute(Qt::WA_StyledBackground);
    auto* l = new QVBoxLayout(&form);
    auto* link = new QPushButton("忘记密码", &form);
    SetHouseRole(link, "link");
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    l->addWidget(link);
    l->addWidget(a);
    l->addWidget(b);
    StyleFormEdits(&form);
    form.resize(200, 120);
    form.show();
    QCoreApplication::processEvents();
    // Makes sure the style sheet has been applied before the font and palette are read.
    link->ensurePolished();
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::ButtonText), housestyle::LinkText);
    EXPECT_GE(ContrastRatio(link->palette().color(QPalette::ButtonText), ShownBackground(link)), 4.5);
    // The second pixel from the edge: the fill while unfocused, the frame
    // while focused.
    b->setFocus();
    QCoreApplication::processEvents();
    // x counts from 0, so 1 is the second column; half the height keeps clear of the corners.
    const QPoint second(1, a->height() / 2);
    EXPECT_EQ(pixelOf(&form, a, second), QColor(255, 255, 255));
    a->setFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(pixelOf(&form, a, second), QColor(255, 255, 255));
    // Equal colours in the first two columns show that the focus frame is at least two pixels
    // wide.
    EXPECT_EQ(pixelOf(&form, a, second), pixelOf(&form, a, QPoint(0, second.y())));
}

} // namespace
