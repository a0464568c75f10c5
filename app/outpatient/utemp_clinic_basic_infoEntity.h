#pragma once
// One row of temp_clinic_basic_info: the patient as recorded at a visit. Every value is text.
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_basic_infoEntity {
public:
    QString basic_info_id;
    QString medical_no;
    QString patient_id;
    QString case_history_no;
    QString patient_name;
    QString sex;
    QString stature;
    QString weight;
    QString nation;
    QString id_number;
    QString native_place;
    QString blood_type;
    QString educational_level;
    QString birthday;
    QString marital_status;
    QString work_unit;
    QString home_address;
    QString postcode;
    QString home_phone;
    QString word_time;
    QString retire_time;
    QString job;
    QString state;
    QString grand_total_amount;
    QString discounts_amount;
    QString last_time_amount;
    QString in_clinic_number;
    QString ratio;
    QString operator_code;
    QString amount;
    QString pay_amount;
    QString contacts;
    QString contacts_phone;
    QString retrieval_code;
    QString institution_code;
    QString update_time;
    QString create_time;
    QString py_code;
    QString wb_code;
    QString operator_name;
    QString age;
    QString outpatient_no;
    QString local_flag;
    QString institution_id;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_basic_infoEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_basic_infoEntity>>& Fields();
};
