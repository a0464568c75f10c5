// The stock engine over 4 000 drugs with 10 stock rows each (40 000 rows)
// and 100 000 trail rows, each against the same statements run bare in one
// transaction in the same run:
//   - DecreaseInventory of a prescription of 10 lines, each served from 3
//     batches, against its reads (lines, drugs, the locked stock rows), the
//     bill number and one journaled batch of the same writes;
//   - IncreaseInventory of such a prescription, against the locked trail,
//     the sales lines and heads, the number, the locked stock rows and one
//     journaled batch of the same writes.
// Prints each ratio, the round trips and the journal rows of one call.
//
//   scripts/bench --benchmark_filter=Stock
#include "BenchDb.h"
#include "PssCommFun.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uDecIncInventoryController.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// The engine's prescriptions draw on the first half of these drugs and the bare ones on the
// second. kCalls * kLines must stay within kDrugs / 2, or the two sides would share stock rows:
// now 150 * 10 = 1500 against 2000.
constexpr int kDrugs = 4000;
constexpr int kRowsPerDrug = 10;
constexpr int kTrail = 100000;
// Line l of prescription p takes drug offset + 10p + l + 1, with offset 0 for R and 2000 for B. R0
// starts at SK1 and R149 ends at SK1500; B0 starts at SK2001 and B149 ends at SK3500.
constexpr int kLines = 10;
constexpr int kCalls = 150; // prescriptions per side: 10 fresh drugs each
const QString kInst = QStringLiteral("BENCHINST");

QString g_schema;
// Owned here. SetDataVisit gets the bare pointer, so the global must be cleared before this is
// reset.
std::unique_ptr<TDataVisit> g_dv;
// Filled by TCounter::done and printed by main in key order. A benchmark that stops on an error
// leaves no entry.
std::map<QString, double> g_perCall; // round trips and journal rows per call

bool exec(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

QSqlDatabase admin() { return QSqlDatabase::database(QStringLiteral("bench_admin"), false); }

// Drug n: code SK<n>, 10 tablets to a box, sold by the piece. Its rows:
// tablet batches T0 (2, expires first), T1 (2), T2 (1 000 000), expired
// T3, T4; box batches P0..P4. Prescription "R<i>" (engine) and "B<i>"
// (bare) take 5 tablets of each of 10 drugs: 2 + 2 + 1 from T0, T1, T2.
bool setUp()
{
    bench::ScratchServer server;
    if (!bench::ScratchServerFromEnv(&server) ||
        !bench::CreateClinicSchema(server, QStringLiteral(CLINIC_DB_SCRIPT), QStringLiteral("bench_admin"), &g_schema))
        return false;
    QSqlQuery q(admin());
    // The seq_1_to_N tables come from MariaDB's sequence engine, which yields the numbers without
    // a stored table. Drug id SDn and code SKn share the number n, and stock rows are named
    // INVn-b. The bare benchmarks build one name from the other, so these forms must change
    // together. In the stock rows item_cost is 1, which makes item_money equal item_num.
    if (!exec(q, QStringLiteral("INSERT INTO tb_dict_drug (drug_id, drug_code, drug_name, specification, type_code, "
                                "is_usable, preparation_num, preparation_unit_name, pack_name, is_piece, "
                                "retail_sell_price, institution_id, create_time) SELECT CONCAT('SD', seq), "
                                "CONCAT('SK', seq), CONCAT('药品', seq), '0.1g*10片', '1', 1, 10, '片', '盒', 1, 1.5, "
                                "'%1', NOW() FROM seq_1_to_%2")
                     .arg(kInst)
                     .arg(kDrugs)) ||
        !exec(q, QStringLiteral(
                     "INSERT INTO tb_pss_inventory (inventory_id, warehouse_id, warehouse_name, supplier_id, "
                     "supplier_name, item_no, item_name, item_specification, item_manufacture, item_num, item_price, "
                     "item_unit, item_cost, item_money, item_batchno, item_indate, item_pack_unit, "
                     "item_preparation_unit, create_time, create_user, institution_id, item_id) "
                     "SELECT CONCAT('INV', d.seq, '-', b.seq), 'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', "
                     "'SUP1', '供应商', CONCAT('SK', d.seq), CONCAT('药品', d.seq), '0.1g*10片', '厂家', "
                     "CASE b.seq WHEN 0 THEN 2 WHEN 1 THEN 2 ELSE 1000000 END, 1.5, IF(b.seq < 5, '片', '盒'), 1, "
                     "CASE b.seq WHEN 0 THEN 2 WHEN 1 THEN 2 ELSE 1000000 END, "
                     "CONCAT(IF(b.seq < 5, 'T', 'P'), b.seq % 5), "
                     "IF(b.seq IN (3, 4), CURDATE() - INTERVAL 5 DAY, CURDATE() + INTERVAL 10 + b.seq DAY), '盒', "
                     "'片', '2026-01-01 08:00:00', 'bench', '%1', CONCAT('SD', d.seq) "
                     "FROM seq_1_to_%2 d JOIN seq_0_to_%3 b")
                     .arg(kInst)
                     .arg(kDrugs)
                     .arg(kRowsPerDrug - 1)) ||
        // Prescriptions: R<i> over drugs 10i+1..10i+10, B<i> over the
        // second half of the drugs; dispensed (the caller's mark).
        !exec(q, QStringLiteral(
                     "INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_no, drug_code, drug_name, "
                     "dispensing_unit, drug_count, is_pay, is_recede_drug, item_status, in_select, drug_repertory_id, "
                     "institution_id, create_time) SELECT CONCAT(s.k, p.seq, '-', l.seq), CONCAT(s.k, p.seq), "
                     "CONCAT('SK', s.o + p.seq * %1 + l.seq + 1), '药品', '片', 5, 1, 0, '2', '是', "
                     "CONCAT('SD', s.o + p.seq * %1 + l.seq + 1), '%2', '2026-05-01 09:00:00' "
                     "FROM (SELECT 'R' k, 0 o UNION ALL SELECT 'B', %3) s JOIN seq_0_to_%4 p JOIN seq_0_to_%5 l")
                     .arg(kLines)
                     .arg(kInst)
                     .arg(kDrugs / 2)
                     .arg(kCalls - 1)
                     .arg(kLines - 1)) ||
        // 100 000 trail rows of other prescriptions.
        !exec(q, QStringLiteral("INSERT INTO tb_pss_inventory_dec_record (id, recipe_detail_id, drug_repertory_id, "
                                "inventory_id, item_num, IncDecFlag, institution_id, create_time) SELECT "
                                "MD5(CONCAT('t', seq)), MD5(CONCAT('l', seq DIV 3)), 'SD1', 'INV1-2', 1, "
                                "CONCAT('CK-片-', MD5(CONCAT('b', seq))), '%1', NOW() FROM seq_1_to_%2")
                     .arg(kInst)
                     .arg(kTrail)) ||
        !exec(q, QStringLiteral("INSERT INTO tb_sys_param (param_code, param_name, param_value, create_time) "
                                "VALUES ('XSCK', 'XSCK', '0', NOW()), ('QTRK', 'QTRK', '0', NOW())")))
        return false;
    // Refreshes the optimizer's statistics after the bulk inserts, so that query plans rest on the
    // real table sizes. A failure here is not checked; it would affect the plans, not the data.
    for (const char* t : {"tb_dict_drug", "tb_pss_inventory", "temp_clinic_recipe_detail", "tb_pss_inventory_dec_record"})
        q.exec(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(t)));
    RunConfig.InstitutionId = kInst;
    RunConfig.NowDoctor_UserName = QStringLiteral("bench");
    RunConfig.DBServerId = NewGUIDStr();
    RunConfig.DBVersion = QStringLiteral("1");
    RunConfig.appVersion = QStringLiteral("1.0.0.0");
    g_dv = std::make_unique<TDataVisit>(QStringLiteral("MySQL"), server.host, server.port, g_schema, server.user,
                                        server.password, QStringLiteral("MySQL_Pooled"));
    SetDataVisit(g_dv.get());
    return g_dv->CheckConnectionStatus();
}

void tearDown()
{
    // Order matters: the global pointer goes first, then the object it points to, and the schema
    // last, when g_dv no longer uses it.
    SetDataVisit(nullptr);
    g_dv.reset();
    bench::DropSchema(g_schema, QStringLiteral("bench_admin"));
}

// Counts the whole journal table over the admin connection; 0 stands for a failed query as well as
// for an empty table. TCounter calls it before and after the loop, outside the measured time.
qint64 journalRows()
{
    QSqlQuery q(admin());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// marks(3) gives "?,?,?". marks(0) gives an empty text, and "IN ()" is not valid SQL in MariaDB,
// so callers need at least one value.
QString marks(int n)
{
    QStringList m;
    for (int i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(u',');
}

// Counts round trips and journal rows over the timed loop.
class TCounter {
public:
    // Takes both readings at construction, so it must be built after any preparing statement and
    // right before the loop.
    explicit TCounter(const char* name) : m_name(name), m_requests(DbRequestsSent()), m_journal(journalRows()) {}
    // Call it after the loop has ended, when iterations() is the full count. The differences are
    // divided as doubles: 300 new journal rows over 150 calls become 2.0. A second run under the
    // same name replaces the entry.
    void done(benchmark::State& state)
    {
        const double n = double(state.iterations());
        g_perCall[m_name + QStringLiteral(" round trips")] = double(DbRequestsSent() - m_requests) / n;
        g_perCall[m_name + QStringLiteral(" journal rows")] = double(journalRows() - m_journal) / n;
    }
private:
    QString m_name;
    quint64 m_requests;
    qint64 m_journal;
};

// Dispenses R0, R1 and so on, a fresh prescription for each pass, so no line is served twice. The
// sales it leaves are what BM_StockIncrease takes back.
void BM_StockDecrease(benchmark::State& state)
{
    int i = 0;
    TCounter counter("DecreaseInventory");
    for (auto _ : state) {
        if (!DecIncInventoryController()->DecreaseInventory(QStringLiteral("R%1").arg(i++), QStringLiteral("temp"))) {
            state.SkipWithError("not dispensed");
            return;
        }
    }
    counter.done(state);
}

// The same reads, locks and writes without the engine's choices: the rows
// taken are known (T0, T1, T2 of each drug).
void BM_StockDecreaseBare(benchmark::State& state)
{
    int i = 0;
    TCounter counter("bare decrease");
    const QString user = RunConfig.NowDoctor_UserName;
    for (auto _ : state) {
        const QString recipe = QStringLiteral("B%1").arg(i++);
        // Opened inside the loop, so that beginning and committing count as part of the call. The
        // row locks taken below last until tr.Commit().
        TDbTransaction tr;
        // Locks the ten lines of the prescription. They share one create_time, so the order falls
        // to recipe_detail_id: B0-0 to B0-9. The clock is read from the server here and used for
        // the timestamps written later.
        auto lines = DataVisit()->OpenQuery(
            QStringLiteral("SELECT d.recipe_detail_id, d.drug_count, d.drug_repertory_id, d.dispensing_unit, "
                           "DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'), DATE_FORMAT(CURDATE(), '%Y-%m-%d') FROM "
                           "temp_clinic_recipe_detail d WHERE d.recipe_no = ? AND d.in_select = '是' AND "
                           "d.item_status = '2' AND d.is_recede_drug = 0 ORDER BY d.create_time, d.recipe_detail_id "
                           "FOR UPDATE"),
            0, {recipe});
        QStringList lineIds, drugIds, codes;
        QString now;
        while (lines && lines->next()) {
            lineIds << lines->value(0).toString();
            drugIds << lines->value(2).toString();
            // Drug id and code differ in their prefix alone: "SD2001" gives "2001" and then
            // "SK2001".
            codes << QStringLiteral("SK") + lines->value(2).toString().mid(2);
            now = lines->value(4).toString();
        }
        const QString no = GetBillsNo(QStringLiteral("XSCK"));
        TSqlParams lp;
        for (const QString& l : lineIds) lp << l;
        // Looks for trail rows of these lines, which would mean that they were dispensed before.
        // No row is the expected answer, as each B prescription is used once.
        auto served = DataVisit()->OpenQuery(QStringLiteral("SELECT DISTINCT recipe_detail_id FROM "
                                                            "tb_pss_inventory_dec_record WHERE recipe_detail_id IN "
                                                            "(%1) LOCK IN SHARE MODE")
                                                 .arg(marks(lineIds.size())),
                                             0, lp);
        if (!served || served->next()) state.SkipWithError("line served before");
        for (const QString& d : drugIds) {
            auto r = DataVisit()->OpenQuery(QStringLiteral("SELECT * FROM tb_dict_drug WHERE drug_id = ?"), 0, {d});
            if (!r || !r->next()) state.SkipWithError("drug not read");
        }
        TSqlParams p;
        for (const QString& c : codes) p << c;
        auto byCode = DataVisit()->OpenQuery(QStringLiteral("SELECT *, (item_indate >= CURDATE()) AS usable_now FROM "
                                                            "tb_pss_inventory WHERE item_no IN (%1) ORDER BY item_no, "
                                                            "inventory_id FOR UPDATE")
                                                 .arg(marks(codes.size())),
                                             0, p);
        // Quantity on hand by inventory id, for instance INV2001-0 with 2. It is read as text into
        // TDecimal, so the code here does not take it through a binary fraction.
        std::map<QString, TDecimal> held;
        while (byCode && byCode->next())
            held[byCode->value(QStringLiteral("inventory_id")).toString()] =
                TDecimal::fromString(byCode->value(QStringLiteral("item_num")).toString());
        TSqlParams ids;
        for (const QString& d : drugIds) ids << d;
        // Reaches the same 100 rows by item_id instead of item_no. The quantities are in held
        // already, so this result is not read; the statement is here for its cost.
        auto byId = DataVisit()->OpenQuery(QStringLiteral("SELECT *, (item_indate >= CURDATE()) AS usable_now FROM "
                                                          "tb_pss_inventory WHERE item_id IN (%1) ORDER BY item_id, "
                                                          "inventory_id FOR UPDATE")
                                               .arg(marks(ids.size())),
                                           0, ids);
        // The writes of the call are gathered here and sent as one batch. Placeholders are filled
        // in order across the whole text, so values must be appended to v in step with the
        // statements. Ten lines give 3 * 3 + 1 statements each, and the bill head makes 101.
        QStringList sql;
        TSqlParams v;
        const QString billId = NewGUIDStr();
        for (int l = 0; l < lineIds.size(); ++l) {
            const QString n = codes[l].mid(2);
            QStringList batches;
            for (int b = 0; b < 3; ++b) {
                const QString inv = QStringLiteral("INV%1-%2").arg(n).arg(b);
                // 2, 2 and 1 add up to the 5 tablets of the line. Batches 0 and 1 end at 0, and
                // batch 2 goes from 1000000 to 999999.
                const TDecimal take = TDecimal(b < 2 ? 2 : 1);
                const TDecimal left = held[inv] - take;
                // The new balance is bound twice, as quantity and as money, because the seeded
                // cost is 1.
                sql << QStringLiteral("UPDATE tb_pss_inventory SET item_num = ?, item_money = ?, update_time = ?, "
                                      "update_user = ? WHERE inventory_id = ?");
                v << QVariant::fromValue(left) << QVariant::fromValue(left) << now << user << inv;
                // Made before the two inserts because both need it: it is the key of the sales
                // line and the end of the trail row's IncDecFlag. The return finds the sale
                // through it.
                const QString lineId = NewGUIDStr();
                sql << QStringLiteral("INSERT INTO tb_pss_inventory_dec_record (id, recipe_detail_id, "
                                      "drug_repertory_id, inventory_id, item_num, IncDecFlag, institution_id, "
                                      "create_time, create_user, update_time, update_user) VALUES (?, ?, ?, ?, ?, ?, "
                                      "?, ?, ?, ?, ?)");
                v << NewGUIDStr() << lineIds[l] << drugIds[l] << inv << QVariant::fromValue(take)
                  << QStringLiteral("CK-片-") + lineId << kInst << now << user << now << user;
                sql << QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, bills_no, "
                                      "item_orderno, item_no, item_name, item_specification, item_manufacture, "
                                      "item_num, item_price, item_unit, item_cost, item_money, item_batchno, "
                                      "item_indate, supplier_id, supplier_name, item_inventory_num, create_time, "
                                      "create_user, institution_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                      "?, ?, ?, ?, ?, ?, ?)");
                v << lineId << billId << no << QString::number(l * 3 + b + 1) << codes[l] << QStringLiteral("药品")
                  << QStringLiteral("0.1g*10片") << QStringLiteral("厂家") << QVariant::fromValue(take)
                  << QVariant::fromValue(TDecimal(1)) << QStringLiteral("片") << QVariant::fromValue(TDecimal(1))
                  << QVariant::fromValue(take) << QStringLiteral("T%1").arg(b) << QStringLiteral("2027-01-01")
                  << QStringLiteral("SUP1") << QStringLiteral("供应商") << QVariant::fromValue(left) << now << user
                  << kInst;
                batches << QStringLiteral("T%1").arg(b);
            }
            sql << QStringLiteral("UPDATE temp_clinic_recipe_detail SET batch_no = ?, update_time = ? WHERE "
                                  "recipe_detail_id = ?");
            v << batches.join(u',') << now << lineIds[l];
        }
        sql << QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                              "bills_delivery_date, bills_check_status, bills_check_user, bills_check_time, "
                              "supplier_id, supplier_name, warehouse_id, warehouse_name, bills_money, bills_remark, "
                              "create_time, create_user, institution_id) VALUES (?, ?, '7', ?, ?, '2', ?, ?, '', '', "
                              "'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 50, '', ?, ?, ?)");
        // left(10) cuts the date out of "yyyy-MM-dd hh:mm:ss". The total of 50 in the statement is
        // 10 lines of 5 tablets at cost 1.
        v << billId << no << now.left(10) << now.left(10) << user << now << now << user << kInst;
        // A negative result means the batch failed, and then || skips the commit.
        if (DataVisit()->ExecuteSQL(sql.join(QStringLiteral(";\n")), true, true, v) < 0 || !tr.Commit()) {
            state.SkipWithError("bare writes failed");
            return;
        }
    }
    counter.done(state);
}

void BM_StockIncrease(benchmark::State& state)
{
    QSqlQuery q(admin());
    // Sets the mark that the bare return below selects its lines by. It runs before the counter is
    // built, so it is neither timed nor counted.
    exec(q, QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_recede_drug = 1 WHERE recipe_no LIKE 'R%'"));
    int i = 0;
    TCounter counter("IncreaseInventory");
    for (auto _ : state) {
        // The number is passed with its SQL quotes, 'R0', whereas DecreaseInventory takes a plain
        // R0.
        if (!DecIncInventoryController()->IncreaseInventory(QStringLiteral("'R%1'").arg(i++), QStringLiteral("temp"))) {
            state.SkipWithError("not returned");
            return;
        }
    }
    counter.done(state);
}

void BM_StockIncreaseBare(benchmark::State& state)
{
    QSqlQuery q(admin());
    // The sales of BM_StockDecreaseBare must exist by now; without them the loop ends at its check
    // for 30 sales lines.
    exec(q, QStringLiteral("UPDATE temp_clinic_recipe_detail SET is_recede_drug = 1 WHERE recipe_no LIKE 'B%'"));
    int i = 0;
    TCounter counter("bare increase");
    const QString user = RunConfig.NowDoctor_UserName;
    for (auto _ : state) {
        const QString recipe = QStringLiteral("B%1").arg(i++);
        TDbTransaction tr;
        // Three trail rows per line make 30 for the prescription. FOR UPDATE locks them together
        // with the prescription lines, so that no second return can take them meanwhile.
        auto trail = DataVisit()->OpenQuery(
            QStringLiteral("SELECT r.id, r.IncDecFlag, DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s'), "
                           "DATE_FORMAT(CURDATE(), '%Y-%m-%d') FROM temp_clinic_recipe_detail d JOIN "
                           "tb_pss_inventory_dec_record r ON r.recipe_detail_id = d.recipe_detail_id WHERE "
                           "d.recipe_no IN (?) AND d.in_select = '是' AND d.item_status = '2' AND d.is_recede_drug = 1 "
                           "ORDER BY r.id FOR UPDATE"),
            0, {recipe});
        QStringList ids;
        TSqlParams lineIds;
        QString now;
        while (trail && trail->next()) {
            ids << trail->value(0).toString();
            const QString f = trail->value(1).toString();
            // The sales line id is what follows the last '-': "CK-片-abc" gives "abc". The id
            // itself must therefore contain no '-'.
            lineIds << f.mid(f.lastIndexOf(u'-') + 1);
            now = trail->value(2).toString();
        }
        // The order number is cast because as text 10 would sort before 2.
        auto sold = DataVisit()->OpenQuery(QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_detail_id IN "
                                                          "(%1) ORDER BY create_time, bills_no, CAST(item_orderno AS "
                                                          "UNSIGNED), bills_detail_id")
                                               .arg(marks(lineIds.size())),
                                           0, lineIds);
        struct TSold {
            QString code, batch, billId;
            TDecimal num;
        };
        std::vector<TSold> lines;
        while (sold && sold->next())
            lines.push_back({sold->value(QStringLiteral("item_no")).toString(),
                             sold->value(QStringLiteral("item_batchno")).toString(),
                             sold->value(QStringLiteral("bills_id")).toString(),
                             TDecimal::fromString(sold->value(QStringLiteral("item_num")).toString())});
        // One id is enough, as a prescription was sold on one bill. The test for empty keeps
        // front() from being called on an empty vector.
        auto heads = DataVisit()->OpenQuery(QStringLiteral("SELECT bills_id, supplier_id, supplier_name, warehouse_id, "
                                                           "warehouse_name FROM tb_pss_bills WHERE bills_id IN (?)"),
                                            0, {lines.empty() ? QString() : lines.front().billId});
        const QString no = GetBillsNo(QStringLiteral("QTRK"));
        QStringList codes;
        for (const auto& l : lines) codes << l.code;
        // The 30 sales lines name each drug three times; this leaves 10 codes to bind.
        codes.removeDuplicates();
        TSqlParams p;
        for (const QString& c : codes) p << c;
        auto stock = DataVisit()->OpenQuery(QStringLiteral("SELECT *, (item_indate >= CURDATE()) AS usable_now FROM "
                                                           "tb_pss_inventory WHERE item_no IN (%1) ORDER BY item_no, "
                                                           "inventory_id FOR UPDATE")
                                                .arg(marks(codes.size())),
                                            0, p);
        std::map<QString, TDecimal> held;
        while (stock && stock->next())
            held[stock->value(QStringLiteral("inventory_id")).toString()] =
                TDecimal::fromString(stock->value(QStringLiteral("item_num")).toString());
        // As on the decrease side, values follow statement order. Thirty lines with two statements
        // each, the delete and the bill head make 62.
        QStringList sql;
        TSqlParams v;
        const QString billId = NewGUIDStr();
        int n = 0;
        for (const auto& l : lines) {
            // Rebuilds the inventory id from code and batch: "SK2001" and "T2" give "INV2001-2".
            // This works because the tablet batches bear the number of their stock row.
            const QString inv = QStringLiteral("INV%1-%2").arg(l.code.mid(2), l.batch.mid(1));
            // Puts the sold quantity back: 0 + 2 = 2 for batch 0 and 999999 + 1 = 1000000 for
            // batch 2. Each stock row occurs once in the bill, so held need not be updated in
            // between.
            const TDecimal now2 = held[inv] + l.num;
            sql << QStringLiteral("UPDATE tb_pss_inventory SET item_num = ?, item_money = ?, update_time = ?, "
                                  "update_user = ? WHERE inventory_id = ?");
            v << QVariant::fromValue(now2) << QVariant::fromValue(now2) << now << user << inv;
            sql << QStringLiteral("INSERT INTO tb_pss_bills_detail (bills_detail_id, bills_id, bills_no, "
                                  "item_orderno, item_no, item_name, item_specification, item_manufacture, item_num, "
                                  "item_price, item_unit, item_cost, item_money, item_batchno, item_indate, "
                                  "supplier_id, supplier_name, item_inventory_num, create_time, create_user, "
                                  "institution_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            v << NewGUIDStr() << billId << no << QString::number(++n) << l.code << QStringLiteral("药品")
              << QStringLiteral("0.1g*10片") << QStringLiteral("厂家") << QVariant::fromValue(l.num)
              << QVariant::fromValue(TDecimal(1)) << QStringLiteral("片") << QVariant::fromValue(TDecimal(1))
              << QVariant::fromValue(l.num) << l.batch << QStringLiteral("2027-01-01") << QStringLiteral("SUP1")
              << QStringLiteral("供应商") << QVariant::fromValue(l.num) << now << user << kInst;
        }
        TSqlParams del;
        for (const QString& id : ids) del << id;
        // With the trail rows gone, a second return would find nothing to join. Their ids are
        // added to v after the values of the lines, because this statement comes after theirs.
        sql << QStringLiteral("DELETE FROM tb_pss_inventory_dec_record WHERE id IN (%1)").arg(marks(ids.size()));
        v += del;
        sql << QStringLiteral("INSERT INTO tb_pss_bills (bills_id, bills_no, bills_type, bills_date, "
                              "bills_delivery_date, bills_check_status, bills_check_user, bills_check_time, "
                              "supplier_id, supplier_name, warehouse_id, warehouse_name, bills_money, bills_remark, "
                              "create_time, create_user, institution_id) VALUES (?, ?, '3', ?, ?, '2', ?, ?, '', '', "
                              "'aa573eef-a1fa-11e9-98be-ac1f6b7b1b22', '默认仓库', 50, '', ?, ?, ?)");
        v << billId << no << now.left(10) << now.left(10) << user << now << now << user << kInst;
        // 30 is 10 lines by 3 batches. The count is tested before the batch is sent, so a wrong
        // one writes nothing.
        if (!heads || lines.size() != 30 ||
            DataVisit()->ExecuteSQL(sql.join(QStringLiteral(";\n")), true, true, v) < 0 || !tr.Commit()) {
            state.SkipWithError("bare return failed");
            return;
        }
    }
    counter.done(state);
}

// Benchmarks run in the order of registration, and the returns need the sales made by the two
// decreases, so this order must stay. Iterations is fixed because the library would otherwise
// choose its own count and could run past the seeded prescriptions. A repetition would meet lines
// already dispensed.
BENCHMARK(BM_StockDecrease)->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockDecreaseBare)->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockIncrease)->Iterations(kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockIncreaseBare)->Iterations(kCalls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "set-up failed\n");
        // setUp can fail after the schema was made, so the schema is dropped on this path too.
        tearDown();
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Prints nothing when a filter left one of the two out, or when the base time is 0. 3 ms over
    // 2 ms prints as 1.500.
    auto ratio = [&t](const char* what, const char* base, const char* label) {
        if (t.count(what) && t.count(base) && t.at(base) > 0)
            std::printf("%s = %.3f\n", label, t.at(what) / t.at(base));
    };
    ratio("BM_StockDecrease", "BM_StockDecreaseBare",
          "DecreaseInventory (10 lines x 3 batches, 40k stock rows) / the same statements bare (target: at most 1.5)");
    ratio("BM_StockIncrease", "BM_StockIncreaseBare",
          "IncreaseInventory (30 sales lines, 100k trail rows) / the same statements bare (target: at most 1.5)");
    for (const auto& [what, n] : g_perCall) std::printf("%s per call: %.1f\n", qPrintable(what), n);
    tearDown();
    // A ratio above its target is printed but does not change the exit code.
    return 0;
}
