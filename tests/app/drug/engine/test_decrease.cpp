// Dispensing: which batches a prescription is served from (a table of the
// cases), all or nothing with a failure at any line, inside a caller's
// transaction, and the journal replayed onto the same start.
#include "EngineFixture.h"

#include "uDbConnection.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

using namespace enginetest;

namespace {

// Runs the engine's DecreaseInventory and ShowWarnMsg against a database and compares what they
// leave behind. The tests enter drugs, stock rows and prescription lines through the fixture's
// helpers, call the engine, then read stock, bill, trail and batch numbers back as short texts.
// The batch choices and the warnings are tables whose loops rebuild the fixture for every row. The
// rest compare snapshots around a failure or rollback, or add a second session or thread.
// ShowWarnMsg looks at lines of status 1 and DecreaseInventory serves those of status 2, so a
// charge checks, marks, then decreases.
struct TCase {
    const char* name;
    std::function<void(EngineTest&)> setUp; // drug "T": 片/盒, 10 per box
    // True does not mean that stock was taken: a line in neither of the drug's units gives true
    // with no bill, while a prescription with no line of status 2 gives false.
    bool result;
    // Written as batch/unit:count. Rows emptied to 0 stay in the text, and a count may be
    // negative.
    const char* stock;     // stockOf("T") afterwards
    const char* bill;      // billLines("7")
    // An opened box shows as a CK entry in boxes; tablets left over from it follow as an RK entry
    // in tablets with a negative count. CK-盒 2, CK-盒 1 and RK-片 -5 at 10 per box come to 20 + 10 -
    // 5 = 25 tablets.
    const char* trail;     // trail()
    // Batches are joined by commas in the order they were used; "<null>" is expected where nothing
    // was taken.
    const char* batchNo;   // of line L1
};

// Makes the three helpers public under this class, so the table lambdas can call them through a
// DecreaseTest reference. Protected access would work only through the running test's own class,
// not through its base.
class DecreaseTest : public EngineTest {
public:
    using EngineTest::drug;
    using EngineTest::line;
    using EngineTest::stock;
};

} // namespace

// Each row enters its own stock and lines, makes one call for R1, and checks five results of it:
// return value, stock, bill, trail and the batch numbers on L1.
TEST_F(DecreaseTest, CasesOfTheBatchChoice)
{
    const TCase cases[] = {
        {"3 + 2 from two batches, first expiring first",
         [](EngineTest& t) {
             static_cast<DecreaseTest&>(t).drug("T", "片", "盒", 10, 1);
             // The later batch is entered first, so the expected order, 3 from BA and then 2 from
             // BB, cannot come from the order of insertion.
             static_cast<DecreaseTest&>(t).stock("B", "T", "片", "BB", 10, 20);
             static_cast<DecreaseTest&>(t).stock("A", "T", "片", "BA", 3, 10);
             static_cast<DecreaseTest&>(t).line("R1", "L1", "T", "5", "片");
         },
         true, "BA/片:0 BB/片:8", "3片 BA, 2片 BB", "CK-片 3 BA, CK-片 2 BB", "BA,BB"},
        {"equal expiry: the older row first",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // Both rows expire in 10 days and differ in the last argument, 5 against 1. B, with
             // the lower one, has to serve although A comes first by entry and by batch name.
             d.stock("A", "T", "片", "BA", 10, 10, 5);
             d.stock("B", "T", "片", "BB", 10, 10, 1);
             d.line("R1", "L1", "T", "5", "片");
         },
         true, "BA/片:10 BB/片:5", "5片 BB", "CK-片 5 BB", "BB"},
        {"boxes opened for 25 tablets, the rest into a new tablet row of P2's batch",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // P1's two boxes give 20 tablets, and a third box, from P2, gives the missing 5. Its
             // other 5 become a tablet row of batch BP2. The bill still has one line, 25片 under
             // BP1, while the trail and the line's batch numbers name both batches.
             d.stock("P1", "T", "盒", "BP1", 2, 10, 0, "20");
             d.stock("P2", "T", "盒", "BP2", 5, 20, 0, "20");
             d.line("R1", "L1", "T", "25", "片");
         },
         true, "BP1/盒:0 BP2/片:5 BP2/盒:4", "25片 BP1", "CK-盒 2 BP1, CK-盒 1 BP2, RK-片 -5 BP2", "BP1,BP2"},
        {"tablets first, then boxes opened for the rest (sold by the piece)",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // The 8 loose tablets go first although box stock exists. The missing 17 need two
             // boxes of BX, and 20 - 17 = 3 tablets go back as loose stock of that batch.
             d.stock("S", "T", "片", "BS", 8, 10);
             d.stock("X", "T", "盒", "BX", 5, 20);
             d.line("R1", "L1", "T", "25", "片");
         },
         true, "BS/片:0 BX/片:3 BX/盒:3", "8片 BS, 17片 BX", "CK-片 8 BS, CK-盒 2 BX, RK-片 -3 BX", "BS,BX"},
        {"one batch of 3 for 5: it goes to -2, the line says 5",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // With no other stock to turn to, the last batch takes the whole shortfall: 3 - 5 =
             // -2. Too little usable stock is therefore no reason for DecreaseInventory to return
             // false.
             d.stock("A", "T", "片", "BA", 3, 10);
             d.line("R1", "L1", "T", "5", "片");
         },
         true, "BA/片:-2", "5片 BA", "CK-片 5 BA", "BA"},
        {"tablets and boxes, not sold by the piece: the tablets go to -17, no box opened",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             // The last argument, 0 here and 1 in the rows above, is what forbids opening boxes.
             // The five boxes stay whole and the tablet row takes all 25: 8 - 25 = -17.
             d.drug("T", "片", "盒", 10, 0);
             d.stock("S", "T", "片", "BS", 8, 10);
             d.stock("X", "T", "盒", "BX", 5, 20);
             d.line("R1", "L1", "T", "25", "片");
         },
         true, "BS/片:-17 BX/盒:5", "25片 BS", "CK-片 25 BS", "BS"},
        {"only expired stock", [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // The expiry is given in days from today, so -1 is yesterday. An expired row counts
             // as no stock at all: the call fails and does not drive the row negative.
             d.stock("A", "T", "片", "BA", 30, -1);
             d.line("R1", "L1", "T", "5", "片");
         },
         false, "BA/片:30", "", "", "<null>"},
        {"a batch expiring today still serves",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // The expired batch is there to be passed over: it sorts first by date, so a choice
             // by date alone would take the 5 from BY.
             d.stock("Y", "T", "片", "BY", 30, -1);
             d.stock("A", "T", "片", "BA", 30, 0);
             d.line("R1", "L1", "T", "5", "片");
         },
         true, "BA/片:25 BY/片:30", "5片 BA", "CK-片 5 BA", "BA"},
        {"boxes asked while only loose tablets are in stock",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             // Units convert one way only: boxes can be opened into tablets, but 30 loose tablets
             // do not make up a box.
             d.stock("A", "T", "片", "BA", 30, 10);
             d.line("R1", "L1", "T", "1", "盒");
         },
         false, "BA/片:30", "", "", "<null>"},
        {"only boxes, not sold by the piece, tablets asked",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 0);
             // Unlike the row that went to -17, there is no tablet row here to carry the
             // shortfall, and boxes may not be opened, so the call fails.
             d.stock("X", "T", "盒", "BX", 5, 10);
             d.line("R1", "L1", "T", "5", "片");
         },
         false, "BX/盒:5", "", "", "<null>"},
        {"2.5 boxes are 2",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             d.stock("X", "T", "盒", "BX", 5, 10);
             d.line("R1", "L1", "T", "2.5", "盒");
         },
         true, "BX/盒:3", "2盒 BX", "CK-盒 2 BX", "BX"},
        {"no dispensed line: nothing, no bill",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             d.stock("X", "T", "盒", "BX", 5, 10);
             // The sixth argument is the line's status; 1 means it is not yet marked as dispensed,
             // so DecreaseInventory finds nothing to do.
             d.line("R1", "L1", "T", "2", "盒", "1");
         },
         false, "BX/盒:5", "", "", "<null>"},
        {"a line in neither unit is skipped: no bill",
         [](EngineTest& t) {
             auto& d = static_cast<DecreaseTest&>(t);
             d.drug("T", "片", "盒", 10, 1);
             d.stock("X", "T", "盒", "BX", 5, 10);
             d.line("R1", "L1", "T", "2", "瓶");
         },
         true, "BX/盒:5", "", "", "<null>"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        // GoogleTest calls SetUp once before the whole test body, so the loop ends that fixture
        // and starts a new one for each row. Without it, stock and bills of one row would show up
        // in the next. The last SetUp is matched by GoogleTest's own TearDown.
        TearDown();
        SetUp();
        // A fatal assertion inside SetUp leaves only SetUp, so the loop has to look for it before
        // using the fixture.
        ASSERT_FALSE(HasFatalFailure());
        k.setUp(*this);
        EXPECT_EQ(DecIncInventoryController()->DecreaseInventory(QStringLiteral("R1"), QStringLiteral("temp")), k.result);
        EXPECT_EQ(stockOf(QStringLiteral("T")), QString::fromUtf8(k.stock));
        EXPECT_EQ(billLines("7"), QString::fromUtf8(k.bill));
        EXPECT_EQ(trail(), QString::fromUtf8(k.trail));
        EXPECT_EQ(batchNo(QStringLiteral("L1")), QString::fromUtf8(k.batchNo));
        const int bills = count(QStringLiteral("tb_pss_bills"));
        EXPECT_EQ(bills, QString::fromUtf8(k.bill).isEmpty() ? 0 : 1);
        // The head of the bill is read only when there is exactly one, since both queries below
        // have no WHERE and expect a single row.
        if (bills == 1) {
            EXPECT_EQ(scalar("SELECT CONCAT(LEFT(bills_no, 4), '|', bills_type, '|', bills_check_status, '|', "
                             "warehouse_name) FROM tb_pss_bills")
                          .toString(),
                      QStringLiteral("XSCK|7|2|默认仓库"));
            // The comparison is made in SQL, on the stored decimals, and yields 1 when the total
            // on the head equals the sum of its lines.
            EXPECT_EQ(scalar("SELECT bills_money = (SELECT SUM(item_money) FROM tb_pss_bills_detail) FROM tb_pss_bills")
                          .toInt(),
                      1);
        }
    }
}

// Opened packs are valued by the piece: 25 tablets of boxes costing 20
// for 10 are worth 50, and the new tablet row's 5 are worth 10; the cost
// stays that of the box.
TEST_F(DecreaseTest, OpenedPacksAreValuedByThePiece)
{
    drug("T", "片", "盒", 10, 1);
    stock("P1", "T", "盒", "BP1", 2, 10, 0, "20");
    stock("P2", "T", "盒", "BP2", 5, 20, 0, "20");
    line("R1", "L1", "T", "25", "片");
    ASSERT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    // The texts are compared with all four decimals. One detail line covers both batches, so the
    // query needs no WHERE; its money is 25 pieces at 20 / 10 = 2 each.
    EXPECT_EQ(scalar("SELECT CONCAT(CAST(item_money AS CHAR), '|', CAST(item_cost AS CHAR), '|', "
                     "CAST(item_price AS CHAR), '|', CAST(item_inventory_num AS CHAR)) FROM tb_pss_bills_detail")
                  .toString(),
              "50.0000|20.0000|1.5000|-1.0000");
    // Both rows were entered in boxes, so the only row in 片 is the one made from the opened box.
    EXPECT_EQ(scalar("SELECT CONCAT(CAST(item_money AS CHAR), '|', CAST(item_cost AS CHAR), '|', "
                     "CAST(item_price AS CHAR)) FROM tb_pss_inventory WHERE item_unit = '片'")
                  .toString(),
              "10.0000|20.0000|1.5000");
    EXPECT_EQ(scalar("SELECT CAST(bills_money AS CHAR) FROM tb_pss_bills").toString(), "50.0000");
    EXPECT_EQ(num("P2"), "4.0000");
    // The opened box leaves P2's value as well as its count: 4 boxes at 20 are 80.
    EXPECT_EQ(scalar("SELECT CAST(item_money AS CHAR) FROM tb_pss_inventory WHERE inventory_id = 'P2'").toString(),
              "80.0000");
}

// A trigger refuses the trail of the third line: nothing of the
// prescription stays (stock, trail, batch numbers, bill, counter, journal).
TEST_F(DecreaseTest, AFailingLineLeavesNothingOfThePrescription)
{
    drug("T", "片", "盒", 10, 1);
    drug("U", "粒", "瓶", 20, 1);
    stock("A", "T", "片", "BA", 30, 10);
    stock("X", "U", "瓶", "BX", 4, 10);
    line("R1", "L1", "T", "5", "片", "2", 1);
    line("R1", "L2", "U", "1", "瓶", "2", 2);
    line("R1", "L3", "T", "3", "片", "2", 3);
    // The trigger lets the trail of L1 and L2 through and fails at L3, so there is earlier work to
    // undo when the error comes.
    adminExec("CREATE TRIGGER refuse_l3 BEFORE INSERT ON tb_pss_inventory_dec_record FOR EACH ROW "
              "BEGIN IF NEW.recipe_detail_id = 'L3' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; "
              "END IF; END");
    // Taken after the trigger is in place and just before the call, so that a difference can come
    // only from the call.
    const QString before = snapshot();
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_GT(log->count("TDecIncInventoryController.DecreaseInventory"), 0);

    adminExec("DROP TRIGGER refuse_l3");
    // The same prescription goes through once the trigger is gone, which shows that the failed
    // call left no trace that marks L1 or L2 as served. The stock of T is then 30 - 5 - 3 = 22.
    EXPECT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    EXPECT_EQ(stockOf("T"), "BA/片:22");
    EXPECT_EQ(stockOf("U"), "BX/瓶:3");
    EXPECT_EQ(billLines("7"), "5片 BA, 1瓶 BX, 3片 BA");
    // Taken once: a second call finds every line served.
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    EXPECT_EQ(stockOf("T"), "BA/片:22");
    EXPECT_EQ(count("tb_pss_bills"), 1);
}

// Inside the caller's transaction the stock commits or rolls back with the
// caller's mark.
TEST_F(DecreaseTest, TheCallersTransactionDecides)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 30, 10);
    line("R1", "L1", "T", "5", "片", "1");
    const QString before = snapshot();
    // Marks the charged lines and returns how many rows changed. The condition on status 1
    // matters: the second call can return 1 only if the rollback before it also undid the first
    // mark.
    auto mark = [] {
        return DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no = ? "
                                       "AND item_status = '1'",
                                       true, true, {QStringLiteral("R1")});
    };
    {
        // The block without Commit is the point: the transaction object rolls back when it leaves
        // scope, although the engine has already reported success inside it.
        TDbTransaction caller;
        ASSERT_TRUE(caller.Active());
        ASSERT_EQ(mark(), 1);
        EXPECT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
        // rolled back when it goes
    }
    EXPECT_EQ(snapshot(), before);
    {
        TDbTransaction caller;
        ASSERT_EQ(mark(), 1);
        EXPECT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
        EXPECT_TRUE(caller.Commit());
    }
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L1"), "2");
    // A failed call inside leaves the caller's level usable; the caller
    // decides about its mark.
    line("R2", "L2", "T", "5", "盒", "1");
    {
        TDbTransaction caller;
        ASSERT_EQ(DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE "
                                          "recipe_no = 'R2'",
                                          true, true),
                  1);
        // R2 asks for boxes while there are only tablets, so the engine refuses. The commit after
        // it must still work and keep the mark, which is why L2 ends at status 2 with no stock
        // taken.
        EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R2", "temp"));
        EXPECT_TRUE(caller.Commit());
    }
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "item_status", "recipe_detail_id", "L2"), "2");
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(count("tb_pss_bills"), 1);
}

// A charge checks and dispenses in one transaction and reads each drug's
// row once; a reuse whose transaction is over reads the row again.
TEST_F(DecreaseTest, ADrugRowIsReusedOnlyInsideItsTransaction)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 30, 10);
    line("R1", "L1", "T", "5", "片", "1");
    line("R2", "L2", "T", "5", "片", "1");
    auto mark = [](const char* recipe) {
        return DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no = ?",
                                       true, true, {QString::fromLatin1(recipe)});
    };
    // Requests of a check, a mark and a decrease of R1 in one transaction.
    auto charge = [&](bool reuse, bool commit) {
        // Counted from before the transaction opens. The return value is computed before the
        // locals are destroyed, so the rollback of an uncommitted run is not in it; runs are
        // comparable only with the same commit argument.
        const quint64 before = DbRequestsSent();
        TDbTransaction tr;
        EXPECT_TRUE(tr.Active());
        // The optional makes the reuse conditional yet keeps it alive to the end of the function.
        // Being declared after the transaction, it is destroyed before it.
        std::optional<TDrugRecordReuse> r;
        if (reuse) r.emplace(tr);
        EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("R1", "temp"), "");
        EXPECT_EQ(mark("R1"), 1);
        EXPECT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
        if (commit) {
            EXPECT_TRUE(tr.Commit());
        }
        return DbRequestsSent() - before;
    };
    // The first run also pays for preparing the statements, so its count is thrown away. It rolls
    // back, and the next run starts from the same data.
    charge(false, false); // every statement prepared once
    const quint64 plain = charge(false, false);
    EXPECT_LT(charge(true, false), plain); // the decrease did not read the drug row
    // Only this run commits. The three before it were rolled back, so the stock falls once, from
    // 30 to 25.
    charge(true, true);
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(billLines("7"), "5片 BA");

    // The drug's units change after the transaction of the reuse: the
    // decrease reads them, finds the line in neither and takes nothing.
    {
        TDbTransaction tr;
        TDrugRecordReuse reuse(tr);
        EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("R2", "temp"), "");
        EXPECT_EQ(mark("R2"), 1);
        EXPECT_TRUE(tr.Commit());
        // Changed after the commit but while the reuse object still exists. A decrease that went
        // on with the remembered units would still match 片 and take 5 more, leaving 20.
        adminExec("UPDATE tb_dict_drug SET preparation_unit_name = '粒', pack_name = '瓶' WHERE drug_code = 'T'");
        DecIncInventoryController()->DecreaseInventory("R2", "temp");
    }
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(billLines("7"), "5片 BA");
}

// The second argument is the prefix of the detail table to read. The line exists only in
// tb_clinic_recipe_detail, so "temp" finds nothing, while an unknown prefix or an empty
// prescription number is refused. The stock is checked at 30 after these three calls, before "tb"
// takes its 5.
TEST_F(DecreaseTest, HistoryTablesAndRefusedPrefixes)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 30, 10);
    line("R1", "L1", "T", "5", "片", "2", 0, "tb_clinic_recipe_detail");
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R1", "tb; DROP TABLE x"));
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("", "tb"));
    EXPECT_EQ(stockOf("T"), "BA/片:30");
    EXPECT_TRUE(DecIncInventoryController()->DecreaseInventory("R1", "tb"));
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(stored("tb_clinic_recipe_detail", "batch_no", "recipe_detail_id", "L1"), "BA");
}

// The check before dispensing: the charged lines against the usable stock,
// every short drug named.
TEST_F(DecreaseTest, TheWarningNamesEveryShortDrug)
{
    struct TWarn {
        const char* name;
        std::function<void(DecreaseTest&)> setUp; // lines of R1, charged
        // The whole text, compared exactly; empty means that there is nothing to warn about.
        const char* warning;
    };
    const TWarn cases[] = {
        {"covered by tablets and opened boxes",
         [](DecreaseTest& t) {
             // Usable are 5 + 3 x 10 = 35 tablets, enough for 30. The next case asks for 36: after
             // the 5 loose ones, 31 are missing, which takes four boxes where there are three.
             t.stock("S", "T", "片", "BS", 5, 10);
             t.stock("X", "T", "盒", "BX", 3, 10);
             t.line("R1", "L1", "T", "30", "片", "1");
         },
         ""},
        {"36 tablets need a fourth box", [](DecreaseTest& t) {
             t.stock("S", "T", "片", "BS", 5, 10);
             t.stock("X", "T", "盒", "BX", 3, 10);
             t.line("R1", "L1", "T", "36", "片", "1");
         },
         "药品编码\"T\"名称\"药T\"的库存不足，无法发药！"},
        {"only expired stock", [](DecreaseTest& t) {
             t.stock("S", "T", "片", "BS", 50, -1);
             t.line("R1", "L1", "T", "5", "片", "1");
         },
         "药品编码\"T\"名称\"药T\"的库存不足，无法发药！"},
        {"a box asked while only tablets are in stock", [](DecreaseTest& t) {
             t.stock("S", "T", "片", "BS", 50, 10);
             t.line("R1", "L1", "T", "1", "盒", "1");
         },
         "药品编码\"T\"名称\"药T\"的库存不足，无法发药！"},
        {"2.5 boxes are checked as 2", [](DecreaseTest& t) {
             // Rounded down as in DecreaseInventory, where 2.5 boxes also count as 2. If the two
             // differed, the check could refuse what the decrease would serve.
             t.stock("X", "T", "盒", "BX", 2, 10);
             t.line("R1", "L1", "T", "2.5", "盒", "1");
         },
         ""},
        {"two short drugs, a dispensed line and an unselected one not checked", [](DecreaseTest& t) {
             // Neither drug has stock here, and both are named in one message. L3 has status 2, so
             // its 9 boxes are not part of the check.
             t.line("R1", "L1", "T", "1", "盒", "1", 1);
             t.line("R1", "L2", "U", "1", "瓶", "1", 2);
             t.line("R1", "L3", "T", "9", "盒", "2", 3);
             t.line("R1", "L4", "NOPE", "1", "盒", "1", 4);
         },
         "药品编码\"T\"名称\"药T\"，编码\"U\"名称\"药U\"的库存不足，无法发药！"},
    };
    for (const TWarn& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        drug("T", "片", "盒", 10, 1);
        drug("U", "粒", "瓶", 20, 1);
        k.setUp(*this);
        // The snapshots around the call show that the check only reads: it takes no stock and
        // leaves the lines as they are.
        const QString before = snapshot();
        EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("R1", "temp"), QString::fromUtf8(k.warning));
        EXPECT_EQ(snapshot(), before);
    }
    // An empty prescription number and an unknown prefix give the same empty text as a covered
    // prescription, so a caller cannot tell these apart by the text.
    EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("", "temp"), QString());
    EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("R1", "x"), QString());
}

// Another workstation holds a stock row and then waits for the bill
// counter the engine holds: the server gives up the engine's transaction
// (the lighter one), and the engine runs the call again once the row is
// free, taking the stock once.
TEST_F(DecreaseTest, ADeadlockVictimRunsAgain)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 30, 10);
    line("R1", "L1", "T", "5", "片");
    QSqlQuery other(admin());
    // Created before START TRANSACTION, because CREATE TABLE commits implicitly and would end the
    // transaction that must hold the locks.
    ASSERT_TRUE(other.exec("CREATE TABLE other_work (n int) ENGINE=InnoDB"));
    ASSERT_TRUE(other.exec("START TRANSACTION"));
    // Heavier than the engine's transaction when the server picks a victim.
    ASSERT_TRUE(other.exec("INSERT INTO other_work SELECT seq FROM seq_1_to_200"));
    // FOR UPDATE keeps row A locked until the ROLLBACK below, so the engine's decrease has to stop
    // at it.
    ASSERT_TRUE(other.exec("SELECT item_num FROM tb_pss_inventory WHERE inventory_id = 'A' FOR UPDATE"));
    std::atomic<int> result{-1};
    // The call needs its own thread because it blocks on row A while this one closes the cycle.
    // The lambda writes to a local by reference, so the thread must be waited for before the test
    // returns.
    QThread* t = QThread::create([&] { result = DecIncInventoryController()->DecreaseInventory("R1", "temp") ? 1 : 0; });
    t->start();
    // The engine waits for row A while holding the counter (its stock read
    // is the only one naming usable_now; other tests' schemas share the
    // server, so only this schema's sessions count).
    for (int i = 0; i < 100 && scalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN "
                                              "information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id "
                                              "WHERE p.DB = DATABASE() AND t.trx_state = 'LOCK WAIT' AND "
                                              "t.trx_query LIKE '%usable_now%'")
                                       .toInt() == 0;
         ++i)
        QThread::msleep(50);
    // This closes the cycle: the session holds row A and now wants the counter, while the engine
    // holds the counter and wants A. Setting the value to itself takes the lock without changing
    // the number. Success means that the engine's transaction was the one given up.
    EXPECT_TRUE(other.exec("UPDATE tb_sys_param SET param_value = param_value WHERE param_code = 'XSCK'"))
        << other.lastError().text().toStdString();
    // Has to come before the wait: the repeated call needs row A, and the thread could not finish
    // while this session keeps it locked.
    ASSERT_TRUE(other.exec("ROLLBACK"));
    t->wait();
    delete t;
    EXPECT_EQ(result.load(), 1);
    // 25 and a single bill show that the attempt that was given up left nothing behind; a stock
    // taken twice would be 20.
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(count("tb_pss_bills"), 1);
    EXPECT_EQ(log->count("重新执行"), 1);
}

// A prescription taken out of stock by another workstation while this one's
// transaction was open (its snapshot older) is not taken again.
TEST_F(DecreaseTest, ALineServedMeanwhileIsNotTakenAgain)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 30, 10);
    line("R1", "L1", "T", "5", "片");
    TDbTransaction caller;
    ASSERT_TRUE(caller.Active());
    // Under InnoDB's repeatable read the snapshot is fixed by the first read, not by opening the
    // transaction. Without this query the snapshot would be taken later and would already include
    // the other thread's work.
    auto seen = DataVisit()->OpenQuery("SELECT COUNT(*) FROM tb_pss_inventory_dec_record");
    ASSERT_TRUE(seen && seen->next());
    std::atomic<int> other{-1};
    QThread* t = QThread::create([&] { other = DecIncInventoryController()->DecreaseInventory("R1", "temp") ? 1 : 0; });
    t->start();
    // Waiting here puts the other decrease completely before the one below. The plain SELECT above
    // holds no row locks, so the thread is not blocked by the open transaction.
    t->wait();
    delete t;
    EXPECT_EQ(other.load(), 1);
    // In this transaction's snapshot L1 still looks unserved, so the refusal has to rest on
    // current data and not on the snapshot. Otherwise the stock would fall to 20 with a second
    // bill.
    EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory("R1", "temp"));
    EXPECT_TRUE(caller.Commit());
    EXPECT_EQ(stockOf("T"), "BA/片:25");
    EXPECT_EQ(count("tb_pss_bills"), 1);
}
