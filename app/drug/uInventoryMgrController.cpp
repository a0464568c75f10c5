/*
 * Audits, deletes and lists stock bills and stock-takes, and turns the variances of a stock-take
 * into overflow and loss bills. Each change runs inside audit, which opens a transaction, commits
 * when the work returns 0 and otherwise rolls back; helpers report trouble by throwing through
 * fail, which audit logs and turns into -1. The audits and deletions lock the head first and read
 * its status under that lock, so two users cannot both process the same document. Stock lines then
 * become inventory rows through rowFromLine, and incoming and stock-take lines reach the stock
 * through applyToBatch. The list and view methods only fill the caller's queries and report 0 or
 * -1.
 */
#include "uInventoryMgrController.h"

#include "PssCommFun.h"
#include "commfun.h"
#include "uILogger.h"
#include "uIDataVisit.h"
#include "uRunConfigEntity.h"
#include "utb_pss_billsDao.h"
#include "utb_pss_bills_detailDao.h"
#include "utb_pss_inventoryDao.h"

#include <map>
#include <optional>
#include <stdexcept>

using namespace visitrow;

namespace {

// The audited mark. A head holding any other status (saved "1", or a value
// the pages show blank) is not audited yet: it may be audited and deleted.
const QString kAudited = QStringLiteral("2");

// The helpers below use this freely, so they have to be called from work passed to audit;
// elsewhere the exception would reach the caller.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Every row of the statement as entities; throws when it cannot be opened.
template <class E>
std::vector<std::unique_ptr<E>> readAll(const QString& sql, const TSqlParams& params)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 1, params);
    if (!q) fail(QStringLiteral("查询失败：") + sql);
    // Declared after q and so destroyed before it: the query is closed while it still exists, also
    // when reading a row throws.
    TQueryCloser closer(q.get());
    std::vector<std::unique_ptr<E>> out;
    // The column positions are looked up once for the whole result and reused for each row.
    const std::vector<int> at = ColumnIndexes(*q, NamesOf(E::Fields()));
    while (q->next()) out.push_back(ReadRow(*q, E::Fields(), at));
    return out;
}

// The head's status read under a row lock; none when there is no head.
// table and prefix are program text.
std::optional<QString> lockHead(const QString& table, const QString& prefix, const QString& id)
{
    // The row lock lasts until the surrounding transaction ends. A second audit of the same
    // document waits here and then reads the status the first one committed, so this must run
    // inside audit.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %2_check_status FROM %1 WHERE %2_id = ? FOR UPDATE").arg(table, prefix), 1, {id});
    if (!q) fail(QStringLiteral("单据无法锁定"));
    TQueryCloser closer(q.get());
    if (!q->next()) return std::nullopt;
    return ColumnText(q->value(0)).trimmed();
}

// The first stock row of the batch key, locked; empty when there is none.
QString lockBatchRow(const Ttb_pss_inventoryEntity& r)
{
    // When several rows share the batch key, the oldest is taken, with inventory_id deciding
    // between equal times, so repeated audits add to the same row. The lock keeps its quantity
    // from changing before the update.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT inventory_id FROM tb_pss_inventory WHERE item_no = ? AND item_specification = ? AND "
                       "item_batchno = ? AND item_unit = ? AND supplier_id = ? ORDER BY create_time, inventory_id "
                       "LIMIT 1 FOR UPDATE"),
        1, {r.item_no, r.item_specification, r.item_batchno, r.item_unit, r.supplier_id});
    if (!q) fail(QStringLiteral("库存查询失败"));
    TQueryCloser closer(q.get());
    return q->next() ? q->value(0).toString() : QString();
}

// The drug's warning values and unit names; a code without a catalogue row
// fails the audit.
void fillDrugValues(Ttb_pss_inventoryEntity& r)
{
    const QString units = GetDrugUnitList(r.item_no);
    if (units.isEmpty()) fail(QStringLiteral("药品不存在：") + r.item_no);
    // The list holds the preparation unit before the comma and the pack unit after it:
    // "tablet,box" gives tablet and box. QueryInventoryList later compares item_unit with these
    // two to decide which sum a row belongs to.
    const int comma = units.indexOf(u',');
    r.item_preparation_unit = units.left(comma);
    r.item_pack_unit = units.mid(comma + 1);
    const QString warn = GetDrugFieldByCode(r.item_no, QStringLiteral("stock_warn")).trimmed();
    // A blank limit counts as zero, so that an empty text never reaches the decimal conversion.
    r.item_warning_num = warn.isEmpty() ? TDecimal() : TDecimal::fromString(warn);
    const QString days = GetDrugFieldByCode(r.item_no, QStringLiteral("validity_warn_days")).trimmed();
    // Days are whole: the catalogue's decimal without its places.
    r.item_warning_days = days.isEmpty() ? QStringLiteral("0") : TDecimal::fromString(days).toString(0);
}

// Shared by the lines of bills and of stock-takes, which have these fields in common. Quantity,
// money and inventory_id are left unset, because their source and sign differ: an incoming bill
// adds, an outgoing bill subtracts and a stock-take applies its variance. The caller must fill in
// quantity and money before the row is stored.
template <class Line>
Ttb_pss_inventoryEntity rowFromLine(const Line& l, const QString& warehouseId, const QString& warehouseName)
{
    Ttb_pss_inventoryEntity r;
    r.warehouse_id = warehouseId;
    r.warehouse_name = warehouseName;
    r.supplier_id = l.supplier_id;
    r.supplier_name = l.supplier_name;
    r.item_no = l.item_no;
    r.item_name = l.item_name;
    r.item_specification = l.item_specification;
    r.item_manufacture = l.item_manufacture;
    r.item_price = l.item_price;
    r.item_unit = l.item_unit;
    r.item_cost = l.item_cost;
    r.item_batchno = l.item_batchno;
    r.item_indate = l.item_indate;
    r.create_time = l.create_time;
    r.create_user = l.create_user;
    r.update_time = l.update_time;
    r.update_user = l.update_user;
    r.item_id = l.item_id;
    r.institution_id = RunConfig.InstitutionId;
    fillDrugValues(r);
    return r;
}

// Inserts the row, or adds it to the first row of its batch key.
void applyToBatch(Ttb_pss_inventoryEntity& r, bool stockTake)
{
    // The search comes first and takes its lock, so the choice between insert and update holds
    // until the transaction ends. A new identifier is given only on insert; an existing batch is
    // addressed by the id found.
    const QString id = lockBatchRow(r);
    if (id.isEmpty()) {
        r.inventory_id = NewGUIDStr();
        if (Ttb_pss_inventoryDao::Add(r) != 1) fail(QStringLiteral("库存新增失败"));
        return;
    }
    // A stock-take goes through its own update, with the signed variance as the quantity. Exactly
    // one row must change in either case; anything else throws and undoes the lines already
    // applied.
    const int n = stockTake ? Ttb_pss_inventoryDao::UpdateCheckNum(r, id) : Ttb_pss_inventoryDao::UpdateInventoryNum(r, id);
    if (n != 1) fail(QStringLiteral("库存更新失败"));
}

// The level an audit runs in, its error prefix and its result.
template <class Work>
int audit(const QString& logName, Work work)
{
    try {
        TDbTransaction tr;
        if (!tr.Active()) fail(tr.ErrorText());
        const int r = work();
        // Leaving without Commit lets the destructor of tr undo the work. This is how
        // AlreadyAudited and a stock shortage get out: they are ordinary results, so nothing is
        // logged for them, unlike exceptions.
        if (r != 0) return r; // rolled back
        if (!tr.Commit()) fail(tr.ErrorText());
        return 0;
    } catch (const std::exception& ex) {
        Logger()->Error(logName + QString::fromUtf8(ex.what()));
        return -1;
    }
}

using TCheckLines = std::vector<std::unique_ptr<Ttb_pss_checkbills_detailEntity>>;

TCheckLines checkLines(const QString& id)
{
    return readAll<Ttb_pss_checkbills_detailEntity>(
        QStringLiteral("SELECT * FROM tb_pss_checkbills_detail WHERE checkbills_id = ? ORDER BY item_orderno"), {id});
}

// Which suppliers need an overflow bill and which a loss bill, in supplier
// order: the numbers drawn for them.
struct TBillPlan {
    std::map<QString, QString> overflow; // supplier_id -> PYRK number
    std::map<QString, QString> loss;     // supplier_id -> PKCK number
    // Only the suppliers are compared, since a plan fresh from planOf has no numbers yet. The maps
    // are sorted by key, so equal sets give equal lists.
    bool sameSuppliers(const TBillPlan& o) const
    {
        auto keys = [](const std::map<QString, QString>& m) {
            QStringList k;
            for (const auto& [s, n] : m) k << s;
            return k;
        };
        return keys(overflow) == keys(o.overflow) && keys(loss) == keys(o.loss);
    }
};

TBillPlan planOf(const TCheckLines& lines)
{
    TBillPlan p;
    for (const auto& l : lines) {
        // Indexing alone creates the entry, with an empty number for drawNumbers to fill. A
        // supplier with lines of +3 and -2 lands in both maps and gets two bills; one whose
        // variances are all 0 lands in neither.
        if (l->item_variance_num > TDecimal()) p.overflow[l->supplier_id];
        if (l->item_variance_num < TDecimal()) p.loss[l->supplier_id];
    }
    return p;
}

// Counters first, in a fixed order: every overflow number, then every loss
// number.
void drawNumbers(TBillPlan& p)
{
    // n refers to the value inside the map, so the number drawn is stored in the plan itself. An
    // empty number stops the audit.
    for (auto& [s, n] : p.overflow)
        if ((n = GetBillsNo(QStringLiteral("PYRK"))).isEmpty()) fail(QStringLiteral("盘盈入库单号获取失败"));
    for (auto& [s, n] : p.loss)
        if ((n = GetBillsNo(QStringLiteral("PKCK"))).isEmpty()) fail(QStringLiteral("盘亏出库单号获取失败"));
}

// Stores the audited overflow and loss bills of the stock-take; throws on
// any failure.
void storeGeneratedBills(const Ttb_pss_checkbillsEntity& head, const TCheckLines& lines, const TBillPlan& plan)
{
    TBillsEditController store;
    auto storeOne = [&](const QString& supplier, const QString& number, bool overflow) {
        const QString now = NowText();
        const QString user = RunConfig.NowDoctor_UserName;
        Ttb_pss_billsEntity b;
        b.bills_id = NewGUIDStr();
        b.bills_no = number;
        b.bills_type = overflow ? QStringLiteral("2") : QStringLiteral("5");
        b.bills_date = head.checkbills_date;
        b.bills_delivery_date = head.checkbills_date;
        // The bill is entered as already audited. Checkbills has applied the same variances to the
        // stock itself, and CheckInbills and CheckOutbills refuse a bill with this mark, so the
        // quantities cannot be booked a second time.
        b.bills_check_status = QStringLiteral("2");
        b.bills_check_user = user;
        b.bills_check_time = now;
        b.warehouse_id = head.warehouse_id;
        b.warehouse_name = head.warehouse_name;
        // The stock-take's number in the remark is what ties the generated bill to its source.
        b.bills_remark = head.checkbills_no;
        b.create_time = now;
        b.create_user = user;
        b.update_time = now;
        b.update_user = user;
        b.institution_id = RunConfig.InstitutionId;
        TBillsDetailList out;
        TDecimal total;
        for (const auto& l : lines) {
            if (l->supplier_id != supplier) continue;
            // Selects the lines of this bill's direction; lines without variance fall out of both
            // kinds.
            if (overflow ? !(l->item_variance_num > TDecimal()) : !(l->item_variance_num < TDecimal())) continue;
            auto d = std::make_unique<Ttb_pss_bills_detailEntity>();
            d->bills_detail_id = NewGUIDStr();
            d->bills_id = b.bills_id;
            d->bills_no = b.bills_no;
            d->item_orderno = l->item_orderno;
            d->item_no = l->item_no;
            d->item_name = l->item_name;
            d->item_specification = l->item_specification;
            d->item_manufacture = l->item_manufacture;
            // Bills carry positive quantities and the type gives the direction: a variance of -4
            // becomes 4 on a loss bill.
            d->item_num = overflow ? l->item_variance_num : -l->item_variance_num;
            d->item_price = l->item_price;
            d->item_unit = l->item_unit;
            d->item_cost = l->item_cost;
            d->item_batchno = l->item_batchno;
            d->item_indate = l->item_indate;
            d->supplier_id = l->supplier_id;
            d->supplier_name = l->supplier_name;
            // The quantity on the stock-take line is kept beside the moved quantity.
            d->item_inventory_num = l->item_num;
            d->create_time = now;
            d->update_time = now;
            d->create_user = overflow ? user : l->create_user;
            d->update_user = overflow ? user : l->update_user;
            d->institution_id = RunConfig.InstitutionId;
            // Money is worked out from the positive quantity and the cost, not taken from the
            // line's variance money, and the head's total is the sum of these same amounts. A loss
            // of 4 therefore adds to the total instead of lowering it.
            d->item_money = StockMoney(d->item_num, d->item_cost);
            total += d->item_money;
            out.push_back(std::move(d));
        }
        b.bills_money = total;
        if (!store.SaveBillsAndDetail(b, out)) fail(QStringLiteral("盘盈盘亏单保存失败"));
    };
    // Each entry gives one bill. Callers must have run drawNumbers on the plan, as the numbers are
    // used here as they stand.
    for (const auto& [s, n] : plan.overflow) storeOne(s, n, true);
    for (const auto& [s, n] : plan.loss) storeOne(s, n, false);
}

} // namespace

int TInventoryMgrController::CheckInbills(const QString& bills_id)
{
    return audit(QStringLiteral("TInventoryMgrController.CheckInbills error:"), [&]() -> int {
        const std::optional<QString> status =
            lockHead(QStringLiteral("tb_pss_bills"), QStringLiteral("bills"), bills_id);
        if (!status) fail(QStringLiteral("单据不存在：") + bills_id);
        // Tested before any stock is touched, so a repeated audit cannot add the quantities twice.
        if (*status == kAudited) return AlreadyAudited;
        const auto lines = readAll<Ttb_pss_bills_detailEntity>(
            QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_id = ? ORDER BY item_orderno"), {bills_id});
        // A bill without lines ends here with 0: no stock changes and its status stays as it was.
        if (lines.empty()) return 0;
        const std::unique_ptr<Ttb_pss_billsEntity> head = Ttb_pss_billsDao::QueryBybills_id(bills_id);
        if (!head) fail(QStringLiteral("单据不存在：") + bills_id);
        for (const auto& l : lines) {
            Ttb_pss_inventoryEntity r = rowFromLine(*l, head->warehouse_id, head->warehouse_name);
            r.item_num = l->item_num;
            r.item_money = StockMoney(l->item_num, l->item_cost);
            applyToBatch(r, false);
        }
        // The mark is written last, in the same transaction as the stock, so either both are kept
        // or neither is.
        if (Ttb_pss_billsDao::UpdateCheckStatus(2, RunConfig.NowDoctor_UserName, bills_id) != 1)
            fail(QStringLiteral("审核状态写入失败"));
        return 0;
    });
}

int TInventoryMgrController::CheckOutbills(const QString& bills_id, QString& ErrMsg)
{
    // Cleared first, so the caller never sees an old text. It is filled for a shortage and for an
    // audited bill; after other failures it stays empty and the reason is in the log.
    ErrMsg.clear();
    const int r = audit(QStringLiteral("TInventoryMgrController.CheckOutbills error:"), [&]() -> int {
        const std::optional<QString> status =
            lockHead(QStringLiteral("tb_pss_bills"), QStringLiteral("bills"), bills_id);
        if (!status) fail(QStringLiteral("单据不存在：") + bills_id);
        if (*status == kAudited) return AlreadyAudited;
        const auto lines = readAll<Ttb_pss_bills_detailEntity>(
            QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_id = ? ORDER BY item_orderno"), {bills_id});
        if (lines.empty()) return 0;
        const std::unique_ptr<Ttb_pss_billsEntity> head = Ttb_pss_billsDao::QueryBybills_id(bills_id);
        if (!head) fail(QStringLiteral("单据不存在：") + bills_id);
        for (const auto& l : lines) {
            const QString id = l->item_inventory_id.trimmed();
            // An outgoing line names the exact stock row it draws from, instead of searching by
            // batch key. A line that names none changes no stock and does not stop the others.
            if (id.isEmpty()) continue;
            Ttb_pss_inventoryEntity row = rowFromLine(*l, head->warehouse_id, head->warehouse_name);
            row.inventory_id = id;
            // The update adds the quantity, so an outgoing 4 is passed as -4, and the money takes
            // the same sign from it.
            row.item_num = -l->item_num;
            row.item_money = StockMoney(row.item_num, l->item_cost);
            // The shortage is decided on the locked row.
            std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
                QStringLiteral("SELECT item_num FROM tb_pss_inventory WHERE inventory_id = ? FOR UPDATE"), 1, {id});
            if (!q) fail(QStringLiteral("库存查询失败"));
            // Stays zero when the stock row does not exist, so a positive quantity is then
            // reported as a shortage.
            TDecimal held;
            {
                // The inner block closes the query before the update is sent; the row lock stays
                // with the transaction.
                TQueryCloser closer(q.get());
                if (q->next()) held = ColumnMoney(q->value(0));
            }
            // Earlier lines of the same bill have already been deducted. With 10 in stock and two
            // lines of 6 on one row, the first leaves 4 and the second fails, and the rollback
            // restores the 10.
            if (held < l->item_num) {
                ErrMsg = QStringLiteral("“%1”库存不足").arg(l->item_name);
                return -1;
            }
            if (Ttb_pss_inventoryDao::UpdateInventoryNum(row, id) < 0) fail(QStringLiteral("库存更新失败"));
        }
        if (Ttb_pss_billsDao::UpdateCheckStatus(2, RunConfig.NowDoctor_UserName, bills_id) != 1)
            fail(QStringLiteral("审核状态写入失败"));
        return 0;
    });
    // Set after audit has returned, from the result code alone, so the wording stays in one place.
    if (r == AlreadyAudited) ErrMsg = AuditedText();
    return r;
}

int TInventoryMgrController::Checkbills(const QString& Acheckbills_id)
{
    return audit(QStringLiteral("TInventoryMgrController.Checkbills error:"), [&]() -> int {
        // Counters before the head: the numbers the lines need are drawn
        // first (they go back with the transaction when nothing is kept).
        if (checkLines(Acheckbills_id).empty()) return 0;
        // This reading is made without the head's lock and serves only to learn how many numbers
        // are needed. The quantities that get booked come from the second reading below.
        TBillPlan plan = planOf(checkLines(Acheckbills_id));
        drawNumbers(plan);
        const std::optional<QString> status =
            lockHead(QStringLiteral("tb_pss_checkbills"), QStringLiteral("checkbills"), Acheckbills_id);
        if (!status) fail(QStringLiteral("盘点单不存在：") + Acheckbills_id);
        if (*status == kAudited) return AlreadyAudited;
        const TCheckLines lines = checkLines(Acheckbills_id);
        // The lines may have changed before the lock was obtained. If a supplier has appeared, or
        // a variance has changed sign, the numbers drawn may no longer fit and the audit fails.
        // Changed quantities that leave the same suppliers in both maps pass, because everything
        // below uses the new lines.
        if (lines.empty() || !planOf(lines).sameSuppliers(plan)) fail(QStringLiteral("盘点明细在审核时被修改"));
        const std::unique_ptr<Ttb_pss_checkbillsEntity> head = Ttb_pss_checkbillsDao::QueryBycheckbills_id(Acheckbills_id);
        if (!head) fail(QStringLiteral("盘点单不存在：") + Acheckbills_id);
        for (const auto& l : lines) {
            Ttb_pss_inventoryEntity r = rowFromLine(*l, head->warehouse_id, head->warehouse_name);
            // The variance is signed, so a surplus of 3 raises the batch by 3 and a loss of 2
            // lowers it by 2; quantity and money both come from the line.
            r.item_num = l->item_variance_num;
            r.item_money = l->item_variance_money;
            applyToBatch(r, true);
        }
        storeGeneratedBills(*head, lines, plan);
        if (Ttb_pss_checkbillsDao::UpdateCheckStatus(2, RunConfig.NowDoctor_UserName, Acheckbills_id) != 1)
            fail(QStringLiteral("审核状态写入失败"));
        return 0;
    });
}

// Creates the same overflow and loss bills as Checkbills but leaves the stock rows and the
// stock-take's status as they are. When every variance is 0 the plan is empty, no number is drawn
// and the result is still 0.
int TInventoryMgrController::ReportLossesOrOverflows(const QString& Acheckbills_id)
{
    return audit(QStringLiteral("TInventoryMgrController.ReportLossesOrOverflows error:"), [&]() -> int {
        const TCheckLines lines = checkLines(Acheckbills_id);
        if (lines.empty()) return 0;
        TBillPlan plan = planOf(lines);
        drawNumbers(plan);
        const std::unique_ptr<Ttb_pss_checkbillsEntity> head = Ttb_pss_checkbillsDao::QueryBycheckbills_id(Acheckbills_id);
        if (!head) fail(QStringLiteral("盘点单不存在：") + Acheckbills_id);
        storeGeneratedBills(*head, lines, plan);
        return 0;
    });
}

int TInventoryMgrController::DeleteBybills_id(const QString& bills_id)
{
    // The count travels outside the lambda because audit commits only on a result of 0; returning
    // the count itself would roll the deletion back.
    int deleted = 0;
    const int r = audit(QStringLiteral("TInventoryMgrController.DeleteBybills_id error:"), [&]() -> int {
        const std::optional<QString> status =
            lockHead(QStringLiteral("tb_pss_bills"), QStringLiteral("bills"), bills_id);
        // A missing head does not stop the work: lines left behind under that identifier are still
        // deleted.
        if (status && *status == kAudited) return AlreadyAudited;
        const int h = Ttb_pss_billsDao::DeleteBybills_id(bills_id);
        const int d = Ttb_pss_bills_detailDao::DeleteBybills_id(bills_id);
        if (h < 0 || d < 0) fail(QStringLiteral("删除失败"));
        deleted = h + d;
        return 0;
    });
    // Heads and lines are counted together, so a bill with three lines gives 4 and an unknown
    // identifier gives 0. If the commit fails, the caller gets -1 and not the count.
    return r == 0 ? deleted : r;
}

// Works as DeleteBybills_id does, on the stock-take tables: bills_id holds a checkbills_id here,
// and the result is again head plus lines, AlreadyAudited or -1.
int TInventoryMgrController::DeleteByCheckbills_id(const QString& bills_id)
{
    int deleted = 0;
    const int r = audit(QStringLiteral("TInventoryMgrController.DeleteByCheckbills_id error:"), [&]() -> int {
        const std::optional<QString> status =
            lockHead(QStringLiteral("tb_pss_checkbills"), QStringLiteral("checkbills"), bills_id);
        if (status && *status == kAudited) return AlreadyAudited;
        const int h = Ttb_pss_checkbillsDao::DeleteBycheckbills_id(bills_id);
        const int d = DataVisit()->ExecuteSQL(
            QStringLiteral("DELETE FROM tb_pss_checkbills_detail WHERE checkbills_id = ?"), true, true, {bills_id});
        if (h < 0 || d < 0) fail(QStringLiteral("删除失败"));
        deleted = h + d;
        return 0;
    });
    return r == 0 ? deleted : r;
}

namespace {

bool showList(TQuery* q, const QString& sql, const TSqlParams& params)
{
    // A null query is caught before ShowQuery is called, and the log text below tells the two
    // causes apart.
    if (q && DataVisit()->ShowQuery(q, sql, params)) return true;
    Logger()->Error(QStringLiteral("查询列表时发生错误，错误原因=") +
                    (q ? QStringLiteral("语句无法执行") : QStringLiteral("没有查询对象")));
    return false;
}

} // namespace

int TInventoryMgrController::QueryBillsList(const QString& Asdate, const QString& Aedate, const QString& AbilltypeList,
                                            TQuery* Afdquery)
{
    TSqlParams params{Asdate, Aedate};
    QStringList marks;
    // Accepts a list with or without quotes: '1','2' and 1,2 both give two question marks and the
    // values 1 and 2 behind the two dates. The types are bound as values, and only question marks
    // are put into the SQL text.
    for (QString item : AbilltypeList.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (item.size() >= 2 && item.startsWith(u'\'') && item.endsWith(u'\'')) item = item.mid(1, item.size() - 2);
        // One unknown type rejects the whole list. The second test catches blanks inside the
        // quotes, as in ' 1', which the first trim could not reach.
        if (GetBillsTypeName(item).isEmpty() || item != item.trimmed()) {
            Logger()->Error(QStringLiteral("查询列表时发生错误，错误原因=单据类型不正确：") + item);
            return -1;
        }
        params.append(item);
        marks << QStringLiteral("?");
    }
    // An empty IN () is not valid SQL, so a list of nothing but commas is refused here.
    if (marks.isEmpty()) {
        Logger()->Error(QStringLiteral("查询列表时发生错误，错误原因=没有单据类型"));
        return -1;
    }
    return showList(Afdquery,
                    QStringLiteral("SELECT * FROM tb_pss_bills WHERE bills_date BETWEEN ? AND ? AND bills_type IN (%1) "
                                   "ORDER BY bills_date DESC, bills_no DESC").arg(marks.join(u',')),
                    params) ? 0 : -1;
}

// Both dates belong to the range, and stock-takes are ordered by number, highest first.
int TInventoryMgrController::QueryCheckBillsList(const QString& Asdate, const QString& Aedate, TQuery* Afdquery)
{
    return showList(Afdquery,
                    QStringLiteral("SELECT * FROM tb_pss_checkbills WHERE checkbills_date BETWEEN ? AND ? "
                                   "ORDER BY checkbills_no DESC"),
                    {Asdate, Aedate}) ? 0 : -1;
}

// Both flags are ignored. The inner query adds up each batch separately for rows counted in packs
// and rows counted in preparation units; the outer one drops batches where both sums are 0 and
// joins the rest into a text. Rows of 2 box and 5 tablet give "2box5tablet", and a zero part is
// left out. IFNULL guards the unit names because CONCAT returns NULL when one argument is NULL.
// indate_days turns negative once the expiry date has passed.
int TInventoryMgrController::QueryInventoryList(bool, bool, TQuery* Afdquery)
{
    // Names, units and warnings of the rows this system writes follow the
    // warehouse id and the drug code: the grouping is the index's
    // (idx_pss_inventory_balance), the other columns are taken once per group.
    return showList(Afdquery, QStringLiteral(
        "SELECT warehouse_id, warehouse_name, item_no, item_name, item_specification, item_manufacture, supplier_id, "
        "supplier_name, item_batchno, item_indate, indate_days, item_warning_num, item_warning_days, pack_num, "
        "item_pack_unit, preparation_num, item_preparation_unit, "
        "CONCAT(IF(pack_num <> 0, CONCAT(pack_num, IFNULL(item_pack_unit, '')), ''), "
        "IF(preparation_num <> 0, CONCAT(preparation_num, IFNULL(item_preparation_unit, '')), '')) AS item_balance "
        "FROM (SELECT warehouse_id, MAX(warehouse_name) AS warehouse_name, item_no, MAX(item_name) AS item_name, "
        "MAX(item_specification) AS item_specification, MAX(item_manufacture) AS item_manufacture, supplier_id, "
        "MAX(supplier_name) AS supplier_name, item_batchno, item_indate, "
        "DATEDIFF(item_indate, CURDATE()) AS indate_days, MAX(item_warning_num) AS item_warning_num, "
        "IFNULL(MAX(item_warning_days), 0) AS item_warning_days, "
        "CAST(SUM(IF(item_unit = item_pack_unit, item_num, 0)) AS SIGNED) AS pack_num, "
        "MAX(item_pack_unit) AS item_pack_unit, "
        "CAST(SUM(IF(item_unit = item_preparation_unit, item_num, 0)) AS SIGNED) AS preparation_num, "
        "MAX(item_preparation_unit) AS item_preparation_unit "
        "FROM tb_pss_inventory GROUP BY warehouse_id, item_no, supplier_id, item_batchno, item_indate) b "
        "WHERE pack_num <> 0 OR preparation_num <> 0"), {}) ? 0 : -1;
}

namespace {

// Reads without a lock, so the status may change right after; the audits and deletions read it
// again under their own lock. A failed query, a missing row and a text that is not a number all
// give 0, which the caller cannot tell apart.
int storedStatus(const QString& sql, const QString& id)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, {id});
    if (!q) return 0;
    TQueryCloser closer(q.get());
    if (!q->next()) return 0;
    bool ok = false;
    const int n = ColumnText(q->value(0)).trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// An audited bill gives 2, the number form of kAudited.
int TInventoryMgrController::BillsCheckStatus(const QString& bills_id)
{
    return storedStatus(QStringLiteral("SELECT bills_check_status FROM tb_pss_bills WHERE bills_id = ?"), bills_id);
}

int TInventoryMgrController::CheckBillsCheckStatus(const QString& checkbills_id)
{
    return storedStatus(QStringLiteral("SELECT checkbills_check_status FROM tb_pss_checkbills WHERE checkbills_id = ?"),
                        checkbills_id);
}

int TInventoryMgrController::QueryBillsView(const QString& bills_id, TQuery* Ahead, TQuery* Alines)
{
    // The extra column bills_check_time_s is the audit time as text, blank for NULL and for
    // 1899-12-30, which counts as no time. In DATE_FORMAT %i stands for the minutes. The result is
    // kept in a variable so that the lines are queried even when the head fails.
    const bool head = showList(
        Ahead,
        QStringLiteral("SELECT *, IF(bills_check_time IS NULL OR bills_check_time = '1899-12-30 00:00:00', '', "
                       "DATE_FORMAT(bills_check_time, '%Y-%m-%d %H:%i:%s')) AS bills_check_time_s "
                       "FROM tb_pss_bills WHERE bills_id = ?"),
        {bills_id});
    // The line number is sorted by its value first, so 10 follows 9 instead of 1; the text itself
    // then orders entries of equal value.
    const bool lines = showList(Alines,
                                QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_id = ? "
                                               "ORDER BY CAST(item_orderno AS UNSIGNED), item_orderno"),
                                {bills_id});
    return head && lines ? 0 : -1;
}

// Mirrors QueryBillsView for stock-takes, with the blank audit time and the numeric line order. It
// gives 0 only when both queries could be filled; a head that is not found is an empty result, not
// an error.
int TInventoryMgrController::QueryCheckBillsView(const QString& checkbills_id, TQuery* Ahead, TQuery* Alines)
{
    const bool head = showList(
        Ahead,
        QStringLiteral("SELECT *, IF(checkbills_check_time IS NULL OR checkbills_check_time = '1899-12-30 00:00:00', "
                       "'', DATE_FORMAT(checkbills_check_time, '%Y-%m-%d %H:%i:%s')) AS checkbills_check_time_s "
                       "FROM tb_pss_checkbills WHERE checkbills_id = ?"),
        {checkbills_id});
    const bool lines = showList(Alines,
                                QStringLiteral("SELECT * FROM tb_pss_checkbills_detail WHERE checkbills_id = ? "
                                               "ORDER BY CAST(item_orderno AS UNSIGNED), item_orderno"),
                                {checkbills_id});
    return head && lines ? 0 : -1;
}
