/*
 * Supplies copying and the column table for a stock row. The DAO uses the table when it reads a
 * single named column, but its quantity updates list their columns by hand, so a new column that
 * they should set has to be added there as well.
 */
#include "utb_pss_inventoryEntity.h"

#include <stdexcept>

// Copies inventory_id along with the rest, so the copy refers to the same stock row until it is
// given another id.
void Ttb_pss_inventoryEntity::Assign(const Ttb_pss_inventoryEntity* Source)
{
    // Guards the dereference below and leaves the target as it was.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_inventoryEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_inventoryEntity>>& Ttb_pss_inventoryEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_inventoryEntity;
    // Created on the first call and reused afterwards. item_warning_num is a TDecimal and goes
    // under Typed, whereas item_warning_days is held as text and goes under Unchanged; the rule
    // has to suit the member's type.
    static const std::vector<visitrow::TField<E>> fields{
        {"inventory_id", TRule::Unchanged, &E::inventory_id},
        {"warehouse_id", TRule::Unchanged, &E::warehouse_id},
        {"warehouse_name", TRule::Unchanged, &E::warehouse_name},
        {"supplier_id", TRule::Unchanged, &E::supplier_id},
        {"supplier_name", TRule::Unchanged, &E::supplier_name},
        {"item_no", TRule::Unchanged, &E::item_no},
        {"item_name", TRule::Unchanged, &E::item_name},
        {"item_specification", TRule::Unchanged, &E::item_specification},
        {"item_manufacture", TRule::Unchanged, &E::item_manufacture},
        {"item_num", TRule::Typed, &E::item_num},
        {"item_price", TRule::Typed, &E::item_price},
        {"item_unit", TRule::Unchanged, &E::item_unit},
        {"item_cost", TRule::Typed, &E::item_cost},
        {"item_money", TRule::Typed, &E::item_money},
        {"item_batchno", TRule::Unchanged, &E::item_batchno},
        {"item_indate", TRule::EmptyNull, &E::item_indate},
        {"item_warning_num", TRule::Typed, &E::item_warning_num},
        {"item_warning_days", TRule::Unchanged, &E::item_warning_days},
        {"item_pack_unit", TRule::Unchanged, &E::item_pack_unit},
        {"item_preparation_unit", TRule::Unchanged, &E::item_preparation_unit},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"item_id", TRule::Unchanged, &E::item_id},
    };
    return fields;
}
