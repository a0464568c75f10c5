/*
 * Copies institution rows while sparing the status, and maps a licence kind to its verdict and
 * reason fields.
 */
#include "uInstitutionEntity.h"

void TInstitutionEntity::Assign(const TInstitutionEntity& source)
{
    // Saved around the plain copy, which would otherwise overwrite it.
    const int status = institution_status;
    *this = source;
    institution_status = status;
}

// The pointer leads into this object, so writing through it changes the field, and it must not
// outlive the object.
QString* TInstitutionEntity::Verdict(int kind)
{
    switch (kind) {
    case 1: return &business_license_isCertified;
    case 2: return &drug_run_licence_isCertified;
    case 3: return &gsp_isCertified;
    case 4: return &signet_isCertified;
    case 5: return &agency_practice_isCertified;
    default: return nullptr;
    }
}

// Must cover the same kinds as Verdict: the status query tests only Verdict's pointer before it
// writes through this one.
QString* TInstitutionEntity::Reason(int kind)
{
    switch (kind) {
    case 1: return &business_license_reason;
    case 2: return &drug_run_licence_reason;
    case 3: return &gsp_reason;
    case 4: return &signet_reason;
    case 5: return &agency_practice_reason;
    default: return nullptr;
    }
}
