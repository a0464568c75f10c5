#pragma once
// Suppliers and warehouses: the identifier of the first row with a name,
// and the insert of a row (journaled, in a level of its own: a savepoint
// inside a transaction the caller holds open; rows or -1).
#include "utb_pss_supplierEntity.h"
#include "utb_pss_warehouseEntity.h"

#include <QString>

class Ttb_pss_supplierDao {
public:
    Ttb_pss_supplierDao() = delete;
    // supplier_id of the first (oldest) supplier with exactly that name, or empty.
    static QString QuerySupplier_id(const QString& supplier_name);
    static int Add(const Ttb_pss_supplierEntity& Atb_pss_supplierEntity);
};

class Ttb_pss_warehouseDao {
public:
    Ttb_pss_warehouseDao() = delete;
    // warehouse_id of the first (oldest) warehouse with exactly that name, or empty.
    static QString QueryWareHouse_id(const QString& warehouse_name);
    static int Add(const Ttb_pss_warehouseEntity& Atb_pss_warehouseEntity);
};
