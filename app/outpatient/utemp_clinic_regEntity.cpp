/*
 * Maps a visit's registration, with its texts, times, money amounts and small numbers, to the
 * table's columns. Fields() is the one list that the Dao uses for inserts, updates and reads, and
 * Assign() copies a whole record from a pointer.
 */
#include "utemp_clinic_regEntity.h"

#include <stdexcept>

void Ttemp_clinic_regEntity::Assign(const Ttemp_clinic_regEntity* Source)
{
    // A null Source is refused before the copy, so the target keeps its old values.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_regEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_regEntity>>& Ttemp_clinic_regEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_regEntity;
    // Members that are not QString (times, TDecimal amounts, int and qint8 numbers) are Typed; the
    // texts are either Unchanged or EmptyNull. The choice between those two is made column by
    // column: doctor_code is Unchanged while doctor_name beside it is EmptyNull, so a new text
    // column needs a deliberate choice. The list is built on the first call and then reused.
    static const std::vector<visitrow::TField<E>> fields{
        {"register_id", TRule::Unchanged, &E::register_id},
        {"outpatient_no", TRule::Unchanged, &E::outpatient_no},
        {"case_history_no", TRule::EmptyNull, &E::case_history_no},
        {"patient_id", TRule::EmptyNull, &E::patient_id},
        {"division_code", TRule::Unchanged, &E::division_code},
        {"division_name", TRule::EmptyNull, &E::division_name},
        {"doctor_code", TRule::Unchanged, &E::doctor_code},
        {"doctor_name", TRule::EmptyNull, &E::doctor_name},
        {"reg_time", TRule::Typed, &E::reg_time},
        {"clinic_no", TRule::EmptyNull, &E::clinic_no},
        {"reg_amount", TRule::Typed, &E::reg_amount},
        {"reg_tag", TRule::Typed, &E::reg_tag},
        {"accept_doctor", TRule::EmptyNull, &E::accept_doctor},
        {"operator_code", TRule::Unchanged, &E::operator_code},
        {"is_back_no", TRule::Typed, &E::is_back_no},
        {"back_no_time", TRule::Typed, &E::back_no_time},
        {"back_operator_code", TRule::EmptyNull, &E::back_operator_code},
        {"is_pay", TRule::Typed, &E::is_pay},
        {"is_up", TRule::Typed, &E::is_up},
        {"payment", TRule::Unchanged, &E::payment},
        {"receivable_money", TRule::Typed, &E::receivable_money},
        {"else_money", TRule::Typed, &E::else_money},
        {"receivable_reg_money", TRule::Typed, &E::receivable_reg_money},
        {"receivable_therapy_money", TRule::Typed, &E::receivable_therapy_money},
        {"receivable_else_money", TRule::Typed, &E::receivable_else_money},
        {"receipt_number", TRule::Unchanged, &E::receipt_number},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Typed, &E::create_time},
        {"update_time", TRule::Typed, &E::update_time},
        {"back_operator_name", TRule::EmptyNull, &E::back_operator_name},
        {"operator_name", TRule::EmptyNull, &E::operator_name},
        {"in_type", TRule::EmptyNull, &E::in_type},
        {"visits_type", TRule::EmptyNull, &E::visits_type},
        {"clinic_state", TRule::Typed, &E::clinic_state},
        {"local_flag", TRule::EmptyNull, &E::local_flag},
        {"institution_id", TRule::EmptyNull, &E::institution_id},
    };
    // The list is const and shared, so no caller can alter the mapping for another.
    return fields;
}
