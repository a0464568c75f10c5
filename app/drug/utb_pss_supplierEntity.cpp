/*
 * Supplies copying and the column table for a supplier. Apart from the create and update times,
 * which become NULL when empty, the columns are texts written under the Unchanged rule.
 */
#include "utb_pss_supplierEntity.h"

#include <stdexcept>

void Ttb_pss_supplierEntity::Assign(const Ttb_pss_supplierEntity* Source)
{
    // Refuses a null Source before the copy begins, so the existing values survive the exception.
    if (!Source) throw std::invalid_argument("Cannot assign nothing to a Ttb_pss_supplierEntity");
    *this = *Source;
}

const std::vector<visitrow::TField<Ttb_pss_supplierEntity>>& Ttb_pss_supplierEntity::Fields()
{
    using visitrow::TRule;
    using E = Ttb_pss_supplierEntity;
    // Initialized once, on the first call, and constant from then on, so the reference stays valid
    // for the rest of the program. A new supplier column needs a member in the class and an entry
    // here; with the member alone, Assign would copy it but the table would not know it.
    static const std::vector<visitrow::TField<E>> fields{
        {"supplier_id", TRule::Unchanged, &E::supplier_id},
        {"supplier_no", TRule::Unchanged, &E::supplier_no},
        {"supplier_name", TRule::Unchanged, &E::supplier_name},
        {"supplier_address", TRule::Unchanged, &E::supplier_address},
        {"supplier_phone", TRule::Unchanged, &E::supplier_phone},
        {"supplier_linkman", TRule::Unchanged, &E::supplier_linkman},
        {"supplier_mail", TRule::Unchanged, &E::supplier_mail},
        {"supplier_bank_name", TRule::Unchanged, &E::supplier_bank_name},
        {"supplier_bank_account", TRule::Unchanged, &E::supplier_bank_account},
        {"supplier_wechat", TRule::Unchanged, &E::supplier_wechat},
        {"supplier_alipay", TRule::Unchanged, &E::supplier_alipay},
        {"supplier_remark", TRule::Unchanged, &E::supplier_remark},
        {"create_time", TRule::EmptyNull, &E::create_time},
        {"create_user", TRule::Unchanged, &E::create_user},
        {"update_time", TRule::EmptyNull, &E::update_time},
        {"update_user", TRule::Unchanged, &E::update_user},
        {"institution_id", TRule::Unchanged, &E::institution_id},
    };
    return fields;
}
