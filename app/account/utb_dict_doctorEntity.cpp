/*
 * Maps a platform certificate kind to the entity field that holds its verdict or reason, so
 * callers can loop over kinds. The returned pointers refer into the entity and are valid only
 * while it lives.
 */
#include "utb_dict_doctorEntity.h"

QString* Ttb_dict_doctorEntity::Verdict(int kind)
{
    switch (kind) {
    case 1: return &idcard_front_isCertified;
    case 2: return &idcard_rear_isCertified;
    case 3: return &doctor_License_isCertified;
    case 4: return &doctor_Certificate_isCertified;
    case 5: return &tech_Certificate_isCertified;
    case 6: return &user_signature_isCertified;
    default: return nullptr;
    }
}

// Needs the same kind order as Verdict, since the service tests only Verdict for null before using
// Reason.
QString* Ttb_dict_doctorEntity::Reason(int kind)
{
    switch (kind) {
    case 1: return &idcard_front_reason;
    case 2: return &idcard_rear_reason;
    case 3: return &doctor_License_reason;
    case 4: return &doctor_Certificate_reason;
    case 5: return &tech_Certificate_reason;
    case 6: return &user_signature_reason;
    default: return nullptr;
    }
}
