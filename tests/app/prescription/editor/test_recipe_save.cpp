// Saving a Western prescription: lines, header and charge rows in one
// transaction under fresh numbers; the stock check before it, the refusal
// of a prescription charged meanwhile, the close-time question, templates
// applied and saved, and two workstations saving at once.
#include "RecipeDb.h"

#include "uModalScript.h"
#include "uRecipeWriter.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "uDbConnection.h"
#include "ufrmClinicRecipe.h"
#include "ufrmSaveAsTempalte.h"
#include "ufrmSelectTemplate.h"
#include "ufrm_dict_retrieval_drug.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <latch>

using namespace recipetest;

namespace {

// The tables one save fills together. The tests count them, compare them as snapshots and replay
// the journal against them.
const QStringList kRecipeTables = {"temp_clinic_recipe_detail", "temp_clinic_recipe_collect", "temp_clinic_cost_detail"};

// Drives the real editor form without a user: the script answers its message boxes and dialogs,
// and the three next... fields tell the dialog handlers what to choose. A test sets those fields
// first, then calls the form's click handlers directly and checks the database, the messages and
// the form's state.
class RecipeSave : public RecipeDbTest {
protected:
    std::unique_ptr<TModalScript> script;
    std::unique_ptr<TfrmClinicRecipe> form;
    // Code the scripted drug lookup picks; compared with column 0 of its list.
    QString nextPick;
    QString nextTemplate; // name the scripted picker chooses
    QString nextName;     // name the scripted prompt gives; empty cancels

    void SetUp() override
    {
        RecipeDbTest::SetUp();
        // A failed assertion or a skip in the base SetUp only returns from that function. Without
        // this check the setup would go on to insert drugs with no usable database.
        if (HasFatalFailure() || IsSkipped()) return;
        // Saved templates carry this id as their owner; SaveAsTemplate looks for it.
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        script = std::make_unique<TModalScript>();
        // Handlers are registered by the dialog's class name, which is what makes the static_cast
        // right. The lambda reads nextPick when the dialog opens, not now, so a test can change it
        // between picks.
        script->OnDialog(QStringLiteral("Tfrm_dict_retrieval_drug"), [this](QDialog* d) {
            auto* dlg = static_cast<Tfrm_dict_retrieval_drug*>(d);
            dlg->edt_js->setText(nextPick);
            auto* m = dlg->cxgrdbtblvwTasks->model();
            // The typed text narrows by prefix, so the row is still compared with the whole code.
            // If no row matches, no key is sent and the dialog's result is returned as it stands.
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->data(m->index(r, 0)).toString() == nextPick) {
                    dlg->cxgrdbtblvwTasks->setCurrentIndex(m->index(r, 0));
                    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(dlg->cxgrdbtblvwTasks, &e);
                }
            return dlg->result();
        });
        // Works like the drug lookup but searches the dialog's table by template name and uses the
        // row number found there as the grid row.
        script->OnDialog(QStringLiteral("TfrmSelectTemplate"), [this](QDialog* d) {
            auto* dlg = static_cast<TfrmSelectTemplate*>(d);
            auto* m = dlg->fdmtbl_list;
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->Value(r, QStringLiteral("template_name")).toString() == nextTemplate) {
                    dlg->cxgrdbtblvwList->setCurrentIndex(m->index(r, 0));
                    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(dlg->cxgrdbtblvwList, &e);
                }
            return dlg->result();
        });
        script->OnDialog(QStringLiteral("TfrmSaveAsTempalte"), [this](QDialog* d) {
            auto* dlg = static_cast<TfrmSaveAsTempalte*>(d);
            EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("保存处方模板"));
            // An empty name stands for the user cancelling: the prompt is left without a name
            // being typed or saved.
            if (nextName.isEmpty()) return int(mrCancel);
            dlg->edt_name->setText(nextName);
            dlg->btn_saveClick();
            return dlg->result();
        });
        // Drugs D1 to D4 with codes C1 to C4, each with 3 boxes and 5 loose tablets in stock. An
        // order of 12 tablets therefore exceeds the loose ones and needs the boxes to count
        // towards it.
        for (int i = 1; i <= 4; ++i) {
            Drug d{QStringLiteral("D%1").arg(i), QStringLiteral("C%1").arg(i), QStringLiteral("药%1").arg(i),
                   QStringLiteral("Y%1").arg(i)};
            addDrug(d);
            addBatch(d.id, "3", "盒", 30);
            addBatch(d.id, "5", "片", 30);
        }
    }
    void TearDown() override
    {
        // The form goes first, while the script and the database it may use still exist; the base
        // fixture closes last.
        form.reset();
        script.reset();
        RecipeDbTest::TearDown();
    }
    // Opens the editor for a new prescription (tag 0, no number) or a stored one (tag 1 with its
    // number). The fields are filled before show(), so the form has them when it appears.
    void open(int tag = 0, const QString& recipeNo = {}, const QString& visit = QStringLiteral("MZ1"))
    {
        form = std::make_unique<TfrmClinicRecipe>();
        form->SetTag(tag);
        form->local_flag = 1;
        form->RecipeNo = recipeNo;
        form->outpatient_no = visit;
        form->PatientId = QStringLiteral("P1");
        form->Diagnostic = QStringLiteral("感冒");
        form->show();
    }
    void addLine(const QString& code, const QString& count = QStringLiteral("2"))
    {
        // The pick opens the lookup, which the script answers with this code. The count is typed
        // afterwards, and the last call takes the line into the form's table; the database stays
        // untouched until the prescription is saved.
        nextPick = code;
        form->DrugPick();
        form->edt_drug_count->setText(count);
        form->btn_SaveDrugClick();
    }
    // A new prescription of these drugs saved; its number.
    QString saveNew(const QStringList& codes, const QString& visit = QStringLiteral("MZ1"))
    {
        open(0, {}, visit);
        for (const QString& c : codes) addLine(c);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The messages are printed to show why a save was refused.
        EXPECT_TRUE(form->btn_SaveRecipeClick()) << script->MessageTexts().join(u'|').toStdString();
        // Read after the save, which replaces the temporary number, and before the form is
        // destroyed. The messages are cleared so that the calling test starts with none.
        const QString no = form->RecipeNo;
        form.reset();
        script->Messages.clear();
        return no;
    }
    // Comparing two of these texts shows whether a step changed stored data, even where the row
    // counts stay the same.
    QString rows() // the three tables as text
    {
        QString out;
        for (const QString& t : kRecipeTables) out += visittest::Rows(admin(), t) + u'\n';
        return out;
    }
    // First column of each result row as text. Callers take value(0) of the list, which gives an
    // empty text instead of failing when there is no row.
    QStringList column(const QString& sql)
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) out << visitrow::ColumnText(q.value(0));
        return out;
    }
    QStringList messages() const { return script->MessageTexts(); }
    void addTemplate(const QString& name, const TDrugRecipeTemplateList& lines)
    {
        Ttb_template_infoEntity e;
        e.template_id = NewGUIDStr();
        e.template_name = name;
        e.template_type = QStringLiteral("2");
        e.template_property = QStringLiteral("1");
        // Owned by another user than the U1 logged in. The picker must still offer it, as the
        // template steps below rely on choosing it by name.
        e.user_id = QStringLiteral("U9");
        // Turned into JSON, then encoded; SaveAsTemplate undoes the same two steps in reverse to
        // read a stored template.
        e.template_content = EncodeTemplateContent(DrugRecipeTemplateToJsonString(lines));
        e.create_time = e.update_time = QDateTime::currentDateTime();
        e.institution_id = RunConfig.InstitutionId;
        ASSERT_TRUE(TTemplateController::AddTemplate(e));
    }
    // A template line as stored. It carries a drug, count and unit but no price, so applying it
    // has to look the price up in the catalogue.
    static TDrugRecipeTemplateEntity entry(const QString& id, const QString& code, const char* count,
                                           const QString& unit = QStringLiteral("片"))
    {
        TDrugRecipeTemplateEntity t;
        t.drug_repertory_id = id;
        t.drug_code = code;
        t.drug_name = QStringLiteral("名") + code;
        t.dispensing_unit = unit;
        t.drug_count = TDecimal::fromString(QLatin1String(count));
        t.drug_usage = QStringLiteral("口服");
        t.drug_in_time = QStringLiteral("每日两次");
        t.drug_use_day = TDecimal(3);
        t.measure_unit = QStringLiteral("mg");
        t.unit_measure = TDecimal(250);
        t.cost_name = QStringLiteral("西药费");
        t.drug_type = QStringLiteral("西药");
        return t;
    }
};

TEST_F(RecipeSave, ANewPrescriptionIsStoredWithItsHeaderAndChargeRowsUnderFreshNumbers)
{
    open();
    // A new editor starts under a temporary number. It is kept here to show that a refused save
    // does not change it.
    const QString temporary = form->RecipeNo;
    addLine("C1", "2");  // 2 tablets at 1.30
    addLine("C2", "12"); // 12 tablets
    addLine("C3", "1");
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 3);
    ASSERT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();

    // The second line no longer covered: nothing is written, the number stays.
    adminExec("UPDATE tb_pss_inventory SET item_num = 0 WHERE item_id = 'D2'");
    EXPECT_FALSE(form->btn_SaveRecipeClick());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("药2库存不足！")});
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("提示"));
    EXPECT_EQ(form->RecipeNo, temporary);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->btn_SaveRecipe->isEnabled());
    // The stock check comes before the writing, so a refusal leaves no journal entry, no row and,
    // in the check on tb_sys_param, no number drawn from the counters.
    EXPECT_EQ(count("tb_data_sync"), 0);
    for (const QString& t : kRecipeTables) EXPECT_EQ(count(t), 0) << t.toStdString();
    EXPECT_EQ(count("tb_sys_param", "WHERE param_code IN ('CF', 'SFD', 'FP', 'Zq')"), 0);

    // Only the box row is filled again; the loose tablets stay at 0. The 12 tablets can thus be
    // covered only by opening boxes.
    adminExec("UPDATE tb_pss_inventory SET item_num = 5 WHERE item_id = 'D2' AND item_unit = '盒'");
    script->Messages.clear();
    ASSERT_TRUE(form->btn_SaveRecipeClick());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处方保存成功！")});
    EXPECT_FALSE(form->isVisible());
    const QString no = form->RecipeNo;
    EXPECT_TRUE(no.startsWith(QLatin1String("CF"))) << no.toStdString();
    // The prefix CF makes up the first 2 of the 17 characters.
    EXPECT_EQ(no.size(), 2 + 9 + 6);

    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT recipe_no FROM temp_clinic_recipe_detail")), QStringList{no});
    EXPECT_EQ(count("temp_clinic_recipe_detail"), 3);
    EXPECT_EQ(count("temp_clinic_recipe_collect"), 1);
    const QString head = QStringLiteral("recipe_no");
    // Reads one column of the header row stored under the new number.
    const auto h = [&](const char* c) { return stored("temp_clinic_recipe_collect", c, head, no); };
    EXPECT_EQ(h("receivable_money"), "19.5000"); // (2 + 12 + 1) × 1.30
    EXPECT_EQ(h("dose_number"), "3.0000");
    EXPECT_EQ(h("status"), "1");
    EXPECT_EQ(h("is_payment"), "0");
    EXPECT_EQ(h("pharmacy_code"), "00");
    EXPECT_EQ(h("is_prescription"), "1");
    EXPECT_EQ(h("prescription_type"), "2");
    EXPECT_EQ(h("outpatient_no"), "MZ1");
    EXPECT_EQ(h("recipe_collect_id"), form->RecipeCollectId);
    // Three charge rows, one per line, under one receipt, invoice and clinic number.
    EXPECT_EQ(count("temp_clinic_cost_detail", QStringLiteral("WHERE recipe_no = '%1' AND in_select = '是' AND "
                                                              "is_payment = '0' AND patient_id = 'P1'")
                                                   .arg(no)),
              3);
    // A charge row shares its id with its prescription line, which is what later lets a removed
    // line take its charge row along. Both lists are ordered so that storage order does not
    // matter.
    EXPECT_EQ(column("SELECT cost_detail_id FROM temp_clinic_cost_detail ORDER BY 1"),
              column("SELECT recipe_detail_id FROM temp_clinic_recipe_detail ORDER BY 1"));
    for (const char* c : {"receipt_no", "invoice_no", "clinic_no"})
        EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT %1 FROM temp_clinic_cost_detail").arg(QLatin1String(c))).size(), 1)
            << c;
    EXPECT_TRUE(column("SELECT receipt_no FROM temp_clinic_cost_detail").value(0).startsWith("SFD"));
    // Every write journaled: the journal rebuilds the same rows elsewhere.
    expectReplayIdentical(kRecipeTables);
}

TEST_F(RecipeSave, AFailedWriteLeavesNothingAndTheEditorOpen)
{
    open();
    addLine("C1");
    addLine("C2");
    addLine("C3");
    // Makes the insert of a charge row fail inside the save. The lines and the header belong to
    // the same transaction and must disappear with it.
    adminExec("CREATE TRIGGER refuse_charge BEFORE INSERT ON temp_clinic_cost_detail FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // Taken before the attempt, with the number counters added to the three tables. Equality
    // afterwards means that the numbers drawn for the failed save were given back too.
    const QString params = rows() + visittest::Rows(admin(), "tb_sys_param");
    EXPECT_FALSE(form->btn_SaveRecipeClick());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存失败！")});
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("操作提示"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 3);
    EXPECT_EQ(rows() + visittest::Rows(admin(), "tb_sys_param"), params); // counters included
    EXPECT_EQ(count("tb_data_sync"), 0);

    // With the trigger gone, the same editor saves without its lines being entered again. Exactly
    // 3 charge rows show that nothing of the first attempt was left over.
    adminExec("DROP TRIGGER refuse_charge");
    script->Messages.clear();
    EXPECT_TRUE(form->btn_SaveRecipeClick());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处方保存成功！")});
    EXPECT_EQ(count("temp_clinic_cost_detail"), 3);
}

// One stored prescription goes through all the stages, each starting from what the last one left:
// two lines, saved again as two, reduced to one, then replaced by the three of a template.
TEST_F(RecipeSave, StoredPrescriptionsChangeOnlyWhenSaved)
{
    const QString no = saveNew({"C1", "C2"});
    const QString receipt = column("SELECT DISTINCT receipt_no FROM temp_clinic_cost_detail").value(0);

    // Saved again unchanged: the same rows under new charge numbers.
    open(1, no);
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 2);
    EXPECT_TRUE(form->btn_SaveRecipeClick());
    const QStringList receipts = column("SELECT DISTINCT receipt_no FROM temp_clinic_cost_detail");
    // A single receipt number, different from the first, shows that the old charge rows were
    // replaced and not added to.
    EXPECT_EQ(receipts.size(), 1);
    EXPECT_NE(receipts.value(0), receipt);
    EXPECT_EQ(count("temp_clinic_recipe_detail"), 2);
    EXPECT_EQ(count("temp_clinic_recipe_collect"), 1);
    EXPECT_EQ(column("SELECT DISTINCT recipe_no FROM temp_clinic_cost_detail"), QStringList{no});
    form.reset();

    // A line removed, then closed with 否: the stored prescription stays.
    const QString before = rows();
    open(1, no);
    form->SelectLine(0);
    // Line id of the removed row. It serves for both tables in the checks further down, since the
    // charge row has the same id.
    const QString gone = form->NowSelectRecipeDetailId;
    form->btn_DeleteDrugClick(); // 是 (the script's default)
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 1);
    script->Messages.clear();
    // Queued for the next question. It comes after the delete question, which was answered by the
    // script's default 是.
    script->Answer(mrNo);
    form->CloseForm();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处方已修改，是否保存修改？")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(rows(), before);

    // Removed and saved: the line and its charge row go.
    open(1, no);
    // Picks row 0 again after a fresh load. The checks below use the id from the earlier opening,
    // so they need the lines to load in the same order both times.
    form->SelectLine(0);
    form->btn_DeleteDrugClick();
    EXPECT_TRUE(form->btn_SaveRecipeClick());
    EXPECT_EQ(count("temp_clinic_recipe_detail"), 1);
    EXPECT_EQ(count("temp_clinic_cost_detail"), 1);
    EXPECT_EQ(count("temp_clinic_recipe_detail", QStringLiteral("WHERE recipe_detail_id = '%1'").arg(gone)), 0);
    EXPECT_EQ(count("temp_clinic_cost_detail", QStringLiteral("WHERE cost_detail_id = '%1'").arg(gone)), 0);
    // One line is left: 2 × 1.30 = 2.60. The header total has to follow the lines.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "receivable_money", "recipe_no", no), "2.6000");
    form.reset();

    // A template applied, then closed with 否: the stored prescription as it was.
    addTemplate(QStringLiteral("通用感冒"),
                {entry("D3", "C3", "2"), entry("D4", "C4", "1", QStringLiteral("盒")), entry("GONE", "CX", "4")});
    // Changed after the prescription was saved, so that prices taken from the catalogue can be
    // told from the 1.30 of the earlier lines.
    adminExec("UPDATE tb_dict_drug SET retail_price = 20, retail_sell_price = 2.5 WHERE drug_id IN ('D3', 'D4')");
    const QString one = rows();
    nextTemplate = QStringLiteral("通用感冒");
    open(1, no);
    script->Messages.clear();
    form->btn_SelectTemplateClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("使用模板后会覆盖原有药品列表，是否继续？")});
    // Three lines and not four: the template replaces the line that was there.
    ASSERT_EQ(form->fdmtbl_detail->RecordCount(), 3);
    // Queued only now, after the overwrite question has been answered by the default; earlier it
    // would have refused the template.
    script->Answer(mrNo);
    form->CloseForm();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(rows(), one);

    // Applied and saved: the template's lines at today's prices of their
    // units (pieces at the piece price, a box at the box price), a drug gone
    // from the catalogue at 0; the old line gone with its charge row.
    open(1, no);
    form->btn_SelectTemplateClick();
    EXPECT_TRUE(form->btn_SaveRecipeClick()) << messages().join(u'|').toStdString();
    // Code, unit price and line total in one text. C3 is 2 pieces × 2.50 = 5, C4 is 1 box × 20 =
    // 20, and CX has no catalogue entry for its id GONE, so it costs 0.
    EXPECT_EQ(column("SELECT CONCAT(drug_code, ':', unit_price, ':', receivable_money) FROM temp_clinic_recipe_detail "
                     "ORDER BY drug_code"),
              (QStringList{"C3:2.5000:5.0000", "C4:20.0000:20.0000", "CX:0.0000:0.0000"}));
    EXPECT_EQ(column("SELECT CONCAT(item_id, ':', receivable_money) FROM temp_clinic_cost_detail ORDER BY item_id"),
              (QStringList{"C3:5.0000", "C4:20.0000", "CX:0.0000"}));
    // 5 + 20 + 0. The header was rewritten under the same number, not added a second time.
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "receivable_money", "recipe_no", no), "25.0000");
    EXPECT_EQ(count("temp_clinic_recipe_collect"), 1);
}

TEST_F(RecipeSave, APrescriptionChargedMeanwhileIsRefusedAndTheEditorKeepsItsLines)
{
    const QString no = saveNew({"C1", "C2"});
    open(1, no);
    // Makes the editor differ from the stored prescription, so that closing it asks whether to
    // save.
    addLine("C3");
    // Another workstation charges the second row meanwhile.
    adminExec(QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '1' WHERE recipe_no = '%1' AND item_id = 'C2'")
                  .arg(no));
    // Taken after the charge was set, so the comparison below concerns the refused save alone. The
    // editor loaded its lines before that moment, so the refusal must come from looking at the
    // database again.
    const QString before = rows();
    // Not zero, since the first save was journaled; the refused one must add nothing.
    const int journalRows = count("tb_data_sync");
    script->Messages.clear();
    // Closing with 是: the save is refused, the editor stays with its lines.
    script->Answer(mrYes);
    form->CloseForm();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("处方已修改，是否保存修改？"), QStringLiteral("已收费处方不允许修改！")}));
    EXPECT_EQ(script->Messages.last().Caption, QStringLiteral("提示"));
    EXPECT_TRUE(form->isVisible());
    // The two loaded lines and C3, which exists in the editor alone and would be lost if the form
    // closed.
    EXPECT_EQ(form->fdmtbl_detail->RecordCount(), 3);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(count("tb_data_sync"), journalRows);
    // 否 closes it.
    script->Answer(mrNo);
    // The lines are still unsaved, so the question comes again, and 否 now drops them.
    form->CloseForm();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RecipeSave, ANewEditorWithoutLinesClosesWithoutAsking)
{
    open();
    // Without lines there is nothing to lose, so the form closes with no question.
    form->CloseForm();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(form->isVisible());
    // Saving nothing is refused.
    open();
    // The same empty state is an error when saving: the call returns false with an error message.
    EXPECT_FALSE(form->btn_SaveRecipeClick());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("当前处方未添加药品！")});
    EXPECT_EQ(script->Messages.last().Icon, int(miError));
}

TEST_F(RecipeSave, SaveAsTemplate)
{
    open();
    // Set although no prompt is expected: if the dialog did open, the script would name and save a
    // template, and the checks below would notice.
    nextName = QStringLiteral("我的模板");
    form->btn_SaveTemplateClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("处方模板至少添加一条西药记录！")});
    EXPECT_TRUE(script->Dialogs.filter("TfrmSaveAsTempalte").isEmpty());
    addLine("C1", "2");
    addLine("C2", "1");
    script->Messages.clear();
    // An empty name makes the script cancel the prompt. Cancelling is silent: no message and no
    // stored row.
    nextName.clear(); // cancelled
    form->btn_SaveTemplateClick();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(count("tb_template_info"), 0);
    nextName = QStringLiteral("我的模板");
    form->btn_SaveTemplateClick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_TRUE(form->btn_SaveTemplate->isEnabled());
    // The template belongs to the user in RunConfig and has property 2, unlike the one addTemplate
    // stores with property 1 for U9.
    ASSERT_EQ(count("tb_template_info", "WHERE template_type = '2' AND template_property = '2' AND user_id = 'U1' "
                                        "AND template_name = '我的模板' AND create_user = 'doc1' AND institution_id = 'INST1'"),
              1);
    const QString content = scalar("SELECT template_content FROM tb_template_info").toString();
    // Decoded and parsed as the application does it. The lines must come back in the order they
    // were entered, with count, unit and drug id intact.
    const auto lines = DrugRecipeTemplateFromJsonString(DecodeTemplateContent(content));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].drug_code, "C1");
    EXPECT_EQ((*lines)[0].drug_count, TDecimal(2));
    EXPECT_EQ((*lines)[0].dispensing_unit, QStringLiteral("片"));
    EXPECT_EQ((*lines)[0].drug_repertory_id, "D1");
    EXPECT_EQ((*lines)[1].drug_code, "C2");
    // Nothing of the prescription was written.
    for (const QString& t : kRecipeTables) EXPECT_EQ(count(t), 0);
}

// Two workstations save at once, each on its own connection: both stand,
// under numbers of their own, and neither waits for the other in a circle.
TEST_F(RecipeSave, TwoSavesAtOnceOnTwoConnections)
{
    // Two stored prescriptions of neighbouring visits, which each get a line.
    const QString a = saveNew({"C1"}, QStringLiteral("MZ1"));
    const QString b = saveNew({"C2"}, QStringLiteral("MZ2"));
    // Read here on the main thread through the admin connection. A Qt database connection may only
    // be used by the thread that made it, so the two workers get these ids from the hash.
    QHash<QString, QString> collectId;
    for (const QString& no : {a, b})
        collectId[no] = column(QStringLiteral("SELECT recipe_collect_id FROM temp_clinic_recipe_collect WHERE recipe_no = '%1'")
                                   .arg(no))
                            .value(0);
    // On the calling thread's own connection (no admin connection here).
    const auto save = [&](const QString& recipeNo, const QString& visit, const QString& drug,
                          TRecipeWriter::TResult* out) {
        // Local to each call, so the two threads share no table, query or editor data.
        TMemTable table;
        TQuery spare;
        TClinicRecipeEditorData ed;
        ed.fdmtbl_detail = &table;
        ed.fdqry_query = &spare;
        ed.RecipeNo = recipeNo;
        ed.outpatient_no = visit;
        ed.PatientId = QStringLiteral("P1");
        // For a stored number this brings in the existing lines, and for an empty one the columns
        // alone. Either way AppendRow below needs the columns to be there.
        TClinicRecipeController::loadDrugList(ed);
        // value() only reads the shared hash, which lets both threads use it at once; operator[]
        // could insert and change it.
        ed.RecipeCollectId = recipeNo.isEmpty() ? NewGUIDStr() : collectId.value(recipeNo);
        const int row = table.AppendRow();
        const auto set = [&](const char* c, const QVariant& v) { table.SetValue(row, QLatin1String(c), v); };
        set("recipe_detail_id", NewGUIDStr());
        set("drug_code", drug);
        set("drug_name", drug);
        set("drug_repertory_id", drug);
        set("unit_price", "1.5");
        set("drug_count", "2");
        set("dispensing_unit", QStringLiteral("片"));
        set("institution_id", RunConfig.InstitutionId);
        set("create_time", visitrow::NowText());
        // Opened after the load and the new row, so it covers only the write. If the lambda ends
        // without a commit, destroying it rolls the write back.
        std::unique_ptr<TDbTransaction> tr = TRecipeWriter::BeginTransaction();
        TRecipeWriter::TRequest req;
        req.editor = &ed;
        req.isNew = recipeNo.isEmpty();
        *out = TRecipeWriter::Write(req);
        // Write leaves the commit to its caller. A commit that fails turns Saved into Failed, so
        // that the assertion on the outcome catches it.
        if (out->outcome == TRecipeWriter::TOutcome::Saved && !tr->Commit())
            out->outcome = TRecipeWriter::TOutcome::Failed;
    };
    QStringList numbers;
    for (int round = 0; round < 10; ++round) {
        // The five even rounds save the stored prescriptions a and b, of visits MZ1 and MZ2. The
        // five odd rounds save two new ones, both for visit MZ1.
        const bool stored = round % 2 == 0;
        TRecipeWriter::TResult r1, r2;
        // Holds both threads until the second has arrived, so that the saves start together and
        // really overlap.
        std::latch go(2);
        // Captures by reference are sound because wait() below returns before r1, r2 and the latch
        // go out of scope.
        QThread* t1 = QThread::create([&] {
            go.arrive_and_wait();
            save(stored ? a : QString(), QStringLiteral("MZ1"), QStringLiteral("N1-%1").arg(round), &r1);
        });
        QThread* t2 = QThread::create([&] {
            go.arrive_and_wait();
            save(stored ? b : QString(), stored ? QStringLiteral("MZ2") : QStringLiteral("MZ1"),
                 QStringLiteral("N2-%1").arg(round), &r2);
        });
        t1->start();
        t2->start();
        t1->wait();
        t2->wait();
        // QThread::create hands the thread object to the caller, who may delete it once it has
        // finished.
        delete t1;
        delete t2;
        // Outcomes are checked here, after both threads have ended, and not inside them. The cast
        // to int lets the test framework print the value.
        ASSERT_EQ(int(r1.outcome), int(TRecipeWriter::TOutcome::Saved)) << round << " " << r1.reason.toStdString();
        ASSERT_EQ(int(r2.outcome), int(TRecipeWriter::TOutcome::Saved)) << round << " " << r2.reason.toStdString();
        // Charge numbers are drawn anew for both kinds of round, so these three differ even when
        // stored prescriptions are saved.
        EXPECT_NE(r1.receipt_no, r2.receipt_no);
        EXPECT_NE(r1.invoice_no, r2.invoice_no);
        EXPECT_NE(r1.clinic_no, r2.clinic_no);
        if (!stored) {
            EXPECT_NE(r1.recipe_no, r2.recipe_no);
            numbers << r1.recipe_no << r2.recipe_no;
        }
    }
    // The loop compares the two numbers of one round; the set compares all ten across the rounds,
    // so a number handed out again later would show.
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
    // A Saved outcome alone does not say whether a deadlock was met on the way, so the log is
    // searched too.
    EXPECT_EQ(log->count(QStringLiteral("Deadlock")), 0);
    // The stored ones gained a line each round.
    EXPECT_EQ(count("temp_clinic_recipe_detail", QStringLiteral("WHERE recipe_no = '%1'").arg(a)), 1 + 5);
    // One charge row from the first save and one for each of the five even rounds. Charge rows are
    // replaced at each save, so a larger count would mean that old ones stayed behind.
    EXPECT_EQ(count("temp_clinic_cost_detail", QStringLiteral("WHERE recipe_no = '%1'").arg(b)), 1 + 5);
}

} // namespace
