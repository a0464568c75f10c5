/*
 * Copies a charge line and maps its 39 columns to members of three kinds: text, decimal and
 * date-time. Each entry joins a column name, a member and the rule for turning the value into a
 * bound one. The DAO uses this one list to build inserts and updates and to look up a single
 * column, so a change here affects all of them.
 */
#include "utemp_clinic_cost_detailEntity.h"

#include <stdexcept>

void Ttemp_clinic_cost_detailEntity::Assign(const Ttemp_clinic_cost_detailEntity* Source)
{
    // Throws before anything is copied, so the target keeps its old values.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_cost_detailEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttemp_clinic_cost_detailEntity>>& Ttemp_clinic_cost_detailEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_cost_detailEntity;
    // Decimal and date-time members use Typed. Text members use Unchanged, which keeps an empty
    // string, or EmptyNull, which writes NULL for it: an empty patient_id is stored as NULL, an
    // empty invoice_no as empty text. refund_time is text although the other times are date-times,
    // so it takes EmptyNull and not Typed.
    static const std::vector<visitrow::TField<E>> fields{
        {"cost_detail_id", TRule::Unchanged, &E::cost_detail_id},
        {"receipt_no", TRule::Unchanged, &E::receipt_no},
        {"patient_id", TRule::EmptyNull, &E::patient_id},
        {"invoice_no", TRule::Unchanged, &E::invoice_no},
        {"outpatient_no", TRule::Unchanged, &E::outpatient_no},
        {"clinic_no", TRule::Unchanged, &E::clinic_no},
        {"item_id", TRule::Unchanged, &E::item_id},
        {"item_unit", TRule::Unchanged, &E::item_unit},
        {"item_count", TRule::Typed, &E::item_count},
        {"item_unit_price", TRule::Typed, &E::item_unit_price},
        {"division_code", TRule::EmptyNull, &E::division_code},
        {"division_name", TRule::EmptyNull, &E::division_name},
        {"doctor_code", TRule::Unchanged, &E::doctor_code},
        {"doctor_name", TRule::Unchanged, &E::doctor_name},
        {"operator_code", TRule::EmptyNull, &E::operator_code},
        {"operator_name", TRule::EmptyNull, &E::operator_name},
        {"receivable_money", TRule::Typed, &E::receivable_money},
        {"actual_money", TRule::Typed, &E::actual_money},
        {"discount_money", TRule::Typed, &E::discount_money},
        {"chargeable_time", TRule::Typed, &E::chargeable_time},
        {"is_refund", TRule::Unchanged, &E::is_refund},
        {"refund_operator_code", TRule::EmptyNull, &E::refund_operator_code},
        {"refund_operator_name", TRule::EmptyNull, &E::refund_operator_name},
        {"refund_time", TRule::EmptyNull, &E::refund_time},
        {"recipe_no", TRule::Unchanged, &E::recipe_no},
        {"exec_division_code", TRule::EmptyNull, &E::exec_division_code},
        {"exec_division_name", TRule::EmptyNull, &E::exec_division_name},
        {"medical_advice_no", TRule::EmptyNull, &E::medical_advice_no},
        {"payment", TRule::EmptyNull, &E::payment},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::Typed, &E::create_time},
        {"update_time", TRule::Typed, &E::update_time},
        {"is_payment", TRule::EmptyNull, &E::is_payment},
        {"medical_describe", TRule::EmptyNull, &E::medical_describe},
        {"cost_name", TRule::EmptyNull, &E::cost_name},
        {"item_name", TRule::EmptyNull, &E::item_name},
        {"in_select", TRule::Unchanged, &E::in_select},
        {"local_flag", TRule::EmptyNull, &E::local_flag},
        {"institution_id", TRule::EmptyNull, &E::institution_id},
    };
    return fields;
}
