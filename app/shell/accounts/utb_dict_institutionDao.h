#pragma once
// Statements on tb_dict_institution, the institution with its licence
// pictures and the platform's verdicts on them.
#include <QList>
#include <QString>

class TAccountInfoEntity;
class TinstitutionDetail;
class TinstitutionCertificate;

class Ttb_dict_institutionDao {
public:
    // The first copy of an institution from the platform: writes its row and
    // the account's institution_status, in one transaction. 0 without writing
    // when the institution already has a row; negative on failure.
    int Saveinstitution(const TAccountInfoEntity& accountInfoEntity,
                        const TinstitutionDetail& institutionDetail,
                        const QList<TinstitutionCertificate>& institutionCertificateList);
};
