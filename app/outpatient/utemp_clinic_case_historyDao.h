#pragma once
// Writes and reads of temp_clinic_case_history, the case history of a
// visit. Class-level operations; every write is journaled; texts are stored
// as they are (an empty text stays empty).
#include "utemp_clinic_case_historyEntity.h"

#include <memory>

class Ttemp_clinic_case_historyDao {
public:
    Ttemp_clinic_case_historyDao() = delete;
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_case_historyEntity& Atemp_clinic_case_historyEntity, bool UseTrans);
    // Sets every column but case_history_id and create_time of the row
    // Acase_history_id; rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_case_historyEntity& Atemp_clinic_case_historyEntity,
                      const QString& Acase_history_id, bool UseTrans);
    // The first row of the visit, or none; an empty number gives none
    // without a query.
    static std::unique_ptr<Ttemp_clinic_case_historyEntity> QueryOutPatientNoToEntity(const QString& outpatient_no);
};
