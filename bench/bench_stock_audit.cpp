// The stock balance and the audits over 40 000 stock rows (2 000 drugs x
// 10 batches x 2 units, in 3 warehouses), each against its baseline in the
// same run:
//   - the balance statement (QueryInventoryList) with its index against the
//     same statement with the index dropped (target: at most 0.5);
//   - the 当前库存 page: created, shown and loaded into its grid (target:
//     at most 1 s);
//   - the stock-in audit of a bill of 200 lines against the same statements
//     run bare in one transaction (target: at most 2);
//   - the 入库管理 list over a month of 10 000 bills, queried and shown in
//     its grid, against the bare SELECT of the same rows (target: at most 2).
//
//   scripts/bench --benchmark_filter=Audit
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uInventoryMgrController.h"
#include "uRunConfigEntity.h"
#include "ufrmBillsList.h"
#include "ufrmInventory.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Half of the drugs serve the A bills and the other half the X bills, so the layered and the bare
// audit never touch the same stock rows. kLines must not exceed that half, or a bill would contain
// a drug twice.
constexpr int kDrugs = 2000;
constexpr int kBatches = 10;
constexpr int kLines = 200;
// Also the iteration count of both audit benchmarks, since each iteration uses up one bill.
// Raising it here raises both together.
constexpr int kAudits = 20; // bills per side
// The statement for the month's bills in setUp spells this value out, so the two have to be
// changed together.
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
// Owned here and lent to the application code through SetDataVisit; the benchmarks reach it
// through DataVisit().
std::unique_ptr<TDataVisit> g_dv;

bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// The false keeps Qt from trying to open the connection on lookup; the name is the one given to
// CreateClinicSchema.
QSqlDatabase admin() { return QSqlDatabase::database(QStringLiteral("bench_admin"), false); }

// Drug n: code AK<n>, box and tablet. Row (n, b, u): warehouse b % 3,
// batch N<b>, unit 盒 or 片. Bills "A<i>" (audit) and "X<i>" (bare) add to
// 200 existing batches each.
bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server) ||
        !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    QSqlQuery q(admin());
    // In these templates a modulo sign needs the space after it: "% 3" is arithmetic, "%3" would
    // be replaced by arg. Sequence numbers are unsigned in MariaDB, hence the CAST in the expiry
    // date: batch 0 gives 0 * 40 - 30 = -30, a drug expired a month ago, where unsigned arithmetic
    // would fail. Batch 1 expires in 10 days and batch 9 in 330. Quantities run from 1 to 20.
    if (!exec(q, QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, specification, is_usable, "
                                "preparation_num, preparation_unit_name, pack_name, stock_warn, validity_warn_days, "
                                "institution_id, create_time) SELECT CONCAT('AD', seq), CONCAT('AK', seq), "
                                "CONCAT('药品', seq), '0.1g*10片', 1, 10, '片', '盒', 5, 30, '%1', NOW() "
                                "FROM seq_1_to_%2")
                     .arg(kInst)
                     .arg(kDrugs)) ||
        !exec(q, QStringLiteral(
                     "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                     "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, item_price, "
                     "item_unit, item_cost, item_money, item_batchno, item_indate, item_pack_unit, "
                     "item_preparation_unit, item_warning_num, item_warning_days, create_time, create_user, "
                     "institution_id, item_id) "
                     "SELECT CONCAT('INV', d.seq, '-', b.seq, '-', u.seq), CONCAT('W', b.seq % 3), "
                     "CONCAT('库房', b.seq % 3), 'SUP1', '供应商', CONCAT('AK', d.seq), CONCAT('药品', d.seq), "
                     "'0.1g*10片', '厂家', 1 + (d.seq + b.seq) % 20, 1.5, IF(u.seq = 0, '盒', '片'), 1, 1, "
                     "CONCAT('N', b.seq), CURDATE() + INTERVAL (CAST(b.seq AS SIGNED) * 40 - 30) DAY, '盒', '片', 5, '30', "
                     "'2026-01-01 08:00:00', 'bench', '%1', CONCAT('AD', d.seq) "
                     "FROM seq_1_to_%2 d JOIN seq_0_to_%3 b JOIN seq_0_to_1 u")
                     .arg(kInst)
                     .arg(kDrugs)
                     .arg(kBatches - 1)))
        return false;
    for (const char* k : {"A", "X"}) {
        // The heads start with status '1'; the bare audit moves its bills to '2'. The ids run from
        // 0 to kAudits - 1, matching the counters in the audit benchmarks.
        if (!exec(q, QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                                    "bills_check_status, warehouse_id, warehouse_name, institution_id, create_time) "
                                    "SELECT CONCAT('%1', seq), CONCAT('NO%1', seq), '1', CURDATE(), '1', 'W0', '库房0', "
                                    "'%2', NOW() FROM seq_0_to_%3")
                         .arg(QLatin1String(k), kInst)
                         .arg(kAudits - 1)) ||
            // Bill i takes drugs 200i+1 .. 200i+200 (A) or the second half
            // of the drugs (X), batch N1, boxes.
            !exec(q, QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, item_orderno, item_no, "
                                    "item_name, item_specification, item_num, item_price, item_unit, item_cost, "
                                    "item_batchno, item_indate, supplier_id, supplier_name, create_time, create_user, "
                                    "institution_id, item_id) SELECT CONCAT('%1', p.seq, '-', l.seq), CONCAT('%1', p.seq), "
                                    "l.seq, CONCAT('AK', %2 + (p.seq * %3 + l.seq) % %4 + 1), '药品', '0.1g*10片', 3, 1.5, "
                                    "'盒', 1, 'N1', CURDATE() + INTERVAL 10 DAY, 'SUP1', '供应商', NOW(), 'bench', '%5', "
                                    "'AD1' FROM seq_0_to_%6 p JOIN seq_0_to_%7 l")
                         .arg(QLatin1String(k))
                         .arg(*k == 'A' ? 0 : kDrugs / 2)
                         .arg(kLines)
                         .arg(kDrugs / 2)
                         .arg(kInst)
                         .arg(kAudits - 1)
                         .arg(kLines - 1)))
            return false;
    }
    // A month of 10 000 stock-in bills (this month, from its first day).
    if (!exec(q, QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                                "bills_check_status, supplier_name, warehouse_id, warehouse_name, bills_remark, "
                                "create_user, institution_id, create_time) SELECT CONCAT('M', seq), "
                                "CONCAT('CGRK', LPAD(seq, 8, '0')), 1 + seq % 3, "
                                "DATE_FORMAT(CURDATE(), '%Y-%m-01') + INTERVAL (seq % 28) DAY, 1 + seq % 2, '供应商', "
                                "'W0', '库房0', CONCAT('一张批量生成的演示入库单，编号', seq), 'bench', 'BENCHINST', NOW() "
                                "FROM seq_1_to_10000")))
        return false;
    // Refreshes the index statistics after the bulk inserts, so the optimizer plans with the real
    // table sizes. The results are ignored, because a failure here would not change the data.
    for (const char* t : {"tb_dict_drug", "tb_pss_inventory", "tb_pss_bills", "tb_pss_bills_detail"})
        q.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(t)));
    // The same institution as in the inserted rows. The settings are filled in before a controller
    // or page is created.
    RunConfig.InstitutionId = kInst;
    RunConfig.NowDoctor_UserName = QStringLiteral("bench");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    // Comes after the schema has been created, because the connection data include its name.
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

// Also called after a failed set-up, when g_dv may still be null; resetting it then does nothing.
// The registered pointer is withdrawn before the object behind it is destroyed.
void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// Shared by both balance benchmarks, so they differ in the index alone. Reading the rows belongs
// to the measured time.
void balance(benchmark::State& state)
{
    TInventoryMgrController c;
    TQuery q(DataVisit()->GetLongConnection());
    for (auto _ : state) {
        // Zero is the controller's success code. An empty balance is reported as an error as well,
        // since timing a statement that finds nothing would say little.
        if (c.QueryInventoryList(false, false, &q) != 0 || q.RecordCount() <= 0) state.SkipWithError("no balance");
        while (q.next()) benchmark::DoNotOptimize(q.value(0));
        // The same query object is filled again in the next iteration, so its result is released
        // first.
        q.Close();
    }
}

void BM_AuditBalance(benchmark::State& state) { balance(state); }

// Both ALTER statements run outside the timed loop and do not count. The index is put back because
// the page and audit benchmarks run later on the same table; its column list must stay the same as
// in the database script.
void BM_AuditBalanceWithoutIndex(benchmark::State& state)
{
    QSqlQuery a(admin());
    exec(a, QStringLiteral("ALTER TABLE tb_pss_inventory DROP INDEX idx_pss_inventory_balance"));
    balance(state);
    exec(a, QStringLiteral("ALTER TABLE tb_pss_inventory ADD INDEX idx_pss_inventory_balance "
                           "(warehouse_id, item_no, supplier_id, item_batchno, item_indate)"));
}

// The form is a local of the loop body, so building, loading and also destroying it fall into each
// measurement.
void BM_AuditBalancePage(benchmark::State& state)
{
    for (auto _ : state) {
        TfrmInventory f;
        f.resize(1400, 800);
        f.show();
        // Delivers the pending show and paint events, so that the drawing is measured too and the
        // rows are there to be counted.
        QApplication::processEvents();
        if (f.fdqry_inventory_view->rowCount() <= 0) state.SkipWithError("no rows");
    }
}

// Each iteration audits a fresh bill, A0 to A19. The counter restarts at 0 on each call, so a
// second run on the same schema would meet bills that are already audited.
void BM_AuditStockIn200(benchmark::State& state)
{
    TInventoryMgrController c;
    int i = 0;
    for (auto _ : state)
        if (c.CheckInbills(QStringLiteral("A%1").arg(i++)) != 0) state.SkipWithError("not audited");
}

// The audit's statements without the layers: the head locked, the lines
// read, per line the batch row locked and the drug's units and warnings
// read, the row written with its resulting values; the status; a journal
// row beside each write.
void BM_AuditStockIn200Bare(benchmark::State& state)
{
    // All statements of one audit have to go through this one connection, otherwise they would not
    // share the transaction and its locks.
    QSqlDatabase db = DataVisit()->GetFnConnection();
    int i = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("X%1").arg(i++);
        QSqlQuery q(db);
        // From here ok carries the state: after the first failure the && chains skip what follows,
        // the line loop ends and the rollback below is reached.
        bool ok = db.transaction();
        // The lock on the bill's head is held until commit or rollback, so two audits of one bill
        // cannot overlap.
        ok = ok && q.prepare(QStringLiteral("SELECT bills_check_status FROM tb_pss_bills WHERE bills_id = ? FOR UPDATE"));
        q.addBindValue(id);
        ok = ok && q.exec() && q.next();
        // The lines keep a query object of their own, because their cursor must stay in place
        // while other statements run for each line.
        QSqlQuery lines(db);
        lines.prepare(QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_id = ? ORDER BY item_orderno"));
        lines.addBindValue(id);
        ok = ok && lines.exec();
        while (ok && lines.next()) {
            const QString code = lines.value(QStringLiteral("item_no")).toString();
            QSqlQuery r(db);
            // Drug, batch and unit together identify one row of the test stock, so LIMIT 1 has a
            // single candidate here. The ordering would settle on the oldest row if there were
            // more.
            r.prepare(QStringLiteral("SELECT inventory_id, item_num FROM tb_pss_inventory WHERE item_no = ? AND "
                                     "item_specification = ? AND item_batchno = ? AND item_unit = ? AND supplier_id = ? "
                                     "ORDER BY create_time, inventory_id LIMIT 1 FOR UPDATE"));
            // The names are listed in the order of the placeholders above and double as column
            // names of the bill line.
            for (const char* c : {"item_no", "item_specification", "item_batchno", "item_unit", "supplier_id"})
                r.addBindValue(lines.value(QLatin1String(c)));
            // A missing stock row counts as a failure and undoes the whole bill; this baseline
            // does not insert new batches.
            ok = r.exec() && r.next();
            const QString inv = r.value(0).toString();
            // The sum is made on the client, which the row lock allows: no other transaction can
            // change the quantity before the update. Drug AK1001 in batch N1 starts with 1 + 1002
            // % 20 = 3 boxes and the line adds 3, so 6 are written.
            const double num = r.value(1).toDouble() + lines.value(QStringLiteral("item_num")).toDouble();
            // The values are not used afterwards; the read is there for its cost, so that both
            // sides send comparable statements.
            QSqlQuery d(db);
            d.prepare(QStringLiteral("SELECT preparation_unit_name, pack_name, stock_warn, validity_warn_days FROM "
                                     "tb_dict_drug WHERE drug_code = ?"));
            d.addBindValue(code);
            ok = ok && d.exec() && d.next();
            QSqlQuery u(db);
            u.prepare(QStringLiteral("UPDATE tb_pss_inventory SET item_num = ?, item_money = ?, item_price = ?, "
                                     "item_cost = ?, update_time = NOW(), update_user = 'bench' WHERE inventory_id = ?"));
            u.addBindValue(num);
            // The second binding is item_money. With an item_cost of 1 the amount equals the
            // quantity.
            u.addBindValue(num);
            u.addBindValue(1.5);
            u.addBindValue(1);
            u.addBindValue(inv);
            ok = ok && u.exec();
            QSqlQuery j(db);
            // The journal row is written in the same transaction as the stock row, so neither can
            // be stored without the other.
            j.prepare(QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, ds_institution_id, "
                                     "ds_tablename) VALUES (?, ?, NOW(6), ?, 'tb_pss_inventory')"));
            j.addBindValue(NewGUIDStr());
            j.addBindValue(QStringLiteral("UPDATE tb_pss_inventory SET item_num = %1 WHERE inventory_id = '%2'").arg(num).arg(inv));
            j.addBindValue(kInst);
            ok = ok && j.exec();
        }
        QSqlQuery s(db);
        s.prepare(QStringLiteral("UPDATE tb_pss_bills SET bills_check_status = '2', bills_check_user = 'bench', "
                                 "bills_check_time = NOW() WHERE bills_id = ?"));
        s.addBindValue(id);
        // One commit covers the head, the 200 stock rows and their journal rows. If an earlier
        // step failed, it is not reached.
        ok = ok && s.exec() && db.commit();
        if (!ok) {
            db.rollback();
            state.SkipWithError(qPrintable(QStringLiteral("bare audit failed: ") + q.lastError().text()));
        }
    }
}

// Digits in a QDate format are copied as they are, so "01" always gives the first of the month.
QString monthStart() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-01")); }
// Goes to the first of the next month and back one day, which gives the right length for each
// month: for February 2024 the result is 2024-02-29.
QString monthEnd() { return QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")); }

// Unlike the balance page, this form is created and shown before the loop, so only the query and
// the display of its rows are measured.
void BM_AuditBillsListPage(benchmark::State& state)
{
    TfrmInBills f;
    f.resize(1400, 800);
    f.show();
    QApplication::processEvents();
    // Both dates are set before timing starts and come from the same helpers as the bounds of the
    // bare statement, so the two sides cover the same month.
    f.dte_sdate->setDate(QDate::fromString(monthStart(), QStringLiteral("yyyy-MM-dd")));
    f.dte_edate->setDate(QDate::fromString(monthEnd(), QStringLiteral("yyyy-MM-dd")));
    int rows = 0;
    for (auto _ : state) {
        f.btn_queryClick();
        QApplication::processEvents();
        // Kept for the rows counter, which the bare variant reports too; comparing the two shows
        // whether both sides handled the same amount of data.
        rows = f.cxgrdbtblvw_list->model()->rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_AuditBillsListBare(benchmark::State& state)
{
    QSqlDatabase db = DataVisit()->GetLongConnection();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        // The A and X bills are of type 1 and dated today, so these 40 fall into the range along
        // with the 10 000 generated ones.
        q.prepare(QStringLiteral("SELECT * FROM tb_pss_bills WHERE bills_date BETWEEN ? AND ? AND bills_type IN (?, ?, ?) "
                                 "ORDER BY bills_date DESC, bills_no DESC"));
        for (const QString& v : {monthStart(), monthEnd(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
            q.addBindValue(v);
        if (!q.exec()) state.SkipWithError("bare list failed");
        rows = 0;
        // Each row is stepped through, but only its first column is converted. Building cells for
        // the rest is part of what the page adds.
        while (q.next()) {
            benchmark::DoNotOptimize(q.value(0));
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}

// Benchmarks run in the order of registration. Both list benchmarks come before the audits, which
// change bills and stock.
BENCHMARK(BM_AuditBillsListPage)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditBillsListBare)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditBalance)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditBalanceWithoutIndex)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditBalancePage)->Iterations(5)->Unit(benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose its own and could ask for more
// bills than setUp created.
BENCHMARK(BM_AuditStockIn200)->Iterations(kAudits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditStockIn200Bare)->Iterations(kAudits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication constructor, which loads the platform plugin. A value from
    // the environment is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        // A set-up that stopped halfway may have left a schema behind, so the clean-up runs on
        // this path as well.
        tearDown();
        return 1;
    }
    // Its times are looked up by benchmark name after the run, which is why the names below must
    // match the functions exactly.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Prints nothing unless both sides were run, as a filter may leave one out, and a base of zero
    // is not divided by. With 12 ms against 40 ms it prints 0.300. Both sides of a pair are
    // registered with the same unit, so the units cancel out.
    auto ratio = [&t](const char* what, const char* base, const char* label) {
        if (t.count(what) && t.count(base) && t.at(base) > 0)
            std::printf("%s = %.3f\n", label, t.at(what) / t.at(base));
    };
    ratio("BM_AuditBalance", "BM_AuditBalanceWithoutIndex",
          "balance over 40k stock rows with its index / without it (target: at most 0.5)");
    ratio("BM_AuditStockIn200", "BM_AuditStockIn200Bare",
          "stock-in audit of 200 lines / the same statements bare in one transaction (target: at most 2)");
    ratio("BM_AuditBillsListPage", "BM_AuditBillsListBare",
          "入库管理 over a month of 10 000 bills, queried and shown / the bare SELECT (target: at most 2)");
    if (t.count("BM_AuditBalancePage"))
        std::printf("the page created, shown and loaded: %.0f ms (target: at most 1000)\n", t.at("BM_AuditBalancePage"));
    tearDown();
    return 0;
}
