#pragma once
// Copies a platform account that signs in on this installation for the first
// time into the local tables: the operator row, its institution with the
// institution certificates, its doctor profile with the practitioner
// certificates and, for an account without institution or for the head of
// its institution, every right of the catalogue. A known account only has its
// usable flag refreshed.
#include "uSyncAccountInfoEntity.h"
#include "utb_dict_doctorDao.h"
#include "utb_dict_institutionDao.h"
#include "utb_dict_operatorDao.h"

#include <memory>

class TSyncAccountInfoService {
public:
    // accEmailorPhoneorAccount: the sign-in text as typed. False when the
    // account was known, a request or a save failed, or the account is not
    // the head of its institution; failures are only logged.
    bool SaveSyncAccountInfo(const QString& accEmailorPhoneorAccount);
    // Gives one right to one account (moved to the signed-in institution when
    // held under another); journaled.
    bool SaveOperatorPower(const QString& authname, const QString& user_id);

    // The five platform requests: a reply with code 0 and its data, or
    // nothing. A blank argument makes no request.
    std::unique_ptr<TLoginRsponse> queryObjectByCode(const QString& accEmailorPhoneorAccount);
    std::unique_ptr<TinstitutionDetailResponse> getInstitutionDetail(const QString& institutionId);
    std::unique_ptr<TinstitutionCertificateResponse> getSysInstitutionCertificateList(
        const QString& institutionId);
    std::unique_ptr<TDoctorRsponse> getDoctorDetail(const QString& doctorId);
    std::unique_ptr<TDoctorCertificateResponse> getSysDoctorCertificateList(const QString& doctorId);

private:
    bool saveSyncAccountInfo(const QString& text);

    Ttb_dict_operatorDao m_operatorDao;
    Ttb_dict_institutionDao m_institutionDao;
    Ttb_dict_doctorDao m_doctorDao;
};

// The process-wide instance.
TSyncAccountInfoService* SyncAccountInfoService();
