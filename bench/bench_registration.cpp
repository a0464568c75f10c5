// The registration page and the returning patient's lookup, against a real
// server:
// - the list of one day with 10 000 registrations (and 10 000 of the day
//   before, which it leaves out): the page's query, its rows and a repaint
//   of the grid, against the bare statement read row by row in the same run.
//   Target: p95 at most 100 ms (counter p95_ms);
// - QueryNewestBasicInfo with 500 000 patient rows in the history table (100 000
//   patients of five visits) and 20 000 in the current one, with the index on
//   the identity number and, in the same run, without it. Target: p95 at most
//   20 ms with the index.
//
//   scripts/bench --benchmark_filter=Reg
#include "BenchDb.h"
#include "commfun.h"
#include "uClincRegController.h"
#include "uDataVisit.h"
#include "uRunConfigEntity.h"
#include "ufrmClincReg.h"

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

constexpr int kDayRegistrations = 10000;
constexpr int kHistoryRows = 500000;
constexpr int kHistoryPatients = 100000;
const QString kAdmin = QStringLiteral("bench_admin");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
std::unique_ptr<TfrmClincReg> g_page;
std::map<std::string, double> g_p95;

// Identity number of history patient p (0 <= p < kHistoryPatients): 18
// characters, unique per patient.
QString IdNumber(int p) { return QStringLiteral("1101011990%1").arg(p, 8, 10, QChar(u'0')); }

bool exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(kAdmin, false));
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
    return false;
}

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
    // Registrations of today (one every eight seconds from 00:00:00) and of
    // yesterday, each with its patient row of the current visit tables.
    const QString regs = QStringLiteral(
        "INSERT INTO temp_clinic_reg (register_id, outpatient_no, patient_id, division_code, division_name, "
        "doctor_code, doctor_name, reg_time, reg_amount, reg_tag, accept_doctor, operator_code, is_back_no, "
        "back_no_time, is_pay, is_up, payment, receivable_money, receivable_reg_money, receipt_number, "
        "institution_code, create_time, update_time, operator_name, in_type, visits_type, clinic_state, local_flag, "
        "institution_id) "
        "SELECT CONCAT('R%1-', seq), CONCAT('MZ%1-', seq), CONCAT('BR%1-', seq), 'NK', '内科', 'zhang', '张医生', "
        "%2 + INTERVAL (seq * 8) SECOND, 0, 0, '张医生', 'zhang', seq % 7 = 0, '1899-12-30 00:00:00', 1, 0, '1', 15, "
        "15, '0', 'C001', NOW(), NOW(), 'zhang', '线下就诊', '1', IF(seq % 5 = 0, 1, 2), '1', 'INST1' "
        "FROM seq_1_to_%3");
    const QString patients = QStringLiteral(
        "INSERT INTO temp_clinic_basic_info (basic_info_id, medical_no, patient_id, case_history_no, patient_name, "
        "sex, stature, weight, nation, id_number, native_place, birthday, home_address, home_phone, age, state, "
        "operator_code, operator_name, institution_code, institution_id, outpatient_no, create_time, update_time, "
        "py_code, wb_code, local_flag) "
        "SELECT CONCAT('B%1-', seq), '0', CONCAT('BR%1-', seq), '0', CONCAT('病人', seq), 1 + seq % 2, '170', '65', "
        "'汉族', CONCAT('3201011990', LPAD(seq, 8, '0')), '北京市东城区', '1990-03-07', "
        "'北京市,市辖区,东城区,一号', '13800000000', '36', '1', 'zhang', '张医生', 'C001', 'INST1', "
        "CONCAT('MZ%1-', seq), %2, %2, 'BR', 'GM', '1' FROM seq_1_to_%3");
    for (const auto& [tag, day] : {std::pair{"T", "CURDATE()"}, std::pair{"Y", "CURDATE() - INTERVAL 1 DAY"}}) {
        const QString t = QString::fromLatin1(tag);
        const QString d = QString::fromLatin1(day);
        if (!exec(QString(regs).arg(t, d).arg(kDayRegistrations)) ||
            !exec(QString(patients).arg(t, d).arg(kDayRegistrations)))
            return false;
    }
    // The history: five visits of each patient, a day apart; the fifth was
    // updated later, the others never (their create time counts).
    if (!exec(QStringLiteral(
            "INSERT INTO tb_clinic_basic_info (basic_info_id, medical_no, patient_id, case_history_no, patient_name, "
            "sex, stature, weight, nation, id_number, native_place, birthday, home_address, home_phone, age, state, "
            "operator_code, operator_name, institution_code, institution_id, outpatient_no, create_time, update_time, "
            "py_code, wb_code, local_flag) "
            "SELECT CONCAT('H', seq), '0', CONCAT('BRH', seq), '0', CONCAT('历史', seq DIV 5, '-', seq MOD 5), "
            "1 + seq MOD 2, '170', '65', '汉族', CONCAT('1101011990', LPAD(seq DIV 5, 8, '0')), '北京市东城区', "
            "'1990-03-07', '北京市,市辖区,东城区,一号', '13800000000', '36', '1', 'zhang', '张医生', 'C001', 'INST1', "
            "CONCAT('MZH', seq), '2025-01-01 00:00:00' + INTERVAL (seq MOD 5) DAY, "
            "IF(seq MOD 5 = 4, '2025-03-01 00:00:00', NULL), 'LS', 'DI', '1' FROM seq_0_to_%1")
                  .arg(kHistoryRows - 1)))
        return false;
    for (const char* table : {"temp_clinic_reg", "temp_clinic_basic_info", "tb_clinic_basic_info"})
        exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));

    RunConfig.InstitutionId = QStringLiteral("INST1");
    RunConfig.InstitutionCode = QStringLiteral("C001");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus()) return false;
    g_page = std::make_unique<TfrmClincReg>();
    g_page->resize(1280, 800);
    g_page->show();   // lists today's registrations once
    QCoreApplication::processEvents();
    return g_page->fdqry_ClincReg->rowCount() == kDayRegistrations;
}

void tearDown()
{
    g_page.reset();
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, kAdmin);
}

// The page's 查询 of today: statement, rows into the list, the grid repainted.
void BM_RegListFill10k(benchmark::State& state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        g_page->btn_findClick();
        g_page->cxgrdTasks->viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (g_page->fdqry_ClincReg->rowCount() != kDayRegistrations) {
            state.SkipWithError("wrong number of rows");
            return;
        }
    }
    state.counters["rows"] = g_page->fdqry_ClincReg->rowCount();
    state.counters["p95_ms"] = g_p95["list"] = P95(ms);
}

// Baseline: the list's statement read row by row, every value taken as text.
void BM_RegListBareStatement10k(benchmark::State& state)
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString sql = QStringLiteral(
        "SELECT b.patient_name, b.id_number, b.birthday, b.sex, b.age, r.division_name, r.clinic_state, "
        "r.accept_doctor, r.is_back_no, r.outpatient_no, b.basic_info_id, r.patient_id, r.register_id "
        "FROM temp_clinic_reg r "
        "LEFT JOIN temp_clinic_basic_info b ON b.patient_id = r.patient_id "
        "WHERE r.reg_tag = 0 AND r.reg_time BETWEEN ? AND ? ORDER BY r.reg_time DESC");
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<TQuery> q =
            DataVisit()->OpenQuery(sql, 0, {day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59")});
        if (!q) {
            state.SkipWithError("query failed");
            return;
        }
        int rows = 0;
        while (q->next()) {
            for (int c = 0; c < 13; ++c) benchmark::DoNotOptimize(q->value(c).toString());
            ++rows;
        }
        DataVisit()->CloseDataSet(q.get());
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (rows != kDayRegistrations) {
            state.SkipWithError("wrong number of rows");
            return;
        }
    }
    state.counters["p95_ms"] = g_p95["bare"] = P95(ms);
}

// Patients looked up in a scattered order; each answer is the patient's
// newest row (the fifth visit, updated last).
void newest(benchmark::State& state, const char* key)
{
    std::vector<double> ms;
    int p = 1;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto e = TClincRegController::QueryNewestBasicInfo(IdNumber(p), QString());
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!e || e->id_number != IdNumber(p) || !e->patient_name.endsWith(QStringLiteral("-4"))) {
            state.SkipWithError("wrong row");
            return;
        }
        p = (p + 7919) % kHistoryPatients;
    }
    state.counters["p95_ms"] = g_p95[key] = P95(ms);
}

void BM_RegQueryNewestBasicInfoIndexed(benchmark::State& state) { newest(state, "indexed"); }

// The same without the index on the identity number (restored afterwards).
void BM_RegQueryNewestBasicInfoNoIndex(benchmark::State& state)
{
    for (const char* table : {"temp_clinic_basic_info", "tb_clinic_basic_info"})
        if (!exec(QStringLiteral("ALTER TABLE %1 DROP INDEX idx_temp_basic_idnum").arg(QLatin1String(table)))) {
            state.SkipWithError("index not dropped");
            return;
        }
    newest(state, "unindexed");
    for (const char* table : {"temp_clinic_basic_info", "tb_clinic_basic_info"})
        exec(QStringLiteral("ALTER TABLE %1 ADD INDEX idx_temp_basic_idnum (id_number, update_time)")
                 .arg(QLatin1String(table)));
}

BENCHMARK(BM_RegListFill10k)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegListBareStatement10k)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegQueryNewestBasicInfoIndexed)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegQueryNewestBasicInfoNoIndex)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (g_p95.count("list"))
        std::printf("list of 10 000 registrations: p95 %.1f ms (target: at most 100 ms)%s\n", g_p95["list"],
                    g_p95.count("bare") ? qPrintable(QStringLiteral(", bare statement p95 %1 ms")
                                                         .arg(g_p95["bare"], 0, 'f', 1))
                                        : "");
    if (g_p95.count("indexed"))
        std::printf("QueryNewestBasicInfo over %d history rows: p95 %.2f ms with the index (target: at most 20 ms)%s\n",
                    kHistoryRows, g_p95["indexed"],
                    g_p95.count("unindexed")
                        ? qPrintable(QStringLiteral(", %1 ms without it").arg(g_p95["unindexed"], 0, 'f', 1))
                        : "");
    tearDown();
    return 0;
}
