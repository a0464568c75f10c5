#pragma once
// Writes and reads of temp_clinic_case_history_diagnose, the diagnoses of a
// visit. Class-level operations; every write is journaled.
#include "utemp_clinic_case_history_diagnoseEntity.h"

#include <memory>

class Ttemp_clinic_case_history_diagnoseDao {
public:
    Ttemp_clinic_case_history_diagnoseDao() = delete;
    // One diagnosis row of the visit (no order; an empty number is looked up
    // too), or none.
    static std::unique_ptr<Ttemp_clinic_case_history_diagnoseEntity> QueryByOutpatientNo(const QString& AOutpatientNo);
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_case_history_diagnoseEntity& Atemp_clinic_case_history_diagnoseEntity,
                   bool UseTrans);
    // Sets every column but diagnose_id and create_time of the row
    // Adiagnose_id; rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_case_history_diagnoseEntity& Atemp_clinic_case_history_diagnoseEntity,
                      const QString& Adiagnose_id, bool UseTrans);
};
