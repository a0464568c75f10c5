/*
 * Issues document numbers, translates bill types, looks up drug values and applies the stock rules
 * on expiry and money. Both number functions hand their own table and column to drawFreeNumber,
 * which draws from a counter until a query finds the number unused; the two drug lookups share
 * drugColumn in the same way. ServerDate supplies the day IsBatchUsable expects, while
 * UsableBatchCondition leaves the comparison to the database. Lookups that fail return an empty
 * string or an invalid date, which callers must test; StockMoney throws instead.
 */
#include "PssCommFun.h"

#include "commfun.h"
#include "uILogger.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "uTbDictDrug.h"
#include "uVisitRow.h"

#include <stdexcept>

namespace {

// Bill types: code and name.
const std::pair<int, const char*> kBillTypes[] = {
    {1, "采购入库"}, {2, "盘盈入库"}, {3, "其他入库"}, {4, "退货出库"},
    {5, "盘亏出库"}, {6, "其他出库"}, {7, "销售出库"},
};

// Draws numbers until one is not yet held by a row of table.column.
QString drawFreeNumber(const QString& code, const QString& table, const QString& column, const QString& logName)
{
    // Each pass draws a new counter value, so a number found taken is left behind; the bound ends
    // the search when the table is far ahead of the counter.
    for (int attempt = 0; attempt < 100; ++attempt) {
        TParamCounterDraw d;
        QString error;
        const int n = DrawParamCounter(code, &d, &error);
        if (n == 0) {
            Logger()->Error(logName + QStringLiteral(" 编号计数器不存在：") + code);
            return {};
        }
        if (n < 0) {
            Logger()->Error(logName + QStringLiteral(" ") + code + QStringLiteral(" ") + error);
            return {};
        }
        const QString number = d.prefix + d.year + PadLeft(QString::number(d.counter), 4, u'0');
        const int taken = DataVisit()->ShowRecordCount(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, column), 0, {number});
        // A failed query cannot prove the number free, so the caller gets nothing rather than a
        // possible duplicate.
        if (taken < 0) return {};
        if (taken == 0) return number;
    }
    Logger()->Error(logName + QStringLiteral(" 连续100个编号均已被占用：") + code);
    return {};
}

// The first drug row of the code (the signed-in institution's first).
QString drugColumn(const QString& drug_code, const QString& expression)
{
    // The operator <=> yields 0 or 1 even for a NULL institution, so DESC puts matching rows
    // first; create_time and drug_id then make the choice repeatable.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %1 FROM tb_dict_drug WHERE drug_code = ? "
                       "ORDER BY institution_id <=> ? DESC, create_time, drug_id LIMIT 1").arg(expression),
        1, {drug_code, RunConfig.InstitutionId});
    if (!q) return {};
    visitrow::TQueryCloser closer(q.get());
    return q->next() ? visitrow::ColumnText(q->value(0)) : QString();
}

} // namespace

QString GetBillsNo(const QString& code)
{
    return drawFreeNumber(code, QStringLiteral("tb_pss_bills"), QStringLiteral("bills_no"),
                          QStringLiteral("PssCommFun.GetBillsNo"));
}

QString GetCheckBillsNo(const QString& code)
{
    return drawFreeNumber(code, QStringLiteral("tb_pss_checkbills"), QStringLiteral("checkbills_no"),
                          QStringLiteral("PssCommFun.GetCheckBillsNo"));
}

QString GetBillsTypeName(const QString& code)
{
    const QString c = code.trimmed();
    for (const auto& [n, name] : kBillTypes)
        if (c == QString::number(n)) return QString::fromUtf8(name);
    return {};
}

int GetBillsTypeCode(const QString& name)
{
    const QString n = name.trimmed();
    for (const auto& [code, typeName] : kBillTypes)
        if (n == QString::fromUtf8(typeName)) return code;
    return 0;
}

QString GetDrugUnitList(const QString& drug_code)
{
    // A drug with both names empty still gives the comma.
    return drugColumn(drug_code, QStringLiteral("CONCAT(IFNULL(preparation_unit_name, ''), ',', IFNULL(pack_name, ''))"));
}

QString GetDrugFieldByCode(const QString& drug_code, const QString& column)
{
    // The name is spliced into the SQL text, because a bound parameter cannot stand for a column,
    // so it must be a known column first.
    if (!visitrow::HasColumn(TTbDictDrug::Fields(), column)) {
        Logger()->Error(QStringLiteral("PssCommFun.GetDrugFieldByCode 不是表 tb_dict_drug 的列：") + column);
        return {};
    }
    return drugColumn(drug_code, QStringLiteral("CAST(`%1` AS CHAR)").arg(column));
}

bool IsBatchUsable(const QDate& indate, const QDate& serverToday)
{
    return indate.isValid() && serverToday.isValid() && indate >= serverToday;
}

// A NULL expiry date makes the comparison NULL, so a WHERE clause drops the row, just as
// IsBatchUsable refuses an invalid date.
QString UsableBatchCondition(const QString& alias)
{
    return (alias.isEmpty() ? QString() : alias + u'.') + QStringLiteral("item_indate >= CURDATE()");
}

QDate ServerDate()
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(QStringLiteral("SELECT DATE_FORMAT(CURDATE(), '%Y-%m-%d')"));
    if (!q) return {};
    visitrow::TQueryCloser closer(q.get());
    return q->next() ? QDate::fromString(q->value(0).toString(), QStringLiteral("yyyy-MM-dd")) : QDate();
}

TDecimal StockMoney(const TDecimal& quantity, const TDecimal& cost)
{
    // The exact product has eight places; back to four, halves to even.
    const __int128 p = __int128(quantity.raw()) * cost.raw();
    __int128 q = p / TDecimal::Scale;
    const __int128 r = p % TDecimal::Scale; // same sign as p
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // Example: 0.0003 × 0.5 gives p = 15000, q = 1 and r = 5000, an exact half on an odd q, so
    // 0.0002; 0.0001 × 0.5 stays at 0. The sign is taken from p because q may be 0.
    if (twice > TDecimal::Scale || (twice == TDecimal::Scale && (q % 2) != 0)) q += p < 0 ? -1 : 1;
    if (q > TDecimal::MaxRaw || q < -TDecimal::MaxRaw) throw std::overflow_error("stock money out of range");
    return TDecimal::fromRaw(std::int64_t(q));
}
