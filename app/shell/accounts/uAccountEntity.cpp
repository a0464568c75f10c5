/*
 * Copies one account entity into another by whole-object assignment, throwing on a null source
 * before the target is touched.
 */
#include "uAccountEntity.h"

#include <stdexcept>

void TAccountEntity::Assign(const TAccountEntity* source)
{
    if (!source)
        throw std::invalid_argument("Cannot assign a nil to a TAccountEntity");
    *this = *source;
}
