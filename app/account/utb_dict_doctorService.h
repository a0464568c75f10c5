#pragma once
// The practitioner's certification status on the platform and its collapse
// into the local state: RunConfig.DoctorCertificationState ("0" certified,
// "1" not) and the practitioner's certificate row.
#include "uRspMsg.h"
#include "utb_dict_doctorDao.h"
#include "utb_dict_doctorEntity.h"

#include <memory>

using TDoctorStatusReply = TRspMsg<std::unique_ptr<Ttb_dict_doctorEntity>>;

class Ttb_dict_doctorService {
public:
    // GET /doctor/getDoctorCertifiedStatus for the account. None for an
    // empty id (no request), no answer or a body that is not a JSON object.
    // A reply with data sets RunConfig.Doctor_expertLevel and collapses the
    // verdicts into the entity's state and DoctorCertificationState; mark is
    // 2 when that state went from "1" to "0", else 1. Data that cannot be
    // read are logged at ERROR and dropped, and nothing changes.
    std::unique_ptr<TDoctorStatusReply> QueryDoctorCertifiedStatusByCode(const QString& AUserId, int& mark);
    // The query, a new sign-in when the practitioner has just become
    // certified, and the local update. False for an empty id, without a
    // reply, with a code other than 0 or without data, or when the update
    // failed.
    bool UpdateDoctorCertified(const QString& AUserId);

private:
    Ttb_dict_doctorDao FDao;
};

// The one process-wide instance.
Ttb_dict_doctorService& DictDoctorService();
