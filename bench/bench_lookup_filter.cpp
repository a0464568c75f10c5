// The general lookup dialog's filter over 30 000 rows: one keystroke in the
// search box (filter, list reset, repaint) against the baseline of asking the
// server for the narrowed list on every keystroke (four LIKE tests, the rows
// loaded into the same list). Target: under 20 ms per keystroke.
//
//   scripts/bench            (starts the scratch servers, runs, stops them)
#include "BenchDb.h"
#include "uDataVisit.h"
#include "ufrm_dict_retrieval_general.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// This has to stay a multiple of 1000, because setUp sends rows only when a batch is full; a
// remainder would never reach the table and the row count check there would fail.
constexpr int kRows = 30000;

// What a user types and takes back while looking for an item.
const char* const kKeystrokes[] = {"G", "GM", "GML", "GM", "G", "", "A", "AM", "AMX", "AM", "A", "",
                                   "D1", "D12", "D123", "D12", "D1", "", "X", "XT", "X", ""};

// It has no WHERE clause, so the baseline can append its own; the dialog runs it as it stands.
const QString kSql = QStringLiteral("select js_id, js_code, js_name, py, wb, unit from bench_dict");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
std::unique_ptr<Tfrm_dict_retrieval_general> g_dlg;

// The fallback applies only when the variable is unset; one that is set but empty comes back
// empty.
QString env(const char* name, const char* fallback = "")
{
    return qEnvironmentVariable(name, QString::fromLatin1(fallback));
}

// The connection is registered under a fixed name, by which tearDown finds it again to drop the
// schema.
QSqlDatabase adminConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
    db.setHostName(env("CLINIC_TEST_MYSQL_HOST", "127.0.0.1"));
    db.setPort(env("CLINIC_TEST_MYSQL_PORT").toInt());
    db.setUserName(env("CLINIC_TEST_MYSQL_USER", "root"));
    db.setPassword(env("CLINIC_TEST_MYSQL_PASSWORD"));
    return db;
}

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// A fresh schema with 30 000 catalogue rows of generated names and initials.
bool setUp()
{
    // The port variable stands for a running scratch server; without it setUp stops before
    // anything has been created.
    if (env("CLINIC_TEST_MYSQL_PORT").isEmpty()) {
        std::fprintf(stderr, "no scratch MariaDB: run scripts/bench\n");
        return false;
    }
    // Id128 gives 32 hex digits without braces or dashes, so the name is 6 + 12 = 18 characters,
    // needs no quoting in SQL and differs from run to run.
    g_schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QSqlDatabase db = adminConnection();
    if (!db.open() || !exec(db, QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(g_schema)) ||
        !exec(db, QStringLiteral("USE %1").arg(g_schema)) ||
        !exec(db, QStringLiteral("CREATE TABLE bench_dict (js_id varchar(64) PRIMARY KEY, js_code varchar(32), "
                                 "js_name varchar(64), py varchar(32), wb varchar(32), unit varchar(16)) "
                                 "CHARACTER SET utf8mb4")))
        return false;
    const std::vector<bench::GeneratedName> names = bench::GeneratedNames(kRows);
    QStringList values;
    for (int i = 0; i < kRows; ++i) {
        // Row 7 gets the code D00007. Five digits hold every i below 30 000, and the pattern
        // %D123% finds the hundred codes D12300 to D12399. The last arg call fills three markers
        // in one pass, so a percent sign inside a name could not be taken for a marker.
        const bench::GeneratedName& g = names[i];
        values << QStringLiteral("('%1','D%2','%3','%4','%5','盒')")
                      .arg(QUuid::createUuid().toString(QUuid::Id128).toUpper())
                      .arg(i, 5, 10, QChar('0'))
                      .arg(g.name, g.py, g.wb);
        if (values.size() == 1000) {
            if (!exec(db, QStringLiteral("INSERT INTO bench_dict VALUES ") + values.join(',')))
                return false;
            values.clear();
        }
    }
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), db.hostName(), QString::number(db.port()), g_schema,
                                        db.userName(), db.password(), QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    g_dlg = std::make_unique<Tfrm_dict_retrieval_general>();
    g_dlg->dict_sqlstr = kSql;
    g_dlg->show();
    QCoreApplication::processEvents();
    // Timing a partly loaded list would flatter the filter, so a wrong count ends the run here.
    if (g_dlg->fdqry_dict_diagnose->LoadedRowCount() != kRows) {
        std::fprintf(stderr, "the list holds %d rows\n", g_dlg->fdqry_dict_diagnose->LoadedRowCount());
        return false;
    }
    return true;
}

// The dialog goes first, while the data access it used still exists; the global pointer is cleared
// before its object is destroyed, so it never dangles.
void tearDown()
{
    g_dlg.reset();
    SetDataVisit(nullptr);
    g_dv.reset();
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_admin"));
    exec(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_schema));
    db.close();
}

// One keystroke in the search box: the filter over the fetched rows, the
// list reset and its repaint.
void BM_LookupKeystroke(benchmark::State& state)
{
    size_t i = 0;
    qint64 shown = 0;
    for (auto _ : state) {
        // Neighbouring entries differ, also where the table wraps from "" to "G", so every step
        // after the first really changes the text.
        g_dlg->edt_js->setText(QString::fromLatin1(kKeystrokes[i++ % std::size(kKeystrokes)]));
        // repaint() paints at once, whereas update() would only queue the work outside the
        // measured step.
        g_dlg->cxgrdbtblvwTasks->viewport()->repaint();
        shown += g_dlg->fdqry_dict_diagnose->rowCount();
    }
    // kAvgIterations divides the sum by the iterations, giving the mean number of rows left per
    // keystroke.
    state.counters["rows_shown"] = benchmark::Counter(double(shown), benchmark::Counter::kAvgIterations);
}

// Baseline: the server narrows the list on every keystroke.
void BM_ServerLikePerKeystroke(benchmark::State& state)
{
    // Four placeholders take the same pattern. An empty box yields "%%", which matches any
    // non-null text, so those steps fetch the full list again.
    const QString sql = kSql + QStringLiteral(" where js_code like ? or js_name like ? or py like ? or wb like ?");
    size_t i = 0;
    for (auto _ : state) {
        const QString pattern = QStringLiteral("%") + QString::fromLatin1(kKeystrokes[i++ % std::size(kKeystrokes)]) +
                                QStringLiteral("%");
        TQuery q;
        if (!g_dv->ShowQuery(&q, sql, {pattern, pattern, pattern, pattern})) {
            state.SkipWithError("query failed");
            break;
        }
        g_dlg->fdqry_dict_diagnose->Load(q.Query());
        g_dlg->cxgrdbtblvwTasks->viewport()->repaint();
    }
}

// Benchmarks run in this order. The baseline loads narrowed lists into the shared dialog, so the
// filter has to be measured first, on all rows.
BENCHMARK(BM_LookupKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ServerLikePerKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first; a
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The dialog is a widget held in a global, so it must be destroyed here, before app goes out
    // of scope.
    tearDown();
    return 0;
}
