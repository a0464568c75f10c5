// Automatic dispensing with the charge, and the refund that pays back what
// was charged (taking the drugs back with it): money and stock move together.
#include "AutoDispenseDb.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>

using autotest::AutoDispenseTest;

namespace {

// Runs two visits in one test. The first must succeed for all three prescriptions; the second
// works on the stock the first left behind, so its shortage depends on the numbers of the first
// half.
TEST_F(AutoDispenseTest, AChargeHandsOutItsDrugsOrNothingAtAll)
{
    // Each text reads line id, drug, quantity, unit and money. The charge line of L1 is later
    // addressed as K-L1 and the header of R1 as C-R1, so the ids chosen here carry through to the
    // checks.
    unpaid("R1", {"L1:D1:30:粒:45"});
    unpaid("R2", {"L2:D2:2:盒:40", "L3:D1:5:粒:7.5"});
    unpaid("R3", {"L4:D2:3:盒:60"});
    const TChargeResult r = TClinicCostService::Charge(request());
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_EQ(r.dispensed, QStringList({"R1", "R2", "R3"}));
    // The pair behind each line is item_status and is_recede_drug: 2/0 is handed out and not taken
    // back, 1/0 is paid but still waiting, 2/1 is handed out and returned.
    EXPECT_EQ(lineStates(), "L1=2/0 L2=2/0 L3=2/0 L4=2/0");
    EXPECT_EQ(headerStates(), "R1=2/done/0 R2=2/done/0 R3=2/done/0");
    // D1 is taken by two prescriptions of the same charge, 100 - 30 - 5 = 65, so the second
    // decrease has to start from what the first one left.
    EXPECT_EQ(stockOf("S1"), "65.0000");
    EXPECT_EQ(stockOf("S2"), "5.0000");
    // One sales-out bill per prescription, not per line or per charge: R2 has two lines and still
    // adds one.
    EXPECT_EQ(bills("7"), 3);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE in_select = '是'"), 0);
    // The cash row holds the money of all four lines, 45 + 40 + 7.5 + 60 = 152.5. The scalar query
    // also relies on there being a single row in the table.
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list").toString(), "152.5000");

    // the next visit's second prescription is short: the stock text once, no
    // trace of the charge
    unpaid("R4", {"L5:D1:10:粒:15"}, "MZ2");
    // R4 alone could be served, since 65 of D1 are left, but R5 wants 9 of D2 and 5 are left. One
    // short line must stop the whole visit, R4 included.
    unpaid("R5", {"L6:D2:9:盒:180"}, "MZ2");
    const QString before = everything();
    // The journal rows are counted apart from the table snapshot: an undone charge must not leave
    // entries in tb_data_sync for changes that never took place.
    const int journal = count("tb_data_sync");
    const TChargeResult s = TClinicCostService::Charge(request("MZ2"));
    EXPECT_EQ(s.outcome, TChargeResult::StockShort);
    EXPECT_TRUE(s.message.contains("药D2")) << s.message.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(count("tb_data_sync"), journal);
}

// Lets two charges race freely and checks what holds in whichever order they run: one is paid and
// dispensed, the other leaves no money, no paid line and no bill.
TEST_F(AutoDispenseTest, TwoWorkstationsWantingTheLastTabletsChargeOnce)
{
    // The stock is cut to exactly one prescription's quantity, so 5 - 5 = 0 for the winner and
    // nothing for the other. With 10 or more in stock both charges could rightly succeed.
    adminExec("UPDATE tb_pss_inventory SET item_num = 5, item_money = 10 WHERE inventory_id = 'S1'");
    unpaid("RA", {"LA:D1:5:粒:7.5"}, "MZA");
    unpaid("RB", {"LB:D1:5:粒:7.5"}, "MZB");
    const TChargeRequest a = request("MZA"), b = request("MZB");
    std::atomic<int> charged{0}, short_{0}, other{0};
    // Both threads spin on this flag until it is set, so that the time needed to create and start
    // a thread does not give one charge a head start.
    std::atomic<bool> go{false};
    QList<QThread*> threads;
    for (const TChargeRequest* req : {&a, &b})
        threads << QThread::create([&, req] {
            while (!go.load()) QThread::yieldCurrentThread();
            // The loser may end in two ways. If the winner has committed, the check sees no stock
            // and gives StockShort; if both checks ran first, the decrease fails and gives
            // DispenseFailed. Both are counted together, anything else goes to other.
            const TChargeResult r = TClinicCostService::Charge(*req);
            (r.outcome == TChargeResult::Charged ? charged
             : r.outcome == TChargeResult::StockShort || r.outcome == TChargeResult::DispenseFailed ? short_
                                                                                                    : other)++;
        });
    for (QThread* t : threads) t->start();
    go = true;
    // The threads hold references to the counters, the flag and the two requests on this stack, so
    // they must have ended before the results are read and before the test returns.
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

// Both checks pass before either decrease: under the stock row's lock the
// second decrease finds nothing left and its charge rolls back whole.
TEST_F(AutoDispenseTest, WhenBothChecksPassedTheDecreaseUnderTheLockRefusesTheSecond)
{
    // Stock for one of the two, as in the race above, but here the order is forced: both checks
    // must see 5 before either charge can take them.
    adminExec("UPDATE tb_pss_inventory SET item_num = 5, item_money = 10 WHERE inventory_id = 'S1'");
    unpaid("RA", {"LA:D1:5:粒:7.5"}, "MZA");
    unpaid("RB", {"LB:D1:5:粒:7.5"}, "MZB");
    const TChargeRequest a = request("MZA"), b = request("MZB");
    // Another connection holds the stock row: both charges pass their checks
    // (which lock nothing) and wait in their decreases.
    const QString name = QStringLiteral("holder_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The connection and its query live in their own block because Qt wants no open
        // QSqlDatabase or QSqlQuery left on a connection when removeDatabase is called for its
        // name.
        QSqlDatabase holder = testenv::openMySql(name, db->name());
        QSqlQuery h(holder);
        ASSERT_TRUE(h.exec("START TRANSACTION"));
        // FOR UPDATE keeps the row locked until the ROLLBACK below. A plain read is not held up by
        // it under InnoDB, which is why the checks get through and the decreases do not.
        ASSERT_TRUE(h.exec("SELECT * FROM tb_pss_inventory WHERE inventory_id = 'S1' FOR UPDATE"));
        std::atomic<int> charged{0}, failed{0}, other{0};
        QList<QThread*> threads;
        for (const TChargeRequest* req : {&a, &b})
            threads << QThread::create([&, req] {
                // StockShort is deliberately not accepted for the loser here: both checks ran
                // while 5 were in stock, so a shortage found by the check would land in other and
                // fail the test.
                const TChargeResult r = TClinicCostService::Charge(*req);
                (r.outcome == TChargeResult::Charged          ? charged
                 : r.outcome == TChargeResult::DispenseFailed ? failed
                                                              : other)++;
            });
        for (QThread* t : threads) t->start();
        // Both are in their decreases: one waits for the stock row, the other
        // for the sales-out bills' counter the first one drew.
        int waiting = 0;
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms for at most 20 seconds until the server shows both sessions at their
        // waiting statements; a fixed sleep could release the lock before both charges had passed
        // their checks. The polling query starts with SELECT COUNT and so does not match its own
        // patterns.
        while (clock.elapsed() < 20000) {
            // This schema's sessions only: other tests share the server.
            waiting = scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE db = DATABASE() AND "
                             "(info LIKE 'SELECT *, %FROM tb_pss_inventory%FOR UPDATE' OR "
                             "info LIKE 'UPDATE tb_sys_param%XSCK%')")
                          .toInt();
            if (waiting == 2) break;
            QThread::msleep(20);
        }
        // An EXPECT and not an ASSERT: an ASSERT would return here with the row still locked and
        // two threads running on references to this stack.
        EXPECT_EQ(waiting, 2);
        // Read from another session while both charges wait, so a line shown as handed out here
        // would mean that a charge had committed before its stock was taken.
        EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE item_status = '2'"), 0);
        // Ending the holder's transaction frees the stock row. The first charge then takes 5 and
        // commits, after which the second goes on under the lock and finds 0.
        h.exec("ROLLBACK");
        for (QThread* t : threads) {
            t->wait();
            delete t;
        }
        EXPECT_EQ(charged.load(), 1);
        EXPECT_EQ(failed.load(), 1);
        EXPECT_EQ(other.load(), 0);
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(stockOf("S1"), "0.0000");
    EXPECT_EQ(count("tb_current_list"), 1);
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '1'"), 1);
    // The loser had got as far as its decrease, so one paid recipe line, one paid charge line and
    // one cash row prove that its earlier writes were rolled back too.
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE is_pay = 1"), 1);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE item_status = '2'"), 1);
    EXPECT_EQ(bills("7"), 1);
}

// A return that fails takes the refund back with it, and says so.
TEST_F(AutoDispenseTest, AFailedReturnLeavesTheRefundUndone)
{
    unpaid("R1", {"L1:D1:16:粒:24"});
    ASSERT_EQ(TClinicCostService::Charge(request()).outcome, TChargeResult::Charged);
    // The trigger refuses deletes from the decrease records, which the return needs and the charge
    // before it does not. Its condition 1 = 1 holds for every row.
    failing("trg_back", "DELETE", "tb_pss_inventory_dec_record", "1 = 1");
    // Built before the snapshot, so whatever the preparation of the request changes in the rows is
    // already part of the state compared afterwards.
    const TRefundRequest req = refund({"K-L1"});
    const QString before = everything();
    const int journal = count("tb_data_sync");
    const TRefundResult r = TClinicCostService::Refund(req);
    EXPECT_EQ(r.outcome, TRefundResult::ReturnFailed);
    EXPECT_EQ(r.message, "退药时发生错误，退费未完成！");
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(count("tb_data_sync"), journal);
    // The charge took 16 of 100. The stock must stay at 84: getting the tablets back without the
    // refund would leave them both paid and on the shelf.
    EXPECT_EQ(stockOf("S1"), "84.0000");
}

// A refund takes the drugs back and pays back what was charged, in one
// transaction; twice the same lines pay back once.
TEST_F(AutoDispenseTest, ARefundTakesTheDrugsBackWithTheMoney)
{
    // Two paid lines of different kinds: the drug line for 24 and, below, a lab fee for 30 with
    // recipe number 0. They are refunded one after the other, so each refund must touch its own
    // line alone.
    unpaid("R1", {"L1:D1:16:粒:24"});
    seed("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, item_name, item_count, "
         "receivable_money, is_payment, in_select, cost_name, institution_id) VALUES ('K-F', 'MZ1', '0', 'F1', '血常规', 1, "
         "30, '0', '是', '化验费', 'INST1')");
    ASSERT_EQ(TClinicCostService::Charge(request()).outcome, TChargeResult::Charged);
    ASSERT_EQ(stockOf("S1"), "84.0000");

    // a failing cash row: stock not back, lines still paid, the message
    const QString before = everything();
    // The trigger fires for outgoing cash rows and lets incoming ones pass. It breaks the refund
    // at its money side, so the return of the drugs has to be undone with it.
    failing("trg_cash", "INSERT", "tb_current_list", "NEW.direction = '支出'");
    TRefundResult r = TClinicCostService::Refund(refund({"K-L1"}));
    EXPECT_EQ(r.outcome, TRefundResult::Failed);
    EXPECT_EQ(r.message, "处理数据时生发错误！");
    // Without dropping the trigger the refund further down would fail in the same way.
    adminExec("DROP TRIGGER trg_cash");
    adminExec("UPDATE temp_clinic_cost_detail SET in_select = '否'");
    // The choice flag is levelled on both sides because preparing the refund may set it. Every
    // other value in the snapshot must equal the state before the failed refund.
    EXPECT_EQ(everything().replace("in_select=是", "in_select=否"), QString(before).replace("in_select=是", "in_select=否"));

    r = TClinicCostService::Refund(refund({"K-L1"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    EXPECT_EQ(r.message, "退费完成！");
    EXPECT_EQ(r.returned, QStringList({"R1"}));
    EXPECT_EQ(stockOf("S1"), "100.0000");
    // The return writes one bill of its own kind, the counterpart of the sales-out bill; the test
    // without automatic dispensing expects none.
    EXPECT_EQ(bills("3"), 1);
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_recede_drug", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_refund", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1"), "0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "in_select", "recipe_detail_id", "L1"), "否");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K-L1"), "0");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "actual_money", "cost_detail_id", "K-L1"), "0.0000");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K-L1"), "是");   // chosen again
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C-R1"), "0");
    // The refund is a row of its own with a negative balance; the incoming row is kept, so the
    // takings are the sum over both.
    EXPECT_EQ(scalar("SELECT CONCAT(CAST(balance AS CHAR), '/', direction, '/', remark, '/', channel, '/', channel_name) "
                     "FROM tb_current_list WHERE direction = '支出'")
                  .toString(),
              "-24.0000/支出/退费/01/现金");

    // the same lines again: paid back once
    r = TClinicCostService::Refund(refund({"K-L1"}));
    // K-L1 has been unpaid since the refund, so it no longer matches what the request claims to
    // pay back. The second attempt ends as Changed before any cash row is written.
    EXPECT_EQ(r.outcome, TRefundResult::Changed);
    EXPECT_EQ(count("tb_current_list", "WHERE direction = '支出'"), 1);

    // a paid lab fee refunds with automatic dispensing on
    EXPECT_TRUE(TClinicCostService::RefundAllowed(true, "1", "0"));
    r = TClinicCostService::Refund(refund({"K-F"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    // The cash rows cancel out: 54 came in, 24 and 30 went out.
    EXPECT_EQ(scalar("SELECT CAST(SUM(balance) AS CHAR) FROM tb_current_list").toString(), "0.0000");
}

TEST_F(AutoDispenseTest, WithoutAutomaticDispensingANeverDispensedPrescriptionRefunds)
{
    // Switched off before the charge, so the lines stay at item_status 1 and the refund has money
    // to pay back but no drugs to take back.
    RunConfig.AutoDispendDrug = false;
    unpaid("R1", {"L1:D1:16:粒:24", "L2:D2:1:盒:20"});
    ASSERT_EQ(TClinicCostService::Charge(request()).outcome, TChargeResult::Charged);
    EXPECT_EQ(lineStates(), "L1=1/0 L2=1/0");   // nothing handed out
    const TRefundResult r = TClinicCostService::Refund(refund({"K-L1", "K-L2"}));
    ASSERT_EQ(r.outcome, TRefundResult::Refunded) << r.reason.toStdString();
    // The stock was never decreased, so a refund that added the 16 anyway would show up as 116.
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(bills("3"), 0);
    for (const char* l : {"L1", "L2"}) {
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", l), "0");
        // The recipe lines are marked refunded although nothing was returned: is_refund follows
        // the money, while is_recede_drug follows the drugs.
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_refund", "recipe_detail_id", l), "1");
        EXPECT_EQ(stored("temp_clinic_recipe_detail", "actual_money", "recipe_detail_id", l), "0.0000");
    }
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C-R1"), "0");
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE is_payment = '0' AND in_select = '是'"), 2);
    // Both lines go back in one cash row, -(24 + 20) = -44.
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE direction = '支出'").toString(), "-44.0000");
}

// Needs no database, as the decision depends on the three arguments alone. With the switch on each
// case may be refunded; with it off a line handed out and not yet taken back (2/0) is refused.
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
    // A failed ASSERT or a skip in the base SetUp returns from that call alone, so it has to be
    // asked for here before the simulator and the rows are set up.
    void SetUp() override
    {
        AutoDispenseTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-AUTO"));
        // The ids must match the local rows: C-R1 is the header id that unpaid gives R1 and L1 is
        // its line. The platform knows the prescription by the header id, not by R1.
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
    // The switch stays in force until it is cleared, so it has to be removed before the second
    // half can get its payment accepted.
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
    // A refused done report does not undo the charge, unlike a refused payment: the patient has
    // paid and the drugs stay to be handed out, the same 1/0 state as with automatic dispensing
    // off.
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_EQ(sim.requests("/prescription/donePrescription").size(), 1);
    EXPECT_EQ(lineStates(), "L1=1/0");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1"), "1");
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(count("tb_current_list"), 1);
}

// A decrease that fails after the platform accepted the done report undoes
// the charge and says at ERROR what the platform accepted.
TEST_F(CirculatedAutoDispenseTest, AFailedDecreaseAfterAnAcceptedReportUndoesTheCharge)
{
    // The trigger hits the decrease record of L1, which is written after both reports were
    // accepted, so the failure comes at a point where the platform can no longer refuse.
    failing("trg_dec", "INSERT", "tb_pss_inventory_dec_record", "NEW.recipe_detail_id = 'L1'");
    const QString before = everything();
    const TChargeResult r = TClinicCostService::Charge(request("MZ1", 3));
    EXPECT_EQ(r.outcome, TChargeResult::DispenseFailed);
    EXPECT_EQ(r.message, "处理数据时生发错误！");
    EXPECT_EQ(sim.requests("/prescription/payPrescription").size(), 1);
    EXPECT_EQ(sim.requests("/prescription/donePrescription").size(), 1);
    EXPECT_EQ(everything(), before);
    // The local rows are back as they were while the platform has accepted both reports. The log
    // line names the prescription, its header id and its lines, so that the difference can be
    // found.
    EXPECT_EQ(log->count(QStringLiteral("平台已接受发药，本地未能发药：R1 (C-R1: L1)")), 1);
    EXPECT_EQ(log->lines(LOG_ERROR).filter("TClinicCostService.Charge: the dispensing of 'R1' failed").size(), 1);
}

// While the platform holds its answers (the payment, then the done report)
// another connection locks the stock rows and the visit's rows at once; the
// refund takes the drugs back without asking the platform.
TEST_F(CirculatedAutoDispenseTest, WhileThePlatformHoldsItsAnswersNothingIsLockedAndARefundNeverAsksIt)
{
    ASSERT_TRUE(sim.setSwitch("/prescription/payPrescription", {{"delayMs", 1000}}));
    ASSERT_TRUE(sim.setSwitch("/prescription/donePrescription", {{"delayMs", 1000}}));
    const QString name = QStringLiteral("other_") + QUuid::createUuid().toString(QUuid::Id128);
    // Tries to lock the stock, the recipe lines, the header and the charge lines in one
    // transaction. The chain stops at the first refusal, and the one second timeout keeps a locked
    // row from holding up the probe for long.
    const auto lockable = [&] {
        bool ok = false;
        {
            QSqlDatabase o = testenv::openMySql(name, db->name());
            QSqlQuery q(o);
            ok = q.exec("SET SESSION innodb_lock_wait_timeout = 1") && q.exec("START TRANSACTION") &&
                 q.exec("SELECT * FROM tb_pss_inventory WHERE item_no = 'D1' FOR UPDATE") &&
                 q.exec("SELECT * FROM temp_clinic_recipe_detail WHERE recipe_no = 'R1' FOR UPDATE") &&
                 q.exec("SELECT * FROM temp_clinic_recipe_collect WHERE recipe_no = 'R1' FOR UPDATE") &&
                 q.exec("SELECT * FROM temp_clinic_cost_detail WHERE outpatient_no = 'MZ1' FOR UPDATE");
            // Gives the locks back at once; otherwise the probe itself would block the charge it
            // is watching.
            q.exec("ROLLBACK");
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    };
    QList<bool> free;
    QStringList asked;
    // The timers are bound to this object, which is declared last and so destroyed first. A timer
    // still pending when the test ends is dropped before the lists it writes to are gone.
    QObject probes;
    // With one second of delay for each answer, 500 ms falls into the payment wait and 1500 ms
    // into the wait for the done report. The timers fire because the charge lets this thread's
    // events run while it waits.
    for (int at : {500, 1500})
        QTimer::singleShot(at, &probes, [&] {
            asked << QString::number(sim.requests("/prescription/payPrescription").size()) + "/" +
                         QString::number(sim.requests("/prescription/donePrescription").size());
            free << lockable();
        });
    const TChargeResult r = TClinicCostService::Charge(request("MZ1", 3));
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_EQ(asked, QStringList({"1/0", "1/1"}));   // the probes ran during each wait
    EXPECT_EQ(free, QList<bool>({true, true}));
    EXPECT_EQ(lineStates(), "L1=2/0");
    EXPECT_EQ(stockOf("S1"), "84.0000");

    // Forgets the two reports of the charge, so that an empty list afterwards speaks for the
    // refund alone.
    ASSERT_TRUE(sim.clearRequests());
    const TRefundResult f = TClinicCostService::Refund(refund({"K-L1"}, "MZ1", 3));
    ASSERT_EQ(f.outcome, TRefundResult::Refunded) << f.reason.toStdString();
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_EQ(stockOf("S1"), "100.0000");
    EXPECT_EQ(lineStates(), "L1=2/1");
}

} // namespace
