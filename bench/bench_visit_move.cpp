// Moving a visit between the current and the history tables: a visit of 3
// prescriptions of 10 lines (with their charge lines, a fee line, patient,
// registration, case history and two diagnoses) moved by MoveDataToHistory
// and back by MoveDataToTemp, against the same statements run bare in one
// transaction on a connection that is already open (no journal, no
// savepoints). Also timed apart: opening the move's own connection, and the
// move inside an open transaction on the work connection. Prints the ratio
// of the move to the bare statements and the server commands per move.
//
//   scripts/bench --benchmark_filter=Move
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uMoveVisitData.h"
#include "uRunConfigEntity.h"
#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_case_history_diagnoseDao.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"
#include "utemp_clinic_regDao.h"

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

// One visit comes to 69 rows: patient, registration and case history (3), two diagnoses, 3
// prescriptions, 3 × 10 = 30 prescription lines, and 30 charge lines plus the fee line.
constexpr int kPrescriptions = 3;
constexpr int kLines = 10;
constexpr int kOtherVisits = 100; // in each table set, around the moved one
const QString kInst = QStringLiteral("BENCHINST");

// Filled by CreateClinicSchema and used again by tearDown to drop the schema.
QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// One visit written through the data-access objects.
bool addVisit(const QString& no)
{
    // The rows of the visit hang together by the number no and, below a prescription, by
    // recipe_no. The first Add that does not report exactly one row ends the method with false;
    // rows already written stay until the schema is dropped.
    const QString t = now();
    Ttemp_clinic_basic_infoEntity p;
    p.basic_info_id = NewGUIDStr();
    // The patient id follows the visit number, for example BRMZBENCH, so visits do not share a
    // patient row although name and identity number are the same in each.
    p.patient_id = QStringLiteral("BR") + no;
    p.patient_name = QStringLiteral("张三");
    p.sex = QStringLiteral("1");
    p.id_number = QStringLiteral("110101199001011234");
    p.home_address = QStringLiteral("北京市东城区某某街道 12 号");
    p.grand_total_amount = p.discounts_amount = p.last_time_amount = p.amount = p.pay_amount = QStringLiteral("0.00");
    p.create_time = p.update_time = p.word_time = p.retire_time = t;
    p.outpatient_no = no;
    p.local_flag = QStringLiteral("1");
    p.institution_id = kInst;
    if (Ttemp_clinic_basic_infoDao::Add(p, true) != 1) return false;
    Ttemp_clinic_regEntity r;
    r.register_id = NewGUIDStr();
    r.outpatient_no = no;
    r.doctor_name = QStringLiteral("王医生");
    r.reg_time = r.create_time = r.update_time = QDateTime::currentDateTime();
    r.reg_amount = TDecimal(10);
    r.in_type = QStringLiteral("线下就诊");
    r.institution_id = kInst;
    if (Ttemp_clinic_regDao::Add(r, true) != 1) return false;
    Ttemp_clinic_case_historyEntity h;
    h.case_history_id = NewGUIDStr();
    h.outpatient_no = no;
    h.complain_encry = QStringLiteral("头痛三天，伴发热，无咳嗽。");
    h.hpc_encry = QStringLiteral("患者三天前受凉后出现头痛，体温最高 38.5℃。");
    h.diagnose_encry = QStringLiteral("上呼吸道感染");
    h.pecord_time = h.morbidity_time = h.up_time = h.create_time = h.update_time = t;
    h.institution_id = kInst;
    if (Ttemp_clinic_case_historyDao::Add(h, true) != 1) return false;
    for (int i = 0; i < 2; ++i) {
        Ttemp_clinic_case_history_diagnoseEntity d;
        // The two diagnoses have the same code and name, so a fresh id is what tells the rows
        // apart.
        d.diagnose_id = NewGUIDStr();
        d.outpatient_no = no;
        d.icd_code = QStringLiteral("J06.9");
        d.icd_name = QStringLiteral("急性上呼吸道感染");
        d.icd_time = d.create_time = d.update_time = QDateTime::currentDateTime();
        d.institution_id = kInst;
        if (Ttemp_clinic_case_history_diagnoseDao::Add(d, true) != 1) return false;
    }
    for (int rx = 0; rx < kPrescriptions; ++rx) {
        Ttemp_clinic_recipe_collectEntity c;
        c.recipe_collect_id = NewGUIDStr();
        // For the visit MZBENCH this gives MZBENCH-CF0 to MZBENCH-CF2. The visit number in front
        // keeps the prescriptions of different visits apart, which matters because bareMove copies
        // and deletes prescription rows by this number.
        c.recipe_no = no + QStringLiteral("-CF%1").arg(rx);
        c.outpatient_no = no;
        c.receivable_money = c.actual_money = c.discount_money = QStringLiteral("0");
        c.diagnostic = QStringLiteral("急性上呼吸道感染");
        c.create_time = t;
        c.institution_id = kInst;
        if (Ttemp_clinic_recipe_collectDao::Add(c, true) != 1) return false;
        for (int l = 0; l < kLines; ++l) {
            Ttemp_clinic_recipe_detailEntity d;
            d.recipe_detail_id = NewGUIDStr();
            d.recipe_no = c.recipe_no;
            d.drug_code = QStringLiteral("YP%1").arg(l);
            d.drug_name = QStringLiteral("阿莫西林胶囊");
            d.dispensing_unit = QStringLiteral("盒");
            d.unit_price = TDecimal::fromString(QStringLiteral("12.5"));
            d.drug_count = TDecimal(2);
            d.drug_usage = QStringLiteral("口服");
            d.recipe_collect_id = c.recipe_collect_id;
            d.institution_id = kInst;
            if (Ttemp_clinic_recipe_detailDao::Add(d, true) != 1) return false;
            Ttemp_clinic_cost_detailEntity k;
            // The charge line takes the id of its prescription line, so the two can be paired one
            // to one.
            k.cost_detail_id = d.recipe_detail_id;
            k.outpatient_no = no;
            k.recipe_no = c.recipe_no;
            k.item_id = d.drug_code;
            k.item_name = d.drug_name;
            k.item_count = d.drug_count;
            k.item_unit_price = d.unit_price;
            // The amount is the line's price times its count: 12.5 × 2 = 25. Change it together
            // with those two values.
            k.receivable_money = TDecimal(25);
            k.institution_id = kInst;
            if (Ttemp_clinic_cost_detailDao::Add(k, true) != 1) return false;
        }
    }
    Ttemp_clinic_cost_detailEntity fee;
    fee.cost_detail_id = NewGUIDStr();
    fee.outpatient_no = no;
    // The fee belongs to no prescription. A search by the visit's prescription numbers would miss
    // this row, so charge lines have to be moved by outpatient_no.
    fee.recipe_no = QStringLiteral("0");
    fee.item_name = QStringLiteral("诊查费");
    fee.institution_id = kInst;
    return Ttemp_clinic_cost_detailDao::Add(fee, true) == 1;
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    // Has to equal the institution_id written by addVisit, which bareMove also filters on. It is
    // set before the first visit is written or moved.
    RunConfig.InstitutionId = kInst;
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password,
                                        QStringLiteral("MySQL_Pooled"));
    // Hands out a plain pointer while g_dv stays the owner. This comes before addVisit and the
    // moves, which are given no connection of their own.
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus()) return false;
    // Visits around the moved one in both table sets.
    for (int i = 0; i < 2 * kOtherVisits; ++i)
        if (!addVisit(QStringLiteral("MZOTHER%1").arg(i, 4, 10, QChar(u'0')))) return false;
    // Moves the even numbers, MZOTHER0000, MZOTHER0002 up to MZOTHER0198. The odd ones stay, so
    // each table set ends with 100 other visits whose numbers interleave.
    for (int i = 0; i < kOtherVisits; ++i)
        if (!MoveDataToHistory(QStringLiteral("MZOTHER%1").arg(2 * i, 4, 10, QChar(u'0')))) return false;
    // The moves and the bare statements each get a visit of their own with the same make-up, so
    // neither benchmark depends on the state the other leaves behind.
    return addVisit(QStringLiteral("MZBENCH")) && addVisit(QStringLiteral("MZBARE"));
}

void tearDown()
{
    // The order matters: the shared pointer is cleared before its object is destroyed, and the
    // schema is dropped last, over the separate bench_admin connection, once the work connections
    // are gone. It also runs after a failed setUp, when g_dv may still be null; reset() accepts
    // that.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

std::map<QString, double> serverCounters()
{
    static const QStringList names = QStringLiteral("Com_stmt_execute Com_stmt_prepare Com_begin Com_commit Com_insert "
                          "Com_replace_select Com_delete Com_select Com_savepoint "
                          "Com_release_savepoint Connections Questions").split(QLatin1Char(' '));
    return bench::ServerCounters(names, QStringLiteral("bench_admin"));
}

// Counters per move (two moves per iteration).
void reportCommands(benchmark::State& state, const std::map<QString, double>& before)
{
    const auto after = serverCounters();
    for (const auto& [name, value] : after) {
        // With 200 iterations there are 400 moves, so a counter that rose by 1200 is shown as 3
        // per move. A single stray command would still give 1 / 400 = 0.0025 and pass the limit
        // below; a counter that did not change is left out.
        const double per = (value - before.at(name)) / double(2 * state.iterations());
        if (per > 0.001) state.counters[name.toStdString()] = per;
    }
}

// The statements of one move, bare: the same texts and values as the move,
// run on an open connection in one transaction, without journal rows or
// savepoints.
bool bareMove(QSqlDatabase db, const QString& source, const QString& target, const QString& no)
{
    // A caller that wants to read the result passes its own query in rows. Otherwise the local one
    // is used and its statement is released on return.
    auto run = [&](const QString& sql, const TSqlParams& values, QSqlQuery* rows = nullptr) {
        QSqlQuery local(db);
        QSqlQuery& q = rows ? *rows : local;
        if (!q.prepare(sql)) return false;
        // Values are bound by position, so their order has to follow the question marks in the
        // text.
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        return q.exec();
    };
    // Moves the rows of one table. pair is the table name without its prefix: with source temp_
    // and target tb_, clinic_reg goes from temp_clinic_reg to tb_clinic_reg. The delete runs only
    // if the copy succeeded, since it removes the rows the copy reads.
    auto copy = [&](const QString& pair, const QString& key, const QString& value) {
        const QString list = MovedColumns(pair).join(QStringLiteral(", "));
        // The column list appears on both sides, so the two tables need not have their columns in
        // the same order. REPLACE overwrites a row with the same key in the target where a plain
        // INSERT would fail.
        return run(QStringLiteral("REPLACE INTO %1%2 (%3) SELECT %3 FROM %4%2 WHERE institution_id = ? AND %5 = ?")
                       .arg(target, pair, list, source, key),
                   {kInst, value}) &&
               run(QStringLiteral("DELETE FROM %1%2 WHERE institution_id = ? AND %3 = ?").arg(source, pair, key),
                   {kInst, value});
    };
    const QString visit = QStringLiteral("outpatient_no");
    // If the transaction does not start, nothing has been changed and no rollback is needed.
    if (!run(QStringLiteral("START TRANSACTION"), {})) return false;
    bool ok = copy(QStringLiteral("clinic_case_history"), visit, no) &&
              copy(QStringLiteral("clinic_case_history_diagnose"), visit, no) && copy(QStringLiteral("clinic_reg"), visit, no);
    QSqlQuery numbers(db);
    QStringList recipeNos;
    // The numbers are read from the prescription heads and gathered in a list first, because the
    // loop below deletes those very rows.
    ok = ok && run(QStringLiteral("SELECT DISTINCT recipe_no FROM %1clinic_recipe_collect WHERE institution_id = ? AND "
                                  "outpatient_no = ? ORDER BY recipe_no")
                       .arg(source),
                   {kInst, no}, &numbers);
    while (ok && numbers.next()) recipeNos << numbers.value(0).toString();
    for (const QString& r : recipeNos) {
        const QString key = QStringLiteral("recipe_no");
        // Lines and head are moved under the same prescription number. Once ok is false the
        // remaining rounds run no statement.
        ok = ok && copy(QStringLiteral("clinic_recipe_detail"), key, r) && copy(QStringLiteral("clinic_recipe_collect"), key, r);
    }
    // Charge lines go by visit number, which takes the fee line with recipe number 0 along with
    // those of the prescriptions.
    ok = ok && copy(QStringLiteral("clinic_cost_detail"), visit, no) && copy(QStringLiteral("clinic_basic_info"), visit, no);
    // True needs both the steps and the COMMIT to succeed. After a failed step the ROLLBACK itself
    // may work, but the result is still false.
    return run(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {}) && ok;
}

void BM_MoveVisit(benchmark::State& state)
{
    const auto before = serverCounters();
    for (auto _ : state) {
        // Each iteration goes to the history and back, so the visit is in the current tables again
        // when the next one starts. The time per iteration therefore covers two moves.
        if (!MoveDataToHistory(QStringLiteral("MZBENCH")) || !MoveDataToTemp(QStringLiteral("MZBENCH"))) {
            state.SkipWithError("move failed");
            break;
        }
    }
    reportCommands(state, before);
}

void BM_BareStatements(benchmark::State& state)
{
    // Fetched before the timed loop, so the cost of getting a connection stays out of the
    // baseline.
    QSqlDatabase db = g_dv->GetFnConnection();
    const auto before = serverCounters();
    for (auto _ : state) {
        // The same two directions as the real moves, made by swapping the prefixes.
        if (!bareMove(db, QStringLiteral("temp_"), QStringLiteral("tb_"), QStringLiteral("MZBARE")) ||
            !bareMove(db, QStringLiteral("tb_"), QStringLiteral("temp_"), QStringLiteral("MZBARE"))) {
            state.SkipWithError("bare statements failed");
            break;
        }
    }
    reportCommands(state, before);
}

// The move without its own connection: inside a transaction on the work
// connection (the savepoint form).
void BM_MoveInOpenTransaction(benchmark::State& state)
{
    const auto before = serverCounters();
    for (auto _ : state) {
        TDbTransaction t1;
        // Commit is reached only if the move reported success, and both are inside the timed part,
        // as the COMMIT is in bareMove.
        const bool a = MoveDataToHistoryInTransaction(QStringLiteral("MZBENCH")) && t1.Commit();
        TDbTransaction t2;
        const bool b = MoveDataToTempInTransaction(QStringLiteral("MZBENCH")) && t2.Commit();
        if (!a || !b) {
            state.SkipWithError("move failed");
            break;
        }
    }
    reportCommands(state, before);
}

// Opening and closing the connection a move takes (counted twice per
// iteration to match the moves).
void BM_OwnConnection(benchmark::State& state)
{
    for (auto _ : state) {
        // Both connections last until the end of the loop body, so giving them back is timed too.
        auto c1 = g_dv->SetConnection();
        auto c2 = g_dv->SetConnection();
        if (!c1 || !c2) {
            state.SkipWithError("no connection");
            break;
        }
    }
}

// The fixed count makes the library run the body once without trial rounds to find a number of
// iterations, so the server counters cover exactly 200 iterations. The benchmarks run in the order
// of these lines, the baseline first.
BENCHMARK(BM_BareStatements)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveVisit)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveInOpenTransaction)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnConnection)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        // A set-up that stops halfway may already have created the schema, so it is cleaned up
        // here as well.
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // With a benchmark filter some times can be missing, and a ratio needs its baseline. Both
    // times stand for two moves, so the factor cancels: 12 ms against 10 ms prints 1.20, within
    // the target.
    if (t.count("BM_BareStatements") && t.count("BM_MoveVisit") && t.at("BM_BareStatements") > 0) {
        const double bare = t.at("BM_BareStatements");
        std::printf("move with its own connection / bare statements = %.2f (target: at most 1.50)\n",
                    t.at("BM_MoveVisit") / bare);
        if (t.count("BM_MoveInOpenTransaction"))
            std::printf("move inside an open transaction / bare statements = %.2f\n", t.at("BM_MoveInOpenTransaction") / bare);
        // BM_OwnConnection opens two connections per iteration, like a pair of moves, so this
        // figure can be set directly against the first ratio to see how much of it the connections
        // account for.
        if (t.count("BM_OwnConnection"))
            std::printf("opening the own connection / bare statements = %.2f\n", t.at("BM_OwnConnection") / bare);
    }
    // Closes the database connections while app still exists; left to the globals, this would
    // happen after main has returned.
    tearDown();
    benchmark::Shutdown();
    return 0;
}
