// Dispensing and taking back, standalone and inside a caller's transaction.
#include "DispensingFixture.h"

#include "uDbConnection.h"
#include "uIDataVisit.h"

using namespace disptest;
using namespace dispensing;

namespace {

// Quoted numbers separated by commas, the form in which the dispensing calls take their
// prescriptions.
const QString kAll = QStringLiteral("'R1','R2','R3'");

TEST_F(DispensingTest, EachPrescriptionIsDispensedWithItsStockThenTakenBackOnce)
{
    prescription("R1", "1", {"L1a:D1:5:粒", "L1b:D2:1:盒"});
    prescription("R2", "1", {"L2a:D1:3:粒"});
    const TDispenseResult r = DispenseEach("'R1','R2'", TTableSet::Current, 1);
    EXPECT_EQ(r.status, TDispenseStatus::Dispensed) << r.message.toStdString();
    EXPECT_EQ(r.dispensed, QStringList({"R1", "R2"}));
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0 L2a=2/0");
    EXPECT_EQ(headerStates(), "R1=2/done/0 R2=2/done/0");
    // 100 less 5 for L1a and 3 for L2a; D2 goes from 10 to 9 for L1b.
    EXPECT_EQ(stockOf("D1"), "B1/粒:92");
    EXPECT_EQ(stockOf("D2"), "B2/盒:9");
    EXPECT_EQ(bills("7"), 2); // one sales-out bill per prescription
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "dispensing_name", "recipe_no", "R1"), "王医生");

    const TReturnResult back = TakeBack("'R1','R2'", TTableSet::Current);
    EXPECT_EQ(back.status, TReturnStatus::Returned) << back.message.toStdString();
    EXPECT_EQ(back.recipeNos, QStringList({"R1", "R2"}));
    // A return sets is_recede_drug and leaves item_status at 2; the line does not go back to
    // issued.
    EXPECT_EQ(lineStates(), "L1a=2/1 L1b=2/1 L2a=2/1");
    EXPECT_EQ(headerStates(), "R1=2/done/1 R2=2/done/1");
    EXPECT_EQ(stored("temp_clinic_recipe_collect", "refund_drug_code", "recipe_no", "R2"), "U9");
    EXPECT_EQ(stockOf("D1"), "B1/粒:100");
    EXPECT_EQ(stockOf("D2"), "B2/盒:10");
    // Both prescriptions come back on a single bill, unlike the two sales-out bills written when
    // they were dispensed.
    EXPECT_EQ(bills("3"), 1);

    // A second return finds nothing and moves nothing.
    const QString before = state();
    EXPECT_EQ(TakeBack("'R1','R2'", TTableSet::Current).status, TReturnStatus::NothingFound);
    EXPECT_EQ(state(), before);
    // Returned lines still have status 2, so they cannot be dispensed a second time either.
    EXPECT_EQ(DispenseEach("'R1','R2'", TTableSet::Current, 1).status, TDispenseStatus::NothingFound);
    EXPECT_EQ(state(), before);
}

TEST_F(DispensingTest, AFailedDecreaseLeavesItsPrescriptionIssuedAndEndsTheRun)
{
    prescription("R1", "1", {"L1a:D1:5:粒"});
    prescription("R2", "1", {"L2a:D1:4:粒", "L2b:D2:2:盒"});
    prescription("R3", "1", {"L3a:D1:1:粒"});
    // L2b is the second line of R2. The checks on L2a and on D1 therefore show that the whole
    // prescription is undone, not just the refused line.
    failing("t_fail_l2b", "INSERT", "tb_pss_inventory_dec_record", "NEW.recipe_detail_id = 'L2b'");
    const TDispenseResult r = DispenseEach(kAll, TTableSet::Current, 1);
    EXPECT_EQ(r.status, TDispenseStatus::DecreaseFailed);
    // recipeNo names the prescription that ended the run, while dispensed lists those already
    // committed before it.
    EXPECT_EQ(r.recipeNo, "R2");
    EXPECT_EQ(r.dispensed, QStringList({"R1"}));
    // R1 stays dispensed; R2 rolled back whole (marks, stock, trail, bill);
    // R3 never reached.
    EXPECT_EQ(lineStates(), "L1a=2/0 L2a=1/0 L2b=1/0 L3a=1/0");
    EXPECT_EQ(headerStates(), "R1=2/done/0 R2=2/-/0 R3=2/-/0");
    // Only the 5 of R1 are gone; the 4 of L2a were put back and the 1 of L3a was never taken.
    EXPECT_EQ(stockOf("D1"), "B1/粒:95");
    EXPECT_EQ(stockOf("D2"), "B2/盒:10");
    // The one remaining trail row belongs to L1a.
    EXPECT_EQ(count("tb_pss_inventory_dec_record"), 1);
    EXPECT_EQ(bills("7"), 1);

    // Once the fault is gone the same list dispenses the rest.
    adminExec("DROP TRIGGER t_fail_l2b");
    // R1 may stay in the list because its line is no longer issued and is passed over. D1 then
    // falls by 4 + 1 from 95 to 90, and D2 by 2 from 10 to 8.
    const TDispenseResult again = DispenseEach(kAll, TTableSet::Current, 1);
    EXPECT_EQ(again.status, TDispenseStatus::Dispensed);
    EXPECT_EQ(again.dispensed, QStringList({"R2", "R3"}));
    EXPECT_EQ(stockOf("D1"), "B1/粒:90");
    EXPECT_EQ(stockOf("D2"), "B2/盒:8");
}

TEST_F(DispensingTest, AShortageStopsTheRunBeforeThatPrescription)
{
    prescription("R1", "1", {"L1a:D1:5:粒"});
    // L2a asks for 11 boxes where 10 are in stock. L2b could be served on its own, but it must
    // stay issued with the rest of its prescription.
    prescription("R2", "1", {"L2a:D2:11:盒", "L2b:D1:1:粒"});
    prescription("R3", "1", {"L3a:D1:1:粒"});
    const TDispenseResult r = DispenseEach(kAll, TTableSet::Current, 1);
    EXPECT_EQ(r.status, TDispenseStatus::StockShort);
    EXPECT_EQ(r.recipeNo, "R2");
    EXPECT_EQ(r.message, QString::fromUtf8("药品编码\"D2\"名称\"药D2\"的库存不足，无法发药！"));
    EXPECT_EQ(lineStates(), "L1a=2/0 L2a=1/0 L2b=1/0 L3a=1/0");
    EXPECT_EQ(stockOf("D1"), "B1/粒:95");

    // The check alone (a circulated visit's charge) writes nothing.
    const QString before = state();
    const TDispenseResult check = CheckStock(kAll);
    EXPECT_EQ(check.status, TDispenseStatus::StockShort);
    EXPECT_EQ(check.recipeNo, "R2");
    // For a check, Dispensed means only that the stock is enough: R3 needs 1 of the 95 left. No
    // line is marked.
    EXPECT_EQ(CheckStock("'R3'").status, TDispenseStatus::Dispensed);
    EXPECT_EQ(state(), before);
}

// What a run finds: the chosen lines of the listed prescriptions, in the
// table set asked for; a list of another form finds nothing.
TEST_F(DispensingTest, ARunTakesTheChosenLinesOfTheListedPrescriptionsOnly)
{
    // Only L1b is chosen in R1 and nothing in R2. R1 therefore yields 3 pieces and R2 alone yields
    // nothing.
    prescription("R1", "4", {"L1a:D1:2:粒:1:否", "L1b:D1:3:粒:1:是", "L1c:D2:1:盒:1:否"});
    prescription("R2", "4", {"L2a:D1:7:粒:1:否"});
    prescription("H1", "1", {"H1a:D1:4:粒"}, "tb");
    // temp and tb are the expected line states of the current and history tables after the case,
    // and d1 is the stock of D1.
    struct Case {
        const char* list;
        TTableSet set;
        TDispenseStatus status;
        const char* temp;
        const char* tb;
        const char* d1;
    } cases[] = {
        {"'R2'", TTableSet::Current, TDispenseStatus::NothingFound, "L1a=1/0 L1b=1/0 L1c=1/0 L2a=1/0", "H1a=1/0",
         "B1/粒:100"},
        {"", TTableSet::Current, TDispenseStatus::NothingFound, "L1a=1/0 L1b=1/0 L1c=1/0 L2a=1/0", "H1a=1/0",
         "B1/粒:100"},
        {"'R1') OR ('1'='1", TTableSet::Current, TDispenseStatus::NothingFound, "L1a=1/0 L1b=1/0 L1c=1/0 L2a=1/0",
         "H1a=1/0", "B1/粒:100"},
        {"'H1'", TTableSet::Current, TDispenseStatus::NothingFound, "L1a=1/0 L1b=1/0 L1c=1/0 L2a=1/0", "H1a=1/0",
         "B1/粒:100"},
        {"'R1','R2'", TTableSet::Current, TDispenseStatus::Dispensed, "L1a=1/0 L1b=2/0 L1c=1/0 L2a=1/0", "H1a=1/0",
         "B1/粒:97"},
        {"'H1'", TTableSet::History, TDispenseStatus::Dispensed, "L1a=1/0 L1b=2/0 L1c=1/0 L2a=1/0", "H1a=2/0",
         "B1/粒:93"},
    };
    // The cases share one database without a reset, so their order matters: 100 stays until R1
    // takes 3 (97), then H1 takes 4 (93). A new case must carry on from the state before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The last argument follows the local flag the prescriptions were seeded with: 1 for H1, 4
        // for R1 and R2.
        EXPECT_EQ(DispenseEach(QString::fromUtf8(c.list), c.set, c.set == TTableSet::History ? 1 : 4).status,
                  c.status);
        EXPECT_EQ(lineStates(), QString::fromUtf8(c.temp));
        EXPECT_EQ(lineStates("tb"), QString::fromUtf8(c.tb));
        EXPECT_EQ(stockOf("D1"), QString::fromUtf8(c.d1));
    }
    // The history prescription's trail and marks are in the history tables.
    EXPECT_EQ(headerStates("tb"), "H1=2/done/0");
    // B1 is the batch of the stock row S1 that the pieces came from; dispensing writes it to the
    // line.
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "batch_no", "recipe_detail_id", "H1a"), "B1");
    EXPECT_EQ(TakeBack("'H1'", TTableSet::History).status, TReturnStatus::Returned);
    EXPECT_EQ(lineStates("tb"), "H1a=2/1");
    // 93 plus the 4 of H1a; the 3 taken for L1b remain dispensed.
    EXPECT_EQ(stockOf("D1"), "B1/粒:97");
    EXPECT_EQ(TableSetOfHistag(1), TTableSet::History);
    EXPECT_EQ(TableSetOfHistag(0), TTableSet::Current);
    EXPECT_EQ(TablePrefix(TTableSet::History), "tb");
}

TEST_F(DispensingTest, AFailedIncreaseLeavesTheLinesUnreturned)
{
    prescription("R1", "1", {"L1a:D1:5:粒", "L1b:D2:1:盒"});
    ASSERT_TRUE(DispenseEach("'R1'", TTableSet::Current, 1).ok());
    const QString before = state();
    // A return deletes trail rows, so refusing the delete for L1b makes it fail partway. The
    // unchanged state() shows that L1a is not returned by itself.
    failing("t_fail_return", "DELETE", "tb_pss_inventory_dec_record", "OLD.recipe_detail_id = 'L1b'");
    const TReturnResult r = TakeBack("'R1'", TTableSet::Current);
    EXPECT_EQ(r.status, TReturnStatus::IncreaseFailed);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(lineStates(), "L1a=2/0 L1b=2/0");
    EXPECT_EQ(headerStates(), "R1=2/done/0");
    adminExec("DROP TRIGGER t_fail_return");
    EXPECT_EQ(TakeBack("'R1'", TTableSet::Current).status, TReturnStatus::Returned);
    EXPECT_EQ(stockOf("D1"), "B1/粒:100");
}

// The charge's automatic dispensing and the refund's return: inside the
// caller's transaction, which decides.
TEST_F(DispensingTest, InsideTheCallersTransactionTheCallerDecides)
{
    prescription("R1", "1", {"L1a:D1:5:粒"});
    prescription("R2", "1", {"L2a:D2:3:盒"});
    const QString start = state();
    {
        // The transaction lives as long as this block. Leaving it without Commit() rolls back, so
        // state() is compared only after the closing brace.
        TDbTransaction charge;
        ASSERT_TRUE(charge.Active());
        const TDispenseResult r = DispenseInTransaction(charge, "'R1','R2'", 1);
        EXPECT_EQ(r.status, TDispenseStatus::Dispensed) << r.message.toStdString();
        // Depth 1 is the caller's own transaction; a higher value would mean an inner level was
        // left open, and 0 that the caller's had been ended.
        EXPECT_EQ(DbTransactionDepth(charge.Connection()), 1); // nothing left open, nothing committed
    } // rolled back
    EXPECT_EQ(state(), start);

    {
        // The second prescription short: the first one's marks and stock
        // are held in the charge, which the caller rolls back.
        adminExec("UPDATE tb_pss_inventory SET item_num = 2 WHERE inventory_id = 'S2'");
        // Taken after the stock is lowered to 2, below the 3 that L2a needs, and before the charge
        // begins, so it is what the rollback must restore.
        const QString before = state();
        TDbTransaction charge;
        const TDispenseResult r = DispenseInTransaction(charge, "'R1','R2'", 1);
        EXPECT_EQ(r.status, TDispenseStatus::StockShort);
        // Within a caller's transaction this list names what was done there, not what is stored.
        // R1 is in it and still disappears with the rollback.
        EXPECT_EQ(r.dispensed, QStringList({"R1"}));
        // Has to come before the comparison and before S2 is set back, since the charge holds its
        // changes until then.
        charge.Rollback();
        EXPECT_EQ(state(), before);
        adminExec("UPDATE tb_pss_inventory SET item_num = 10 WHERE inventory_id = 'S2'");
    }
    {
        // Refused without writing: a circulated visit, a transaction on
        // the display connection.
        const QString before = state();
        TDbTransaction charge;
        // Flag 3 marks a circulated visit, which this call refuses even in a proper transaction.
        EXPECT_EQ(DispenseInTransaction(charge, "'R1'", 3).status, TDispenseStatus::Failed);
        TDbTransaction display(DataVisit()->GetLongConnection());
        // Makes sure the refusals below come from the connection used and not from a transaction
        // that failed to start.
        ASSERT_TRUE(display.Active());
        EXPECT_EQ(DispenseInTransaction(display, "'R1'", 1).status, TDispenseStatus::Failed);
        EXPECT_EQ(TakeBack("'R1'", TTableSet::Current, &display).status, TReturnStatus::Failed);
        display.Rollback();
        // and a standalone run while one is open
        EXPECT_EQ(DispenseEach("'R1'", TTableSet::Current, 1).status, TDispenseStatus::Failed);
        charge.Rollback();
        EXPECT_EQ(state(), before);
    }
    {
        TDbTransaction charge;
        ASSERT_TRUE(DispenseInTransaction(charge, "'R1','R2'", 1).ok());
        ASSERT_TRUE(charge.Commit());
    }
    EXPECT_EQ(lineStates(), "L1a=2/0 L2a=2/0");
    // 10 less the 3 of L2a, now committed.
    EXPECT_EQ(stockOf("D2"), "B2/盒:7");

    // The refund's return rolls back with the refund.
    const QString dispensed = state();
    {
        TDbTransaction refund;
        // Passing the transaction makes the return join it; without that argument, as in the tests
        // above, TakeBack() works standalone.
        const TReturnResult r = TakeBack("'R1','R2'", TTableSet::Current, &refund);
        EXPECT_EQ(r.status, TReturnStatus::Returned);
        EXPECT_EQ(DbTransactionDepth(refund.Connection()), 1);
    }
    // Checked after the block, when the uncommitted refund has been rolled back: the lines are
    // dispensed again and the stock is unchanged.
    EXPECT_EQ(state(), dispensed);
    {
        TDbTransaction refund;
        ASSERT_TRUE(TakeBack("'R1','R2'", TTableSet::Current, &refund).ok());
        ASSERT_TRUE(refund.Commit());
    }
    EXPECT_EQ(lineStates(), "L1a=2/1 L2a=2/1");
    // 7 plus the 3 boxes returned; this time the refund was committed.
    EXPECT_EQ(stockOf("D2"), "B2/盒:10");
}

} // namespace
