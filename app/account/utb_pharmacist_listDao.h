#pragma once
// Reading tb_pharmacist_list. Pharmacists are not edited by this program.
#include "uPharmacistEntity.h"

#include <memory>

class Ttb_pharmacist_listDao {
public:
    // The default pharmacist (pharmacist_default 1) of this institution code,
    // institution_id left empty; none when there is none or the query fails.
    // Of several defaults the one with the lowest pharmacist_id, so that every
    // workstation takes the same.
    std::unique_ptr<TPharmacistEntity> QueryDefaultPharmacist(const QString& institution_code);
};
