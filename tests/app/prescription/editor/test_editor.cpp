// The Western prescription editor: drug pick through the lookup, units and
// prices, quantity and stock check, line add / change / delete and their
// refusals.
#include "RecipeDb.h"

#include "uModalScript.h"
#include "ufrmClinicRecipe.h"
#include "ufrm_dict_retrieval_drug.h"
#include "ufrm_dict_retrieval_general.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace recipetest;

// Drives the real form without a user. The script answers each dialog and message box and records
// it; the tests then compare the recorded texts and the form's line table with what they expect.
// The shelf holds six drugs, each with 3盒 and 5片 in stock.
class RecipeEditor : public RecipeDbTest {
protected:
    std::unique_ptr<TModalScript> script;
    std::unique_ptr<TfrmClinicRecipe> form;
    QString nextPick; // drug id the scripted lookup returns

    void SetUp() override
    {
        RecipeDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        script = std::make_unique<TModalScript>();
        // Runs when the form opens the drug lookup. It types the search text, finds the row whose
        // first column equals nextPick and presses Return on it, as a user would. If no row
        // matches, no key is sent and the dialog's result is returned as it stands.
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_drug"), [this](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_drug*>(d);
            // Set before the rows are counted, so the loop runs over the list as it is after the
            // search.
            dlg->edt_js->setText(nextPick);
            auto* m = dlg->cxgrdbtblvwTasks->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->data(m->index(r, 0)).toString() == nextPick) {
                    dlg->cxgrdbtblvwTasks->setCurrentIndex(m->index(r, 0));
                    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    // sendEvent delivers the key at once, so the pick has been handled before the
                    // result is read below.
                    QApplication::sendEvent(dlg->cxgrdbtblvwTasks, &e);
                }
            return dlg->result();
        });
        // Six drugs are one more than a prescription may hold, which the line limit test needs.
        for (int i = 1; i <= 6; ++i) {
            Drug d{QStringLiteral("D%1").arg(i), QStringLiteral("C%1").arg(i), QStringLiteral("药%1").arg(i),
                   QStringLiteral("Y%1").arg(i)};
            addDrug(d);
            addBatch(d.id, "3", "盒", 30);
            addBatch(d.id, "5", "片", 30);
        }
    }
    void TearDown() override
    {
        // The form is destroyed while the script that answers its dialogs still exists, and the
        // base class is torn down last.
        form.reset();
        script.reset();
        RecipeDbTest::TearDown();
    }
    // Tag 0 starts a new prescription and 1 opens a stored one by its number. With localFlag 1
    // quantities are checked against the stock, with 2 they are not.
    void open(int tag = 0, int localFlag = 1, const QString& recipeNo = {})
    {
        form = std::make_unique<TfrmClinicRecipe>();
        form->SetTag(tag);
        form->local_flag = localFlag;
        form->RecipeNo = recipeNo;
        form->outpatient_no = QStringLiteral("MZ1");
        form->PatientId = QStringLiteral("P1");
        // Shown only after the fields above are set; the tests read the title and the loaded lines
        // right after this call.
        form->show();
    }
    // Takes the drug code, such as C1, and not the id D1: the script compares it with the first
    // column of the lookup.
    void pick(const QString& code)
    {
        nextPick = code;
        form->DrugPick();
    }
    // Picks a drug, fills the rest and saves the line.
    void addLine(const QString& code, const QString& count = QStringLiteral("2"))
    {
        pick(code);
        // Set after the pick, which works out a quantity of its own. The default of 2 pieces stays
        // within the 5 loose ones in stock.
        form->edt_drug_count->setText(count);
        form->btn_SaveDrugClick();
    }
    // Just the texts, in the order shown. Tests read them with value(i), which gives an empty text
    // when there was no such message.
    QStringList messages() const { return script->MessageTexts(); }
};

TEST_F(RecipeEditor, PickFillsEveryFieldAndTheQuantity)
{
    open();
    EXPECT_EQ(form->lbl_title->text(), QStringLiteral("添加处方"));
    // No number was passed in, so the form has made one of 10 characters.
    EXPECT_EQ(form->RecipeNo.size(), 10);
    pick("C1");
    EXPECT_EQ(form->edt_drug_name->text(), QStringLiteral("药1"));
    // Built from strength, pack size and units; the specification stored with the drug reads
    // differently.
    EXPECT_EQ(form->edt_specification->text(), QStringLiteral("125mg*10片/盒"));
    EXPECT_EQ(form->edt_unit_measure->text(), "250");
    EXPECT_EQ(form->edtdose_unit->text(), "mg");
    EXPECT_EQ(form->edt_drug_usage->text(), QStringLiteral("口服"));
    EXPECT_EQ(form->edt_drug_in_time->text(), QStringLiteral("每日两次"));
    EXPECT_EQ(form->edt_drug_use_day->text(), "3");
    EXPECT_EQ(form->cbb_dw->count(), 2);
    EXPECT_EQ(form->lb_fydw->text(), QStringLiteral("片"));
    EXPECT_EQ(form->edt_drug_unit_price->text(), "1.3");
    EXPECT_EQ(form->edt_drug_count->text(), "12"); // 250 mg × 2 × 3 at 125 mg a tablet
    EXPECT_EQ(form->NowSelectDrugInfo->drugnum, QStringLiteral("3盒,5片"));
    // Changing the unit switches the price and works the quantity out again: 12 tablets at 10 to a
    // box round up to 2 boxes.
    form->cbb_dw->setCurrentIndex(1);
    EXPECT_EQ(form->edt_drug_unit_price->text(), "12.5");
    EXPECT_EQ(form->edt_drug_count->text(), "2");
    // Neither quantity exceeds the stock: 12 pieces take the 5 loose ones and open one box, and 2
    // boxes are within 3.
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(RecipeEditor, UnitsAndDefaults)
{
    Drug one{"E1", "E1", "单位同", "DWT"};
    one.pack = one.prep = QStringLiteral("瓶");
    Drug whole{"E2", "E2", "不拆", "BC"};
    whole.isPiece = 0;
    Drug unset{"E3", "E3", "无默认", "WMR"};
    // A stored -1 stands for no default: dose and days stay empty, and with them the quantity.
    unset.useDose = unset.days = QStringLiteral("-1");
    for (const Drug& d : {one, whole, unset}) addDrug(d);
    // These three drugs have no batches, so the form is opened for a kind that is not checked
    // against the stock.
    open(0, 2);
    pick("E1");
    EXPECT_EQ(form->cbb_dw->count(), 1);
    EXPECT_EQ(form->cbb_dw->itemText(0), QStringLiteral("瓶"));
    pick("E2");
    EXPECT_EQ(form->cbb_dw->count(), 1);
    EXPECT_EQ(form->cbb_dw->itemText(0), QStringLiteral("盒"));
    EXPECT_EQ(form->edt_drug_unit_price->text(), "12.5");
    pick("E3");
    EXPECT_TRUE(form->edt_unit_measure->text().isEmpty());
    EXPECT_TRUE(form->edt_drug_use_day->text().isEmpty());
    EXPECT_TRUE(form->edt_drug_count->text().isEmpty());
}

TEST_F(RecipeEditor, AmountAndStockWarning)
{
    open();
    pick("C1");
    form->cbb_dw->setCurrentIndex(1); // 盒 at 12.50
    form->edt_drug_count->setText("3");
    form->btn_SaveDrugClick();
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 1);
    // 3 boxes at 12.5 make 37.5. The table keeps the exact decimal, while the grid shows two
    // places.
    EXPECT_EQ(TDecimal::fromVariant(form->fdmtbl_detail->Value(0, "receivable_money")), TDecimal::fromString("37.5"));
    EXPECT_EQ(form->grid_detail->model()->data(form->grid_detail->model()->index(0, 5)).toString(), "37.50");
    EXPECT_TRUE(messages().isEmpty());

    pick("C2");
    form->cbb_dw->setCurrentIndex(1);
    // Entering the quantity already warns. Saving checks again and refuses, which is why two equal
    // messages are expected and the line count stays at 1.
    form->edt_drug_count->setText("4"); // 3 boxes in stock
    EXPECT_EQ(messages().value(0), QStringLiteral("药2库存不足！"));
    form->btn_SaveDrugClick();
    EXPECT_EQ(messages().value(1), QStringLiteral("药2库存不足！"));
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 1);
    EXPECT_EQ(script->Messages.value(1).Caption, QStringLiteral("提示"));

    // other kinds of prescription do not draw on the stock
    form.reset();
    script->Messages.clear();
    open(0, 2);
    pick("C2");
    form->cbb_dw->setCurrentIndex(1);
    form->edt_drug_count->setText("40");
    // The same drug with 40 boxes is accepted, since this form was opened with 2.
    form->btn_SaveDrugClick();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 1);
}

TEST_F(RecipeEditor, FiveLinesAtMost)
{
    open();
    for (int i = 1; i <= 5; ++i) addLine(QStringLiteral("C%1").arg(i));
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 5);
    EXPECT_EQ(form->lbl_MaxDrugNum->text(), QStringLiteral("单张处方最多可以添加5个药品，目前已添加 5 个！"));
    ASSERT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    // The sixth pick is stopped before the lookup opens, so the script has still seen five
    // dialogs.
    pick("C6");
    EXPECT_EQ(messages().value(0), QStringLiteral("单张处方最多可添加5个药品，请勿继续添加！"));
    EXPECT_EQ(script->Messages.value(0).Icon, 0);
    EXPECT_TRUE(script->Dialogs.size() == 5); // no lookup opened
    form->btn_AddDrug();
    EXPECT_EQ(messages().value(1), QStringLiteral("单张处方最多可添加5个药品，请勿继续添加！"));
    // The button shows the same text as the pick but with another icon, 3 instead of 0.
    EXPECT_EQ(script->Messages.value(1).Icon, 3);
    // a deleted line makes room again
    form->SelectLine(0);
    // Deleting asks for confirmation. No answer is queued here, and the script's default lets the
    // deletion go on.
    form->btn_DeleteDrugClick();
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 4);
    addLine("C6");
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 5);
}

TEST_F(RecipeEditor, DuplicatesAndChanges)
{
    open();
    addLine("C1");
    addLine("C2");
    addLine("C1");
    EXPECT_EQ(messages().value(0), QStringLiteral("处方中已存在该药品，请勿重复添加！"));
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 2);
    script->Messages.clear();
    // change line 2 to drug 1: refused
    form->SelectLine(1);
    pick("C1");
    form->NowSelectRecipeDetailId = form->fdmtbl_detail->Value(1, "recipe_detail_id").toString();
    form->edt_drug_count->setText("1");
    form->btn_SaveDrugClick();
    EXPECT_EQ(messages().value(0), QStringLiteral("处方中已存在该药品，请勿重复添加！"));
    // keeping its own drug is allowed, and changes that line
    script->Messages.clear();
    form->ClearInput();
    form->SelectLine(1);
    EXPECT_EQ(form->edt_drug_name->text(), QStringLiteral("药2"));
    EXPECT_EQ(form->lb_fydw->text(), QStringLiteral("片"));
    EXPECT_EQ(form->cbb_dw->currentText(), QStringLiteral("片"));
    form->edt_drug_count->setText("4");
    // The line being changed does not count as its own duplicate, so a new quantity for the same
    // drug goes through.
    form->btn_SaveDrugClick();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 2);
    EXPECT_EQ(TDecimal::fromVariant(form->fdmtbl_detail->Value(1, "drug_count")), TDecimal(4));
    EXPECT_TRUE(form->NowSelectRecipeDetailId.isEmpty());
    // nothing selected: 保存药品 adds
    addLine("C3");
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 3);
}

TEST_F(RecipeEditor, CheckInputInOrder)
{
    open();
    // Each row empties one field while the others stay filled, so the message and the focus can be
    // traced to that field. The pointers stay valid because the form is not reopened inside the
    // loop.
    const struct {
        QLineEdit* field;
        const char* message;
    } cases[] = {
        {form->edt_drug_name, "请选择药品！"},     {form->edt_unit_measure, "请输入单次剂量！"},
        {form->edt_drug_usage, "请选择药品用法！"}, {form->edt_drug_in_time, "请选择药品用次！"},
        {form->edt_drug_use_day, "请输入用药天数！"}, {form->edt_drug_count, "请输入药品数量！"},
    };
    for (const auto& c : cases) {
        // Fills all the fields again, undoing the gap left by the previous round.
        pick("C1");
        script->Messages.clear();
        c.field->clear();
        // Written after the clear, so that a quantity worked out again in between cannot remain;
        // for the last row the quantity itself is the empty field.
        form->edt_drug_count->setText(c.field == form->edt_drug_count ? QString() : QStringLiteral("2"));
        // Changing the texts may itself raise messages, and only those of CheckInput are to be
        // counted.
        script->Messages.clear();
        EXPECT_FALSE(form->CheckInput());
        // Exactly one message: the check stops at the first field that is missing.
        ASSERT_EQ(script->Messages.size(), 1) << c.message;
        EXPECT_EQ(script->Messages[0].Msg.toStdString(), c.message);
        EXPECT_EQ(script->Messages[0].Caption, QStringLiteral("操作提示"));
        EXPECT_EQ(script->Messages[0].Icon, 3);
        EXPECT_EQ(form->focusWidget(), c.field) << c.message;
    }
    pick("C1");
    // The unit is a combo box and not a line edit, so it is tested apart from the table.
    form->cbb_dw->clear();
    script->Messages.clear();
    EXPECT_FALSE(form->CheckInput());
    EXPECT_EQ(messages().value(0), QStringLiteral("请选择药品单位！"));
}

TEST_F(RecipeEditor, UnreadableNumbersStopTheLine)
{
    // Opened with 2 so that no stock warning mixes with the expected message.
    open(0, 2);
    // Plain digits are not enough: 3000000000 as a price and 99999999999 as a quantity are refused
    // for their size. In each row just one value is unreadable.
    struct Case {
        const char* price;
        const char* dose;
        const char* count;
        const char* message;
    } cases[] = {
        {"12.5.1", "1", "2", "单价不是有效的数字！"},
        {"3000000000", "1", "2", "单价不是有效的数字！"},
        {"12.5", "1..", "2", "单次剂量不是有效的数字！"},
        {"12.5", "1", "99999999999", "数量不是有效的数字！"},
        {"12.5", "1", "2x", "数量不是有效的数字！"},
    };
    for (const Case& c : cases) {
        pick("C1");
        form->edt_drug_unit_price->setText(c.price);
        form->edt_unit_measure->setText(c.dose);
        // The quantity goes in last, so that a value worked out from the dose cannot replace it.
        // setText also bypasses the key filters, which leaves the check to the save.
        form->edt_drug_count->setText(c.count);
        script->Messages.clear();
        form->btn_SaveDrugClick();
        // The joined texts must equal one message, so a second one would fail the test too.
        EXPECT_EQ(messages().join(u'|').toStdString(), c.message) << c.price << c.dose << c.count;
        EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 0);
    }
}

TEST_F(RecipeEditor, DeletesRecordTheirIdOnlyForAStoredPrescription)
{
    for (int tag : {0, 1}) {
        open(tag, 1, tag ? QStringLiteral("CF9") : QString());
        addLine("C1");
        addLine("C2");
        form->SelectLine(0);
        // Kept before the deletion, since the row that holds it will be gone.
        const QString id = form->NowSelectRecipeDetailId;
        // Serves one question only. The refusal keeps the line and records no id; the second
        // deletion below gets the script's default and goes through.
        script->Answer(mrNo);
        form->btn_DeleteDrugClick();
        EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 2);
        EXPECT_TRUE(form->DeletedDetailIds().isEmpty());
        form->SelectLine(0);
        form->btn_DeleteDrugClick();
        EXPECT_EQ(script->Messages.last().Msg, QStringLiteral("确定要删除药品：“药1”？"));
        EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 1);
        // Ids are collected for tag 1 alone, even for a line added in this same session. A new
        // prescription has no stored lines to remove.
        EXPECT_EQ(form->DeletedDetailIds(), tag ? QStringList{id} : QStringList{}) << tag;
        EXPECT_TRUE(form->btn_DeleteDrug->isEnabled());
        script->Messages.clear();
        // The deletion left no line selected, so a second click asks for a selection although the
        // button stays enabled.
        form->btn_DeleteDrugClick();
        EXPECT_EQ(messages().value(0), QStringLiteral("请选择要删除的药品！"));
        script->Messages.clear();
    }
}

TEST_F(RecipeEditor, KeyFilters)
{
    open();
    // Sends one key press per character. The key code is 0 and only the text is filled, so the
    // filters have to judge by the text.
    const auto type = [](QLineEdit* e, const QString& text) {
        for (QChar c : text) {
            QKeyEvent p(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &p);
        }
    };
    type(form->edt_drug_count, "1a2.");
    EXPECT_EQ(form->edt_drug_count->text(), "12");
    // The second point is dropped and the digit after it kept, so 0.5.2 becomes 0.52.
    type(form->edt_unit_measure, "0.5.2");
    EXPECT_EQ(form->edt_unit_measure->text(), "0.52");
    // A third decimal is not taken, so 12.345 ends as 12.34.
    type(form->edt_drug_unit_price, "12.345");
    EXPECT_EQ(form->edt_drug_unit_price->text(), "12.34");
    type(form->edt_drug_in_time, "abc");
    EXPECT_TRUE(form->edt_drug_in_time->text().isEmpty());
    type(form->edt_drug_usage, "x1");
    EXPECT_EQ(form->edt_drug_usage->text(), "1");
}

TEST_F(RecipeEditor, AStoredPrescriptionOpensWithItsLines)
{
    Ttemp_clinic_recipe_detailEntity d;
    d.recipe_detail_id = "L1";
    d.recipe_no = "CF7";
    d.drug_code = "C1";
    d.drug_name = QStringLiteral("药1");
    // The stored line carries no stock figures; this id leads from it to the drug on the shelf and
    // its batches.
    d.drug_repertory_id = "D1";
    d.dispensing_unit = QStringLiteral("盒");
    d.unit_price = TDecimal::fromString("12.5");
    d.drug_count = TDecimal(2);
    d.institution_id = "INST1";
    ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(d, true), 1);
    // Header and line are tied by the recipe number CF7 here; the line was stored without a header
    // id.
    adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no) VALUES ('RCX', 'CF7')");
    open(1, 1, "CF7");
    EXPECT_EQ(form->lbl_title->text(), QStringLiteral("修改处方"));
    EXPECT_EQ(form->RecipeCollectId, "RCX");
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 1);
    form->SelectLine(0);
    // The stored 2 is shown as it is. Working it out from the drug's defaults would give 12
    // tablets, or 2 boxes.
    EXPECT_EQ(form->edt_drug_count->text(), "2");
    EXPECT_EQ(form->edt_drug_unit_price->text(), "12.5");
    // The unit comes from the stored line; a fresh pick would have started with 片.
    EXPECT_EQ(form->cbb_dw->currentText(), QStringLiteral("盒"));
    EXPECT_EQ(form->NowSelectDrugInfo->drugnum, QStringLiteral("3盒,5片"));
    EXPECT_TRUE(messages().isEmpty());
}
