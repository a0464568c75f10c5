#include "uDecIncInventoryController.h"

#include "PssCommFun.h"
#include "commfun.h"
#include "uDrugDosing.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "utb_prescriptionDao.h"
#include "utb_pss_billsEntity.h"
#include "utb_pss_bills_detailEntity.h"
#include "utb_pss_inventoryEntity.h"

#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

using namespace visitrow;

namespace {

const QString kWarehouseId = QStringLiteral("aa573eef-a1fa-11e9-98be-ac1f6b7b1b22");
const QString kWarehouseName = QStringLiteral("默认仓库");
// Runs of a call after its own transaction was chosen as a deadlock victim
// or waited too long for a lock.
constexpr int kMoreAttempts = 3;

// The transaction of the call is gone (deadlock victim, connection lost) or
// a lock wait timed out: the call may run again from the start when the
// transaction is its own.
struct TRetryable : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A prescription line that cannot be served: the call fails, nothing stays.
struct TRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }
[[noreturn]] void refuse(const QString& why) { throw TRefused(why.toStdString()); }

bool validPrefix(const QString& p) { return p == QLatin1String("temp") || p == QLatin1String("tb"); }

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString markers(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(u',');
}

TSqlParams asParams(const QStringList& l)
{
    TSqlParams p;
    for (const QString& s : l) p << s;
    return p;
}

// The whole part of a quantity (toward zero).
qint64 whole(const TDecimal& d) { return d.raw() / 10000; }
TDecimal wholeDec(const TDecimal& d) { return TDecimal::fromUnits(whole(d)); }

// A stock row as read under the lock, with what the call did to it.
struct TStock {
    Ttb_pss_inventoryEntity e;
    bool usable = false; // expiry not before the server's date
    bool changed = false;
    bool added = false;  // a row this call inserts
};

// What one call reads and writes, on one connection inside one level.
class TCall {
public:
    explicit TCall(QSqlDatabase db) : m_db(std::move(db)) {}

    QString now;   // the server's time, "yyyy-MM-dd hh:mm:ss"
    QString today; // the server's date, "yyyy-MM-dd"
    std::vector<std::unique_ptr<TStock>> stock;

    // The rows of a locking read; a deadlock or lock time-out (or a
    // transaction found gone) is TRetryable, any other failure an error.
    std::unique_ptr<TQuery> read(const QString& sql, const TSqlParams& p)
    {
        auto q = std::make_unique<TQuery>(m_db);
        if (DataVisit()->ShowQuery(q.get(), sql, p)) return q;
        const QString code = q->Query().lastError().nativeErrorCode();
        if (code == QLatin1String("1213") || code == QLatin1String("1205") || gone())
            throw TRetryable("a lock could not be taken (" + code.toStdString() + ")");
        fail(QStringLiteral("查询失败：") + sql);
    }

    // True when the open transaction cannot go on (the layer refuses every
    // statement of a deadlock victim or of a lost connection).
    bool gone()
    {
        TQuery probe(m_db);
        return !DataVisit()->ShowQuery(&probe, QStringLiteral("SELECT 1"));
    }

    void add(const QString& sql, const TSqlParams& p)
    {
        m_stmts << sql;
        m_params += p;
    }
    bool empty() const { return m_stmts.isEmpty(); }

    // Runs every statement collected as one journaled batch.
    void write()
    {
        if (m_stmts.isEmpty()) return;
        if (DataVisit()->ExecuteSQL(m_stmts.join(QStringLiteral(";\n")), true, true, m_params) < 0) {
            if (gone()) throw TRetryable("the transaction was lost while writing");
            fail(QStringLiteral("库存语句执行失败"));
        }
    }

    TStock* byId(const QString& id)
    {
        for (const auto& s : stock)
            if (s->e.inventory_id == id) return s.get();
        return nullptr;
    }

    // Locks and reads every stock row whose column is one of the values
    // (sorted, so that every call locks in the same order); rows already
    // held are kept as they are.
    void lockStock(const QString& column, QStringList values)
    {
        values.removeAll(QString());
        values.sort();
        values.removeDuplicates();
        if (values.isEmpty()) return;
        // column is program text (item_no or item_id).
        std::unique_ptr<TQuery> q = read(QStringLiteral("SELECT *, (%1) AS usable_now FROM tb_pss_inventory WHERE %2 IN "
                                                        "(%3) ORDER BY %2, inventory_id FOR UPDATE")
                                             .arg(UsableBatchCondition(), column, markers(values.size())),
                                         asParams(values));
        TQueryCloser closer(q.get());
        const auto& fields = Ttb_pss_inventoryEntity::Fields();
        const std::vector<int> at = ColumnIndexes(*q, NamesOf(fields));
        const int usableAt = q->record().indexOf(QStringLiteral("usable_now"));
        while (q->next()) {
            std::unique_ptr<Ttb_pss_inventoryEntity> e = ReadRow(*q, fields, at);
            if (byId(e->inventory_id)) continue;
            auto s = std::make_unique<TStock>();
            s->e.Assign(e.get());
            s->usable = ColumnInt(q->value(usableAt)) == 1;
            stock.push_back(std::move(s));
        }
    }

    // The statements that write the stock rows changed or added, with the
    // values they have now (absolute values: the journal replays to them).
    void addStockWrites(const QString& user)
    {
        QStringList sql;
        TSqlParams p;
        for (const auto& s : stock) {
            if (s->added) {
                TColumnValues v = ValuesOf(s->e, Ttb_pss_inventoryEntity::Fields(),
                                           {QStringLiteral("update_time"), QStringLiteral("update_user")});
                sql << v.InsertSql(QStringLiteral("tb_pss_inventory"));
                p += v.Values();
            } else if (s->changed) {
                sql << QStringLiteral("UPDATE tb_pss_inventory SET item_num = ?, item_money = ?, update_time = ?, "
                                      "update_user = ? WHERE inventory_id = ?");
                p += TSqlParams{QVariant::fromValue(s->e.item_num), QVariant::fromValue(s->e.item_money), now, user, s->e.inventory_id};
            }
        }
        m_stmts = sql + m_stmts;
        m_params = p + m_params;
    }

private:
    QSqlDatabase m_db;
    QStringList m_stmts;
    TSqlParams m_params;
};

// The quantity of a row changes; its money follows (quantity × cost).
void setNum(TStock* s, const TDecimal& num)
{
    s->e.item_num = num;
    s->e.item_money = StockMoney(num, s->e.item_cost);
    s->changed = true;
}

// The money of preparation units cut from packs: quantity × pack cost ÷
// units per pack.
TDecimal openedMoney(const TDecimal& quantity, const TDecimal& packCost, qint64 perPack)
{
    return StockMoney(quantity, packCost) / TDecimal::fromUnits(perPack);
}

using TBillLines = std::vector<std::unique_ptr<Ttb_pss_bills_detailEntity>>;

// The head of an automatic bill, audited from the start: kind "RK" a
// return (QTRK, type 3), any other a sale (XSCK, type 7). The number is
// drawn here, first of every lock the call takes.
Ttb_pss_billsEntity newAutoBill(TCall& c, const QString& kind)
{
    const bool in = same(kind, QStringLiteral("RK"));
    Ttb_pss_billsEntity b;
    b.bills_no = GetBillsNo(in ? QStringLiteral("QTRK") : QStringLiteral("XSCK"));
    if (b.bills_no.isEmpty()) {
        if (c.gone()) throw TRetryable("the bill number could not be drawn");
        fail(QStringLiteral("单据号获取失败"));
    }
    b.bills_id = NewGUIDStr();
    b.bills_type = in ? QStringLiteral("3") : QStringLiteral("7");
    b.bills_check_status = QStringLiteral("2");
    b.bills_check_user = RunConfig.NowDoctor_UserName;
    b.create_user = b.bills_check_user;
    b.update_user = b.bills_check_user;
    b.warehouse_id = kWarehouseId;
    b.warehouse_name = kWarehouseName;
    b.institution_id = RunConfig.InstitutionId;
    return b;
}

// Dates of the head from the server's clock (read with the call's first rows).
void dateBill(Ttb_pss_billsEntity& b, const TCall& c)
{
    b.bills_date = c.today;
    b.bills_delivery_date = c.today;
    b.bills_check_time = c.now;
    b.create_time = c.now;
    b.update_time = c.now;
}

// A bill line taken from a stock row: q of it, the row's quantity at that
// moment as the stock left.
std::unique_ptr<Ttb_pss_bills_detailEntity> newBillLine(const TCall& c, const Ttb_pss_inventoryEntity& row,
                                                        const Ttb_pss_billsEntity& head, const TDecimal& q)
{
    auto l = std::make_unique<Ttb_pss_bills_detailEntity>();
    l->bills_detail_id = NewGUIDStr();
    l->bills_id = head.bills_id;
    l->bills_no = head.bills_no;
    l->item_orderno = QStringLiteral("1");
    l->item_no = row.item_no;
    l->item_name = row.item_name;
    l->item_specification = row.item_specification;
    l->item_manufacture = row.item_manufacture;
    l->item_price = row.item_price;
    l->item_unit = row.item_unit;
    l->item_cost = row.item_cost;
    l->item_batchno = row.item_batchno;
    l->supplier_id = row.supplier_id;
    l->supplier_name = row.supplier_name;
    l->item_num = q;
    l->item_money = StockMoney(q, row.item_cost);
    l->item_indate = row.item_indate.left(10);
    l->item_inventory_num = row.item_num;
    l->create_time = c.now;
    l->update_time = c.now;
    l->create_user = RunConfig.NowDoctor_UserName;
    l->update_user = RunConfig.NowDoctor_UserName;
    l->institution_id = RunConfig.InstitutionId;
    return l;
}

// The bill: its lines numbered 1, 2, ... and summed into the head, then
// the inserts of the lines and of the head.
void addBill(TCall& c, Ttb_pss_billsEntity& head, TBillLines& lines)
{
    head.bills_money = TDecimal();
    int n = 0;
    for (const auto& l : lines) {
        l->item_orderno = QString::number(++n);
        head.bills_money += l->item_money;
        TColumnValues v = ValuesOf(*l, Ttb_pss_bills_detailEntity::Fields(),
                                   {QStringLiteral("item_inventory_id"), QStringLiteral("item_pack_unit"),
                                    QStringLiteral("item_preparation_unit"), QStringLiteral("item_id"),
                                    QStringLiteral("update_time"), QStringLiteral("update_user")});
        c.add(v.InsertSql(QStringLiteral("tb_pss_bills_detail")), v.Values());
    }
    TColumnValues v = ValuesOf(head, Ttb_pss_billsEntity::Fields(),
                               {QStringLiteral("update_time"), QStringLiteral("update_user")});
    c.add(v.InsertSql(QStringLiteral("tb_pss_bills")), v.Values());
}

// The decrease of one prescription line.
class TLineDecrease {
public:
    TLineDecrease(TCall& c, const TTbDictDrug& d, Ttb_pss_billsEntity& head, TBillLines& lines)
        : c(c), d(d), head(head), lines(lines)
    {
    }

    void byPack()
    {
        const auto rows = rowsIn(d.pack_name);
        if (!present(rows)) refuse(QStringLiteral("药品%1没有整包装库存").arg(d.drug_code));
        const auto batches = usable(rows);
        if (batches.empty()) refuse(QStringLiteral("药品%1没有可用的整包装批次").arg(d.drug_code));
        TDecimal need = wholeDec(d.drugCount);
        for (size_t i = 0; i < batches.size(); ++i) {
            TStock* s = batches[i];
            const bool last = i + 1 == batches.size();
            const TDecimal qty = s->e.item_num;
            if (qty >= need) {
                takeWithLine(s, need, d.pack_name);
                break;
            }
            if (qty > TDecimal() && !last) {
                takeWithLine(s, qty, d.pack_name);
                need -= wholeDec(qty);
                continue;
            }
            if (last) {
                takeWithLine(s, need, d.pack_name); // short: the batch goes below zero
                break;
            }
        }
        finish();
    }

    void byPreparation()
    {
        const auto prepRows = rowsIn(d.preparation_unit_name);
        const auto packRows = rowsIn(d.pack_name);
        const bool hasPrep = present(prepRows);
        const bool hasPack = present(packRows);
        const TDecimal need = wholeDec(d.drugCount);
        if (!hasPrep && !hasPack) refuse(QStringLiteral("药品%1没有库存").arg(d.drug_code));
        if (hasPrep && !hasPack) { // A
            const auto batches = usable(prepRows);
            if (batches.empty()) refuse(QStringLiteral("药品%1没有可用批次").arg(d.drug_code));
            takeSequence(batches, need, true);
        } else if (!hasPrep) { // B
            if (d.is_piece != 1) refuse(QStringLiteral("药品%1不可拆零").arg(d.drug_code));
            openPacks(usablePacks(packRows), need);
        } else { // C
            const auto batches = usable(prepRows);
            if (batches.empty()) {
                if (d.is_piece != 1) refuse(QStringLiteral("药品%1不可拆零").arg(d.drug_code));
                openPacks(usablePacks(packRows), need);
            } else {
                const TDecimal rest = takeSequence(batches, need, d.is_piece == 0);
                if (rest > TDecimal()) openPacks(usablePacks(packRows), rest);
            }
        }
        finish();
    }

private:
    TCall& c;
    const TTbDictDrug& d;
    Ttb_pss_billsEntity& head;
    TBillLines& lines;
    QStringList batchNos;
    QStringList trail;
    TSqlParams trailParams;

    // The drug's rows in a unit (by code, name, specification and unit).
    std::vector<TStock*> rowsIn(const QString& unit) const
    {
        std::vector<TStock*> out;
        for (const auto& s : c.stock)
            if (same(s->e.item_no, d.drug_code) && same(s->e.item_name, d.drug_name) &&
                same(s->e.item_specification, d.specification) && same(s->e.item_unit, unit))
                out.push_back(s.get());
        return out;
    }
    static bool present(const std::vector<TStock*>& rows)
    {
        return std::any_of(rows.begin(), rows.end(), [](const TStock* s) { return s->e.item_num > TDecimal(); });
    }
    // The usable batches holding something, first expiring first.
    static std::vector<TStock*> usable(const std::vector<TStock*>& rows)
    {
        std::vector<TStock*> out;
        for (TStock* s : rows)
            if (s->usable && s->e.item_num > TDecimal()) out.push_back(s);
        std::stable_sort(out.begin(), out.end(), [](const TStock* a, const TStock* b) {
            return std::tie(a->e.item_indate, a->e.create_time, a->e.update_time, a->e.inventory_id) <
                   std::tie(b->e.item_indate, b->e.create_time, b->e.update_time, b->e.inventory_id);
        });
        return out;
    }
    std::vector<TStock*> usablePacks(const std::vector<TStock*>& packRows) const
    {
        auto out = usable(packRows);
        if (out.empty()) refuse(QStringLiteral("药品%1没有可用的整包装批次").arg(d.drug_code));
        return out;
    }

    void addTrail(const TStock* s, const TDecimal& q, const QString& flag)
    {
        trail << QStringLiteral("INSERT INTO tb_pss_inventory_dec_record (id, recipe_detail_id, drug_repertory_id, "
                                "inventory_id, item_num, IncDecFlag, institution_id, create_time, create_user, "
                                "update_time, update_user) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        trailParams += TSqlParams{NewGUIDStr(), d.recipe_detail_id, d.drug_id, s->e.inventory_id, QVariant::fromValue(q), flag,
                                  RunConfig.InstitutionId, c.now, RunConfig.NowDoctor_UserName, c.now,
                                  RunConfig.NowDoctor_UserName};
    }

    // Takes q from a batch with a bill line of its own.
    void takeWithLine(TStock* s, const TDecimal& q, const QString& unit)
    {
        setNum(s, s->e.item_num - q);
        lines.push_back(newBillLine(c, s->e, head, q));
        addTrail(s, q, QStringLiteral("CK-") + unit + u'-' + lines.back()->bills_detail_id);
        batchNos << s->e.item_batchno;
    }

    // Takes the batches in order; the last one absorbs a shortfall when
    // absorbLast is set, else it is emptied. The need left (0 when covered).
    TDecimal takeSequence(const std::vector<TStock*>& batches, TDecimal need, bool absorbLast)
    {
        const QString unit = d.preparation_unit_name;
        for (size_t i = 0; i < batches.size(); ++i) {
            TStock* s = batches[i];
            const bool last = i + 1 == batches.size();
            const TDecimal qty = s->e.item_num;
            if (qty >= need) {
                takeWithLine(s, need, unit);
                return TDecimal();
            }
            if (last && absorbLast) {
                takeWithLine(s, need, unit); // short: the batch goes below zero
                return TDecimal();
            }
            if (qty > TDecimal()) {
                takeWithLine(s, qty, unit);
                need -= qty;
            }
        }
        return need;
    }

    // Opens packs for n preparation units: one bill line for all of n, the
    // packs taken first-expiring-first, the rest of the last pack opened
    // into the preparation row of the batch where the opening ended.
    void openPacks(const std::vector<TStock*>& packs, const TDecimal& n)
    {
        const qint64 perPack = whole(d.preparation_num);
        if (perPack <= 0) refuse(QStringLiteral("药品%1的包装数量为0").arg(d.drug_code));
        const qint64 need = whole(n);
        const qint64 count = (need + perPack - 1) / perPack;
        const qint64 rest = count * perPack - need;
        TStock* first = packs.front();
        Ttb_pss_inventoryEntity copy;
        copy.Assign(&first->e);
        copy.item_unit = d.preparation_unit_name;
        copy.item_price = d.retail_sell_price;
        copy.item_num = first->e.item_num - TDecimal::fromUnits(count);
        lines.push_back(newBillLine(c, copy, head, TDecimal::fromUnits(need)));
        lines.back()->item_money = openedMoney(TDecimal::fromUnits(need), first->e.item_cost, perPack);
        const QString lineId = lines.back()->bills_detail_id;
        const QString flag = QStringLiteral("CK-") + d.pack_name + u'-' + lineId;
        TDecimal left = TDecimal::fromUnits(count);
        TStock* ended = nullptr;
        for (size_t i = 0; i < packs.size() && !ended; ++i) {
            TStock* s = packs[i];
            const bool last = i + 1 == packs.size();
            const TDecimal qty = s->e.item_num;
            TDecimal take;
            if (qty >= left || last) {
                take = left;
                ended = s;
            } else if (qty > TDecimal()) {
                take = qty;
                left -= wholeDec(qty);
            } else {
                continue;
            }
            setNum(s, s->e.item_num - take);
            addTrail(s, take, flag);
            batchNos << s->e.item_batchno;
        }
        if (rest > 0 && ended) putRest(ended, TDecimal::fromUnits(rest), perPack, lineId);
    }

    // The preparation units left in the last opened pack go into the
    // preparation row of its batch (the first of its drug, unit and batch
    // number, wherever it is), or a new row of that batch.
    void putRest(TStock* b, const TDecimal& r, qint64 perPack, const QString& lineId)
    {
        const QString flag = QStringLiteral("RK-") + d.preparation_unit_name + u'-' + lineId;
        TStock* found = nullptr;
        for (const auto& s : c.stock) {
            if (s->e.item_id == b->e.item_id && same(s->e.item_unit, b->e.item_preparation_unit) &&
                s->e.item_batchno == b->e.item_batchno &&
                (!found || std::tie(s->e.create_time, s->e.inventory_id) <
                               std::tie(found->e.create_time, found->e.inventory_id)))
                found = s.get();
        }
        if (found) {
            setNum(found, found->e.item_num + r);
            addTrail(found, -r, flag);
            return;
        }
        auto n = std::make_unique<TStock>();
        n->e.Assign(&b->e);
        n->e.inventory_id = NewGUIDStr();
        n->e.item_unit = d.preparation_unit_name;
        n->e.item_num = r;
        n->e.item_price = d.retail_sell_price;
        n->e.item_money = openedMoney(r, b->e.item_cost, perPack);
        n->e.create_time = c.now;
        n->e.create_user = RunConfig.NowDoctor_UserName;
        n->e.update_time.clear();
        n->e.update_user.clear();
        n->e.institution_id = RunConfig.InstitutionId;
        n->usable = b->usable;
        n->added = true;
        addTrail(n.get(), -r, flag);
        c.stock.push_back(std::move(n));
    }

    void finish()
    {
        if (!trail.isEmpty()) c.add(trail.join(QStringLiteral(";\n")), trailParams);
        if (!batchNos.isEmpty())
            c.add(QStringLiteral("UPDATE %1 SET batch_no = ?, update_time = ? WHERE recipe_detail_id = ?")
                      .arg(d.recipe_detail_tbName),
                  {batchNos.join(u','), c.now, d.recipe_detail_id});
    }
};

// One call in a level of its own on the work connection: work returns the
// result and whether the level is committed. A deadlock or lock time-out
// of the call's own transaction runs it again from the start.
struct TOutcome {
    bool result = false;
    bool commit = false;
};

template <class Work>
bool runCall(const QString& logName, Work work)
{
    const QSqlDatabase work0 = DataVisit()->GetFnConnection();
    const bool own = !work0.isValid() || DbTransactionDepth(work0) == 0;
    for (int attempt = 0;; ++attempt) {
        try {
            TDbTransaction tr;
            if (!tr.Active()) fail(QStringLiteral("事务无法开始：") + tr.ErrorText());
            TCall c(tr.Connection());
            const TOutcome r = work(c);
            if (!r.commit) return r.result;
            if (!tr.Commit()) fail(QStringLiteral("事务提交失败：") + tr.ErrorText());
            return r.result;
        } catch (const TRetryable& ex) {
            if (own && attempt < kMoreAttempts) {
                Logger()->Warn(logName + QStringLiteral(" 锁冲突，重新执行第 %1 次：").arg(attempt + 1) +
                               QString::fromUtf8(ex.what()));
                QThread::msleep(5 * (attempt + 1));
                continue;
            }
            Logger()->Error(logName + QStringLiteral(" error:") + QString::fromUtf8(ex.what()));
            return false;
        } catch (const TRefused& ex) {
            Logger()->Error(logName + QStringLiteral(" error:") + QString::fromUtf8(ex.what()));
            return false;
        } catch (const std::exception& ex) {
            Logger()->Error(logName + QStringLiteral(" error:") + QString::fromUtf8(ex.what()));
            return false;
        }
    }
}

// Reads the server's time and date with the first locking read of a call.
const QString kClock =
    QStringLiteral("DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s') AS db_now, DATE_FORMAT(CURDATE(), '%Y-%m-%d') AS db_today");

} // namespace

namespace {
thread_local TDrugRecordReuse* t_reuse = nullptr;
} // namespace

TDrugRecordReuse::TDrugRecordReuse(const TDbTransaction& within) : m_outer(t_reuse), m_within(within)
{
    t_reuse = this;
}

TDrugRecordReuse::~TDrugRecordReuse() { t_reuse = m_outer; }

TDecIncInventoryController::TDecIncInventoryController() : FDrugDao(std::make_unique<TDrugDao>()) {}

std::unique_ptr<TTbDictDrug> TDecIncInventoryController::drugRecord(const QString& drugId)
{
    // Only inside the transaction the reuse belongs to, on the connection
    // the engine reads on.
    TDrugRecordReuse* r = t_reuse;
    if (r && (!r->m_within.Active() ||
              r->m_within.Connection().connectionName() != DataVisit()->GetFnConnection().connectionName()))
        r = nullptr;
    if (r) {
        const auto kept = r->m_rows.find(drugId);
        if (kept != r->m_rows.end()) {
            auto d = std::make_unique<TTbDictDrug>();
            d->Assign(kept->second.get());
            return d;
        }
    }
    std::unique_ptr<TTbDictDrug> d = FDrugDao->queryObjectByDrugid(drugId);
    if (r && d) {
        auto kept = std::make_unique<TTbDictDrug>();
        kept->Assign(d.get());
        r->m_rows[drugId] = std::move(kept);
    }
    return d;
}

TDecIncInventoryController::~TDecIncInventoryController() = default;

bool TDecIncInventoryController::kcjc(const TTbDictDrug* gDictDrug)
{
    if (!gDictDrug) return false;
    // The whole quantity, checked whatever the kind of prescription.
    return CheckStock(QString::number(whole(gDictDrug->drugCount)), gDictDrug->dispensing_unit, gDictDrug, 1);
}

QString TDecIncInventoryController::ShowWarnMsg(const QString& recipeNO, const QString& tbPrefixName)
{
    const QString logName = QStringLiteral("TDecIncInventoryController.ShowWarnMsg");
    if (recipeNO.isEmpty()) return {};
    if (!validPrefix(tbPrefixName)) {
        Logger()->Error(logName + QStringLiteral(" error:unknown table prefix"));
        return {};
    }
    const QString table = tbPrefixName + QStringLiteral("_clinic_recipe_detail");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT recipe_detail_id, drug_repertory_id, drug_count, dispensing_unit FROM %1 WHERE "
                       "recipe_no = ? AND in_select = '是' AND item_status = '1' AND is_recede_drug = 0 "
                       "ORDER BY create_time, recipe_detail_id")
            .arg(table),
        1, {recipeNO});
    if (!q) return {};
    struct TLine {
        QString id, drugId, unit;
        TDecimal count;
    };
    std::vector<TLine> todo;
    {
        TQueryCloser closer(q.get());
        while (q->next())
            todo.push_back({ColumnText(q->value(0)), ColumnText(q->value(1)), ColumnText(q->value(3)),
                            ColumnMoney(q->value(2))});
    }
    QStringList shortOf;
    for (const TLine& l : todo) {
        try {
            std::unique_ptr<TTbDictDrug> d = drugRecord(l.drugId);
            if (!d) continue;
            // Stock sums that cannot be read: the line is skipped like a
            // line without a drug.
            if (!LoadStockText(*d)) continue;
            d->recipe_detail_id = l.id;
            d->recipe_detail_tbName = table;
            d->dispensing_unit = l.unit;
            d->drugCount = wholeDec(l.count);
            if (!kcjc(d.get()))
                shortOf << QStringLiteral("编码\"%1\"名称\"%2\"").arg(d->drug_code, d->drug_name);
        } catch (const std::exception& ex) {
            Logger()->Error(logName + QStringLiteral(" error:") + QString::fromUtf8(ex.what()));
        }
    }
    if (shortOf.isEmpty()) return {};
    return QStringLiteral("药品%1的库存不足，无法发药！").arg(shortOf.join(QStringLiteral("，")).trimmed());
}

bool TDecIncInventoryController::DecreaseInventory(const QString& recipeNO, const QString& tbPrefixName)
{
    const QString logName = QStringLiteral("TDecIncInventoryController.DecreaseInventory");
    if (recipeNO.isEmpty()) return false;
    if (!validPrefix(tbPrefixName)) {
        Logger()->Error(logName + QStringLiteral(" error:unknown table prefix"));
        return false;
    }
    const QString table = tbPrefixName + QStringLiteral("_clinic_recipe_detail");
    return runCall(logName, [&](TCall& c) -> TOutcome {
        // The lines to dispense, locked.
        struct TLine {
            QString id, drugId, unit;
            TDecimal count;
        };
        std::vector<TLine> todo;
        {
            std::unique_ptr<TQuery> q = c.read(
                QStringLiteral("SELECT d.recipe_detail_id, d.drug_count, d.drug_repertory_id, d.dispensing_unit, %2 FROM %1 d "
                               "WHERE d.recipe_no = ? AND d.in_select = '是' AND d.item_status = '2' AND "
                               "d.is_recede_drug = 0 ORDER BY d.create_time, d.recipe_detail_id FOR UPDATE")
                    .arg(table, kClock),
                {recipeNO});
            TQueryCloser closer(q.get());
            while (q->next()) {
                todo.push_back({ColumnText(q->value(0)), ColumnText(q->value(2)), ColumnText(q->value(3)),
                                ColumnMoney(q->value(1))});
                c.now = ColumnText(q->value(4));
                c.today = ColumnText(q->value(5));
            }
        }
        if (todo.empty()) return {false, false};

        Ttb_pss_billsEntity head = newAutoBill(c, QStringLiteral("CK"));
        dateBill(head, c);

        // A line that has a trail was taken out of stock before and is not
        // taken again (a locking read: the latest rows, not the snapshot).
        {
            QStringList ids;
            for (const TLine& l : todo) ids << l.id;
            std::unique_ptr<TQuery> q = c.read(QStringLiteral("SELECT DISTINCT recipe_detail_id FROM "
                                                              "tb_pss_inventory_dec_record WHERE recipe_detail_id IN "
                                                              "(%1) LOCK IN SHARE MODE")
                                                   .arg(markers(ids.size())),
                                               asParams(ids));
            TQueryCloser closer(q.get());
            QStringList served;
            while (q->next()) served << ColumnText(q->value(0));
            std::erase_if(todo, [&](const TLine& l) { return served.contains(l.id); });
        }
        if (todo.empty()) return {false, false};

        // The drug of each line; lines without one, or in neither of its
        // units, are left alone.
        std::vector<std::unique_ptr<TTbDictDrug>> drugs;
        for (const TLine& l : todo) {
            std::unique_ptr<TTbDictDrug> d = drugRecord(l.drugId);
            if (!d) continue;
            d->recipe_detail_id = l.id;
            d->recipe_detail_tbName = table;
            d->dispensing_unit = l.unit;
            d->drugCount = wholeDec(l.count);
            drugs.push_back(std::move(d));
        }
        // Every stock row of these drugs, by code and then by drug_id (with
        // the drug ids the rows carry), locked before a batch is chosen.
        QStringList codes, ids;
        for (const auto& d : drugs) {
            codes << d->drug_code;
            ids << d->drug_id;
        }
        c.lockStock(QStringLiteral("item_no"), codes);
        for (const auto& s : c.stock) ids << s->e.item_id;
        c.lockStock(QStringLiteral("item_id"), ids);

        TBillLines lines;
        for (size_t i = 0; i < drugs.size(); ++i) {
            TTbDictDrug& d = *drugs[i];
            TLineDecrease step(c, d, head, lines);
            if (same(d.dispensing_unit, d.preparation_unit_name)) step.byPreparation();
            else if (same(d.dispensing_unit, d.pack_name)) step.byPack();
        }
        if (lines.empty()) return {true, false}; // nothing was taken: no bill
        addBill(c, head, lines);
        c.addStockWrites(RunConfig.NowDoctor_UserName);
        c.write();
        return {true, true};
    });
}

bool TDecIncInventoryController::IncreaseInventory(const QString& recipeNO, const QString& tbPrefixName)
{
    const QString logName = QStringLiteral("TDecIncInventoryController.IncreaseInventory");
    if (recipeNO.trimmed().isEmpty()) return false;
    const std::optional<QStringList> numbers = rxdao::ParseRecipeNoList(recipeNO);
    if (!numbers || numbers->isEmpty()) {
        Logger()->Error(logName + QStringLiteral(" error:the prescription number list is not a list of quoted numbers"));
        return false;
    }
    if (!validPrefix(tbPrefixName)) {
        Logger()->Error(logName + QStringLiteral(" error:unknown table prefix"));
        return false;
    }
    const QString table = tbPrefixName + QStringLiteral("_clinic_recipe_detail");
    return runCall(logName, [&](TCall& c) -> TOutcome {
        // The trail of the returned lines, locked first: a second return
        // waits here and then finds nothing.
        QStringList trailIds, billLineIds;
        {
            std::unique_ptr<TQuery> q = c.read(
                QStringLiteral("SELECT r.id, r.IncDecFlag, %3 FROM %1 d JOIN tb_pss_inventory_dec_record r ON "
                               "r.recipe_detail_id = d.recipe_detail_id WHERE d.recipe_no IN (%2) AND "
                               "d.in_select = '是' AND d.item_status = '2' AND d.is_recede_drug = 1 "
                               "ORDER BY r.id FOR UPDATE")
                    .arg(table, markers(numbers->size()), kClock),
                asParams(*numbers));
            TQueryCloser closer(q.get());
            while (q->next()) {
                trailIds << ColumnText(q->value(0));
                const QString flag = ColumnText(q->value(1));
                billLineIds << flag.mid(flag.lastIndexOf(u'-') + 1);
                c.now = ColumnText(q->value(2));
                c.today = ColumnText(q->value(3));
            }
        }
        billLineIds.removeDuplicates();
        if (trailIds.isEmpty()) return {false, false};

        std::vector<std::unique_ptr<Ttb_pss_bills_detailEntity>> sold;
        {
            std::unique_ptr<TQuery> q = c.read(
                QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_detail_id IN (%1) "
                               "ORDER BY create_time, bills_no, CAST(item_orderno AS UNSIGNED), bills_detail_id")
                    .arg(markers(billLineIds.size())),
                asParams(billLineIds));
            TQueryCloser closer(q.get());
            const auto& fields = Ttb_pss_bills_detailEntity::Fields();
            const std::vector<int> at = ColumnIndexes(*q, NamesOf(fields));
            while (q->next()) sold.push_back(ReadRow(*q, fields, at));
        }
        if (sold.empty()) return {false, false};
        std::map<QString, Ttb_pss_billsEntity> soldHeads;
        {
            QStringList billIds;
            for (const auto& l : sold) billIds << l->bills_id;
            billIds.removeDuplicates();
            std::unique_ptr<TQuery> q = c.read(
                QStringLiteral("SELECT bills_id, supplier_id, supplier_name, warehouse_id, warehouse_name FROM "
                               "tb_pss_bills WHERE bills_id IN (%1)")
                    .arg(markers(billIds.size())),
                asParams(billIds));
            TQueryCloser closer(q.get());
            while (q->next()) {
                Ttb_pss_billsEntity h;
                h.bills_id = ColumnText(q->value(0));
                h.supplier_id = ColumnText(q->value(1));
                h.supplier_name = ColumnText(q->value(2));
                h.warehouse_id = ColumnText(q->value(3));
                h.warehouse_name = ColumnText(q->value(4));
                soldHeads[h.bills_id] = h;
            }
        }

        Ttb_pss_billsEntity head = newAutoBill(c, QStringLiteral("RK"));
        dateBill(head, c);
        QStringList codes;
        for (const auto& l : sold) codes << l->item_no;
        c.lockStock(QStringLiteral("item_no"), codes);

        TBillLines lines;
        for (const auto& l : sold) {
            const auto h = soldHeads.find(l->bills_id);
            const QString warehouse = h == soldHeads.end() ? QString() : h->second.warehouse_id;
            // One row of the line's drug, unit and batch receives it: the
            // oldest in the bill's warehouse, else the oldest anywhere.
            TStock* target = nullptr;
            TStock* sibling = nullptr;
            for (const auto& s : c.stock) {
                if (!same(s->e.item_no, l->item_no)) continue;
                if (!sibling || std::tie(s->e.create_time, s->e.inventory_id) <
                                    std::tie(sibling->e.create_time, sibling->e.inventory_id))
                    sibling = s.get();
                if (!same(s->e.item_unit, l->item_unit) || !same(s->e.item_batchno, l->item_batchno)) continue;
                auto rank = [&](const TStock* x) {
                    return std::make_tuple(x->e.warehouse_id != warehouse, x->e.create_time, x->e.inventory_id);
                };
                if (!target || rank(s.get()) < rank(target)) target = s.get();
            }
            if (target) {
                setNum(target, target->e.item_num + l->item_num);
            } else {
                // No row of that batch in that unit: one is made from the
                // sales-out line (the drug's ids and units from another row
                // of the drug, or its record).
                auto n = std::make_unique<TStock>();
                Ttb_pss_inventoryEntity& e = n->e;
                if (sibling) e.Assign(&sibling->e);
                else {
                    e.item_id = GetDrugFieldByCode(l->item_no, QStringLiteral("drug_id"));
                    const QString units = GetDrugUnitList(l->item_no);
                    e.item_preparation_unit = units.section(u',', 0, 0);
                    e.item_pack_unit = units.section(u',', 1);
                }
                e.inventory_id = NewGUIDStr();
                e.warehouse_id = h == soldHeads.end() ? kWarehouseId : h->second.warehouse_id;
                e.warehouse_name = h == soldHeads.end() ? kWarehouseName : h->second.warehouse_name;
                e.supplier_id = l->supplier_id;
                e.supplier_name = l->supplier_name;
                e.item_no = l->item_no;
                e.item_name = l->item_name;
                e.item_specification = l->item_specification;
                e.item_manufacture = l->item_manufacture;
                e.item_price = l->item_price;
                e.item_unit = l->item_unit;
                e.item_cost = l->item_cost;
                e.item_batchno = l->item_batchno;
                e.item_indate = l->item_indate;
                e.item_num = l->item_num;
                e.item_money = l->item_money;
                e.create_time = c.now;
                e.create_user = RunConfig.NowDoctor_UserName;
                e.update_time.clear();
                e.update_user.clear();
                e.institution_id = RunConfig.InstitutionId;
                n->added = true;
                c.stock.push_back(std::move(n));
            }
            if (h == soldHeads.end()) continue;
            Ttb_pss_inventoryEntity row;
            row.supplier_id = h->second.supplier_id;
            row.supplier_name = h->second.supplier_name;
            row.warehouse_id = h->second.warehouse_id;
            row.warehouse_name = h->second.warehouse_name;
            row.item_unit = l->item_unit;
            row.item_price = l->item_price;
            row.item_num = l->item_num;
            row.item_cost = l->item_cost;
            row.item_money = l->item_money;
            row.item_batchno = l->item_batchno;
            row.item_indate = l->item_indate;
            row.item_no = l->item_no;
            row.item_name = l->item_name;
            row.item_specification = l->item_specification;
            row.item_manufacture = l->item_manufacture;
            lines.push_back(newBillLine(c, row, head, l->item_num));
            // Valued as the sale valued it (opened packs: by the piece).
            lines.back()->item_money = l->item_money;
        }
        c.add(QStringLiteral("DELETE FROM tb_pss_inventory_dec_record WHERE id IN (%1)").arg(markers(trailIds.size())),
              asParams(trailIds));
        if (!lines.empty()) addBill(c, head, lines);
        c.addStockWrites(RunConfig.NowDoctor_UserName);
        c.write();
        return {true, true};
    });
}

TDecIncInventoryController* DecIncInventoryController()
{
    static TDecIncInventoryController controller;
    return &controller;
}
