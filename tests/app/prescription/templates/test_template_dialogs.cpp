// The template picker (captions, previews, search, the choice rules) and
// the name prompt, on templates stored through the controller.
#include "TemplateDb.h"

#include "uModalScript.h"
#include "uTemplateContent.h"
#include "ufrmSaveAsTempalte.h"
#include "ufrmSelectTemplate.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace templatetest;

namespace {

// Gives a case history in the form in which the template row stores it: JSON first, then Base64.
QString caseContent(const TCaseHistoryTemplateEntity& c)
{
    return EncodeTemplateContent(c.ToJsonString());
}

// Stores rows through the controller, opens the dialog on them and reads the result from its model
// and public members. Tests add their rows before open, because rows added later appear only after
// init.
class TemplatePicker : public TemplateDbTest {
protected:
    // Stores a template visible to U1 of INST1; later ones are newer.
    void add(const QString& id, const QString& name, int type, const QString& content)
    {
        // Each call raises the minute, so creation times run 08:01, 08:02 and so on, and the list,
        // newest first, shows the rows in reverse order of the calls. One test can add at most 59
        // rows before the time becomes invalid.
        auto e = Template(id, name, QString::number(type), QStringLiteral("1"), QStringLiteral("U1"),
                          QStringLiteral("INST1"), ++minute);
        // Replaces the filler content that the row builder derives from the id.
        e.template_content = content;
        // A failed assertion here only leaves this helper. The calling test goes on and fails
        // later on a missing row.
        ASSERT_TRUE(TTemplateController::AddTemplate(e));
    }
    // Sets the tag before showing, so captions and rows already belong to that type when the
    // dialog appears. Pending events are then handled before a test reads focus or row positions.
    void open(TfrmSelectTemplate& dlg, int tag)
    {
        dlg.SetTag(tag);
        dlg.show();
        QCoreApplication::processEvents();
    }
    // Reads the model rather than the painted view, top row first, so the result reflects both the
    // filter and the sort order.
    static QStringList column(const TfrmSelectTemplate& dlg, int col)
    {
        QStringList out;
        for (int r = 0; r < dlg.fdmtbl_list->rowCount(); ++r)
            out << dlg.fdmtbl_list->data(dlg.fdmtbl_list->index(r, col)).toString();
        return out;
    }
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the view itself.
    static QRect rowRect(TfrmSelectTemplate& dlg, int row)
    {
        return dlg.cxgrdbtblvwList->visualRect(dlg.fdmtbl_list->index(row, 1));
    }
    static void clickRow(TfrmSelectTemplate& dlg, int row)
    {
        QTest::mouseClick(dlg.cxgrdbtblvwList->viewport(), Qt::LeftButton, {}, rowRect(dlg, row).center());
    }
// A failure inside the helper would show only the helper's own line. The trace adds the line of
// the caller, and the do-while keeps the trace to this one check and makes the macro a single
// statement.
#define expectChoice(...) do { SCOPED_TRACE("choice"); expectChoiceAt(__VA_ARGS__); } while (0)
    // Id and content are checked together because they have to change together. Despite its name,
    // ResultJsonStr returns the stored Base64 content, not decoded JSON.
    static void expectChoiceAt(const TfrmSelectTemplate& dlg, const QString& id, const QString& content)
    {
        EXPECT_EQ(dlg.NowSelectId, id);
        EXPECT_EQ(dlg.ResultJsonStr(), content);
    }

    TModalScript script;
    // Starts again at 0 for each test, since gtest creates a new fixture object every time.
    int minute = 0;
};

} // namespace

TEST_F(TemplatePicker, TitleAndColumnCaptionsByTag)
{
    const struct {
        int tag;
        const char *title, *name, *content;
    } cases[] = {
        {1, "选择病历模板", "病历模板名称", "病历模板内容"},
        {2, "选择西药处方模板", "西药处方模板名称", "西药处方模板内容"},
        {3, "选择中药处方模", "中药处方模板名称", "中药处方模板内容"},
        {0, "选择模板", "模板名称", "模板内容"}, // design-time captions
        {4, "选择模板", "模板名称", "模板内容"},
    };
    for (const auto& c : cases) {
        // A new dialog for each tag, so captions set for an earlier tag cannot remain and hide
        // what tags 0 and 4 show.
        TfrmSelectTemplate dlg;
        open(dlg, c.tag);
        EXPECT_EQ(dlg.lbl_title->text(), QString::fromUtf8(c.title)) << c.tag;
        EXPECT_EQ(dlg.fdmtbl_list->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(c.name)) << c.tag;
        EXPECT_EQ(dlg.fdmtbl_list->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8(c.content)) << c.tag;
        EXPECT_EQ(dlg.lbl_info->text(), QStringLiteral("查询提示：ESC键退出，上下光标选择，回车键确认"));
        // The search box has the focus on opening, so the user can type at once. Asking the dialog
        // for its focusWidget works even if the window is not the active one.
        EXPECT_EQ(dlg.focusWidget(), dlg.edt_js);
    }
}

// Pins the preview text: filled members as label and value, joined by a full-width semicolon in a
// fixed order that differs from the member order. Content that cannot be read gives an empty
// preview and no error.
TEST_F(TemplatePicker, PreviewsPerType)
{
    TCaseHistoryTemplateEntity full;
    full.complain_encry = QStringLiteral(" 头痛 ");   // kept untrimmed
    full.diagnose_encry = QStringLiteral("感冒");
    full.dispose_enry = QStringLiteral("   ");       // blank: left out
    full.allergic_history = QStringLiteral("无");
    full.hpc_encry = QStringLiteral("两天");
    full.health_checkup_encry = QStringLiteral("T37.5");
    full.treatment_plan_encry = QStringLiteral("休息");
    full.past_history_enry = QStringLiteral("体健");
    // Ends with the separator character itself. The value is not cleaned, so the preview shows two
    // semicolons in a row at this place.
    full.treat_opinion = QStringLiteral("多饮水；");
    full.tcm_diagnosis = QStringLiteral("风寒");
    full.tcm_diagnosis4 = QStringLiteral("舌淡");
    // With a single filled member there must be no separator before or after it.
    TCaseHistoryTemplateEntity one;
    one.tcm_diagnosis4 = QStringLiteral("脉浮");
    TDrugRecipeTemplateEntity d1;
    d1.drug_name = QStringLiteral("阿莫西林胶囊");
    d1.drug_count = TDecimal::fromString(QStringLiteral("2"));
    d1.dispensing_unit = QStringLiteral("盒");
    TDrugRecipeTemplateEntity d2;
    d2.drug_name = QStringLiteral("布洛芬");
    d2.drug_count = TDecimal::fromString(QStringLiteral("1.5"));
    d2.dispensing_unit = QStringLiteral("瓶；");
    TChineseRecipe herbs;
    TChineseRecipeDetail h1;
    h1.drug_name = QStringLiteral("当归");
    h1.dose_number = TDecimal::fromString(QStringLiteral("2.5"));
    // Differs from the dose on purpose: the Chinese preview shows dose_number, 2.5, while the
    // Western one shows drug_count.
    h1.drug_count = TDecimal::fromString(QStringLiteral("17.5"));
    h1.dispensing_unit = QStringLiteral("克");
    // Copies the count 17.5 too, so a preview built from the wrong number would show it for both
    // herbs instead of 2.5 and 10.
    TChineseRecipeDetail h2 = h1;
    h2.drug_name = QStringLiteral("黄芪");
    h2.dose_number = TDecimal::fromString(QStringLiteral("10"));
    herbs.detailList = {h1, h2};

    // Well-formed content of another type, an array where the case history reader expects an
    // object.
    const QString westInCase = EncodeTemplateContent(DrugRecipeTemplateToJsonString({d1}));
    add("C1", "完整", 1, caseContent(full));
    add("C2", "一项", 1, caseContent(one));
    add("C3", "西药内容", 1, westInCase);               // wrong content: empty preview
    add("C4", "乱码", 1, QStringLiteral("@@not base64@@"));
    add("C5", "空", 1, QString());
    add("W1", "西药", 2, EncodeTemplateContent(DrugRecipeTemplateToJsonString({d1, d2})));
    add("H1", "中药", 3, EncodeTemplateContent(herbs.ToJsonString()));

    const struct {
        int tag;
        QStringList previews; // newest first
    } cases[] = {
        {1,
         {"", "", "", "中医四诊：脉浮",
          "主诉： 头痛 ；主要诊断：感冒；过敏史：无；现病史：两天；体格检查：T37.5；治疗意见：休息；既往史：体健；"
          "治疗意见：多饮水；；中医诊断：风寒；中医四诊：舌淡"}},
        {2, {"阿莫西林胶囊(2盒)；布洛芬(1.5瓶；)"}},
        {3, {"当归(2.5克)；黄芪(10克)"}},
    };
    for (const auto& c : cases) {
        TfrmSelectTemplate dlg;
        open(dlg, c.tag);
        EXPECT_EQ(column(dlg, 2), c.previews) << c.tag;
        QStringList numbers;
        // Column 0 numbers the visible rows from 1, from top to bottom, regardless of id.
        for (int i = 1; i <= c.previews.size(); ++i) numbers << QString::number(i);
        EXPECT_EQ(column(dlg, 0), numbers);
    }

    // An undecodable row can still be chosen.
    TfrmSelectTemplate dlg;
    open(dlg, 1);
    // Makes sure that row 2 is C3 before it is clicked. Newest first, the rows are C5, C4, C3, C2,
    // C1.
    ASSERT_EQ(column(dlg, 1).value(2), QStringLiteral("西药内容"));
    clickRow(dlg, 2);
    // The choice hands back the stored content unchanged, although its preview is empty.
    expectChoice(dlg, QStringLiteral("C3"), westInCase);
}

// Percent sign and underscore are wildcards in an SQL LIKE and must lose that meaning here. As a
// wildcard, "0%" would also find 500折扣, and "_" would find every name.
TEST_F(TemplatePicker, SearchTakesTheTypedTextLiterally)
{
    add("A", "50%折扣", 2, QString());
    add("B", "500折扣", 2, QString());
    add("C", "a_b", 2, QString());
    add("D", "axb", 2, QString());
    add("E", "感冒A", 2, QString());
    TfrmSelectTemplate dlg;
    open(dlg, 2);
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"", {"感冒A", "axb", "a_b", "500折扣", "50%折扣"}},
        {"%", {"50%折扣"}},
        {"0%", {"50%折扣"}},
        {"_", {"a_b"}},
        {"折扣", {"500折扣", "50%折扣"}},
        {"感冒", {"感冒A"}},
        {"[", {}},
    };
    for (const auto& c : cases) {
        // Setting the text is enough to filter the list; no Enter is needed.
        dlg.edt_js->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(column(dlg, 1), c.names) << c.text;
        // The numbers start again at 1 for the filtered rows. Searching 折扣 leaves the rows that
        // were 4 and 5 in the full list, and they become 1 and 2.
        QStringList numbers;
        for (int i = 1; i <= c.names.size(); ++i) numbers << QString::number(i);
        EXPECT_EQ(column(dlg, 0), numbers) << c.text;
    }
}

// Walks one dialog through every way of choosing and leaving. The steps share its state, so the
// search text and the choice left by one step carry over to the next.
TEST_F(TemplatePicker, ChoosingByMouseAndKeys)
{
    add("T1", "一", 1, QStringLiteral("AAAA\r\nBBBB"));
    add("T2", "二", 1, QStringLiteral("CCCC"));
    add("T3", "三", 1, QStringLiteral("DDDD"));
    // Rows newest first: T3, T2, T1.
    TfrmSelectTemplate dlg;
    open(dlg, 1);
    ASSERT_EQ(column(dlg, 1), (QStringList{"三", "二", "一"}));

    // Single click: chosen, stays open; the CR LF pair is removed.
    clickRow(dlg, 2);
    expectChoice(dlg, QStringLiteral("T1"), QStringLiteral("AAAABBBB"));
    EXPECT_TRUE(dlg.isVisible());

    // The wheel takes the current row and stays open.
    dlg.cxgrdbtblvwList->setCurrentIndex(dlg.fdmtbl_list->index(1, 1));
    // The pointer is over row 0 while the current row is 1. Getting T2 and not T3 shows that the
    // wheel takes the current row, not the one under the pointer.
    const QPointF at = rowRect(dlg, 0).center();
    QWheelEvent wheel(at, dlg.cxgrdbtblvwList->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dlg.cxgrdbtblvwList->viewport(), &wheel);
    expectChoice(dlg, QStringLiteral("T2"), QStringLiteral("CCCC"));
    EXPECT_TRUE(dlg.isVisible());

    // The title bar's close keeps the choice.
    dlg.btn_close->click();
    EXPECT_FALSE(dlg.isVisible());
    // The dialog reports a cancel while it still holds T2, so the result code alone does not tell
    // whether an id is set. Only Esc clears it.
    EXPECT_EQ(dlg.result(), mrCancel);
    expectChoice(dlg, QStringLiteral("T2"), QStringLiteral("CCCC"));

    // Esc, in the list and in the search box, clears and closes.
    for (QWidget* target : {static_cast<QWidget*>(dlg.cxgrdbtblvwList), static_cast<QWidget*>(dlg.edt_js)}) {
        dlg.show();
        clickRow(dlg, 0);
        // Checks that something is chosen first, otherwise the empty choice after Esc would prove
        // nothing.
        expectChoice(dlg, QStringLiteral("T3"), QStringLiteral("DDDD"));
        QTest::keyClick(target, Qt::Key_Escape);
        expectChoice(dlg, QString(), QString());
        EXPECT_FALSE(dlg.isVisible());
    }

    // Double click: chosen and closed.
    dlg.show();
    clickRow(dlg, 1); // the first click of the double click
    QTest::mouseDClick(dlg.cxgrdbtblvwList->viewport(), Qt::LeftButton, {}, rowRect(dlg, 1).center());
    expectChoice(dlg, QStringLiteral("T2"), QStringLiteral("CCCC"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), mrOk);

    // Enter in the search box goes to the list; Enter there chooses.
    dlg.show();
    dlg.edt_js->setFocus();
    // Leaves T3 as the only row, so the Enter in the list has one possible outcome.
    dlg.edt_js->setText(QStringLiteral("三"));
    QTest::keyClick(dlg.edt_js, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // The first Enter only moves the focus; the dialog is still open and needs the second one to
    // choose.
    EXPECT_EQ(dlg.focusWidget(), dlg.cxgrdbtblvwList);
    QTest::keyClick(dlg.cxgrdbtblvwList, Qt::Key_Return);
    expectChoice(dlg, QStringLiteral("T3"), QStringLiteral("DDDD"));
    EXPECT_FALSE(dlg.isVisible());

    // Up or Down in the search box: to the list, one row down.
    for (int key : {Qt::Key_Down, Qt::Key_Up}) {
        dlg.show();
        // A line edit signals only a real change, and in the second round the box is already
        // empty. Typing something first makes the clear() below reload the list.
        dlg.edt_js->setText(QStringLiteral("x"));
        dlg.edt_js->clear(); // the list again from its first row
        dlg.edt_js->setFocus();
        QTest::keyClick(dlg.edt_js, Qt::Key(key));
        EXPECT_EQ(dlg.focusWidget(), dlg.cxgrdbtblvwList);
        // Up moves down as well: from row 0 both keys end on row 1, which is T2.
        EXPECT_EQ(dlg.cxgrdbtblvwList->currentIndex().row(), 1) << key;
        // The keypad Enter is a separate key code from Key_Return, and the list has to accept
        // both.
        QTest::keyClick(dlg.cxgrdbtblvwList, Qt::Key_Enter);
        expectChoice(dlg, QStringLiteral("T2"), QStringLiteral("CCCC"));
    }

    // init reloads: a template added meanwhile appears.
    add("T4", "四", 1, QStringLiteral("EEEE"));
    // Called by name through the meta-object, so init has to stay a slot or an invokable method.
    // If the call does not get through, T4 is missing in the next check.
    QMetaObject::invokeMethod(&dlg, "init");
    EXPECT_EQ(column(dlg, 1), (QStringList{"四", "三", "二", "一"}));
}

TEST_F(TemplatePicker, EmptyListGivesAnEmptyChoice)
{
    add("T1", "一", 1, QStringLiteral("AAAA"));
    TfrmSelectTemplate dlg;
    open(dlg, 1);
    clickRow(dlg, 0);
    // A choice has to exist before the list is emptied, so that the clearing below can be seen.
    expectChoice(dlg, QStringLiteral("T1"), QStringLiteral("AAAA"));
    dlg.edt_js->setText(QStringLiteral("没有"));
    ASSERT_EQ(dlg.fdmtbl_list->rowCount(), 0);
    // A click or a double click in the empty list clears and stays open.
    QTest::mouseClick(dlg.cxgrdbtblvwList->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    expectChoice(dlg, QString(), QString());
    // The single click has already cleared the id. A made-up value is put in to show that the
    // double click clears it by itself.
    dlg.NowSelectId = QStringLiteral("stale");
    QTest::mouseDClick(dlg.cxgrdbtblvwList->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    expectChoice(dlg, QString(), QString());
    EXPECT_TRUE(dlg.isVisible());
    // Enter in the empty list closes with no choice.
    QTest::keyClick(dlg.edt_js, Qt::Key_Down);
    QTest::keyClick(dlg.cxgrdbtblvwList, Qt::Key_Return);
    expectChoice(dlg, QString(), QString());
    EXPECT_FALSE(dlg.isVisible());

    // A user with no templates of the type sees none.
    TfrmSelectTemplate other;
    open(other, 3);
    EXPECT_EQ(other.fdmtbl_list->rowCount(), 0);
}

// Needs no database, since it looks only at the static meta-object and creates no dialog.
TEST(TemplatePickerClass, CreatableByNameWithInit)
{
    const QMetaObject& mo = TfrmSelectTemplate::staticMetaObject;
    EXPECT_STREQ(mo.className(), "TfrmSelectTemplate");
    // The index is -1 unless the constructor is marked invokable with exactly this signature, and
    // creation through the meta-object depends on that.
    ASSERT_GE(mo.indexOfConstructor("TfrmSelectTemplate(QWidget*)"), 0);
    EXPECT_GE(mo.indexOfMethod("init()"), 0);
}

using SaveAsTemplate = TemplateDbTest;

TEST_F(SaveAsTemplate, NameRules)
{
    // Owned by another user of another institution and marked personal, yet it still blocks the
    // name for U1. Only the type limits the comparison.
    ASSERT_TRUE(TTemplateController::AddTemplate(Template("A", "感冒", "1", "2", "U2", "INST2")));
    TModalScript script;
    const struct {
        int tag;
        QString typed;
        QString refusal; // empty: accepted
    } cases[] = {
        {1, "", "请输入模板名称！"},
        {1, "   ", "请输入模板名称！"},
        {1, "感冒", "模板名称已存在，请重新输入！"}, // any owner and institution
        {2, "感冒", ""},                          // the other type
        {1, "  头痛 ", ""},                       // returned as typed
        {1, " 感冒", ""},                         // checked as typed: not the stored name
    };
    // Two checks treat spaces differently: a name of spaces alone counts as empty, but the search
    // for an existing name uses the text as typed, so " 感冒" passes beside "感冒".
    for (const auto& c : cases) {
        TfrmSaveAsTempalte dlg;
        dlg.SetTag(c.tag);
        dlg.show();
        EXPECT_EQ(dlg.edt_name->text(), QString());
        dlg.edt_name->setText(c.typed);
        // The recorder is shared by all cases, so old messages must go before the click for the
        // count of one to hold.
        script.Messages.clear();
        dlg.btn_save->click();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(script.Messages.isEmpty()) << c.typed.toStdString();
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), mrOk);
            // The caller takes the name from the edit box after mrOk, including any spaces around
            // it.
            EXPECT_EQ(dlg.edt_name->text(), c.typed);
        } else {
            ASSERT_EQ(script.Messages.size(), 1) << c.typed.toStdString();
            EXPECT_EQ(script.Messages[0].Msg, c.refusal);
            EXPECT_EQ(script.Messages[0].Caption, QStringLiteral("操作提示"));
            EXPECT_TRUE(dlg.isVisible());
            // After a refusal the focus is back in the name box, ready for another try.
            EXPECT_EQ(dlg.focusWidget(), dlg.edt_name);
        }
    }
}

TEST_F(SaveAsTemplate, CancelCloseAndLength)
{
    TModalScript script;
    TfrmSaveAsTempalte dlg;
    dlg.SetTag(1);
    dlg.edt_name->setText(QString(40, u'名'));
    // The limit of 32 characters also applies to text set by code, so 40 characters are cut
    // without a message.
    EXPECT_EQ(dlg.edt_name->text().size(), 32);
    // The casts give both buttons one common pointer type, which the braced list needs.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(dlg.btn_cancel), static_cast<QAbstractButton*>(dlg.btn_close)}) {
        dlg.show();
        b->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), mrCancel);
    }
    // Leaving by either button runs no name check, so no message may appear.
    EXPECT_TRUE(script.Messages.isEmpty());
}
