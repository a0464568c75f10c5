#pragma once
// TTbDictDrug: the drug record, one row of tb_dict_drug plus the drug's
// pictures and the transient fields the dispensing code fills. The one drug
// type of the catalogue, the prescription editors, the stock engine and the
// sale. A new record has every text empty and every number 0; init() sets
// the catalogue's defaults. In the record a single dose, a preparation
// number or a number of days of -1 means that the cloud library gave none.
#include "uTbDrugImg.h"
#include "uVisitRow.h"

#include <QString>

#include <memory>
#include <vector>

class TTbDictDrug {
public:
    TTbDictDrug() = default;
    TTbDictDrug(const TTbDictDrug&) = delete;
    TTbDictDrug& operator=(const TTbDictDrug&) = delete;

    QString drug_id;
    QString drug_code;
    QString drug_name;
    QString drug_alias;
    QString py_code;
    QString wb_code;
    QString alias_py_code;
    QString alias_wb_code;
    QString unit_metering;
    QString metering_unit;
    QString specification;
    QString cost_code;
    QString cost_name;
    QString form_code;
    QString form_name;
    QString level_code;
    QString level_name;
    QString pharmacy_unit;
    QString type_code;
    QString type_name;
    QString carry_out_unit;
    QString antibiotic_level;
    QString ts_type;
    QString is_precious;
    QString approval_number;
    QString institution_code;
    QString create_time;
    QString update_time;
    int is_usable = 0;
    QString usage;
    QString frequency_name;
    QString drug_method;
    int is_edit = 0;
    QString drug_manufacture;
    QString front_image;
    QString rear_image;
    QString is_prescription;
    QString medical_insurance;
    QString medical_insurance_code;
    QString medical_insurance_category;
    QString otc_level;
    QString otc_levelname;
    QString indications;
    QString contraindications;
    QString adverse_reactions;
    QString character;
    QString english_name;
    QString component_description;
    QString validity;
    QString brand;
    QString adapt_symptoms;
    TDecimal preparation_num;
    QString preparation_unit_name;
    QString preparation_unit_code;
    QString pack_name;
    QString pack_code;
    TDecimal retail_price;
    int is_piece = 0;
    TDecimal retail_sell_price;
    TDecimal validity_warn_days;
    TDecimal stock_warn;
    QString dose_unit;
    TDecimal use_dose;
    QString institution_id;
    QString drug_standard_code;
    QString do_up;
    QString storage;
    QString executive_standard;
    QString drug_class;
    QString overdose;
    QString pharmacokinetics;
    QString pharmacology_effect;
    QString child_use;
    QString elderly_user;
    QString pregnant_lactating_use;
    QString precautions;
    std::vector<std::unique_ptr<TTbDrugImg>> drugImgList; // owned; not a column
    QString recipe_detail_tbName; // the line table the dispensing works on
    QString dispensing_unit;
    QString id;
    QString drugnum;              // the stock text, filled by the stock code
    QString recipe_detail_id;
    QString IncDecFlag;
    TDecimal drugCount;           // the line's quantity in its dispensing unit
    TDecimal drug_use_day;        // column; -1: the cloud library gave none
    QString inventory_id;
    QString production_place;     // column
    QString special_remarks;      // column: herb notes joined by ";"
    QString special_remarks_id;   // column

    // Texts cleared, antibiotic_level and ts_type "0", is_usable and is_edit
    // 1, every number 0; the pictures are not touched.
    void init();
    // Copies every field but drugImgList; nullptr throws std::invalid_argument.
    void Assign(const TTbDictDrug* Source);

    // The columns of tb_dict_drug in the order of the insert (update_time
    // after create_time), each with its field.
    static const std::vector<visitrow::TField<TTbDictDrug>>& Fields();
};
