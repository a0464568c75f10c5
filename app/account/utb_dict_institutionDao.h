#pragma once
// Statements on tb_dict_institution, the institution with its licence
// pictures and the platform's verdicts on them.
#include "uInstitutionEntity.h"

#include <QList>
#include <QString>

#include <memory>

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

    // The first row with this institution_code; none when there is none or
    // the query fails.
    std::unique_ptr<TInstitutionEntity> QueryByInstitutionCode(const QString& institution_code);
    // Stores a certification status: the five verdicts and reasons of the
    // rows with the entity's institution_code (as they come, empty ones
    // too) and institution_status of the signed-in login's operator row, in
    // one transaction with their journal rows. False when nothing is given
    // or a write failed.
    bool UpdateInstitutionCertifiedStatus(TInstitutionEntity* AInstitutionEntity);
};
