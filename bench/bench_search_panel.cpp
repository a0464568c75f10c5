// The drop-down search panel: one keystroke in its filter (filter, grid
// reset, repaint) over every region of the database script and over 30 000
// rows of a caller's statement, against the baseline of asking the server
// for the narrowed list on every keystroke. Target: p95 under 20 ms per
// keystroke (the counter p95_ms).
//
//   scripts/bench --benchmark_filter=Panel
#include "BenchDb.h"
#include "uDataVisit.h"
#include "uDictSearchPanel.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Must stay a multiple of 1000: setUp sends a statement only when a batch reaches 1000 values, so
// 30 000 rows make 30 full batches with nothing left over. Codes are padded to five digits, which
// covers 0 to 29999.
constexpr int kRows = 30000;

// What a user types and takes back while looking for a place or an item.
const char* const kKeystrokes[] = {"B", "BJ", "BJS", "BJ", "B", "", "G", "GD", "GDS", "GD", "G", "",
                                   "4", "44", "441", "4419", "441", "44", "4", "", "H", "HB", ""};

// The aliases give the region columns the same five names as bench_items, so one panel and one
// keystroke routine can serve both sources.
const QString kRegions = QStringLiteral(
    "SELECT region_id AS dict_id, region_addr AS dict_name, region_code AS dict_code, addr_pycode AS py_code, "
    "addr_wbcode AS wb_code FROM tb_dict_region");
// Ends without a WHERE clause because the server baseline appends its own to this text.
const QString kItems =
    QStringLiteral("SELECT dict_id, dict_name, dict_code, py_code, wb_code FROM bench_items");

// setUp fills these four, the benchmarks share them and tearDown releases them. g_panel is a plain
// pointer because g_form, its Qt parent, deletes it.
QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
std::unique_ptr<QWidget> g_form;
TDictSearchPanel* g_panel = nullptr;

// The fallback applies only when the variable is not set; one that is set but empty gives an empty
// string.
QString env(const char* name, const char* fallback = "")
{
    return qEnvironmentVariable(name, QString::fromLatin1(fallback));
}

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// A fresh schema with the clinic script (its regions) and 30 000 items.
bool setUp()
{
    // The port has no fallback, so its absence ends the set-up before a connection is opened or a
    // schema created.
    if (env("CLINIC_TEST_MYSQL_PORT").isEmpty()) {
        std::fprintf(stderr, "no scratch MariaDB: run scripts/bench\n");
        return false;
    }
    QFile script(QStringLiteral(CLINIC_DB_SCRIPT));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no database script\n");
        return false;
    }
    // Twelve random hex digits keep the schemas of separate runs apart. Id128 has no braces or
    // hyphens, so the name can stand unquoted in the SQL.
    g_schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
    db.setHostName(env("CLINIC_TEST_MYSQL_HOST", "127.0.0.1"));
    db.setPort(env("CLINIC_TEST_MYSQL_PORT").toInt());
    db.setUserName(env("CLINIC_TEST_MYSQL_USER", "root"));
    db.setPassword(env("CLINIC_TEST_MYSQL_PASSWORD"));
    // USE affects this connection only; the script and the inserts name their tables without a
    // schema and rely on it. The data layer gets the schema name separately below.
    if (!db.open() || !exec(db, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(g_schema)) ||
        !exec(db, QStringLiteral("USE %1").arg(g_schema)))
        return false;
    if (!bench::RunScript(db, QString::fromUtf8(script.readAll())))
        return false;
    if (!exec(db, QStringLiteral("CREATE TABLE bench_items (dict_id varchar(64) PRIMARY KEY, dict_code varchar(32), "
                                 "dict_name varchar(64), py_code varchar(32), wb_code varchar(32)) CHARACTER SET utf8mb4")))
        return false;
    const std::vector<bench::GeneratedName> names = bench::GeneratedNames(kRows);
    QStringList values;
    for (int i = 0; i < kRows; ++i) {
        const bench::GeneratedName& g = names[i];
        // Row 42 gets the code '00042'. The three texts go in with one arg call, so a percent sign
        // in a name would not be taken for a placeholder. They are not escaped, so generated names
        // must contain no quote.
        values << QStringLiteral("('%1','%2','%3','%4','%5')")
                      .arg(QUuid::createUuid().toString(QUuid::Id128).toUpper())
                      .arg(i, 5, 10, QChar('0'))
                      .arg(g.name, g.py, g.wb);
        if (values.size() == 1000) {
            if (!exec(db, QStringLiteral("INSERT INTO bench_items VALUES ") + values.join(',')))
                return false;
            values.clear();
        }
    }
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), db.hostName(), QString::number(db.port()), g_schema,
                                        db.userName(), db.password(), QStringLiteral("MySQL_Pooled"));
    // g_dv keeps the ownership and must outlive whatever uses the registered pointer.
    SetDataVisit(g_dv.get());
    g_form = std::make_unique<QWidget>();
    g_form->resize(600, 700);
    auto* l = new QVBoxLayout(g_form.get());
    auto* edit = new QLineEdit(g_form.get());
    // keystrokes() passes this same name to ShowSqlPanel; the two must stay equal.
    edit->setObjectName(QStringLiteral("edt_native_place"));
    l->addWidget(edit);
    l->addStretch(1);
    g_panel = new TDictSearchPanel(g_form.get());
    g_form->show();
    QCoreApplication::processEvents();
    return true;
}

// The widgets go before the data layer they were working with, and the schema is dropped last.
void tearDown()
{
    g_form.reset();
    SetDataVisit(nullptr);
    g_dv.reset();
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_admin"));
    exec(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_schema));
    db.close();
}

// One keystroke per iteration; the p95 of the keystrokes goes into a counter.
void keystrokes(benchmark::State& state, const QString& sql)
{
    // The statement is opened before the clock starts, so the first load of the rows is not part
    // of a keystroke.
    g_panel->ShowSqlPanel(QStringLiteral("edt_native_place"), sql);
    QCoreApplication::processEvents();
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // QLineEdit signals a change only if the text differs. Neighbours in the key list always
        // differ, also where the last entry, an empty text, wraps round to "B", so no iteration is
        // a no-op.
        g_panel->edt1->setText(QString::fromLatin1(kKeystrokes[i++ % std::size(kKeystrokes)]));
        // repaint() draws at once, while update() would queue the painting and leave it outside
        // the measured time.
        g_panel->cxgrdbtblvw2->viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["rows"] = g_panel->fdqry1->LoadedRowCount();
    // The index is cut to a whole number: 30 samples give 28.5, so index 28, the 29th smallest
    // time.
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void BM_PanelKeystrokeRegions(benchmark::State& state) { keystrokes(state, kRegions); }
void BM_PanelKeystroke30kRows(benchmark::State& state) { keystrokes(state, kItems); }

// Baseline: the server narrows the 30 000 rows on every keystroke.
void BM_ServerLikePerKeystroke30kRows(benchmark::State& state)
{
    const QString sql = kItems + QStringLiteral(" WHERE dict_code LIKE ? OR dict_name LIKE ? OR py_code LIKE ? "
                                                "OR wb_code LIKE ?");
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QString typed = QString::fromLatin1(kKeystrokes[i++ % std::size(kKeystrokes)]);
        // An empty keystroke becomes "%%", which matches every text, so clearing the filter makes
        // the server return the full list.
        const QString pattern = QStringLiteral("%") + typed + QStringLiteral("%");
        TQuery q;
        if (!g_dv->ShowQuery(&q, sql, {pattern, pattern, pattern, pattern})) {
            state.SkipWithError("query failed");
            break;
        }
        // The answer goes into the panel's own list and grid, so the baseline also pays for
        // filling and painting, not just for the query.
        g_panel->fdqry1->Load(q.Query());
        g_panel->cxgrdbtblvw2->viewport()->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

BENCHMARK(BM_PanelKeystrokeRegions)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PanelKeystroke30kRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ServerLikePerKeystroke30kRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen in the QApplication constructor, so this has to come first. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs while app still exists, since the form has to be destroyed before the application
    // object.
    tearDown();
    return 0;
}
