#pragma once
// The head of a stock-take.
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_checkbillsEntity {
public:
    QString checkbills_id;
    QString checkbills_no;
    QString checkbills_date;
    QString checkbills_check_status;
    QString checkbills_check_user;
    QString checkbills_check_time;
    QString warehouse_id;
    QString warehouse_name;
    QString checkbills_remark;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_checkbillsEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_checkbillsEntity>>& Fields();
};
