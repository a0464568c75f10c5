// The herbal catalogue: the Western classes given the herbal values, its
// own dialog with the special notes and its 14 checks.
#include "CatalogueTestEnv.h"

#include "commfun.h"
#include "uFoundationVariant.h"
#include "uChineseDrug.h"
#include "uChinesedrugModifyForm.h"
#include "uDictSearchPanel.h"
#include "uDrugListModel.h"
#include "uInputIdleWatch.h"
#include "uRunConfigEntity.h"
#include "ufrmChineseDrug.h"
#include "ufrmChineseFindDrug.h"
#include "ufrmDrug.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace cattest;

namespace {

// Checks what the herbal catalogue changes in the classes it shares with the Western one: the
// types listed, the library query and its time-out, and the edit dialog from a pick to the saved
// row. The fixture owns one herbal view model, and the dialogs work on its drug record, so a test
// can read there what a pick or a save left behind. The search dialog opens modally inside
// PickFromLibrary, so its handler has to be registered with the script before that call. Herbs are
// the records of type 3.
class Herbal : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addDictionaries();
        // More special notes for the dialog's check boxes. The tests tick 先煎 and 后下; 停用 is a note
        // out of use.
        exec("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, py_code, wb_code, is_usable, sort) VALUES "
             "('S2', 'WS364.12/CV06.00.102', '02', '先煎', 'XJ', 'TU', 1, 2), ('S3', 'WS364.12/CV06.00.102', '03', '后下', 'HX', 'RG', 1, 3), "
             "('S4', 'WS364.12/CV06.00.102', '04', '停用', 'TY', 'WE', 0, 4)");
        vm = std::make_unique<TChineseDrugController>(&list, "C001");
    }
    void TearDown() override
    {
        // The view model is released while the database and the log of the base fixture are still
        // there.
        vm.reset();
        CatalogueTest::TearDown();
    }
    // The texts come in the order of the check boxes, not in the order of the stored notes, so
    // expected lists must follow the boxes.
    QStringList ticked(const TChinesedrugModifyForm& d)
    {
        QStringList out;
        for (QCheckBox* c : d.chk_special_remarks)
            if (c->isChecked())
                out << c->text();
        return out;
    }
    // Picks the herb of that id through the herbal search.
    void scriptPick(const QString& text, int row)
    {
        // The handler runs later, when the dialog opens, so text and row are captured by value.
        script->OnDialog("TChineseFindDrugForm", [text, row](QDialog* d) {
            auto* f = static_cast<TChineseFindDrugForm*>(d);
            qint64 now = 0;
            f->FIdle->Clock = [&now] { return now; };
            f->FIdle->Touch();
            f->edt_search->setText(text);
            // 600 ms is over the 500 ms of rest that a search needs.
            now += 600;
            f->CheckInput();
            f->cxgrdbtblvw1->setCurrentIndex(f->FResult->index(row, 2));
            QTest::keyClick(f->cxgrdbtblvw1, Qt::Key_Return);
            // The clock above refers to a local variable of this handler, while the dialog lives
            // on after the return. It is replaced so that a later reading does not touch a dead
            // variable.
            f->FIdle->Clock = [] { return 0; };
            // The Return key has already closed the dialog as accepted, and that result is handed
            // on as the modal one.
            return f->result();
        });
    }
    // A type 3 record with a fixed place and every unit set to g, so that the tests can compare
    // whole saved rows. The notes are one text, its parts separated by semicolons.
    QJsonObject herb(double id, const char* name, const char* notes)
    {
        QJsonObject h = libraryDrug(id, QString::fromUtf8(name), "3");
        h.insert("specialRemarks", QString::fromUtf8(notes));
        h.insert("productionPlace", "四川");
        h.insert("singleDoseUnit", "g");
        h.insert("doseUnit", "g");
        h.insert("packageUnit", "g");
        return h;
    }

    // Declared before vm, which holds its address: members are destroyed in reverse order, so the
    // query outlives the view model.
    TQuery list;
    std::unique_ptr<TChineseDrugController> vm;
};

} // namespace

TEST_F(Herbal, EachPageListsItsOwnTypes)
{
    // One drug of each type in the same table: the herbal page must show type 3 alone, the Western
    // page types 1 and 2.
    addDrug("W1", "C1", "西药一", 1, "2025-01-01 08:00:00", "1");
    addDrug("W2", "C2", "成药二", 1, "2025-01-02 08:00:00", "2");
    addDrug("H1", "C3", "黄连", 1, "2025-01-03 08:00:00", "3");
    TfrmChineseDrug herbs;
    // The page inherits its controller member, so the type of the object behind it shows that the
    // herbal one was put in.
    EXPECT_TRUE(dynamic_cast<TChineseDrugController*>(herbs.FDrugController.get()));
    herbs.show();
    ASSERT_EQ(herbs.fdqry_view->rowCount(), 1);
    EXPECT_EQ(herbs.fdqry_view->rowAt(0)->drugId, "H1");
    TfrmDrug western;
    western.show();
    ASSERT_EQ(western.fdqry_view->rowCount(), 2);
    EXPECT_NE(western.fdqry_view->rowAt(0)->drugId, "H1");
    EXPECT_NE(western.fdqry_view->rowAt(1)->drugId, "H1");
    // The herbal data access lists herbs only too.
    TQuery q(DataVisit()->GetLongConnection());
    TChineseDrugDao().list(&q, "C001");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("drug_id").toString(), "H1");
    EXPECT_FALSE(q.next());
}

TEST_F(Herbal, TheLibraryIsAskedForHerbsWithoutALinePerRecord)
{
    // Both names contain 黄, so the type alone keeps the second record out of the result.
    setLibrary(QJsonArray{herb(1, "黄连", ""), libraryDrug(2, "黄芪丸", "2")});
    QStandardItemModel table;
    TqueryDrugParam p;
    p.drugName = "黄";
    int pages = 0;
    // The parameter names no type; the herbal view model puts in "3" itself, as the body below
    // shows.
    auto dict = vm->FindPageFromJava(&table, &p, pages);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->size(), 1u);
    EXPECT_EQ(table.item(0, 7)->text(), "中草药");
    EXPECT_TRUE(libraryBodies().at(0).contains(R"("drugType":["3"])"));
    // The Western view model writes such a line for each record it reads.
    EXPECT_EQ(log->count("JavaDrugInfo.id="), 0);
    // The search dialog of herbs: its title, no line at destruction.
    {
        // The inner block destroys the dialog before the log is counted.
        TChineseFindDrugForm f;
        EXPECT_EQ(f.lbl_title->text(), "中草药基本信息查询");
    }
    EXPECT_EQ(log->count("TFindDrugForm.FormDestroy"), 0);
}

// The herbal service gives the request layer no time-out, so the layer's
// default applies; the Western one sends its own 30 s. A shortened default
// shows the difference on a reply that comes after a second.
TEST_F(Herbal, TheHerbalQueryWaitsAsLongAsTheRequestLayersDefault)
{
    setLibrary(QJsonArray{herb(1, "黄连", "")});
    ASSERT_TRUE(sim().setSwitch("/sys/drug/list", QJsonObject{{"delayMs", 1200}}));
    // A copy of the current settings, so that everything not changed below stays as it was.
    TFoundationVariant quick = FoundationVariant();
    quick.getTimeoutMs = 300;
    // With repeats the herbal case could wait several times 300 ms and come near the 1100 ms limit
    // checked below.
    quick.requestAttempts = 1;
    quick.offlineSwitch = false;
    TFoundationVariantScope scope(quick);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TJavaDrugPage>(TqueryDrugParam*)> ask;
        bool page;
    };
    TChineseDrugService herbal;
    TDrugService western;
    // The reply takes 1200 ms. The herbal query gives up after the default of 300 ms and returns
    // no page; the Western one has 30000 ms and gets it.
    const Case cases[] = {
        {"herbal: the layer's default", [&](TqueryDrugParam* p) { return herbal.queryDrugList(p); }, false},
        {"Western: its own 30 s", [&](TqueryDrugParam* p) { return western.queryDrugList(p); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqueryDrugParam p;
        // The service is called without its view model, so the type has to be set here.
        p.drugType = {QStringLiteral("3")};
        QElapsedTimer t;
        t.start();
        auto page = c.ask(&p);
        // The limit of 1100 ms lies a little under the reply's 1200 ms, to allow for timer
        // tolerance, and far above the 300 ms time-out.
        EXPECT_EQ(bool(page), c.page);
        if (c.page)
            EXPECT_GE(t.elapsed(), 1100);
        else
            EXPECT_LT(t.elapsed(), 1100);
    }
}

// A drugId that names no record of the search (the pick fails) changes
// nothing and writes no line of its own.
TEST_F(Herbal, AFailedPickIsIgnoredSilently)
{
    // The search finds this one record, so the page dictionary has the single key 1.
    setLibrary(QJsonArray{herb(1, "黄连", "先煎")});
    script->OnDialog("TChineseFindDrugForm", [](QDialog* d) {
        auto* f = static_cast<TChineseFindDrugForm*>(d);
        qint64 now = 0;
        f->FIdle->Clock = [&now] { return now; };
        f->FIdle->Touch();
        f->edt_search->setText("黄连");
        now += 600;
        f->CheckInput();
        f->FIdle->Clock = [] { return 0; };
        // The dialog is accepted with an id that the dictionary does not have, which a pick by key
        // could not produce.
        f->drugId = QStringLiteral("77");
        return int(QDialog::Accepted);
    });
    TChinesedrugModifyForm dlg(vm.get());
    dlg.SetTag(0);
    dlg.show();
    // Cleared after the dialog is shown, so that the lines left come from the pick alone.
    log->clear();
    dlg.PickFromLibrary();
    EXPECT_EQ(libraryBodies().size(), 1);
    EXPECT_EQ(dlg.edt_drug_name->text(), "");
    // The record must stay untouched as well as the box, since a later save would take its values
    // from there.
    EXPECT_EQ(vm->DrugEntity()->drug_name, "");
    EXPECT_TRUE(dlg.edt_drug_name->isEnabled());
    // Only the search's own lines: its text and the exchange.
    for (const QString& line : log->lines())
        EXPECT_TRUE(line.contains("接口地址") || line.contains("输入值=") || line.contains("搜索值="))
            << line.toStdString();
    EXPECT_TRUE(log->lines(LOG_ERROR).isEmpty());
}

TEST_F(Herbal, AHerbFromTheLibraryIsSavedWithItsNotesPlaceAndUnits)
{
    RunConfig.RunMode = 1;
    QJsonObject h = herb(31, "川黄连", "先煎;后下");
    h.insert("preparationNum", "12");
    h.insert("preparationUnit", "袋");
    // The rows of the search follow this order: row 0 is 川黄芩, row 1 川黄连 and row 2 川黄柏. The cases
    // below choose by that row.
    setLibrary(QJsonArray{herb(30, "川黄芩", "包煎;口服"), h, herb(32, "川黄柏", "")});
    struct Case {
        int row;
        QStringList ticks;
        QString stored;
    };
    const Case cases[] = {
        {1, {"先煎", "后下"}, "先煎;后下"},   // two notes tick two choices
        {0, {"口服"}, "口服"},                // a part that is not a choice is dropped
        {2, {}, ""},                          // no ticks store ""
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Leaves the row saved in this pass as the only one, since the queries below have no
        // WHERE.
        exec("DELETE FROM tb_dict_drug");
        scriptPick("川黄", c.row);
        TChinesedrugModifyForm dlg(vm.get());
        // Tag 0 opens the dialog to add a herb, tag 1 to change the one named by drug_id.
        dlg.SetTag(0);
        dlg.show();
        EXPECT_EQ(dlg.lbl_title->text(), "添加中草药");
        dlg.PickFromLibrary();
        // For row 0 the notes are 包煎;口服. No box is called 包煎, so one tick remains, and the save
        // writes back the ticks rather than the library's text.
        EXPECT_EQ(ticked(dlg), c.ticks);
        EXPECT_EQ(dlg.edt_type_name->text(), "中草药");
        EXPECT_EQ(dlg.edt_cost_name->text(), "中草药费");
        EXPECT_EQ(dlg.edt_production_place->text(), "四川");
        // The box already shows 中草药费 while the record is still empty here; the name reaches the
        // record with the save.
        EXPECT_EQ(vm->DrugEntity()->cost_name, "");   // not taken from the library
        // The price has to be typed, being required by the checks. The unit beside it, 元/g,
        // follows the pack unit of the herb.
        dlg.edt_retail_price->setText("0.5");
        EXPECT_EQ(dlg.lbl_retail_price_unit->text(), "元/g");
        EXPECT_EQ(dlg.lbl_stock_warn_unit->text(), "g");
        script->Messages.clear();
        dlg.btn_saveClick();
        EXPECT_EQ(script->MessageTexts(), (QStringList{"确认要保存数据吗？", "保存数据成功！"}));
        EXPECT_EQ(value("SELECT special_remarks FROM tb_dict_drug"), c.stored);
        // The cost code 3 is stored along with the name, and the typed 0.5 comes back with the
        // four decimals of the column.
        EXPECT_EQ(value("SELECT CONCAT_WS('|', type_code, type_name, cost_name, cost_code, production_place, retail_price) "
                        "FROM tb_dict_drug"),
                  "3|中草药|中草药费|3|四川|0.5000");
    }
    // The library's preparation number and unit, not shown, are kept.
    exec("DELETE FROM tb_dict_drug");
    // 黄连 is found inside 川黄连, the one name that contains it, so the herb is now in row 0.
    scriptPick("黄连", 0);
    TChinesedrugModifyForm dlg(vm.get());
    dlg.SetTag(0);
    dlg.show();
    dlg.PickFromLibrary();
    dlg.edt_retail_price->setText("0.5");
    dlg.btn_saveClick();
    EXPECT_EQ(value("SELECT CONCAT_WS('|', preparation_num, preparation_unit_name, metering_unit, dose_unit) FROM tb_dict_drug"),
              "12.0000|袋|g|g");

    // Edit: the notes ticked whatever their case, the stored codes shown.
    const QString id = value("SELECT drug_id FROM tb_dict_drug");
    // XX matches no box and must be passed over. The code is one that the dialog would not get
    // from the name, so seeing it again proves that opening an edit does not work the codes out
    // anew.
    exec("UPDATE tb_dict_drug SET special_remarks = '后下;XX', py_code = 'HUANGLIAN' WHERE drug_id = ?", {id});
    TChinesedrugModifyForm edit(vm.get());
    edit.SetTag(1);
    edit.drug_id = id;
    edit.show();
    EXPECT_EQ(edit.lbl_title->text(), "修改中草药");
    EXPECT_EQ(ticked(edit), QStringList{"后下"});
    EXPECT_EQ(edit.edt_py_code->text(), "HUANGLIAN");
    // Shown with two decimals, though the row holds 0.5000.
    EXPECT_EQ(edit.edt_retail_price->text(), "0.50");
}

TEST_F(Herbal, TheFourteenChecksInOrder)
{
    // Occupies the code that the duplicate case below enters.
    addDrug("OLD", "ZQ-TAKEN", "已有药", 1, "2025-01-01 08:00:00", "3");
    // Fills a new dialog with values that pass every check, so that each case breaks a single
    // thing. The last part of the test confirms this by reaching the question.
    auto valid = [this] {
        auto d = std::make_unique<TChinesedrugModifyForm>(vm.get());
        d->SetTag(0);
        d->show();
        // A code that no row has, so the duplicate check passes.
        d->edt_drug_code->setText("ZQ9");
        d->edt_drug_name->setText("黄连");
        d->edt_type_name->setText("中草药");
        d->edt_cost_name->setText("中草药费");
        d->edt_use_dose->setText("10");
        d->edt_dose_unit->setText("g");
        d->edt_pack_name->setText("g");
        d->edt_retail_price->setText("0.5");
        d->edt_validity_warn_days->setText("30");
        d->edt_stock_warn->setText("100");
        return d;
    };
    struct Case {
        const char* message;
        std::function<void(TChinesedrugModifyForm*)> edit;
        QString focus;   // empty: the box is disabled, the focus stays
    };
    // The empty boxes come first, then the duplicate code, then the values. A duplicate sends the
    // user to the name, because another drug has to be chosen. The price .5 differs from the
    // accepted 0.5 just in the missing digit before the point, and gets a message of its own.
    const Case cases[] = {
        {"药品通用名不能为空！", [](auto d) { d->edt_drug_name->clear(); }, "edt_drug_name"},
        {"费用类型不能为空！", [](auto d) { d->edt_cost_name->clear(); }, ""},
        {"出库单位不能为空！", [](auto d) { d->edt_pack_name->clear(); }, "edt_pack_name"},
        {"零售价不能为空！", [](auto d) { d->edt_retail_price->clear(); }, "edt_retail_price"},
        {"药品编码重复，请重新选择药品！", [](auto d) { d->edt_drug_code->setText("ZQ-TAKEN"); }, "edt_drug_name"},
        {"费用类型不正确，请重输！", [](auto d) { d->edt_cost_name->setText("草药费"); }, ""},
        {"默认剂量输入不正确！", [](auto d) { d->edt_use_dose->setText("-1"); }, "edt_use_dose"},
        {"剂量单位不正确，请重输！", [](auto d) { d->edt_dose_unit->setText("钱"); }, "edt_dose_unit"},
        {"出库单位不正确，请重输！", [](auto d) { d->edt_pack_name->setText("钱"); }, "edt_pack_name"},
        {"零售价输入不正确！", [](auto d) { d->edt_retail_price->setText("0"); }, "edt_retail_price"},
        {"零售价输入不正确,不能超过八位数，请重输！", [](auto d) { d->edt_retail_price->setText("12345678"); }, "edt_retail_price"},
        {"零售价输入不正确，请重输！", [](auto d) { d->edt_retail_price->setText(".5"); }, "edt_retail_price"},
        {"有效期预警输入不正确！", [](auto d) { d->edt_validity_warn_days->setText("0"); }, "edt_validity_warn_days"},
        {"库存预警输入不正确！", [](auto d) { d->edt_stock_warn->setText("0"); }, "edt_stock_warn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new dialog each time, so the fault of one case does not stay for the next.
        auto dlg = valid();
        c.edit(dlg.get());
        script->Messages.clear();
        dlg->btn_saveClick();
        // The single message also shows that the save stopped before its question.
        EXPECT_EQ(script->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
        ASSERT_TRUE(dlg->focusWidget());
        // A disabled box cannot take the focus, which therefore stays in the name box.
        if (c.focus.isEmpty())
            EXPECT_EQ(dlg->focusWidget(), dlg->edt_drug_name);
        else
            EXPECT_EQ(dlg->focusWidget()->objectName(), c.focus);
    }
    auto dlg = valid();
    script->Messages.clear();
    script->Answer(mrNo);
    dlg->btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{"确认要保存数据吗？"});
    // Even after a No the record holds the 100 typed in the dialog, so it cannot be taken for what
    // the database has.
    EXPECT_EQ(vm->DrugEntity()->stock_warn.toString(), "100.0000");
}

TEST_F(Herbal, TheNameGivesTheCodesAndBackspaceEmptiesThePickersBox)
{
    TChinesedrugModifyForm dlg(vm.get());
    dlg.SetTag(0);
    dlg.show();
    dlg.edt_drug_name->setText("黄连");
    EXPECT_EQ(dlg.edt_py_code->text(), GetPYCode("黄连"));
    EXPECT_EQ(dlg.edt_wb_code->text(), GetWBCode("黄连"));
    // Without this the two comparisons above would also pass if both sides were empty.
    EXPECT_FALSE(dlg.edt_py_code->text().isEmpty());
    // A name of blanks counts as no name and empties both codes.
    dlg.edt_drug_name->setText("  ");
    EXPECT_EQ(dlg.edt_py_code->text(), "");
    EXPECT_EQ(dlg.edt_wb_code->text(), "");

    dlg.edt_pack_name->setText("g");
    QTest::mouseClick(dlg.edt_pack_name, Qt::LeftButton);
    ASSERT_TRUE(dlg.pnl_search->isVisible());
    // Set by hand as if an entry had been chosen, so that the clearing below can be seen.
    dlg.dict_code = "01";
    dlg.dict_name = "g";
    // One key in the panel's own box empties the box that opened it, forgets the chosen entry,
    // closes the panel and gives the focus back.
    QTest::keyClick(dlg.pnl_search->edt1, Qt::Key_Backspace);
    EXPECT_EQ(dlg.edt_pack_name->text(), "");
    EXPECT_EQ(dlg.dict_code, "");
    EXPECT_EQ(dlg.dict_name, "");
    EXPECT_EQ(dlg.focusWidget(), dlg.edt_pack_name);
    EXPECT_FALSE(dlg.pnl_search->isVisible());
}
