#pragma once
// How the visit form opens the Chinese-medicine prescription editor
// (Tfrm_clinic_chinese_recipe, caption "中医处方下达"). The editor is made by
// a maker the program installs at start; the form fills it with the visit's
// values, shows it modally and frees it, and afterwards reads what it stored
// (headers, lines with drug_type "中草药", charge lines) from the tables.
// Without a maker nothing opens and the form goes on as after a closed
// editor.
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

struct TChineseRecipeEditorArgs {
    QString outpatient_no;
    QString patient_id;
    QString id_number;     // the identity number as typed
    QString diagnostic;    // the main diagnosis text
    QString recipe_no;     // the prescription to change (Is_up 1)
    int local_flag = 1;
    int Is_up = 0;         // 0 a new prescription, 1 a change
};

using TChineseRecipeEditorMaker =
    std::function<std::unique_ptr<QDialog>(const TChineseRecipeEditorArgs& args, QWidget* parent)>;

// Installs the maker (an empty one removes it).
void SetChineseRecipeEditorMaker(TChineseRecipeEditorMaker maker);
// The editor filled with the args; none without a maker.
std::unique_ptr<QDialog> MakeChineseRecipeEditor(const TChineseRecipeEditorArgs& args, QWidget* parent);
