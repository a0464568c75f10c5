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
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class QComboBox;
class TQuery;

using TBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_bills_detailEntity>>;
using TCheckBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_checkbills_detailEntity>>;

// Results of storing an editor's bill or stock-take in one transaction.
enum TBillsStoreResult : int {
    bsStored = 0,
    bsFailed = -1,          // nothing stored (a write, a number or the audit failed)
    bsAuditedMeanwhile = -2 // the stored head is audited: nothing changed
};

// What an editor stores: the head and lines as gathered from the form. The
// store fills in the identifiers it makes (bills_id and bills_no of a new
// bill, supplier_id, warehouse_id) on the head and the lines.
struct TBillsStore {
    bool isNew = true;
    // Counters drawn in order for a new bill; the last one numbers it (the
    // others are drawn and thrown away).
    QStringList numberCodes;
    // Stock-in: the supplier named by head.supplier_name (created when no
    // supplier has that name) is the head's and every line's.
    bool withSupplier = false;
    // Stored lines removed in the editor, deleted with the store.
    QStringList deleted;
    // 1 save, 2 save and audit (the stock-in or stock-out audit by bills_type).
    int status = 1;
    // The shortage text of a failed stock-out audit.
    QString errMsg;
};

class TBillsEditController {
public:
    // The statement of the drug lookup of the stock-in editor (the columns
    // of the general lookup and those a line takes), and the base statement
    // of the stock picker: stock rows with a unit and a positive quantity of
    // usable drugs, expired batches included.
    static QString DrugLookupSql();
    static QString InventoryPickerSql();
    // The picker's statement for a search text: the base, the drugs whose
    // code, name, pinyin or Wubi initials begin with the text (bound,
    // matched literally), at most 50 rows. An empty text: the first 50.
    static QString InventoryPickerSearchSql(const QString& base, const QString& text, QVariantList& params);

    // The supplier (warehouse) of that name, created with four random digits
    // as its number when there is none; its id, or empty on a failure.
    static QString SupplierIdByName(const QString& name);
    static QString WarehouseIdByName(const QString& name);

    // Stores an editor's bill in one transaction on the work connection: a
    // changed bill only while its stored head is not audited (locked), the
    // removed lines deleted, head and lines stored with status "1", and with
    // status 2 the audit, which marks it "2". A failure anywhere leaves
    // nothing: no bill, no line, no supplier or warehouse, no stock change.
    TBillsStoreResult StoreBill(Ttb_pss_billsEntity& head, TBillsDetailList& lines, TBillsStore& how);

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
    // Stores a stock-take in one transaction: a changed one only while its
    // stored head is not audited, the removed lines deleted first, head and
    // lines with status "1", and with status 2 the stock-take audit, which
    // marks it "2". All or nothing, as TBillsEditController::StoreBill.
    TBillsStoreResult StoreCheckBill(Ttb_pss_checkbillsEntity& head, TCheckBillsDetailList& lines, bool isNew,
                                     const QStringList& deleted, int status);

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
