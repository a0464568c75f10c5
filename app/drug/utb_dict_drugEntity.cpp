/*
 * Copies a drug row held as texts and maps its columns to members. Since each member is a QString,
 * flags such as is_usable included, the compiler's own assignment copies the whole record and no
 * walk over the table is needed, as it is in TTbDictDrug. Ttb_dict_drugDao passes the table to
 * QueryOne, which returns the filled record.
 */
#include "utb_dict_drugEntity.h"

#include <stdexcept>

void Ttb_dict_drugEntity::Assign(const Ttb_dict_drugEntity* Source)
{
    // Tested before the next line dereferences the pointer; the record is unchanged when this
    // throws. Assigning a record to itself needs no test, because QString assignment allows it.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_dict_drugEntity");
    *this = *Source;
}

// Built on the first call and then shared, so callers may hold the reference for the rest of the
// run.
const std::vector<visitrow::TField<Ttb_dict_drugEntity>>& Ttb_dict_drugEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_dict_drugEntity;
    // The lookup selects every column, but this table covers only part of them: retail_price, for
    // example, is mapped in TTbDictDrug and has no member here. A reader that needs another column
    // must add both the member and its entry.
    static const std::vector<visitrow::TField<E>> fields{
        {"alias_py_code", TRule::Unchanged, &E::alias_py_code},
        {"alias_wb_code", TRule::Unchanged, &E::alias_wb_code},
        {"antibiotic_level", TRule::Unchanged, &E::antibiotic_level},
        {"approval_number", TRule::Unchanged, &E::approval_number},
        {"carry_out_unit", TRule::Unchanged, &E::carry_out_unit},
        {"cost_code", TRule::Unchanged, &E::cost_code},
        {"cost_name", TRule::Unchanged, &E::cost_name},
        {"create_time", TRule::Unchanged, &E::create_time},
        {"drug_alias", TRule::Unchanged, &E::drug_alias},
        {"drug_code", TRule::Unchanged, &E::drug_code},
        {"drug_id", TRule::Unchanged, &E::drug_id},
        {"drug_manufacture", TRule::Unchanged, &E::drug_manufacture},
        {"drug_method", TRule::Unchanged, &E::drug_method},
        {"drug_name", TRule::Unchanged, &E::drug_name},
        {"form_code", TRule::Unchanged, &E::form_code},
        {"form_name", TRule::Unchanged, &E::form_name},
        {"frequency_name", TRule::Unchanged, &E::frequency_name},
        {"front_image", TRule::Unchanged, &E::front_image},
        {"institution_code", TRule::Unchanged, &E::institution_code},
        {"institution_id", TRule::Unchanged, &E::institution_id},
        {"is_edit", TRule::Unchanged, &E::is_edit},
        {"is_precious", TRule::Unchanged, &E::is_precious},
        {"is_prescription", TRule::Unchanged, &E::is_prescription},
        {"is_usable", TRule::Unchanged, &E::is_usable},
        {"level_code", TRule::Unchanged, &E::level_code},
        {"level_name", TRule::Unchanged, &E::level_name},
        {"metering_unit", TRule::Unchanged, &E::metering_unit},
        {"pharmacy_unit", TRule::Unchanged, &E::pharmacy_unit},
        {"py_code", TRule::Unchanged, &E::py_code},
        {"rear_image", TRule::Unchanged, &E::rear_image},
        {"specification", TRule::Unchanged, &E::specification},
        {"ts_type", TRule::Unchanged, &E::ts_type},
        {"type_code", TRule::Unchanged, &E::type_code},
        {"type_name", TRule::Unchanged, &E::type_name},
        {"unit_metering", TRule::Unchanged, &E::unit_metering},
        {"update_time", TRule::Unchanged, &E::update_time},
        {"wb_code", TRule::Unchanged, &E::wb_code},
    };
    return fields;
}
