#pragma once
// Reads and writes of tb_pss_inventory, the stock rows. Class-level
// operations; every change is journaled and runs in a level of its own (a
// savepoint inside a transaction the caller holds open on the work
// connection, so it commits or rolls back with the caller).
#include "utb_pss_inventoryEntity.h"

#include <QString>

class Ttb_pss_inventoryDao {
public:
    Ttb_pss_inventoryDao() = delete;
    // The named column of the row as text; empty when there is no row, the
    // query fails or column is not a column of the table (refused, logged).
    static QString QueryColumnByinventory_id(const QString& inventory_id, const QString& column);
    // Rows whose drug code, specification, batch, unit and supplier equal the
    // arguments (an empty text matches only an empty value); AInventoryId gets
    // the inventory_id of the first (oldest) such row, or empty. 0 when the
    // query cannot run.
    static int QueryRecordCount(const QString& AitemNo, const QString& AitemSpecification, const QString& AitemBatchno,
                                const QString& AitemUnit, const QString& AsupplierId, QString* AInventoryId);
    // True when any stock row belongs to the drug, whatever it holds.
    static bool QueryinventoryByDrug_id(const QString& drug_id);
    // Inserts every column but update_time and update_user; rows or -1.
    static int Add(const Ttb_pss_inventoryEntity& Atb_pss_inventoryEntity);
    // Adds the entity's item_num and item_money to the row's (negative values
    // take away; the row may go below zero) and sets item_price, item_cost,
    // item_warning_num, item_warning_days, update_time and update_user from
    // the entity. The row is read FOR UPDATE and the resulting values are
    // written, so that its journal row, applied twice, gives the same row.
    // Rows changed (0 when no row has that id: nothing is written), or -1.
    static int UpdateInventoryNum(const Ttb_pss_inventoryEntity& Atb_pss_inventoryEntity, const QString& Ainventory_id);
    // The same change, for the stock-take audit.
    static int UpdateCheckNum(const Ttb_pss_inventoryEntity& Atb_pss_inventoryEntity, const QString& Ainventory_id);
};
