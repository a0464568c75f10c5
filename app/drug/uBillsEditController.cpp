#include "uBillsEditController.h"

#include "PssCommFun.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uVisitRow.h"
#include "utb_pss_billsDao.h"
#include "utb_pss_bills_detailDao.h"

#include <QComboBox>
#include <QDate>

#include <stdexcept>

namespace {

const QString kSaveError = QStringLiteral("SaveBillsAndDetail Error:");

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
        picker->setCurrentIndex(-1);
        if (picker->isEditable()) picker->setEditText(QString());
    }
    return 0;
}

} // namespace

void TBillsEditController::LoadBillsAndDetail(const QString& Abills_id, TBillsDetailList& lines,
                                              Ttb_pss_billsEntity& head)
{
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
        if (Ttb_pss_billsDao::Add(head) < 0) return false;
        for (const auto& l : lines)
            if (Ttb_pss_bills_detailDao::Add(*l) < 0) return false;
        return true;
    });
}

bool TBillsEditController::UpdateBillsAndDetail(const Ttb_pss_billsEntity& head, const TBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_billsDao::Update(head, head.bills_id) < 0) return false;
        for (const auto& l : lines) {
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

int TCheckBillsEditController::QueryInventoryCheckList(bool bItemIndate, bool bNoZeroNum, TQuery* Afdquery)
{
    // One pass: the group's sum and, from its latest updated row, the drug
    // id, price and cost. The warehouse is no part of a group.
    const QString group = QStringLiteral(
        "item_no, item_name, item_specification, item_unit, item_manufacture, supplier_id, supplier_name, "
        "item_batchno, item_indate, item_preparation_unit, item_pack_unit");
    TSqlParams params;
    QString where;
    if (bItemIndate) {
        where = QStringLiteral(" WHERE item_indate > ?");
        params.append(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }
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
