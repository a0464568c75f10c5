#pragma once
// Statements on tb_dict_doctor, the practitioner's certificate pictures with
// the platform's verdicts, and on the practitioner columns of the operator row.
#include <QList>
#include <QString>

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
};
