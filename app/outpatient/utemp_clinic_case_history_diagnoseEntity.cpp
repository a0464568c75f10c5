/*
 * Maps a diagnosis record to its table columns for the Dao's inserts, updates and reads through
 * the list in Fields(), and copies whole records in Assign().
 */
#include "utemp_clinic_case_history_diagnoseEntity.h"

#include <stdexcept>

void Ttemp_clinic_case_history_diagnoseEntity::Assign(const Ttemp_clinic_case_history_diagnoseEntity* Source)
{
    // Throws before anything is changed.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_case_history_diagnoseEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_case_history_diagnoseEntity>>& Ttemp_clinic_case_history_diagnoseEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_case_history_diagnoseEntity;
    // The rule follows the member's type: the three QDateTime members (icd_time, create_time,
    // update_time) are Typed and the QString members are Unchanged. A new member has to keep to
    // this pairing.
    static const std::vector<visitrow::TField<E>> fields{
        {"diagnose_id", TRule::Unchanged, &E::diagnose_id},
        {"outpatient_no", TRule::Unchanged, &E::outpatient_no},
        {"icd_code", TRule::Unchanged, &E::icd_code},
        {"icd_name", TRule::Unchanged, &E::icd_name},
        {"doctor_code", TRule::Unchanged, &E::doctor_code},
        {"doctor_name", TRule::Unchanged, &E::doctor_name},
        {"py_code", TRule::Unchanged, &E::py_code},
        {"wb_code", TRule::Unchanged, &E::wb_code},
        {"icd_time", TRule::Typed, &E::icd_time},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Typed, &E::create_time},
        {"update_time", TRule::Typed, &E::update_time},
        {"local_flag", TRule::Unchanged, &E::local_flag},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    // Returned by reference to a function static, so it outlives the call.
    return fields;
}
