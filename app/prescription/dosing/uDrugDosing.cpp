/*
 * Works out how many packs or pieces a dosing instruction needs and whether the stock covers them.
 * Frequency and days give the number of administrations, the single dose turns that into a total,
 * and the drug's units turn the total into a count rounded up. Helpers throw on a zero divisor or
 * an unreadable unit strength, and getSumDrugCount turns that into an empty text. The stock side
 * meets in drug.drugnum: BuildStockText writes it, for instance as 3盒,5片, and CheckStock takes it
 * apart again, so both must keep to one format.
 */
#include "uDrugDosing.h"

#include "PssCommFun.h"
#include "uIDataVisit.h"
#include "uIDrugDao.h"

#include <stdexcept>

namespace {

bool sameUnit(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// a ÷ b rounded up, exact in integers; b must not be 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    if (b == 0) throw std::domain_error("division by zero");
    // Integer division truncates toward zero, which is already the ceiling of a negative quotient.
    // Only a positive quotient with a remainder goes up: 7 ÷ 2 gives 3 and becomes 4, while -7 ÷ 2
    // stays -3.
    std::int64_t q = a / b;
    const std::int64_t r = a % b;
    if (r != 0 && ((r > 0) == (b > 0))) ++q;
    return q;
}

// The whole pieces of one pack: preparation_num truncated toward zero.
std::int64_t piecesPerPack(const TTbDictDrug& drug)
{
    // A value of 12.5 counts as 12 pieces and 0.5 as 0; callers that divide by the result have to
    // expect that zero.
    return drug.preparation_num.raw() / TDecimal::Scale;
}

std::int64_t wholeUp(const TDecimal& t)
{
    // Any fraction counts as a whole unit: 2.5 becomes 3.
    return ceilDiv(t.raw(), TDecimal::Scale);
}

// ⌈t ÷ u⌉ for two four-place values: the ratio of their raw counts.
std::int64_t ratioUp(const TDecimal& t, const TDecimal& u)
{
    // Both raw counts carry the same scale, so it cancels: 11.25 ÷ 0.5 is 112500 ÷ 5000, which
    // gives 23.
    return ceilDiv(t.raw(), u.raw());
}

// ⌈t ÷ n⌉ for a whole n.
std::int64_t perPackUp(const TDecimal& t, std::int64_t n)
{
    if (n == 0) throw std::domain_error("division by zero");
    // n is raised to the scale of t instead of t being cut to a whole number, which would lose its
    // fraction: 20.5 over 10 pieces gives 3, not 2.
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(n, TDecimal::Scale, &scaled)) throw std::overflow_error("out of range");
    return ceilDiv(t.raw(), scaled);
}

// The strength of one piece is stored as text; text that is no number throws instead of counting
// as zero.
TDecimal unitMetering(const TTbDictDrug& drug)
{
    bool ok = false;
    const TDecimal u = TDecimal::fromString(drug.unit_metering, &ok);
    if (!ok) throw std::invalid_argument("unit_metering is not a number");
    return u;
}

// A stock number: the part's digits as a 32-bit whole number.
bool stockNumber(const QString& part, int* out)
{
    QString digits;
    for (QChar c : part)
        if (c >= u'0' && c <= u'9') digits += c;
    // Fails when the part has no digits or the number does not fit into 32 bits; CheckStock then
    // refuses the quantity.
    bool ok = false;
    *out = digits.toInt(&ok);
    return ok;
}

// The counterpart of stockNumber: what remains without the digits, so 3盒 gives 盒.
QString stockUnit(const QString& part)
{
    QString unit;
    for (QChar c : part)
        if (!(c >= u'0' && c <= u'9')) unit += c;
    return unit;
}

} // namespace

// Compares the whole text, ignoring case but not surrounding blanks, which the caller trims. An
// unlisted frequency gives no value rather than a guess.
std::optional<std::int64_t> AdministrationCount(const QString& frequency, std::int64_t days)
{
    struct Row {
        const char16_t* texts[10];
        int perDay;   // administrations per day, or
        int everyN;   // one administration every n days (rounded up)
        int perWeek;  // administrations per started week
    };
    static const Row rows[] = {
        {{u"每天一次", u"每日一次"}, 1, 0, 0},
        {{u"每天两次", u"每日两次"}, 2, 0, 0},
        {{u"每天三次", u"每日三次"}, 3, 0, 0},
        {{u"每天四次", u"每日四次"}, 4, 0, 0},
        {{u"两天一次", u"两日一次"}, 0, 2, 0},
        {{u"三天一次", u"三日一次"}, 0, 3, 0},
        {{u"六小时一次"}, 4, 0, 0},
        {{u"八小时一次"}, 3, 0, 0},
        {{u"每晚一次"}, 1, 0, 0},
        {{u"早晚各1次"}, 2, 0, 0},
        {{u"每周一次"}, 0, 0, 1},
        {{u"每周两次"}, 0, 0, 2},
        {{u"需要时", u"立即", u"睡前", u"空腹", u"饭前", u"饭中", u"饭后", u"必要时", u"晚睡前", u"发热时"}, 1, 0, 0},
    };
    for (const Row& row : rows) {
        for (const char16_t* t : row.texts) {
            // Shorter rows are padded with nulls, which end the search in that row. The last row
            // uses all ten places and ends with the array.
            if (!t) break;
            if (frequency.compare(QString::fromUtf16(t), Qt::CaseInsensitive) != 0) continue;
            // Exactly one of the three numbers is set in each row. Every two days over 7 days
            // gives 4 administrations; twice a week over 10 days counts two started weeks and also
            // gives 4.
            if (row.perDay) return row.perDay * days;
            if (row.everyN) return ceilDiv(days, row.everyN);
            return row.perWeek * ceilDiv(days, 7);
        }
    }
    return std::nullopt;
}

std::int64_t DoseToDispenseCount(const TDecimal& totalDose, const QString& doseUnit, const QString& dispensingUnit,
                                 const TTbDictDrug& drug)
{
    const QString& D = doseUnit;
    const QString& P = dispensingUnit;
    const QString& M = drug.metering_unit;
    const QString& R = drug.preparation_unit_name;
    const QString& K = drug.pack_name;
    // The order of the cases matters, since a drug may use one name for several of its units.
    // Equal dose and dispensing units need no drug data at all.
    if (sameUnit(D, P)) return wholeUp(totalDose);
    if (sameUnit(M, D) && sameUnit(R, P)) return ratioUp(totalDose, unitMetering(drug));
    // Must stand before the next case, whose conditions it also meets: when the dose unit is the
    // piece unit too, the total already counts pieces and must not be divided by the strength.
    if (sameUnit(M, D) && sameUnit(K, P) && sameUnit(R, D)) return perPackUp(totalDose, piecesPerPack(drug));
    if (sameUnit(M, D) && sameUnit(K, P)) {
        // Rounds twice, first to whole pieces and then to whole packs: 11.25 g of 0.5 g pieces is
        // 23 pieces, and with 10 to a pack 3 packs.
        const std::int64_t pieces = ratioUp(totalDose, unitMetering(drug));
        return ceilDiv(pieces, piecesPerPack(drug));
    }
    if (sameUnit(R, D) && sameUnit(K, P)) return perPackUp(totalDose, piecesPerPack(drug));
    if (sameUnit(K, D) && sameUnit(R, P)) {
        // From packs to pieces, with the packs rounded up first: 1.5 packs of 10 give 20 pieces,
        // not 15.
        std::int64_t r = 0;
        if (__builtin_mul_overflow(wholeUp(totalDose), piecesPerPack(drug), &r)) throw std::overflow_error("out of range");
        return r;
    }
    throw std::runtime_error("Error Message");
}

QString getSumDrugCount(const QString& frequency, const QString& singleDose, const QString& days,
                        const QString& doseUnit, const QString& dispensingUnit, const TTbDictDrug* drug)
{
    if (!drug) return {};
    try {
        bool ok = false;
        const TDecimal dose = TDecimal::fromString(singleDose, &ok);
        if (!ok) return {};
        const int d = days.trimmed().toInt(&ok);
        if (!ok) return {};
        const std::optional<std::int64_t> n = AdministrationCount(frequency.trimmed(), d);
        if (!n) return {};
        // The whole course is multiplied out before any rounding: 0.75 three times a day for 5
        // days is 15 × 0.75 = 11.25. Rounding each dose would dispense too much.
        const TDecimal total = TDecimal::fromUnits(*n) * dose;
        return QString::number(DoseToDispenseCount(total, doseUnit, dispensingUnit, *drug));
    } catch (const std::exception&) {
        return {};
    }
}

QStringList DrugUnitList(const TTbDictDrug& drug)
{
    // One name for both units would otherwise be offered twice. Pieces are offered, and listed
    // first, only for a drug with is_piece 1.
    if (sameUnit(drug.preparation_unit_name, drug.pack_name)) return {drug.pack_name};
    if (drug.is_piece == 1) return {drug.preparation_unit_name, drug.pack_name};
    return {drug.pack_name};
}

QString DrugUnitPrice(const TTbDictDrug& drug, const QString& unit)
{
    // The pack is tested first, so a drug whose two units share a name gets the pack price. A unit
    // that may not be sold gives an empty text.
    if (sameUnit(unit, drug.pack_name)) return DrugNumberText(drug.retail_price);
    if (sameUnit(unit, drug.preparation_unit_name) && drug.is_piece == 1) return DrugNumberText(drug.retail_sell_price);
    return {};
}

void BuildStockText(TTbDictDrug& drug, const QString& packNum, const QString& preparationNum)
{
    const qint64 packs = packNum.trimmed().toLongLong();        // not a number: 0
    const qint64 pieces = preparationNum.trimmed().toLongLong();
    // With one name for both units the stock query counts the same batches in both sums, so equal
    // sums are shown once: 12 and 12 become 12盒, not 12盒,12盒.
    if (drug.pack_name == drug.preparation_unit_name && packNum == preparationNum) {
        drug.drugnum = (packs <= 0 ? QStringLiteral("0") : packNum) + drug.pack_name;
    } else if (pieces <= 0 && packs > 0) {
        drug.drugnum = packNum + drug.pack_name;
    } else if (packs <= 0 && pieces > 0) {
        drug.drugnum = preparationNum + drug.preparation_unit_name;
    } else {
        drug.drugnum = packNum + drug.pack_name + u',' + preparationNum + drug.preparation_unit_name;
    }
}

void BuildStockText(TTbDictDrug& drug, const QSqlRecord& row)
{
    const auto text = [&](const char* name) {
        const QVariant v = row.value(QLatin1String(name));
        return v.isNull() ? QString() : v.toString();
    };
    BuildStockText(drug, text("pack_num"), text("preparationnum"));
}

bool CheckStock(const QString& quantity, const QString& dispensingUnit, const TTbDictDrug* drug, int localFlag)
{
    // Only local_flag 1 is checked against stock. An empty quantity or no drug passes as well, as
    // there is nothing to compare yet.
    if (localFlag != 1) return true;
    if (quantity.isEmpty()) return true;
    if (!drug) return true;
    const QString& P = dispensingUnit;
    bool ok = false;
    const int q = quantity.trimmed().toInt(&ok);
    if (!ok) return false;
    const std::int64_t n = piecesPerPack(*drug);
    const QStringList parts = drug->drugnum.split(u',');
    if (parts.size() == 1) {
        const QString S = stockUnit(parts[0]);
        int s = 0;
        if (!stockNumber(parts[0], &s)) return false;
        if (sameUnit(S, P) && sameUnit(drug->preparation_unit_name, P)) return s >= q;
        if (sameUnit(S, P) && sameUnit(drug->pack_name, P)) return s >= q;
        if (sameUnit(drug->pack_name, P) && sameUnit(drug->preparation_unit_name, S)) return false;
        if (sameUnit(drug->preparation_unit_name, P) && sameUnit(drug->pack_name, S)) {
            // Only packs are in stock but pieces are wanted, so packs must be opened, which needs
            // is_piece 1: 3 packs of 10 cover 25 pieces. The wide type keeps the product from
            // overflowing.
            if (drug->is_piece != 1) return false;
            return static_cast<__int128>(s) * n >= q;
        }
        return true;
    }
    int packs = 0;
    int pieces = 0;
    if (!stockNumber(parts[0], &packs) || !stockNumber(parts[1], &pieces)) return false;
    if (sameUnit(drug->pack_name, P)) return packs >= q;
    if (sameUnit(drug->preparation_unit_name, P)) {
        if (pieces >= q) return true;
        if (drug->is_piece != 1 || n == 0) return false;
        // Loose pieces go first and opened packs cover the rest. With 2盒,5片 and 10 to a pack, 24
        // pieces leave 19, which needs 2 packs and passes; 26 leave 21, which needs 3 and fails.
        return packs >= ceilDiv(std::int64_t(q) - pieces, n);
    }
    return true;
}

// The sums are cast to whole numbers because BuildStockText reads a text with decimals as 0. The
// inner join drops drugs without usable stock, and the statement ends without a WHERE so that
// callers can add their own.
QString AvailableStockSql()
{
    // The drug table drives: each drug's stock is grouped through the
    // stock's item_id index (the optimiser's split of the grouped derived
    // table), so a narrow drug condition reads only its drugs' batches.
    return QStringLiteral(
               "SELECT s.*, d.* FROM tb_dict_drug d INNER JOIN ("
               "SELECT item_id, MIN(item_no) AS item_no, MIN(item_name) AS item_name, "
               "MIN(item_specification) AS item_specification, MIN(item_manufacture) AS item_manufacture, "
               "CAST(SUM(CASE WHEN item_unit = item_pack_unit THEN item_num ELSE 0 END) AS SIGNED) AS pack_num, "
               "MIN(item_pack_unit) AS item_pack_unit, "
               "CAST(SUM(CASE WHEN item_unit = item_preparation_unit THEN item_num ELSE 0 END) AS SIGNED) AS preparationnum, "
               "MIN(item_preparation_unit) AS item_preparation_unit "
               "FROM tb_pss_inventory WHERE %1 GROUP BY item_id "
               "HAVING pack_num > 0 OR preparationnum > 0) s ON s.item_id = d.drug_id")
        .arg(UsableBatchCondition());
}

QString PlainDrugSql()
{
    return QStringLiteral("SELECT * FROM tb_dict_drug");
}

QString DrugStatementFor(int localFlag)
{
    return localFlag == 1 ? AvailableStockSql() : PlainDrugSql();
}

std::unique_ptr<TQuery> QueryDrugRow(const QString& drugId, int localFlag)
{
    // drug_id needs no table prefix in either statement, because the stock subquery calls its key
    // item_id.
    return DataVisit()->OpenQuery(DrugStatementFor(localFlag) + QStringLiteral(" WHERE drug_id = ? LIMIT 1"), 0,
                                  {drugId});
}

// False only when the query could not be opened. A drug without usable stock still returns true,
// with its stock text rebuilt from empty sums.
bool LoadStockText(TTbDictDrug& drug)
{
    std::unique_ptr<TQuery> q = QueryDrugRow(drug.drug_id, 1);
    if (!q) return false;
    // The two sums by position, found before the row: the record of the
    // row would convert every column of the drug as well.
    const QSqlRecord names = q->record();
    const int packAt = names.indexOf(QStringLiteral("pack_num"));
    const int piecesAt = names.indexOf(QStringLiteral("preparationnum"));
    if (q->next()) {
        const auto text = [&](int at) {
            const QVariant v = at < 0 ? QVariant() : q->value(at);
            return v.isNull() ? QString() : v.toString();
        };
        BuildStockText(drug, text(packAt), text(piecesAt));
    } else {
        BuildStockText(drug, QSqlRecord());
    }
    DataVisit()->CloseDataSet(q.get());
    return true;
}
