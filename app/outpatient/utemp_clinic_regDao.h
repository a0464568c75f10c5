#pragma once
// Writes and reads of temp_clinic_reg, the registration of a visit.
// Class-level operations; every write is journaled.
#include "utemp_clinic_regEntity.h"

#include <memory>

class Ttemp_clinic_regDao {
public:
    Ttemp_clinic_regDao() = delete;
    // The row with that register_id (an empty one is looked up too), or none.
    static std::unique_ptr<Ttemp_clinic_regEntity> QueryByregister_id(const QString& register_id);
    // Inserts every column but update_time; rows written, or -1.
    static int Add(const Ttemp_clinic_regEntity& Atemp_clinic_regEntity, bool UseTrans);
    // Sets every column but register_id and create_time of the row
    // Aregister_id; rows matched (0 when none), or -1.
    static int Update(const Ttemp_clinic_regEntity& Atemp_clinic_regEntity, const QString& Aregister_id, bool UseTrans);
};
