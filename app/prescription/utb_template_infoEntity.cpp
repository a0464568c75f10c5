/*
 * Copies a template row and maps each column name to its member, so that generic helpers can read
 * and write rows without knowing the class.
 */
#include "utb_template_infoEntity.h"

#include <stdexcept>

void Ttb_template_infoEntity::Assign(const Ttb_template_infoEntity* Source)
{
    // The check comes before the copy, so a failed call leaves the target as it was.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_template_infoEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_template_infoEntity>>& Ttb_template_infoEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_template_infoEntity;
    // Built on the first call and shared afterwards. A member added to the class is copied by
    // Assign at once, but Add and Update write it only when it has an entry here too.
    static const std::vector<visitrow::TField<E>> fields{
        {"template_id", TRule::Unchanged, &E::template_id},
        {"template_name", TRule::Unchanged, &E::template_name},
        {"py_code", TRule::Unchanged, &E::py_code},
        {"wb_code", TRule::Unchanged, &E::wb_code},
        {"template_type", TRule::Unchanged, &E::template_type},
        {"template_property", TRule::Unchanged, &E::template_property},
        {"user_id", TRule::Unchanged, &E::user_id},
        {"template_content", TRule::Unchanged, &E::template_content},
        {"create_time", TRule::Typed, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::Typed, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    return fields;
}
