#pragma once
// One row of temp_clinic_cost_detail: a charge line of a visit (a prescription line's charge, or a fee item with recipe_no "0").
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_cost_detailEntity {
public:
    QString cost_detail_id;
    QString receipt_no;
    QString patient_id;
    QString invoice_no;
    QString outpatient_no;
    QString clinic_no;
    QString item_id;
    QString item_unit;
    TDecimal item_count;
    TDecimal item_unit_price;
    QString division_code;
    QString division_name;
    QString doctor_code;
    QString doctor_name;
    QString operator_code;
    QString operator_name;
    TDecimal receivable_money;
    TDecimal actual_money;
    TDecimal discount_money;
    QDateTime chargeable_time;
    QString is_refund;
    QString refund_operator_code;
    QString refund_operator_name;
    QString refund_time;
    QString recipe_no;
    QString exec_division_code;
    QString exec_division_name;
    QString medical_advice_no;
    QString payment;
    QString institution_code;
    QDateTime create_time;
    QDateTime update_time;
    QString is_payment;
    QString medical_describe;
    QString cost_name;
    QString item_name;
    QString in_select;
    QString local_flag;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_cost_detailEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_cost_detailEntity>>& Fields();
};
