// The charge window with the stock: 退费 as the user drives it, the refund
// button's rule, and a charge whose automatic dispensing finds the stock
// short (message boxes scripted).
#include "AutoDispenseDb.h"

#include "uModalScript.h"
#include "ufrm_clinic_cost.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using autotest::AutoDispenseTest;

namespace {

class RefundWindowTest : public AutoDispenseTest {
protected:
    void TearDown() override
    {
        delete w.data();
        AutoDispenseTest::TearDown();
    }
    void open(const QString& visit = "MZ1", int flag = 1)
    {
        delete w.data();
        w = new Tfrm_clinic_cost;
        w->outpatient_no = visit;
        w->SetLocalFlag(flag);
        w->show();
        QApplication::processEvents();
    }
    void click(const QString& costId, int column = TCostLineModel::colSelect)
    {
        w->GridClick(w->cost_model->RowOf(costId), column);
    }
    void pay() { w->cbb_payment->setCurrentIndex(w->cbb_payment->findText("现金")); }
    // Marks a prescription's lines and charge lines paid, its lines in the
    // given item_status / is_recede_drug.
    void paid(const QString& recipe, const char* itemStatus, const char* returned)
    {
        adminExec(QString("UPDATE temp_clinic_recipe_detail SET is_pay = 1, actual_money = receivable_money, "
                          "item_status = '%2', is_recede_drug = %3 WHERE recipe_no = '%1'")
                      .arg(recipe, itemStatus, returned));
        adminExec(QString("UPDATE temp_clinic_recipe_collect SET status = '2', is_payment = '1' WHERE recipe_no = '%1'")
                      .arg(recipe));
        adminExec(QString("UPDATE temp_clinic_cost_detail SET is_payment = '1', actual_money = receivable_money, "
                          "payment = '01', in_select = '否' WHERE recipe_no = '%1'")
                      .arg(recipe));
    }

    TModalScript script;
    QPointer<Tfrm_clinic_cost> w;
};

// The paid line clicked enables 退费 by the switch and what was handed out.
TEST_F(RefundWindowTest, TheRefundButtonFollowsTheSwitchAndWhatWasHandedOut)
{
    unpaid("RI", {"LI:D1:1:粒:3"});
    unpaid("RD", {"LD:D1:1:粒:3"});
    unpaid("RR", {"LR:D1:1:粒:3"});
    paid("RI", "1", "0");
    paid("RD", "2", "0");
    paid("RR", "2", "1");
    seed("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, item_count, "
         "receivable_money, actual_money, is_payment, in_select, cost_name, institution_id) VALUES ('K-F', 'MZ1', '0', "
         "'F1', '血常规', 1, 30, 30, '1', '否', '化验费', 'INST1')");
    const struct {
        const char* line;
        const char* costId;
        bool on, off;
    } cases[] = {
        {"fee line", "K-F", true, true},
        {"issued", "K-LI", true, true},
        {"dispensed", "K-LD", true, false},
        {"returned", "K-LR", true, true},
    };
    for (const bool autoOn : {true, false}) {
        RunConfig.AutoDispendDrug = autoOn;
        open();
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (autoOn ? "on, " : "off, ") << c.line);
            click(c.costId, TCostLineModel::colName);
            EXPECT_TRUE(w->btn_recede->isVisible());
            EXPECT_FALSE(w->btn_in->isVisible());
            EXPECT_EQ(w->btn_recede->isEnabled(), autoOn ? c.on : c.off);
        }
    }
    EXPECT_TRUE(script.Messages.isEmpty()) << script.MessageTexts().join('\n').toStdString();
}

// Automatic dispensing off: a prescription never handed out is refunded,
// every unpaid line of the visit is chosen again and the window closes.
TEST_F(RefundWindowTest, WithoutAutomaticDispensingARefundChoosesTheUnpaidLinesAgainAndCloses)
{
    RunConfig.AutoDispendDrug = false;
    unpaid("R1", {"L1:D1:16:粒:24", "L2:D2:1:盒:20"});
    unpaid("R2", {"L3:D1:2:粒:3"});
    paid("R1", "1", "0");
    open();
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE in_select = '是'"), 1);   // the unpaid line
    click("K-L3");   // taken back
    click("K-L1");   // the whole paid prescription
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE in_select = '是'"), 2);
    EXPECT_EQ(w->lbl_receivable->text(), "应退金额");
    EXPECT_EQ(w->edt_receivable->text(), "44.00");
    ASSERT_TRUE(w->btn_recede->isEnabled());
    w->btn_recedeClick();
    EXPECT_EQ(script.MessageTexts(), QStringList({"退费完成！"}));
    EXPECT_FALSE(w && w->isVisible());
    for (const char* l : {"L1", "L2"}) {
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", l), "0");
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_refund", "recipe_detail_id", l), "1");
    }
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C-R1"), "0");
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '0' AND in_select = '是' AND actual_money = 0"), 3);
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE direction = '支出'").toString(), "-44.0000");
    EXPECT_EQ(bills("3"), 0);
}

// Automatic dispensing on: the charge hands the drugs out; a refund whose
// cash row fails leaves them out and says so; the refund takes them back.
TEST_F(RefundWindowTest, WithAutomaticDispensingTheRefundTakesTheDrugsBack)
{
    unpaid("R1", {"L1:D1:16:粒:24"});
    open();
    pay();
    w->btn_inClick();
    ASSERT_EQ(script.MessageTexts(), QStringList({"收费完成！"}));
    EXPECT_EQ(stockOf("S1"), "84.0000");

    open();
    click("K-L1");
    ASSERT_TRUE(w->btn_recede->isVisible());
    ASSERT_TRUE(w->btn_recede->isEnabled());
    failing("trg_cash", "INSERT", "tb_current_list", "NEW.direction = '支出'");
    w->btn_recedeClick();
    EXPECT_TRUE(script.MessageTexts().last().startsWith("处理数据时生发错误！")) << script.MessageTexts().last().toStdString();
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_TRUE(w->btn_recede->isEnabled());
    EXPECT_EQ(stockOf("S1"), "84.0000");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1"), "1");
    adminExec("DROP TRIGGER trg_cash");

    w->btn_recedeClick();
    EXPECT_EQ(script.MessageTexts().last(), "退费完成！");
    EXPECT_FALSE(w && w->isVisible());
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(lineStates(), "L1=2/1");
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE direction = '支出'").toString(), "-24.0000");
}

// A charge whose automatic dispensing finds the stock short shows the stock
// text once and charges nothing; the window stays open.
TEST_F(RefundWindowTest, AShortStockChargesNothing)
{
    unpaid("R1", {"L1:D1:16:粒:24"});
    unpaid("R2", {"L2:D2:11:盒:220"});
    const QString before = everything();
    open();
    pay();
    w->btn_inClick();
    ASSERT_EQ(script.Messages.size(), 1) << script.MessageTexts().join('\n').toStdString();
    EXPECT_EQ(script.Messages.last().Msg, "药品编码\"D2\"名称\"药D2\"的库存不足，无法发药！");
    EXPECT_EQ(script.Messages.last().Caption, "提示");
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_TRUE(w->btn_in->isEnabled());
    EXPECT_EQ(everything(), before);
}

} // namespace
