#pragma once
// Writes and reads of temp_clinic_basic_info, the patient as recorded at a
// visit. Class-level operations; every write is journaled. The entity
// carries the values as they are to be stored (see its Fields() for the
// rule of each column).
#include "utemp_clinic_basic_infoEntity.h"

#include <memory>

class Ttemp_clinic_basic_infoDao {
public:
    Ttemp_clinic_basic_infoDao() = delete;
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_basic_infoEntity& Atemp_clinic_basic_infoEntity, bool UseTrans);
    // Sets every column but basic_info_id and create_time of the row whose
    // basic_info_id is Abasic_info_id; rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_basic_infoEntity& Atemp_clinic_basic_infoEntity,
                      const QString& Abasic_info_id, bool UseTrans);
    // The first row of the visit (no order), or none; an empty number gives
    // none without a query.
    static std::unique_ptr<Ttemp_clinic_basic_infoEntity> QueryOutPatientNoToEntity(const QString& outpatient_no);
};
