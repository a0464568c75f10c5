// The order list page and the end of a consultation, against a real server.
//
// List: one doctor's day among 100 000 orders of 10 doctors over 1000 days,
// read by the page's statement into its model, with the index (doctor,
// visits_time) and with that index ignored (the doctor's state index left):
// target at least 10 times faster with it.
//
// End: the local end of a consultation whose visit has 3 prescriptions of
// 10 lines (order row locked, charges zeroed, visit moved, order and doctor
// state; journaled, the move as a savepoint) against the same statements
// run bare in one transaction on an open connection: target at most 1.5.
//
//   scripts/bench --benchmark_filter=Online
#include "BenchDb.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uMoveVisitData.h"
#include "uOnlineClinic.h"
#include "uOnlineClinicController.h"
#include "uRunConfigEntity.h"
#include "uVisitsOrderService.h"
#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_case_history_diagnoseDao.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"
#include "utemp_clinic_regDao.h"

#include <QApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Each visit gets 3 x 10 = 30 prescription lines and as many cost rows, plus one fee row: 31 cost
// rows to move.
constexpr int kPrescriptions = 3;
constexpr int kLines = 10;
// These three belong together: 100 000 / (10 x 1000) = 10 orders per doctor and day, the count
// that ListDay insists on. The insert in setUp also has the 100 orders a day written out as a
// literal, so a change here has to be made there too.
constexpr int kOrders = 100000;
constexpr int kDoctors = 10;
constexpr int kDays = 1000;
// Pasted between single quotes into several statements, so it must not contain a quote.
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// Runs on the administration connection that CreateClinicSchema opened, past g_dv; the false keeps
// the lookup from opening it. Each statement commits by itself unless the caller starts a
// transaction.
bool admin(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin"), false));
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// One visit written through the data-access objects.
bool addVisit(const QString& no)
{
    const QString t = now();
    // This entity takes its times as text, while the registration and diagnosis entities below
    // take QDateTime; hence both forms in this function.
    Ttemp_clinic_basic_infoEntity p;
    p.basic_info_id = NewGUIDStr();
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
    // Add has to report exactly one row, here and for every row below. The first miss ends the
    // function and with it the set-up, so no benchmark runs on half a visit.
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
        d.diagnose_id = NewGUIDStr();
        d.outpatient_no = no;
        d.icd_code = QStringLiteral("J06.9");
        d.icd_name = QStringLiteral("急性上呼吸道感染");
        d.icd_time = d.create_time = d.update_time = QDateTime::currentDateTime();
        d.institution_id = kInst;
        if (Ttemp_clinic_case_history_diagnoseDao::Add(d, true) != 1) return false;
    }
    // Numbers run from MZBENCH-CF0 to MZBENCH-CF2. Including the visit number keeps the
    // prescriptions of the two visits apart, which matters because the move picks prescription
    // rows by recipe_no.
    for (int rx = 0; rx < kPrescriptions; ++rx) {
        Ttemp_clinic_recipe_collectEntity c;
        c.recipe_collect_id = NewGUIDStr();
        c.recipe_no = no + QStringLiteral("-CF%1").arg(rx);
        c.outpatient_no = no;
        c.receivable_money = c.actual_money = c.discount_money = QStringLiteral("0");
        c.diagnostic = QStringLiteral("急性上呼吸道感染");
        c.create_time = t;
        c.institution_id = kInst;
        if (Ttemp_clinic_recipe_collectDao::Add(c, true) != 1) return false;
        for (int l = 0; l < kLines; ++l) {
            // A line carries no visit number here; it is tied to the visit only through its
            // prescription's recipe_no and recipe_collect_id.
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
            // The cost row reuses the id of its prescription line and takes over its item, count
            // and price. The amount is the product written out: 2 x 12.5 = 25.
            Ttemp_clinic_cost_detailEntity k;
            k.cost_detail_id = d.recipe_detail_id;
            k.outpatient_no = no;
            k.recipe_no = c.recipe_no;
            k.item_id = d.drug_code;
            k.item_name = d.drug_name;
            k.item_count = d.drug_count;
            k.item_unit_price = d.unit_price;
            k.receivable_money = TDecimal(25);
            k.institution_id = kInst;
            if (Ttemp_clinic_cost_detailDao::Add(k, true) != 1) return false;
        }
    }
    // The fee belongs to no prescription and has recipe_no "0". The move still takes it along,
    // because cost rows are selected by the visit number.
    Ttemp_clinic_cost_detailEntity fee;
    fee.cost_detail_id = NewGUIDStr();
    fee.outpatient_no = no;
    fee.recipe_no = QStringLiteral("0");
    fee.item_name = QStringLiteral("诊查费");
    fee.institution_id = kInst;
    return Ttemp_clinic_cost_detailDao::Add(fee, true) == 1;
}

// The statements of one move, bare: the same texts and values as the move,
// run on an open connection in one transaction, without journal rows or
// savepoints.
bool bareMove(QSqlDatabase db, const QString& source, const QString& target, const QString& no, bool own = true)
{
    // Without rows, the query lives only for the call. A caller that wants to read the result
    // passes its own query, which then outlives the lambda.
    auto run = [&](const QString& sql, const TSqlParams& values, QSqlQuery* rows = nullptr) {
        QSqlQuery local(db);
        QSqlQuery& q = rows ? *rows : local;
        if (!q.prepare(sql)) return false;
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        return q.exec();
    };
    // Copies the matching rows of one table pair, then deletes them at the source; if the copy
    // fails, the delete is not run. With temp_ to tb_ and clinic_reg, it replaces into
    // tb_clinic_reg from temp_clinic_reg and then empties the latter of that visit. REPLACE
    // overwrites a row with the same key instead of failing, and the named columns make the two
    // tables' column order irrelevant.
    auto copy = [&](const QString& pair, const QString& key, const QString& value) {
        const QString list = MovedColumns(pair).join(QStringLiteral(", "));
        return run(QStringLiteral("REPLACE INTO %1%2 (%3) SELECT %3 FROM %4%2 WHERE institution_id = ? AND %5 = ?")
                       .arg(target, pair, list, source, key),
                   {kInst, value}) &&
               run(QStringLiteral("DELETE FROM %1%2 WHERE institution_id = ? AND %3 = ?").arg(source, pair, key),
                   {kInst, value});
    };
    const QString visit = QStringLiteral("outpatient_no");
    // With own false the caller's transaction is already open; a second START TRANSACTION would
    // implicitly commit it.
    if (own && !run(QStringLiteral("START TRANSACTION"), {})) return false;
    bool ok = copy(QStringLiteral("clinic_case_history"), visit, no) &&
              copy(QStringLiteral("clinic_case_history_diagnose"), visit, no) && copy(QStringLiteral("clinic_reg"), visit, no);
    // The prescription numbers have to be read before any prescription row moves, because the loop
    // below deletes the very rows they come from. They are gathered in a list first, so no result
    // is still being read while that happens.
    QSqlQuery numbers(db);
    QStringList recipeNos;
    ok = ok && run(QStringLiteral("SELECT DISTINCT recipe_no FROM %1clinic_recipe_collect WHERE institution_id = ? AND "
                                  "outpatient_no = ? ORDER BY recipe_no")
                       .arg(source),
                   {kInst, no}, &numbers);
    while (ok && numbers.next()) recipeNos << numbers.value(0).toString();
    // Lines and heads are both found by the prescription number. Once ok is false, the remaining
    // rounds run no statements.
    for (const QString& r : recipeNos) {
        const QString key = QStringLiteral("recipe_no");
        ok = ok && copy(QStringLiteral("clinic_recipe_detail"), key, r) && copy(QStringLiteral("clinic_recipe_collect"), key, r);
    }
    ok = ok && copy(QStringLiteral("clinic_cost_detail"), visit, no) && copy(QStringLiteral("clinic_basic_info"), visit, no);
    // The caller decides between commit and rollback, as its transaction holds more than the move.
    if (!own) return ok;
    // A successful ROLLBACK also returns true, so ok is combined in to make an undone move report
    // failure.
    return run(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"), {}) && ok;
}


// In the bulk insert, order 101 belongs to DOC1, one day back, at 00:07. Minutes run up to 99 x 7
// = 693, that is 11:33, so an order never spills into the next day. The steps build on each other:
// schema, orders, run configuration, data access, then the two visits written through it.
bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server)
        || !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    // Order n is doctor n % 10's, on day n / 100 before today (ten orders a
    // day each).
    if (!admin(QStringLiteral(
            "INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, institution_id, order_status, "
            "illness_description, patient_real_name, item_type, item_method, integralPay, amount_doctor_obtain, "
            "visits_time, create_time, outpatient_no) "
            "SELECT CONCAT('VO', seq), CONCAT('N', seq), CONCAT('DOC', seq % %1), '%2', 1 + (seq % 2), "
            "'头痛三天，伴发热', '张*', 2, 1 + (seq % 3), 0, 25.5, "
            "TIMESTAMP(CURDATE() - INTERVAL FLOOR(seq / 100) DAY) + INTERVAL (seq % 100) * 7 MINUTE, NOW(), "
            "CONCAT('MZ', seq) FROM seq_1_to_%3")
                   .arg(kDoctors).arg(kInst).arg(kOrders))
        || !admin(QStringLiteral("ANALYZE TABLE tb_visits_order")))
        return false;
    // The identifiers match rows made here: ACC1 is the operator inserted below, and DOC1 owns
    // both consultations to be ended.
    RunConfig.InstitutionId = kInst;
    RunConfig.NowLoginUserID = QStringLiteral("ACC1");
    RunConfig.DoctorIdNumber = QStringLiteral("DOC1");
    RunConfig.NowDoctor_loginName = QStringLiteral("doc1");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus()) return false;
    if (!admin(QStringLiteral("INSERT INTO tb_dict_operator (user_id, institution_id, visits_state) "
                              "VALUES ('ACC1', '%1', 'Y')").arg(kInst)))
        return false;
    // The consultations to end: MZBENCH (the service) and MZBARE (bare).
    for (const char* no : {"MZBENCH", "MZBARE"}) {
        if (!addVisit(QString::fromLatin1(no))
            || !admin(QStringLiteral("INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, "
                                     "institution_id, order_status, outpatient_no) VALUES ('VO-%1', '%1', 'DOC1', "
                                     "'%2', 6, '%1')").arg(QLatin1String(no), kInst)))
            return false;
    }
    return true;
}

// Also called after a failed setUp, when g_dv may be null. The global pointer is cleared before
// the object goes, so nothing can reach a destroyed one through it.
void tearDown()
{
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// One doctor's day (day `d` before today) read into the page's model.
void ListDay(benchmark::State& state, bool ignoreIndex)
{
    // One model is reused, so each round replaces the rows of the previous one.
    TOnlineClinicModel model;
    // Steps of 37 visit 27 different days (999 = 27 x 37) and all ten doctors, which makes 270
    // different pairs before one repeats. The first are day 1 with DOC0, day 38 with DOC7 and day
    // 75 with DOC4. Days are counted from the client's date, but the orders were placed from the
    // server's, so the two have to agree.
    int d = 0;
    for (auto _ : state) {
        // Days 1 to 999 hold ten orders of each doctor (day 0 and 1000 fewer).
        const QDate day = QDate::currentDate().addDays(-(1 + d % (kDays - 1)));
        const QString begin = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        const QString end = day.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
        onlineclinic::TStatement s = onlineclinic::ListStatement(false, QStringLiteral("DOC%1").arg(d % kDoctors),
                                                                 kInst, begin, end, 0);
        // Relies on ListStatement writing exactly this FROM text with the alias o. replace()
        // leaves a text without it unchanged, and both benchmarks would then measure the same
        // statement.
        if (ignoreIndex)
            s.sql.replace(QStringLiteral("FROM tb_visits_order o"),
                          QStringLiteral("FROM tb_visits_order o IGNORE INDEX (idx_tb_visits_order_doctor_time)"));
        // The row count is checked in every round, so a wrong range or doctor ends the run instead
        // of giving a fast time for an empty day.
        if (!model.Load(s.sql, s.params) || model.rowCount() != 10) {
            state.SkipWithError("the day was not read");
            return;
        }
        d += 37;
    }
}

// These names are also the keys by which main looks up the two times.
void BM_OnlineListDayIndexed(benchmark::State& state) { ListDay(state, false); }
void BM_OnlineListDayWithoutIndex(benchmark::State& state) { ListDay(state, true); }

// Puts the visit back into the current tables and the order in consultation.
bool Reopen(const QString& no)
{
    // Only the place of the rows and the two states are restored, not the amounts. From the second
    // round on, the charge updates therefore write zeros over zeros, here and in the bare
    // benchmark alike.
    return MoveDataToTemp(no)
        && admin(QStringLiteral("UPDATE tb_visits_order SET order_status = 6 WHERE order_no = '%1'").arg(no))
        && admin(QStringLiteral("UPDATE tb_dict_operator SET visits_state = 'Y'"));
}

void BM_OnlineEndVisitLocally(benchmark::State& state)
{
    // Only the order's key and its two numbers are filled in; they match the VO-MZBENCH row from
    // setUp.
    TVisitsOrderEntity order;
    order.order_no = order.outpatient_no = QStringLiteral("MZBENCH");
    order.visits_order_id = QStringLiteral("VO-MZBENCH");
    for (auto _ : state) {
        if (EndVisitLocally(order) != TLocalEnd::Ended) {
            state.SkipWithError("the end failed");
            return;
        }
        // Putting the visit back is kept out of the time. The clock is started again before the
        // check, so it runs on both ways out of this block.
        state.PauseTiming();
        const bool back = Reopen(order.outpatient_no);
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("reopening failed");
            return;
        }
    }
}

// The end's statements bare: lock, three charge updates, the move, state.
void BM_OnlineEndBareStatements(benchmark::State& state)
{
    // One connection serves all rounds, so fetching it is not part of the measured time.
    QSqlDatabase db = g_dv->GetFnConnection();
    const QString no = QStringLiteral("MZBARE");
    // Any rows are read to the end, so the locking SELECT costs its fetch as well and leaves no
    // open result behind for the next statement.
    auto run = [&](const QString& sql, const TSqlParams& values) {
        QSqlQuery q(db);
        if (!q.prepare(sql)) return false;
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        if (!q.exec()) return false;
        while (q.next()) {
        }
        return true;
    };
    for (auto _ : state) {
        // One time stamp is shared by all updates of the round.
        const QString t = now();
        // The chain stops at the first failure. The charge updates must come before the move: they
        // address the temp_ tables, which the move empties of this visit, and the prescription
        // lines are found through their heads there. bareMove gets own = false, so that lock,
        // charges, move and states commit together.
        bool ok = run(QStringLiteral("START TRANSACTION"), {})
            && run(QStringLiteral("SELECT order_status FROM tb_visits_order WHERE visits_order_id = ? "
                                  "AND institution_id = ? FOR UPDATE"), {QStringLiteral("VO-MZBARE"), kInst})
            && run(QStringLiteral("UPDATE temp_clinic_cost_detail SET is_payment = '9', payment = '0', "
                                  "receivable_money = 0, actual_money = 0, discount_money = 0, update_time = ?, "
                                  "chargeable_time = ?, operator_code = ?, operator_name = ? WHERE outpatient_no = ? "
                                  "AND institution_id = ?"), {t, t, QStringLiteral("doc1"), QStringLiteral("王"), no, kInst})
            && run(QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_pay = 9, receivable_money = 0, "
                                  "actual_money = 0, discount_money = 0, update_time = ? WHERE institution_id = ? AND "
                                  "recipe_no IN (SELECT recipe_no FROM temp_clinic_recipe_collect WHERE outpatient_no = ? "
                                  "AND institution_id = ?)"), {t, kInst, no, kInst})
            && run(QStringLiteral("UPDATE temp_clinic_recipe_collect SET is_payment = '9', actual_money = 0, "
                                  "receivable_money = 0, discount_money = 0, update_time = ? WHERE outpatient_no = ? "
                                  "AND institution_id = ?"), {t, no, kInst})
            && bareMove(db, QStringLiteral("temp_"), QStringLiteral("tb_"), no, false)
            && run(QStringLiteral("UPDATE tb_dict_operator SET visits_state = 'N' WHERE user_id = ? AND institution_id = ?"),
                   {QStringLiteral("ACC1"), kInst})
            && run(QStringLiteral("UPDATE tb_visits_order SET order_status = 1, update_time = ? WHERE visits_order_id = ? "
                                  "AND institution_id = ?"), {t, QStringLiteral("VO-MZBARE"), kInst})
            && run(QStringLiteral("COMMIT"), {});
        // The way back is the same move with the prefixes swapped, in a transaction of its own.
        // The order's state is reset over the administration connection, which works only because
        // the COMMIT above has released the row lock taken with FOR UPDATE.
        state.PauseTiming();
        ok = ok && bareMove(db, QStringLiteral("tb_"), QStringLiteral("temp_"), no)
            && admin(QStringLiteral("UPDATE tb_visits_order SET order_status = 6 WHERE order_no = 'MZBARE'"));
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("bare statements failed");
            return;
        }
    }
}

// 300 rounds cover all 270 pairs of day and doctor, and both variants walk through them in the
// same sequence.
BENCHMARK(BM_OnlineListDayWithoutIndex)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnlineListDayIndexed)->Iterations(300)->Unit(benchmark::kMicrosecond);
// Both ends get the same fixed number of rounds, each starting from a visit that has been moved
// back.
BENCHMARK(BM_OnlineEndBareStatements)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlineEndVisitLocally)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A failure can come after the schema was created, so tearDown runs here as well.
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    // Collects the time of each benchmark by name while reporting; the ratios below are taken from
    // it.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Both names must be present, since a command line filter may have left one out. The slower
    // variant is on top, so larger is better: 5000 against 400 prints 12.5.
    if (t.count("BM_OnlineListDayIndexed") && t.count("BM_OnlineListDayWithoutIndex") && t.at("BM_OnlineListDayIndexed") > 0)
        std::printf("one doctor's day: without the index / with it = %.1f (target: at least 10)\n",
                    t.at("BM_OnlineListDayWithoutIndex") / t.at("BM_OnlineListDayIndexed"));
    // Here the measured path is on top and smaller is better: 30 ms against 25 ms prints 1.20.
    if (t.count("BM_OnlineEndVisitLocally") && t.count("BM_OnlineEndBareStatements") && t.at("BM_OnlineEndBareStatements") > 0)
        std::printf("local end / bare statements = %.2f (target: at most 1.50)\n",
                    t.at("BM_OnlineEndVisitLocally") / t.at("BM_OnlineEndBareStatements"));
    tearDown();
    return 0;
}
