/*
 * Plugs the institution, doctor and pharmacist services into the callbacks that the shell calls
 * later; installing them runs no query.
 */
#include "uAccountServices.h"

#include "uInstitutionService.h"
#include "uMainLifecycle.h"
#include "uPharmacistService.h"
#include "uRunConfigEntity.h"
#include "uSignInService.h"
#include "utb_dict_doctorService.h"

void InstallAccountServices()
{
    MainLifeSeams().UpdateInstitutionCertified = [] {
        // The institution code is read at each call, so a later change in RunConfig is picked up.
        InstitutionService().UpdateInstitutionCertified(RunConfig.InstitutionCode);
    };
    MainLifeSeams().UpdateDoctorCertified = [](const QString& UserId) {
        DictDoctorService().UpdateDoctorCertified(UserId);
    };
    SetDefaultPharmacistQuery([](const QString& institutionCode, TDefaultPharmacist& out) {
        const std::unique_ptr<TPharmacistEntity> p = PharmacistService().QueryDefaultPharmacist(institutionCode);
        // When no pharmacist is found, out stays untouched and false tells the caller so.
        if (!p)
            return false;
        out.name = p->pharmacist_name;
        out.code = p->pharmacist_id;
        out.signature_url = p->pharmacist_signature_url;
        out.card_no = p->pharmacist_card_no;
        return true;
    });
}
