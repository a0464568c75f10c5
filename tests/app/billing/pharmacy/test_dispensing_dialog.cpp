// The dispensing dialog (药房发药 / 药房退药), offscreen with a scripted
// message box.
#include "DispensingFixture.h"
#include "PlatformSim.h"

#include "uModalScript.h"
#include "ufrmDispensingDrug.h"

#include <QLabel>
#include <QTableView>
#include <QPushButton>

using namespace disptest;

namespace {

// Each test seeds prescriptions, opens the dialog on a quoted list of their numbers, presses the
// one action button and then checks the message, the dialog's mode and the database rows. The
// dialog picks its mode on opening: still-issued lines give dispensing, otherwise it takes back.
// Opening the same list again is therefore how a test moves from issue to return. Stock is
// compared after each press, so a quantity booked twice or not at all shows up at once.
class DispensingDialogTest : public DispensingTest {
protected:
    void SetUp() override
    {
        DispensingTest::SetUp();
        // A fatal failure or skip in the base SetUp only leaves that function, so it has to be
        // checked again before going on. TearDown still runs afterwards and copes with the null
        // pointers.
        if (HasFatalFailure() || IsSkipped()) return;
        script = std::make_unique<TModalScript>();
    }
    void TearDown() override
    {
        // The dialog goes before the script that answers its message boxes, and both go before the
        // base fixture is taken down.
        form.reset();
        script.reset();
        DispensingTest::TearDown();
    }
    // A shown dialog for the list.
    TfrmDispensingDrug* open(const QString& list, const QString& flag, int histag = 0)
    {
        // The assignment destroys the dialog of an earlier call, so a pointer returned before is
        // dangling from here on; the tests overwrite f each time. The list, flag and histag must
        // be set before show(), which loads the lines and settles the mode.
        form = std::make_unique<TfrmDispensingDrug>();
        form->RecipeNoList = list;
        form->local_flag = flag;
        form->histag = histag;
        form->show();
        return form.get();
    }
    // "code:status:chosen" of the grid's lines.
    QString grid()
    {
        // The status is the model's displayed text while the code and choice come from the line
        // itself. A grid without rows gives an empty string.
        QStringList out;
        for (int r = 0; r < form->fdqry_detail->rowCount(); ++r) {
            const TDispensingLine& l = form->fdqry_detail->Line(r);
            out << l.drug_code + u':' + form->fdqry_detail->Text(r, TDispensingLineModel::colStatus) + u':' +
                       l.in_select;
        }
        return out.join(u' ');
    }
    std::unique_ptr<TModalScript> script;
    std::unique_ptr<TfrmDispensingDrug> form;
};

TEST_F(DispensingDialogTest, AClinicVisitDispensesWholePrescriptionsThenTakesThemBack)
{
    prescription("R1", "1", {"L1a:D1:5:粒:1:否", "L1b:D2:1:盒:1:否"});
    prescription("R2", "1", {"L2a:D1:3:粒"});
    TfrmDispensingDrug* f = open("'R1','R2'", "1");
    EXPECT_TRUE(f->IsFaYao);
    EXPECT_EQ(f->lbl_title->text(), "药房发药");
    EXPECT_EQ(f->windowTitle(), "药房发药");
    EXPECT_EQ(f->btn_in->text(), "发药");
    EXPECT_TRUE(f->btn_in->isEnabled());
    EXPECT_TRUE(f->cxgrd_detail->isColumnHidden(TDispensingLineModel::colSelect));
    EXPECT_EQ(grid(), "D1:未发药:是 D2:未发药:是 D1:未发药:是"); // every paid line chosen
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts(), QStringList({"发药成功！"}));
    EXPECT_EQ(script->Messages.last().Caption, "操作提示");
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0 L2a=2/0");
    // Both prescriptions take from the same batch: 100 - 5 - 3 = 92.
    EXPECT_EQ(stockOf("D1"), "B1/粒:92");

    // Opened again: everything is out, so it takes back.
    f = open("'R1','R2'", "1");
    // The arguments are the same as before; only the stored line states have changed the mode.
    EXPECT_FALSE(f->IsFaYao);
    EXPECT_EQ(f->lbl_title->text(), "药房退药");
    EXPECT_EQ(f->btn_in->text(), "退药");
    EXPECT_EQ(grid(), "D1:已发药:是 D2:已发药:是 D1:已发药:是");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "退药成功！");
    EXPECT_FALSE(f->isVisible()); // nothing left to take back
    // Dispensing moves the first number from 1 to 2, and a return moves only the second from 0 to
    // 1. A returned line thus stays 2/1 and does not become open for dispensing again.
    EXPECT_EQ(lineStates(), "L1a=2/1 L1b=2/1 L2a=2/1");
    EXPECT_EQ(stockOf("D1"), "B1/粒:100");
    EXPECT_EQ(stockOf("D2"), "B2/盒:10");

    // A third time: returns mode, returned lines not listed, nothing to do.
    f = open("'R1','R2'", "1");
    EXPECT_FALSE(f->IsFaYao);
    EXPECT_EQ(grid(), "");
    EXPECT_FALSE(f->btn_in->isEnabled());
}

TEST_F(DispensingDialogTest, ARetailSaleWorksOnTheTickedLines)
{
    prescription("R1", "4", {"L1a:D1:2:粒", "L1b:D1:3:粒", "L1c:D2:1:盒"});
    TfrmDispensingDrug* f = open("'R1'", "4");
    EXPECT_TRUE(f->IsFaYao);
    EXPECT_FALSE(f->cxgrd_detail->isColumnHidden(TDispensingLineModel::colSelect));
    EXPECT_EQ(grid(), "D1:未发药:否 D1:未发药:否 D2:未发药:否"); // choices cleared on opening

    // Nothing ticked.
    f->btn_inClick();
    // Pressing with nothing chosen is reported as a failure, with the exclamation mark; a database
    // failure while dispensing shows the text without it.
    EXPECT_EQ(script->MessageTexts(), QStringList({"发药失败！"}));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(lineStates(), "L1a=1/0 L1b=1/0 L1c=1/0");

    // A click on another column does nothing; on "选择" it ticks (and
    // unticks) the line.
    f->CellClick(1, TDispensingLineModel::colName);
    EXPECT_EQ(grid(), "D1:未发药:否 D1:未发药:否 D2:未发药:否");
    f->CellClick(1, TDispensingLineModel::colSelect);
    f->CellClick(2, TDispensingLineModel::colSelect);
    f->CellClick(2, TDispensingLineModel::colSelect);
    EXPECT_EQ(grid(), "D1:未发药:否 D1:未发药:是 D2:未发药:否");
    // The tick is written to the table at once, not just held in the grid.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", "L1b"), "是");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "发药成功！");
    EXPECT_EQ(lineStates(), "L1a=1/0 L1b=2/0 L1c=1/0");
    EXPECT_EQ(stockOf("D1"), "B1/粒:97");

    // The rest, then a partial return keeps returns mode.
    f = open("'R1'", "4");
    // Only undispensed lines are listed now, so rows 0 and 1 are L1a and L1c, not L1a and L1b.
    f->CellClick(0, TDispensingLineModel::colSelect);
    f->CellClick(1, TDispensingLineModel::colSelect);
    f->btn_inClick();
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0 L1c=2/0");
    f = open("'R1'", "4");
    EXPECT_FALSE(f->IsFaYao);
    f->CellClick(0, TDispensingLineModel::colSelect);
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "退药成功！");
    // Two dispensed lines can still be returned, so the dialog stays open, unlike after a return
    // of everything.
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->IsFaYao);
    EXPECT_EQ(f->lbl_title->text(), "药房退药");
    EXPECT_EQ(grid(), "D1:已发药:否 D2:已发药:否");
    EXPECT_EQ(lineStates(), "L1a=2/1 L1b=2/0 L1c=2/0");
    // All of D1 was out at 100 - 2 - 3 = 95; returning L1a brings back 2.
    EXPECT_EQ(stockOf("D1"), "B1/粒:97");
}

TEST_F(DispensingDialogTest, FailuresAreToldAndLeaveTheLinesAsTheyWere)
{
    // An empty list: empty grid, nothing to press.
    TfrmDispensingDrug* f = open("", "1");
    // With no issued line to find, an empty list ends in returns mode as well.
    EXPECT_FALSE(f->IsFaYao);
    EXPECT_EQ(grid(), "");
    EXPECT_FALSE(f->btn_in->isEnabled());

    // A failing decrease: "发药失败", lines still issued, stock and trail
    // unchanged.
    prescription("R1", "1", {"L1a:D1:5:粒", "L1b:D2:1:盒"});
    // The trigger rejects only L1b's trail row, so L1a alone could have been booked. The unchanged
    // state below shows that one press is all or nothing.
    failing("t_fail", "INSERT", "tb_pss_inventory_dec_record", "NEW.recipe_detail_id = 'L1b'");
    const QString before = state();
    f = open("'R1'", "1");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "发药失败");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(lineStates(), "L1a=1/0 L1b=1/0");
    // The trigger must go before the next presses, which reach the same insert on the same open
    // dialog.
    adminExec("DROP TRIGGER t_fail");

    // A short stock: its text.
    adminExec("UPDATE tb_pss_inventory SET item_num = 0 WHERE inventory_id = 'S2'");
    // The dialog is not reopened: stock is read at the press, so the shortage and its later repair
    // both take effect.
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), QString::fromUtf8("药品编码\"D2\"名称\"药D2\"的库存不足，无法发药！"));
    adminExec("UPDATE tb_pss_inventory SET item_num = 10 WHERE inventory_id = 'S2'");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "发药成功！");

    // A failing return: "退药失败！", the lines stay unreturned.
    failing("t_fail_back", "DELETE", "tb_pss_inventory_dec_record", "TRUE");
    // The condition TRUE makes every delete from the trail fail, and a return needs that delete.
    f = open("'R1'", "1");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "退药失败！");
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0");
    // The 5 dispensed before are still out: 100 - 5 = 95.
    EXPECT_EQ(stockOf("D1"), "B1/粒:95");
    EXPECT_EQ(grid(), "D1:已发药:是 D2:已发药:是");
}

TEST_F(DispensingDialogTest, AHistoryVisitWorksOnTheHistoryTables)
{
    // The same number H1 exists in both table sets, and only histag tells them apart.
    prescription("H1", "1", {"H1a:D1:4:粒"}, "tb");
    prescription("H1", "1", {"T1a:D1:6:粒"}); // a same-numbered current one is not touched
    TfrmDispensingDrug* f = open("'H1'", "1", 1);
    EXPECT_TRUE(f->IsFaYao);
    EXPECT_EQ(grid(), "D1:未发药:是");
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "发药成功！");
    EXPECT_EQ(lineStates("tb"), "H1a=2/0");
    EXPECT_EQ(lineStates(), "T1a=1/0");
    // Only the history line's 4 are taken; booking the current line too would leave 90.
    EXPECT_EQ(stockOf("D1"), "B1/粒:96");
    f = open("'H1'", "1", 1);
    f->btn_inClick();
    EXPECT_EQ(lineStates("tb"), "H1a=2/1");
    EXPECT_EQ(stockOf("D1"), "B1/粒:100");
}

TEST_F(DispensingDialogTest, ACirculatedPrescriptionThePlatformRefusesIsNotDispensed)
{
    TPlatformSim sim;
    ASSERT_TRUE(sim.start());
    RunConfig.Prescription_Server = sim.url();
    RunConfig.Token.set(QStringLiteral("TOKEN-DIALOG"));
    prescription("R1", "3", {"L1a:D1:5:粒"});
    // The platform does not know it: the report is refused.
    TfrmDispensingDrug* f = open("'R1'", "3");
    f->CellClick(0, TDispensingLineModel::colSelect);
    // The snapshot follows the tick, because the tick itself is stored and would otherwise count
    // as a change.
    const QString before = state();
    f->btn_inClick();
    // An unticked press shows the same failure text, so the request count is what proves that the
    // platform was asked and refused.
    EXPECT_EQ(sim.requests("/prescription/donePrescription").size(), 1);
    EXPECT_EQ(script->MessageTexts(), QStringList({"发药失败！"}));
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(f->isVisible());

    // Known and open: reported, then dispensed.
    ASSERT_TRUE(sim.setState({{"prescriptions",
                               QJsonArray{QJsonObject{{"prescriptionId", "C-R1"},
                                                      {"status", "1"},
                                                      {"prescriptionItemList",
                                                       QJsonArray{QJsonObject{{"prescriptionItemId", "L1a"}}}}}}}}));
    // No new click is needed: the refused press left the line ticked.
    f->btn_inClick();
    EXPECT_EQ(script->MessageTexts().last(), "发药成功！");
    EXPECT_EQ(lineStates(), "L1a=2/0");
    EXPECT_EQ(stockOf("D1"), "B1/粒:95");
}

} // namespace
