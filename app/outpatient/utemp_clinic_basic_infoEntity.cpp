/*
 * Maps each text member of a visit's patient record to its table column and to the rule used when
 * it is written. Fields() is the single list that the Dao passes on for inserts, updates and
 * reads, so a column added to the table needs a member in the class and an entry here. Assign()
 * copies a whole record from a pointer.
 */
#include "utemp_clinic_basic_infoEntity.h"

#include <stdexcept>

void Ttemp_clinic_basic_infoEntity::Assign(const Ttemp_clinic_basic_infoEntity* Source)
{
    // The check comes before the copy, so a failed call leaves this object as it was.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_basic_infoEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_basic_infoEntity>>& Ttemp_clinic_basic_infoEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_basic_infoEntity;
    // Built on the first call and shared by later ones. The compiler checks the member but not the
    // column text: pairing "py_code" with &E::wb_code would compile, since both are QString, and
    // would mix up the two values. The rule is chosen per column, so patient_name (Unchanged) and
    // sex (EmptyNull) are not treated alike when empty; birthday alone has its own rule.
    static const std::vector<visitrow::TField<E>> fields{
        {"basic_info_id", TRule::Unchanged, &E::basic_info_id},
        {"medical_no", TRule::Unchanged, &E::medical_no},
        {"patient_id", TRule::Unchanged, &E::patient_id},
        {"case_history_no", TRule::Unchanged, &E::case_history_no},
        {"patient_name", TRule::Unchanged, &E::patient_name},
        {"sex", TRule::EmptyNull, &E::sex},
        {"stature", TRule::EmptyNull, &E::stature},
        {"weight", TRule::EmptyNull, &E::weight},
        {"nation", TRule::EmptyNull, &E::nation},
        {"id_number", TRule::Unchanged, &E::id_number},
        {"native_place", TRule::EmptyNull, &E::native_place},
        {"blood_type", TRule::EmptyNull, &E::blood_type},
        {"educational_level", TRule::EmptyNull, &E::educational_level},
        {"birthday", TRule::Birthday, &E::birthday},
        {"marital_status", TRule::EmptyNull, &E::marital_status},
        {"work_unit", TRule::EmptyNull, &E::work_unit},
        {"home_address", TRule::EmptyNull, &E::home_address},
        {"postcode", TRule::EmptyNull, &E::postcode},
        {"home_phone", TRule::EmptyNull, &E::home_phone},
        {"word_time", TRule::EmptyNull, &E::word_time},
        {"retire_time", TRule::EmptyNull, &E::retire_time},
        {"job", TRule::EmptyNull, &E::job},
        {"state", TRule::EmptyNull, &E::state},
        {"grand_total_amount", TRule::Unchanged, &E::grand_total_amount},
        {"discounts_amount", TRule::Unchanged, &E::discounts_amount},
        {"last_time_amount", TRule::Unchanged, &E::last_time_amount},
        {"in_clinic_number", TRule::Unchanged, &E::in_clinic_number},
        {"ratio", TRule::EmptyNull, &E::ratio},
        {"operator_code", TRule::EmptyNull, &E::operator_code},
        {"amount", TRule::Unchanged, &E::amount},
        {"pay_amount", TRule::Unchanged, &E::pay_amount},
        {"contacts", TRule::EmptyNull, &E::contacts},
        {"contacts_phone", TRule::EmptyNull, &E::contacts_phone},
        {"retrieval_code", TRule::EmptyNull, &E::retrieval_code},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"py_code", TRule::Unchanged, &E::py_code},
        {"wb_code", TRule::Unchanged, &E::wb_code},
        {"operator_name", TRule::EmptyNull, &E::operator_name},
        {"age", TRule::EmptyNull, &E::age},
        {"outpatient_no", TRule::EmptyNull, &E::outpatient_no},
        {"local_flag", TRule::EmptyNull, &E::local_flag},
        {"institution_id", TRule::EmptyNull, &E::institution_id},
    };
    // The reference stays valid until the program ends, because the list is a function static.
    return fields;
}
