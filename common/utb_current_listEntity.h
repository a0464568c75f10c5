#pragma once
// One row of the cash journal tb_current_list: a money movement (a
// registration fee taken or refunded, a charge) with its channel, direction,
// document and institution.
#include "uDecimal.h"

#include <QString>

class Ttb_current_listEntity {
public:
    QString tcl_id;
    TDecimal balance;           // a refund is negative
    QString channel;            // payment method code
    QString channel_name;
    QString create_time;        // "yyyy-MM-dd hh:mm:ss"
    QString deal_time;          // "yyyy-MM-dd hh:mm:ss"
    QString depositor_id;
    QString depositor_type;     // "1"
    QString direction;          // "收入" money in, "支出" money out
    QString institution_code;
    QString institution_id;
    QString institution_name;
    TDecimal integral;          // points; 0 for cash
    QString is_usable;          // "0"
    QString order_no;           // outpatient number of the visit
    QString remark;             // "收费" or "退费"
    QString source;             // "Qirun云医疗"
    QString deal_type;          // "6" registration fee, "2" charge window
    QString deal_channel;       // "1" online, "2" offline
    QString cost_name;          // "挂号费" for the registration fee
    QString item_name;
    QString operator_Name;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_current_listEntity* Source);
};
