#pragma once
// The contents of the templates (column template_content of
// tb_template_info), one format per template type, and their envelope.
//
// Envelope: the content's JSON text as UTF-8, in standard Base64 on one line
// (EncodeTemplateContent); reading removes every CR LF pair first
// (DecodeTemplateContent).
//
// Other workstations and the platform read the contents back through the
// change journal, so the writers are byte-exact and written by hand (a JSON
// library would sort the members and escape otherwise):
// - case history (type 1) and Chinese medicine (type 3): members in their
//   fixed order, pure ASCII: '"' and '\' escaped with a backslash, '/' as
//   "\/", the control characters 8, 9, 10, 12, 13 as \b \t \n \f \r, every
//   other character below 32 or above 127 as \u and four upper-case
//   hexadecimal digits of its UTF-16 code unit;
// - Western prescription (type 2): an array of objects whose member names
//   keep their leading "F"; strings as they are (UTF-8), only '"', '\' and
//   control characters escaped;
// - numbers in the shortest decimal form with "." ("7", "2.5", "0").
//
// Readers accept any valid JSON: members are matched by name, unknown ones
// ignored, missing ones leave the property empty (0 for numbers). Blank text
// or the literal null gives none; anything else that is not of the expected
// kind raises TConversionError("The input value is not a valid Object").
#include "uDecimal.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class TConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base64 of the UTF-8 bytes of json, on one line.
QString EncodeTemplateContent(const QString& json);
// The JSON text of a stored content (CR LF pairs removed before decoding).
QString DecodeTemplateContent(const QString& content);

// The shortest decimal text of a four-place value: "7", "2.5", "-0.125".
QString TemplateNumberText(const TDecimal& value);

// Content of a case-history template (type 1).
class TCaseHistoryTemplateEntity {
public:
    QString allergic_history;
    QString hpc_encry;
    QString complain_encry;
    QString health_checkup_encry;
    QString diagnose_encry;
    QString treatment_plan_encry;
    QString dispose_enry;
    QString past_history_enry;
    QString treat_opinion;
    QString tcm_diagnosis;
    QString tcm_diagnosis4;

    // The eleven members in their fixed order, ASCII only.
    QString ToJsonString() const;
    // None for blank text or null; throws TConversionError for anything
    // else that is not a JSON object.
    static std::unique_ptr<TCaseHistoryTemplateEntity> FromJsonString(const QString& json);
};

// One line of a Western prescription template (type 2).
class TDrugRecipeTemplateEntity {
public:
    QString drug_code;
    QString drug_name;
    QString dispensing_unit;
    QString drug_size;
    QString dosage_form;
    TDecimal drug_count;
    QString drug_usage;
    QString drug_in_time;
    TDecimal drug_use_day;
    QString measure_unit;
    TDecimal unit_measure;
    QString drug_repertory_id;
    QString cost_name;
    QString drug_type;

    // Copies all fourteen values; nullptr throws std::invalid_argument.
    void Assign(const TDrugRecipeTemplateEntity* Source);
};

using TDrugRecipeTemplateList = std::vector<TDrugRecipeTemplateEntity>;

// The content of a Western template: one object per line, in line order.
QString DrugRecipeTemplateToJsonString(const TDrugRecipeTemplateList& lines);
// None for blank text or null; throws TConversionError for anything else
// that is not an array of objects.
std::unique_ptr<TDrugRecipeTemplateList> DrugRecipeTemplateFromJsonString(const QString& json);

// One herb of a Chinese-medicine prescription template (type 3).
class TChineseRecipeDetail {
public:
    QString drug_name;
    QString drug_code;
    TDecimal drug_count;     // total quantity of the herb
    QString dosage_form;
    QString dispensing_unit;
    QString special_notes;
    QString cost_name;
    QString drug_type;
    QString drug_size;
    TDecimal unit_price;
    TDecimal dose_number;    // quantity per dose
    QString drug_id;         // the line's drug_repertory_id
};

// Content of a Chinese-medicine prescription template; owns its herbs.
class TChineseRecipe {
public:
    QString drug_usage;
    TDecimal once_dose;
    TDecimal drug_use_day;
    TDecimal overall_dose;
    QString drug_in_time;
    QString taking_requirement;
    std::vector<TChineseRecipeDetail> detailList;

    // The members in their fixed order, ASCII only.
    QString ToJsonString() const;
    // None for blank text or null; throws TConversionError for anything
    // else that is not a JSON object.
    static std::unique_ptr<TChineseRecipe> FromJsonString(const QString& json);
};
