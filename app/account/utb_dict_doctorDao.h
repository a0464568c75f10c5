#pragma once
// Statements on tb_dict_doctor, the practitioner's certificate pictures with
// the platform's verdicts, and on the practitioner columns of the operator row.
#include "utb_dict_doctorEntity.h"

#include <QList>
#include <QString>

#include <memory>

class TAccountInfoEntity;
class TDoctorData;
class TDoctorCertificate;

class Ttb_dict_doctorDao {
public:
    // Writes the practitioner profile into the account's operator row.
    // Rows affected, negative on failure.
    int SaveDoctor(const TDoctorData& doctorData, const TAccountInfoEntity& AccountInfoEntity);
    // The first copy of a practitioner's certificates: the tb_dict_doctor row
    // and the profile of the operator row, in one transaction. 0 without
    // writing when the doctor already has a row; negative on failure.
    int SaveDoctor(const TDoctorData& doctorData, const TAccountInfoEntity& AccountInfoEntity,
                   const QList<TDoctorCertificate>& doctorCertificateList);

    // The first row of this user_id (every column but institution_id); none
    // when there is none or the query fails.
    std::unique_ptr<Ttb_dict_doctorEntity> QueryByUserId(const QString& AUserId);
    // Stores a certification status: the row's time, state, six verdicts
    // (an empty one as "1") and reasons, and the operator row's job_level
    // (the name of RunConfig.Doctor_expertLevel in the title dictionary) and
    // doctor_status; both rows of this user_id in the signed-in institution,
    // in one transaction with their journal rows. False when nothing is
    // given or a write failed.
    bool UpdateDoctorCertifiedStatus(Ttb_dict_doctorEntity* entity);

private:
    // dict_name of the first usable doctor title (YSZCDM) with this code;
    // empty when there is none.
    void GetDoctorTitleName(const QString& code, QString& name);
};
