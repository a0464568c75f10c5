#pragma once
// Writes and reads of temp_clinic_recipe_collect, the prescription headers.
// Class-level operations; every write is journaled.
#include "utemp_clinic_recipe_collectEntity.h"

#include <memory>

using Ttemp_clinic_recipe_collectList = visitrow::TEntityList<Ttemp_clinic_recipe_collectEntity>;

class Ttemp_clinic_recipe_collectDao {
public:
    Ttemp_clinic_recipe_collectDao() = delete;
    // The named column of the header recipe_collect_id as text; empty when
    // there is no row, the query fails or column is not a column of the
    // table (refused and logged).
    static QString QueryColumnByrecipe_collect_id(const QString& recipe_collect_id, const QString& column);
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_recipe_collectEntity& Atemp_clinic_recipe_collectEntity, bool UseTrans);
    // Sets every column but recipe_collect_id and create_time of the header
    // Arecipe_collect_id; rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_recipe_collectEntity& Atemp_clinic_recipe_collectEntity,
                      const QString& Arecipe_collect_id, bool UseTrans);
    // Every header of the visit (any institution, no order), or none; an
    // empty number gives none without a query.
    static std::unique_ptr<Ttemp_clinic_recipe_collectList> QueryOutPatientNoToEntity(const QString& outpatient_no);
    // The end of an online consultation: the visit's headers of the
    // signed-in institution get is_payment 9, their money 0 and update_time
    // the program's current time. True when the statement succeeded.
    static bool updateMoney(const QString& outpatient_no);
    // The statements of Add and Update, for a caller that sends several
    // writes in one batch.
    static void AddStatement(const Ttemp_clinic_recipe_collectEntity& e, QString* sql, TSqlParams* values);
    static void UpdateStatement(const Ttemp_clinic_recipe_collectEntity& e, const QString& Arecipe_collect_id,
                                QString* sql, TSqlParams* values);
};
