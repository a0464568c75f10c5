/*
 * Implements copying for a stock bill line and the table that ties each database column to a
 * member. The DAO hands this table to its generic row code, which can then read a line without
 * naming its columns one by one. A member left out of the table, as UnitList is, still travels
 * with Assign but has no column.
 */
#include "utb_pss_bills_detailEntity.h"

#include <stdexcept>

// Copies by whole-object assignment, so a member added to the class later is covered without a
// change here.
void Ttb_pss_bills_detailEntity::Assign(const Ttb_pss_bills_detailEntity* Source)
{
    // The check must come first, since the next statement dereferences Source; on a throw the
    // target keeps its old values.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_bills_detailEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_bills_detailEntity>>& Ttb_pss_bills_detailEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_bills_detailEntity;
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // returned reference. Each entry joins column name, write rule and member pointer: the
    // TDecimal members use Typed, the date and time texts EmptyNull, other texts Unchanged.
    static const std::vector<visitrow::TField<E>> fields{
        {"bills_detail_id", TRule::Unchanged, &E::bills_detail_id},
        {"bills_id", TRule::Unchanged, &E::bills_id},
        {"bills_no", TRule::Unchanged, &E::bills_no},
        {"item_orderno", TRule::Unchanged, &E::item_orderno},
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
        {"supplier_id", TRule::Unchanged, &E::supplier_id},
        {"supplier_name", TRule::Unchanged, &E::supplier_name},
        {"item_inventory_num", TRule::Typed, &E::item_inventory_num},
        {"item_inventory_id", TRule::Unchanged, &E::item_inventory_id},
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
