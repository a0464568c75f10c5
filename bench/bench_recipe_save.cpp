// Saving a Western prescription of 5 lines (TRecipeWriter in its
// transaction: the charge rows locked, CF, SFD, FP and Zq drawn, lines,
// header and charge rows written with their journal rows, committed),
// against the same writes run bare in one transaction on an open
// connection (prepared statements, no reads, no journal). Around the saved
// ones, 2000 prescriptions of other visits. Also timed apart, to show where
// the time goes: the four number draws alone, and a stored prescription
// saved again. Prints the ratio of the save to the bare writes, the round
// trips per save and the server's commands per save.
//
//   scripts/bench --benchmark_filter=RecipeSave
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uMemTable.h"
#include "uRecipeWriter.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// The header row in bareSave holds totals worked out for 5 lines (90 = 5 * 18 * 1), so a change
// here needs new literals there.
constexpr int kLines = 5;
constexpr int kOtherPrescriptions = 2000;
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
// Static, so it would outlive the QCoreApplication in main if tearDown did not reset it first.
std::unique_ptr<TDataVisit> g_dv;

// Client time as text; without an AM/PM marker in the format, hh runs from 00 to 23.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// A working table of 5 lines, as the editor holds it.
struct TEditor {
    // data keeps raw pointers to table and spare, so an editor must stay where it was built and
    // outlive each save that uses it.
    TMemTable table;
    TQuery spare;
    TClinicRecipeEditorData data;
    TEditor(const QString& visit)
    {
        // The pointers, the visit and the ids are set before loadDrugList, which is handed the
        // whole struct, and the lines are appended only after it.
        data.fdmtbl_detail = &table;
        data.fdqry_query = &spare;
        data.outpatient_no = visit;
        data.PatientId = QStringLiteral("BR") + visit;
        // Drawn once per editor, so saving the same editor again passes the same id, while each
        // new editor stands for a new prescription.
        data.RecipeCollectId = NewGUIDStr();
        data.Diagnostic = QStringLiteral("急性上呼吸道感染");
        TClinicRecipeController::loadDrugList(data);
        for (int l = 0; l < kLines; ++l) {
            const int row = table.AppendRow();
            // The values match the literals in bareSave, so that both sides write like rows. The
            // count follows from the dose: 0.5 g is two capsules of 0.25 g, three times a day for
            // 3 days, which makes 18, and 18 at 1.0000 each is 18 a line.
            const auto set = [&](const char* c, const QVariant& v) { table.SetValue(row, QLatin1String(c), v); };
            set("recipe_detail_id", NewGUIDStr());
            set("drug_code", QStringLiteral("YP%1").arg(l));
            set("drug_name", QStringLiteral("阿莫西林胶囊"));
            set("dispensing_unit", QStringLiteral("粒"));
            set("drug_size", QStringLiteral("0.25g*24粒/盒"));
            set("dosage_form", QStringLiteral("胶囊剂"));
            set("unit_price", QStringLiteral("1.0000"));
            set("drug_count", QStringLiteral("18.0000"));
            set("dose_number", QStringLiteral("1.0000"));
            set("drug_usage", QStringLiteral("口服"));
            set("drug_in_time", QStringLiteral("每日三次"));
            set("drug_use_day", QStringLiteral("3.0000"));
            set("measure_unit", QStringLiteral("g"));
            set("unit_measure", QStringLiteral("0.5000"));
            set("drug_repertory_id", QStringLiteral("DRUG%1").arg(l));
            set("cost_name", QStringLiteral("西药费"));
            set("local_flag", QStringLiteral("1"));
            set("institution_id", kInst);
            set("create_time", now());
        }
    }
};

// Runs one whole save as the benchmarks time it, from opening the transaction to the commit. True
// only if the writer reports Saved and the commit succeeds.
bool save(TEditor& e, bool isNew)
{
    // Write is not handed the transaction, so it has to be begun before the call and kept alive
    // until after it.
    std::unique_ptr<TDbTransaction> tr = TRecipeWriter::BeginTransaction();
    TRecipeWriter::TRequest req;
    req.editor = &e.data;
    req.isNew = isNew;
    // The && keeps Commit from being called after any outcome other than Saved; tr then goes out
    // of scope uncommitted.
    return TRecipeWriter::Write(req).outcome == TRecipeWriter::TOutcome::Saved && tr->Commit();
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server) ||
        !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    // The writer is given no institution or doctor in its request, so these settings stand in
    // place before the first save below.
    RunConfig.InstitutionId = kInst;
    RunConfig.InstitutionCode = QStringLiteral("BENCH");
    RunConfig.NowDoctor_loginName = QStringLiteral("doc1");
    RunConfig.NowDoctor_UserName = QStringLiteral("王医生");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    // Checked before the fill, so that a failed connection ends set-up here and not in the first
    // save.
    if (!g_dv->CheckConnectionStatus()) return false;
    for (int i = 0; i < kOtherPrescriptions; ++i) {
        // The fill goes through the same save as the timed runs, one fresh editor for each visit
        // from MZOTHER00000 to MZOTHER01999, which makes 2000 * 5 = 10000 lines.
        TEditor e(QStringLiteral("MZOTHER%1").arg(i, 5, 10, QChar(u'0')));
        if (!save(e, true)) return false;
    }
    return true;
}

void tearDown()
{
    // Cleared before the reset, so that the global pointer is never left on a destroyed object.
    // Also runs after a failed set-up, when g_dv may still be null, which reset() accepts.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// Takes a snapshot of running totals; a single one says little, so report subtracts an earlier
// one. The names are split once and kept for later calls.
std::map<QString, double> serverCounters()
{
    static const QStringList names = QStringLiteral("Com_stmt_execute Com_begin Com_commit Com_insert Com_update "
                                                    "Com_delete Com_select Com_savepoint Com_release_savepoint Questions")
                                         .split(QLatin1Char(' '));
    return bench::ServerCounters(names, QStringLiteral("bench_admin"));
}

// Turns the totals since the two starting values into figures per iteration. Take both values
// after any preparation and right before the loop, or the preparation is counted as well.
void report(benchmark::State& state, const std::map<QString, double>& before, quint64 requestsBefore)
{
    const auto after = serverCounters();
    for (const auto& [name, value] : after) {
        // 1200 more Com_update over 300 iterations gives 4 per save. before.at() finds each name
        // because both snapshots use the same list.
        const double per = (value - before.at(name)) / double(state.iterations());
        // Leaves out counters that did not move. With 300 iterations even a single command gives
        // 0.0033 and is shown.
        if (per > 0.001) state.counters[name.toStdString()] = per;
    }
    state.counters["round_trips"] = double(DbRequestsSent() - requestsBefore) / double(state.iterations());
}

// The writes of one new prescription, bare: the four counters set, the 5
// lines, the header and the 5 charge rows inserted, in one transaction.
bool bareSave(QSqlDatabase db, int n)
{
    // Prepares and runs one statement with its values bound by position, so their order must
    // follow the question marks. A new QSqlQuery each time means that every statement is prepared
    // afresh.
    const auto run = [&](const QString& sql, const QVariantList& values) {
        QSqlQuery q(db);
        if (!q.prepare(sql)) return false;
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        return q.exec();
    };
    const QString t = now();
    const QString no = QStringLiteral("CFBARE%1").arg(n);
    // From here on ok && skips the remaining statements after the first failure. A full pass runs
    // 17: the start, 4 counters, 2 for each of the 5 lines, the header and the commit.
    bool ok = run(QStringLiteral("START TRANSACTION"), {});
    for (const char* code : {"CF", "SFD", "FP", "Zq"})
        ok = ok && run(QStringLiteral("UPDATE tb_sys_param SET param_value = ?, update_time = ? WHERE param_code = ?"),
                       {QString::number(n), t, QLatin1String(code)});
    for (int l = 0; l < kLines; ++l) {
        // One id serves both rows of a line, as recipe_detail_id and as cost_detail_id.
        const QString id = NewGUIDStr();
        ok = ok &&
             run(QStringLiteral("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_code, drug_name, "
                                "dispensing_unit, drug_size, dosage_form, unit_price, drug_count, dose_number, "
                                "receivable_money, drug_usage, drug_in_time, drug_use_day, measure_unit, unit_measure, "
                                "drug_repertory_id, cost_name, local_flag, item_status, in_select, institution_id, "
                                "create_time) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 18, 1, 18, ?, ?, 3, ?, 0.5, ?, ?, '1', '1', "
                                "'否', ?, ?)"),
                 {id, no, QStringLiteral("YP%1").arg(l), QStringLiteral("阿莫西林胶囊"), QStringLiteral("粒"),
                  QStringLiteral("0.25g*24粒/盒"), QStringLiteral("胶囊剂"), QStringLiteral("口服"),
                  QStringLiteral("每日三次"), QStringLiteral("g"), QStringLiteral("DRUG%1").arg(l), QStringLiteral("西药费"),
                  kInst, t}) &&
             run(QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, receipt_no, patient_id, invoice_no, "
                                "outpatient_no, clinic_no, item_id, item_name, item_unit, item_count, item_unit_price, "
                                "receivable_money, recipe_no, is_payment, in_select, cost_name, local_flag, "
                                "institution_id, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 18, 1, 18, ?, '0', '是', "
                                "?, '1', ?, ?)"),
                 {id, QStringLiteral("SFD%1").arg(n), QStringLiteral("BRBARE"), QStringLiteral("FP%1").arg(n),
                  QStringLiteral("MZBARE"), QStringLiteral("Zq%1").arg(n), QStringLiteral("YP%1").arg(l),
                  QStringLiteral("阿莫西林胶囊"), QStringLiteral("粒"), no, QStringLiteral("西药费"), kInst, t});
    }
    ok = ok && run(QStringLiteral("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, "
                                  "receivable_money, actual_money, discount_money, dose_number, status, is_payment, "
                                  "pharmacy_code, is_prescription, prescription_type, institution_id, create_time) "
                                  "VALUES (?, ?, 'MZBARE', 90, 0, 0, 5, '1', '0', '00', '1', '2', ?, ?)"),
                   {NewGUIDStr(), no, kInst, t});
    // run stands before ok so that the transaction is ended in either case; a rollback that
    // succeeds still returns false.
    return run(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {}) && ok;
}

void BM_RecipeSaveBare(benchmark::State& state)
{
    // Fetched once, ahead of the snapshots and the loop, so getting the connection is neither
    // timed nor counted.
    QSqlDatabase db = g_dv->GetFnConnection();
    const auto before = serverCounters();
    const quint64 requests = DbRequestsSent();
    int n = 0;
    for (auto _ : state)
        if (!bareSave(db, ++n)) {
            state.SkipWithError("bare writes failed");
            break;
        }
    // Reached after a break too, so the counters are also set for a benchmark that stopped on an
    // error.
    report(state, before, requests);
}

void BM_RecipeSaveNew(benchmark::State& state)
{
    const auto before = serverCounters();
    const quint64 requests = DbRequestsSent();
    int n = 0;
    for (auto _ : state) {
        // Building the editor is kept off the clock, as the bare writes have no such step. The
        // pause does not hold back the counters: requests sent while building would still be in
        // the figures of report.
        state.PauseTiming();
        TEditor e(QStringLiteral("MZNEW%1").arg(++n));
        state.ResumeTiming();
        if (!save(e, true)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    report(state, before, requests);
}

// A stored prescription saved again unchanged: the lock read, the updates.
void BM_RecipeSaveAgain(benchmark::State& state)
{
    // The one editor serves the first save and all timed ones, so each of them meets a
    // prescription already stored. The first save runs before the snapshots and stays out of time
    // and counts.
    TEditor e(QStringLiteral("MZAGAIN"));
    if (!save(e, true)) {
        state.SkipWithError("first save failed");
        return;
    }
    const auto before = serverCounters();
    const quint64 requests = DbRequestsSent();
    for (auto _ : state)
        if (!save(e, false)) {
            state.SkipWithError("save failed");
            break;
        }
    report(state, before, requests);
}

// The four number draws of a save alone, in a transaction of their own.
void BM_RecipeSaveNumbersOnly(benchmark::State& state)
{
    const auto before = serverCounters();
    const quint64 requests = DbRequestsSent();
    for (auto _ : state) {
        // GetSerialNo is not handed the transaction, so tr must be open around all four draws.
        std::unique_ptr<TDbTransaction> tr = TRecipeWriter::BeginTransaction();
        bool ok = true;
        // The same four codes that bareSave updates. An empty number counts as a failed draw and
        // ends the chain, and the commit is then not tried.
        for (const char* code : {"CF", "SFD", "FP", "Zq"}) ok = ok && !GetSerialNo(QLatin1String(code)).isEmpty();
        if (!ok || !tr->Commit()) {
            state.SkipWithError("draw failed");
            break;
        }
    }
    report(state, before, requests);
}

// Benchmarks run in the order of registration and leave their rows behind, so the tables grow on
// the way: the bare writes add 300 prescriptions before the new saves start. The fixed count keeps
// that growth the same from run to run.
BENCHMARK(BM_RecipeSaveBare)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecipeSaveNew)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecipeSaveAgain)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecipeSaveNumbersOnly)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The application object is made before this call because Qt's SQL drivers need one, and
    // tearDown closes the connections while it still exists.
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Everything printed here is relative to the bare writes, so without them, or with a time of
    // 0, nothing is printed. A filter may also drop any of the others, hence the count() before
    // each at().
    if (t.count("BM_RecipeSaveBare") && t.at("BM_RecipeSaveBare") > 0) {
        const double bare = t.at("BM_RecipeSaveBare");
        if (t.count("BM_RecipeSaveNew"))
            std::printf("5-line save / bare writes = %.2f (target: at most 1.50)\n", t.at("BM_RecipeSaveNew") / bare);
        // No target is printed for this line and the next; they show where the time goes. 12 ms
        // against 10 ms bare would print 1.20.
        if (t.count("BM_RecipeSaveAgain"))
            std::printf("5-line save again / bare writes = %.2f\n", t.at("BM_RecipeSaveAgain") / bare);
        if (t.count("BM_RecipeSaveNumbersOnly"))
            std::printf("its four number draws / bare writes = %.2f\n", t.at("BM_RecipeSaveNumbersOnly") / bare);
    }
    tearDown();
    benchmark::Shutdown();
    return 0;
}
