// The road on the demonstration shelf (scripts/demo/36_drugs.sql): 30
// capsules of 阿莫西林胶囊 dispensed and returned as the charge window's
// automatic dispensing and refund will do it.
#include "EngineFixture.h"

#include <QFile>

using namespace enginetest;

TEST_F(EngineTest, TheDemonstrationShelfServesAndTakesBackThirtyCapsules)
{
    QFile f(qEnvironmentVariable("CLINIC_SOURCE_DIR") + QStringLiteral("/scripts/demo/36_drugs.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    RunConfig.InstitutionId = QStringLiteral("DEMOI001");
    RunConfig.appPath = qEnvironmentVariable("CLINIC_BINARY_DIR") + u'/';
    QString error;
    ASSERT_TRUE(db->database().runScript(QString::fromUtf8(f.readAll()), &error)) << error.toStdString();
    adminExec("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_code, drug_name, "
              "dispensing_unit, drug_count, is_pay, is_recede_drug, item_status, in_select, drug_repertory_id, "
              "institution_id, create_time) VALUES ('ROAD-L1', 'ROAD-R1', 'XY0001', '阿莫西林胶囊', '粒', 30, 1, 0, "
              "'1', '是', 'DEMO-DRUG-01', 'DEMOI001', NOW())");

    EXPECT_EQ(DecIncInventoryController()->ShowWarnMsg("ROAD-R1", "temp"), QString());
    adminExec("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no = 'ROAD-R1'");
    ASSERT_TRUE(DecIncInventoryController()->DecreaseInventory("ROAD-R1", "temp"));
    // B's 10 loose capsules first, then one box of A opened: A 1盒4粒, B 10盒.
    EXPECT_EQ(stockOf("XY0001"), "AMX-A/盒:1 AMX-A/粒:4 AMX-B/盒:10 AMX-B/粒:0 AMX-C/盒:3");
    EXPECT_EQ(billLines("7"), "10粒 AMX-B, 20粒 AMX-A");
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_type = '7' AND bills_check_status = '2'"), 1);
    EXPECT_EQ(stored("temp_clinic_recipe_detail", "batch_no", "recipe_detail_id", "ROAD-L1"), "AMX-B,AMX-A");

    // 退费: all 30 back as loose capsules, an other-in bill.
    markReturned("ROAD-R1");
    ASSERT_TRUE(DecIncInventoryController()->IncreaseInventory("'ROAD-R1'", "temp"));
    EXPECT_EQ(stockOf("XY0001"), "AMX-A/盒:1 AMX-A/粒:24 AMX-B/盒:10 AMX-B/粒:10 AMX-C/盒:3");
    EXPECT_EQ(billLines("3"), "10粒 AMX-B, 20粒 AMX-A");
    EXPECT_EQ(scalar("SELECT LEFT(bills_no, 4) FROM tb_pss_bills WHERE bills_type = '3'").toString(), "QTRK");
}
