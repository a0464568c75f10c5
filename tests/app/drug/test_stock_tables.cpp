// The stock tables: every entity written, read back, updated and replayed
// from the journal into an empty schema; the lookups, the column queries,
// the stock-row sums and a change rolled back with its caller.
#include "DrugFixture.h"

#include "utb_pss_billsDao.h"
#include "utb_pss_bills_detailDao.h"
#include "utb_pss_inventoryDao.h"
#include "utb_pss_supplierDao.h"
#include "uIDrugDao.h"

#include <QThread>

using namespace drugtest;
using visittest::VisitDbTest;

using StockTables = DrugDbTest;

namespace {

// One entity's road: Add, read back, Update, read back. read gives the row
// by its key through the DAO (or the generic reader).
template <class E, class Add, class Update, class Read>
void roundTrip(VisitDbTest* t, const char* keyColumn, Add add, Update update, Read read, int* journalRows,
               std::function<int()> countJournal)
{
    // The entity's key has to be the first entry of Fields(), because the visit below sets that
    // member without looking at keyColumn. The name in keyColumn serves the comparison and the
    // messages.
    const QString key = QString::fromLatin1(keyColumn);
    E e = FilledRow<E>(QStringLiteral("A"), 1);
    // The visit is compiled for each member type the variant can hold, so the assignment of a text
    // needs the if constexpr around it.
    std::visit([&](auto m) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e.*m)>, QString>) e.*m = QStringLiteral("K1");
    }, E::Fields().front().member);
    // A failed ASSERT leaves this function but not the test that called it, so the remaining
    // entities still run, with a shared row counter that may then be behind.
    ASSERT_EQ(add(e), 1) << keyColumn;
    // The counter belongs to the caller and runs on through the entities. Raising it by one per
    // write demands exactly one journal row for each insert and each update.
    EXPECT_EQ(countJournal(), ++*journalRows) << keyColumn;
    std::unique_ptr<E> back = read(QStringLiteral("K1"));
    ASSERT_TRUE(back) << keyColumn;
    // An insert leaves update_time and update_user out.
    EXPECT_EQ(Describe(*back, {"update_time", "update_user"}).toStdString(),
              Describe(e, {"update_time", "update_user"}).toStdString());
    EXPECT_TRUE(back->update_time.isEmpty());
    EXPECT_TRUE(back->update_user.isEmpty());

    // The key inside this record is filler and differs from K1. The row to change is named by the
    // argument alone, and reading K1 again afterwards proves that the filler did not replace the
    // key.
    E u = FilledRow<E>(QStringLiteral("B"), 2);
    ASSERT_EQ(update(u, QStringLiteral("K1")), 1) << keyColumn;
    EXPECT_EQ(countJournal(), ++*journalRows);
    back = read(QStringLiteral("K1"));
    ASSERT_TRUE(back);
    // The key, create_time and create_user stay; every other column is the
    // update's.
    EXPECT_EQ(Describe(*back, {key, "create_time", "create_user"}).toStdString(),
              Describe(u, {key, "create_time", "create_user"}).toStdString());
    // Compared with the inserted record, because u carries different creation values that the
    // update must ignore.
    EXPECT_EQ(back->create_time, e.create_time);
    EXPECT_EQ(back->create_user, e.create_user);
}

// Reads a row for entities without a suitable lookup in their DAO. Table and column names cannot
// be bound as parameters and are put into the text, so pass fixed names here. The key is bound.
template <class E>
std::unique_ptr<E> readGeneric(const QString& table, const QString& keyColumn, const QString& key)
{
    return visitrow::QueryOne(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}, E::Fields());
}

} // namespace

TEST_F(StockTables, EveryEntityRoundTripsAndReplays)
{
    // Counts the journal rows expected so far. It is passed by address to each round trip below,
    // so their order does not matter but the count must not be reset between them.
    int rows = 0;
    auto journalCount = [this] { return count(QStringLiteral("tb_data_sync")); };
    // The seven round trips all use the key K1, each in its own table, and leave their rows in
    // place. The audit marks, sums and deletes after them depend on those rows.
    roundTrip<Ttb_pss_inventoryEntity>(
        this, "inventory_id", [](const auto& e) { return Ttb_pss_inventoryDao::Add(e); },
        [](const auto& e, const QString& id) {
            // The stock row has no plain update: every column through the
            // generic writer, journaled like the others.
            return visitrow::UpdateRow(QStringLiteral("tb_pss_inventory"), e, QStringLiteral("inventory_id"), id,
                                       {QStringLiteral("inventory_id"), QStringLiteral("create_time"),
                                        QStringLiteral("create_user")},
                                       QStringLiteral("test "), true, visitrow::NoAdjust);
        },
        [](const QString& id) { return readGeneric<Ttb_pss_inventoryEntity>("tb_pss_inventory", "inventory_id", id); },
        &rows, journalCount);
    // The head has its own Update and lookup, so both directions go through the DAO here and the
    // generic reader is not involved.
    roundTrip<Ttb_pss_billsEntity>(
        this, "bills_id", [](const auto& e) { return Ttb_pss_billsDao::Add(e); },
        [](const auto& e, const QString& id) { return Ttb_pss_billsDao::Update(e, id); },
        [](const QString& id) { return Ttb_pss_billsDao::QueryBybills_id(id); }, &rows, journalCount);
    roundTrip<Ttb_pss_bills_detailEntity>(
        this, "bills_detail_id", [](const auto& e) { return Ttb_pss_bills_detailDao::Add(e); },
        [](const auto& e, const QString& id) { return Ttb_pss_bills_detailDao::Update(e, id); },
        [](const QString& id) { return Ttb_pss_bills_detailDao::QueryBybills_detail_id(id); }, &rows, journalCount);
    roundTrip<Ttb_pss_checkbillsEntity>(
        this, "checkbills_id", [](const auto& e) { return Ttb_pss_checkbillsDao::Add(e); },
        [](const auto& e, const QString& id) { return Ttb_pss_checkbillsDao::Update(e, id); },
        [](const QString& id) { return Ttb_pss_checkbillsDao::QueryBycheckbills_id(id); }, &rows, journalCount);
    roundTrip<Ttb_pss_checkbills_detailEntity>(
        this, "checkbills_detail_id", [](const auto& e) { return Ttb_pss_checkbills_detailDao::Add(e); },
        [](const auto& e, const QString& id) { return Ttb_pss_checkbills_detailDao::Update(e, id); },
        [](const QString& id) { return Ttb_pss_checkbills_detailDao::QueryBycheckbills_detail_id(id); }, &rows,
        journalCount);
    // Supplier and warehouse are updated and read through the generic functions, while their
    // insert goes through the DAO.
    roundTrip<Ttb_pss_supplierEntity>(
        this, "supplier_id", [](const auto& e) { return Ttb_pss_supplierDao::Add(e); },
        [](const auto& e, const QString& id) {
            // The excluded columns are the ones roundTrip expects to stay as inserted: the key and
            // the two creation columns. Dropping one from the list would let the filler of the
            // second record overwrite it.
            return visitrow::UpdateRow(QStringLiteral("tb_pss_supplier"), e, QStringLiteral("supplier_id"), id,
                                       {QStringLiteral("supplier_id"), QStringLiteral("create_time"), QStringLiteral("create_user")},
                                       QStringLiteral("test "), true, visitrow::NoAdjust);
        },
        [](const QString& id) { return readGeneric<Ttb_pss_supplierEntity>("tb_pss_supplier", "supplier_id", id); },
        &rows, journalCount);
    roundTrip<Ttb_pss_warehouseEntity>(
        this, "warehouse_id", [](const auto& e) { return Ttb_pss_warehouseDao::Add(e); },
        [](const auto& e, const QString& id) {
            return visitrow::UpdateRow(QStringLiteral("tb_pss_warehouse"), e, QStringLiteral("warehouse_id"), id,
                                       {QStringLiteral("warehouse_id"), QStringLiteral("create_time"), QStringLiteral("create_user")},
                                       QStringLiteral("test "), true, visitrow::NoAdjust);
        },
        [](const QString& id) { return readGeneric<Ttb_pss_warehouseEntity>("tb_pss_warehouse", "warehouse_id", id); },
        &rows, journalCount);

    // The audit marks, the stock sums and the deletes replay too.
    ASSERT_EQ(Ttb_pss_billsDao::UpdateCheckStatus(2, QStringLiteral("审核人'\\"), QStringLiteral("K1")), 1);
    ASSERT_EQ(Ttb_pss_checkbillsDao::UpdateCheckStatus(2, QStringLiteral("盘点人"), QStringLiteral("K1")), 1);
    // Negative amounts with fractions, so the replay also covers signs and decimals. Fields not
    // set here keep the entity's defaults.
    Ttb_pss_inventoryEntity delta;
    delta.item_num = TDecimal::fromString(QStringLiteral("-1.5"));
    delta.item_money = TDecimal::fromString(QStringLiteral("-0.25"));
    delta.update_time = QStringLiteral("2024-06-01 10:00:00");
    ASSERT_EQ(Ttb_pss_inventoryDao::UpdateInventoryNum(delta, QStringLiteral("K1")), 1);
    ASSERT_EQ(Ttb_pss_inventoryDao::UpdateCheckNum(delta, QStringLiteral("K1")), 1);
    ASSERT_EQ(Ttb_pss_bills_detailDao::DeleteBybills_detail_id(QStringLiteral("K1")), 1);
    ASSERT_EQ(Ttb_pss_checkbills_detailDao::DeleteBycheckbills_detail_id(QStringLiteral("K1")), 1);
    // The round trips left 14 rows, two for each of the seven entities. The six more are two audit
    // marks, two sums and two deletes, which makes 20.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), rows + 6);
    // Has to come last: it compares the tables with what the whole journal produces in an empty
    // schema, so a change made without a journal row would show as a difference.
    expectDrugReplayIdentical();
}

TEST_F(StockTables, AuditMarkAndDeletes)
{
    auto head = FilledRow<Ttb_pss_billsEntity>(QStringLiteral("H"));
    head.bills_id = QStringLiteral("B1");
    // Starts at 1 so that the 2 read back can only come from the audit mark.
    head.bills_check_status = QStringLiteral("1");
    ASSERT_EQ(Ttb_pss_billsDao::Add(head), 1);
    // Stored times have whole seconds. A mark made at 10:00:05.700 reads back as 10:00:05 and
    // would seem earlier than the moment before the call, hence the second taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(Ttb_pss_billsDao::UpdateCheckStatus(2, QStringLiteral("李药师"), QStringLiteral("B1")), 1);
    auto back = Ttb_pss_billsDao::QueryBybills_id(QStringLiteral("B1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bills_check_status, "2");
    EXPECT_EQ(back->bills_check_user, "李药师");
    // The checking user is written as the last editor as well, and the two times below must be the
    // same moment.
    EXPECT_EQ(back->update_user, "李药师");
    const QDateTime checked = QDateTime::fromString(back->bills_check_time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_GE(checked, before);
    EXPECT_EQ(back->update_time, back->bills_check_time);
    // An unknown head changes no row and returns 0, which is not treated as an error.
    EXPECT_EQ(Ttb_pss_billsDao::UpdateCheckStatus(2, QStringLiteral("x"), QStringLiteral("none")), 0);

    // A head's lines go with DeleteBybills_id, the head with its own delete.
    for (int i = 1; i <= 3; ++i) {
        auto line = FilledRow<Ttb_pss_bills_detailEntity>(QStringLiteral("L"), i);
        line.bills_detail_id = QStringLiteral("D%1").arg(i);
        line.bills_id = i < 3 ? QStringLiteral("B1") : QStringLiteral("B2");
        // Set to show that it is not stored: the line read back below has it empty.
        line.UnitList = QStringLiteral("粒,盒");
        ASSERT_EQ(Ttb_pss_bills_detailDao::Add(line), 1);
    }
    auto line = Ttb_pss_bills_detailDao::QueryBybills_detail_id(QStringLiteral("D1"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->UnitList.isEmpty());
    EXPECT_FALSE(Ttb_pss_bills_detailDao::QueryBybills_detail_id(QStringLiteral("none")));
    // Deletes by the head's key, whereas DeleteBybills_detail_id takes the key of a single line.
    // The head row itself is not touched and goes with the next delete.
    EXPECT_EQ(Ttb_pss_bills_detailDao::DeleteBybills_id(QStringLiteral("B1")), 2);
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills_detail")), 1);
    EXPECT_EQ(Ttb_pss_billsDao::DeleteBybills_id(QStringLiteral("B1")), 1);
    EXPECT_FALSE(Ttb_pss_billsDao::QueryBybills_id(QStringLiteral("B1")));
}

TEST_F(StockTables, BatchLookupMatchesEmptySupplierOnlyToEmpty)
{
    // The rows differ in supplier, batch and creation time alone. The loop below gives them the
    // same item number, specification and unit, so those never decide a match.
    struct TRow {
        const char* id;
        const char* supplier;
        const char* batch;
        const char* created;
    } rows[] = {
        {"I1", "", "B1", "2024-01-02 00:00:00"},   {"I2", "S1", "B1", "2024-01-01 00:00:00"},
        {"I3", "S1", "B1", "2024-01-03 00:00:00"}, {"I4", "", "B2", "2024-01-01 00:00:00"},
    };
    for (const TRow& r : rows) {
        auto e = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
        e.inventory_id = QLatin1String(r.id);
        e.item_no = QStringLiteral("D001");
        e.item_specification = QStringLiteral("0.25g*24粒");
        e.item_unit = QStringLiteral("盒");
        e.supplier_id = QLatin1String(r.supplier);
        e.item_batchno = QLatin1String(r.batch);
        e.create_time = QLatin1String(r.created);
        ASSERT_EQ(Ttb_pss_inventoryDao::Add(e), 1);
    }
    // An empty supplier is a value to match and not a wildcard: "" with B1 finds I1 and skips I2
    // and I3. Where two rows match, as for S1 with B1, the key handed back is I2, created two days
    // before I3.
    struct TCase {
        const char* supplier;
        const char* batch;
        int count;
        const char* first;
    } cases[] = {{"", "B1", 1, "I1"}, {"S1", "B1", 2, "I2"}, {"S2", "B1", 0, ""}, {"", "B2", 1, "I4"}, {"S1", "B2", 0, ""}};
    for (const TCase& c : cases) {
        // Preset so that a lookup without a match has to clear it. If the function left the
        // argument alone, the old text would remain and fail the comparison with the empty key.
        QString id = QStringLiteral("stale");
        EXPECT_EQ(Ttb_pss_inventoryDao::QueryRecordCount(QStringLiteral("D001"), QStringLiteral("0.25g*24粒"),
                                                         QLatin1String(c.batch), QStringLiteral("盒"),
                                                         QLatin1String(c.supplier), &id),
                  c.count) << c.supplier << "/" << c.batch;
        EXPECT_EQ(id, QLatin1String(c.first)) << c.supplier << "/" << c.batch;
    }
}

TEST_F(StockTables, LookupsAndColumnQueries)
{
    auto e = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
    e.inventory_id = QStringLiteral("I1");
    e.item_id = QStringLiteral("DRUG0");
    // Quantity and money are 0, since a drug with an emptied stock row must still be reported as
    // having one.
    e.item_num = TDecimal();
    e.item_money = TDecimal();
    ASSERT_EQ(Ttb_pss_inventoryDao::Add(e), 1);
    // A row holding 0 still counts.
    EXPECT_TRUE(Ttb_pss_inventoryDao::QueryinventoryByDrug_id(QStringLiteral("DRUG0")));
    EXPECT_FALSE(Ttb_pss_inventoryDao::QueryinventoryByDrug_id(QStringLiteral("DRUG9")));

    struct TCase {
        // The column queries of three DAOs share one signature, so a single table of cases can run
        // them.
        std::function<QString(const QString&, const QString&)> query;
        const char* key;
        const char* column;
        // Taken from the filled record where the value is filler, so the record must be complete
        // before this table is built.
        QString expected;
        // Separates two kinds of empty result. A missing key is an ordinary query without a row
        // and logs nothing, while a name that is not a column of that table is refused with one
        // error line and no SELECT.
        bool refused;
    } cases[] = {
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "item_num", "0.0000", false},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "item_indate", e.item_indate, false},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "item_name", e.item_name, false},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "none", "item_name", "", false},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "drug_name", "", true},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "item_name FROM tb_sys_param --", "", true},
        {Ttb_pss_inventoryDao::QueryColumnByinventory_id, "I1", "UnitList", "", true},
        {Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id, "L1", "item_money", "2.0000", false},
        {Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id, "L1", "UnitList", "", true},
        {Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id, "L1", "item_checknum", "", true},
        {Ttb_pss_checkbills_detailDao::QueryColumnBycheckbills_detail_id, "C1", "item_checknum", "3.0000", false},
        {Ttb_pss_checkbills_detailDao::QueryColumnBycheckbills_detail_id, "C1", "item_inventory_id", "", true},
    };
    // The lines L1 and C1 that the cases refer to are inserted here, after the table is built but
    // before the loop runs it.
    auto line = FilledRow<Ttb_pss_bills_detailEntity>(QStringLiteral("L"));
    line.bills_detail_id = QStringLiteral("L1");
    line.item_money = TDecimal(2);
    ASSERT_EQ(Ttb_pss_bills_detailDao::Add(line), 1);
    auto check = FilledRow<Ttb_pss_checkbills_detailEntity>(QStringLiteral("C"));
    check.checkbills_detail_id = QStringLiteral("C1");
    // item_checknum is accepted for the stock-take's lines and refused for the bill's lines: each
    // DAO checks the name against its own columns.
    check.item_checknum = TDecimal(3);
    ASSERT_EQ(Ttb_pss_checkbills_detailDao::Add(check), 1);
    for (const TCase& c : cases) {
        // Cleared for each case, so the counts below belong to one query.
        log->clear();
        EXPECT_EQ(c.query(QLatin1String(c.key), QLatin1String(c.column)), c.expected) << c.column;
        EXPECT_EQ(log->lines(LOG_ERROR).size(), c.refused ? 1 : 0) << c.column;
        if (c.refused) {
            EXPECT_EQ(log->count(QStringLiteral("SELECT")), 0) << c.column;
        }
    }

    // Names are matched exactly.
    Ttb_pss_supplierEntity s1 = FilledRow<Ttb_pss_supplierEntity>(QStringLiteral("S"));
    s1.supplier_id = QStringLiteral("S1");
    s1.supplier_name = QStringLiteral("国药控股");
    ASSERT_EQ(Ttb_pss_supplierDao::Add(s1), 1);
    EXPECT_EQ(Ttb_pss_supplierDao::QuerySupplier_id(QStringLiteral("国药控股")), "S1");
    // The start of a name is not enough for a match.
    EXPECT_EQ(Ttb_pss_supplierDao::QuerySupplier_id(QStringLiteral("国药")), "");
    Ttb_pss_warehouseEntity w = FilledRow<Ttb_pss_warehouseEntity>(QStringLiteral("W"));
    w.warehouse_id = QStringLiteral("W1");
    w.warehouse_name = QStringLiteral("默认仓库");
    ASSERT_EQ(Ttb_pss_warehouseDao::Add(w), 1);
    EXPECT_EQ(Ttb_pss_warehouseDao::QueryWareHouse_id(QStringLiteral("默认仓库")), "W1");
    // The trailing space matters: with MySQL's padding collations a plain = treats the two names
    // as equal, and this case requires that they are told apart.
    EXPECT_EQ(Ttb_pss_warehouseDao::QueryWareHouse_id(QStringLiteral("默认仓库 ")), "");
    EXPECT_EQ(Ttb_pss_warehouseDao::QueryWareHouse_id(QStringLiteral("other")), "");
}

TEST_F(StockTables, StockSumsWriteTheResultingValues)
{
    // The starting values are chosen so that both sums turn negative, which the stock row permits:
    // 2 - 3 = -1 and 5.5 - 8.25 = -2.75.
    auto e = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
    e.inventory_id = QStringLiteral("I1");
    e.item_num = TDecimal(2);
    e.item_money = TDecimal::fromString(QStringLiteral("5.5"));
    ASSERT_EQ(Ttb_pss_inventoryDao::Add(e), 1);
    Ttb_pss_inventoryEntity d;
    d.item_num = TDecimal(-3);
    d.item_money = TDecimal::fromString(QStringLiteral("-8.25"));
    // Quantity and money are differences to add. Price, cost and the warning limits are new values
    // that replace the old ones, which is why they read back below exactly as given here.
    d.item_price = TDecimal::fromString(QStringLiteral("3.3"));
    d.item_cost = TDecimal::fromString(QStringLiteral("2.75"));
    d.item_warning_num = TDecimal(5);
    d.item_warning_days = QStringLiteral("30");
    d.update_time = QStringLiteral("2024-06-01 10:00:00");
    d.update_user = QStringLiteral("doc1");
    // Cleared so that the FOR UPDATE counted below is the one of this call.
    log->clear();
    ASSERT_EQ(Ttb_pss_inventoryDao::UpdateInventoryNum(d, QStringLiteral("I1")), 1);
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "-1.0000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_money", "inventory_id", "I1"), "-2.7500");
    EXPECT_EQ(stored("tb_pss_inventory", "item_price", "inventory_id", "I1"), "3.3000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_cost", "inventory_id", "I1"), "2.7500");
    EXPECT_EQ(stored("tb_pss_inventory", "item_warning_num", "inventory_id", "I1"), "5.0000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_warning_days", "inventory_id", "I1"), "30");
    EXPECT_EQ(stored("tb_pss_inventory", "update_user", "inventory_id", "I1"), "doc1");
    // The row was read under its lock.
    EXPECT_EQ(log->count(QStringLiteral("FOR UPDATE")), 1);

    // The journal sets values: applied twice it still gives -1.
    const QString stmt = lastJournal();
    // The statement carries the sum and not the addition. Had it carried the difference, running
    // it twice more would lead from -1 to -7.
    EXPECT_TRUE(stmt.contains(QStringLiteral("item_num = -1.0000"))) << stmt.toStdString();
    EXPECT_FALSE(stmt.contains(QStringLiteral("item_num + "))) << stmt.toStdString();
    // Run directly on the database, past the DAO, so these two executions add no journal rows of
    // their own.
    adminExec(stmt);
    adminExec(stmt);
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "-1.0000");

    // The stock-take's twin adds the same way.
    d.item_num = TDecimal(4);
    d.item_money = TDecimal(11);
    // Continues from the row as it stands: -1 + 4 = 3 and -2.75 + 11 = 8.25.
    ASSERT_EQ(Ttb_pss_inventoryDao::UpdateCheckNum(d, QStringLiteral("I1")), 1);
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "3.0000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_money", "inventory_id", "I1"), "8.2500");

    // An unknown row: nothing written, nothing journaled.
    const int journaled = count(QStringLiteral("tb_data_sync"));
    // No row to lock means nothing to add to. The result is 0, and the journal count taken just
    // before must still hold.
    EXPECT_EQ(Ttb_pss_inventoryDao::UpdateInventoryNum(d, QStringLiteral("none")), 0);
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journaled);

    // A sum out of range is refused with the operation's line; the row stays.
    d.item_num = TDecimal::fromRaw(TDecimal::MaxRaw);
    log->clear();
    // The row holds 3, so adding the largest decimal passes the range. This is a failure and
    // returns -1, unlike the 0 for an unknown row.
    EXPECT_EQ(Ttb_pss_inventoryDao::UpdateInventoryNum(d, QStringLiteral("I1")), -1);
    EXPECT_EQ(log->count(QStringLiteral("function Ttb_pss_inventoryDao.UpdateInventoryNum  format ")), 1);
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "3.0000");
    // Compared with the count from before the unknown row, so it covers both calls.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journaled);
}

TEST_F(StockTables, ConcurrentSumsLoseNothing)
{
    // Two workstations adding to the same row at once: each reads the row
    // under its lock, so no addition is lost.
    auto e = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
    e.inventory_id = QStringLiteral("I1");
    e.item_num = TDecimal();
    e.item_money = TDecimal();
    ASSERT_EQ(Ttb_pss_inventoryDao::Add(e), 1);
    // Two threads with 150 additions each give 300 pieces, and at 0.5 apiece 150 in money. A lost
    // update would leave a smaller sum.
    constexpr int kAdds = 150;
    // Each thread counts in its own element and the sum is read after both have ended, so no lock
    // is needed.
    int failed[2] = {0, 0};
    QThread* threads[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // failure array is captured by reference and has to outlive the threads.
        threads[t] = QThread::create([t, &failed] {
            Ttb_pss_inventoryEntity d;
            d.item_num = TDecimal(1);
            d.item_money = TDecimal::fromString(QStringLiteral("0.5"));
            // One thread uses the stock sum and the other the stock-take's twin, so the test also
            // shows that the two functions respect each other's row lock.
            for (int i = 0; i < kAdds; ++i)
                if ((t == 0 ? Ttb_pss_inventoryDao::UpdateInventoryNum(d, QStringLiteral("I1"))
                            : Ttb_pss_inventoryDao::UpdateCheckNum(d, QStringLiteral("I1"))) != 1)
                    ++failed[t];
        });
        threads[t]->start();
    }
    for (QThread* th : threads) {
        // Waits up to 300000 ms, five minutes, for each thread. The wait has to come before the
        // delete, since Qt does not allow a running thread object to be destroyed.
        ASSERT_TRUE(th->wait(300000));
        delete th;
    }
    // Checked before the sums, so a refused addition is reported with its log lines and is not
    // mistaken for a lost one.
    EXPECT_EQ(failed[0] + failed[1], 0) << log->lines(LOG_ERROR).join(u'\n').toStdString();
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "300.0000");
    EXPECT_EQ(stored("tb_pss_inventory", "item_money", "inventory_id", "I1"), "150.0000");
}

TEST_F(StockTables, OwnChangesRollBackWithTheirCaller)
{
    auto e = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
    e.inventory_id = QStringLiteral("I1");
    e.item_num = TDecimal(2);
    ASSERT_EQ(Ttb_pss_inventoryDao::Add(e), 1);
    // Taken after the stock row's insert, which has its own journal row. The rollback must bring
    // the count back to this value and not to zero.
    const int journaled = count(QStringLiteral("tb_data_sync"));
    Ttb_pss_inventoryEntity d;
    d.item_num = TDecimal(5);
    {
        // Opened before the DAO calls so that they run inside it. The block limits its life, and
        // the checks after it see the state once it has ended.
        TDbTransaction caller;
        ASSERT_TRUE(caller.Active());
        auto head = FilledRow<Ttb_pss_billsEntity>(QStringLiteral("H"));
        head.bills_id = QStringLiteral("B1");
        ASSERT_EQ(Ttb_pss_billsDao::Add(head), 1);                 // joins
        // Updates a row that exists only within the open transaction, so it also proves that the
        // DAO works on the caller's connection.
        ASSERT_EQ(Ttb_pss_billsDao::Update(head, QStringLiteral("B1")), 1); // own
        // Both sums run on the same row and would leave 2 + 5 + 5 = 12 if they were kept. After
        // the rollback it is 2 again.
        ASSERT_EQ(Ttb_pss_inventoryDao::UpdateCheckNum(d, QStringLiteral("I1")), 1);
        ASSERT_EQ(Ttb_pss_inventoryDao::UpdateInventoryNum(d, QStringLiteral("I1")), 1);
        // Still open: the caller's transaction holds every change.
        EXPECT_EQ(DbTransactionDepth(DataVisit()->GetFnConnection()), 1);
        caller.Rollback();
    }
    EXPECT_EQ(count(QStringLiteral("tb_pss_bills")), 0);
    EXPECT_EQ(stored("tb_pss_inventory", "item_num", "inventory_id", "I1"), "2.0000");
    // The journal rows are written in the same transaction as the data, so they vanish with it.
    // Otherwise a replay would apply changes that never took place.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journaled);
}

TEST_F(StockTables, RefusedWritesReportFailureAndJournalNothing)
{
    // The rows below must exist before the triggers do. A row trigger fires only for rows a
    // statement touches, so an update or delete without a match would return 0 and never be
    // refused.
    auto stock = FilledRow<Ttb_pss_inventoryEntity>(QStringLiteral("X"));
    stock.inventory_id = QStringLiteral("I1");
    ASSERT_EQ(Ttb_pss_inventoryDao::Add(stock), 1);
    auto head = FilledRow<Ttb_pss_billsEntity>(QStringLiteral("H"));
    head.bills_id = QStringLiteral("B1");
    ASSERT_EQ(Ttb_pss_billsDao::Add(head), 1);
    auto line = FilledRow<Ttb_pss_bills_detailEntity>(QStringLiteral("L"));
    line.bills_detail_id = QStringLiteral("L1");
    line.bills_id = QStringLiteral("B1");
    ASSERT_EQ(Ttb_pss_bills_detailDao::Add(line), 1);
    auto take = FilledRow<Ttb_pss_checkbillsEntity>(QStringLiteral("C"));
    take.checkbills_id = QStringLiteral("C1");
    ASSERT_EQ(Ttb_pss_checkbillsDao::Add(take), 1);
    auto counted = FilledRow<Ttb_pss_checkbills_detailEntity>(QStringLiteral("CL"));
    counted.checkbills_detail_id = QStringLiteral("CL1");
    ASSERT_EQ(Ttb_pss_checkbills_detailDao::Add(counted), 1);
    // The drug and its stock row are linked through item_id and the institution, so that carrying
    // the warning limits into stock has a row to write.
    adminExec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, institution_id, stock_warn) "
                             "VALUES ('D1', 'C1', 'INST1', 5)"));
    adminExec(QStringLiteral("UPDATE tb_pss_inventory SET item_id = 'D1', institution_id = 'INST1'"));
    // The snapshot is taken after the setup and before the triggers, and covers the contents of
    // the tables in DrugTables() as text.
    QString before;
    for (const QString& t : DrugTables()) before += Rows(admin(), t);
    const int journaled = count(QStringLiteral("tb_data_sync"));
    // Refuses inserts, updates and deletes on these tables inside the server, so the DAOs meet a
    // genuine statement error. From here on the test cannot change these tables either.
    for (const QString& t : DrugTables())
        for (const char* when : {"INSERT", "UPDATE", "DELETE"})
            adminExec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                          .arg(t, QLatin1String(when)));

    Ttb_pss_inventoryEntity delta;
    delta.item_num = TDecimal(1);
    // Works on a copy and gives it a new key, again by way of the first field. An insert is then
    // not a repetition of a stored row, and the trigger remains the reason for the refusal.
    auto other = [](auto e, const char* id) {
        std::visit([&](auto m) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e.*m)>, QString>) e.*m = QLatin1String(id);
        }, decltype(e)::Fields().front().member);
        return e;
    };
    TDrugDao drugs;
    // Read in advance, as the drug cases need a complete record and reading is not affected by the
    // triggers.
    auto drug = drugs.queryObjectByDrugid(QStringLiteral("D1"));
    ASSERT_TRUE(drug);
    // The writes are stored as functions and run in the loop, after the log is cleared. The drug
    // DAO's bool results are mapped to 1 and -1 so that one expectation fits the whole table.
    struct TCase {
        const char* what;
        std::function<int()> write;
    } cases[] = {
        {"inventory Add", [&] { return Ttb_pss_inventoryDao::Add(other(stock, "I2")); }},
        {"UpdateInventoryNum", [&] { return Ttb_pss_inventoryDao::UpdateInventoryNum(delta, QStringLiteral("I1")); }},
        {"UpdateCheckNum", [&] { return Ttb_pss_inventoryDao::UpdateCheckNum(delta, QStringLiteral("I1")); }},
        {"bills Add", [&] { return Ttb_pss_billsDao::Add(other(head, "B2")); }},
        {"bills Update", [&] { return Ttb_pss_billsDao::Update(head, QStringLiteral("B1")); }},
        {"bills UpdateCheckStatus", [&] { return Ttb_pss_billsDao::UpdateCheckStatus(2, QStringLiteral("u"), QStringLiteral("B1")); }},
        {"bills Delete", [&] { return Ttb_pss_billsDao::DeleteBybills_id(QStringLiteral("B1")); }},
        {"line Add", [&] { return Ttb_pss_bills_detailDao::Add(other(line, "L2")); }},
        {"line Update", [&] { return Ttb_pss_bills_detailDao::Update(line, QStringLiteral("L1")); }},
        {"lines Delete", [&] { return Ttb_pss_bills_detailDao::DeleteBybills_id(QStringLiteral("B1")); }},
        {"stock-take Update", [&] { return Ttb_pss_checkbillsDao::Update(take, QStringLiteral("C1")); }},
        {"stock-take UpdateCheckStatus", [&] { return Ttb_pss_checkbillsDao::UpdateCheckStatus(2, QStringLiteral("u"), QStringLiteral("C1")); }},
        {"counted line Delete", [&] { return Ttb_pss_checkbills_detailDao::DeleteBycheckbills_detail_id(QStringLiteral("CL1")); }},
        {"supplier Add", [&] { return Ttb_pss_supplierDao::Add(FilledRow<Ttb_pss_supplierEntity>(QStringLiteral("S"))); }},
        {"warehouse Add", [&] { return Ttb_pss_warehouseDao::Add(FilledRow<Ttb_pss_warehouseEntity>(QStringLiteral("W"))); }},
        {"drug save", [&] { return drugs.save(*drug) ? 1 : -1; }},
        {"drug update", [&] { return drugs.update(*drug) ? 1 : -1; }},
        {"drug remove", [&] { return drugs.remove(QStringLiteral("D1")) ? 1 : -1; }},
        {"UpdateWarningNumAndDays", [&] { return drugs.UpdateWarningNumAndDays(QStringLiteral("D1")); }},
    };
    // The refused writes leave the data as it was, so the cases do not depend on one another and
    // can share the same rows.
    for (const TCase& c : cases) {
        log->clear();
        EXPECT_EQ(c.write(), -1) << c.what;
        // At least one line and not exactly one, because an operation may log the statement's
        // error and its own.
        EXPECT_GE(log->lines(LOG_ERROR).size(), 1) << c.what;
    }
    // Built in the same table order as the first snapshot, so equal texts mean that no partial
    // write was left by any of the cases.
    QString after;
    for (const QString& t : DrugTables()) after += Rows(admin(), t);
    EXPECT_EQ(after.toStdString(), before.toStdString());
    // The journal is counted separately, since a journal row for a refused write would repeat a
    // change that the source never made.
    EXPECT_EQ(count(QStringLiteral("tb_data_sync")), journaled);
}
