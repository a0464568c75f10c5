// The diagnosis lookup of the visit's case-history page over 30 000
// synthetic ICD rows (no package ships Chinese ICD-10 names): opening the
// lookup dialog on the page's statement (query, rows loaded, first paint)
// against the bare SELECT of the same rows read by the client, and one
// keystroke in its search box. Targets: opening within 2x the bare SELECT;
// a keystroke p95 under 20 ms (the counter p95_ms).
//
//   scripts/bench --benchmark_filter=Icd
#include "BenchDb.h"
#include "uDataVisit.h"
#include "uOutpatientsController.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 30000;
const QString kAdmin = QStringLiteral("bench_admin");

// What a doctor types and takes back while looking for a diagnosis.
const char* const kKeystrokes[] = {"G", "GM", "GML", "GM", "G", "", "J", "J0", "J06", "J0", "J", "",
                                   "A", "AB", "ABC", "AB", "A", "", "K2", "K29", "K2", ""};

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

// A clinic schema with 30 000 Western ICD rows: codes "A00.000" on, names
// and initials generated.
bool setUp()
{
    bench::ScratchServer s;
    if (!bench::ScratchServerFromEnv(&s) || !bench::CreateClinicSchema(s, QStringLiteral(CLINIC_DB_SCRIPT), kAdmin, &g_schema))
        return false;
    QSqlDatabase db = QSqlDatabase::database(kAdmin, false);
    const std::vector<bench::GeneratedName> names = bench::GeneratedNames(kRows);
    QStringList values;
    for (int i = 0; i < kRows; ++i) {
        const bench::GeneratedName& g = names[size_t(i)];
        values << QStringLiteral("('ICD%1','%2%3.%4','%5','%6','%7',1,'0')")
                      .arg(i)
                      .arg(QChar(u'A' + i % 26))
                      .arg(i / 26 % 100, 2, 10, QChar(u'0'))
                      .arg(i % 1000, 3, 10, QChar(u'0'))
                      .arg(g.name, g.py, g.wb);
        if (values.size() == 1000 || i == kRows - 1) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("INSERT INTO tb_dict_icd (diagnose_id, icd_code10, icd_name, py_code, wb_code, "
                                       "icd_type, institution_code) VALUES ") + values.join(u','))) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return false;
            }
            values.clear();
        }
    }
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), s.host, s.port, g_schema, s.user, s.password,
                                        QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return true;
}

void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, kAdmin);
}

std::unique_ptr<Tfrm_dict_retrieval_general> lookup()
{
    auto dlg = std::make_unique<Tfrm_dict_retrieval_general>();
    dlg->lbl_title->setText(QStringLiteral("疾病诊断查询"));
    dlg->dict_sqlstr = TOutpatientsController::IcdListSql();
    dlg->dict_params = {1};
    return dlg;
}

// Opening the lookup as the page opens it: query, rows into the list, first paint.
void BM_IcdLookupOpen(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto dlg = lookup();
        dlg->show();
        dlg->cxgrdbtblvwTasks->viewport()->repaint();
        rows = dlg->fdqry_dict_diagnose->LoadedRowCount();
        state.PauseTiming();
        dlg.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    if (rows != kRows) state.SkipWithError("the list does not hold every row");
}

// Baseline: the bare SELECT of the same rows, every value read by the client.
void BM_IcdBareSelect(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        TQuery q;
        if (!g_dv->ShowQuery(&q, TOutpatientsController::IcdListSql(), {1})) {
            state.SkipWithError("query failed");
            break;
        }
        rows = 0;
        while (q.next()) {
            for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    state.counters["rows"] = rows;
}

// One keystroke in the open lookup's search box (filter, list reset, repaint).
void BM_IcdLookupKeystroke(benchmark::State& state)
{
    auto dlg = lookup();
    dlg->show();
    QCoreApplication::processEvents();
    bench::TimeKeystrokes(state, [&dlg](size_t i) {
        dlg->edt_js->setText(QString::fromLatin1(kKeystrokes[i % std::size(kKeystrokes)]));
        dlg->cxgrdbtblvwTasks->viewport()->repaint();
    });
    state.counters["rows"] = dlg->fdqry_dict_diagnose->LoadedRowCount();
}

BENCHMARK(BM_IcdLookupOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IcdBareSelect)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IcdLookupKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        if (!g_schema.isEmpty()) bench::DropSchema(g_schema, kAdmin);
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.count("BM_IcdLookupOpen") && t.count("BM_IcdBareSelect") && t.at("BM_IcdBareSelect") > 0)
        std::printf("ICD lookup opening / bare SELECT of the rows = %.2f (target: at most 2.00)\n",
                    t.at("BM_IcdLookupOpen") / t.at("BM_IcdBareSelect"));
    benchmark::Shutdown();
    tearDown();
    return 0;
}
