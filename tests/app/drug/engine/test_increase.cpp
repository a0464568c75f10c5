// Returns: what comes back where, what a second return finds, and the
// journal of a dispensing and its return replayed (twice) onto the same
// start in an empty twin.
#include "EngineFixture.h"

using namespace enginetest;

namespace {

class IncreaseTest : public EngineTest {
protected:
    bool dec(const QString& r) { return DecIncInventoryController()->DecreaseInventory(r, "temp"); }
    bool inc(const QString& list) { return DecIncInventoryController()->IncreaseInventory(list, "temp"); }
};

} // namespace

TEST_F(IncreaseTest, TwoBatchesComeBackWithABillOfTwoLines)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 3, 10);
    stock("B", "T", "片", "BB", 10, 20);
    line("R1", "L1", "T", "5", "片");
    ASSERT_TRUE(dec("R1"));
    markReturned("R1");
    EXPECT_TRUE(inc("'R1'"));
    EXPECT_EQ(stockOf("T"), "BA/片:3 BB/片:10");
    EXPECT_EQ(billLines("3"), "3片 BA, 2片 BB");
    EXPECT_EQ(scalar("SELECT CONCAT(LEFT(bills_no, 4), '|', bills_check_status, '|', CAST(bills_money AS CHAR)) "
                     "FROM tb_pss_bills WHERE bills_type = '3'")
                  .toString(),
              "QTRK|2|10.0000");
    EXPECT_EQ(count("tb_pss_inventory_dec_record"), 0);
    // The sale stays as it was.
    EXPECT_EQ(billLines("7"), "3片 BA, 2片 BB");

    // Once more, or a list without trail: nothing.
    const QString after = snapshot();
    EXPECT_FALSE(inc("'R1'"));
    EXPECT_FALSE(inc("'R9'"));
    EXPECT_EQ(snapshot(), after);
}

TEST_F(IncreaseTest, AnOpenedPackComesBackToTheTabletRowOfP1sBatch)
{
    drug("T", "片", "盒", 10, 1);
    stock("P1", "T", "盒", "BP1", 2, 10, 0, "20");
    stock("P2", "T", "盒", "BP2", 5, 20, 0, "20");
    stock("P1T", "T", "片", "BP1", 0, 10, 1, "2");
    line("R1", "L1", "T", "25", "片");
    ASSERT_TRUE(dec("R1"));
    EXPECT_EQ(stockOf("T"), "BP1/片:0 BP1/盒:0 BP2/片:5 BP2/盒:4");
    markReturned("R1");
    EXPECT_TRUE(inc("'R1'"));
    EXPECT_EQ(stockOf("T"), "BP1/片:25 BP1/盒:0 BP2/片:5 BP2/盒:4");
    EXPECT_EQ(billLines("3"), "25片 BP1");
    EXPECT_EQ(scalar("SELECT CAST(item_money AS CHAR) FROM tb_pss_bills_detail d JOIN tb_pss_bills b ON "
                     "b.bills_id = d.bills_id WHERE b.bills_type = '3'")
                  .toString(),
              "50.0000");
    EXPECT_EQ(count("tb_pss_inventory_dec_record"), 0);
}

// The restored row: one of the batch's rows in that unit, the bill's
// warehouse first, else the oldest; none: one is made.
TEST_F(IncreaseTest, OneRowReceivesTheQuantity)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 10, 10, 5);
    stock("AW", "T", "片", "BA", 0, 10, 1, "2", "W2"); // older, another warehouse
    line("R1", "L1", "T", "4", "片");
    ASSERT_TRUE(dec("R1"));
    markReturned("R1");
    ASSERT_TRUE(inc("'R1'"));
    EXPECT_EQ(num("A"), "10.0000");
    EXPECT_EQ(num("AW"), "0.0000");

    // The batch's row is gone meanwhile: a row is made for it.
    line("R2", "L2", "T", "4", "片");
    ASSERT_TRUE(dec("R2"));
    adminExec("DELETE FROM tb_pss_inventory WHERE inventory_id IN ('A', 'AW')");
    markReturned("R2");
    ASSERT_TRUE(inc("'R2'"));
    EXPECT_EQ(stockOf("T"), "BA/片:4");
    EXPECT_EQ(scalar("SELECT CONCAT(item_id, '|', item_pack_unit, '|', item_preparation_unit, '|', warehouse_name) "
                     "FROM tb_pss_inventory")
                  .toString(),
              "ID-T|盒|片|默认仓库");
}

TEST_F(IncreaseTest, ListsThatAreNotListsAreRefused)
{
    drug("T", "片", "盒", 10, 1);
    stock("A", "T", "片", "BA", 10, 10);
    line("R1", "L1", "T", "4", "片");
    ASSERT_TRUE(dec("R1"));
    markReturned("R1");
    const QString before = snapshot();
    for (const char* bad : {"R1", "'R1') OR ('1'='1", "'R1',", ""})
        EXPECT_FALSE(inc(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(DecIncInventoryController()->IncreaseInventory("'R1'", "temp_x"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(inc("'R0','R1'"));
    EXPECT_EQ(num("A"), "10.0000");
}

// The journal of a dispensing with opened packs and of its return, applied
// to the same start in an empty twin, gives the same rows; applied twice,
// the same again.
TEST_F(IncreaseTest, TheJournalReplaysToTheSameRows)
{
    drug("T", "片", "盒", 10, 1);
    stock("S", "T", "片", "BS", 8, 10);
    stock("X", "T", "盒", "BX", 5, 20);
    line("R1", "L1", "T", "25", "片");
    line("R2", "L2", "T", "3", "盒");
    ASSERT_TRUE(dec("R1"));
    ASSERT_TRUE(dec("R2"));
    markReturned("R1");
    ASSERT_TRUE(inc("'R1'"));
    // The return mark is the caller's (not journaled here): the twin gets it too.
    seeds << "UPDATE temp_clinic_recipe_detail SET is_recede_drug = 1 WHERE recipe_no = 'R1'";
    const QStringList stmts = journal();
    ASSERT_GE(stmts.size(), 5);
    testenv::ClinicDatabase twin;
    ASSERT_TRUE(twin.ok()) << twin.error().toStdString();
    const QString conn = QStringLiteral("twin_") + twin.name();
    {
        QSqlDatabase t = testenv::openMySql(conn, twin.name());
        ASSERT_TRUE(t.isOpen());
        QSqlQuery q(t);
        ASSERT_TRUE(q.exec("SET NAMES utf8mb4"));
        for (const QString& s : seeds) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
        for (int round = 0; round < 2; ++round) {
            for (const QString& s : stmts)
                ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString() << "\n" << s.toStdString();
            for (const char* table : {"tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail",
                                      "tb_pss_inventory_dec_record", "temp_clinic_recipe_detail"}) {
                EXPECT_EQ(drugtest::Rows(t, table).toStdString(), drugtest::Rows(admin(), table).toStdString())
                    << table << " round " << round;
            }
        }
    }
    QSqlDatabase::removeDatabase(conn);
}
