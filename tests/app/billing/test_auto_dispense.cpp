// Automatic dispensing with the charge, and the refund that pays back what
// was charged (taking the drugs back with it): money and stock move together.
#include "DispensingFixture.h"

#include "uClinicCostService.h"

#include <QThread>

#include <atomic>

namespace {

class AutoDispenseTest : public disptest::DispensingTest {
protected:
    void SetUp() override
    {
        DispensingTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        RunConfig.AutoDispendDrug = true;
        RunConfig.RunMode = 2;
        seed("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable, institution_code, sort) "
             "VALUES ('P1', '收款方式', '01', '现金', 1, '0', 1)");
    }
    // An unpaid prescription of visit `visit` with its charge lines, all
    // chosen: "id:drug:count:unit:price".
    void unpaid(const QString& recipe, const QStringList& lines, const QString& visit = "MZ1", const QString& flag = "1")
    {
        seed(QString("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, "
                     "is_payment, is_recede_drug, receivable_money, discount_money, actual_money, local_flag, "
                     "institution_id) VALUES ('C-%1', '%1', '%2', '1', '0', '0', 0, 0, 0, '%3', 'INST1')")
                 .arg(recipe, visit, flag));
        int minute = 0;
        for (const QString& l : lines) {
            const QStringList f = l.split(':');
            seed(QString("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, drug_code, "
                         "drug_name, dispensing_unit, drug_count, receivable_money, is_pay, is_recede_drug, item_status, "
                         "in_select, drug_repertory_id, local_flag, institution_id, create_time) VALUES ('%1', 'C-%2', '%2', "
                         "'%3', '药%3', '%5', %4, %6, 0, 0, '1', '否', 'ID-%3', '%7', 'INST1', '2026-05-01 09:%8:00')")
                     .arg(f[0], recipe, f[1], f[2], f[3], f[4], flag)
                     .arg(minute, 2, 10, QChar('0')));
            seed(QString("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, "
                         "item_count, receivable_money, is_payment, in_select, cost_name, local_flag, institution_id, "
                         "create_time) VALUES ('K-%1', '%2', '%3', '%4', '药%4', %5, %6, '0', '是', '西药费', '%7', 'INST1', "
                         "'2026-05-01 09:%8:00')")
                     .arg(f[0], visit, recipe, f[1], f[2], f[4], flag)
                     .arg(minute++, 2, 10, QChar('0')));
        }
    }
    TChargeRequest request(const QString& visit = "MZ1", int flag = 1)
    {
        TChargeRequest r;
        r.scope = TClinicCostService::Scope(visit, {});
        r.local_flag = flag;
        r.paymentName = "现金";
        r.autoDispense = RunConfig.AutoDispendDrug;
        const auto lines = TClinicCostService::Lines(r.scope);
        if (lines)
            for (const TCostLine& l : *lines)
            if (l.Chosen() && l.is_payment == "0") {
                r.shownIds << l.cost_detail_id;
                r.shownPaid += l.receivable_money - l.discount_money;
            }
        return r;
    }
    // The refund of the visit's paid lines, chosen as the window chooses them.
    TRefundRequest refund(const QStringList& ids, const QString& visit = "MZ1", int flag = 1)
    {
        adminExec(QString("UPDATE temp_clinic_cost_detail SET in_select = IF(cost_detail_id IN ('%1'), '是', '否') "
                          "WHERE outpatient_no = '%2'")
                      .arg(ids.join("','"), visit));
        TRefundRequest r;
        r.scope = TClinicCostService::Scope(visit, {});
        r.local_flag = flag;
        r.shownIds = ids;
        r.autoDispense = RunConfig.AutoDispendDrug;
        return r;
    }
    QString stockOf(const char* id) { return stored("tb_pss_inventory", "item_num", "inventory_id", id); }
    QString everything() { return state() + drugtest::Rows(admin(), "temp_clinic_cost_detail") + drugtest::Rows(admin(), "tb_current_list"); }
};

TEST_F(AutoDispenseTest, AChargeHandsOutItsDrugsOrNothingAtAll)
{
    unpaid("R1", {"L1:D1:30:粒:45"});
    unpaid("R2", {"L2:D2:2:盒:40", "L3:D1:5:粒:7.5"});
    unpaid("R3", {"L4:D2:3:盒:60"});
    const TChargeResult r = TClinicCostService::Charge(request());
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_EQ(r.dispensed, QStringList({"R1", "R2", "R3"}));
    EXPECT_EQ(lineStates(), "L1=2/0 L2=2/0 L3=2/0 L4=2/0");
    EXPECT_EQ(headerStates(), "R1=2/done/0 R2=2/done/0 R3=2/done/0");
    EXPECT_EQ(stockOf("S1"), "65.0000");
    EXPECT_EQ(stockOf("S2"), "5.0000");
    EXPECT_EQ(bills("7"), 3);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE in_select = '是'"), 0);
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list").toString(), "152.5000");

    // the next visit's second prescription is short: the stock text once, no
    // trace of the charge
    unpaid("R4", {"L5:D1:10:粒:15"}, "MZ2");
    unpaid("R5", {"L6:D2:9:盒:180"}, "MZ2");
    const QString before = everything();
    const int journal = count("tb_data_sync");
    const TChargeResult s = TClinicCostService::Charge(request("MZ2"));
    EXPECT_EQ(s.outcome, TChargeResult::StockShort);
    EXPECT_TRUE(s.message.contains("药D2")) << s.message.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(count("tb_data_sync"), journal);
}

TEST_F(AutoDispenseTest, TwoWorkstationsWantingTheLastTabletsChargeOnce)
{
    adminExec("UPDATE tb_pss_inventory SET item_num = 5, item_money = 10 WHERE inventory_id = 'S1'");
    unpaid("RA", {"LA:D1:5:粒:7.5"}, "MZA");
    unpaid("RB", {"LB:D1:5:粒:7.5"}, "MZB");
    const TChargeRequest a = request("MZA"), b = request("MZB");
    std::atomic<int> charged{0}, short_{0}, other{0};
    std::atomic<bool> go{false};
    QList<QThread*> threads;
    for (const TChargeRequest* req : {&a, &b})
        threads << QThread::create([&, req] {
            while (!go.load()) QThread::yieldCurrentThread();
            const TChargeResult r = TClinicCostService::Charge(*req);
            (r.outcome == TChargeResult::Charged ? charged
             : r.outcome == TChargeResult::StockShort || r.outcome == TChargeResult::DispenseFailed ? short_
                                                                                                    : other)++;
        });
    for (QThread* t : threads) t->start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(charged.load(), 1);
    EXPECT_EQ(short_.load(), 1);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(stockOf("S1"), "0.0000");
    EXPECT_EQ(count("tb_current_list"), 1);
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '1'"), 1);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE item_status = '2'"), 1);
    EXPECT_EQ(bills("7"), 1);
}

// A refund takes the drugs back and pays back what was charged, in one
// transaction; twice the same lines pay back once.
TEST_F(AutoDispenseTest, ARefundTakesTheDrugsBackWithTheMoney)
{
    unpaid("R1", {"L1:D1:16:粒:24"});
    seed("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, item_count, "
         "receivable_money, is_payment, in_select, cost_name, institution_id) VALUES ('K-F', 'MZ1', '0', 'F1', '血常规', 1, "
         "30, '0', '是', '化验费', 'INST1')");
    ASSERT_EQ(TClinicCostService::Charge(request()).outcome, TChargeResult::Charged);
    ASSERT_EQ(stockOf("S1"), "84.0000");

    // a failing cash row: stock not back, lines still paid, the message
    const QString before = everything();
    failing("trg_cash", "INSERT", "tb_current_list", "NEW.direction = '支出'");
    TRefundResult r = TClinicCostService::Refund(refund({"K-L1"}));
    EXPECT_EQ(r.outcome, TRefundResult::Failed);
    EXPECT_EQ(r.message, "处理数据时生发错误！");
    adminExec("DROP TRIGGER trg_cash");
    adminExec("UPDATE temp_clinic_cost_detail SET in_select = '否'");
    EXPECT_EQ(everything().replace("in_select=是", "in_select=否"), QString(before).replace("in_select=是", "in_select=否"));

    r = TClinicCostService::Refund(refund({"K-L1"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    EXPECT_EQ(r.message, "退费完成！");
    EXPECT_EQ(r.returned, QStringList({"R1"}));
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(bills("3"), 1);
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_recede_drug", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_refund", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1"), "0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", "L1"), "否");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K-L1"), "0");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "actual_money", "cost_detail_id", "K-L1"), "0.0000");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K-L1"), "是");   // chosen again
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C-R1"), "0");
    EXPECT_EQ(scalar("SELECT CONCAT(CAST(balance AS CHAR), '/', direction, '/', remark, '/', channel, '/', channel_name) "
                     "FROM tb_current_list WHERE direction = '支出'")
                  .toString(),
              "-24.0000/支出/退费/01/现金");

    // the same lines again: paid back once
    r = TClinicCostService::Refund(refund({"K-L1"}));
    EXPECT_EQ(r.outcome, TRefundResult::Changed);
    EXPECT_EQ(count("tb_current_list", "WHERE direction = '支出'"), 1);

    // a paid lab fee refunds with automatic dispensing on
    EXPECT_TRUE(TClinicCostService::RefundAllowed(true, "1", "0"));
    r = TClinicCostService::Refund(refund({"K-F"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    EXPECT_EQ(scalar("SELECT CAST(SUM(balance) AS CHAR) FROM tb_current_list").toString(), "0.0000");
}

TEST_F(AutoDispenseTest, WithoutAutomaticDispensingANeverDispensedPrescriptionRefunds)
{
    RunConfig.AutoDispendDrug = false;
    unpaid("R1", {"L1:D1:16:粒:24", "L2:D2:1:盒:20"});
    ASSERT_EQ(TClinicCostService::Charge(request()).outcome, TChargeResult::Charged);
    EXPECT_EQ(lineStates(), "L1=1/0 L2=1/0");   // nothing handed out
    const TRefundResult r = TClinicCostService::Refund(refund({"K-L1", "K-L2"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(bills("3"), 0);
    for (const char* l : {"L1", "L2"}) {
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", l), "0");
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_refund", "recipe_detail_id", l), "1");
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "actual_money", "recipe_detail_id", l), "0.0000");
    }
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C-R1"), "0");
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '0' AND in_select = '是'"), 2);
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE direction = '支出'").toString(), "-44.0000");
}

TEST(RefundButton, EnabledByTheSwitchAndWhatWasHandedOut)
{
    const struct {
        const char* line;
        const char* item_status;
        const char* is_recede_drug;
        bool on, off;
    } cases[] = {
        {"fee line", "1", "0", true, true},
        {"issued", "1", "0", true, true},
        {"dispensed", "2", "0", true, false},
        {"returned", "2", "1", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TClinicCostService::RefundAllowed(true, c.item_status, c.is_recede_drug), c.on) << c.line;
        EXPECT_EQ(TClinicCostService::RefundAllowed(false, c.item_status, c.is_recede_drug), c.off) << c.line;
    }
}

} // namespace

#include "PlatformSim.h"

namespace {

// A circulated visit with automatic dispensing: the platform hears of the
// payment first, then of each prescription handed out; never while rows are
// locked.
class CirculatedAutoDispenseTest : public AutoDispenseTest {
protected:
    void SetUp() override
    {
        AutoDispenseTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-AUTO"));
        ASSERT_TRUE(sim.setState(
            {{"prescriptions", QJsonArray{QJsonObject{{"prescriptionId", "C-R1"}, {"status", "1"}, {"age", 30},
                                                      {"expire", false},
                                                      {"prescriptionItemList",
                                                       QJsonArray{QJsonObject{{"prescriptionItemId", "L1"}}}}}}}}));
        unpaid("R1", {"L1:D1:16:粒:24"}, "MZ1", "3");
    }
    TPlatformSim sim;
};

TEST_F(CirculatedAutoDispenseTest, ThePaymentIsReportedFirstThenTheDispensing)
{
    // payment refused: the charge undone, no done report, stock unchanged
    const QString before = everything();
    ASSERT_TRUE(sim.setSwitch("/prescription/payPrescription",
                              QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "处方已失效"}}}}));
    TChargeResult r = TClinicCostService::Charge(request("MZ1", 3));
    EXPECT_EQ(r.outcome, TChargeResult::PlatformRefused);
    EXPECT_TRUE(sim.requests("/prescription/donePrescription").isEmpty());
    EXPECT_EQ(everything(), before);

    // done report refused: charged and issued, stock unchanged
    ASSERT_TRUE(sim.clearSwitch("/prescription/payPrescription"));
    ASSERT_TRUE(sim.setSwitch("/prescription/donePrescription",
                              QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "不能发药"}}}}));
    r = TClinicCostService::Charge(request("MZ1", 3));
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_EQ(sim.requests("/prescription/donePrescription").size(), 1);
    EXPECT_EQ(lineStates(), "L1=1/0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(count("tb_current_list"), 1);
}

} // namespace
