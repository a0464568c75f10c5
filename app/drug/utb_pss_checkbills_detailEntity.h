#pragma once
// One counted stock row of a stock-take (item_specification comes before
// item_name here).
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_checkbills_detailEntity {
public:
    QString checkbills_detail_id;
    QString checkbills_id;
    QString checkbills_no;
    QString item_orderno;
    QString item_no;
    QString item_specification;
    QString item_name;
    QString item_manufacture;
    TDecimal item_num;
    TDecimal item_price;
    QString item_unit;
    TDecimal item_cost;
    TDecimal item_money;
    QString item_batchno;
    QString item_indate;
    TDecimal item_checknum;
    TDecimal item_variance_num;
    TDecimal item_variance_money;
    QString item_pack_unit;
    QString item_preparation_unit;
    QString supplier_id;
    QString supplier_name;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;
    QString item_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_checkbills_detailEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_checkbills_detailEntity>>& Fields();
};
