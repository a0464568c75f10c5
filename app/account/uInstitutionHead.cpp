/*
 * Looks up the institution's head in the local table and compares that login with the signed-in
 * user's; a missing row yields an empty name, which matches nobody.
 */
#include "uInstitutionHead.h"

#include "utb_dict_institutionDao.h"

#include "uRunConfigEntity.h"

QString InstitutionHeadLoginName()
{
    const std::unique_ptr<TInstitutionEntity> row =
        Ttb_dict_institutionDao().QueryByInstitutionCode(RunConfig.InstitutionCode.trimmed());
    return row ? row->legal_account : QString();
}

bool IsSignedInUserInstitutionHead()
{
    return IsInstitutionHead(InstitutionHeadLoginName(), RunConfig.NowDoctor_loginName);
}
