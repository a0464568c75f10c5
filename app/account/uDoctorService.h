#pragma once
// The platform's doctor record of a login, and its profile written into the
// local account row.
#include "uDoctorEntity.h"
#include "uRspMsg.h"
#include "utb_dict_operatorDao.h"

#include <memory>

using TDoctorReply = TRspMsg<std::unique_ptr<TDoctorEntity>>;

class TDoctorService {
public:
    // GET /doctor/queryObjectByCode (doctorAccount, doctorCard, doctorId).
    // Replies as TAccountService::queryObjectByCode; a doctor without a
    // "priceItemList" array gives a reply without data.
    std::unique_ptr<TDoctorReply> queryObjectByCode(const QString& doctorAccount, const QString& doctorCard,
                                                    const QString& doctorId);
    // False at once (no request) when no local row has login_name =
    // doctorAccount; otherwise queries the doctor and, when the reply is ok
    // and carries one, writes its profile into that row of the signed-in
    // institution: the write's result.
    bool UpdateData(const QString& doctorAccount, const QString& doctorCard, const QString& doctorId);

private:
    Ttb_dict_operatorDao FDao;
};

// The one process-wide instance.
TDoctorService& DoctorService();
