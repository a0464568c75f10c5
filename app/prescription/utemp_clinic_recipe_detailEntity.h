#pragma once
// One row of temp_clinic_recipe_detail: a drug line of a prescription.
// Fields() lists the columns in table order with the rule that decides each
// written value; the history twin has the same columns.
#include "uVisitRow.h"

#include <QDateTime>
#include <QString>

#include <vector>

class Ttemp_clinic_recipe_detailEntity {
public:
    // Every money column 0; create_time, update_time and done_time the
    // current local date and time; item_status "1"; in_select "否".
    Ttemp_clinic_recipe_detailEntity();
    // The entity as one JSON object: one member per property in property
    // order, texts as strings, money and integers as numbers.
    QString ToJsonString() const;
    QString recipe_detail_id;
    QString recipe_no;
    QString drug_code;
    QString drug_name;
    QString batch_no;
    QString dispensing_unit;
    QString drug_size;
    QString dosage_form;
    TDecimal unit_price;
    TDecimal drug_count;
    TDecimal dose_number;
    TDecimal receivable_money;
    TDecimal actual_money;
    TDecimal discount_money;
    int is_pay = 0;
    int is_recede_drug = 0;
    int is_refund = 0;
    TDecimal refund_money;
    QString drug_usage;
    QString drug_in_time;
    TDecimal drug_use_day;
    TDecimal once_count;
    TDecimal once_dose;
    TDecimal overall_count;
    TDecimal overall_dose;
    QString measure_unit;
    TDecimal unit_measure;
    TDecimal stock;
    QString grouping_no;
    QString now_user_id;
    QString now_id_number;
    QString institution_code;
    QString create_time;
    QString update_time;
    QString drug_repertory_id;
    QString cost_name;
    QString local_flag;
    QString item_status;
    QString drug_type;
    QString done_time;
    QString recipe_collect_id;
    QString in_select;
    QString institution_id;
    QString taking_requirement;
    QString special_notes;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttemp_clinic_recipe_detailEntity* Source);

    static const std::vector<visitrow::TField<Ttemp_clinic_recipe_detailEntity>>& Fields();
};
