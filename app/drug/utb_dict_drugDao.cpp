/*
 * Finds a drug by code in one statement, leaving it to the sort order to choose among rows that
 * share the code.
 */
#include "utb_dict_drugDao.h"

#include "uRunConfigEntity.h"

std::unique_ptr<Ttb_dict_drugEntity> Ttb_dict_drugDao::QueryDrugCodeToEntity(const QString& drug_code)
{
    if (drug_code.isEmpty()) return nullptr;
    // The operator <=> yields 1 or 0, never NULL, so a row whose is_usable is NULL simply ranks as
    // not usable. create_time and drug_id break the remaining ties, which keeps the choice stable
    // between calls.
    return visitrow::QueryOne(
        QStringLiteral("SELECT * FROM tb_dict_drug WHERE drug_code = ? "
                       "ORDER BY (institution_id <=> ? AND is_usable <=> 1) DESC, is_usable <=> 1 DESC, "
                       "institution_id <=> ? DESC, create_time, drug_id LIMIT 1"),
        {drug_code, RunConfig.InstitutionId, RunConfig.InstitutionId}, Ttb_dict_drugEntity::Fields());
}
