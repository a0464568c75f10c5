#pragma once
// One fee item (table tb_dict_medical): a lab test, an examination, a
// treatment, a material or a service fee. cost_name sorts it into its
// partition (uFeeItemPartition.h). Copying an entity copies every field.
#include "uDecimal.h"

#include <QDateTime>
#include <QString>

class Ttb_dict_medicalEntity {
public:
    QString item_id;            // 32 hexadecimal characters
    QString item_code;
    QString item_name;
    QString py_code;
    QString wb_code;
    QString item_unit;          // a dict_name of "单位"
    TDecimal item_unit_price;
    QString cost_code;          // dict_code of the cost type; empty for "无" or an unknown one
    QString is_usable;          // "1" usable, "0" not
    QString exec_division_code; // "0": none
    QString exec_division_name; // "无": none
    QString institution_code;   // "0": a platform item
    QDateTime create_time;
    QDateTime update_time;
    QString cost_name;
    QString is_edit;            // "1": the institution may change and delete it
    QString institution_id;
    QString inspection_area;    // examinations only
    QString samples_type;       // lab tests only
    QString test_tube_color;    // lab tests only

    // Copies every field of another entity.
    void Assign(const Ttb_dict_medicalEntity& other) { *this = other; }
};
