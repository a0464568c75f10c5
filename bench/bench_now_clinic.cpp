// The doctor's list of today's visits (医生门诊) against a real server: 10 000
// offline registrations of the last 24 hours (and 10 000 older ones that it
// leaves out), each with its patient row. The page's list (statement, rows,
// grid repainted) against its bare statement read row by row in the same
// run. Targets: p95 at most 100 ms and at most twice the bare statement.
//
//   scripts/bench --benchmark_filter=NowClinic
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uNowClinicRecordController.h"
#include "uRunConfigEntity.h"
#include "ufrmNowClinicRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Used for the size of both batches and as the expected row count. At eight seconds apart, 10 000
// rows reach back 80 000 s; more than 10 800 would pass the 24 hours and the counts would no
// longer agree.
constexpr int kListed = 10000;
const QString kAdmin = QStringLiteral("bench_admin");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
std::unique_ptr<TfrmNowClinicRecord> g_page;
// Each benchmark leaves its p95 here under "list" or "bare" for the ratio that main prints; a
// skipped run leaves no entry.
std::map<std::string, double> g_p95;

// Only the first 300 characters of a failed statement are printed, enough to recognise the long
// inserts.
bool exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(kAdmin, false));
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
    return false;
}

// Works on its own copy, since it sorts. With 30 samples the index is size_t(28.5) = 28, the
// second largest value; one sample gives index 0, and no samples give 0.0.
double P95(std::vector<double> ms)
{
    if (ms.empty()) return 0.0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server) ||
        !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), kAdmin, &g_schema))
        return false;
    // One registration every eight seconds back from now (22 hours), and as
    // many from 26 hours back.
    const QString regs = QStringLiteral(
        "INSERT INTO temp_clinic_reg (register_id, outpatient_no, patient_id, division_code, division_name, "
        "doctor_code, doctor_name, reg_time, reg_amount, reg_tag, accept_doctor, operator_code, is_back_no, "
        "back_no_time, is_pay, is_up, payment, receivable_money, receivable_reg_money, receipt_number, "
        "institution_code, create_time, update_time, operator_name, in_type, visits_type, clinic_state, local_flag, "
        "institution_id) "
        "SELECT CONCAT('R%1-', seq), CONCAT('MZ%1-', seq), CONCAT('BR%1-', seq), 'NK', '内科', 'zhang', '张医生', "
        "NOW() - INTERVAL %2 HOUR - INTERVAL (seq * 8) SECOND, 0, 0, '张医生', 'zhang', seq % 7 = 0, "
        "'1899-12-30 00:00:00', 1, 0, '1', 15, 15, '0', 'C001', NOW(), NOW(), 'zhang', '线下就诊', '1', "
        "IF(seq % 5 = 0, 1, 2), '1', 'INST1' FROM seq_1_to_%3");
    // The patient and outpatient numbers are built by the same expressions as in the
    // registrations, so row 5 of batch T is BRT-5 and MZT-5 in both tables. The blank in "seq % 2"
    // matters: without it arg() would take %2 for a marker.
    const QString patients = QStringLiteral(
        "INSERT INTO temp_clinic_basic_info (basic_info_id, medical_no, patient_id, case_history_no, patient_name, "
        "sex, stature, weight, nation, id_number, native_place, birthday, home_address, home_phone, age, state, "
        "operator_code, operator_name, institution_code, institution_id, outpatient_no, create_time, update_time, "
        "py_code, wb_code, local_flag) "
        "SELECT CONCAT('B%1-', seq), '0', CONCAT('BR%1-', seq), '0', CONCAT('病人', seq), 1 + seq % 2, '170', '65', "
        "'汉族', CONCAT('3201011990', LPAD(seq, 8, '0')), '北京市东城区', '1990-03-07', "
        "'北京市,市辖区,东城区,朝阳门内大街一号院三号楼', '13800000000', '36', '1', 'zhang', '张医生', 'C001', "
        "'INST1', CONCAT('MZ%1-', seq), NOW(), NOW(), 'BR', 'GM', '1' FROM seq_1_to_%2");
    // The tag keeps the keys of the recent batch (T, from now) and the older one (O, from 26 hours
    // ago) apart, since both count from 1.
    for (const auto& [tag, hours] : {std::pair{"T", 0}, std::pair{"O", 26}}) {
        const QString t = QString::fromLatin1(tag);
        if (!exec(QString(regs).arg(t).arg(hours).arg(kListed)) || !exec(QString(patients).arg(t).arg(kListed)))
            return false;
    }
    // Refreshes the optimizer's statistics after the bulk inserts, so that plans rest on the
    // filled tables; a failure is only printed.
    for (const char* table : {"temp_clinic_reg", "temp_clinic_basic_info"})
        exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));

    // Institution and doctor repeat the literals of the inserted rows and have to be changed
    // together with them.
    RunConfig.InstitutionId = QStringLiteral("INST1");
    RunConfig.InstitutionCode = QStringLiteral("C001");
    RunConfig.NowDoctor_loginName = QStringLiteral("zhang");
    RunConfig.RunMode = 2;
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus()) return false;
    g_page = std::make_unique<TfrmNowClinicRecord>();
    // A fixed size keeps the painted area the same from run to run.
    g_page->resize(1280, 800);
    g_page->show(); // moves one day-old visit, lists once
    QCoreApplication::processEvents();
    // Equality checks both sides: every recent visit is listed and none of the older batch.
    return g_page->fdqry_clinic_cost->rowCount() == kListed;
}

// Also runs after a failed setUp, when page and data access may still be null; resetting them is
// then harmless. The page goes before the data access it reads through.
void tearDown()
{
    g_page.reset();
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, kAdmin);
}

// The page's list: statement, rows into the model, the grid repainted.
void BM_NowClinicList10k(benchmark::State& state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        // The library reports a mean over the iterations, so each pass is timed separately to get
        // a percentile. The row check comes after the sample is taken and does not count in it.
        QElapsedTimer t;
        t.start();
        g_page->btn_refClick();
        g_page->cxgrdTasks->viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (g_page->fdqry_clinic_cost->rowCount() != kListed) {
            state.SkipWithError("wrong number of rows");
            return;
        }
    }
    // One assignment fills both the reported counter and the entry that main reads.
    state.counters["p95_ms"] = g_p95["list"] = P95(ms);
}

// Baseline: the same statement read row by row, every value taken as text.
void BM_NowClinicListBareStatement10k(benchmark::State& state)
{
    // The statement comes from the same unit as the page's controller and is built once, outside
    // the measured loop.
    const nowclinic::TStatement s = nowclinic::ListStatement(false);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(s.sql, 0, s.params);
        if (!q) {
            state.SkipWithError("query failed");
            return;
        }
        int rows = 0;
        // The column count is read once per result. Each value is converted to text and passed to
        // DoNotOptimize, so the compiler cannot drop the reads.
        const int columns = q->record().count();
        while (q->next()) {
            for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(q->value(c).toString());
            ++rows;
        }
        // Closing the query belongs to the measured span, as the sample is taken after it.
        DataVisit()->CloseDataSet(q.get());
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rows != kListed) {
            state.SkipWithError("wrong number of rows");
            return;
        }
    }
    state.counters["p95_ms"] = g_p95["bare"] = P95(ms);
}

// A fixed 30 iterations gives both percentiles the same number of samples.
BENCHMARK(BM_NowClinicList10k)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NowClinicListBareStatement10k)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A failed set-up may already have created the schema, so tearDown runs on this path too.
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Both entries exist only if both benchmarks ran to their end, so a filter that picks one
    // prints no ratio. For example, 60 ms against 40 ms prints 1.50.
    if (g_p95.count("list") && g_p95.count("bare"))
        std::printf("list of 10 000 visits: p95 %.1f ms (target: at most 100 ms), bare statement p95 %.1f ms, "
                    "ratio %.2f (target: at most 2)\n",
                    g_p95["list"], g_p95["bare"], g_p95["bare"] > 0 ? g_p95["list"] / g_p95["bare"] : 0.0);
    // The page is a widget and must be gone before app is destroyed.
    tearDown();
    return 0;
}
