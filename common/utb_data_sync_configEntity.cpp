#include "utb_data_sync_configEntity.h"

#include <stdexcept>

void Ttb_data_sync_configEntity::Assign(const Ttb_data_sync_configEntity* Source)
{
    if (!Source)
        throw std::invalid_argument("Cannot assign nothing to a Ttb_data_sync_configEntity");
    *this = *Source;
}
