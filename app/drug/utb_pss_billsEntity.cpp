/*
 * Copies a bill head and maps its columns to members. Ttb_pss_billsDao passes the table to
 * QueryOne to read a head.
 */
#include "utb_pss_billsEntity.h"

#include <stdexcept>

void Ttb_pss_billsEntity::Assign(const Ttb_pss_billsEntity* Source)
{
    // Tested before the dereference below, so a missing source leaves this head as it was.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_billsEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_billsEntity>>& Ttb_pss_billsEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_billsEntity;
    // Unlike the drug tables, this one mixes rules by kind of column: dates and times, such as
    // bills_date and bills_check_time, use EmptyNull, the amount bills_money uses Typed, and the
    // remaining columns use Unchanged. A new column should take the rule of its kind, not that of
    // its neighbour.
    static const std::vector<visitrow::TField<E>> fields{
        {"bills_id", TRule::Unchanged, &E::bills_id},
        {"bills_no", TRule::Unchanged, &E::bills_no},
        {"bills_type", TRule::Unchanged, &E::bills_type},
        {"bills_date", TRule::EmptyNull, &E::bills_date},
        {"bills_delivery_date", TRule::EmptyNull, &E::bills_delivery_date},
        {"bills_check_status", TRule::Unchanged, &E::bills_check_status},
        {"bills_check_user", TRule::Unchanged, &E::bills_check_user},
        {"bills_check_time", TRule::EmptyNull, &E::bills_check_time},
        {"supplier_id", TRule::Unchanged, &E::supplier_id},
        {"supplier_name", TRule::Unchanged, &E::supplier_name},
        {"warehouse_id", TRule::Unchanged, &E::warehouse_id},
        {"warehouse_name", TRule::Unchanged, &E::warehouse_name},
        {"bills_money", TRule::Typed, &E::bills_money},
        {"bills_remark", TRule::Unchanged, &E::bills_remark},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    return fields;
}
