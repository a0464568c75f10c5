/*
 * Passes the default pharmacist lookup straight to the DAO through one shared service, created on
 * first use.
 */
#include "uPharmacistService.h"

std::unique_ptr<TPharmacistEntity> TPharmacistService::QueryDefaultPharmacist(const QString& institution_code)
{
    return FDao.QueryDefaultPharmacist(institution_code);
}

TPharmacistService& PharmacistService()
{
    static TPharmacistService service;
    return service;
}
