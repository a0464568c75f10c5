// The drug and stock lookups that pages and dispensing repeat, over 20 000
// drugs with 10 stock rows each (half of them expired) and 100 000 stock
// bills, each against a baseline in the same run:
//   - the usable stock of one drug (the stock text's query: unexpired rows
//     summed per drug, joined to the drug) through the (item_id,
//     item_indate) index, against the same query with that index ignored;
//   - the batch lookup of the stock-in audit (QueryRecordCount) against the
//     same statement with the batch index ignored;
//   - a drug read by its code (QueryDrugCodeToEntity) against a primary-key
//     point select of the same row;
//   - a stock-bill number (GetBillsNo: the journaled atomic draw and the
//     check that no bill holds it) against the bare counter update.
// Prints each ratio.
//
//   scripts/bench --benchmark_filter=Drug
#include "BenchDb.h"
#include "PssCommFun.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_dict_drugDao.h"
#include "utb_pss_inventoryDao.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// DrugId pads to five digits and the seed uses LPAD to five. Above 99999 the two would part,
// because LPAD cuts a longer number down while QString::arg lets it grow.
constexpr int kDrugs = 20000;
// Batches are numbered from 0 to kRowsPerDrug - 1, and the batch lookups ask for B4, so fewer than
// five rows per drug would leave them with nothing to find.
constexpr int kRowsPerDrug = 10;
constexpr int kBills = 100000;
// The institution the seeded drugs, stock and bills belong to, and the one setUp signs in as. The
// doubled codes sit under OTHERINST.
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
// Owned here while SetDataVisit gets only the raw pointer, so that pointer has to be cleared
// before this object goes.
std::unique_ptr<TDataVisit> g_dv;

// Must spell the id exactly as the seed's CONCAT and LPAD do: 7 gives DRUG00007.
QString DrugId(int n) { return QStringLiteral("DRUG%1").arg(n, 5, 10, QChar(u'0')); }
// The same text is stored as drug_code in the drug table and as item_no in the stock rows, so it
// serves both the code lookup and the batch lookups.
QString DrugCode(int n) { return QStringLiteral("XY%1").arg(n, 5, 10, QChar(u'0')); }

// Returning false after printing the database's error lets setUp chain its statements with ||, so
// the first failure ends the seeding.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// Creates and fills the schema over the admin connection first, then signs in through RunConfig
// and opens the data layer on that schema. A false return can leave a schema behind, which is why
// main calls tearDown in that case too.
bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    {
        // The false argument tells Qt not to open the connection, so it has to be open already.
        // The block ends the query's life before the data layer is set up.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
        // Drug n: code XY<n>, 24 capsules to a box; every 50th code is held
        // by another institution too (a code held twice).
        if (!exec(q, QStringLiteral(
                         "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, type_code, type_name, "
                         "is_usable, preparation_num, preparation_unit_name, pack_name, is_piece, retail_price, "
                         "stock_warn, validity_warn_days, institution_id, institution_code, create_time) "
                         "SELECT CONCAT('DRUG', LPAD(seq, 5, '0')), CONCAT('XY', LPAD(seq, 5, '0')), "
                         "CONCAT('演示药品', seq), CONCAT('YSYP', seq), CONCAT('IFAK', seq), '1', '西药', 1, 24, '粒', "
                         "'盒', 1, 24, 5, 30, '%1', 'C001', NOW() - INTERVAL seq MINUTE FROM seq_1_to_%2")
                         .arg(kInst).arg(kDrugs))
            || !exec(q, QStringLiteral(
                            "INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, type_code, type_name, is_usable, "
                            "institution_id, create_time) SELECT CONCAT('OTHER', seq), CONCAT('XY', LPAD(seq, 5, '0')), "
                            "CONCAT('他院药品', seq), '1', '西药', 1, 'OTHERINST', NOW() - INTERVAL 1 YEAR "
                            "FROM seq_1_to_%1 WHERE seq % 50 = 0").arg(kDrugs))
            // Ten batches per drug: odd ones expired; batches 0, 1, 4, 5, 8
            // and 9 count boxes, the others loose capsules.
            || !exec(q, QStringLiteral(
                            "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                            "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, "
                            "item_price, item_unit, item_cost, item_money, item_batchno, item_indate, item_warning_num, "
                            "item_warning_days, item_pack_unit, item_preparation_unit, create_time, create_user, "
                            "institution_id, item_id) "
                            "SELECT CONCAT('INV', d.seq, '-', b.seq), 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', "
                            "'SUP1', '演示医药有限公司', CONCAT('XY', LPAD(d.seq, 5, '0')), CONCAT('演示药品', d.seq), "
                            "'0.25g*24粒', '演示制药有限公司', 3 + b.seq, 24, IF(b.seq % 4 < 2, '盒', '粒'), 16.8, "
                            "16.8 * (3 + b.seq), CONCAT('B', b.seq), "
                            "IF(b.seq % 2 = 1, CURDATE() - INTERVAL b.seq DAY, CURDATE() + INTERVAL 100 * b.seq DAY), "
                            "5, '30', '盒', '粒', NOW(), 'bench', '%1', CONCAT('DRUG', LPAD(d.seq, 5, '0')) "
                            "FROM seq_1_to_%2 d JOIN seq_0_to_%3 b")
                            .arg(kInst).arg(kDrugs).arg(kRowsPerDrug - 1))
            || !exec(q, QStringLiteral(
                            "INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, bills_check_status, "
                            "institution_id, create_time) SELECT CONCAT('BILL', seq), "
                            "CONCAT('CGRK', YEAR(NOW()), LPAD(seq, 4, '0')), '1', CURDATE(), '2', '%1', NOW() "
                            "FROM seq_1_to_%2").arg(kInst).arg(kBills))
            || !exec(q, QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                       "VALUES ('CGRK', 'CGRK', '%1', NOW()), ('XSCK', 'XSCK', '0', NOW())")
                            .arg(kBills)))
            return false;
        // Refreshes the table statistics after the bulk inserts, so that the optimizer weighs the
        // indexes by the real row counts. A failure here is not checked and does not stop the run.
        for (const char* t : {"tb_dict_drug", "tb_pss_inventory", "tb_pss_bills", "tb_sys_param"})
            q.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(t)));
    }
    // BM_DrugQueryDrugCodeToEntity expects the row of this institution for a code held twice, so
    // it must equal the one in the seed.
    RunConfig.InstitutionId = kInst;
    RunConfig.InstitutionCode = QStringLiteral("C001");
    RunConfig.NowDoctor_loginName = QStringLiteral("bench");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    // The benchmarks reach the database through DataVisit(), so this has to come before any of
    // them runs.
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

// Clears the shared pointer before destroying the object it points to, and drops the schema last,
// once the data layer is gone. After a failed set-up g_dv may still be null, and the reset then
// does nothing.
void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// The usable stock of one drug as the stock text reads it: unexpired rows
// summed per drug, packs and preparation units apart, joined to the drug.
QString usableStockSql(const QString& indexHint)
{
    // The drug filter stands outside the grouped subquery. Only if the server pushes it inside are
    // just one drug's rows summed; otherwise every drug is grouped first. The filter on d.drug_id
    // also drops stock without a drug row, so the LEFT JOIN acts as an inner one.
    return QStringLiteral(
               "SELECT * FROM (SELECT item_id, item_no, item_name, item_specification, item_manufacture, "
               "CAST(SUM(IF(item_unit = item_pack_unit, item_num, 0)) AS SIGNED) AS pack_num, item_pack_unit, "
               "CAST(SUM(IF(item_unit = item_preparation_unit, item_num, 0)) AS SIGNED) AS preparationnum, "
               "item_preparation_unit FROM tb_pss_inventory %1 WHERE %2 GROUP BY item_id "
               "HAVING pack_num > 0 OR preparationnum > 0) s LEFT JOIN tb_dict_drug d ON s.item_id = d.drug_id "
               "WHERE d.drug_id = ?")
        .arg(indexHint, UsableBatchCondition());
}

// Both stock benchmarks run this same loop and differ only in the statement passed in, so their
// ratio shows the effect of the index hint alone.
void usableStock(benchmark::State& state, const QString& sql)
{
    int n = 1;
    for (auto _ : state) {
        // For each drug, batches 4 and 8 are boxes dated ahead and add 7 + 11 = 18 packs, while
        // batches 2 and 6 add 5 + 9 = 14 loose capsules. A pack_num of zero therefore means the
        // query or the seed is broken.
        auto q = DataVisit()->OpenQuery(sql, 0, {DrugId(n)});
        // Drug n holds 5 unexpired rows: 2 of packs and 3 of capsules or the
        // other way round.
        if (!q || !q->next() || q->value(QStringLiteral("pack_num")).toInt() <= 0) {
            state.SkipWithError("usable stock not read");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        // Steps through the drugs from 1 and wraps from 20000 back to 1, so successive iterations
        // do not ask for the same row.
        n = n % kDrugs + 1;
    }
}

void BM_DrugUsableStock(benchmark::State& state) { usableStock(state, usableStockSql(QString())); }

void BM_DrugUsableStockIndexIgnored(benchmark::State& state)
{
    // The hint shuts out only the named index; the server may still use others on the table.
    usableStock(state, usableStockSql(QStringLiteral("IGNORE INDEX (idx_pss_inventory_item_indate)")));
}

void BM_DrugBatchLookup(benchmark::State& state)
{
    int n = 1;
    for (auto _ : state) {
        QString id;
        // B4 is seeded in boxes, since 4 % 4 is below 2, with the specification and supplier given
        // here. Each item number has one such row, so the count must be exactly 1 and id must be
        // filled.
        const int found = Ttb_pss_inventoryDao::QueryRecordCount(DrugCode(n), QStringLiteral("0.25g*24粒"),
                                                                 QStringLiteral("B4"), QStringLiteral("盒"),
                                                                 QStringLiteral("SUP1"), &id);
        if (found != 1 || id.isEmpty()) {
            state.SkipWithError("batch not found");
            return;
        }
        n = n % kDrugs + 1;
    }
}

void BM_DrugBatchLookupIndexIgnored(benchmark::State& state)
{
    // Keeps the five equality conditions but rules out both batch indexes, because with only one
    // ignored the server could fall back on the other. One row matches per drug, so reading the
    // first row reads the whole result.
    const QString sql = QStringLiteral(
        "SELECT inventory_id FROM tb_pss_inventory IGNORE INDEX (idx_pss_inventory_batch, "
        "idx_pss_inventory_no_unit_batch) WHERE item_no = ? AND item_specification = ? AND item_batchno = ? AND "
        "item_unit = ? AND supplier_id = ? ORDER BY create_time, inventory_id");
    int n = 1;
    for (auto _ : state) {
        auto q = DataVisit()->OpenQuery(sql, 0,
                                        {DrugCode(n), QStringLiteral("0.25g*24粒"), QStringLiteral("B4"),
                                         QStringLiteral("盒"), QStringLiteral("SUP1")});
        if (!q || !q->next()) {
            state.SkipWithError("batch not found");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        n = n % kDrugs + 1;
    }
}

// Fetches the row without reading its fields, so the ratio against QueryDrugCodeToEntity also
// carries the cost of building the entity.
void BM_DrugPointSelect(benchmark::State& state)
{
    int n = 1;
    for (auto _ : state) {
        auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT * FROM tb_dict_drug WHERE drug_id = ?"), 0, {DrugId(n)});
        if (!q || !q->next()) {
            state.SkipWithError("drug not read");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        n = n % kDrugs + 1;
    }
}

void BM_DrugQueryDrugCodeToEntity(benchmark::State& state)
{
    int n = 1;
    for (auto _ : state) {
        // Codes held twice give the signed-in institution's row.
        auto d = Ttb_dict_drugDao::QueryDrugCodeToEntity(DrugCode(n));
        // Comparing the id catches a row from the wrong institution: code XY00050 belongs to both
        // DRUG00050 and OTHER50, and only the first passes.
        if (!d || d->drug_id != DrugId(n)) {
            state.SkipWithError("drug not read");
            return;
        }
        n = n % kDrugs + 1;
    }
}

void BM_DrugCounterBareUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        // Uses the XSCK counter, so it never moves the CGRK one that GetBillsNo draws from. The
        // value changes on every call, so exactly one affected row is expected.
        if (DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value = param_value + 1 "
                                                   "WHERE param_code = 'XSCK'"),
                                    false, false)
            != 1) {
            state.SkipWithError("counter not updated");
            return;
        }
    }
}

void BM_DrugGetBillsNo(benchmark::State& state)
{
    for (auto _ : state) {
        // Each pass draws a further number, but this loop stores no bill under it, so the bills
        // table does not grow through the loop.
        if (GetBillsNo(QStringLiteral("CGRK")).isEmpty()) {
            state.SkipWithError("no number");
            return;
        }
    }
}

// The fixed counts stay below kDrugs, so no drug is read twice within a benchmark. Times are per
// iteration, so 2000 indexed passes can be set against 5 without the index.
BENCHMARK(BM_DrugUsableStock)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugUsableStockIndexIgnored)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugBatchLookup)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugBatchLookupIndexIgnored)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugPointSelect)->Iterations(3000)->Unit(benchmark::kMicrosecond);
// Reads the same drugs 1 to 3000 as the point select, 60 of which have a code held twice.
BENCHMARK(BM_DrugQueryDrugCodeToEntity)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugCounterBareUpdate)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrugGetBillsNo)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before it loads the SQL driver plugins, so it comes ahead of
    // setUp.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Prints nothing when either benchmark was left out by the filter or the baseline time is
    // zero, which also guards the lookup and the division.
    auto ratio = [&t](const char* what, const char* base, const char* label) {
        if (t.count(what) && t.count(base) && t.at(base) > 0)
            std::printf("%s = %.3f\n", label, t.at(what) / t.at(base));
    };
    ratio("BM_DrugUsableStock", "BM_DrugUsableStockIndexIgnored",
          "usable stock of a drug: indexed / index ignored (target: at most 0.1)");
    ratio("BM_DrugBatchLookup", "BM_DrugBatchLookupIndexIgnored",
          "batch lookup: QueryRecordCount / index ignored (target: at most 0.1)");
    ratio("BM_DrugQueryDrugCodeToEntity", "BM_DrugPointSelect",
          "drug by code: QueryDrugCodeToEntity / primary-key point select (target: at most 2)");
    ratio("BM_DrugGetBillsNo", "BM_DrugCounterBareUpdate",
          "bill number: GetBillsNo / bare counter update (the journaled draw and the check that no bill holds it)");
    tearDown();
    return 0;
}
