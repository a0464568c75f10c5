// The catalogue page of Western and patent drugs over 100 000 drugs:
//   - the find panel under the grid, one keystroke at a time (a name typed
//     and erased again), p95 per keystroke;
//   - loading the list into the page (the service's statement of the shown
//     columns and the grid filled) against the bare select of those columns
//     read row by row, in the same run.
// Prints the ratio of the list load.
//
//   scripts/bench --benchmark_filter=Catalogue
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDrugService.h"
#include "uRunConfigEntity.h"
#include "ufrmDrug.h"

#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include "uDrugListModel.h"
#include <QSqlQuery>

#include <cstdio>
#include <memory>

namespace {

// Also the row count that the list load and the bare select must reach to count as complete.
constexpr int kDrugs = 100000;
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
// Built after the data layer is registered and destroyed before it. As a widget it also needs a
// living QApplication.
std::unique_ptr<TfrmDrug> g_page;

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
        const auto names = bench::GeneratedNames(kDrugs);
        QStringList values;
        for (int i = 0; i < kDrugs; ++i) {
            // The first arg fills every %1, so i gives the id, the code and the age in minutes:
            // drug 0 is the newest. Every third drug, starting with 0, is a patent medicine of
            // type 2 and the rest are type 1.
            values << QStringLiteral("('D%1', 'XY%1', '%2', '%3', '%4', '0.25g*24粒', '演示制药有限公司第%5分厂', '%6', '%7', 1, 1, "
                                     "'%8', NOW() - INTERVAL %1 MINUTE, NOW())")
                          .arg(i)
                          .arg(names[i].name, names[i].py, names[i].wb)
                          .arg(i % 97)
                          .arg(i % 3 ? QStringLiteral("1") : QStringLiteral("2"), i % 3 ? QStringLiteral("西药") : QStringLiteral("中成药"), kInst);
            // Sends the rows in batches of 2000, which makes 50 statements for 100000 drugs. The
            // second condition flushes a last, shorter batch should kDrugs stop being a multiple
            // of 2000.
            if (values.size() == 2000 || i == kDrugs - 1) {
                if (!q.exec(QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, py_code, wb_code, "
                                           "specification, drug_manufacture, type_code, type_name, is_usable, is_edit, "
                                           "institution_id, create_time, update_time) VALUES ")
                            + values.join(u','))) {
                    // Shows only the start of the statement, which can hold 2000 rows of values.
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastQuery().left(200)));
                    return false;
                }
                values.clear();
            }
        }
        q.exec(QStringLiteral("ANALYZE TABLE tb_dict_drug"));
    }
    RunConfig.InstitutionId = kInst;
    RunConfig.InstitutionCode = QStringLiteral("C001");
    RunConfig.DBServerId = NewGUIDStr();
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus())
        return false;
    // Comes last, so the page is constructed only once the connection has been checked.
    g_page = std::make_unique<TfrmDrug>();
    return true;
}

// Takes things down in the reverse order of setUp: the page, the shared pointer, the data layer,
// then the schema.
void tearDown()
{
    g_page.reset();
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

void BM_CatalogueListLoad(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration repeats the page's whole load, and the row count afterwards shows that
        // the grid was filled completely.
        g_page->init();
        if (g_page->fdqry_view->totalRows() != kDrugs)
            state.SkipWithError("the list is incomplete");
    }
}

void BM_CatalogueBareSelect(benchmark::State& state)
{
    // Takes its columns from the service, so the baseline follows any change to the list. The
    // drug_id settles the order of rows with equal create_time.
    const QString sql = QStringLiteral("SELECT %1 FROM tb_dict_drug WHERE institution_id = ? AND type_code IN ('1', '2') "
                                       "ORDER BY create_time DESC, drug_id")
                            .arg(TDrugService::ListColumns().join(QStringLiteral(", ")));
    for (auto _ : state) {
        QSqlQuery q(g_dv->GetLongConnection());
        q.prepare(sql);
        q.addBindValue(kInst);
        q.exec();
        int rows = 0;
        const int columns = TDrugService::ListColumns().size();
        while (q.next()) {
            // Converts every value to text and keeps the compiler from discarding the reads, so
            // the baseline pays for fetching the data.
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
            ++rows;
        }
        if (rows != kDrugs)
            state.SkipWithError("the select is incomplete");
    }
}

// Names typed and erased again in the find panel, keystroke by keystroke.
void BM_CatalogueFindKeystroke(benchmark::State& state)
{
    // With a filter that skips the list load, the grid is still empty here. Loading it before the
    // keystrokes start keeps that cost out of their times.
    if (g_page->fdqry_view->totalRows() != kDrugs)
        g_page->init();
    // Eleven names, each typed and erased: every name starts a scan of all rows.
    QStringList steps;
    for (const QString& word : {QStringLiteral("阿莫西林胶"), QStringLiteral("头孢克肟分"), QStringLiteral("维生素片注"),
                                QStringLiteral("复方甘草口"), QStringLiteral("布洛芬缓释"), QStringLiteral("板蓝根清热"),
                                QStringLiteral("盐酸二甲双"), QStringLiteral("硝苯地平控"), QStringLiteral("葡萄糖氯化"),
                                QStringLiteral("感冒灵颗粒"), QStringLiteral("氨溴索注射")}) {
        // A five-character name gives prefixes of 1 to 5 characters, then 4 down to 0, which is
        // ten steps ending in an empty find box.
        for (int i = 1; i <= word.size(); ++i)
            steps << word.left(i);
        for (int i = word.size() - 1; i >= 0; --i)
            steps << word.left(i);
    }
    // The index wraps around the steps, so a longer run starts again at the first name.
    bench::TimeKeystrokes(state, [&](size_t i) { g_page->edt_find->setText(steps[int(i % steps.size())]); });
}

BENCHMARK(BM_CatalogueListLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueBareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);
// Eleven names of ten steps make 110, one full pass; adding a name calls for a higher count.
BENCHMARK(BM_CatalogueFindKeystroke)->Unit(benchmark::kMillisecond)->Iterations(110);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // With a filter that runs only one of the two there is no ratio to print, and at() would throw
    // on the missing name.
    if (t.count("BM_CatalogueListLoad") && t.count("BM_CatalogueBareSelect"))
        std::printf("list load / bare select of its columns = %.2f (target <= 1.5)\n",
                    t.at("BM_CatalogueListLoad") / t.at("BM_CatalogueBareSelect"));
    benchmark::Shutdown();
    // Destroys the page while the QApplication still exists; left to the global's destructor, the
    // widget would outlive it.
    tearDown();
    return 0;
}
