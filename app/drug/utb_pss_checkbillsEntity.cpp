/*
 * Supplies copying and the column table for the head of a stock-take. Its members are all texts,
 * so the table needs just two rules: one for dates and times, one for the rest.
 */
#include "utb_pss_checkbillsEntity.h"

#include <stdexcept>

void Ttb_pss_checkbillsEntity::Assign(const Ttb_pss_checkbillsEntity* Source)
{
    // Tested before the dereference, so a null Source leaves this object untouched.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_checkbillsEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_checkbillsEntity>>& Ttb_pss_checkbillsEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_checkbillsEntity;
    // A function-local static, filled on first use and shared by later calls. The four EmptyNull
    // entries matter for a stock-take not yet audited: its empty checkbills_check_time is written
    // as NULL, not as an empty text.
    static const std::vector<visitrow::TField<E>> fields{
        {"checkbills_id", TRule::Unchanged, &E::checkbills_id},
        {"checkbills_no", TRule::Unchanged, &E::checkbills_no},
        {"checkbills_date", TRule::EmptyNull, &E::checkbills_date},
        {"checkbills_check_status", TRule::Unchanged, &E::checkbills_check_status},
        {"checkbills_check_user", TRule::Unchanged, &E::checkbills_check_user},
        {"checkbills_check_time", TRule::EmptyNull, &E::checkbills_check_time},
        {"warehouse_id", TRule::Unchanged, &E::warehouse_id},
        {"warehouse_name", TRule::Unchanged, &E::warehouse_name},
        {"checkbills_remark", TRule::Unchanged, &E::checkbills_remark},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    return fields;
}
