// The charge: lines, headers, charge lines and one cash row, taken once.
#include "ChargeDb.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace chargetest;

namespace {

// Adds nothing to the base fixture; it gives the tests that need no platform a suite of their own,
// apart from the circulated ones that start the simulator.
class ChargeTest : public ChargeDbTest {};

// One row of the charge table: what is seeded and chosen, then what the rows must hold afterwards.
// Amounts are kept as text with four decimals because they are compared with the stored column
// text.
struct TChargeCase {
    const char* name;
    // Seeded into the rows as text and handed to the request as a number. It decides whether the
    // prescription is marked whole or line by line.
    const char* flag;
    QStringList chosen;
    const char* balance;
    const char* costName;
    // is_pay of L1, L2, L3 and the header's status/is_payment afterwards
    const char* linesPaid;
    // The header's status and is_payment joined by a slash: 2/1 once charged, 1/0 when untouched.
    const char* header;
};

// Walks each case through the same path: seed, choose, charge, then compare the charge lines, the
// recipe lines, the header and the cash row. The cases differ in which of these the charge may
// touch.
TEST_F(ChargeTest, ChargesTheChosenLinesWithOneCashRow)
{
    const TChargeCase cases[] = {
        // a clinic visit marks its prescription whole
        {"flag 1", "1", {"K1", "K2"}, "24.0000", "西药费", "111", "2/1"},
        // a circulated prescription and a sale, line by line
        {"flag 4", "4", {"K1", "K2"}, "24.0000", "西药费", "110", "2/1"},
        // a fee touches no prescription row
        {"fee line", "1", {"K4"}, "10.0000", "化验费", "000", "1/0"},
    };
    for (const TChargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database. Rows left by the case before would break the check for a
        // single cash row and the look-up by order number.
        clearAll();
        seed(c.flag);
        choose(c.chosen);
        const TCostScope scope = TClinicCostService::Scope("MZ1", {});
        const TChargeResult r = TClinicCostService::Charge(request(scope, QString(c.flag).toInt()));
        ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
        EXPECT_EQ(r.message, "收费完成！");
        // the charge lines
        for (const QString& id : c.chosen) {
            EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", id), "1");
            // A charged line is unticked as well as paid, so it does not count as chosen for the
            // next charge of this visit.
            EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", id), "否");
            EXPECT_EQ(stored("temp_clinic_cost_detail", "payment", "cost_detail_id", id), "01");
            EXPECT_EQ(stored("temp_clinic_cost_detail", "operator_code", "cost_detail_id", id), "doc1");
            EXPECT_EQ(stored("temp_clinic_cost_detail", "operator_name", "cost_detail_id", id), "王医生");
            EXPECT_NE(stored("temp_clinic_cost_detail", "chargeable_time", "cost_detail_id", id), "<null>");
        }
        if (c.chosen.contains("K1")) {
            // The actual money is what remains after the discount. K2 carries a discount of 1 and
            // comes to 4, so the two lines make 20 + 4 = 24, the balance of the cash row.
            EXPECT_EQ(stored("temp_clinic_cost_detail", "actual_money", "cost_detail_id", "K1"), "20.0000");
            EXPECT_EQ(stored("temp_clinic_cost_detail", "actual_money", "cost_detail_id", "K2"), "4.0000");
        }
        // K3 was not chosen and stays unpaid in each case, even with flag 1, where its
        // prescription is marked whole and L3 is shown as paid. The charge lines, not the recipe
        // lines, say what money was taken.
        EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K3"), "0");
        // the prescription
        const QString paid = stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L1") +
                             stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L2") +
                             stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L3");
        EXPECT_EQ(paid, c.linesPaid);
        EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1") + "/" +
                      stored("temp_clinic_recipe_collect", "is_payment", "recipe_collect_id", "C1"),
                  c.header);
        // The header gets 33 in both prescription cases while the cash row has 24: its amount does
        // not follow the lines that were chosen.
        if (QString(c.linesPaid) != "000")
            EXPECT_EQ(stored("temp_clinic_recipe_collect", "actual_money", "recipe_collect_id", "C1"), "33.0000");
        // one cash row with the charge's values
        ASSERT_EQ(count("tb_current_list"), 1);
        EXPECT_EQ(stored("tb_current_list", "balance", "order_no", "MZ1"), c.balance);
        // Compares the row from its third field on. The id, which is new each time, and the
        // balance are checked on their own. The time is read back from the row, so the check
        // demands that create_time and deal_time are the same moment.
        EXPECT_EQ(Rows(admin(), "tb_current_list").section('|', 2),
                  QString("channel=01|channel_name=现金|create_time=%1|deal_time=%1|depositor_id=<null>|"
                          "depositor_type=1|direction=收入|institution_code=C001|institution_id=INST1|"
                          "institution_name=社区诊所|integral=0|is_usable=<null>|order_no=MZ1|remark=收费|"
                          "source=Qirun云医疗|deal_type=2|deal_channel=2|cost_name=%2|item_name=<null>|"
                          "operator_Name=王医生")
                      .arg(stored("tb_current_list", "create_time", "order_no", "MZ1"), c.costName));
        EXPECT_EQ(stored("tb_current_list", "tcl_id", "order_no", "MZ1").size(), 32);
        EXPECT_EQ(r.balance.toString(), c.balance);
        expectReplay();
    }
}

// A failing cash row leaves nothing of the charge.
TEST_F(ChargeTest, AFailingCashRowLeavesNothing)
{
    // Snapshot and journal count are taken after seeding, so what the seed wrote is in both sides
    // of the comparison.
    seed();
    const QString before = snapshot();
    const int journal = count("tb_data_sync");
    // SQLSTATE 45000 is MySQL's state for errors raised by user code. The insert of the cash row
    // fails with it, and the updates of the same charge must be rolled back.
    adminExec("CREATE TRIGGER trg_fail BEFORE INSERT ON tb_current_list FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no cash row'");
    const TChargeResult r = TClinicCostService::Charge(request(TClinicCostService::Scope("MZ1", {}), 1));
    EXPECT_EQ(r.outcome, TChargeResult::Failed);
    EXPECT_EQ(r.message, "处理数据时生发错误！");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count("tb_data_sync"), journal);
}

// The charge goes on only for the lines and the amount the window showed,
// still unpaid; anything else leaves nothing written.
TEST_F(ChargeTest, LinesThatChangedSinceTheyWereShownAreNotCharged)
{
    // Seeded once for the four cases. Each case puts the lines back, builds the request from them,
    // lets another hand change the rows and then charges with the request that is now out of date.
    seed();
    const TCostScope scope = TClinicCostService::Scope("MZ1", {});
    struct Case {
        const char* name;
        // Plays the other workstation: it runs after the request was built and writes straight to
        // the database.
        std::function<void(TChargeRequest&)> change;
    } cases[] = {
        {"another discount meanwhile", [&](TChargeRequest&) { adminExec("UPDATE temp_clinic_cost_detail SET discount_money = 2 WHERE cost_detail_id = 'K1'"); }},
        {"another line chosen meanwhile", [&](TChargeRequest&) { adminExec("UPDATE temp_clinic_cost_detail SET in_select = '是' WHERE cost_detail_id = 'K3'"); }},
        {"a line charged elsewhere", [&](TChargeRequest&) { adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1', in_select = '否' WHERE cost_detail_id = 'K2'"); }},
        {"a shown line that is paid and still chosen", [&](TChargeRequest&) { adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '1' WHERE cost_detail_id = 'K2'"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose({"K1", "K2"});
        // Undoes the case before. K2 is left to the next statement because it is the one line with
        // a discount of 1, without which the two lines would not come to 24.
        adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '0', discount_money = 0 WHERE cost_detail_id <> 'K2'");
        adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '0', discount_money = 1 WHERE cost_detail_id = 'K2'");
        TChargeRequest req = request(scope, 1);
        // Guards the starting point: K3, ticked by the second case, must be unticked again, or the
        // cases after it would fail for the wrong reason.
        ASSERT_EQ(req.shownIds.size(), 2);
        c.change(req);
        // Taken after the foreign change, which has to stay; what must be missing is anything the
        // refused charge wrote.
        const QString before = snapshot();
        const int journal = count("tb_data_sync");
        const TChargeResult r = TClinicCostService::Charge(req);
        EXPECT_EQ(r.outcome, TChargeResult::Changed);
        EXPECT_EQ(r.message, "处理数据时生发错误！");
        // The operator gets the general message, while the reason carries the detail and must not
        // be empty.
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(count("tb_data_sync"), journal);
    }
}

// Charging the same lines from eight workstations at once: one charge.
TEST_F(ChargeTest, EightWorkstationsChargeOnce)
{
    seed();
    // All threads share this one request and only read it. It was built while the lines were
    // unpaid, so each of them starts from the same, once valid view.
    const TChargeRequest req = request(TClinicCostService::Scope("MZ1", {}), 1);
    std::atomic<int> charged{0}, changed{0}, other{0};
    QList<QThread*> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        threads << QThread::create([&] {
            while (!go.load()) QThread::yieldCurrentThread();
            // Losers have to end as Changed: they see that the lines are paid by now. A deadlock
            // or a failed statement would give another outcome and be counted in other.
            const TChargeResult r = TClinicCostService::Charge(req);
            (r.outcome == TChargeResult::Charged ? charged : r.outcome == TChargeResult::Changed ? changed : other)++;
        });
    for (QThread* t : threads) t->start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(charged.load(), 1);
    EXPECT_EQ(changed.load(), 7);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(count("tb_current_list"), 1);
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list").toString(), "24.0000");
    // The cash row and the paid lines must agree: 24 was taken and 24 is spread over the lines, so
    // no second charge has added to either side.
    EXPECT_EQ(scalar("SELECT CAST(SUM(actual_money) AS CHAR) FROM temp_clinic_cost_detail WHERE is_payment = '1'").toString(),
              "24.0000");
    expectReplay();
}

// A line whose consultation ended (money zeroed) is never chosen or charged
// and shows no charge state.
TEST_F(ChargeTest, ALineOfAnEndedConsultationIsNeverChosen)
{
    // K3 gets state 9 with its tick still set, the state in which a careless selection by tick
    // alone would pick it up.
    seed();
    adminExec("UPDATE temp_clinic_cost_detail SET is_payment = '9', in_select = '是', receivable_money = 0 "
              "WHERE cost_detail_id = 'K3'");
    const TCostScope scope = TClinicCostService::Scope("MZ1", {});
    // The preselection works in both directions: it takes the tick from K3 and gives one to K4.
    ASSERT_TRUE(TClinicCostService::Preselect(scope));
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K3"), "否");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K4"), "是");
    QString error;
    // The call succeeds although nothing changes: choosing such a line is ignored and not reported
    // as an error.
    ASSERT_TRUE(TClinicCostService::ToggleChoice(scope, "K3", 4, &error));
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K3"), "否");
    // unticking and ticking the whole prescription leaves it out
    ASSERT_TRUE(TClinicCostService::ToggleChoice(scope, "K1", 1, &error));
    ASSERT_TRUE(TClinicCostService::ToggleChoice(scope, "K1", 1, &error));
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K2"), "是");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "in_select", "cost_detail_id", "K3"), "否");
    const auto lines = TClinicCostService::Lines(scope);
    ASSERT_TRUE(lines);
    // State 9 is neither paid nor unpaid for the operator, so its text is empty while the other
    // lines read as not charged.
    for (const TCostLine& l : *lines)
        EXPECT_EQ(l.PaymentText(), l.cost_detail_id == "K3" ? "" : "未收费") << l.cost_detail_id.toStdString();
    // even chosen behind the window's back it is not charged
    adminExec("UPDATE temp_clinic_cost_detail SET in_select = '是' WHERE cost_detail_id = 'K3'");
    const TChargeResult r = TClinicCostService::Charge(request(scope, 1));
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    // K3's money is 0, so the balance could not tell whether it was charged along; the state,
    // still 9, does.
    EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K3"), "9");
    // K1, K2 and K4 are charged: 20 + 4 + 10 = 34. The same amount goes back in the refund below.
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list").toString(), "34.0000");
    // nor refunded
    adminExec("UPDATE temp_clinic_cost_detail SET in_select = '是'");
    TRefundRequest back;
    back.scope = scope;
    back.local_flag = 1;
    // K3 is ticked by the update above but not named here. The refund still goes through, so a
    // line in state 9 does not count as a difference between what was shown and what is chosen.
    back.shownIds = QStringList({"K1", "K2", "K4"});
    const TRefundResult f = TClinicCostService::Refund(back);
    ASSERT_EQ(f.outcome, TRefundResult::Refunded) << f.reason.toStdString();
    EXPECT_EQ(stored("temp_clinic_cost_detail", "is_payment", "cost_detail_id", "K3"), "9");
    EXPECT_EQ(stored("temp_clinic_cost_detail", "refund_time", "cost_detail_id", "K3"), "<null>");
    EXPECT_EQ(scalar("SELECT CAST(balance AS CHAR) FROM tb_current_list WHERE direction = '支出'").toString(), "-34.0000");
}

// ---- circulated prescriptions (the platform simulator) ---------------------------

class CirculatedChargeTest : public ChargeDbTest {
protected:
    // A fatal failure or a skip in the base SetUp does not end this one by itself, so it is
    // checked before the simulator starts. Rows are seeded with flag 3, and K1 and K2 are chosen
    // for each test.
    void SetUp() override
    {
        ChargeDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(sim.start());
        RunConfig.Prescription_Server = sim.url();
        RunConfig.Token.set(QStringLiteral("TOKEN-CHARGE"));
        // The platform knows the prescription by C1, the header's recipe_collect_id, and not by
        // its number R1.
        ASSERT_TRUE(sim.setState({{"prescriptions", QJsonArray{Head("C1", "1")}}}));
        seed("3");
        choose({"K1", "K2"});
    }
    TPlatformSim sim;
};

TEST_F(CirculatedChargeTest, AnAcceptedPaymentLeavesTheOperatorOnTheHeader)
{
    QString waitedFor;
    TChargeRequest req = request(TClinicCostService::Scope("MZ1", "'R1'"), 3);
    // Called when the charge starts to wait for the platform, with the text to show meanwhile. The
    // check below makes sure that it was called and that the text is not empty.
    req.waiting = [&](const QString& w) { waitedFor = w; };
    const TChargeResult r = TClinicCostService::Charge(req);
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    EXPECT_FALSE(waitedFor.isEmpty());
    const QJsonArray sent = sim.requests("/prescription/payPrescription");
    ASSERT_EQ(sent.size(), 1);
    // The body is compared as text, so the key order counts too. It names the institution and the
    // header id, not the lines or the amount.
    EXPECT_EQ(sent.at(0).toObject().value("body").toString(),
              R"({"doneInstitutionCode":"C001","doneInstitutionName":"社区诊所","prescriptionIdList":["C1"]})");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "charge_code", "recipe_collect_id", "C1"), "doc1");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "charge_name", "recipe_collect_id", "C1"), "王医生");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "status", "recipe_collect_id", "C1"), "2");
    // L3 was not chosen and stays unpaid: a circulated prescription is marked line by line, though
    // its header already counts as charged.
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "is_pay", "recipe_detail_id", "L3"), "0");
    EXPECT_EQ(count("tb_current_list"), 1);
    expectReplay();
}

// Refused or unanswered: the charge is undone (its rows and, replayed, its
// journal as before) and the platform's reason shown.
TEST_F(CirculatedChargeTest, ARefusedOrUnansweredPaymentUndoesTheCharge)
{
    // One snapshot serves both cases. The second charge starts from the rows the first one left,
    // so it can be compared with this state only if the first was undone completely.
    const QString before = snapshot();
    struct Case {
        const char* name;
        QJsonObject sw;
        const char* message;
    } cases[] = {
        {"refused", QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "处方已失效"}}}}, "收费时发生错误，错误原因：处方已失效"},
        {"no reply", QJsonObject{{"refuse", true}}, "收费时发生错误，错误原因：平台无应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim.setSwitch("/prescription/payPrescription", c.sw));
        const TChargeResult r = TClinicCostService::Charge(request(TClinicCostService::Scope("MZ1", "'R1'"), 3));
        EXPECT_EQ(r.outcome, TChargeResult::PlatformRefused);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(snapshot(), before);
        EXPECT_GE(log->count("the charge"), 1);
    }
    expectReplay();
}

// No row stays locked while the platform holds its answer, and a second
// workstation (or a second click) cannot charge the same lines meanwhile.
TEST_F(CirculatedChargeTest, WhileThePlatformHoldsItsAnswerNothingIsLocked)
{
    // Long enough for the seven other charges and the lock probe at 300 ms to run while the first
    // charge is still waiting.
    ASSERT_TRUE(sim.setSwitch("/prescription/payPrescription", QJsonObject{{"delayMs", 1500}}));
    const TChargeRequest req = request(TClinicCostService::Scope("MZ1", "'R1'"), 3);
    QStringList locks;
    std::atomic<int> charged{0}, changed{0};
    QList<QThread*> others;
    TChargeRequest first = req;
    // Runs in the middle of the first charge. The seven others must all be turned away, so the
    // first one has to have claimed its lines, visible to other connections, before it calls this.
    first.waiting = [&](const QString&) {
        // the others start now and end while the first one still waits
        for (int i = 0; i < 7; ++i)
            others << QThread::create([&] {
                const TChargeResult r = TClinicCostService::Charge(req);
                (r.outcome == TChargeResult::Charged ? charged : changed)++;
            });
        for (QThread* t : others) t->start();
        QTimer::singleShot(300, [&] {
            // NOWAIT makes a locked row fail at once instead of waiting for the lock timeout, so
            // the probe ends within the platform's delay and its error text lands in the list.
            for (const char* sql : {"SELECT * FROM temp_clinic_cost_detail WHERE outpatient_no = 'MZ1' FOR UPDATE NOWAIT",
                                    "SELECT * FROM temp_clinic_recipe_collect FOR UPDATE NOWAIT",
                                    "SELECT * FROM temp_clinic_recipe_detail FOR UPDATE NOWAIT",
                                    "SELECT * FROM tb_current_list FOR UPDATE NOWAIT"}) {
                QSqlQuery q(admin());
                q.exec("START TRANSACTION");
                locks << (q.exec(sql) ? "free" : q.lastError().text());
                // Frees the probe's own locks, as the first charge still has to write after the
                // platform answers.
                q.exec("ROLLBACK");
            }
        });
    };
    QElapsedTimer clock;
    clock.start();
    const TChargeResult r = TClinicCostService::Charge(first);
    // Proves that the charge really sat out the delay; 100 ms of slack are left for the timers.
    EXPECT_GE(clock.elapsed(), 1400);
    ASSERT_EQ(r.outcome, TChargeResult::Charged) << r.reason.toStdString();
    for (QThread* t : others) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(locks, QStringList({"free", "free", "free", "free"}));
    EXPECT_EQ(charged.load(), 0);
    EXPECT_EQ(changed.load(), 7);
    EXPECT_EQ(count("tb_current_list"), 1);
    // The others were refused before they reached the platform, so the payment was reported once.
    EXPECT_EQ(sim.requests("/prescription/payPrescription").size(), 1);
}

// Showing: a prescription another institution dispensed is deleted; one
// charged here (and refunded) is listed; one the platform does not know is not.
TEST_F(CirculatedChargeTest, OnlyPrescriptionsStillOpenHereAreListed)
{
    // C2, C3 and C4 join the seeded C1, one for each answer the platform can give. C3 has status 2
    // with is_payment 0, which is how a charged and then refunded header looks.
    adminExec("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, status, is_payment, "
              "local_flag, institution_id) VALUES ('C2', 'R2', 'MZ1', '1', '0', '3', 'INST1'), "
              "('C3', 'R3', 'MZ1', '2', '0', '3', 'INST1'), ('C4', 'R4', 'MZ1', '1', '0', '3', 'INST1')");
    adminExec("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, item_id, receivable_money, "
              "is_payment, in_select, local_flag, institution_id) VALUES ('K20', 'MZ1', 'R2', 'D9', 3, '0', '是', '3', 'INST1')");
    adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, drug_code, "
              "local_flag, institution_id) VALUES ('L20', 'C2', 'R2', 'D9', '3', 'INST1')");
    // C4 is left out on purpose. C2 and C3 both have status 2 on the platform and differ in the
    // institution, which alone decides between deleting and listing.
    ASSERT_TRUE(sim.setState({{"prescriptions",
                               QJsonArray{Head("C1", "1"),
                                          Head("C2", "2", "OTHER"),
                                          Head("C3", "2", "C001")}}}));
    const QStringList listed = TClinicCostService::ListCirculated(TClinicCostService::Scope("MZ1", {}), "C001");
    EXPECT_EQ(listed, QStringList({"R1", "R3"}));
    // Deleting covers the header, its recipe lines and its charge lines; a charge line left behind
    // could still be chosen and paid.
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE recipe_no = 'R2'"), 0);
    EXPECT_EQ(count("temp_clinic_recipe_detail", "WHERE recipe_no = 'R2'"), 0);
    EXPECT_EQ(count("temp_clinic_cost_detail", "WHERE recipe_no = 'R2'"), 0);
    // Unknown to the platform means not listed, but the local rows are kept: not being known there
    // is no proof that the drugs were handed out elsewhere.
    EXPECT_EQ(count("temp_clinic_recipe_collect", "WHERE recipe_no = 'R4'"), 1);
}

} // namespace

namespace {

// After a charge, online and with an identity number only: the doctor's access
// to the patient's records ends; both values are sent encoded whole and the
// address with the number is not logged at INFO.
TEST_F(CirculatedChargeTest, TheRecordAccessEndsOnlineWithBothValuesEncoded)
{
    // The record access goes to a different server setting than the prescriptions; the simulator
    // plays both here.
    RunConfig.Platform_server = sim.url();
    RunConfig.DoctorIdNumber = QStringLiteral("1101#01");
    const QString path = "/visitsRecordAuth/deleteByDidAndPid";
    RunConfig.RunMode = 2;
    // The two calls that must send nothing come first: a number in run mode 2, then a blank one in
    // run mode 1. The empty request list covers both.
    TClinicCostService::DeleteVisitAuth("320102199001011234");
    RunConfig.RunMode = 1;
    TClinicCostService::DeleteVisitAuth("  ");
    EXPECT_TRUE(sim.requests(path).isEmpty());
    // The value holds signs with a meaning in a query. Unencoded, & would start a new parameter, +
    // could be read as a blank and %41 as the letter A; the # in the doctor's number would cut the
    // address off.
    TClinicCostService::DeleteVisitAuth("3201 02+X&a=1%41");
    const QJsonArray sent = sim.requests(path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).toObject().value("query").toString(), "patientIdNumber=3201 02+X&a=1%41&doctorIdNumber=1101#01");
    for (const QString& line : log->lines(LOG_INFO)) EXPECT_FALSE(line.contains("3201")) << line.toStdString();
    RunConfig.RunMode = 2;
}

} // namespace
