#pragma once
// Stores stock bills and stock-takes for the bill editors and for the
// overflow and loss bills of a stock-take audit. No state: every operation
// uses the data-access objects and returns. Lists passed in belong to the
// caller. Each operation runs in one level of its own (a transaction, or a
// savepoint inside the caller's), so a failure part-way leaves nothing.
#include "utb_pss_billsEntity.h"
#include "utb_pss_bills_detailEntity.h"
#include "utb_pss_checkbillsEntity.h"
#include "utb_pss_checkbills_detailEntity.h"

#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class TQuery;

using TBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_bills_detailEntity>>;
using TCheckBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_checkbills_detailEntity>>;

class TBillsEditController {
public:
    // The head into ABillsEntity and one line per stored line (in line
    // order, each with its UnitList "<preparation unit>,<pack unit>")
    // appended to ABillsDetailListEntity. When the lines cannot be read the
    // list stays as it was.
    void LoadBillsAndDetail(const QString& Abills_id, TBillsDetailList& ABillsDetailListEntity,
                            Ttb_pss_billsEntity& ABillsEntity);
    // Every supplier name appended to the picker (its text cleared, nothing
    // selected). 0, or -1 when the suppliers cannot be read.
    int LoadSupplierList(QComboBox* ASupplierName);
    // Every warehouse name appended to the picker, the first one selected.
    // 0 or -1.
    int LoadwarehouseList(QComboBox* AWareHouseName);
    // The usable drug of that code (every catalogue column) opened in AQuery.
    // 0, or -1 when it cannot run or there is no query.
    int GetDrugProperty(TQuery* AQuery, const QString& ADrugCode);
    // The stock row with the catalogue columns of its usable drug opened in
    // AQuery. 0 or -1.
    int GetInventoryDrugProperty(TQuery* AQuery, const QString& AinventoryId);
    // Head and lines as the caller filled them; true when every insert
    // stored its row.
    bool SaveBillsAndDetail(const Ttb_pss_billsEntity& ABillsEntity, const TBillsDetailList& ABillsDetailListEntity);
    // The head by bills_id; each line updated when a row of its id exists,
    // otherwise inserted.
    bool UpdateBillsAndDetail(const Ttb_pss_billsEntity& ABillsEntity, const TBillsDetailList& ABillsDetailListEntity);
    // True when the delete statement did not fail.
    bool DeleteDetailRecord(const QString& Abills_detail_id);
};

// The stock-take side: the count sheet drawn from the stock, the stored
// lines of a stock-take, storing and deleting them.
class TCheckBillsEditController {
public:
    int LoadwarehouseList(QComboBox* AWareHouseName);
    // Head and lines in one level; true when every insert stored its row.
    bool SaveBillsAndDetail(const Ttb_pss_checkbillsEntity& ABillsEntity,
                            const TCheckBillsDetailList& ABillsDetailListEntity);
    // The head by checkbills_id; each line updated when a row of its id
    // exists, otherwise inserted. All or nothing.
    bool UpdateBillsAndDetail(const Ttb_pss_checkbillsEntity& ABillsEntity,
                              const TCheckBillsDetailList& ABillsDetailListEntity);
    // The count sheet: one row per drug, name, specification, unit, maker,
    // supplier, batch, expiry and units over every warehouse, item_num the
    // summed book quantity, a new checkbills_detail_id per row, and the
    // item_id, item_price and item_cost of the group's latest updated stock
    // row (so a counted line keeps the stock's price and cost). With
    // bItemIndate only batches expiring after today; with bNoZeroNum only
    // groups holding more than 0. 0 or -1.
    int QueryInventoryCheckList(bool bItemIndate, bool bNoZeroNum, TQuery* Afdquery);
    // The stored lines of a stock-take, each with check_flag "Y". 0 or -1.
    int QueryCheckbillsDetailList(const QString& ACheckBills_id, TQuery* Afdquery);
    bool DeleteDetailRecord(const QString& Acheckbills_detail_id);
};
