// The add and edit dialog of a drug: the checks of 保存 as one table, the
// split price it proposes, the keys of the price boxes, and the roads of
// adding a library drug and editing a stored one.
#include "CatalogueTestEnv.h"

#include "uDrugController.h"
#include "uInputIdleWatch.h"
#include "uRunConfigEntity.h"
#include "udrugModifyForm.h"
#include "ufrmDrug.h"
#include "ufrmFindDrug.h"
#include "uDrugListModel.h"

#include <QComboBox>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace cattest;

namespace {

// The controller keeps the address of the list query, so the query is declared first and destroyed
// last. All dialogs of a test that are built on vm share this one controller and its drug record.
class ModifyDialog : public CatalogueTest {
protected:
    void SetUp() override
    {
        // The controller lives inside the base fixture: the base is set up before the dictionaries
        // are added, and torn down only after the controller is gone.
        CatalogueTest::SetUp();
        addDictionaries();
        vm = std::make_unique<TDrugController>(&list, "C001");
    }
    void TearDown() override
    {
        vm.reset();
        CatalogueTest::TearDown();
    }
    // An add dialog filled with a valid drug, as after a pick and typing.
    std::unique_ptr<TdrugModifyForm> validAddDialog()
    {
        auto dlg = std::make_unique<TdrugModifyForm>(vm.get());
        // The mode is set before show(): 0 adds a drug, 1 edits a stored one.
        dlg->SetTag(0);
        dlg->show();
        auto rec = TJavaDrugInfo::FromJson(libraryDrug(3, "阿莫西林胶囊"));
        vm->CloneJavaDrugInfo(*rec);
        dlg->edt_drug_code->setText("ZQ3");
        dlg->edt_drug_name->setText("阿莫西林胶囊");
        dlg->edt_cost_name->setText("西药费");
        dlg->edt_type_name->setText("西药");
        dlg->cbb_is_prescription->setCurrentIndex(0);
        dlg->cbb_otc_level->setCurrentIndex(1);
        dlg->edt_use_dose->setText("0.5");
        dlg->edt_dose_unit->setText("g");
        dlg->edt_frequency_name->setText("每日三次");
        dlg->edt_drug_method->setText("口服");
        dlg->edt_drug_use_day->setText("3");
        dlg->edt_unit_metering->setText("0.25");
        dlg->edt_preparation_num->setText("24");
        dlg->edt_preparation_unit_name->setText("粒");
        dlg->edt_pack_name->setText("盒");
        dlg->edt_retail_price->setText("24");
        dlg->cbb_is_piece->setCurrentIndex(1);
        // Comes after the pack price and the split setting, since a change of either proposes a
        // split price and would overwrite this one. Here both agree: 24 for a pack of 24 is 1
        // each.
        dlg->edt_retail_sell_price->setText("1");
        dlg->edt_validity_warn_days->setText("30");
        dlg->edt_stock_warn->setText("5");
        return dlg;
    }

    TQuery list;
    std::unique_ptr<TDrugController> vm;
};

} // namespace

TEST_F(ModifyDialog, TheChecksOfSaveInOrder)
{
    // Holds the code that the duplicate case types, and is the one row the count after the loop
    // expects.
    addDrug("OLD", "ZQ-TAKEN", "已有药");
    // edit spoils a valid dialog so that message belongs to the first check that fails; focus is
    // the box the refused save should leave the cursor in.
    struct Case {
        const char* message;
        std::function<void(TdrugModifyForm*)> edit;
        QString focus;   // object name; empty: the box cannot take it
    };
    // The rows follow the order of the checks. Clearing the retail price also empties the proposed
    // split price, yet the retail price is reported, as its check comes first. The count of 0
    // needs 否 beforehand: with 是 it would empty the split price, whose check stands earlier than
    // the one for the count. The metering unit is changed with its signals blocked, so no
    // connected slot reacts to the wrong text.
    const Case cases[] = {
        {"药品通用名不能为空！", [](auto d) { d->edt_drug_name->setText(" "); }, "edt_drug_name"},
        // The fee type is a box of the basic panel, disabled: the focus stays.
        {"费用类型不能为空！", [](auto d) { d->edt_cost_name->clear(); }, ""},
        {"是否处方药不能为空！", [](auto d) { d->cbb_is_prescription->setCurrentIndex(-1); }, "cbb_is_prescription"},
        {"OTC等级不能为空！", [](auto d) { d->cbb_otc_level->setCurrentIndex(-1); }, "cbb_otc_level"},
        {"单次剂量不能为空！", [](auto d) { d->edt_use_dose->clear(); }, "edt_use_dose"},
        {"单次剂量单位不能为空！", [](auto d) { d->edt_dose_unit->clear(); d->edt_metering_unit->clear(); }, "edt_dose_unit"},
        {"剂量不能为空！", [](auto d) { d->edt_unit_metering->clear(); }, "edt_unit_metering"},
        {"剂量输入不正确！", [](auto d) { d->edt_unit_metering->setText("两片"); }, "edt_unit_metering"},
        {"制剂数量不能为空！", [](auto d) { d->edt_preparation_num->clear(); }, "edt_preparation_num"},
        {"制剂单位不能为空！", [](auto d) { d->edt_preparation_unit_name->clear(); }, "edt_preparation_unit_name"},
        {"包装单位不能为空！", [](auto d) { d->edt_pack_name->clear(); }, "edt_pack_name"},
        {"零售价不能为空！", [](auto d) { d->edt_retail_price->clear(); }, "edt_retail_price"},
        {"是否拆零不能为空！", [](auto d) { d->cbb_is_piece->setCurrentIndex(-1); }, "cbb_is_piece"},
        // The same units with 是: refused before any check after 14.
        {"制剂单位与包装单位相同，不允许拆零！",
         [](auto d) { d->edt_preparation_unit_name->setText("盒"); d->edt_cost_name->setText("不存在"); }, "cbb_is_piece"},
        {"拆零售价输入不正确！", [](auto d) { d->edt_retail_sell_price->clear(); d->edt_retail_price->clear(); d->edt_retail_price->setText("24"); d->edt_retail_sell_price->clear(); }, "edt_retail_sell_price"},
        {"药品编码重复，请重新选择药品！", [](auto d) { d->edt_drug_code->setText("ZQ-TAKEN"); }, "edt_drug_name"},
        {"费用类型不正确，请重输！", [](auto d) { d->edt_cost_name->setText("中草药费"); }, ""},
        {"单次剂量输入不正确！", [](auto d) { d->edt_use_dose->setText("0"); }, "edt_use_dose"},
        {"单次剂量单位不正确，请重输！", [](auto d) { d->edt_dose_unit->setText("斤"); }, "edt_dose_unit"},
        {"默认用次不正确，请重输！", [](auto d) { d->edt_frequency_name->setText("每周一次"); }, "edt_frequency_name"},
        {"默认用法不正确，请重输！", [](auto d) { d->edt_drug_method->setText("静滴"); }, "edt_drug_method"},
        {"默认用药天数输入不正确！", [](auto d) { d->edt_drug_use_day->setText("0"); }, "edt_drug_use_day"},
        {"剂量单位不正确，请重输！",
         [](auto d) { d->edt_metering_unit->blockSignals(true); d->edt_metering_unit->setText("斤"); }, "edt_metering_unit"},
        {"制剂数量输入不正确！", [](auto d) { d->cbb_is_piece->setCurrentIndex(0); d->edt_preparation_num->setText("0"); },
         "edt_preparation_num"},
        {"制剂单位不正确，请重输！", [](auto d) { d->edt_preparation_unit_name->setText("颗"); }, "edt_preparation_unit_name"},
        {"包装单位不正确，请重输！", [](auto d) { d->edt_pack_name->setText("箱"); }, "edt_pack_name"},
        {"零售价输入不正确！", [](auto d) { d->edt_retail_price->setText("0"); }, "edt_retail_price"},
        {"零售价输入不正确,不能超过八位数，请重输！", [](auto d) { d->edt_retail_price->setText("12345678"); }, "edt_retail_price"},
        {"零售价输入不正确，请重输！", [](auto d) { d->cbb_is_piece->setCurrentIndex(0); d->edt_retail_price->setText(".5"); },
         "edt_retail_price"},
        {"拆零售价输入不正确！", [](auto d) { d->edt_retail_sell_price->setText("0"); }, "edt_retail_sell_price"},
        {"拆零售价输入不正确,不能超过八位数，请重输！",
         [](auto d) { d->edt_retail_sell_price->setText("12345678"); }, "edt_retail_sell_price"},
        {"拆零售价输入不正确，请重输！", [](auto d) { d->edt_retail_sell_price->setText("5."); }, "edt_retail_sell_price"},
        {"有效期预警输入不正确！", [](auto d) { d->edt_validity_warn_days->setText("0"); }, "edt_validity_warn_days"},
        {"库存预警输入不正确！", [](auto d) { d->edt_stock_warn->setText("0"); }, "edt_stock_warn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh dialog per case keeps one spoiled box out of the next case.
        auto dlg = validAddDialog();
        c.edit(dlg.get());
        // Cleared after the edit, so that only messages of the save itself count.
        script->Messages.clear();
        dlg->btn_saveClick();
        ASSERT_FALSE(script->Messages.isEmpty());
        EXPECT_EQ(script->Messages.first().Msg, QString::fromUtf8(c.message));
        EXPECT_EQ(script->Messages.first().Caption, "操作提示");
        // One message only: the first failing check ends the save, and the confirm question is not
        // reached.
        EXPECT_EQ(script->Messages.size(), 1);
        // Asserted because the lines below dereference it; a failure here ends the whole test, not
        // just this case.
        ASSERT_TRUE(dlg->focusWidget());
        if (c.focus.isEmpty())
            EXPECT_EQ(dlg->focusWidget(), dlg->edt_drug_name);
        else
            EXPECT_EQ(dlg->focusWidget()->objectName(), c.focus);
    }
    // Only the seeded drug is there, so none of the refused saves wrote a row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM tb_dict_drug"), "1");

    // Passing: 12.345 holds 1234567.12-like text inside; the pattern is searched.
    auto dlg = validAddDialog();
    dlg->edt_retail_price->setText("12.345");
    // Set after the retail price, whose change can propose another value. Seven digits still pass,
    // where the eight of the table were refused.
    dlg->edt_retail_sell_price->setText("1234567");
    script->Messages.clear();
    // Answering No stops the save at the question: seeing the question alone proves that the
    // checks passed, and no success message may follow.
    script->Answer(mrNo);
    dlg->btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{"确认要保存数据吗？"});
    // With 否 for the split, a bad split price is ignored and the record keeps its own.
    dlg->cbb_is_piece->setCurrentIndex(0);
    // Switching to 否 empties and disables the box, so it is enabled and given its bad text only
    // afterwards.
    dlg->edt_retail_sell_price->setEnabled(true);
    dlg->edt_retail_sell_price->setText("abc");
    // A value that stands in no box: reading 9.0000 after the save shows that the record's own
    // price was left alone.
    vm->DrugEntity()->retail_sell_price = TDecimal::fromUnits(9);
    script->Messages.clear();
    script->Answer(mrNo);
    dlg->btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{"确认要保存数据吗？"});
    EXPECT_EQ(vm->DrugEntity()->retail_sell_price.toString(), "9.0000");
    // The record must hold 0 for 否 even though the question was answered No.
    EXPECT_EQ(vm->DrugEntity()->is_piece, 0);
}

// Tests the proposal by a direct call with signals blocked, then through the signals of the boxes,
// and last the rule for single keys, as a function and with real key events.
TEST_F(ModifyDialog, TheSplitPriceProposalAndThePriceKeys)
{
    // before is the text of the split price box ahead of the call, after is the text expected once
    // it returns.
    struct Proposal {
        const char* num;
        const char* price;
        int piece;
        const char* before;
        const char* after;
    };
    // The proposal is pack price divided by count, rounded to two decimals: 30 / 24 is 1.25 and 10
    // / 3 is 3.33. A whole result has no decimals (24 / 24 gives 1), any other shows both (10 / 4
    // gives 2.50). A count of 0, an empty count or price, or 否 empties the box. The count 1.234
    // leaves the old text, 7, as it was.
    const Proposal proposals[] = {
        {"24", "24", 1, "", "1"},         {"24", "30", 1, "", "1.25"},   {"3", "10", 1, "", "3.33"},
        {"4", "10", 1, "", "2.50"},       {"0", "10", 1, "7", ""},       {"", "10", 1, "7", ""},
        {"24", "", 1, "7", ""},           {"24", "24", 0, "7", ""},      {"1.234", "10", 1, "7", "7"},
    };
    auto dlg = validAddDialog();
    for (const Proposal& p : proposals) {
        SCOPED_TRACE(std::string(p.num) + " / " + p.price + " piece " + std::to_string(p.piece));
        // With signals blocked, setting up a row does not run the proposal by itself, so the
        // result comes from the direct call below.
        dlg->cbb_is_piece->blockSignals(true);
        dlg->cbb_is_piece->setCurrentIndex(p.piece);
        dlg->cbb_is_piece->blockSignals(false);
        dlg->edt_preparation_num->blockSignals(true);
        dlg->edt_retail_price->blockSignals(true);
        dlg->edt_preparation_num->setText(p.num);
        dlg->edt_retail_price->setText(p.price);
        dlg->edt_preparation_num->blockSignals(false);
        dlg->edt_retail_price->blockSignals(false);
        // Filled last, so that nothing but the call can change it.
        dlg->edt_retail_sell_price->setText(p.before);
        dlg->ProposeSplitPrice();
        EXPECT_EQ(dlg->edt_retail_sell_price->text(), p.after);
    }
    // Typing drives it.
    dlg->edt_retail_price->clear();
    dlg->cbb_is_piece->setCurrentIndex(1);
    // The price is still empty, so there is nothing to divide yet; typing 30 completes the pair
    // and gives 30 / 20 = 1.50.
    dlg->edt_preparation_num->setText("20");
    dlg->edt_retail_price->setText("30");
    EXPECT_EQ(dlg->edt_retail_sell_price->text(), "1.50");
    dlg->cbb_is_piece->setCurrentIndex(0);
    EXPECT_EQ(dlg->edt_retail_sell_price->text(), "");
    EXPECT_FALSE(dlg->edt_retail_sell_price->isEnabled());

    // text is what the box holds, all says that it is wholly selected and the key will replace it,
    // and typed is the key.
    struct Key {
        const char* text;
        bool all;
        const char* typed;
        bool accepted;
    };
    // The text after the key decides: one point, two decimals and seven digits at most. So 12.5
    // takes a 5 but 12.55 takes no 1, unless the whole text is selected and only the 1 remains.
    // The last row is a full-width digit, which a test for Unicode digits would let through; only
    // ASCII digits are wanted.
    const Key keys[] = {{"", false, "1", true},         {"12", false, ".", true},       {"12.", false, ".", false},
                        {"12.5", false, "5", true},     {"12.55", false, "1", false},   {"12.55", true, "1", true},
                        {"1234567", false, "8", false}, {"1234567", true, ".", true},   {"1", false, "a", false},
                        {"1", false, "-", false},       {"1", false, "１", false}};
    for (const Key& k : keys)
        EXPECT_EQ(TdrugModifyForm::MoneyKeyAccepted(k.text, k.all, QString::fromUtf8(k.typed)), k.accepted)
            << k.text << " + " << k.typed;
    dlg->edt_retail_price->setText("12");
    dlg->edt_retail_price->setFocus();
    // The a is dropped, the point and the 5 turn 12 into 12.5, the x is dropped, and the second
    // point is refused.
    QTest::keyClicks(dlg->edt_retail_price, "a.5x.");
    EXPECT_EQ(dlg->edt_retail_price->text(), "12.5");
}

TEST_F(ModifyDialog, AddingALibraryDrugAndEditingIt)
{
    // Offline: no search.
    {
        TdrugModifyForm dlg(vm.get());
        dlg.SetTag(0);
        dlg.show();
        // Mode 2 is offline: the pick must end with the message and never open the search dialog.
        // The setting is global, so it goes back to 1 before the online part below.
        RunConfig.RunMode = 2;
        dlg.PickFromLibrary();
        EXPECT_EQ(script->MessageTexts(), QStringList{"连接失败，请稍后再试！"});
        EXPECT_TRUE(script->Dialogs.isEmpty());
        RunConfig.RunMode = 1;
    }
    // The id is passed as 12.0, yet the drug code must read ZQ12 and the request Getkey=12,
    // without a fraction.
    QJsonObject rec = libraryDrug(12.0, "头孢克肟胶囊", "2");
    rec.insert("otcLevel", "2");
    rec.insert("drugImgList", QJsonArray{QJsonObject{{"drugImgId", "IMG9"}, {"imgUrl", "http://x/9.png"}}});
    // Both names contain the searched 头孢, so the pick has to take the right row and not simply the
    // only one.
    setLibrary(QJsonArray{libraryDrug(11, "头孢甲"), rec});
    // The handler plays the user inside the modal dialog, so it is registered before the pick. It
    // stays registered and also serves the second pick of the same drug further down.
    script->OnDialog("TFindDrugForm", [](QDialog* d) {
        auto* f = static_cast<TFindDrugForm*>(d);
        // A clock set by hand replaces real time: the text is entered at 0, the clock jumps by 600
        // without a further touch, and CheckInput then finds the input at rest and searches at
        // once.
        qint64 now = 0;
        f->FIdle->Clock = [&now] { return now; };
        f->FIdle->Touch();
        f->edt_search->setText("头孢");
        now += 600;
        f->CheckInput();
        // Row 1 is the second library record, the one with id 12; Return picks it.
        f->cxgrdbtblvw1->setCurrentIndex(f->FResult->index(1, 2));
        QTest::keyClick(f->cxgrdbtblvw1, Qt::Key_Return);
        // The first clock refers to the local variable now, which ends with this handler while the
        // dialog lives on. A clock that captures nothing has to take its place before the return.
        f->FIdle->Clock = [] { return 0; };
        return f->result();
    });
    script->Messages.clear();
    TdrugModifyForm dlg(vm.get());
    dlg.SetTag(0);
    dlg.show();
    // The name cannot be typed and the code box is disabled, so in this dialog both come from the
    // library pick.
    EXPECT_TRUE(dlg.edt_drug_name->isReadOnly());
    EXPECT_FALSE(dlg.edt_drug_code->isEnabled());
    dlg.PickFromLibrary();
    EXPECT_EQ(dlg.edt_drug_name->text(), "头孢克肟胶囊");
    EXPECT_EQ(dlg.edt_drug_code->text(), "ZQ12");
    EXPECT_EQ(dlg.edt_cost_name->text(), "中成药费");
    EXPECT_EQ(dlg.cbb_otc_level->currentText(), "乙类");
    EXPECT_EQ(dlg.edt_use_dose->text(), "0.5");
    EXPECT_EQ(dlg.edt_preparation_num->text(), "24");
    EXPECT_EQ(dlg.edt_pack_name->text(), "盒");
    // The pick leaves the selling price empty; it is typed below.
    EXPECT_EQ(dlg.edt_retail_price->text(), "");
    EXPECT_TRUE(dlg.edt_drug_name->isEnabled());
    EXPECT_EQ(log->count("Getkey=12"), 1);
    dlg.edt_retail_price->setText("30");
    // Choosing 是 with the price already typed runs the proposal: 30 for 24 pieces is 1.25.
    dlg.cbb_is_piece->setCurrentIndex(1);
    EXPECT_EQ(dlg.edt_retail_sell_price->text(), "1.25");
    EXPECT_EQ(dlg.lbl_retail_price_unit->text(), "元/盒");
    EXPECT_EQ(dlg.lbl_retail_sell_price_unit->text(), "元/粒");
    script->Messages.clear();
    // No answer is scripted here, so the question gets the default of the script, which lets the
    // save go through.
    dlg.btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), (QStringList{"确认要保存数据吗？", "保存数据成功！"}));
    EXPECT_FALSE(dlg.isVisible());
    // CONCAT_WS skips NULL columns, so a column left NULL would shorten the text and fail the
    // comparison. The -1.0000 is how an empty box for the days of use is stored.
    EXPECT_EQ(value("SELECT CONCAT_WS('|', drug_code, drug_name, cost_name, cost_code, type_code, otc_level, otc_levelname, "
                    "is_prescription, retail_price, retail_sell_price, is_piece, preparation_unit_code, pack_code, "
                    "drug_use_day, is_edit) FROM tb_dict_drug"),
              "ZQ12|头孢克肟胶囊|中成药费|2|2|2|乙类|0|30.0000|1.2500|1|02|01|-1.0000|1");
    // The stored file name joins the image id with the extension of the URL: IMG9 and 9.png give
    // IMG9.png.
    EXPECT_EQ(value("SELECT CONCAT_WS('|', drug_img_id, img_path, drug_code) FROM tb_drug_img"), "IMG9|IMG9.png|ZQ12");

    // The same drug again: its code is taken.
    {
        TdrugModifyForm again(vm.get());
        again.SetTag(0);
        again.show();
        again.PickFromLibrary();
        again.edt_retail_price->setText("30");
        // 否 makes a split price unnecessary, so the taken code is the first thing the save can
        // object to.
        again.cbb_is_piece->setCurrentIndex(0);
        script->Messages.clear();
        again.btn_saveClick();
        EXPECT_EQ(script->MessageTexts(), QStringList{"药品编码重复，请重新选择药品！"});
    }

    // Edit: the split setting is fixed, the code is not looked up, the
    // update writes again.
    const QString id = value("SELECT drug_id FROM tb_dict_drug");
    // An old fixed time makes the rewrite visible whatever the clock says when the update runs.
    exec("UPDATE tb_dict_drug SET update_time = '2020-01-01 00:00:00'");
    TdrugModifyForm edit(vm.get());
    edit.SetTag(1);
    // Mode and id must both be set before show(), as the boxes checked below are filled by then
    // without any further call.
    edit.drug_id = id;
    edit.show();
    EXPECT_EQ(edit.lbl_title->text(), "修改西/成药");
    EXPECT_EQ(edit.cbb_is_piece->currentText(), "是");
    EXPECT_FALSE(edit.cbb_is_piece->isEnabled());
    EXPECT_FALSE(edit.edt_preparation_num->isEnabled());
    EXPECT_FALSE(edit.edt_preparation_unit_name->isEnabled());
    // The stored 30.0000 and 1.2500 are shown without their trailing zeros.
    EXPECT_EQ(edit.edt_retail_price->text(), "30");
    EXPECT_EQ(edit.edt_retail_sell_price->text(), "1.25");
    // The stored -1 comes back as an empty box.
    EXPECT_EQ(edit.edt_drug_use_day->text(), "");
    script->Messages.clear();
    edit.btn_saveClick();
    EXPECT_EQ(script->MessageTexts(), (QStringList{"确认要保存数据吗？", "更新数据成功！"}));
    EXPECT_NE(value("SELECT update_time FROM tb_dict_drug"), "2020-01-01 00:00:00");
    EXPECT_EQ(value("SELECT retail_sell_price FROM tb_dict_drug"), "1.2500");
}

TEST_F(ModifyDialog, ThePageListsCutsAndSelects)
{
    // The name has 13 characters; the list shows the first 12 and three dots. D3 has type 3, which
    // this page does not list, so two rows remain, the newer D2 first.
    addDrug("D1", "C1", "一二三四五六七八九十一二三", 1, "2025-01-01 08:00:00");
    addDrug("D2", "C2", "短名", 1, "2025-01-02 08:00:00");
    addDrug("D3", "C3", "草药", 1, "2025-01-03 08:00:00", "3");
    TfrmDrug page;
    page.show();
    ASSERT_EQ(page.fdqry_view->rowCount(), 2);
    EXPECT_EQ(page.fdqry_view->index(1, 1).data().toString(), "一二三四五六七八九十一二...");
    EXPECT_EQ(page.fdqry_view->index(0, 5).data().toString(), "2025-01-02 08:00:00");
    page.btn_editClick();
    EXPECT_EQ(script->MessageTexts(), QStringList{"请选择要修改的药品信息！"});
    page.btn_deleteClick();
    // The messages add up since the edit click, so the one from the delete is the last.
    EXPECT_EQ(script->MessageTexts().last(), "请选择要删除的药品信息！");
    page.RowClicked(1);
    EXPECT_EQ(page.FDrugController->NowSelectId(), "D1");
    // A change of the filter drops the selection, so a delete cannot hit a drug that is no longer
    // shown.
    page.edt_find->setText("短");
    EXPECT_EQ(page.FDrugController->NowSelectId(), "");
    ASSERT_EQ(page.fdqry_view->rowCount(), 1);
    // Row numbers count the filtered rows: D2 is now row 0.
    page.RowClicked(0);
    EXPECT_EQ(page.FDrugController->NowSelectId(), "D2");
    script->Messages.clear();
    page.btn_deleteClick();
    EXPECT_EQ(script->MessageTexts(), (QStringList{"确定要删除该药品？", "删除成功！"}));
    page.edt_find->clear();
    // Only D1 is left: D2 was deleted and D3 was not listed from the start.
    EXPECT_EQ(page.fdqry_view->rowCount(), 1);
}
