/*
 * Supplies copying and the column table for one line of a stock-take. Beside the columns it shares
 * with a bill line, the table carries the counted quantity and the variances in number and money.
 * The DAO passes it on for reading whole lines and for checking a requested column name.
 */
#include "utb_pss_checkbills_detailEntity.h"

#include <stdexcept>

// Member-wise assignment takes over the ids and the create and update stamps too, so a copy meant
// as a new line needs its own checkbills_detail_id.
void Ttb_pss_checkbills_detailEntity::Assign(const Ttb_pss_checkbills_detailEntity* Source)
{
    // Throws before anything is copied, so the target is never left half changed.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_checkbills_detailEntity");
    *this = *Source;
}

// Returns a reference to one shared constant list; no call copies it.
const std::vector<visitrow::TField<Ttb_pss_checkbills_detailEntity>>& Ttb_pss_checkbills_detailEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_checkbills_detailEntity;
    // The name and the member pointer in an entry must agree: two text members swapped by mistake
    // would still compile and would put values in the wrong columns. The variances are plain Typed
    // columns, stored as the entity holds them and not worked out here from item_num and
    // item_checknum.
    static const std::vector<visitrow::TField<E>> fields{
        {"checkbills_detail_id", TRule::Unchanged, &E::checkbills_detail_id},
        {"checkbills_id", TRule::Unchanged, &E::checkbills_id},
        {"checkbills_no", TRule::Unchanged, &E::checkbills_no},
        {"item_orderno", TRule::Unchanged, &E::item_orderno},
        {"item_no", TRule::Unchanged, &E::item_no},
        {"item_specification", TRule::Unchanged, &E::item_specification},
        {"item_name", TRule::Unchanged, &E::item_name},
        {"item_manufacture", TRule::Unchanged, &E::item_manufacture},
        {"item_num", TRule::Typed, &E::item_num},
        {"item_price", TRule::Typed, &E::item_price},
        {"item_unit", TRule::Unchanged, &E::item_unit},
        {"item_cost", TRule::Typed, &E::item_cost},
        {"item_money", TRule::Typed, &E::item_money},
        {"item_batchno", TRule::Unchanged, &E::item_batchno},
        {"item_indate", TRule::EmptyNull, &E::item_indate},
        {"item_checknum", TRule::Typed, &E::item_checknum},
        {"item_variance_num", TRule::Typed, &E::item_variance_num},
        {"item_variance_money", TRule::Typed, &E::item_variance_money},
        {"item_pack_unit", TRule::Unchanged, &E::item_pack_unit},
        {"item_preparation_unit", TRule::Unchanged, &E::item_preparation_unit},
        {"supplier_id", TRule::Unchanged, &E::supplier_id},
        {"supplier_name", TRule::Unchanged, &E::supplier_name},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"item_id", TRule::Unchanged, &E::item_id},
    };
    return fields;
}
