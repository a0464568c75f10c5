#pragma once
// TClinicRecipeController: the reads and derived rows of the Western
// prescription editor. It loads a prescription's lines into the editor's
// working table, turns the working table into line or template entities,
// builds the header and the charge rows from the saved lines (one statement
// each), deletes a line's charge row and reads one column of a drug. No
// state: class operations only. Every read runs on the work connection, so
// inside the editor's open transaction it sees the lines written so far.
#include "uMemTable.h"
#include "uTemplateContent.h"
#include "utemp_clinic_cost_detailEntity.h"
#include "utemp_clinic_recipe_collectEntity.h"
#include "utemp_clinic_recipe_detailEntity.h"

#include <QString>

#include <memory>
#include <vector>

class TQuery;

// What the controller reads of the editor (TfrmClinicRecipe is one).
class TClinicRecipeEditorData {
public:
    virtual ~TClinicRecipeEditorData() = default;
    QString outpatient_no;
    QString PatientId;
    QString RecipeNo;
    QString RecipeCollectId;
    QString Diagnostic;
    QString IdNumber;
    int local_flag = 1;
    TMemTable* fdmtbl_detail = nullptr; // the working table (not owned)
    TQuery* fdqry_query = nullptr;      // the spare query (not owned)
};

using TRecipeDetailList = std::vector<std::unique_ptr<Ttemp_clinic_recipe_detailEntity>>;
using TCostDetailList = std::vector<std::unique_ptr<Ttemp_clinic_cost_detailEntity>>;

class TClinicRecipeController {
public:
    TClinicRecipeController() = delete;

    // The working table := the structure and the lines of the editor's
    // RecipeNo (no number: the structure and no row).
    static void loadDrugList(TClinicRecipeEditorData& editor);
    // One line entity per row, every column copied by name; none when the
    // table has no row.
    static std::unique_ptr<TRecipeDetailList> GetRecipeList(const TMemTable& table);
    // One template entry per row (no price, id or prescription number).
    static TDrugRecipeTemplateList GetRecipeTemplate(const TMemTable& table);
    // The header built from the saved lines of RecipeNo (sums over them);
    // none when the prescription has no line or the statement failed.
    static std::unique_ptr<Ttemp_clinic_recipe_collectEntity> GetRecipeCollect(const TClinicRecipeEditorData& editor);
    // One charge row per saved line (cost_detail_id = the line's
    // recipe_detail_id, the given numbers on each); none when there is no
    // line or the statement failed.
    static std::unique_ptr<TCostDetailList> GetCostDetail(const TClinicRecipeEditorData& editor,
                                                          const QString& receipt_no, const QString& clinic_no,
                                                          const QString& invoice_no);
    // Deletes the charge rows of that prescription, patient and item of the
    // signed-in institution (journaled); false when the statement failed.
    static bool DeleteByCostDetailID(const QString& recipe_no, const QString& patient_id, bool UseTrans,
                                     const QString& item_id);
    // One column of the drug as text; empty when there is no such drug, the
    // statement failed or the column is not one of tb_dict_drug's (refused).
    static QString QueryColumnBydrug_id(const QString& drug_id, const QString& column);
};
