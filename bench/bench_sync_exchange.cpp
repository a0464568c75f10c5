// One page of the sync service's exchange with the cloud, through the
// simulator's store: 30 statements pushed with PushSqlData (Base64, JSON,
// HTTP, one transaction on the store) and 30 rows pulled back with
// PullSqlData (the select, one REPLACE per row, Base64, decoding), against
// the same 30 statements in one transaction and the same select run bare on
// the store's server in the same run. Prints both ratios: what the wire and
// the encodings cost on top of the server's own work.
//
//   scripts/bench --benchmark_filter=SyncPage
#include "BenchDb.h"
#include "PlatformSim.h"
#include "commfun.h"
#include "uDataSyncController.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"
#include "uSqlText.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPage = 30;
const QString kInst = QStringLiteral("BENCHINST");

std::unique_ptr<TPlatformSim> g_sim;
QString g_store; // connection name of the store's database
QStringList g_page;
QString g_select;

// One row of the security answers per statement: Chinese text, quotes and a
// backslash in its values, as the clinic's rows carry them.
QStringList Page()
{
    QStringList page;
    for (int i = 0; i < kPage; ++i) {
        QString sql;
        RenderSql(QStringLiteral("REPLACE INTO tb_user_encrypted (user_issue_id, issue_one, issue_tow, issue_three, "
                                 "answer_one, answer_tow, answer_three, institution_id, create_time, create_user) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("BQ%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("您的小学老师叫什么"),
                   QStringLiteral("您的母亲叫什么"), QStringLiteral("您的爱人叫什么"),
                   QStringLiteral("答案 it's %1").arg(i), QStringLiteral("路径 C:\\数据\\%1").arg(i),
                   QStringLiteral("回答").repeated(20), kInst, QStringLiteral("2024-01-05 08:09:10"),
                   QStringLiteral("bench")},
                  {}, &sql);
        page << sql;
    }
    return page;
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server))
        return false;
    SetFoundationVariant(SyncServiceVariant());
    g_sim = std::make_unique<TPlatformSim>();
    g_sim->setStore(server.host, server.port.toInt(), server.user, server.password, QStringLiteral(CLINIC_DB_SCRIPT));
    QString error;
    if (!g_sim->start({}, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return false;
    }
    RunConfig.Sync_Server = g_sim->url();
    g_store = QStringLiteral("bench_store");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), g_store);
    db.setHostName(server.host);
    db.setPort(server.port.toInt());
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setDatabaseName(g_sim->storeDatabase());
    if (!db.open()) {
        std::fprintf(stderr, "store: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    QSqlQuery(db).exec(QStringLiteral("SET NAMES utf8mb4"));
    g_page = Page();
    RenderSql(QStringLiteral("SELECT * FROM tb_user_encrypted WHERE institution_id=? ORDER BY user_issue_id"), {kInst},
              {}, &g_select);
    // The rows a pull reads are there whichever benchmarks run.
    QSqlQuery q(db);
    for (const QString& s : g_page)
        if (!q.exec(s)) {
            std::fprintf(stderr, "store: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    return true;
}

void tearDown()
{
    QSqlDatabase::database(g_store, false).close();
    QSqlDatabase::removeDatabase(g_store);
    g_sim.reset(); // the simulator drops its store when it ends
}

void BM_SyncPagePush(benchmark::State& state)
{
    TsyncDmlReq req;
    req.setInstitutionId(kInst);
    for (const QString& s : g_page)
        req.sqlList() << Base64EncodeStr(s);
    TDataSyncController ctl;
    for (auto _ : state) {
        QString msg;
        if (!ctl.PushSqlData(req, msg)) {
            state.SkipWithError(("push failed: " + msg).toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SyncPagePush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncPageBareStatements(benchmark::State& state)
{
    QSqlDatabase db = QSqlDatabase::database(g_store, false);
    for (auto _ : state) {
        QSqlQuery q(db);
        bool ok = q.exec(QStringLiteral("START TRANSACTION"));
        for (const QString& s : g_page)
            ok = ok && q.exec(s);
        ok = ok && q.exec(QStringLiteral("COMMIT"));
        if (!ok) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SyncPageBareStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncPagePull(benchmark::State& state)
{
    TpullDataReq req;
    req.setInstitutionId(kInst);
    req.setTableName(QStringLiteral("tb_user_encrypted"));
    req.setselectSql(g_select);
    TDataSyncController ctl;
    for (auto _ : state) {
        const auto rsp = ctl.PullSqlData(req);
        if (!rsp || rsp->replaceSqlList().size() != kPage) {
            state.SkipWithError("pull failed");
            break;
        }
        benchmark::DoNotOptimize(rsp->replaceSqlList().first().size());
    }
}
BENCHMARK(BM_SyncPagePull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncPageBareSelect(benchmark::State& state)
{
    QSqlDatabase db = QSqlDatabase::database(g_store, false);
    for (auto _ : state) {
        QSqlQuery q(db);
        if (!q.exec(g_select)) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
        int rows = 0;
        qsizetype bytes = 0;
        while (q.next()) {
            ++rows;
            for (int c = 0; c < 10; ++c)
                bytes += q.value(c).toString().size();
        }
        benchmark::DoNotOptimize(bytes);
        if (rows != kPage) {
            state.SkipWithError("select failed");
            break;
        }
    }
}
BENCHMARK(BM_SyncPageBareSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.times.find(a), y = reporter.times.find(b);
        if (x != reporter.times.end() && y != reporter.times.end() && y->second > 0)
            std::printf("%s / %s = %.1f\n", a, b, x->second / y->second);
    };
    ratio("BM_SyncPagePush", "BM_SyncPageBareStatements");
    ratio("BM_SyncPagePull", "BM_SyncPageBareSelect");
    tearDown();
    benchmark::Shutdown();
    return 0;
}
