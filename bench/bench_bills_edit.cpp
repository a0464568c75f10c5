// The bill editors' lookups over 100 000 drugs and 40 000 stock rows:
//   - the stock picker of the stock-out editor, one keystroke at a time
//     (pinyin initials typed and erased), p95 per keystroke, and the same
//     keystrokes with the four prefix indexes of the drug table dropped;
//   - opening 常用药品查询 of the stock-in editor (the general lookup over its
//     statement) against the bare select of its columns read row by row.
// Prints both ratios.
//
//   scripts/bench --benchmark_filter=Picker|DrugLookup
#include "BenchDb.h"
#include "commfun.h"
#include "uBillsEditController.h"
#include "uDataVisit.h"
#include "uRunConfigEntity.h"
#include "ufrmDictRetrievalRrugInventory.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>

#include <cstdio>
#include <memory>

namespace {

constexpr int kDrugs = 100000;
constexpr int kStock = 40000;

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
QStringList g_steps;

// Prints the error with at most 200 characters of the statement, since the bulk inserts below are
// very long.
bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
    return false;
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
    const auto names = bench::GeneratedNames(kDrugs);
    QStringList values;
    for (int i = 0; i < kDrugs; ++i) {
        // The first arg() fills both places of %1, the second fills %2 to %4 in one pass and the
        // last fills %5. Row 98 becomes drug D98 with code XY98 from plant 1, as 98 % 97 is 1.
        values << QStringLiteral("('D%1', 'XY%1', '%2', '%3', '%4', '0.25g*24粒', '演示制药有限公司第%5分厂', '粒', '盒', "
                                 "12.5, 1, 'INST1')")
                      .arg(i)
                      .arg(names[i].name, names[i].py, names[i].wb)
                      .arg(i % 97);
        // Sends 2000 rows per statement, 50 statements for the 100 000 drugs. The second condition
        // sends the remainder if kDrugs is no multiple of 2000.
        if (values.size() == 2000 || i == kDrugs - 1) {
            if (!exec(q, QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, "
                                        "specification, drug_manufacture, preparation_unit_name, pack_name, retail_price, "
                                        "is_usable, institution_id) VALUES ") + values.join(u',')))
                return false;
            values.clear();
        }
    }
    // 40 000 batches over 20 000 drugs (two each), a tenth of them empty.
    for (int i = 0; i < kStock; ++i) {
        // Two consecutive rows share a drug and each pair moves on by five: rows 0 and 1 give drug
        // 0, rows 2 and 3 drug 5, and row 39999 drug 99995. Raising kStock without raising kDrugs
        // would index past the end of names.
        const int d = (i / 2) * 5;
        // Every tenth row gets quantity 0, the others 20. The expiry offset runs from -100 to 599
        // days, so the data holds expired batches as well as current ones.
        values << QStringLiteral("('S%1', 'W1', '默认仓库', 'SUP', '供应商', 'XY%2', '%3', '0.25g*24粒', %4, 12.5, '盒', 10, "
                                 "'B%1', CURDATE() + INTERVAL %5 DAY, NOW(), 'D%2')")
                      .arg(i)
                      .arg(d)
                      .arg(names[d].name)
                      .arg(i % 10 ? 20 : 0)
                      .arg(i % 700 - 100);
        if (values.size() == 2000 || i == kStock - 1) {
            if (!exec(q, QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, "
                                        "supplier_id, supplier_name, item_no, item_name, item_specification, item_num, "
                                        "item_price, item_unit, item_cost, item_batchno, item_indate, create_time, "
                                        "item_id) VALUES ") + values.join(u',')))
                return false;
            values.clear();
        }
    }
    // Refreshes the table statistics after the bulk load, so that the server plans its queries on
    // the real sizes.
    exec(q, QStringLiteral("ANALYZE TABLE tb_dict_drug, tb_pss_inventory"));
    // Initials of stocked drugs typed and erased, and a few of drugs without
    // stock (their prefixes still reach stocked drugs or nothing).
    for (int k = 0; k < 12; ++k) {
        // Multiples of 1235 are divisible by five and so hit stocked drugs, such as 1235 for k =
        // 1. Every third k takes the other formula, giving drugs 1, 3712, 7423 and 11134, none of
        // which has stock.
        const QString word = names[(k % 3 ? k * 1235 : k * 1237 + 1) % kDrugs].py.left(5);
        // A word of five letters gives ten steps: one to five letters typed, then four down to
        // none. Names have at least three characters, so the twelve words give between 72 and 120
        // steps.
        for (int i = 1; i <= word.size(); ++i) g_steps << word.left(i);
        for (int i = word.size() - 1; i >= 0; --i) g_steps << word.left(i);
    }
    // The same institution as in the drug rows inserted above.
    RunConfig.InstitutionId = QStringLiteral("INST1");
    RunConfig.DBServerId = NewGUIDStr();
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    // Only a plain pointer is handed over; g_dv stays the owner.
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    // The shared pointer is withdrawn before its object is destroyed, and the schema is dropped
    // last, once the data access object is gone.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// Shared by both picker benchmarks, so that they differ only in the indexes present.
void keystrokes(benchmark::State& state)
{
    TfrmDictRetrievalRrugInventory p;
    p.dict_sqlstr = TBillsEditController::InventoryPickerSql();
    p.show();
    // The steps repeat from the start when used up. Neighbouring steps differ, also at the wrap
    // from the empty text to a first letter, so no step repeats the text before it. Only work
    // finished before setText returns is timed.
    bench::TimeKeystrokes(state, [&](size_t i) { p.edt_js->setText(g_steps[int(i % g_steps.size())]); });
}

void BM_PickerKeystroke(benchmark::State& state) { keystrokes(state); }

void BM_PickerKeystrokeWithoutPrefixIndexes(benchmark::State& state)
{
    // The indexes are dropped and rebuilt outside the timed loop, so the cost of neither enters
    // the result. Rebuilding them gives the benchmarks that follow the indexed table again.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
    exec(q, QStringLiteral("ALTER TABLE tb_dict_drug DROP INDEX idx_dict_drug_code, DROP INDEX idx_dict_drug_name, "
                           "DROP INDEX idx_dict_drug_py, DROP INDEX idx_dict_drug_wb, "
                           "DROP INDEX idx_dict_drug_inst_code"));
    keystrokes(state);
    exec(q, QStringLiteral("ALTER TABLE tb_dict_drug ADD KEY idx_dict_drug_inst_code (institution_id, drug_code), "
                           "ADD KEY idx_dict_drug_code (drug_code), ADD KEY idx_dict_drug_name (drug_name), "
                           "ADD KEY idx_dict_drug_py (py_code), ADD KEY idx_dict_drug_wb (wb_code)"));
}

void BM_DrugLookupOpen(benchmark::State& state)
{
    for (auto _ : state) {
        // A new dialog for each iteration, so its construction, loading and destruction all count
        // towards the time.
        Tfrm_dict_retrieval_general dlg;
        dlg.dict_sqlstr = TBillsEditController::DrugLookupSql();
        dlg.ts3_caption = QStringLiteral("规格");
        dlg.ts3_FieldName = QStringLiteral("specification");
        dlg.ts3_visble = true;
        dlg.ts4_caption = QStringLiteral("药品厂商");
        dlg.ts4_FieldName = QStringLiteral("drug_manufacture");
        dlg.ts4_visble = true;
        dlg.show();
        // A partly loaded list would look faster than the full select it is compared with, so a
        // wrong row count invalidates the run.
        if (dlg.fdqry_dict_diagnose->LoadedRowCount() != kDrugs) state.SkipWithError("the list is incomplete");
        dlg.hide();
    }
}

void BM_DrugLookupBareSelect(benchmark::State& state)
{
    for (auto _ : state) {
        QSqlQuery q(g_dv->GetLongConnection());
        q.exec(TBillsEditController::DrugLookupSql());
        int rows = 0;
        while (q.next()) {
            // Reads and converts seven columns of each row; DoNotOptimize keeps the compiler from
            // dropping values that nothing uses.
            for (int c = 0; c < 7; ++c) benchmark::DoNotOptimize(q.value(c).toString());
            ++rows;
        }
        // This also catches a failed query, which yields no rows.
        if (rows != kDrugs) state.SkipWithError("the select is incomplete");
    }
}

// With at most 120 steps, 130 iterations go through the whole sequence at least once. The fixed
// number also gives both picker runs the same keystrokes.
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(130);
BENCHMARK(BM_PickerKeystrokeWithoutPrefixIndexes)->Unit(benchmark::kMillisecond)->Iterations(130);
BENCHMARK(BM_DrugLookupOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrugLookupBareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // A filter on the command line can leave out either benchmark, so the ratio is printed only
    // when both have a time. For example, 2 ms with the indexes against 20 ms without gives 0.100,
    // within the target.
    if (t.count("BM_PickerKeystroke") && t.count("BM_PickerKeystrokeWithoutPrefixIndexes"))
        std::printf("picker keystroke with / without the prefix indexes (mean) = %.3f (target <= 0.2)\n",
                    t.at("BM_PickerKeystroke") / t.at("BM_PickerKeystrokeWithoutPrefixIndexes"));
    if (t.count("BM_DrugLookupOpen") && t.count("BM_DrugLookupBareSelect"))
        std::printf("常用药品查询 opened / bare select of its columns = %.2f (target <= 1.5)\n",
                    t.at("BM_DrugLookupOpen") / t.at("BM_DrugLookupBareSelect"));
    benchmark::Shutdown();
    // Called while the application object still exists, so the database connections are closed
    // before it is destroyed.
    tearDown();
    return 0;
}
