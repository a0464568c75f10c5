// The bill editors' controllers: loading a bill with its lines, the pickers,
// the drug and stock-row lookups, storing and updating bills and
// stock-takes, the count sheet drawn from the stock and the lines of a
// stored stock-take.
#include "DrugFixture.h"

#include "uBillsEditController.h"
#include "uInventoryMgrController.h"
#include "uVisitRow.h"

#include <QComboBox>

using namespace drugtest;

namespace {

class BillEditTest : public DrugDbTest {
protected:
    void SetUp() override
    {
        DrugDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        adminExec(QStringLiteral(
            "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, preparation_unit_name, pack_name, is_usable, "
            "institution_id) VALUES ('ID-D1', 'D1', '感冒颗粒', '袋', '盒', 1, 'INST1'), "
            "('ID-D2', 'D2', '停用片', '片', '瓶', 0, 'INST1')"));
    }

    // A stock row: warehouse, drug, batch, expiry, unit, quantity, price,
    // cost, drug id and its last change.
    void stockRow(const QString& id, const QString& warehouse, const QString& code, const QString& batch,
                  const QString& indate, const QString& unit, const QString& num, const QString& price,
                  const QString& cost, const QString& itemId, const QString& updated)
    {
        adminExec(QStringLiteral(
                      "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                      "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, item_price, "
                      "item_unit, item_cost, item_money, item_batchno, item_indate, create_time, update_time, item_id, "
                      "item_preparation_unit, item_pack_unit) VALUES ('%1', '%2', '库房%2', 'S1', '供应商S1', '%3', "
                      "'感冒颗粒', '10g', '厂家', %7, %8, '%6', %9, 0, '%4', '%5', '2026-01-01 00:00:00', %10, '%11', "
                      "'袋', '盒')")
                      .arg(id, warehouse, code, batch, indate, unit, num, price, cost,
                           updated.isEmpty() ? QStringLiteral("NULL") : u'\'' + updated + u'\'', itemId));
    }

    // Every row of a query as "column=value" joined by "|" in the given
    // columns, rows sorted.
    static QStringList rowsOf(TQuery& q, const QStringList& columns)
    {
        QStringList out;
        while (q.next()) {
            QStringList r;
            for (const QString& c : columns) r << visitrow::ColumnText(q.value(c));
            out << r.join(u'|');
        }
        out.sort();
        return out;
    }

    // The rows of a statement, columns joined by "|", one row a line.
    QString listed(const QString& sql)
    {
        QSqlQuery q(admin());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QString out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
            out += r.join(u'|') + u'\n';
        }
        return out;
    }
    QString errors() { return log->lines(LOG_ERROR).join(u'\n'); }

    Ttb_pss_bills_detailEntity billLine(const QString& id, const QString& order, const QString& num)
    {
        Ttb_pss_bills_detailEntity l;
        l.bills_detail_id = id;
        l.bills_id = QStringLiteral("B1");
        l.item_orderno = order;
        l.item_no = QStringLiteral("D1");
        l.item_name = QStringLiteral("感冒颗粒");
        l.item_unit = QStringLiteral("盒");
        l.item_num = TDecimal::fromString(num);
        l.create_time = QStringLiteral("2026-05-01 08:00:00");
        return l;
    }
};

TEST_F(BillEditTest, PickersAndLookupsFillWhatTheEditorsShow)
{
    adminExec(QStringLiteral("INSERT INTO tb_pss_supplier (supplier_id, supplier_name) VALUES ('S1', '甲供应商'), "
                             "('S2', '乙供应商')"));
    adminExec(QStringLiteral("INSERT INTO tb_pss_warehouse (warehouse_id, warehouse_name) VALUES ('W1', '西药房'), "
                             "('W2', '中药房')"));
    TBillsEditController bills;
    QComboBox supplier;
    supplier.setEditable(true);
    supplier.addItem(QStringLiteral("已有"));
    supplier.setEditText(QStringLiteral("旧文字"));
    EXPECT_EQ(bills.LoadSupplierList(&supplier), 0);
    QStringList items;
    for (int i = 0; i < supplier.count(); ++i) items << supplier.itemText(i);
    items.sort();
    // The list is not emptied first; nothing is chosen and the text is cleared.
    EXPECT_EQ(items, (QStringList{"乙供应商", "已有", "甲供应商"}));
    EXPECT_EQ(supplier.currentIndex(), -1);
    EXPECT_EQ(supplier.currentText(), QString());

    QComboBox warehouse;
    EXPECT_EQ(TCheckBillsEditController().LoadwarehouseList(&warehouse), 0);
    EXPECT_EQ(warehouse.count(), 2);
    EXPECT_EQ(warehouse.currentIndex(), 0);
    QComboBox empty;
    adminExec(QStringLiteral("DELETE FROM tb_pss_warehouse"));
    EXPECT_EQ(bills.LoadwarehouseList(&empty), 0);
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_EQ(bills.LoadSupplierList(nullptr), -1);

    // The drug: usable ones only, every catalogue column.
    TQuery q;
    EXPECT_EQ(bills.GetDrugProperty(&q, QStringLiteral("D1")), 0);
    EXPECT_EQ(rowsOf(q, {"drug_name", "pack_name"}), QStringList{"感冒颗粒|盒"});
    EXPECT_EQ(bills.GetDrugProperty(&q, QStringLiteral("D2")), 0);
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(bills.GetDrugProperty(nullptr, QStringLiteral("D1")), -1);

    // The stock row with its drug's catalogue columns.
    stockRow("I1", "W1", "D1", "B1", "2027-06-30", "盒", "3", "9.5", "4", "ID-D1", "");
    stockRow("I2", "W1", "D2", "B1", "2027-06-30", "瓶", "3", "9.5", "4", "ID-D2", "");
    EXPECT_EQ(bills.GetInventoryDrugProperty(&q, QStringLiteral("I1")), 0);
    EXPECT_EQ(rowsOf(q, {"inventory_id", "item_batchno", "item_num", "drug_name", "preparation_unit_name"}),
              QStringList{"I1|B1|3.0000|感冒颗粒|袋"});
    EXPECT_EQ(bills.GetInventoryDrugProperty(&q, QStringLiteral("I2")), 0); // its drug is not usable
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(bills.GetInventoryDrugProperty(nullptr, QStringLiteral("I1")), -1);
}

TEST_F(BillEditTest, ABillLoadsStoresAndUpdatesWithItsLines)
{
    TBillsEditController c;
    Ttb_pss_billsEntity head;
    head.bills_id = QStringLiteral("B1");
    head.bills_no = QStringLiteral("RK001");
    head.bills_type = QStringLiteral("1");
    head.bills_check_status = QStringLiteral("1");
    head.create_time = QStringLiteral("2026-05-01 08:00:00");

    // A line that does not fit its column (strict writes) fails the store:
    // nothing of the bill stays.
    TBillsDetailList lines;
    for (const char* o : {"2", "10"}) lines.push_back(std::make_unique<Ttb_pss_bills_detailEntity>(
                                          billLine(QStringLiteral("L") + QLatin1String(o), QLatin1String(o), "2")));
    lines.push_back(std::make_unique<Ttb_pss_bills_detailEntity>(billLine("L1", QString(40, u'9'), "1")));
    EXPECT_FALSE(c.SaveBillsAndDetail(head, lines));
    EXPECT_EQ(count("tb_pss_bills") + count("tb_pss_bills_detail"), 0);
    EXPECT_TRUE(errors().contains("Data too long for column 'item_orderno'")) << errors().toStdString();

    lines.back()->item_orderno = QStringLiteral("1");
    ASSERT_TRUE(c.SaveBillsAndDetail(head, lines));

    // Loaded in line order ("10" after "2"), each with its unit choices.
    TBillsDetailList loaded;
    Ttb_pss_billsEntity got;
    c.LoadBillsAndDetail(QStringLiteral("B1"), loaded, got);
    EXPECT_EQ(got.bills_no, QStringLiteral("RK001"));
    QStringList seen;
    for (const auto& l : loaded) seen << l->bills_detail_id + u':' + l->item_orderno + u':' + l->UnitList;
    EXPECT_EQ(seen, (QStringList{"L1:1:袋,盒", "L2:2:袋,盒", "L10:10:袋,盒"}));

    // An edited bill: an old line changed in place, a new one inserted.
    head.bills_remark = QStringLiteral("改过");
    TBillsDetailList edited;
    edited.push_back(std::make_unique<Ttb_pss_bills_detailEntity>(billLine("L2", "2", "7")));
    edited.push_back(std::make_unique<Ttb_pss_bills_detailEntity>(billLine("L11", "11", "5")));
    ASSERT_TRUE(c.UpdateBillsAndDetail(head, edited));
    EXPECT_EQ(listed("SELECT bills_detail_id, item_num FROM tb_pss_bills_detail ORDER BY bills_detail_id"),
              QStringLiteral("L1|1\nL10|2\nL11|5\nL2|7\n"));
    EXPECT_EQ(scalar("SELECT bills_remark FROM tb_pss_bills WHERE bills_id = 'B1'").toString(), QStringLiteral("改过"));

    EXPECT_TRUE(c.DeleteDetailRecord(QStringLiteral("L11")));
    EXPECT_EQ(count("tb_pss_bills_detail"), 3);


    // A bill without lines: the head, and the list as it was.
    adminExec(QStringLiteral("DELETE FROM tb_pss_bills_detail"));
    Ttb_pss_billsEntity again;
    c.LoadBillsAndDetail(QStringLiteral("B1"), loaded, again);
    EXPECT_EQ(again.bills_remark, QStringLiteral("改过"));
    EXPECT_EQ(loaded.size(), 3u);
}

// The count sheet sums one batch over the warehouses and carries the drug
// id, price and cost of the group's latest updated row; a stock-take
// counted on it and audited keeps the stock's price and cost and values its
// difference at that cost.
TEST_F(BillEditTest, TheCountSheetCarriesItsDrugIntoTheStockTakeAndItsAudit)
{
    adminExec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) VALUES "
                             "('PYRK', 'PYRK', '0', '2020-01-01 00:00:00'), ('PKCK', 'PKCK', '0', '2020-01-01 00:00:00')"));
    stockRow("I1", "W1", "D1", "B1", "2027-06-30", "盒", "3", "9.5", "4", "ID-D1", "2026-02-01 00:00:00");
    stockRow("I2", "W2", "D1", "B1", "2027-06-30", "盒", "4", "10", "4.5", "ID-D1", "2026-03-01 00:00:00");
    stockRow("I3", "W1", "D1", "B0", "2020-01-31", "盒", "2", "9.5", "4", "ID-D1", "");   // expired
    stockRow("I4", "W1", "D1", "B2", "2027-06-30", "袋", "0", "1", "0.4", "ID-D1", "");   // nothing left
    const QStringList columns{"item_batchno", "item_unit", "item_num", "item_id", "item_price", "item_cost",
                              "item_pack_unit"};

    TCheckBillsEditController c;
    TQuery sheet;
    const struct {
        bool indate, noZero;
        QStringList rows;
    } cases[] = {
        {false, false, {"B0|盒|2.0000|ID-D1|9.5000|4.0000|盒", "B1|盒|7.0000|ID-D1|10.0000|4.5000|盒",
                        "B2|袋|0.0000|ID-D1|1.0000|0.4000|盒"}},
        {true, false, {"B1|盒|7.0000|ID-D1|10.0000|4.5000|盒", "B2|袋|0.0000|ID-D1|1.0000|0.4000|盒"}},
        {false, true, {"B0|盒|2.0000|ID-D1|9.5000|4.0000|盒", "B1|盒|7.0000|ID-D1|10.0000|4.5000|盒"}},
        {true, true, {"B1|盒|7.0000|ID-D1|10.0000|4.5000|盒"}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.QueryInventoryCheckList(k.indate, k.noZero, &sheet), 0);
        EXPECT_EQ(rowsOf(sheet, columns), k.rows) << k.indate << k.noZero;
    }
    EXPECT_EQ(c.QueryInventoryCheckList(false, false, nullptr), -1);

    // Counted: B1 holds 9, two more than the book.
    ASSERT_EQ(c.QueryInventoryCheckList(true, true, &sheet), 0);
    ASSERT_TRUE(sheet.next());
    // The editor copies the sheet's columns by name into its lines.
    auto row = std::make_unique<Ttb_pss_checkbills_detailEntity>();
    auto text = [&](const char* c) { return visitrow::ColumnText(sheet.value(QLatin1String(c))); };
    auto dec = [&](const char* c) { return TDecimal::fromVariant(sheet.value(QLatin1String(c))); };
    row->checkbills_detail_id = text("checkbills_detail_id");
    row->item_no = text("item_no");
    row->item_name = text("item_name");
    row->item_specification = text("item_specification");
    row->item_unit = text("item_unit");
    row->item_manufacture = text("item_manufacture");
    row->supplier_id = text("supplier_id");
    row->supplier_name = text("supplier_name");
    row->item_batchno = text("item_batchno");
    row->item_indate = text("item_indate");
    row->item_preparation_unit = text("item_preparation_unit");
    row->item_pack_unit = text("item_pack_unit");
    row->item_num = dec("item_num");
    row->item_id = text("item_id");
    row->item_price = dec("item_price");
    row->item_cost = dec("item_cost");
    EXPECT_EQ(row->checkbills_detail_id.size(), 36);
    Ttb_pss_checkbillsEntity head;
    head.checkbills_id = QStringLiteral("C1");
    head.checkbills_no = QStringLiteral("PD001");
    head.checkbills_date = QStringLiteral("2026-05-02");
    head.checkbills_check_status = QStringLiteral("1");
    head.warehouse_id = QStringLiteral("W1");
    head.warehouse_name = QStringLiteral("库房W1");
    head.create_time = QStringLiteral("2026-05-02 08:00:00");
    TCheckBillsDetailList lines;
    lines.push_back(std::make_unique<Ttb_pss_checkbills_detailEntity>(*row));
    auto& l = *lines.back();
    l.checkbills_id = QStringLiteral("C1");
    l.item_orderno = QStringLiteral("0");
    l.item_checknum = TDecimal::fromString("9");
    l.item_variance_num = TDecimal::fromString("2");
    l.item_variance_money = TDecimal::fromString("9");
    l.create_time = QStringLiteral("2026-05-02 08:00:00");
    ASSERT_TRUE(c.SaveBillsAndDetail(head, lines));

    TQuery stored;
    EXPECT_EQ(c.QueryCheckbillsDetailList(QStringLiteral("C1"), &stored), 0);
    EXPECT_EQ(rowsOf(stored, {"check_flag", "item_checknum", "item_id", "item_cost"}),
              QStringList{"Y|9.0000|ID-D1|4.5000"});

    // Edited: the count changes in place; a wrong id is stored as a new line.
    l.item_checknum = TDecimal::fromString("8");
    l.item_variance_num = TDecimal::fromString("1");
    l.item_variance_money = TDecimal::fromString("4.5");
    ASSERT_TRUE(c.UpdateBillsAndDetail(head, lines));
    EXPECT_EQ(count("tb_pss_checkbills_detail"), 1);

    ASSERT_EQ(TInventoryMgrController().Checkbills(QStringLiteral("C1")), 0);
    // The first row of the batch key receives the surplus with the line's
    // price and cost; the overflow bill is valued at that cost.
    EXPECT_EQ(listed("SELECT inventory_id, item_num, item_price, item_cost, item_id FROM tb_pss_inventory "
                     "ORDER BY inventory_id"),
              QStringLiteral("I1|4|10|4.5|ID-D1\nI2|4|10|4.5|ID-D1\nI3|2|9.5|4|ID-D1\nI4|0|1|0.4|ID-D1\n"));
    EXPECT_EQ(scalar("SELECT bills_money FROM tb_pss_bills WHERE bills_type = '2'").toString(), QStringLiteral("4.5"));

    EXPECT_TRUE(c.DeleteDetailRecord(l.checkbills_detail_id));
    EXPECT_EQ(count("tb_pss_checkbills_detail"), 0);
}

} // namespace
