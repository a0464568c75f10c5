#pragma once
// A warehouse.
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_warehouseEntity {
public:
    QString warehouse_id;
    QString warehouse_no;
    QString warehouse_name;
    QString warehouse_remark;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_warehouseEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_warehouseEntity>>& Fields();
};
