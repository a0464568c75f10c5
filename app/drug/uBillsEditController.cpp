/*
 * Holds the SQL and the transactions behind the bill and stock-take editors. StoreBill and
 * StoreCheckBill open a transaction, lock and check a stored head or draw a number for a new one,
 * turn names into ids, copy the head's keys to the lines, delete removed lines, save the rest and
 * run the audit if asked; only then do they commit. The Save and Update methods open a level of
 * their own, so they also work when called alone. The remaining methods fill pickers, load lines,
 * build statements or open a query for the caller to read.
 */
#include "uBillsEditController.h"

#include "PssCommFun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uVisitRow.h"
#include "utb_pss_billsDao.h"
#include "utb_pss_bills_detailDao.h"
#include "utb_pss_supplierDao.h"
#include "uInventoryMgrController.h"
#include "uRunConfigEntity.h"
#include "commfun.h"

#include <QComboBox>
#include <QDate>

#include <optional>
#include <stdexcept>

namespace {

const QString kSaveError = QStringLiteral("SaveBillsAndDetail Error:");

// Runs work in one transaction level and commits only when it returns true. On false or on a
// std::exception the TDbTransaction is destroyed uncommitted, which undoes what work wrote. An
// exception is logged here, a plain false is not. Within StoreBill the level is a savepoint, so
// the caller has to turn the false into a failure of its own.
template <class F>
bool inOneLevel(F work)
{
    try {
        TDbTransaction tr;
        if (!tr.Active()) throw std::runtime_error(tr.ErrorText().toStdString());
        if (!work()) return false;
        if (!tr.Commit()) throw std::runtime_error(tr.ErrorText().toStdString());
        return true;
    } catch (const std::exception& ex) {
        Logger()->Error(kSaveError + QString::fromUtf8(ex.what()));
        return false;
    }
}

// A list into the caller's query; the reason is logged when it cannot run.
int showList(TQuery* q, const QString& sql, const TSqlParams& params)
{
    // 0 means that the statement ran, not that it found a row: callers still have to test next().
    if (q && DataVisit()->ShowQuery(q, sql, params)) return 0;
    Logger()->Error(QStringLiteral("查询列表时发生错误，错误原因=") +
                    (q ? QStringLiteral("语句无法执行") : QStringLiteral("没有查询对象")));
    return -1;
}

// The texts of one column of a table appended to the picker. table and
// column are program text.
int fillPicker(QComboBox* picker, const QString& table, const QString& column, bool selectFirst)
{
    if (!picker) return -1;
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(column, table));
    if (!q) return -1;
    visitrow::TQueryCloser closer(q.get());
    QStringList names;
    while (q->next()) names << visitrow::ColumnText(q->value(0));
    if (!selectFirst) picker->setCurrentIndex(-1);
    picker->addItems(names);
    if (selectFirst) {
        if (picker->count() > 0) picker->setCurrentIndex(0);
    } else {
        // Qt selects the first item when items go into an empty combo box, so the selection has to
        // be cleared again after addItems.
        picker->setCurrentIndex(-1);
        if (picker->isEditable()) picker->setEditText(QString());
    }
    return 0;
}

} // namespace

void TBillsEditController::LoadBillsAndDetail(const QString& Abills_id, TBillsDetailList& lines,
                                              Ttb_pss_billsEntity& head)
{
    // An unknown id leaves head as the caller passed it, and the lines are still read.
    if (std::unique_ptr<Ttb_pss_billsEntity> h = Ttb_pss_billsDao::QueryBybills_id(Abills_id)) head = *h;
    // Line numbers are numbers written as text: "10" comes after "9".
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT * FROM tb_pss_bills_detail WHERE bills_id = ? "
                       "ORDER BY CAST(item_orderno AS UNSIGNED), item_orderno"),
        0, {Abills_id});
    if (!q) return;
    visitrow::TQueryCloser closer(q.get());
    const std::vector<int> at = visitrow::ColumnIndexes(*q, visitrow::NamesOf(Ttb_pss_bills_detailEntity::Fields()));
    while (q->next()) {
        std::unique_ptr<Ttb_pss_bills_detailEntity> l = visitrow::ReadRow(*q, Ttb_pss_bills_detailEntity::Fields(), at);
        l->UnitList = GetDrugUnitList(l->item_no);
        lines.push_back(std::move(l));
    }
}

int TBillsEditController::LoadSupplierList(QComboBox* ASupplierName)
{
    return fillPicker(ASupplierName, QStringLiteral("tb_pss_supplier"), QStringLiteral("supplier_name"), false);
}

int TBillsEditController::LoadwarehouseList(QComboBox* AWareHouseName)
{
    return fillPicker(AWareHouseName, QStringLiteral("tb_pss_warehouse"), QStringLiteral("warehouse_name"), true);
}

int TBillsEditController::GetDrugProperty(TQuery* AQuery, const QString& ADrugCode)
{
    if (!AQuery) return -1;
    return showList(AQuery, QStringLiteral("SELECT * FROM tb_dict_drug WHERE is_usable = 1 AND drug_code = ?"),
                    {ADrugCode});
}

// Both tables come whole, the drug's columns before the stock row's, and AddStockLine relies on
// that order where a name occurs twice. The condition on d.is_usable also drops a stock row
// without a catalogue entry, since NULL = 1 is not true, so the RIGHT JOIN yields no unmatched
// rows.
int TBillsEditController::GetInventoryDrugProperty(TQuery* AQuery, const QString& AinventoryId)
{
    if (!AQuery) return -1;
    return showList(AQuery,
                    QStringLiteral("SELECT * FROM tb_dict_drug d RIGHT JOIN tb_pss_inventory i ON d.drug_code = i.item_no "
                                   "WHERE d.is_usable = 1 AND i.inventory_id = ?"),
                    {AinventoryId});
}

bool TBillsEditController::SaveBillsAndDetail(const Ttb_pss_billsEntity& head, const TBillsDetailList& lines)
{
    return inOneLevel([&] {
        // Only a negative result counts as failure. The first one ends the work, and inOneLevel
        // takes back the head and the lines already added.
        if (Ttb_pss_billsDao::Add(head) < 0) return false;
        for (const auto& l : lines)
            if (Ttb_pss_bills_detailDao::Add(*l) < 0) return false;
        return true;
    });
}

// Stored lines missing from the list stay in the table; removing them is left to
// DeleteDetailRecord, which StoreBill calls before this.
bool TBillsEditController::UpdateBillsAndDetail(const Ttb_pss_billsEntity& head, const TBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_billsDao::Update(head, head.bills_id) < 0) return false;
        for (const auto& l : lines) {
            // One stored column serves as the test for existence: a non-blank name under this id
            // leads to Update, an empty answer to Add. New and changed lines can therefore share
            // one list.
            const bool exists = !Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id(l->bills_detail_id,
                                                                                       QStringLiteral("item_name"))
                                     .trimmed()
                                     .isEmpty();
            const int n = exists ? Ttb_pss_bills_detailDao::Update(*l, l->bills_detail_id)
                                 : Ttb_pss_bills_detailDao::Add(*l);
            if (n < 0) return false;
        }
        return true;
    });
}

bool TBillsEditController::DeleteDetailRecord(const QString& Abills_detail_id)
{
    return Ttb_pss_bills_detailDao::DeleteBybills_detail_id(Abills_detail_id) >= 0;
}

int TCheckBillsEditController::LoadwarehouseList(QComboBox* AWareHouseName)
{
    return fillPicker(AWareHouseName, QStringLiteral("tb_pss_warehouse"), QStringLiteral("warehouse_name"), true);
}

bool TCheckBillsEditController::SaveBillsAndDetail(const Ttb_pss_checkbillsEntity& head,
                                                   const TCheckBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_checkbillsDao::Add(head) < 0) return false;
        for (const auto& l : lines)
            if (Ttb_pss_checkbills_detailDao::Add(*l) < 0) return false;
        return true;
    });
}

// Works as the bill version does: the head by its id, then Update or Add for each line depending
// on its stored item_name, all in one level.
bool TCheckBillsEditController::UpdateBillsAndDetail(const Ttb_pss_checkbillsEntity& head,
                                                     const TCheckBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_checkbillsDao::Update(head, head.checkbills_id) < 0) return false;
        for (const auto& l : lines) {
            const bool exists = !Ttb_pss_checkbills_detailDao::QueryColumnBycheckbills_detail_id(
                                     l->checkbills_detail_id, QStringLiteral("item_name"))
                                     .trimmed()
                                     .isEmpty();
            const int n = exists ? Ttb_pss_checkbills_detailDao::Update(*l, l->checkbills_detail_id)
                                 : Ttb_pss_checkbills_detailDao::Add(*l);
            if (n < 0) return false;
        }
        return true;
    });
}

// The inner SELECT puts the group's sum on each of its stock rows and numbers the rows from the
// latest; the outer one keeps number 1. Rows of 30 and 12 in one group thus give a single row with
// 42 and the price and cost of the row touched last. IFNULL is needed because GREATEST returns
// NULL as soon as one argument is NULL, and inventory_id settles equal times.
int TCheckBillsEditController::QueryInventoryCheckList(bool bItemIndate, bool bNoZeroNum, TQuery* Afdquery)
{
    // One pass: the group's sum and, from its latest updated row, the drug
    // id, price and cost. The warehouse is no part of a group.
    const QString group = QStringLiteral(
        "item_no, item_name, item_specification, item_unit, item_manufacture, supplier_id, supplier_name, "
        "item_batchno, item_indate, item_preparation_unit, item_pack_unit");
    TSqlParams params;
    QString where;
    // The placeholder and its value are added together, so their counts agree. The comparison is
    // strict: a batch expiring today is left out.
    if (bItemIndate) {
        where = QStringLiteral(" WHERE item_indate > ?");
        params.append(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }
    // The quantity filter sits in the outer WHERE because it applies to the sum: rows of 5 and -5
    // make 0 and drop out. A window function cannot be used in the WHERE of its own SELECT.
    return showList(Afdquery,
                    QStringLiteral("SELECT UUID() AS checkbills_detail_id, %1, item_num, item_id, item_price, item_cost "
                                   "FROM (SELECT %1, SUM(item_num) OVER (PARTITION BY %1) AS item_num, item_id, "
                                   "item_price, item_cost, ROW_NUMBER() OVER (PARTITION BY %1 ORDER BY "
                                   "GREATEST(IFNULL(update_time, '1000-01-01'), IFNULL(create_time, '1000-01-01')) DESC, "
                                   "inventory_id DESC) AS latest FROM tb_pss_inventory%2) s WHERE latest = 1%3")
                        .arg(group, where, bNoZeroNum ? QStringLiteral(" AND item_num > 0") : QString()),
                    params);
}

int TCheckBillsEditController::QueryCheckbillsDetailList(const QString& ACheckBills_id, TQuery* Afdquery)
{
    return showList(Afdquery,
                    QStringLiteral("SELECT checkbills_detail_id, item_no, item_name, item_specification, item_unit, "
                                   "item_manufacture, supplier_id, supplier_name, item_batchno, item_indate, item_num, "
                                   "item_price, item_cost, item_checknum, item_variance_num, item_variance_money, "
                                   "item_preparation_unit, item_pack_unit, 'Y' AS check_flag, item_id "
                                   "FROM tb_pss_checkbills_detail WHERE checkbills_id = ?"),
                    {ACheckBills_id});
}

bool TCheckBillsEditController::DeleteDetailRecord(const QString& Acheckbills_detail_id)
{
    return Ttb_pss_checkbills_detailDao::DeleteBycheckbills_detail_id(Acheckbills_detail_id) >= 0;
}

// ---------------------------------------------------------------------------
// The editors' statements and their store.

namespace {

constexpr int kPickerRows = 50;

// A LIKE pattern matching the text as a literal prefix ('\' is the escape).
QString prefixPattern(const QString& text)
{
    QString p;
    p.reserve(text.size() + 1);
    for (QChar c : text) {
        // The text 50%_a becomes 50\%\_a%, where only the last % is a wildcard.
        if (c == u'\\' || c == u'%' || c == u'_') p += u'\\';
        p += c;
    }
    return p + u'%';
}

// The status of a stored head, locked until the transaction ends; empty
// optional when there is no such head. table and prefix are program text.
std::optional<QString> lockedStatus(const QString& table, const QString& prefix, const QString& id)
{
    // With tb_pss_bills and bills this reads bills_check_status by bills_id. FOR UPDATE holds the
    // row only as long as a transaction is open, so the caller has to have started one.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT %2_check_status FROM %1 WHERE %2_id = ? FOR UPDATE").arg(table, prefix), 0, {id});
    if (!q) throw std::runtime_error("单据无法锁定");
    visitrow::TQueryCloser closer(q.get());
    if (!q->next()) return std::nullopt;
    return visitrow::ColumnText(q->value(0)).trimmed();
}

} // namespace

// A drug needs at least one of the two unit names; with both empty or NULL it is not offered.
QString TBillsEditController::DrugLookupSql()
{
    // The five columns of the lookup, its two extra columns, and the code a
    // line reloads its drug by.
    return QStringLiteral("SELECT drug_id AS js_id, drug_code AS js_code, drug_name AS js_name, py_code AS py, "
                          "wb_code AS wb, specification, drug_manufacture FROM tb_dict_drug WHERE is_usable = 1 AND "
                          "(pack_name <> '' OR preparation_unit_name <> '')");
}

// InventoryPickerSearchSql appends " and (...)" and " limit 50" to this text and refers to
// i.inventory_id, so the statement has to end inside its WHERE clause and keep the alias i.
QString TBillsEditController::InventoryPickerSql()
{
    // The columns the picker shows and takes, not every column of both
    // tables: each keystroke reads this again.
    return QStringLiteral("SELECT d.drug_id, d.drug_code, d.drug_name, d.py_code, d.wb_code, i.inventory_id, i.item_no, "
                          "i.item_name, i.item_specification, i.item_manufacture, i.supplier_name, i.item_price, "
                          "i.item_cost, i.item_batchno, i.item_indate, i.item_num, i.item_unit "
                          "FROM tb_dict_drug d RIGHT JOIN tb_pss_inventory i ON d.drug_code = i.item_no "
                          "WHERE d.is_usable = 1 AND i.item_unit <> '' AND i.item_num > 0");
}

// Each branch collects the ids of at most 50 matching stock rows, UNION joins them without
// repeats, and base fetches the rows of these ids. Four branches give up to 200 ids, of which the
// last limit lets 50 rows through.
QString TBillsEditController::InventoryPickerSearchSql(const QString& base, const QString& text, QVariantList& params)
{
    // Values left from an earlier search would no longer match the placeholders.
    params.clear();
    if (text.isEmpty()) return base + QStringLiteral(" limit %1").arg(kPickerRows);
    // Up to 50 stock rows by each prefix, each read along the index of its
    // column and stopped at 50 (one OR over the four columns gathers every
    // match of a short prefix before the limit); the rows are then fetched
    // by their key.
    QStringList branches;
    const QString p = prefixPattern(text);
    for (const char* column : {"drug_code", "drug_name", "py_code", "wb_code"}) {
        // The derived table b lets each branch keep its own LIMIT, which MySQL does not accept
        // directly inside an IN subquery. The unit, quantity and usable conditions of the base
        // statement are repeated so that the 50 are not spent on rows it would reject.
        branches << QStringLiteral("SELECT inventory_id FROM (SELECT s.inventory_id FROM tb_dict_drug k JOIN "
                                   "tb_pss_inventory s ON s.item_no = k.drug_code WHERE k.%1 LIKE ? AND "
                                   "k.is_usable = 1 AND s.item_unit <> '' AND s.item_num > 0 LIMIT %2) b")
                        .arg(QLatin1String(column))
                        .arg(kPickerRows);
        params << p;
    }
    return base + QStringLiteral(" and (i.inventory_id IN (SELECT inventory_id FROM (") +
           branches.join(QStringLiteral(" UNION ")) + QStringLiteral(") m)) limit %1").arg(kPickerRows);
}

// StoreBill calls this inside its transaction, so a supplier created for a bill that then fails
// disappears with it. Add has to report exactly 1: the id goes into the bill and is returned only
// when a row was stored.
QString TBillsEditController::SupplierIdByName(const QString& name)
{
    const QString found = Ttb_pss_supplierDao::QuerySupplier_id(name);
    if (!found.isEmpty()) return found;
    Ttb_pss_supplierEntity s;
    s.supplier_id = NewGUIDStr();
    s.supplier_no = GetRandomStr(4, true);
    s.supplier_name = name;
    s.create_time = visitrow::NowText();
    s.create_user = RunConfig.NowDoctor_UserName;
    s.institution_id = RunConfig.InstitutionId;
    return Ttb_pss_supplierDao::Add(s) == 1 ? s.supplier_id : QString();
}

QString TBillsEditController::WarehouseIdByName(const QString& name)
{
    const QString found = Ttb_pss_warehouseDao::QueryWareHouse_id(name);
    if (!found.isEmpty()) return found;
    Ttb_pss_warehouseEntity w;
    w.warehouse_id = NewGUIDStr();
    w.warehouse_no = GetRandomStr(4, true);
    w.warehouse_name = name;
    w.create_time = visitrow::NowText();
    w.create_user = RunConfig.NowDoctor_UserName;
    w.institution_id = RunConfig.InstitutionId;
    return Ttb_pss_warehouseDao::Add(w) == 1 ? w.warehouse_id : QString();
}

// head.bills_id has to be set by the caller, for a new bill too: it is copied to the lines and
// handed to the audit, but not made here. Each return before Commit destroys tr and undoes the
// database work. The head and lines in memory keep what was assigned; another try with isNew draws
// a new number and resolves the names again.
TBillsStoreResult TBillsEditController::StoreBill(Ttb_pss_billsEntity& head, TBillsDetailList& lines, TBillsStore& how)
{
    how.errMsg.clear();
    try {
        TDbTransaction tr;
        if (!tr.Active()) throw std::runtime_error(tr.ErrorText().toStdString());
        if (!how.isNew) {
            // The lock is taken before anything is written, so no other session can change the
            // status between this test and the commit.
            const std::optional<QString> status =
                lockedStatus(QStringLiteral("tb_pss_bills"), QStringLiteral("bills"), head.bills_id);
            if (!status) throw std::runtime_error("单据不存在");
            if (*status == QLatin1String("2")) return bsAuditedMeanwhile;
        } else {
            QString no;
            // The number is overwritten on each turn: codes A and B draw from both counters and
            // the number of B stays. One empty number abandons the bill.
            for (const QString& code : how.numberCodes) {
                no = GetBillsNo(code);
                if (no.isEmpty()) throw std::runtime_error(("单据号无法生成：" + code).toStdString());
            }
            head.bills_no = no;
        }
        if (how.withSupplier) {
            head.supplier_id = SupplierIdByName(head.supplier_name);
            if (head.supplier_id.isEmpty()) throw std::runtime_error("供应商无法保存");
        }
        head.warehouse_id = WarehouseIdByName(head.warehouse_name);
        if (head.warehouse_id.isEmpty()) throw std::runtime_error("仓库无法保存");
        // Saved first; the audit alone marks the head audited.
        head.bills_check_status = QStringLiteral("1");
        head.bills_check_user.clear();
        head.bills_check_time = QStringLiteral("1899-12-30 00:00:00");
        for (auto& l : lines) {
            l->bills_id = head.bills_id;
            l->bills_no = head.bills_no;
            if (how.withSupplier) {
                l->supplier_id = head.supplier_id;
                l->supplier_name = head.supplier_name;
            }
        }
        for (const QString& id : how.deleted)
            if (!id.trimmed().isEmpty() && !DeleteDetailRecord(id.trimmed()))
                throw std::runtime_error("明细无法删除");
        // This opens a savepoint inside tr. Its false has to become an exception here, or the
        // deletions and a newly made supplier or warehouse would be committed without the bill.
        if (!(how.isNew ? SaveBillsAndDetail(head, lines) : UpdateBillsAndDetail(head, lines)))
            throw std::runtime_error("单据无法保存");
        if (how.status == 2) {
            // The audit gets the bill's id and not its lines, so head and lines must have been
            // written before it. It runs ahead of Commit, so a refused audit also takes back the
            // saved bill.
            TInventoryMgrController audits;
            const int type = head.bills_type.trimmed().toInt();
            // bills_type "2" goes to the stock-in audit, "4" to the stock-out audit, which alone
            // is given errMsg for its shortage text.
            const int r = type <= 3 ? audits.CheckInbills(head.bills_id) : audits.CheckOutbills(head.bills_id, how.errMsg);
            if (r == TInventoryMgrController::AlreadyAudited) return bsAuditedMeanwhile;
            if (r < 0) return bsFailed;
        }
        if (!tr.Commit()) throw std::runtime_error(tr.ErrorText().toStdString());
        return bsStored;
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("TBillsEditController.StoreBill error:") + QString::fromUtf8(ex.what()));
        return bsFailed;
    }
}

// Takes the same steps in the same order as StoreBill, without a supplier and with a single
// counter. Here too the caller has to fill in the head's id, checkbills_id, which the lines and
// the audit use as it stands.
TBillsStoreResult TCheckBillsEditController::StoreCheckBill(Ttb_pss_checkbillsEntity& head,
                                                            TCheckBillsDetailList& lines, bool isNew,
                                                            const QStringList& deleted, int status)
{
    try {
        TDbTransaction tr;
        if (!tr.Active()) throw std::runtime_error(tr.ErrorText().toStdString());
        if (!isNew) {
            const std::optional<QString> stored =
                lockedStatus(QStringLiteral("tb_pss_checkbills"), QStringLiteral("checkbills"), head.checkbills_id);
            if (!stored) throw std::runtime_error("盘点单不存在");
            if (*stored == QLatin1String("2")) return bsAuditedMeanwhile;
        } else {
            head.checkbills_no = GetCheckBillsNo(QStringLiteral("PD"));
            if (head.checkbills_no.isEmpty()) throw std::runtime_error("盘点单号无法生成");
        }
        head.warehouse_id = TBillsEditController::WarehouseIdByName(head.warehouse_name);
        if (head.warehouse_id.isEmpty()) throw std::runtime_error("仓库无法保存");
        head.checkbills_check_status = QStringLiteral("1");
        head.checkbills_check_user.clear();
        head.checkbills_check_time = QStringLiteral("1899-12-30 00:00:00");
        for (auto& l : lines) {
            l->checkbills_id = head.checkbills_id;
            l->checkbills_no = head.checkbills_no;
        }
        for (const QString& id : deleted)
            if (!id.trimmed().isEmpty() && !DeleteDetailRecord(id.trimmed()))
                throw std::runtime_error("明细无法删除");
        if (!(isNew ? SaveBillsAndDetail(head, lines) : UpdateBillsAndDetail(head, lines)))
            throw std::runtime_error("盘点单无法保存");
        if (status == 2) {
            // Checkbills is given nowhere to put a text, so a negative result reaches the caller
            // as bsFailed alone. Leaving without Commit also undoes the stock-take saved above.
            const int r = TInventoryMgrController().Checkbills(head.checkbills_id);
            if (r == TInventoryMgrController::AlreadyAudited) return bsAuditedMeanwhile;
            if (r < 0) return bsFailed;
        }
        if (!tr.Commit()) throw std::runtime_error(tr.ErrorText().toStdString());
        return bsStored;
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("TCheckBillsEditController.StoreCheckBill error:") +
                        QString::fromUtf8(ex.what()));
        return bsFailed;
    }
}
