#pragma once
// The head of a stock bill. bills_type "1" to "7"; bills_check_status "1" not
// audited, "2" audited.
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_billsEntity {
public:
    QString bills_id;
    QString bills_no;
    QString bills_type;
    QString bills_date;
    QString bills_delivery_date;
    QString bills_check_status;
    QString bills_check_user;
    QString bills_check_time;
    QString supplier_id;
    QString supplier_name;
    QString warehouse_id;
    QString warehouse_name;
    TDecimal bills_money;
    QString bills_remark;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_billsEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_billsEntity>>& Fields();
};
