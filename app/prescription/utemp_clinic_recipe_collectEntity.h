#pragma once
// One row of temp_clinic_recipe_collect: the header of a prescription. Every value is text (money included).
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_recipe_collectEntity {
public:
    QString recipe_collect_id;
    QString recipe_no;
    QString outpatient_no;
    QString division_code;
    QString division_name;
    QString doctor_code;
    QString doctor_name;
    QString is_payment;
    QString pharmacy_code;
    QString receivable_money;
    QString actual_money;
    QString discount_money;
    QString to_price_time;
    QString charge_time;
    QString dispensing_time;
    QString refund_drug_time;
    QString refund_time;
    QString to_price_code;
    QString to_price_name;
    QString charge_code;
    QString charge_name;
    QString dispensing_code;
    QString dispensing_name;
    QString refund_drug_code;
    QString refund_drug_name;
    QString refund_code;
    QString refund_name;
    QString is_recede_drug;
    QString is_refund;
    QString recipe_type;
    QString dose_number;
    QString clinic_diagnose_id;
    QString institution_code;
    QString create_time;
    QString update_time;
    QString status;
    QString done_time;
    QString institution_name;
    QString institution_sign_img;
    QString is_prescription;
    QString doctor_ident_num;
    QString doctor_sign_img;
    QString check_doctor_name;
    QString check_doctor_ident_num;
    QString check_doctor_sign_img;
    QString check_status;
    QString done_institution_code;
    QString done_institution_name;
    QString done_doctor_name;
    QString done_doctor_ident_num;
    QString done_doctor_sign_img;
    QString diagnostic;
    QString create_source;
    QString check_source;
    QString done_source;
    QString local_flag;
    QString institution_sign_img_file;
    QString doctor_sign_img_file;
    QString check_doctor_sign_img_file;
    QString done_doctor_sign_img_file;
    QString prescription_type;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_recipe_collectEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_recipe_collectEntity>>& Fields();
};
