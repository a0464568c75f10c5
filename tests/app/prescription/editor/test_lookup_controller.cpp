// The drug lookup (keystroke statement, conditions, stock column, keys) and
// the prescription-editing controller.
#include "RecipeDb.h"

#include "uClinicRecipeController.h"
#include "uDbConnection.h"
#include "uDrugDosing.h"
#include "ufrm_dict_retrieval_drug.h"
#include "ufrm_dict_retrieval_general.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QFrame>
#include <QTableView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace recipetest;

namespace {

// Reads the cells through the model, so a column hidden in the grid can be checked too, and the
// order is the grid's own. Column 0 holds the drug code and column 1 the name.
QStringList shownColumn(Tfrm_dict_retrieval_drug& dlg, int column)
{
    QStringList out;
    auto* m = dlg.cxgrdbtblvwTasks->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, column)).toString();
    return out;
}

// Must run before show(). Slot tsN feeds grid column N-1, so the stock text of ts5 is read at
// column 4. The slots ts6 to ts9 name the pack and preparation fields and get no visible flag; the
// test expects column 5 to be hidden.
void stockColumns(Tfrm_dict_retrieval_drug& dlg)
{
    dlg.ts3_caption = QStringLiteral("规格"), dlg.ts3_FieldName = QStringLiteral("specification"), dlg.ts3_visble = true;
    dlg.ts4_caption = QStringLiteral("药品厂商"), dlg.ts4_FieldName = QStringLiteral("drug_manufacture"), dlg.ts4_visble = true;
    dlg.ts5_caption = QStringLiteral("库存数量"), dlg.ts5_FieldName = QStringLiteral("itemnum"), dlg.ts5_visble = true;
    dlg.ts6_caption = QStringLiteral("包装数量"), dlg.ts6_FieldName = QStringLiteral("pack_num");
    dlg.ts7_caption = QStringLiteral("包装单位"), dlg.ts7_FieldName = QStringLiteral("item_pack_unit");
    dlg.ts8_caption = QStringLiteral("制剂数量"), dlg.ts8_FieldName = QStringLiteral("preparationnum");
    dlg.ts9_caption = QStringLiteral("制剂单位"), dlg.ts9_FieldName = QStringLiteral("item_preparation_unit");
}

void key(QWidget* w, int k)
{
    // sendEvent delivers the key before it returns and takes no ownership, so the event can live
    // on the stack and the caller can check the dialog on its next line.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Adds nothing to the base fixture; it gives the lookup tests a group name of their own.
class DrugLookup : public RecipeDbTest {};

// The search matches the start of a field. Typing amx finds D1 by code, D2 by name and D4 by
// wb_code, while D3 stays out because AMX stands further on in both its name and its FFAMX. D5
// would match by name, but herbs are left out before any text is typed.
TEST_F(DrugLookup, NarrowsByPrefixInTheDatabase)
{
    addDrug({"D1", "AMX01", "阿莫西林胶囊", "AMXLJN"});
    addDrug({"D2", "C02", "AMX缓释片", "HSP"});          // name begins with AMX
    addDrug({"D3", "C03", "复方AMX", "FFAMX"});           // contains it further on only
    addDrug({"D4", "C04", "苯唑西林", "BZXL"});
    addDrug({"D5", "C05", "AMX草", "AMXC", "3"});         // a herb
    addDrug({"D6", "C06", "维C", "WC", "2", "0"});        // over the counter
    // D4 has no other field that begins with AMX, so its presence in the result shows that wb_code
    // is searched as well.
    adminExec("UPDATE tb_dict_drug SET wb_code = 'AMXWB' WHERE drug_id = 'D4'");
    Tfrm_dict_retrieval_drug dlg;
    dlg.dict_sqlstr = PlainDrugSql();
    dlg.show();
    EXPECT_EQ(shownColumn(dlg, 0).size(), 5); // no herb
    // setText reloads the list before it returns, so the rows can be read at once. The lower-case
    // text still has to find the codes in capitals.
    dlg.edt_js->setText(QStringLiteral("amx"));
    EXPECT_EQ(dlg.edt_js->text(), "amx"); // only typed text is turned to capitals
    QStringList codes = shownColumn(dlg, 0);
    // Sorted here because the order of the matches is not what this test is about.
    codes.sort();
    EXPECT_EQ(codes.join(u','), QStringLiteral("AMX01,C02,C04"));
    dlg.edt_js->clear();
    EXPECT_EQ(shownColumn(dlg, 0).size(), 5);

    Tfrm_dict_retrieval_drug otc;
    otc.dict_sqlstr = PlainDrugSql();
    // Set before show(), since the first load already uses it. Left unset, as in the dialog above,
    // the list holds C06 together with the prescription drugs; with 否 C06 is the one row left.
    otc.is_prescription = QStringLiteral("否");
    otc.show();
    EXPECT_EQ(shownColumn(otc, 0).join(u','), QStringLiteral("C06"));
}

TEST_F(DrugLookup, SearchTextIsLiteralAndTheListStaysSmall)
{
    // The first four names hold a quote, a backslash and the two LIKE wildcards. The last two are
    // decoys: if a% or a_ reached LIKE unescaped, aXb and aZZb would match as well.
    const char* names[] = {"a'b", "a\\b", "a%b", "a_b", "aXb", "aZZb"};
    int n = 0;
    for (const char* name : names) {
        ++n;
        // Neither the code S1 to S6 nor the X begins with a, so a hit below can come from the name
        // alone.
        addDrug({QStringLiteral("S%1").arg(n), QStringLiteral("S%1").arg(n), QString::fromUtf8(name), QStringLiteral("X")});
    }
    // Sixty rows with codes MANY00 to MANY59. With the six above that makes 66, more than the 50
    // the list may show, and the prefix MANY alone still matches 60.
    for (int i = 0; i < 60; ++i)
        addDrug({QStringLiteral("M%1").arg(i), QStringLiteral("MANY%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("多"),
                 QStringLiteral("DUO")});
    Tfrm_dict_retrieval_drug dlg;
    dlg.dict_sqlstr = PlainDrugSql();
    dlg.show();
    EXPECT_EQ(shownColumn(dlg, 0).size(), 50);
    dlg.edt_js->setText(QStringLiteral("MANY"));
    EXPECT_EQ(shownColumn(dlg, 0).size(), 50);
    for (const char* typed : {"a'", "a\\", "a%", "a_"}) {
        dlg.edt_js->setText(QString::fromUtf8(typed));
        // Joined with a bar so that a surplus match would show: typing a_ must give a_b and not
        // a_b|aXb.
        EXPECT_EQ(shownColumn(dlg, 1).join(u'|').toStdString(), std::string(typed) + "b") << typed;
    }
    // If the quote ended the SQL string, the condition would hold for every row and fill the list.
    // Taken as plain text it matches no name, so the list is empty.
    dlg.edt_js->setText(QStringLiteral("x' OR '1'='1"));
    EXPECT_TRUE(shownColumn(dlg, 1).isEmpty());
}

TEST_F(DrugLookup, StockColumnAndUsableBatches)
{
    addDrug({"D1", "AMX01", "甲", "JIA"});
    // The last argument is the number of days until expiry. D1 must therefore show 3盒, not 8盒: the
    // batch of today counts and yesterday's does not.
    addBatch("D1", "3", "盒", 0);     // expires today: counts
    addBatch("D1", "5", "盒", -1);    // expired yesterday
    addDrug({"D2", "AMX02", "乙", "YI"});
    addBatch("D2", "12", "片", 30);
    addDrug({"D3", "AMX03", "丙", "BING"});
    addBatch("D3", "3", "盒", 30);
    addBatch("D3", "12", "片", 30);
    addDrug({"D4", "AMX04", "丁", "DING"});
    addBatch("D4", "9", "盒", -1);    // only expired: not listed
    Tfrm_dict_retrieval_drug dlg;
    dlg.dict_sqlstr = AvailableStockSql();
    stockColumns(dlg);
    // An empty text falls back to the standard waiting message. The panel is raised before show()
    // so that the later check proves the load takes it down again.
    dlg.ShowLoadingWindow(QString(), true);
    EXPECT_EQ(dlg.lbl_wait->text(), QStringLiteral("正在加载数据中，请稍候......"));
    dlg.show();
    EXPECT_FALSE(dlg.pnl_waiting->isVisible());
    dlg.edt_js->setText(QStringLiteral("AMX"));
    // Compared without sorting, so the rows also have to come in code order. D4 is missing because
    // its one batch has expired.
    EXPECT_EQ(shownColumn(dlg, 0).join(u','), QStringLiteral("AMX01,AMX02,AMX03"));
    EXPECT_EQ(shownColumn(dlg, 4).join(u'|'), QStringLiteral("3盒|12片|3盒,12片"));
    EXPECT_FALSE(dlg.cxgrdbtblvwTasks->isColumnHidden(4));
    EXPECT_TRUE(dlg.cxgrdbtblvwTasks->isColumnHidden(5));
    // Two zero amounts in different units are both written out, and an empty amount counts as
    // zero. When both units are the same the amount appears once: 2 and 2 瓶 give 2瓶, not 4瓶.
    EXPECT_EQ(Tfrm_dict_retrieval_drug::StockText("0", "盒", "0", "片"), QStringLiteral("0盒,0片"));
    EXPECT_EQ(Tfrm_dict_retrieval_drug::StockText("", "盒", "", "片"), QStringLiteral("0盒,0片"));
    EXPECT_EQ(Tfrm_dict_retrieval_drug::StockText("2", "瓶", "2", "瓶"), QStringLiteral("2瓶"));
}

TEST_F(DrugLookup, Keys)
{
    // The name is stored with a trailing space, which the chosen js_name must no longer have.
    addDrug({"D1", "AMX01", "甲 ", "JIA"});
    {   // Enter in the list takes the row and closes
        Tfrm_dict_retrieval_drug dlg;
        dlg.dict_sqlstr = PlainDrugSql();
        dlg.show();
        // Down goes to the search box first, as a user would move from there into the list; Return
        // is then sent to the grid itself.
        key(dlg.edt_js, Qt::Key_Down);
        key(dlg.cxgrdbtblvwTasks, Qt::Key_Return);
        EXPECT_EQ(dlg.js_code, "AMX01");
        EXPECT_EQ(dlg.js_name, "甲");
        EXPECT_EQ(dlg.js_id, "D1");
        EXPECT_FALSE(dlg.isVisible());
    }
    {   // Esc empties the choice, even a preset name
        Tfrm_dict_retrieval_drug dlg;
        dlg.dict_sqlstr = PlainDrugSql();
        // Preset before show(), as a caller would pass the present name in. Esc and the close
        // button differ in what they leave of it.
        dlg.js_name = QStringLiteral("预设");
        dlg.show();
        key(dlg.edt_js, Qt::Key_Escape);
        EXPECT_TRUE(dlg.js_name.isEmpty());
        EXPECT_TRUE(dlg.js_code.isEmpty());
        EXPECT_FALSE(dlg.isVisible());
    }
    {   // the close glyph keeps the preset name, with no code
        Tfrm_dict_retrieval_drug dlg;
        dlg.dict_sqlstr = PlainDrugSql();
        dlg.js_name = QStringLiteral("预设");
        dlg.show();
        dlg.btn_close->click();
        EXPECT_EQ(dlg.js_name, QStringLiteral("预设"));
        EXPECT_TRUE(dlg.js_code.isEmpty());
    }
    {   // Enter on an empty list does nothing
        Tfrm_dict_retrieval_drug dlg;
        dlg.dict_sqlstr = PlainDrugSql();
        dlg.show();
        // No code, name or short code begins with ZZZ, so Return finds no row to take and the
        // dialog must stay open.
        dlg.edt_js->setText(QStringLiteral("ZZZ"));
        key(dlg.cxgrdbtblvwTasks, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.js_code.isEmpty());
    }
}

// The editor data holds plain pointers to the table and the query, so all three live in the
// fixture. Declared last, the editor is destroyed before the objects it points to.
class RecipeController : public RecipeDbTest {
protected:
    TMemTable table;
    TQuery spare;
    TClinicRecipeEditorData editor;
    void SetUp() override
    {
        RecipeDbTest::SetUp();
        editor.fdmtbl_detail = &table;
        editor.fdqry_query = &spare;
        editor.RecipeNo = QStringLiteral("CF1");
        editor.RecipeCollectId = QStringLiteral("RC1");
        editor.PatientId = QStringLiteral("P1");
        editor.outpatient_no = QStringLiteral("MZ1");
        editor.Diagnostic = QStringLiteral("感冒");
    }
    // Stores a line straight through the DAO, past the editor. Price and count are parsed from
    // text to stay exact decimals. No line total is set here; the load test expects 37.5 for 12.5
    // × 3.
    void addLine(const QString& id, const QString& price, const QString& count)
    {
        Ttemp_clinic_recipe_detailEntity d;
        d.recipe_detail_id = id;
        d.recipe_no = QStringLiteral("CF1");
        d.drug_code = QStringLiteral("C-") + id;
        d.drug_name = QStringLiteral("药") + id;
        d.dispensing_unit = QStringLiteral("盒");
        d.unit_price = TDecimal::fromString(price);
        d.drug_count = TDecimal::fromString(count);
        d.dose_number = TDecimal(1);
        d.institution_id = QStringLiteral("INST1");
        d.institution_code = QStringLiteral("C001");
        d.cost_name = QStringLiteral("西药费");
        d.local_flag = QStringLiteral("1");
        // Inside a helper ASSERT leaves the helper, not the test, so a test goes on after a failed
        // insert.
        ASSERT_EQ(Ttemp_clinic_recipe_detailDao::Add(d, true), 1);
    }
};

TEST_F(RecipeController, LoadsLinesOrStructureAlone)
{
    addLine("L1", "12.5", "3");
    // L1 is already stored, so zero rows here shows that an empty number loads the columns alone
    // and does not pick up other prescriptions' lines.
    editor.RecipeNo.clear();
    TClinicRecipeController::loadDrugList(editor);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_GE(table.FieldIndex("recipe_detail_id"), 0);
    EXPECT_GE(table.FieldIndex("special_notes"), 0);
    EXPECT_FALSE(TClinicRecipeController::GetRecipeList(table));
    EXPECT_TRUE(TClinicRecipeController::GetRecipeTemplate(table).empty());

    editor.RecipeNo = QStringLiteral("CF1");
    TClinicRecipeController::loadDrugList(editor);
    ASSERT_EQ(table.RecordCount(), 1);
    auto list = TClinicRecipeController::GetRecipeList(table);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0]->receivable_money, TDecimal::fromString("37.5"));
    EXPECT_EQ((*list)[0]->drug_name, QStringLiteral("药L1"));
    const auto t = TClinicRecipeController::GetRecipeTemplate(table);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].drug_count, TDecimal(3));
}

TEST_F(RecipeController, HeaderAndChargeRowsFromTheSavedLines)
{
    addLine("L1", "12.5", "3");
    addLine("L2", "2", "1");
    addLine("L3", "0.5", "4");
    auto head = TClinicRecipeController::GetRecipeCollect(editor);
    ASSERT_TRUE(head) << log->lines().join(u'\n').toStdString();
    // 12.5 × 3 + 2 × 1 + 0.5 × 4 = 37.5 + 2 + 2. The dose number below is 3 because addLine gives
    // each of the three lines a dose of 1.
    EXPECT_EQ(head->receivable_money, "41.5000");
    EXPECT_EQ(head->dose_number, "3.0000");
    EXPECT_EQ(head->recipe_collect_id, "RC1");
    EXPECT_EQ(head->diagnostic, QStringLiteral("感冒"));
    EXPECT_EQ(head->status, "1");
    EXPECT_EQ(head->local_flag, "1");
    EXPECT_EQ(head->institution_id, "INST1");
    EXPECT_EQ(head->is_prescription, "1");
    EXPECT_EQ(head->prescription_type, "2");

    // The arguments are the receipt, clinic and invoice numbers, in that order; three different
    // texts would reveal a swap.
    auto rows = TClinicRecipeController::GetCostDetail(editor, "SFD1", "CL1", "FP1");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    QStringList ids;
    for (const auto& r : *rows) {
        ids << r->cost_detail_id;
        EXPECT_EQ(r->receipt_no, "SFD1");
        EXPECT_EQ(r->clinic_no, "CL1");
        EXPECT_EQ(r->invoice_no, "FP1");
        EXPECT_EQ(r->patient_id, "P1");
        // A charge row takes the line's id as its own and the drug code as its item: line L1 gives
        // item C-L1.
        EXPECT_EQ(r->item_id, QStringLiteral("C-") + r->cost_detail_id);
        EXPECT_EQ(r->in_select, QStringLiteral("是"));
    }
    ids.sort();
    EXPECT_EQ(ids.join(u','), "L1,L2,L3");

    // Without stored lines neither a header nor charge rows are built; both calls return an empty
    // result.
    adminExec("DELETE FROM temp_clinic_recipe_detail");
    EXPECT_FALSE(TClinicRecipeController::GetRecipeCollect(editor));
    EXPECT_FALSE(TClinicRecipeController::GetCostDetail(editor, "SFD1", "CL1", "FP1"));
}

TEST_F(RecipeController, ReadsInsideTheOpenTransaction)
{
    // Held by pointer so that the test can end it midway. The line is not committed when the
    // header is read, so the controller has to read on the connection that holds the transaction.
    auto tx = std::make_unique<TDbTransaction>();
    ASSERT_TRUE(tx->Active());
    addLine("L1", "12.5", "3");
    auto head = TClinicRecipeController::GetRecipeCollect(editor);
    ASSERT_TRUE(head) << log->lines().join(u'\n').toStdString();
    TClinicRecipeController::loadDrugList(editor);
    EXPECT_EQ(table.RecordCount(), 1);
    tx.reset(); // rolled back
    EXPECT_FALSE(TClinicRecipeController::GetRecipeCollect(editor));
}

TEST_F(RecipeController, DrugColumnAndChargeRowDelete)
{
    addDrug({"Q'1", "Q1", "引号药", "YHY"});
    EXPECT_EQ(TClinicRecipeController::QueryColumnBydrug_id("Q'1", "retail_price"), "12.5000");
    EXPECT_EQ(TClinicRecipeController::QueryColumnBydrug_id("nobody", "retail_price"), "");
    // The second argument must be a plain column name. Pasted into the statement, this text would
    // return 引号药; the expected answer is an empty text.
    EXPECT_EQ(TClinicRecipeController::QueryColumnBydrug_id("Q'1", "drug_name FROM tb_dict_drug --"), "");

    // K2 differs from K1 in the item and K3 in the institution. Deleting I1 must therefore remove
    // K1 alone, leaving two rows and one journal entry.
    adminExec("INSERT INTO temp_clinic_cost_detail (cost_detail_id, recipe_no, patient_id, item_id, institution_id) "
              "VALUES ('K1', 'CF1', 'P1', 'I1', 'INST1'), ('K2', 'CF1', 'P1', 'I2', 'INST1'), "
              "('K3', 'CF1', 'P1', 'I1', 'OTHER')");
    EXPECT_TRUE(TClinicRecipeController::DeleteByCostDetailID("CF1", "P1", true, "I1"));
    EXPECT_EQ(count("temp_clinic_cost_detail"), 2);
    EXPECT_EQ(count("tb_data_sync"), 1);
    // Finding no row to delete still counts as success; false is kept for a statement that fails,
    // as with the dropped table below.
    EXPECT_TRUE(TClinicRecipeController::DeleteByCostDetailID("CF1", "P1", true, "none"));
    adminExec("DROP TABLE temp_clinic_cost_detail");
    EXPECT_FALSE(TClinicRecipeController::DeleteByCostDetailID("CF1", "P1", true, "I2"));
}
