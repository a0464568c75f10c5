/*
 * Copies a whole journal row by plain assignment, after a null check.
 */
#include "utb_current_listEntity.h"

#include <stdexcept>

void Ttb_current_listEntity::Assign(const Ttb_current_listEntity* Source)
{
    if (!Source)
        throw std::invalid_argument("Cannot assign nothing to a Ttb_current_listEntity");
    *this = *Source;
}
