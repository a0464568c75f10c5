// The order lookups that timers and every order event repeat, over 100 000
// orders of 200 doctors in each order table: CheckWorkingOrder (a doctor's
// order in state 5 or 6) and selectByOrderNoAndIdNumberToVO (one offered
// order read into its record), against a primary-key point select of the
// same columns in the same run. Prints each ratio (target: at most 2).
//
//   scripts/bench --benchmark_filter=Order
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uRunConfigEntity.h"
#include "uTb_visits_orderDao.h"
#include "uTemp_visits_orderDao.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Keep this a multiple of 50 * kDoctors: 100000 / (50 * 200) = 10 is then the number of working
// orders of each doctor below DOC100. DOC000 has its ten as well, in orders 10000, 20000 and so on
// up to 100000.
constexpr int kOrders = 100000;
// Must stay above 100, the bound that parts doctors with a working order from those without, and
// at most 1000: Doctor lets a longer number grow past three digits, while LPAD in the fill cuts it
// to three.
constexpr int kDoctors = 200;
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
// Owns the connection object; SetDataVisit is handed only the raw pointer, so tearDown clears that
// before it resets this one.
std::unique_ptr<TDataVisit> g_dv;

QString Doctor(int i) { return QStringLiteral("DOC%1").arg(i % kDoctors, 3, 10, QChar(u'0')); }
// Order n belongs to doctor n % kDoctors.
QString OrderNo(int n) { return QStringLiteral("N%1").arg(n); }
// These three builders must give the same text as the CONCAT calls of the fill: order 7 is VO7, N7
// and DOC007 in both.
QString OrderId(int n) { return QStringLiteral("VO%1").arg(n); }

// Fills the tables over the admin connection first and only then opens the TDataVisit to be
// measured. Returns false at the first failure it checks and leaves the clean-up to main.
bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    {
        // The enclosing block ends this query, and its hold on the admin connection, as soon as
        // the fill is done.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
        // 100 000 orders of 200 doctors in each table (order n is doctor
        // n % 200's). Doctors DOC000 to DOC099 have ten orders waiting or in
        // consultation among their 500, the others none.
        for (const char* table : {"tb_visits_order", "temp_visits_order"}) {
            // The seq_1_to_N table comes from MariaDB's Sequence engine. Order 10001 gives
            // FLOOR(10001 / 200) = 50 and 10001 % 200 = 1, so it gets state 5 + 1 = 6; order 201
            // gives 1 % 50 = 1 and so state 1 + 1 = 2. Keep the space in "% 2": without it, arg()
            // would take it for a placeholder.
            const QString fill = QStringLiteral(
                "INSERT INTO %1 (visits_order_id, order_no, doctor_id_number, institution_id, order_status, "
                "illness_description, medical_history, is_anonymous, visits_type, order_auto_cancel_cause, "
                "order_amount, patient_id_number, patient_real_name, valid_duration, item_type, item_method, "
                "expert_level, status, is_usable, create_time, update_time, dapp_user_id, visits_time, outpatient_no, "
                "interrogation_access_duration, patient_age, patient_sex, visits_start_time, grab_msg, "
                "amount_doctor_obtain, patient_id_number2, patient_real_name2, integralPay) "
                "SELECT CONCAT('VO', seq), CONCAT('N', seq), CONCAT('DOC', LPAD(seq % %2, 3, '0')), '%3', "
                "IF(FLOOR(seq / %2) % 50 = 0 AND seq % %2 < 100, 5 + (seq % 2), 1 + (seq % 2)), "
                "'头痛三天，伴发热', '无', 0, 0, 0, 30.0000, '110101********1234', '张**', 30, 2, 1, 1, 1, 1, "
                "NOW(), NOW(), CONCAT('U', seq), NOW(), CONCAT('N', seq), 15, '35', '女', NOW(), '', 25.5000, "
                "'110101199003071234', '张三丰', 0 FROM seq_1_to_%4")
                                     .arg(QLatin1String(table)).arg(kDoctors).arg(kInst).arg(kOrders);
            if (!q.exec(fill)) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return false;
            }
            // Refreshes the index statistics after the bulk insert, so that the optimizer plans
            // from the real distribution of the rows.
            q.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
        }
    }
    RunConfig.InstitutionId = kInst;
    RunConfig.DoctorIdNumber = Doctor(0);
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password,
                                        QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    // The global pointer goes first, so that DataVisit() never returns a destroyed object; the
    // connections are then closed before their schema is dropped.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// The bare point select by the primary key, of the given columns.
void PointSelect(benchmark::State& state, const QString& table, const QString& columns)
{
    // The two-argument arg() replaces both markers in one pass, so nothing inside the column list
    // can be taken for a marker.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE visits_order_id = ? AND doctor_id_number = ?")
                            .arg(columns, table);
    int n = 1;
    for (auto _ : state) {
        auto q = DataVisit()->OpenQuery(sql, 0, {OrderId(n), Doctor(n)});
        if (!q || !q->next()) {
            state.SkipWithError("point select failed");
            return;
        }
        DataVisit()->CloseDataSet(q.get());
        // Steps through 1 to 100000 without a repeat until all are used, as 7919 shares no factor
        // with 100000. From 95029 it goes to (95028 + 7919) % 100000 + 1 = 2948.
        n = (n - 1 + 7919) % kOrders + 1;
    }
}

void BM_OrderPointSelectOneColumn(benchmark::State& state)
{
    PointSelect(state, QStringLiteral("tb_visits_order"), QStringLiteral("order_status"));
}

void BM_OrderCheckWorkingOrder(benchmark::State& state)
{
    Ttb_visits_orderDao dao;
    int i = 0;
    for (auto _ : state) {
        // Doctors with and without a working order, in turn.
        const bool found = dao.CheckWorkingOrder(Doctor(i));
        // The same bound of 100 as in the fill; change both together. A wrong answer stops the
        // benchmark, so no time is reported for a lookup that misses its rows.
        if (found != (i % kDoctors < 100)) {
            state.SkipWithError("wrong answer");
            return;
        }
        // 37 shares no factor with 400, so each doctor comes up twice in 400 steps: 0, 37 and 74
        // expect true, 111, 148 and 185 false, and 222 is DOC022, true again.
        i = (i + 37) % (2 * kDoctors);
    }
}

void BM_OrderPointSelectReadColumns(benchmark::State& state)
{
    PointSelect(state, QStringLiteral("temp_visits_order"), visitsorder::ReadColumns().join(QStringLiteral(", ")));
}

void BM_OrderSelectByOrderNoAndIdNumberToVO(benchmark::State& state)
{
    Ttemp_visits_orderDao dao;
    int n = 1;
    for (auto _ : state) {
        auto o = dao.selectByOrderNoAndIdNumberToVO(OrderNo(n), Doctor(n));
        if (!o || o->order_no != OrderNo(n)) {
            state.SkipWithError("order not read");
            return;
        }
        // The same walk as in PointSelect, so both sides of the ratio read the same 3000 orders.
        n = (n - 1 + 7919) % kOrders + 1;
    }
}

// The fixed count replaces the library's own choice by elapsed time, so a lookup and its base
// average over equally many calls.
BENCHMARK(BM_OrderPointSelectOneColumn)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderCheckWorkingOrder)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderPointSelectReadColumns)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderSelectByOrderNoAndIdNumberToVO)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        // Set-up can fail after the schema was made, for instance in the fill, so it is dropped
        // here too.
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    auto ratio = [&t](const char* what, const char* base, const char* label) {
        // A --benchmark_filter can leave out either side, and at() would throw for a missing name;
        // such a ratio is left unprinted. 150 over a base of 100 prints 1.50.
        if (t.count(what) && t.count(base) && t.at(base) > 0)
            std::printf("%s / primary-key point select = %.2f (target: at most 2.00)\n", label, t.at(what) / t.at(base));
    };
    ratio("BM_OrderCheckWorkingOrder", "BM_OrderPointSelectOneColumn", "CheckWorkingOrder");
    ratio("BM_OrderSelectByOrderNoAndIdNumberToVO", "BM_OrderPointSelectReadColumns", "selectByOrderNoAndIdNumberToVO");
    tearDown();
    return 0;
}
