// Eight workstations (threads with connections of their own) dispensing and
// returning 50 prescriptions each over five drugs whose stock covers about
// 70% of what is asked. Half of them mark their lines and dispense in one
// transaction of their own (the caller's), the others let the engine run
// its own transaction. Afterwards the rows must add up: nothing lost,
// nothing taken twice, refused prescriptions left nothing.
#include "EngineFixture.h"

#include "uDbConnection.h"

#include <QThread>

#include <latch>
#include <mutex>
#include <random>

using namespace enginetest;

namespace {

constexpr int kStations = 8;
constexpr int kPrescriptions = 50;
constexpr int kPerPack = 10;
const char* const kDrugs[] = {"D1", "D2", "D3", "D4", "D5"};

struct TOutcomes {
    std::mutex m;
    QStringList dispensed, refused, returned;
};

class ContentionTest : public EngineTest {};

// One workstation's run.
void station(int n, TOutcomes& out)
{
    std::mt19937 rnd(1000 + n);
    for (int p = 0; p < kPrescriptions; ++p) {
        const QString recipe = QStringLiteral("R%1-%2").arg(n).arg(p);
        const bool callerTransaction = (p + n) % 2 == 0;
        bool ok = false;
        // Every third one is checked first, as the callers do; a warning
        // stops it before anything is marked.
        if (p % 3 == 0 && !DecIncInventoryController()->ShowWarnMsg(recipe, "temp").isEmpty()) {
            std::lock_guard<std::mutex> g(out.m);
            out.refused << recipe;
            continue;
        }
        auto mark = [&] {
            return DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET item_status = '2' WHERE recipe_no = ? "
                                           "AND item_status = '1'",
                                           true, true, {recipe}) > 0;
        };
        if (callerTransaction) {
            TDbTransaction caller;
            if (caller.Active() && mark() && DecIncInventoryController()->DecreaseInventory(recipe, "temp"))
                ok = caller.Commit();
        } else if (mark()) {
            ok = DecIncInventoryController()->DecreaseInventory(recipe, "temp");
            if (!ok)
                DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET item_status = '1' WHERE recipe_no = ?",
                                        true, true, {recipe});
        }
        std::lock_guard<std::mutex> g(out.m);
        (ok ? out.dispensed : out.refused) << recipe;
        // Every fourth dispensed prescription comes back at once.
        if (ok && rnd() % 4 == 0) {
            bool back = false;
            {
                TDbTransaction caller;
                if (caller.Active() &&
                    DataVisit()->ExecuteSQL("UPDATE temp_clinic_recipe_detail SET is_recede_drug = 1 WHERE "
                                            "recipe_no = ?",
                                            true, true, {recipe}) > 0 &&
                    DecIncInventoryController()->IncreaseInventory(u'\'' + recipe + u'\'', "temp"))
                    back = caller.Commit();
            }
            if (back) out.returned << recipe;
        }
    }
}

} // namespace

TEST_F(ContentionTest, EightWorkstationsLoseNothingAndTakeNothingTwice)
{
    // Lines: 1-3 per prescription, tablets or boxes, 1-25 tablets / 1-2 boxes.
    std::mt19937 rnd(7);
    std::map<QString, qint64> asked; // per drug, in tablets
    for (const char* d : kDrugs) drug(QLatin1String(d), "片", "盒", kPerPack, 1);
    for (int n = 0; n < kStations; ++n)
        for (int p = 0; p < kPrescriptions; ++p) {
            const int lines = 1 + int(rnd() % 3);
            for (int l = 0; l < lines; ++l) {
                const QString code = QLatin1String(kDrugs[rnd() % 5]);
                const bool boxes = rnd() % 3 == 0;
                const int qty = boxes ? 1 + int(rnd() % 2) : 1 + int(rnd() % 25);
                line(QStringLiteral("R%1-%2").arg(n).arg(p), QStringLiteral("L%1-%2-%3").arg(n).arg(p).arg(l), code,
                     QByteArray::number(qty).constData(), boxes ? "盒" : "片", "1", l);
                asked[code] += boxes ? qty * kPerPack : qty;
            }
        }
    // About 70% of it in stock, in three box batches and two tablet batches.
    std::map<QString, qint64> start;
    int row = 0;
    for (const auto& [code, want] : asked) {
        const qint64 boxes = want * 7 / 10 / kPerPack / 3;
        for (int b = 0; b < 3; ++b)
            stock(QStringLiteral("S%1").arg(++row), code, "盒", QStringLiteral("%1-B%2").arg(code).arg(b), int(boxes),
                  10 + b * 10, b);
        for (int b = 0; b < 2; ++b)
            stock(QStringLiteral("S%1").arg(++row), code, "片", QStringLiteral("%1-T%2").arg(code).arg(b), 20, 5 + b, b);
        start[code] = boxes * 3 * kPerPack + 40;
    }

    TOutcomes out;
    std::latch go(kStations);
    std::vector<QThread*> threads;
    for (int n = 0; n < kStations; ++n)
        threads.push_back(QThread::create([&, n] {
            go.arrive_and_wait();
            station(n, out);
        }));
    for (QThread* t : threads) t->start();
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    // Qt's join is invisible to ThreadSanitizer; the lock the stations
    // released last orders their writes before these reads.
    std::lock_guard<std::mutex> joined(out.m);
    EXPECT_EQ(out.dispensed.size() + out.refused.size(), kStations * kPrescriptions);
    EXPECT_GT(out.dispensed.size(), kStations * kPrescriptions / 3);
    EXPECT_GT(out.returned.size(), 0);

    // In tablets per drug: what the stock holds, what the bills say left
    // and came back, what the lines asked.
    auto perDrug = [&](const QString& sql) {
        std::map<QString, qint64> m;
        QSqlQuery r(admin());
        EXPECT_TRUE(r.exec(sql)) << r.lastError().text().toStdString();
        while (r.next()) m[r.value(0).toString()] = TDecimal::fromString(r.value(1).toString()).raw() / 10000;
        return m;
    };
    const QString tablets = QStringLiteral("CASE WHEN item_unit = '盒' THEN %1 ELSE 1 END").arg(kPerPack);
    const auto remaining = perDrug(QStringLiteral("SELECT item_no, SUM(item_num * %1) FROM tb_pss_inventory GROUP BY item_no").arg(tablets));
    auto billed = [&](const char* type) {
        return perDrug(QStringLiteral("SELECT d.item_no, SUM(d.item_num * %1) FROM tb_pss_bills_detail d JOIN tb_pss_bills b "
                                      "ON b.bills_id = d.bills_id WHERE b.bills_type = '%2' GROUP BY d.item_no")
                           .arg(tablets, QLatin1String(type)));
    };
    const auto sold = billed("7");
    const auto back = billed("3");
    QStringList dispensedList;
    for (const QString& r : out.dispensed) dispensedList << u'\'' + r + u'\'';
    const auto served = perDrug(QStringLiteral("SELECT drug_code, SUM(FLOOR(drug_count) * CASE WHEN dispensing_unit = "
                                               "'盒' THEN %1 ELSE 1 END) FROM temp_clinic_recipe_detail WHERE "
                                               "recipe_no IN (%2) GROUP BY drug_code")
                                    .arg(kPerPack)
                                    .arg(dispensedList.join(u',')));
    for (const auto& [code, s] : start) {
        SCOPED_TRACE(code.toStdString());
        const qint64 sale = sold.count(code) ? sold.at(code) : 0;
        const qint64 ret = back.count(code) ? back.at(code) : 0;
        EXPECT_EQ(sale, served.count(code) ? served.at(code) : 0);
        EXPECT_EQ(s, remaining.at(code) + sale - ret);
    }

    // No line moved twice: the trail of each line still out adds up to its
    // quantity once; returned lines and refused prescriptions have none.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM temp_clinic_recipe_detail d WHERE d.item_status = '2' AND "
                                    "d.is_recede_drug = 0 AND FLOOR(d.drug_count) * CASE WHEN d.dispensing_unit = '盒' "
                                    "THEN %1 ELSE 1 END <> (SELECT COALESCE(SUM(t.item_num * CASE WHEN t.IncDecFlag "
                                    "LIKE 'CK-盒-%' THEN %1 ELSE 1 END), 0) FROM tb_pss_inventory_dec_record t WHERE "
                                    "t.recipe_detail_id = d.recipe_detail_id)")
                         .arg(kPerPack))
                  .toInt(),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM temp_clinic_recipe_detail d JOIN tb_pss_inventory_dec_record t ON "
                     "t.recipe_detail_id = d.recipe_detail_id WHERE d.item_status = '1' OR d.is_recede_drug = 1")
                  .toInt(),
              0);
    // Trail rows point at sales-out lines of their own drug, each line at
    // most one prescription line.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tb_pss_inventory_dec_record t LEFT JOIN tb_pss_bills_detail b ON "
                     "b.bills_detail_id = SUBSTRING_INDEX(t.IncDecFlag, '-', -1) LEFT JOIN tb_pss_inventory i ON "
                     "i.inventory_id = t.inventory_id WHERE b.bills_detail_id IS NULL OR i.item_no <> b.item_no")
                  .toInt(),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM (SELECT SUBSTRING_INDEX(IncDecFlag, '-', -1) k FROM "
                     "tb_pss_inventory_dec_record GROUP BY k HAVING COUNT(DISTINCT recipe_detail_id) > 1) x")
                  .toInt(),
              0);
    // Refused prescriptions: back to charged, no batch numbers.
    QStringList refusedList;
    for (const QString& r : out.refused) refusedList << u'\'' + r + u'\'';
    if (!refusedList.isEmpty())
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM temp_clinic_recipe_detail WHERE recipe_no IN (%1) AND "
                                        "(item_status <> '1' OR batch_no IS NOT NULL)")
                             .arg(refusedList.join(u',')))
                      .toInt(),
                  0);
    // One sales-out bill per dispensed prescription, one return bill per return.
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_type = '7'"), out.dispensed.size());
    EXPECT_EQ(count("tb_pss_bills", "WHERE bills_type = '3'"), out.returned.size());
}
