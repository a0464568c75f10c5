// The cost of the change journal: a journaled write through ExecuteSQL (the
// statement, its journal row, one commit) against the bare prepared INSERT,
// autocommitted, on the same server. Reports the ratio of the two and the
// commands each write sends to the server.
//
//   scripts/bench            (starts the scratch servers, runs, stops them)
#include "commfun.h"
#include "uDataVisit.h"
#include "uDecimal.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kRows = 10000;

struct Server {
    QString host, port, user, password;
};

Server server()
{
    return {qEnvironmentVariable("CLINIC_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")),
            qEnvironmentVariable("CLINIC_TEST_MYSQL_PORT"), qEnvironmentVariable("CLINIC_TEST_MYSQL_USER", QStringLiteral("root")),
            qEnvironmentVariable("CLINIC_TEST_MYSQL_PASSWORD")};
}

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

bool runScript(QSqlDatabase db, const QString& script)
{
    for (const QString& part : script.split(QRegularExpression(QStringLiteral(";\\s*(\\r?\\n|$)")))) {
        QStringList lines;
        for (const QString& l : part.split(u'\n'))
            if (!l.trimmed().startsWith(QLatin1String("--"))) lines << l;
        const QString stmt = lines.join(u'\n').trimmed();
        if (stmt.isEmpty()) continue;
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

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
    g_schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        db.setHostName(s.host);
        db.setPort(s.port.toInt());
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!db.open()) return false;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(g_schema))) return false;
        q.exec(QStringLiteral("USE %1").arg(g_schema));
        if (!runScript(db, QString::fromUtf8(f.readAll()))) return false;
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
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    g_dv.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench_admin"), false);
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_schema));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
}

// Server command counters of the whole server (nothing else runs on it).
std::map<QString, double> serverCounters()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
    q.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_stmt_execute', 'Com_stmt_reset', "
                          "'Com_stmt_prepare', 'Com_begin', 'Com_commit', 'Com_insert', 'Com_select', 'Com_set_option', "
                          "'Com_savepoint', 'Questions')"));
    std::map<QString, double> out;
    while (q.next()) out[q.value(0).toString()] = q.value(1).toDouble();
    return out;
}

void reportCommands(benchmark::State& state, const std::map<QString, double>& before)
{
    const auto after = serverCounters();
    for (const auto& [name, value] : after) {
        const double per = (value - before.at(name)) / double(state.iterations());
        if (per > 0.001) state.counters[name.toStdString()] = per;
    }
}

TSqlParams rowValues(int i)
{
    return {NewGUIDStr(), QStringLiteral("患者%1").arg(i), QVariant::fromValue(TDecimal::fromRaw(123456 + i)),
            QStringLiteral("复诊，头痛三天 it's #%1").arg(i), QDateTime::currentDateTime()};
}

void BM_BarePreparedInsert(benchmark::State& state)
{
    QSqlDatabase db = g_dv->GetFnConnection();
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO bench_bare (id, patient_name, amount, remark, create_time) VALUES (?, ?, ?, ?, ?)"))) {
        state.SkipWithError(qPrintable(q.lastError().text()));
        return;
    }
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
    int i = 0;
    for (auto _ : state) {
        if (g_dv->ExecuteSQL(sql, true, true, rowValues(i++)) != 1) {
            state.SkipWithError("ExecuteSQL failed");
            break;
        }
    }
    reportCommands(state, before);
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

BENCHMARK(BM_BarePreparedInsert)->Iterations(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournaledExecuteSQL)->Iterations(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnjournaledExecuteSQL)->Iterations(kRows)->Unit(benchmark::kMicrosecond);

// Keeps the time per write of each benchmark to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.times.find("BM_BarePreparedInsert/iterations:10000");
    const auto journaled = reporter.times.find("BM_JournaledExecuteSQL/iterations:10000");
    if (bare != reporter.times.end() && journaled != reporter.times.end() && bare->second > 0)
        std::printf("journaled write / bare autocommitted insert = %.2f (target: at most 2.00)\n",
                    journaled->second / bare->second);
    tearDown();
    benchmark::Shutdown();
    return 0;
}
