// An audit against the dispensing of a prescription on the same batch, each
// from a workstation of its own: whatever order the server lets them run
// in, each moves the stock once and the balance adds up.
#include "EngineFixture.h"

#include "uInventoryMgrController.h"

#include <QThread>

#include <latch>

using namespace enginetest;

namespace {

class AuditRaceTest : public EngineTest {
protected:
    // A bill of one line on the batch of stock row I<r>: a stock-in adds to
    // it, a stock-out takes from that row.
    void bill(const QString& id, const char* type, const QString& code, const char* num, const QString& inventory)
    {
        seed(QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, bills_check_status, "
                            "warehouse_id, warehouse_name, create_time) VALUES ('%1', 'NO-%1', '%2', '2026-05-01', '1', "
                            "'%3', '库房', '2026-05-01 08:00:00')")
                 .arg(id, QLatin1String(type), kDefaultWarehouse));
        seed(QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, item_orderno, item_no, "
                            "item_name, item_specification, item_num, item_price, item_unit, item_cost, item_batchno, "
                            "item_indate, supplier_id, supplier_name, item_inventory_id, create_time, item_id) VALUES "
                            "('%1-L', '%1', '0', '%2', '药%2', '规格', %3, 3, '盒', 2, 'B', CURDATE() + INTERVAL 100 DAY, "
                            "'S1', '供应商', '%4', '2026-05-01 08:00:00', 'ID-%2')")
                 .arg(id, code, QLatin1String(num), inventory));
    }
    // Packs of the drug over all its rows (ten pieces a pack).
    double packs(const QString& code)
    {
        return scalar(QStringLiteral("SELECT SUM(IF(item_unit = '盒', item_num, item_num / 10)) FROM tb_pss_inventory "
                                     "WHERE item_no = '%1'")
                          .arg(code))
            .toDouble();
    }
};

TEST_F(AuditRaceTest, AuditsAndDispensingOnOneBatchEachMoveStockOnce)
{
    constexpr int kRounds = 20;
    int retried = 0;
    for (int r = 0; r < kRounds; ++r) {
        const QString code = QStringLiteral("R%1").arg(r);
        drug(code, QStringLiteral("粒"), QStringLiteral("盒"), 10, 0);
        stock(QStringLiteral("I%1").arg(r), code, QStringLiteral("盒"), QStringLiteral("B"), 10, 100);
        bill(QStringLiteral("IN%1").arg(r), "1", code, "5", {});
        bill(QStringLiteral("OUT%1").arg(r), "4", code, "3", QStringLiteral("I%1").arg(r));
        line(QStringLiteral("P%1").arg(r), QStringLiteral("P%1-1").arg(r), code, "4", QStringLiteral("盒"));

        // The audits on one workstation, the dispensing on another, at once.
        int in = 1, out = 1;
        bool dispensed = false;
        QString shortText;
        std::latch go(2);
        QThread* auditor = QThread::create([&] {
            go.arrive_and_wait();
            TInventoryMgrController c;
            in = c.CheckInbills(QStringLiteral("IN%1").arg(r));
            out = c.CheckOutbills(QStringLiteral("OUT%1").arg(r), shortText);
        });
        QThread* pharmacy = QThread::create([&] {
            go.arrive_and_wait();
            dispensed = DecIncInventoryController()->DecreaseInventory(QStringLiteral("P%1").arg(r), "temp");
        });
        auditor->start();
        pharmacy->start();
        auditor->wait();
        pharmacy->wait();
        delete auditor;
        delete pharmacy;

        // A workstation the server chose as a deadlock's victim kept nothing
        // and may try again; every other answer is final.
        TInventoryMgrController c;
        for (int i = 0; i < 3 && in == -1; ++i, ++retried) in = c.CheckInbills(QStringLiteral("IN%1").arg(r));
        for (int i = 0; i < 3 && out == -1; ++i, ++retried)
            out = c.CheckOutbills(QStringLiteral("OUT%1").arg(r), shortText);
        for (int i = 0; i < 3 && !dispensed; ++i, ++retried)
            dispensed = DecIncInventoryController()->DecreaseInventory(QStringLiteral("P%1").arg(r), "temp");
        ASSERT_EQ(in, 0) << "round " << r;
        ASSERT_EQ(out, 0) << "round " << r << " " << shortText.toStdString();
        ASSERT_TRUE(dispensed) << "round " << r;

        // 10 + 5 in − 3 out − 4 dispensed, all on the one batch row.
        EXPECT_DOUBLE_EQ(packs(code), 8.0) << "round " << r;
        EXPECT_EQ(num(QStringLiteral("I%1").arg(r)), QStringLiteral("8.0000")) << "round " << r;
        EXPECT_EQ(count("tb_pss_inventory", QStringLiteral("WHERE item_no = '%1'").arg(code)), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(t.item_num) FROM tb_pss_inventory_dec_record t JOIN tb_pss_inventory i "
                                        "ON i.inventory_id = t.inventory_id WHERE i.item_no = '%1'")
                             .arg(code))
                      .toDouble(),
                  4.0);
        // Once more: each is refused and nothing moves.
        EXPECT_EQ(c.CheckInbills(QStringLiteral("IN%1").arg(r)), TInventoryMgrController::AlreadyAudited);
        EXPECT_EQ(c.CheckOutbills(QStringLiteral("OUT%1").arg(r), shortText), TInventoryMgrController::AlreadyAudited);
        EXPECT_FALSE(DecIncInventoryController()->DecreaseInventory(QStringLiteral("P%1").arg(r), "temp"));
        EXPECT_DOUBLE_EQ(packs(code), 8.0);
    }
    RecordProperty("retried", retried);
}

} // namespace
