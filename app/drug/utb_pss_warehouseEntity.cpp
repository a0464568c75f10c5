/*
 * Supplies copying and the column table for a warehouse, with the times as the only values that
 * turn into NULL when empty.
 */
#include "utb_pss_warehouseEntity.h"

#include <stdexcept>

void Ttb_pss_warehouseEntity::Assign(const Ttb_pss_warehouseEntity* Source)
{
    // Must precede the assignment, which dereferences Source.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_warehouseEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_warehouseEntity>>& Ttb_pss_warehouseEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_warehouseEntity;
    // Built on first use and shared by later callers, who get it as const and so cannot alter the
    // column list for others.
    static const std::vector<visitrow::TField<E>> fields{
        {"warehouse_id", TRule::Unchanged, &E::warehouse_id},
        {"warehouse_no", TRule::Unchanged, &E::warehouse_no},
        {"warehouse_name", TRule::Unchanged, &E::warehouse_name},
        {"warehouse_remark", TRule::Unchanged, &E::warehouse_remark},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    return fields;
}
