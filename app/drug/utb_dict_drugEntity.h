#pragma once
// One tb_dict_drug row as 37 texts (numbers as the database returns them),
// read by the end record of an online consultation.
#include "uVisitRow.h"

#include <QString>

#include <vector>

class Ttb_dict_drugEntity {
public:
    QString alias_py_code;
    QString alias_wb_code;
    QString antibiotic_level;
    QString approval_number;
    QString carry_out_unit;
    QString cost_code;
    QString cost_name;
    QString create_time;
    QString drug_alias;
    QString drug_code;
    QString drug_id;
    QString drug_manufacture;
    QString drug_method;
    QString drug_name;
    QString form_code;
    QString form_name;
    QString frequency_name;
    QString front_image;
    QString institution_code;
    QString institution_id;
    QString is_edit;
    QString is_precious;
    QString is_prescription;
    QString is_usable;
    QString level_code;
    QString level_name;
    QString metering_unit;
    QString pharmacy_unit;
    QString py_code;
    QString rear_image;
    QString specification;
    QString ts_type;
    QString type_code;
    QString type_name;
    QString unit_metering;
    QString update_time;
    QString wb_code;

    // Copies every property; nullptr throws std::invalid_argument.
    void Assign(const Ttb_dict_drugEntity* Source);

    static const std::vector<visitrow::TField<Ttb_dict_drugEntity>>& Fields();
};
