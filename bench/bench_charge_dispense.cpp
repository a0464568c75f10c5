// A charge of 3 prescriptions of 10 lines with automatic dispensing (the
// chosen lines locked and checked, lines, headers and charge lines marked,
// the cash row, per prescription the stock check, the done marks and the
// stock decrease with its sales-out bill; all journaled, in one transaction)
// against the very statements it sent, replayed bare in one transaction on
// an open connection in the same run: target at most 1.5.
//
// The bare side's statements are those the server received while one such
// charge ran (its general log: every text, every prepared statement with the
// values of its execution), sent the same way (texts as texts, prepared
// statements prepared with their values bound) without the transaction and
// savepoint commands, for which the replay has one START TRANSACTION ...
// COMMIT; the journal rows are among them. Between two replays the rows it
// inserted are deleted and the visit put back (not timed).
// Prints the ratio and the round trips of each side per charge.
//
//   scripts/bench --benchmark_filter=Charge
#include "BenchDb.h"
#include "commfun.h"
#include "uClinicCostService.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kPrescriptions = 3;
constexpr int kLines = 10;
constexpr int kVisits = 60;          // charged by the service, one per iteration
constexpr int kFillerDrugs = 2000;   // 5 stock rows each
const QString kInst = QStringLiteral("BENCHINST");
const QString kRecorded = QStringLiteral("MZREC");

QString g_schema;
std::unique_ptr<TDataVisit> g_dv;
std::vector<TChargeRequest> g_requests;
// One recorded statement: a text sent as it is, or a prepared statement
// with the values of its execution.
struct TRecorded {
    QString sql;
    bool prepared = false;
    QVariantList values;
};
std::vector<TRecorded> g_replay;
std::map<QString, QStringList> g_inserted;         // table -> keys the recorded charge inserted
std::map<QString, double> g_perCharge;             // round trips per charge

QSqlDatabase admin() { return QSqlDatabase::database(QStringLiteral("bench_admin"), false); }
QSqlDatabase bare() { return QSqlDatabase::database(QStringLiteral("bench_bare"), false); }

bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql.left(300)));
    return false;
}

// The keys of each table the charge inserts into.
const std::vector<std::pair<QString, QString>>& insertedTables()
{
    static const std::vector<std::pair<QString, QString>> t = {
        {QStringLiteral("tb_pss_bills"), QStringLiteral("bills_id")},
        {QStringLiteral("tb_pss_bills_detail"), QStringLiteral("bills_detail_id")},
        {QStringLiteral("tb_pss_inventory_dec_record"), QStringLiteral("id")},
        {QStringLiteral("tb_current_list"), QStringLiteral("tcl_id")},
        {QStringLiteral("tb_data_sync"), QStringLiteral("ds_id")},
    };
    return t;
}

QStringList keysOf(const QString& table, const QString& key)
{
    QSqlQuery q(admin());
    q.exec(QStringLiteral("SELECT %1 FROM %2").arg(key, table));
    QStringList out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

// Visit `no`: 3 unpaid prescriptions of 10 lines over drugs CD1..CD30 (one
// usable batch each, a million tablets), every charge line chosen.
bool addVisit(QSqlQuery& q, const QString& no)
{
    for (int rx = 0; rx < kPrescriptions; ++rx) {
        const QString recipe = no + QStringLiteral("-CF%1").arg(rx);
        if (!exec(q, QStringLiteral("INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, recipe_no, outpatient_no, "
                                    "status, is_payment, receivable_money, discount_money, actual_money, local_flag, "
                                    "institution_id, create_time) VALUES (MD5('%1'), '%1', '%2', '1', '0', 250, 0, 0, "
                                    "'1', '%3', '2026-05-01 09:00:00')")
                         .arg(recipe, no, kInst)) ||
            !exec(q, QStringLiteral("INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, "
                                    "recipe_no, drug_code, drug_name, dispensing_unit, drug_count, unit_price, "
                                    "receivable_money, discount_money, actual_money, is_pay, item_status, "
                                    "is_recede_drug, in_select, drug_repertory_id, local_flag, institution_id, "
                                    "create_time) SELECT MD5(CONCAT('%1-', seq)), MD5('%1'), '%1', "
                                    "CONCAT('CD', %2 + seq), '药品', '片', 5, 5, 25, 0, 0, 0, '1', 0, '否', "
                                    "CONCAT('CDID', %2 + seq), '1', '%3', '2026-05-01 09:00:00' + INTERVAL seq SECOND "
                                    "FROM seq_1_to_%4")
                         .arg(recipe)
                         .arg(rx * kLines)
                         .arg(kInst)
                         .arg(kLines)) ||
            !exec(q, QStringLiteral("INSERT INTO temp_clinic_cost_detail (cost_detail_id, outpatient_no, recipe_no, "
                                    "item_id, item_name, item_count, item_unit_price, receivable_money, actual_money, "
                                    "discount_money, is_payment, in_select, cost_name, local_flag, institution_id, "
                                    "create_time) SELECT MD5(CONCAT('K%1-', seq)), '%2', '%1', CONCAT('CD', %3 + seq), "
                                    "'药品', 5, 5, 25, 0, 0, '0', '是', '西药费', '1', '%4', "
                                    "'2026-05-01 09:00:00' + INTERVAL seq SECOND FROM seq_1_to_%5")
                         .arg(recipe, no)
                         .arg(rx * kLines)
                         .arg(kInst)
                         .arg(kLines)))
            return false;
    }
    return true;
}

TChargeRequest requestFor(const QString& no)
{
    TChargeRequest r;
    r.scope = TClinicCostService::Scope(no, {});
    r.local_flag = 1;
    r.paymentName = QStringLiteral("现金");
    r.autoDispense = true;
    const auto lines = TClinicCostService::Lines(r.scope);
    if (lines)
        for (const TCostLine& l : *lines)
            if (l.Chosen() && l.is_payment == QLatin1String("0")) {
                r.shownIds << l.cost_detail_id;
                r.shownPaid += l.receivable_money - l.discount_money;
            }
    return r;
}

// A text without its transaction and savepoint commands (the replay's one
// transaction stands for them); empty when nothing else is left.
QString withoutTransactionCommands(const QString& sql)
{
    static const QRegularExpression command(
        QStringLiteral("^\\s*(START TRANSACTION|BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE SAVEPOINT)\\b[^;]*$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList kept;
    // the program's batches put one statement on a line, ending with ";"
    for (const QString& part : sql.split(QStringLiteral(";\n")))
        if (!command.match(part).hasMatch()) kept << part;
    return kept.join(QStringLiteral(";\n")).trimmed();
}

// The values of a prepared statement's execution, as the log writes it: the
// template with each "?" replaced by a literal (a quoted text, a number or
// NULL). False when the text does not follow the template.
bool valuesOf(const QString& tmpl, const QString& executed, QVariantList* values)
{
    const QStringList chunks = tmpl.split(u'?');
    if (!executed.startsWith(chunks.first())) return false;
    qsizetype at = chunks.first().size();
    for (int i = 1; i < chunks.size(); ++i) {
        const QString& next = chunks[i];
        if (executed.mid(at).startsWith(QLatin1String("_binary"))) at += 7;
        if (executed.mid(at, 1) == QLatin1String("'")) {
            QString v;
            qsizetype k = at + 1;
            for (; k < executed.size(); ++k) {
                const QChar c = executed[k];
                if (c == u'\\' && k + 1 < executed.size()) {
                    const QChar e = executed[++k];
                    v += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u'0' ? QChar(u'\0') : e;
                } else if (c == u'\'') {
                    if (k + 1 < executed.size() && executed[k + 1] == u'\'') {
                        v += c;
                        ++k;
                    } else {
                        break;
                    }
                } else {
                    v += c;
                }
            }
            *values << v;
            at = k + 1;
        } else {
            const qsizetype end = next.isEmpty() ? executed.size() : executed.indexOf(next, at);
            if (end < 0) return false;
            const QString v = executed.mid(at, end - at).trimmed();
            *values << (v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QVariant() : QVariant(v));
            at = end;
        }
        if (!executed.mid(at).startsWith(next)) return false;
        at += next.size();
    }
    return at == executed.size();
}

// Charges the visit kRecorded once with the server's general log on and
// keeps what it received, and which rows the charge inserted.
bool record()
{
    std::map<QString, QStringList> before;
    for (const auto& [t, k] : insertedTables()) before[t] = keysOf(t, k);
    QSqlQuery q(admin());
    const TChargeRequest req = requestFor(kRecorded);
    if (!exec(q, QStringLiteral("SET GLOBAL general_log = 0")) || !exec(q, QStringLiteral("TRUNCATE mysql.general_log")) ||
        !exec(q, QStringLiteral("SET GLOBAL log_output = 'TABLE'")) || !exec(q, QStringLiteral("SET GLOBAL general_log = 1")))
        return false;
    const TChargeResult r = TClinicCostService::Charge(req);
    exec(q, QStringLiteral("SET GLOBAL general_log = 0"));
    if (r.outcome != TChargeResult::Charged || r.dispensed.size() != kPrescriptions) {
        std::fprintf(stderr, "the recorded charge failed: %s\n", qPrintable(r.reason));
        return false;
    }
    QSqlQuery own(admin());
    own.exec(QStringLiteral("SELECT CONNECTION_ID()"));
    const qlonglong adminId = own.next() ? own.value(0).toLongLong() : -1;
    // The log table keeps the order of arrival; a prepared statement is
    // logged as its template, then each execution with its values.
    if (!exec(q, QStringLiteral("SELECT thread_id, command_type, CONVERT(argument USING utf8mb4) FROM mysql.general_log")))
        return false;
    std::map<qlonglong, QString> prepared;   // per connection: the template last prepared
    while (q.next()) {
        const qlonglong thread = q.value(0).toLongLong();
        if (thread == adminId) continue;
        const QString kind = q.value(1).toString();
        const QString sql = q.value(2).toString();
        if (kind == QLatin1String("Prepare")) {
            prepared[thread] = sql;
        } else if (kind == QLatin1String("Execute")) {
            TRecorded r{prepared[thread], true, {}};
            if (!valuesOf(r.sql, sql, &r.values)) {
                std::fprintf(stderr, "cannot read the values of %s\n", qPrintable(sql.left(200)));
                return false;
            }
            g_replay.push_back(r);
        } else if (kind == QLatin1String("Query")) {
            const QString kept = withoutTransactionCommands(sql);
            if (!kept.isEmpty()) g_replay.push_back({kept, false, {}});
        }
    }
    for (const auto& [t, k] : insertedTables()) {
        const QStringList old = before[t];
        for (const QString& key : keysOf(t, k))
            if (!old.contains(key)) g_inserted[t] << key;
    }
    return !g_replay.empty();
}

// Puts the recorded visit back as it was before its charge and deletes the
// rows the charge inserted (the replay inserts them again).
bool restore()
{
    QSqlQuery q(admin());
    for (const auto& [t, k] : insertedTables()) {
        const QStringList& keys = g_inserted[t];
        if (keys.isEmpty()) continue;
        if (!exec(q, QStringLiteral("DELETE FROM %1 WHERE %2 IN ('%3')").arg(t, k, keys.join(QStringLiteral("','")))))
            return false;
    }
    return exec(q, QStringLiteral("DELETE FROM temp_clinic_recipe_collect WHERE outpatient_no = '%1'").arg(kRecorded)) &&
           exec(q, QStringLiteral("DELETE FROM temp_clinic_recipe_detail WHERE recipe_no LIKE '%1-%'").arg(kRecorded)) &&
           exec(q, QStringLiteral("DELETE FROM temp_clinic_cost_detail WHERE outpatient_no = '%1'").arg(kRecorded)) &&
           addVisit(q, kRecorded);
}

bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server) ||
        !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    QSqlQuery q(admin());
    if (!exec(q, QStringLiteral("INSERT INTO tb_dict_basics (dict_id, dict_type, dict_code, dict_name, is_usable, "
                                "institution_code, sort) VALUES ('PAY1', '收款方式', '01', '现金', 1, '0', 1)")) ||
        !exec(q, QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) VALUES "
                                "('XSCK', 'XSCK', '0', NOW()), ('QTRK', 'QTRK', '0', NOW())")) ||
        // the visit's 30 drugs and the filler
        !exec(q, QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, specification, type_code, "
                                "is_usable, preparation_num, preparation_unit_name, pack_name, is_piece, "
                                "retail_sell_price, institution_id, create_time) SELECT CONCAT('CDID', seq), "
                                "CONCAT('CD', seq), CONCAT('药品', seq), '0.1g*10片', '1', 1, 10, '片', '盒', 1, 1.5, "
                                "'%1', NOW() FROM seq_1_to_%2")
                     .arg(kInst)
                     .arg(kPrescriptions * kLines + kFillerDrugs)) ||
        !exec(q, QStringLiteral("INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                                "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, "
                                "item_price, item_unit, item_cost, item_money, item_batchno, item_indate, "
                                "item_pack_unit, item_preparation_unit, create_time, create_user, institution_id, "
                                "item_id) SELECT CONCAT('INV', d.seq, '-', b.seq), "
                                "'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 'SUP1', '供应商', "
                                "CONCAT('CD', d.seq), CONCAT('药品', d.seq), '0.1g*10片', '厂家', "
                                "IF(b.seq = 0, 1000000, 20), 1.5, IF(b.seq < 3, '片', '盒'), 1, "
                                "IF(b.seq = 0, 1000000, 20), CONCAT('B', b.seq), CURDATE() + INTERVAL 100 + b.seq DAY, "
                                "'盒', '片', '2026-01-01 08:00:00', 'bench', '%1', CONCAT('CDID', d.seq) "
                                "FROM seq_1_to_%2 d JOIN seq_0_to_4 b")
                     .arg(kInst)
                     .arg(kPrescriptions * kLines + kFillerDrugs)))
        return false;
    for (int v = 0; v < kVisits; ++v)
        if (!addVisit(q, QStringLiteral("MZB%1").arg(v, 3, 10, QChar(u'0')))) return false;
    if (!addVisit(q, kRecorded)) return false;
    for (const char* t : {"tb_dict_drug", "tb_pss_inventory", "temp_clinic_recipe_detail", "temp_clinic_cost_detail",
                          "temp_clinic_recipe_collect"})
        q.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(t)));

    RunConfig.InstitutionId = kInst;
    RunConfig.InstitutionCode = QStringLiteral("BENCH");
    RunConfig.InstitutionName = QStringLiteral("基准诊所");
    RunConfig.NowDoctor_loginName = QStringLiteral("bench");
    RunConfig.NowDoctor_UserName = QStringLiteral("bench");
    RunConfig.NowLoginDoctorID = QStringLiteral("U1");
    RunConfig.AutoDispendDrug = true;
    RunConfig.RunMode = 2;
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    if (!g_dv->CheckConnectionStatus()) return false;

    QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_bare"));
    b.setHostName(server.host);
    b.setPort(server.port.toInt());
    b.setUserName(server.user);
    b.setPassword(server.password);
    b.setDatabaseName(g_schema);
    if (!b.open()) return false;
    QSqlQuery bq(b);
    if (!exec(bq, QStringLiteral("SET NAMES utf8mb4"))) return false;

    for (int v = 0; v < kVisits; ++v) g_requests.push_back(requestFor(QStringLiteral("MZB%1").arg(v, 3, 10, QChar(u'0'))));
    return record() && restore();
}

void tearDown()
{
    g_requests.clear();
    SetDataVisit(nullptr);
    g_dv.reset();
    QSqlDatabase::database(QStringLiteral("bench_bare"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_bare"));
    if (!g_schema.isEmpty()) bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

void BM_ChargeWithDispensing(benchmark::State& state)
{
    size_t i = 0;
    const quint64 sent = DbRequestsSent();
    for (auto _ : state) {
        if (i >= g_requests.size()) {
            state.SkipWithError("no visit left");
            return;
        }
        const TChargeResult r = TClinicCostService::Charge(g_requests[i++]);
        if (r.outcome != TChargeResult::Charged || r.dispensed.size() != kPrescriptions) {
            state.SkipWithError("the charge failed");
            return;
        }
    }
    g_perCharge[QStringLiteral("charge with dispensing")] = double(DbRequestsSent() - sent) / double(state.iterations());
}

// The recorded statements, bare in one transaction: each sent as the
// program sent it (prepared with its values bound, or as text).
void BM_ChargeStatementsBare(benchmark::State& state)
{
    QSqlDatabase db = bare();
    const auto run = [&db](const TRecorded& r) {
        QSqlQuery q(db);
        bool ok;
        if (r.prepared) {
            ok = q.prepare(r.sql);
            for (int i = 0; ok && i < r.values.size(); ++i) q.bindValue(i, r.values[i]);
            ok = ok && q.exec();
        } else {
            ok = q.exec(r.sql);
        }
        if (!ok) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(r.sql.left(300)));
            return false;
        }
        do {
            while (q.next()) {
            }
        } while (q.nextResult());
        return !q.lastError().isValid();
    };
    for (auto _ : state) {
        bool ok = run({QStringLiteral("START TRANSACTION")});
        for (const TRecorded& r : g_replay) ok = ok && run(r);
        ok = ok && run({QStringLiteral("COMMIT")});
        state.PauseTiming();
        ok = ok && restore();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the bare statements failed");
            return;
        }
    }
    qsizetype prepared = 0;
    for (const TRecorded& r : g_replay) prepared += r.prepared ? 1 : 0;
    // a prepared statement: its preparation and its execution
    g_perCharge[QStringLiteral("bare statements")] = double(g_replay.size() + prepared + 2);
}

BENCHMARK(BM_ChargeStatementsBare)->Iterations(kVisits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChargeWithDispensing)->Iterations(kVisits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.count("BM_ChargeWithDispensing") && t.count("BM_ChargeStatementsBare") && t.at("BM_ChargeStatementsBare") > 0)
        std::printf("charge of 3x10 lines with automatic dispensing / its statements bare = %.2f (target: at most 1.50)\n",
                    t.at("BM_ChargeWithDispensing") / t.at("BM_ChargeStatementsBare"));
    for (const auto& [what, n] : g_perCharge) std::printf("%s: %.1f round trips per charge\n", qPrintable(what), n);
    tearDown();
    return 0;
}
