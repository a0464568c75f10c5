#pragma once
// Writes and reads of temp_clinic_recipe_detail, the drug lines of the
// prescriptions. Class-level operations; every write is journaled. Add and
// Update store receivable_money = unit_price × drug_count, item_status "1"
// and in_select "否" whatever the entity holds.
#include "utemp_clinic_recipe_detailEntity.h"

#include <memory>

using Ttemp_clinic_recipe_detailList = visitrow::TEntityList<Ttemp_clinic_recipe_detailEntity>;

class Ttemp_clinic_recipe_detailDao {
public:
    Ttemp_clinic_recipe_detailDao() = delete;
    // The lines of the prescription in create_time order (an empty number is
    // looked up too), or none.
    static std::unique_ptr<Ttemp_clinic_recipe_detailList> QueryByrecipe_noObjList(const QString& recipe_no);
    // Deletes the line (its charge row stays); rows deleted, or -1.
    static int DeleteByrecipe_detail_id(const QString& recipe_detail_id, bool UseTrans);
    // The named column of the line as text; empty when there is no row, the
    // query fails or column is not a column of the table (refused, logged).
    static QString QueryColumnByrecipe_detail_id(const QString& recipe_detail_id, const QString& column);
    // Inserts every column but update_time and done_time; rows written, or -1.
    static int Add(const Ttemp_clinic_recipe_detailEntity& Atemp_clinic_recipe_detailEntity, bool UseTrans);
    // Sets every column but recipe_detail_id, create_time and done_time of
    // the line Arecipe_detail_id, update_time being the current time; rows
    // matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_recipe_detailEntity& Atemp_clinic_recipe_detailEntity,
                      const QString& Arecipe_detail_id, bool UseTrans);
    // The lines of the prescription (no order), or none; an empty number
    // gives none without a query.
    static std::unique_ptr<Ttemp_clinic_recipe_detailList> QueryRecipeNoToEntity(const QString& recipe_no);
    // The statements of Add and Update, for a caller that sends several
    // writes in one batch.
    static void AddStatement(const Ttemp_clinic_recipe_detailEntity& e, QString* sql, TSqlParams* values);
    static void UpdateStatement(const Ttemp_clinic_recipe_detailEntity& e, const QString& Arecipe_detail_id,
                                QString* sql, TSqlParams* values);
    // The end of an online consultation: the signed-in institution's lines
    // of the visit's headers of that institution get is_pay 9, their money 0
    // and update_time the program's current time. True when it succeeded.
    static bool updateMoney(const QString& outpatient_no);
};
