// The cost of the change journal: a journaled write through ExecuteSQL (the
// statement, its journal row, one commit) against the bare prepared INSERT,
// autocommitted, on the same server. Reports the ratio of the two, the
// commands each write sends to the server and the requests (round trips)
// the data layer sends per write.
//
// Document numbers: GetSerialNo over 8 connections (its journal row in the
// same transaction) against the bare autocommitted UPDATE ... LAST_INSERT_ID
// loop over 8 connections; draws per second, duplicates.
//
//   scripts/bench            (starts the scratch servers, runs, stops them)
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDecimal.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// The count becomes part of the benchmark names, and main looks up its results under
// ".../iterations:10000". Change those strings together with this number, or the ratio is no
// longer printed.
constexpr int kRows = 10000;

struct Server {
    QString host, port, user, password;
};

// The port has no default: when it is empty, setUp takes it that no scratch server is running and
// stops.
Server server()
{
    return {qEnvironmentVariable("CLINIC_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")),
            qEnvironmentVariable("CLINIC_TEST_MYSQL_PORT"), qEnvironmentVariable("CLINIC_TEST_MYSQL_USER", QStringLiteral("root")),
            qEnvironmentVariable("CLINIC_TEST_MYSQL_PASSWORD")};
}

QString g_schema;
// Owns the data layer; SetDataVisit receives only the raw pointer, so that pointer has to be
// cleared before this one is reset.
std::unique_ptr<TDataVisit> g_dv;

// A fresh schema with the clinic script and the table written to.
bool setUp()
{
    const Server s = server();
    if (s.port.isEmpty()) {
        std::fprintf(stderr, "no scratch MariaDB: run scripts/bench\n");
        return false;
    }
    QFile f(QStringLiteral(CLINIC_DB_SCRIPT));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no database script at %s\n", CLINIC_DB_SCRIPT);
        return false;
    }
    // Id128 gives hex digits without braces or dashes, so the name can go unquoted into the SQL
    // texts built with it.
    g_schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    {
        // The handle ends with this block, but the connection stays open under its name: the
        // server counters, the journal count in main and the dropping of the schema use it later.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        db.setHostName(s.host);
        db.setPort(s.port.toInt());
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open()) return false;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(g_schema))) return false;
        // Makes the new schema current, so the unqualified table names below and in the script
        // land in it.
        q.exec(QStringLiteral("USE %1").arg(g_schema));
        if (!bench::RunScript(db, QString::fromUtf8(f.readAll()))) return false;
        // bench_counter serves the bare draw, starting at 0. The tb_sys_param row carries the code
        // that BM_GetSerialNo passes.
        if (!q.exec(QStringLiteral("CREATE TABLE bench_counter (code varchar(16) PRIMARY KEY, v bigint NOT NULL)"))
            || !q.exec(QStringLiteral("INSERT INTO bench_counter VALUES ('MZ', 0)"))
            || !q.exec(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value) VALUES ('MZ', 'MZ', '0')")))
            return false;
        // Three identical tables, one per insert benchmark, so each starts empty and none pays for
        // index growth caused by another.
        for (const char* t : {"bench_bare", "bench_journaled", "bench_plain"})
            if (!q.exec(QStringLiteral("CREATE TABLE %1 (id varchar(64) NOT NULL PRIMARY KEY, patient_name varchar(64), "
                                       "amount decimal(18,4), remark varchar(255), create_time datetime) DEFAULT CHARSET=utf8mb4")
                            .arg(QLatin1String(t))))
                return false;
    }
    RunConfig.InstitutionId = QStringLiteral("BENCHINST");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), s.host, s.port, g_schema, s.user, s.password,
                                        QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get()); // GetSerialNo draws through the process-wide DataVisit
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    // The process-wide pointer is cleared first, so it never refers to a destroyed object; the
    // schema goes last, once the data layer that used it is gone.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// Server command counters of the whole server (nothing else runs on it).
std::map<QString, double> serverCounters()
{
    static const QStringList names = QStringLiteral("Com_stmt_execute Com_stmt_reset Com_stmt_prepare Com_begin Com_commit "
                          "Com_insert Com_select Com_set_option Com_savepoint Questions").split(QLatin1Char(' '));
    return bench::ServerCounters(names, QStringLiteral("bench_admin"));
}

// Turns the counter differences since `before` into figures per iteration. A requestsBefore of 0
// means that the round trips are not reported.
void reportCommands(benchmark::State& state, const std::map<QString, double>& before, quint64 requestsBefore = 0)
{
    if (requestsBefore)
        state.counters["client_round_trips"] = double(DbRequestsSent() - requestsBefore) / double(state.iterations());
    const auto after = serverCounters();
    for (const auto& [name, value] : after) {
        // The cut-off hides one-time commands: over 10,000 iterations a difference of 10 or fewer
        // gives at most 0.001 and is left out, while a command sent once per write shows as about
        // 1.
        const double per = (value - before.at(name)) / double(state.iterations());
        if (per > 0.001) state.counters[name.toStdString()] = per;
    }
}

// The order follows the column list of the three INSERTs. A new GUID per row keeps the primary key
// unique, and the remark carries an apostrophe, a "#" and Chinese text, so the values are not
// plain ASCII. Building the row is timed in all three insert benchmarks alike.
TSqlParams rowValues(int i)
{
    return {NewGUIDStr(), QStringLiteral("患者%1").arg(i), QVariant::fromValue(TDecimal::fromRaw(123456 + i)),
            QStringLiteral("复诊，头痛三天 it's #%1").arg(i), QDateTime::currentDateTime()};
}

void BM_BarePreparedInsert(benchmark::State& state)
{
    QSqlDatabase db = g_dv->GetFnConnection();
    QSqlQuery q(db);
    // Prepared once before the loop, so an iteration only binds and executes.
    if (!q.prepare(QStringLiteral("INSERT INTO bench_bare (id, patient_name, amount, remark, create_time) VALUES (?, ?, ?, ?, ?)"))) {
        state.SkipWithError(qPrintable(q.lastError().text()));
        return;
    }
    // Read after the preparation, which keeps that one command out of the figures per write.
    const auto before = serverCounters();
    int i = 0;
    for (auto _ : state) {
        const TSqlParams v = rowValues(i++);
        for (int k = 0; k < v.size(); ++k) q.bindValue(k, SqlBindValue(v[k]));
        if (!q.exec()) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            break;
        }
    }
    reportCommands(state, before);
}

void BM_JournaledExecuteSQL(benchmark::State& state)
{
    const QString sql = QStringLiteral("INSERT INTO bench_journaled (id, patient_name, amount, remark, create_time) VALUES (?, ?, ?, ?, ?)");
    const auto before = serverCounters();
    // The added 1 keeps the value from being 0, which reportCommands would take as "do not
    // report". It lowers the printed round trips by only 1/10,000 per write.
    const quint64 requests = DbRequestsSent() + 1;
    int i = 0;
    for (auto _ : state) {
        // The two flags are what differs from BM_UnjournaledExecuteSQL, which passes false for
        // both. A result other than 1 ends the run as failed.
        if (g_dv->ExecuteSQL(sql, true, true, rowValues(i++)) != 1) {
            state.SkipWithError("ExecuteSQL failed");
            break;
        }
    }
    reportCommands(state, before, requests);
}

// The same through ExecuteSQL without the journal (still in a transaction of
// its own): shows what the journal row itself costs.
void BM_UnjournaledExecuteSQL(benchmark::State& state)
{
    const QString sql = QStringLiteral("INSERT INTO bench_plain (id, patient_name, amount, remark, create_time) VALUES (?, ?, ?, ?, ?)");
    const auto before = serverCounters();
    int i = 0;
    for (auto _ : state) {
        if (g_dv->ExecuteSQL(sql, false, false, rowValues(i++)) != 1) {
            state.SkipWithError("ExecuteSQL failed");
            break;
        }
    }
    reportCommands(state, before);
}

// ---- Document numbers ------------------------------------------------------

constexpr int kDrawThreads = 8;
// Applies to each thread: 8 threads of 400 iterations make 3,200 draws per benchmark.
constexpr int kDrawsPerThread = 400;

// Guards g_drawn and g_duplicates, which the drawing threads share.
QMutex g_drawnLock;
QSet<QString> g_drawn;
int g_duplicates = 0;

void BM_GetSerialNo(benchmark::State& state)
{
    // One thread resets the shared results. The threads meet at the start of the timed loop, so
    // none can reach the merge below before the reset is done.
    if (state.thread_index() == 0) {
        QMutexLocker l(&g_drawnLock);
        g_drawn.clear();
        g_duplicates = 0;
    }
    // Collected per thread, so that the shared lock is not taken inside the timed loop.
    QStringList mine;
    for (auto _ : state) {
        const QString n = GetSerialNo(QStringLiteral("MZ"));
        if (n.isEmpty()) {
            state.SkipWithError("GetSerialNo failed");
            break;
        }
        // Comparing whole numbers could hide a counter drawn twice, because differing milliseconds
        // would make the two texts unequal.
        mine << n.mid(2 + 9); // the counter: prefix and date part (with milliseconds) cut off
    }
    {
        QMutexLocker l(&g_drawnLock);
        for (const QString& n : mine) {
            // Counts each repeat after the first: a counter drawn three times adds 2. The set's
            // size plus the duplicates is therefore the number of draws, which main prints.
            if (g_drawn.contains(n)) ++g_duplicates;
            g_drawn.insert(n);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The bare atomic draw: one autocommitted UPDATE ... LAST_INSERT_ID per
// number, no journal, no prefix, no daily restart.
void BM_BareLastInsertIdDraw(benchmark::State& state)
{
    const Server s = server();
    // A Qt connection may be used only in the thread that created it, so each thread opens one
    // under its own name.
    const QString name = QStringLiteral("bare_draw_%1").arg(state.thread_index());
    {
        // The handle and its query must be gone before removeDatabase below, or Qt warns that the
        // connection is still in use; this block ends them in time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port.toInt());
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(g_schema);
        if (!db.open()) {
            state.SkipWithError("no connection");
        } else {
            QSqlQuery q(db);
            for (auto _ : state) {
                // LAST_INSERT_ID(expr) stores the new value and keeps it for this connection, so
                // each thread reads its own number without a SELECT. From v = 0 the first draw
                // stores and returns 1; 0 or less therefore means that no number was drawn.
                if (!q.exec(QStringLiteral("UPDATE bench_counter SET v = LAST_INSERT_ID(v + 1) WHERE code = 'MZ'"))
                    || q.lastInsertId().toLongLong() <= 0) {
                    state.SkipWithError(qPrintable(q.lastError().text()));
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BarePreparedInsert)->Iterations(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournaledExecuteSQL)->Iterations(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnjournaledExecuteSQL)->Iterations(kRows)->Unit(benchmark::kMicrosecond);
// Real time is needed for the rate: the threads spend much of their time waiting for the server,
// which CPU time would not show.
BENCHMARK(BM_BareLastInsertIdDraw)->Threads(kDrawThreads)->Iterations(kDrawsPerThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSerialNo)->Threads(kDrawThreads)->Iterations(kDrawsPerThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps the time per write of each benchmark to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class still prints the console table; the code below only keeps figures for
        // main.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            // Present only for benchmarks that call SetItemsProcessed, here the two that draw
            // numbers.
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    // Created before setUp, since Qt relies on the application object when it loads its SQL driver
    // plugins.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.times.find("BM_BarePreparedInsert/iterations:10000");
    const auto journaled = reporter.times.find("BM_JournaledExecuteSQL/iterations:10000");
    // Either result can be absent, for instance when a filter leaves one benchmark out; then no
    // ratio is printed.
    if (bare != reporter.times.end() && journaled != reporter.times.end() && bare->second > 0)
        std::printf("journaled write / bare autocommitted insert = %.2f (target: at most 1.30)\n",
                    journaled->second / bare->second);
    double drawRate = 0, bareRate = 0;
    for (const auto& [name, rate] : reporter.rates) {
        // Matched by prefix, because the reported names go on with the iterations, real-time and
        // thread settings.
        if (name.rfind("BM_GetSerialNo", 0) == 0) drawRate = rate;
        if (name.rfind("BM_BareLastInsertIdDraw", 0) == 0) bareRate = rate;
    }
    if (drawRate > 0 && bareRate > 0) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM %1.tb_data_sync WHERE ds_tablename = 'tb_sys_param'").arg(g_schema));
        // Stays -1 when the count cannot be read, which sets it apart from a journal without rows.
        const qlonglong journalRows = q.next() ? q.value(0).toLongLong() : -1;
        // Rates are the inverse of time, so the bare rate goes on top: 6,000/s bare against
        // 3,000/s drawn prints 2.00, meaning that GetSerialNo takes twice as long.
        std::printf("GetSerialNo over %d connections: %.0f draws/s (target: at least 2000), bare UPDATE ... "
                    "LAST_INSERT_ID loop: %.0f/s, ratio %.2f (target: at most 3.00); %d duplicates in %lld draws, "
                    "%lld journal rows of tb_sys_param\n",
                    kDrawThreads, drawRate, bareRate, bareRate / drawRate, g_duplicates, qlonglong(g_drawn.size()) + g_duplicates,
                    journalRows);
    }
    // Comes after the journal count, since it drops the schema that the count reads.
    tearDown();
    benchmark::Shutdown();
    return 0;
}
