#pragma once
// One line of a stock bill. UnitList is no column: the drug's unit choices
// for the bill editors (GetDrugUnitList).
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_bills_detailEntity {
public:
    QString bills_detail_id;
    QString bills_id;
    QString bills_no;
    QString item_orderno;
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
    QString supplier_id;
    QString supplier_name;
    TDecimal item_inventory_num;
    QString item_inventory_id;
    QString item_pack_unit;
    QString item_preparation_unit;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;
    QString item_id;
    QString UnitList;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_bills_detailEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_bills_detailEntity>>& Fields();
};
