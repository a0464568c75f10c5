/*
 * Copies a prescription header and maps its 62 columns to members that are all text, so amounts
 * and times travel as strings and no entry uses Typed. The DAO's inserts, updates, column lookup
 * and list query share this mapping. The rule of an entry decides how an empty string is written:
 * as it is, or as NULL. Nothing here parses or checks the text, so its format is up to whoever
 * fills the entity.
 */
#include "utemp_clinic_recipe_collectEntity.h"

#include <stdexcept>

void Ttemp_clinic_recipe_collectEntity::Assign(const Ttemp_clinic_recipe_collectEntity* Source)
{
    // Without this check the next line would dereference a null pointer; the exception leaves the
    // target unchanged.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttemp_clinic_recipe_collectEntity");
    *this = *Source;
}

// The list is created on first use, and only once even if several threads ask at the same time.
// Its entries point to members of the class, not of one object, so one list serves every header.
const std::vector<visitrow::TField<Ttemp_clinic_recipe_collectEntity>>& Ttemp_clinic_recipe_collectEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttemp_clinic_recipe_collectEntity;
    // All eight time columns are EmptyNull: a header with an empty dispensing_time is written with
    // NULL there. The three amounts are Unchanged, so an empty amount is passed on as empty text
    // and a zero has to be given as "0". Columns that also exist in the charge lines can have
    // another rule there: is_payment is Unchanged here and EmptyNull there, doctor_code the other
    // way round.
    static const std::vector<visitrow::TField<E>> fields{
        {"recipe_collect_id", TRule::Unchanged, &E::recipe_collect_id},
        {"recipe_no", TRule::Unchanged, &E::recipe_no},
        {"outpatient_no", TRule::Unchanged, &E::outpatient_no},
        {"division_code", TRule::EmptyNull, &E::division_code},
        {"division_name", TRule::EmptyNull, &E::division_name},
        {"doctor_code", TRule::EmptyNull, &E::doctor_code},
        {"doctor_name", TRule::EmptyNull, &E::doctor_name},
        {"is_payment", TRule::Unchanged, &E::is_payment},
        {"pharmacy_code", TRule::Unchanged, &E::pharmacy_code},
        {"receivable_money", TRule::Unchanged, &E::receivable_money},
        {"actual_money", TRule::Unchanged, &E::actual_money},
        {"discount_money", TRule::Unchanged, &E::discount_money},
        {"to_price_time", TRule::EmptyNull, &E::to_price_time},
        {"charge_time", TRule::EmptyNull, &E::charge_time},
        {"dispensing_time", TRule::EmptyNull, &E::dispensing_time},
        {"refund_drug_time", TRule::EmptyNull, &E::refund_drug_time},
        {"refund_time", TRule::EmptyNull, &E::refund_time},
        {"to_price_code", TRule::EmptyNull, &E::to_price_code},
        {"to_price_name", TRule::EmptyNull, &E::to_price_name},
        {"charge_code", TRule::EmptyNull, &E::charge_code},
        {"charge_name", TRule::EmptyNull, &E::charge_name},
        {"dispensing_code", TRule::EmptyNull, &E::dispensing_code},
        {"dispensing_name", TRule::EmptyNull, &E::dispensing_name},
        {"refund_drug_code", TRule::EmptyNull, &E::refund_drug_code},
        {"refund_drug_name", TRule::EmptyNull, &E::refund_drug_name},
        {"refund_code", TRule::EmptyNull, &E::refund_code},
        {"refund_name", TRule::EmptyNull, &E::refund_name},
        {"is_recede_drug", TRule::EmptyNull, &E::is_recede_drug},
        {"is_refund", TRule::EmptyNull, &E::is_refund},
        {"recipe_type", TRule::EmptyNull, &E::recipe_type},
        {"dose_number", TRule::EmptyNull, &E::dose_number},
        {"clinic_diagnose_id", TRule::EmptyNull, &E::clinic_diagnose_id},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"status", TRule::EmptyNull, &E::status},
        {"done_time", TRule::EmptyNull, &E::done_time},
        {"institution_name", TRule::Unchanged, &E::institution_name},
        {"institution_sign_img", TRule::Unchanged, &E::institution_sign_img},
        {"is_prescription", TRule::EmptyNull, &E::is_prescription},
        {"doctor_ident_num", TRule::EmptyNull, &E::doctor_ident_num},
        {"doctor_sign_img", TRule::EmptyNull, &E::doctor_sign_img},
        {"check_doctor_name", TRule::EmptyNull, &E::check_doctor_name},
        {"check_doctor_ident_num", TRule::EmptyNull, &E::check_doctor_ident_num},
        {"check_doctor_sign_img", TRule::EmptyNull, &E::check_doctor_sign_img},
        {"check_status", TRule::EmptyNull, &E::check_status},
        {"done_institution_code", TRule::EmptyNull, &E::done_institution_code},
        {"done_institution_name", TRule::EmptyNull, &E::done_institution_name},
        {"done_doctor_name", TRule::EmptyNull, &E::done_doctor_name},
        {"done_doctor_ident_num", TRule::EmptyNull, &E::done_doctor_ident_num},
        {"done_doctor_sign_img", TRule::EmptyNull, &E::done_doctor_sign_img},
        {"diagnostic", TRule::Unchanged, &E::diagnostic},
        {"create_source", TRule::Unchanged, &E::create_source},
        {"check_source", TRule::Unchanged, &E::check_source},
        {"done_source", TRule::Unchanged, &E::done_source},
        {"local_flag", TRule::EmptyNull, &E::local_flag},
        {"institution_sign_img_file", TRule::EmptyNull, &E::institution_sign_img_file},
        {"doctor_sign_img_file", TRule::EmptyNull, &E::doctor_sign_img_file},
        {"check_doctor_sign_img_file", TRule::EmptyNull, &E::check_doctor_sign_img_file},
        {"done_doctor_sign_img_file", TRule::EmptyNull, &E::done_doctor_sign_img_file},
        {"prescription_type", TRule::EmptyNull, &E::prescription_type},
        {"institution_id", TRule::EmptyNull, &E::institution_id},
    };
    return fields;
}
