#pragma once
// One stock row: the quantity of one drug, in one unit, of one batch, from one
// supplier, in one warehouse. item_num may be negative.
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_inventoryEntity {
public:
    QString inventory_id;
    QString warehouse_id;
    QString warehouse_name;
    QString supplier_id;
    QString supplier_name;
    QString item_no;
    QString item_name;
    QString item_specification;
    QString item_manufacture;
    TDecimal item_num;
    TDecimal item_price;
    QString item_unit;
    TDecimal item_cost;
    TDecimal item_money;
    QString item_batchno;
    QString item_indate;
    TDecimal item_warning_num;
    QString item_warning_days;
    QString item_pack_unit;
    QString item_preparation_unit;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;
    QString item_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_inventoryEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_inventoryEntity>>& Fields();
};
