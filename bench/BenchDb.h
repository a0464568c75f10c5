// Helpers shared by the benchmarks that run against the scratch server.
#pragma once

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QFile>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace bench {

// Runs a database script statement by statement (statements end with ";" at
// a line end; "--" lines are comments). The first failure is printed.
inline bool RunScript(QSqlDatabase db, const QString& script)
{
    for (const QString& part : script.split(QRegularExpression(QStringLiteral(";\\s*(\\r?\\n|$)")))) {
        QStringList lines;
        for (const QString& l : part.split(u'\n'))
            if (!l.trimmed().startsWith(QLatin1String("--")))
                lines << l;
        const QString stmt = lines.join(u'\n').trimmed();
        if (stmt.isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// Drug-like names of 3 to 8 characters with random initials, the same list on
// every run (fixed seed), for the lookup benchmarks' catalogues.
struct GeneratedName {
    QString name, py, wb;
};

inline std::vector<GeneratedName> GeneratedNames(int count)
{
    const QString hanzi = QStringLiteral("感冒灵颗粒阿莫西林胶囊维生素片注射液复方甘草口服溶液布洛芬缓释板蓝根清热解毒丸"
                                         "头孢克肟分散氨溴索葡萄糖氯化钠盐酸二甲双胍硝苯地平控");
    QRandomGenerator rng(20261217);
    auto letters = [&rng](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('A' + rng.bounded(26));
        return s;
    };
    std::vector<GeneratedName> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int len = 3 + rng.bounded(6);
        GeneratedName g;
        for (int k = 0; k < len; ++k)
            g.name += hanzi[rng.bounded(hanzi.size())];
        g.py = letters(len);
        g.wb = letters(len);
        out.push_back(std::move(g));
    }
    return out;
}

// The server's command counters of the given names (fixed names from the
// benchmark, nothing else runs on the scratch server).
inline std::map<QString, double> ServerCounters(const QStringList& names, const QString& connection)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('%1')").arg(names.join(QStringLiteral("', '"))));
    std::map<QString, double> out;
    while (q.next())
        out[q.value(0).toString()] = q.value(1).toDouble();
    return out;
}

// Drops the benchmark's schema through its admin connection and removes that connection.
inline void DropSchema(const QString& schema, const QString& connection)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(schema));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// The scratch server that scripts/bench started (CLINIC_TEST_MYSQL_*).
struct ScratchServer {
    QString host, port, user, password;
};
// False (and a line on stderr) without one.
inline bool ScratchServerFromEnv(ScratchServer* s)
{
    s->port = qEnvironmentVariable("CLINIC_TEST_MYSQL_PORT");
    if (s->port.isEmpty()) {
        std::fprintf(stderr, "no scratch MariaDB: run scripts/bench\n");
        return false;
    }
    s->host = qEnvironmentVariable("CLINIC_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1"));
    s->user = qEnvironmentVariable("CLINIC_TEST_MYSQL_USER", QStringLiteral("root"));
    s->password = qEnvironmentVariable("CLINIC_TEST_MYSQL_PASSWORD");
    return true;
}

// A new schema "bench_<random>" with the database script loaded, through the
// admin connection of that name (left open on the schema; DropSchema removes
// both). *schema is set as soon as the schema exists; false on failure.
inline bool CreateClinicSchema(const ScratchServer& s, const QString& scriptPath, const QString& connection,
                               QString* schema)
{
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
    db.setHostName(s.host);
    db.setPort(s.port.toInt());
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (!db.open()) return false;
    const QString name = QStringLiteral("bench_") + QString::number(QRandomGenerator::system()->generate64(), 16);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name))) return false;
    *schema = name;
    return q.exec(QStringLiteral("USE %1").arg(name)) && RunScript(db, QString::fromUtf8(f.readAll()));
}

// Keeps the real time per iteration of each benchmark function (the median
// when repeated) for the ratios a program prints after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

// Runs one keystroke (its number counting from 0) per iteration and puts the
// 95th percentile of their times into the counter p95_ms.
template <class Keystroke>
void TimeKeystrokes(benchmark::State& state, Keystroke keystroke)
{
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        keystroke(i++);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

} // namespace bench
