#pragma once
// The institution's certification status on the platform and its collapse
// into the local state: RunConfig.InstitutionCertificationState ("0"
// certified, "1" not), the institution's verdicts and the signed-in login's
// institution_status.
#include "uInstitutionEntity.h"
#include "uRspMsg.h"
#include "utb_dict_institutionDao.h"

#include <memory>

using TInstitutionStatusReply = TRspMsg<std::unique_ptr<TInstitutionEntity>>;

class TInstitutionService {
public:
    // GET /institution/getInstitutionCertifiedStatus. None without an answer
    // or when the body is not a JSON object. A reply with data collapses the
    // verdicts into the entity's state (institution_code: the signed-in
    // one) and InstitutionCertificationState; data that cannot be read are
    // logged at ERROR and dropped, and nothing changes.
    std::unique_ptr<TInstitutionStatusReply> QueryInstitutionCertifiedStatusByCode(const QString& InstitutionCode);
    // The query and the local update; false for an empty code (no request),
    // without a reply, with a code other than 0 or without data, or when the
    // update failed. No new sign-in on this side.
    bool UpdateInstitutionCertified(const QString& InstitutionCode);

private:
    Ttb_dict_institutionDao FDao;
};

// The one process-wide instance.
TInstitutionService& InstitutionService();
