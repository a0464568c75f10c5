#pragma once
// A supplier.
// Fields() lists the columns in table order with the rule of each written
// value: dates and times are texts ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss"), an
// empty one is NULL.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_pss_supplierEntity {
public:
    QString supplier_id;
    QString supplier_no;
    QString supplier_name;
    QString supplier_address;
    QString supplier_phone;
    QString supplier_linkman;
    QString supplier_mail;
    QString supplier_bank_name;
    QString supplier_bank_account;
    QString supplier_wechat;
    QString supplier_alipay;
    QString supplier_remark;
    QString create_time;
    QString create_user;
    QString update_time;
    QString update_user;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_pss_supplierEntity* Source);

    static const std::vector<visitrow::TField<Ttb_pss_supplierEntity>>& Fields();
};
