// The fee-item editors: the order of their refusals, the code's uniqueness,
// the price and cost-code rules, what an add leaves for the next item, and
// a save stopped by a check that could not be made.
#include "FeeFixture.h"
#include "uFeeItemController.h"
#include "ufrmFeeItemModify.h"
#include "ufrmdict_medical_modify.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

using feetest::FeeDbTest;
using FeeItemEditors = FeeDbTest;

namespace {

// General stands for Tfrmdict_medical_modify; the other two are the dialogs that share the base
// TfrmFeeItemModify and differ in their cost type and inspection area.
enum class Editor { General, Examination, Other };

// Names the editor in failure messages, since the tests below run the same checks in a loop over
// several kinds.
const char* nameOf(Editor e)
{
    return e == Editor::General ? "general" : e == Editor::Examination ? "examination" : "other";
}

// One editor of either kind behind the same few calls.
struct AnyEditor {
    // Exactly one of the two pointers is set, by the constructor, and it owns its dialog. The
    // accessors test only general and otherwise use partition, so a new kind of editor must fill
    // one of them.
    std::unique_ptr<Tfrmdict_medical_modify> general;
    std::unique_ptr<TfrmFeeItemModify> partition;

    // Tag 0 adds and tag 1 changes the item named by id. The dialog is not shown here: callers do
    // that themselves, after tag and id are in place, with showActive where the test looks at the
    // focus.
    AnyEditor(Editor kind, int tag, const QString& id = {})
    {
        if (kind == Editor::General) {
            general = std::make_unique<Tfrmdict_medical_modify>();
            general->SetTag(tag);
            general->medical_id = id;
        } else {
            if (kind == Editor::Examination)
                partition = std::make_unique<TfrmAccessoryExaminationModify>();
            else
                partition = std::make_unique<TfrmOtherExpensesModify>();
            partition->SetTag(tag);
            partition->medical_id = id;
        }
    }
    // The cast gives the conditional one common type; the pointer on the other side then converts
    // to QDialog* by itself.
    QDialog* dialog() const { return general ? static_cast<QDialog*>(general.get()) : partition.get(); }
    QLineEdit* code() const { return general ? general->edt_itemcode : partition->edt_itemcode; }
    QLineEdit* name() const { return general ? general->edt_itemname : partition->edt_itemname; }
    QLineEdit* price() const { return general ? general->edt_unit_price : partition->edt_unit_price; }
    // Fills a complete item; the cost type only where the editor lets it be chosen.
    void fill(const QString& c, const QString& cost = QStringLiteral("治疗费"))
    {
        // Setting the name also fills the pinyin and Wubi initials, so fill leaves those two
        // alone. A test that wants them empty has to clear them after the name is set.
        code()->setText(c);
        name()->setText(QStringLiteral("血常规"));
        price()->setText(QStringLiteral("15"));
        if (general) {
            general->cbb_unit->setCurrentText(QStringLiteral("次"));
            general->cbb_costname->setCurrentText(cost);
        } else {
            partition->edt_unit->setText(QStringLiteral("次"));
            // setText works on a disabled edit too. Without this check the examination editor's
            // fixed 检查费 would be overwritten by the default 治疗费.
            if (partition->edt_costname->isEnabled())
                partition->edt_costname->setText(cost);
            // Set for both partition editors, although the other-fee dialog does not show this
            // field.
            partition->edt_inspection_area->setText(QStringLiteral("头部"));
        }
    }
    // Calls the save handler directly, so the outcome does not depend on a mouse click reaching
    // the button.
    void save() { general ? general->btn_saveClick() : partition->btn_saveClick(); }
    // The two families of editor word their success differently, so tests compare with this
    // instead of a fixed text.
    QString saved() const { return general ? QStringLiteral("保存数据成功！") : QStringLiteral("保存成功！"); }
};

} // namespace

// Walks each editor from an empty form to a stored item. Every save must name the first thing
// still missing, so a changed order of checks fails at the step where it differs.
TEST_F(FeeItemEditors, RefusalsComeInTheirOrder)
{
    for (Editor kind : {Editor::Examination, Editor::Other}) {
        AnyEditor e(kind, 0);
        // The window has to be active, not just visible: QApplication::focusWidget() is compared
        // after each refusal.
        showActive(e.dialog());
        TfrmFeeItemModify* d = e.partition.get();
        const bool exam = kind == Editor::Examination;
        EXPECT_EQ(d->lbl_title->text(), exam ? QStringLiteral("添加辅助检查") : QStringLiteral("添加其他收费"));
        EXPECT_EQ(d->edt_costname->isEnabled(), !exam);
        EXPECT_EQ(d->edt_costname->text(), exam ? QStringLiteral("检查费") : QString());
        EXPECT_EQ(d->cbb_is_usable->currentText(), QStringLiteral("是"));
        EXPECT_TRUE(d->cbb_is_usable->isVisible());
        EXPECT_EQ(d->edt_inspection_area->isVisible(), exam);

        // Each step fills what the last refusal asked for.
        const struct {
            // Steps add up: each one changes only its own field and relies on those set before it.
            // The blank code and the blank Wubi initials show that spaces alone count as empty.
            std::function<void()> step;
            QString message;
            QWidget* focus;
        } steps[] = {
            {[d] { d->edt_itemcode->setText(QStringLiteral("  ")); }, "请输入项目编码！", d->edt_itemcode},
            {[d] { d->edt_itemcode->setText(QStringLiteral("K01")); }, "请输入项目名称！", d->edt_itemname},
            {[d] { d->edt_itemname->setText(QStringLiteral("胸部平片")); }, "请选择单位！", d->edt_unit},
            {[d] {
                 d->edt_unit->setText(QStringLiteral("次"));
                 // Setting the name has already filled the initials, so they must be cleared to
                 // reach this refusal.
                 d->edt_pycode->clear();
             },
             "输入拼音简码！", d->edt_pycode},
            {[d] {
                 d->edt_pycode->setText(QStringLiteral("XBPP"));
                 d->edt_wbcode->setText(QStringLiteral(" "));
             },
             "请输入五笔简码！", d->edt_wbcode},
            {[d] { d->edt_wbcode->setText(QStringLiteral("EUUT")); },
             exam ? QStringLiteral("请选择检查部位！") : QStringLiteral("请输入费用类别！"),
             exam ? static_cast<QWidget*>(d->edt_inspection_area) : d->edt_costname},
            {[d, exam] {
                 (exam ? d->edt_inspection_area : d->edt_costname)->setText(exam ? QStringLiteral("胸部") : QStringLiteral("治疗费"));
             },
             "请输入零售价！", d->edt_unit_price},
            {[d] { d->edt_unit_price->setText(QStringLiteral("40")); }, "保存成功！", nullptr},
        };
        for (const auto& s : steps) {
            s.step();
            d->btn_saveClick();
            EXPECT_EQ(lastMessage(), s.message) << nameOf(kind);
            // The last step saves, so it has no focus to check and carries a null pointer.
            if (s.focus) {
                EXPECT_EQ(QApplication::focusWidget(), s.focus) << nameOf(kind) << " " << s.message.toStdString();
            }
        }
        const QString id = idOfCode(QStringLiteral("K01"));
        EXPECT_EQ(column(id, QStringLiteral("inspection_area")), exam ? QStringLiteral("胸部") : QString());
        // An unused field is stored as an empty text; column() would give <null> for a missing
        // value.
        EXPECT_EQ(column(id, QStringLiteral("samples_type")), QString());
        EXPECT_EQ(column(id, QStringLiteral("exec_division_code")), QStringLiteral("0"));
        EXPECT_EQ(column(id, QStringLiteral("exec_division_name")), QStringLiteral("无"));
        EXPECT_EQ(column(id, QStringLiteral("institution_code")), QStringLiteral("C001"));
        EXPECT_EQ(column(id, QStringLiteral("is_edit")), QStringLiteral("1"));
        EXPECT_EQ(column(id, QStringLiteral("py_code")), QStringLiteral("XBPP"));
        EXPECT_NE(column(id, QStringLiteral("create_time")), QStringLiteral("<null>"));
        EXPECT_EQ(column(id, QStringLiteral("update_time")), QStringLiteral("<null>"));
        // K01 is used again by the next kind, and idOfCode is given the code alone, so the row has
        // to go first.
        adminExec(QStringLiteral("DELETE FROM tb_dict_medical"));
    }

    // The general editor: a cost type is asked for after the price.
    Tfrmdict_medical_modify g;
    g.SetTag(0);
    g.show();
    EXPECT_EQ(g.lbl_title->text(), QStringLiteral("添加收费项目"));
    // No unit is preselected, otherwise the refusal for a missing unit could not come up below.
    EXPECT_EQ(g.cbb_unit->currentIndex(), -1);
    EXPECT_EQ(g.cbb_unit->count(), 2);   // 次 and the institution's 项
    // The order differs from the partition editors: here the unit is asked for after both
    // initials, and the price before the cost type.
    const struct {
        std::function<void()> step;
        const char* message;
    } general[] = {
        {[] {}, "请输入项目编码！"},
        {[&] { g.edt_itemcode->setText(QStringLiteral("G1")); }, "请输入项目名称！"},
        {[&] {
             g.edt_itemname->setText(QStringLiteral("换药"));
             g.edt_pycode->clear();
         },
         "输入拼音简码！"},
        {[&] { g.edt_pycode->setText(QStringLiteral("HY")); g.edt_wbcode->clear(); }, "请输入五笔简码！"},
        {[&] { g.edt_wbcode->setText(QStringLiteral("RA")); }, "请选择单位！"},
        {[&] { g.cbb_unit->setCurrentText(QStringLiteral("项")); }, "请输入单价！"},
        {[&] { g.edt_unit_price->setText(QStringLiteral("8")); }, "请输入费用类别！"},
        {[&] { g.cbb_costname->setCurrentText(QStringLiteral("治疗费")); }, "保存数据成功！"},
    };
    for (const auto& s : general) {
        s.step();
        g.btn_saveClick();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(s.message));
    }
    // The update_time of a new item stays null, as in the DAO's Add; the division's name and the
    // institution's id are filled in although the user never enters them.
    const QString id = idOfCode(QStringLiteral("G1"));
    EXPECT_EQ(column(id, QStringLiteral("update_time")), QStringLiteral("<null>"));
    EXPECT_EQ(column(id, QStringLiteral("exec_division_name")), QStringLiteral("无"));
    EXPECT_EQ(column(id, QStringLiteral("institution_id")), QStringLiteral("INST1"));
}

// Opens a stored item, edits its name and saves, then repeats a change after the row is gone.
// Loading must not derive the initials again, while typing a name must.
TEST_F(FeeItemEditors, NameGivesInitialsAndAChangeShowsTheStoredItem)
{
    item("OWN", "501", "检查费");
    // The stored initials are deliberately not those of the name, so loading them and deriving
    // them give different results. The price and is_usable also differ from what a new item starts
    // with.
    adminExec(QStringLiteral("UPDATE tb_dict_medical SET item_name = '头颅CT', py_code = 'MY', wb_code = 'OWNWB', "
                             "item_unit_price = 123.4, inspection_area = '头部', is_usable = 0 WHERE item_id = 'OWN'"));
    TfrmAccessoryExaminationModify d;
    d.SetTag(1);
    d.medical_id = QStringLiteral("OWN");
    d.show();
    EXPECT_EQ(d.lbl_title->text(), QStringLiteral("修改辅助检查"));
    EXPECT_EQ(d.edt_itemcode->text(), QStringLiteral("501"));
    EXPECT_EQ(d.edt_pycode->text(), QStringLiteral("MY"));      // the stored initials, not the name's
    EXPECT_EQ(d.edt_wbcode->text(), QStringLiteral("OWNWB"));
    // The stored 123.4000 is shown without its trailing zeros.
    EXPECT_EQ(d.edt_unit_price->text(), QStringLiteral("123.4"));
    EXPECT_EQ(d.edt_inspection_area->text(), QStringLiteral("头部"));
    EXPECT_EQ(d.cbb_is_usable->currentText(), QStringLiteral("否"));
    EXPECT_FALSE(d.edt_costname->isEnabled());

    // Once the user edits the name, both initials follow it and replace the stored ones: 血常规 gives
    // XCG.
    d.edt_itemname->setText(QStringLiteral("血常规"));
    EXPECT_EQ(d.edt_pycode->text(), QStringLiteral("XCG"));
    EXPECT_FALSE(d.edt_wbcode->text().isEmpty());
    // A name of spaces only counts as empty, and both initials are cleared with it.
    d.edt_itemname->setText(QStringLiteral("  "));
    EXPECT_TRUE(d.edt_pycode->text().isEmpty());
    EXPECT_TRUE(d.edt_wbcode->text().isEmpty());

    d.edt_itemname->setText(QStringLiteral("头颅MR"));
    d.btn_saveClick();
    EXPECT_EQ(lastMessage(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(d.isVisible());   // a change closes
    EXPECT_EQ(column(QStringLiteral("OWN"), QStringLiteral("item_name")), QStringLiteral("头颅MR"));
    // The item was loaded as 否 and saved untouched, so the flag must stay 0 and not fall back to
    // the 是 of a new item.
    EXPECT_EQ(column(QStringLiteral("OWN"), QStringLiteral("is_usable")), QStringLiteral("0"));
    // The row had no create_time, and a change must not give it one.
    EXPECT_EQ(column(QStringLiteral("OWN"), QStringLiteral("create_time")), QStringLiteral("<null>"));

    // A change of an item deleted meanwhile saves nothing and says so.
    adminExec(QStringLiteral("DELETE FROM tb_dict_medical"));
    for (Editor kind : {Editor::General, Editor::Examination}) {
        AnyEditor e(kind, 1, QStringLiteral("OWN"));
        e.dialog()->show();
        // The fields are filled after show, as there is no stored row to load them from. The form
        // is then complete, and the save gets past the refusals to the update itself.
        e.fill(QStringLiteral("777"));
        e.save();
        EXPECT_EQ(lastMessage(), kind == Editor::General ? QStringLiteral("保存数据失败！") : QStringLiteral("保存失败！"))
            << nameOf(kind);
        // Unlike a successful change, a failed one keeps the dialog open, so what was typed is not
        // lost.
        EXPECT_TRUE(e.dialog()->isVisible());
    }
    // An update that hits no row must not turn into an insert.
    EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 0);
}

// Each case saves one code against the same five rows. The general editor compares with all rows
// the institution can see, the partition editors only with rows of their own kind.
TEST_F(FeeItemEditors, CodeIsUniqueWithinWhatEachEditorCompares)
{
    // The last argument is the institution: "0" is the platform, whose rows are visible here, and
    // "C999" is another institution. Between them the rows cover an examination, a lab and an
    // other-fee item.
    item("P1", "100", "检查费", "0");
    item("P2", "200", "化验费");
    item("P3", "300", "治疗费", "0");
    item("X1", "400", "检查费", "C999");
    item("OWN", "500", "检查费");
    const struct {
        Editor kind;
        int tag;
        const char* code;
        const char* cost;
        bool taken;
    } cases[] = {
        {Editor::General, 0, "100", "治疗费", true},     // any visible row, whatever its cost type
        {Editor::General, 0, "200", "治疗费", true},
        {Editor::General, 0, " 300 ", "治疗费", true},   // trimmed
        {Editor::General, 0, "400", "治疗费", false},    // another institution's row
        {Editor::General, 1, "500", "治疗费", false},    // its own row left out
        {Editor::General, 1, "100", "治疗费", true},
        {Editor::Examination, 0, "100", "", true},
        {Editor::Examination, 0, "200", "", false},       // a lab item's code
        {Editor::Examination, 0, "300", "", false},       // an other-fee item's code
        {Editor::Examination, 0, "400", "", false},
        {Editor::Examination, 1, "500", "", false},
        {Editor::Examination, 1, "100", "", true},
        {Editor::Other, 0, "300", "治疗费", true},
        {Editor::Other, 0, "300", "材料费", false},       // within the cost type typed
        {Editor::Other, 0, "100", "治疗费", false},
    };
    for (const auto& c : cases) {
        // Only a change gets an id. Its own row has to be left out of the comparison, or saving
        // OWN with its unchanged code 500 would be refused.
        AnyEditor e(c.kind, c.tag, c.tag == 1 ? QStringLiteral("OWN") : QString());
        e.dialog()->show();
        e.fill(QString::fromLatin1(c.code), QString::fromUtf8(c.cost));
        e.save();
        const std::string what = std::string(nameOf(c.kind)) + " tag " + std::to_string(c.tag) + " " + c.code + " " + c.cost;
        EXPECT_EQ(lastMessage(), c.taken ? QStringLiteral("您输入的项目编码已经存在，请检查！") : e.saved()) << what;

        // Removes what an accepted add has stored. Otherwise code 400, saved by the general
        // editor, would be an own row by the time a later case tries it.
        adminExec(QStringLiteral("DELETE FROM tb_dict_medical WHERE item_id NOT IN ('P1', 'P2', 'P3', 'X1', 'OWN')"));
        // An accepted change in the general editor turns OWN into a 治疗费 item. Without this reset
        // it would no longer be an examination item when the examination editor opens it.
        adminExec(QStringLiteral("UPDATE tb_dict_medical SET item_code = '500', cost_name = '检查费' WHERE item_id = 'OWN'"));
    }
}

// Puts prices in by two routes. Keys pass the box's key filter and its tidying on leaving; setText
// skips both, so the check at save has to catch what remains.
TEST_F(FeeItemEditors, PriceRules)
{
    // For example, 1.234 typed by key loses the 4 and is stored as 1.2300. "1." becomes a number
    // when the box is left, but is refused when the save comes first.
    const struct {
        const char* typed;   // typed key by key, then the box is left
        const char* pasted;  // or put in whole
        const char* stored;  // nullptr: refused
        bool eightDigits;    // the refusal: eight digits (else the form)
    } cases[] = {
        {"1.", nullptr, "1.0000", false},
        {"1.234", nullptr, "1.2300", false},           // the third decimal is dropped by the keys
        {"123456789", nullptr, "1234567.0000", false}, // so are an eighth and ninth digit
        {nullptr, "12345678", nullptr, true},
        {nullptr, "1.2.3", nullptr, false},            // no number: never stored
        {nullptr, "1.", nullptr, false},               // saved without leaving the box
        {nullptr, "0.05", "0.0500", false},
    };
    for (Editor kind : {Editor::General, Editor::Examination, Editor::Other}) {
        // The two families of editor call the price by different names in the same refusal.
        const QString prefix = kind == Editor::General ? QStringLiteral("单价") : QStringLiteral("零售价");
        int n = 0;
        for (const auto& c : cases) {
            AnyEditor e(kind, 0);
            // The keys and the check on leaving depend on real focus changes, which need an active
            // window.
            showActive(e.dialog());
            const QString code = QStringLiteral("PR%1").arg(++n);
            e.fill(code);
            if (c.typed) {
                // fill has already put 15 into the box; without clearing it, the keys would be
                // added to that.
                e.price()->clear();
                e.price()->setFocus();
                QTest::keyClicks(e.price(), QString::fromLatin1(c.typed));
                // Moving the focus away is what makes the price box tidy its text before the save.
                e.name()->setFocus();
            } else {
                e.price()->setText(QString::fromLatin1(c.pasted));
            }
            e.save();
            const std::string what = std::string(nameOf(kind)) + " " + (c.typed ? c.typed : c.pasted);
            if (c.stored) {
                EXPECT_EQ(lastMessage(), e.saved()) << what;
                EXPECT_EQ(column(idOfCode(code), QStringLiteral("item_unit_price")), QString::fromLatin1(c.stored)) << what;
            } else {
                // Too many digits and a malformed number are refused with different endings, so
                // the wrong reason fails as well as a missing refusal.
                EXPECT_EQ(lastMessage(), prefix + (c.eightDigits ? QStringLiteral("输入不正确,不能超过八位数，请重输！")
                                                                 : QStringLiteral("输入不正确，请重输！")))
                    << what;
                EXPECT_EQ(QApplication::focusWidget(), e.price()) << what;
                // Zero rows is right only because the table is emptied after every case, below.
                EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 0) << what;
            }
            adminExec(QStringLiteral("DELETE FROM tb_dict_medical"));
        }
    }
}

// The cost code is looked up from the cost type's name. The items saved on the way are then used
// to check which of them the other-fee list shows.
TEST_F(FeeItemEditors, CostCodeAndWhereAnOtherFeeItemGoes)
{
    // A cost type without a visible dictionary row is still saved, with an empty code rather than
    // a refusal. The examination editor needs no text here: its fixed 检查费 gives 04.
    const struct {
        Editor kind;
        const char* cost;
        const char* code;
    } cases[] = {
        {Editor::Other, "治疗费", "06"},
        {Editor::Other, "材料费", "07"},     // the institution's own cost type
        {Editor::Other, "无", ""},           // "无" has no code, even with a dictionary row
        {Editor::Other, " 无 ", ""},
        {Editor::Other, "自定义费", ""},      // typed by hand, not in the dictionary
        {Editor::Other, "床位费", ""},        // another institution's cost type
        {Editor::Other, "化验费", "05"},
        {Editor::General, "无", ""},
        {Editor::General, "检查费", "04"},
        {Editor::Examination, "", "04"},
    };
    int n = 0;
    for (const auto& c : cases) {
        AnyEditor e(c.kind, 0);
        e.dialog()->show();
        // Each case uses a new code, CC1 to CC10, because the rows stay in the table for the list
        // below and a repeated code could be refused.
        const QString code = QStringLiteral("CC%1").arg(++n);
        e.fill(code, QString::fromUtf8(c.cost));
        e.save();
        const std::string what = std::string(nameOf(c.kind)) + " " + c.cost;
        ASSERT_EQ(lastMessage(), e.saved()) << what;
        EXPECT_EQ(column(idOfCode(code), QStringLiteral("cost_code")), QString::fromLatin1(c.code)) << what;
    }
    // The other-fee item saved as "化验费" is a lab item now: the other-fee
    // list no longer shows it, and neither does a platform drug row.
    item("W1", "W01", "西药费", "0");
    TOtherExpensesController other;
    TQuery q;
    ASSERT_TRUE(other.LoadList(&q));
    // Collected from every row of the list, so repeated cost types count: a missing or doubled
    // item changes the result.
    QStringList costs;
    while (q.next())
        costs << q.value(QStringLiteral("cost_name")).toString();
    // Both lists are sorted, as the order of the rows is not what this test checks.
    costs.sort();
    // The cost type is stored trimmed; the general editor's "无" is an other fee too.
    QStringList expected{"治疗费", "材料费", "无", "无", "自定义费", "床位费", "无"};
    expected.sort();
    EXPECT_EQ(costs, expected);
}

// After an add the dialog stays open with its fields emptied, where a change would close it. A
// second save straight away must not store the item again.
TEST_F(FeeItemEditors, AnAddLeavesTheEditorReadyForTheNext)
{
    for (Editor kind : {Editor::General, Editor::Examination, Editor::Other}) {
        AnyEditor e(kind, 0);
        showActive(e.dialog());
        e.fill(QStringLiteral("N1"), QStringLiteral("治疗费"));
        e.save();
        ASSERT_EQ(lastMessage(), e.saved()) << nameOf(kind);
        EXPECT_TRUE(e.dialog()->isVisible()) << nameOf(kind);
        EXPECT_TRUE(e.code()->text().isEmpty()) << nameOf(kind);   // no new proposal
        EXPECT_TRUE(e.name()->text().isEmpty()) << nameOf(kind);
        EXPECT_TRUE(e.price()->text().isEmpty()) << nameOf(kind);
        if (e.general) {
            EXPECT_TRUE(e.general->edt_pycode->text().isEmpty());
            EXPECT_TRUE(e.general->edt_wbcode->text().isEmpty());
            // The general editor also shows a creation time, which must not stay behind from the
            // item just saved.
            EXPECT_TRUE(e.general->edt_create_time->text().isEmpty());
            EXPECT_EQ(e.general->cbb_unit->currentIndex(), -1);
            EXPECT_EQ(e.general->cbb_costname->currentIndex(), -1);
        } else {
            TfrmFeeItemModify* d = e.partition.get();
            EXPECT_TRUE(d->edt_pycode->text().isEmpty());
            EXPECT_TRUE(d->edt_unit->text().isEmpty());
            EXPECT_TRUE(d->edt_inspection_area->text().isEmpty());
            // The examination editor's cost type is fixed, so the reset has to leave 检查费 in place;
            // for other fees it is emptied like the rest.
            EXPECT_EQ(d->edt_costname->text(), kind == Editor::Examination ? QStringLiteral("检查费") : QString());
        }
        // Saving the emptied form stops at the first refusal, the missing code, and the count
        // stays at 1.
        e.save();
        EXPECT_EQ(lastMessage(), QStringLiteral("请输入项目编码！")) << nameOf(kind);
        EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 1) << nameOf(kind);
        adminExec(QStringLiteral("DELETE FROM tb_dict_medical"));
    }
}

// A proposal is the highest numeric code of the partition plus one, padded to three digits. Rows
// of other institutions count too, although their codes would not be refused as duplicates.
TEST_F(FeeItemEditors, ProposedCodesCountEveryInstitutionOfThePartition)
{
    // With no rows at all, both partitions start at 001.
    EXPECT_EQ(TAccessoryExaminationController().GetItemCode(), QStringLiteral("001"));
    EXPECT_EQ(TOtherExpensesController().GetItemCode(), QStringLiteral("001"));
    // Among 041, 7 and CT-A the highest number is 41, so 042 comes next. Compared as text, "7"
    // would win over "041"; CT-A is no number and is passed over.
    item("E1", "041", "检查费", "C999");
    item("E2", "7", "检查费");
    item("E3", "CT-A", "检查费");
    // A lab item and, below, a drug item carry the highest codes, 900 and 999. They belong to
    // neither partition and must not raise a proposal: other fees go from 12 to 013.
    item("L1", "900", "化验费");
    item("O1", "12", "治疗费", "0");
    item("W1", "999", "西药费", "0");
    EXPECT_EQ(TAccessoryExaminationController().GetItemCode(), QStringLiteral("042"));
    EXPECT_EQ(TOtherExpensesController().GetItemCode(), QStringLiteral("013"));
    item("O2", "12345", "材料费");
    // Three digits are only the least width; a longer code simply counts on, from 12345 to 12346.
    EXPECT_EQ(TOtherExpensesController().GetItemCode(), QStringLiteral("12346"));
    // The proposal is already in the code box after construction, before any tag is set or the
    // dialog is shown.
    TfrmOtherExpensesModify d;
    EXPECT_EQ(d.edt_itemcode->text(), QStringLiteral("12346"));
}

// Makes the query for duplicate codes fail while an insert would still work. A failed check must
// not be taken for "no duplicate found", or the item would be stored unchecked.
TEST_F(FeeItemEditors, ACodeCheckThatFailsStopsTheSave)
{
    // Twenty rows make the check's query exceed the limit of one row set below.
    for (int i = 0; i < 20; ++i)
        item(QStringLiteral("S%1").arg(i).toLatin1().constData(), QStringLiteral("S%1").arg(i).toLatin1().constData(), "治疗费");
    // The server applies max_join_size to the number of rows it expects to read, so its statistics
    // must reflect the new rows first.
    adminExec(QStringLiteral("ANALYZE TABLE tb_dict_medical"));
    for (Editor kind : {Editor::General, Editor::Examination, Editor::Other}) {
        AnyEditor e(kind, 0);
        // The dialog is opened and filled before the limit is set, so that its own dictionary
        // reads still succeed and only the save meets the limit.
        e.dialog()->show();
        e.fill(QStringLiteral("NEW"));
        // The server now refuses every statement that reads more than one
        // row: the code's check fails, an insert would not.
        for (QSqlDatabase conn : {db->dv()->GetFnConnection(), db->dv()->GetLongConnection()}) {
            // The setting belongs to a session, so both connections need it, whichever one the
            // check runs on.
            QSqlQuery q(conn);
            ASSERT_TRUE(q.exec(QStringLiteral("SET SESSION sql_big_selects = 0, max_join_size = 1"))) << q.lastError().text().toStdString();
        }
        e.save();
        // The limit is lifted before any expectation is checked, as the next editor in the loop
        // reads through the same connections. With sql_big_selects at 1 the server ignores
        // max_join_size.
        for (QSqlDatabase conn : {db->dv()->GetFnConnection(), db->dv()->GetLongConnection()}) {
            QSqlQuery q(conn);
            ASSERT_TRUE(q.exec(QStringLiteral("SET SESSION sql_big_selects = 1")));
        }
        EXPECT_EQ(lastMessage(), kind == Editor::General ? QStringLiteral("保存数据失败！") : QStringLiteral("保存失败！"))
            << nameOf(kind);
        EXPECT_EQ(script->Messages.last().Icon, 1) << nameOf(kind);
        // Still the twenty prepared rows: the insert was not tried after the check had failed.
        EXPECT_EQ(count(QStringLiteral("tb_dict_medical")), 20) << nameOf(kind);
        // A stopped save must leave nothing in tb_data_sync either, or that table would tell of an
        // item that was never stored.
        EXPECT_EQ(count(QStringLiteral("tb_data_sync")), 0) << nameOf(kind);
        EXPECT_TRUE(e.dialog()->isVisible());
    }
}
