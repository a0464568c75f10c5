#pragma once
// Writes and reads of temp_clinic_cost_detail, the charge lines of a visit.
// Class-level operations; every write is journaled.
#include "utemp_clinic_cost_detailEntity.h"

class Ttemp_clinic_cost_detailDao {
public:
    Ttemp_clinic_cost_detailDao() = delete;
    // The named column of the charge line as text; empty when there is no
    // row, the query fails or column is not a column of the table (refused,
    // logged).
    static QString QueryColumnBycost_detail_id(const QString& cost_detail_id, const QString& column);
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_cost_detailEntity& Atemp_clinic_cost_detailEntity, bool UseTrans);
    // Sets every column but cost_detail_id and create_time of the line
    // Acost_detail_id (institution_id as it is, an empty one stays empty);
    // rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_cost_detailEntity& Atemp_clinic_cost_detailEntity,
                      const QString& Acost_detail_id, bool UseTrans);
    // The end of an online consultation: the visit's charge lines of the
    // signed-in institution get is_payment 9, payment 0, their money 0,
    // update_time and chargeable_time the program's current time and the
    // signed-in user as operator. True when the statement succeeded.
    static bool updateMoney(const QString& outpatient_no);
    // The statements of Add and Update, for a caller that sends several
    // writes in one batch.
    static void AddStatement(const Ttemp_clinic_cost_detailEntity& e, QString* sql, TSqlParams* values);
    static void UpdateStatement(const Ttemp_clinic_cost_detailEntity& e, const QString& Acost_detail_id, QString* sql,
                                TSqlParams* values);
};
