#pragma once
// The default pharmacist of an institution, read at sign-in for the
// prescriptions written afterwards.
#include "utb_pharmacist_listDao.h"

class TPharmacistService {
public:
    // A new entity owned by the caller; none without a default pharmacist.
    std::unique_ptr<TPharmacistEntity> QueryDefaultPharmacist(const QString& institution_code);

private:
    Ttb_pharmacist_listDao FDao;
};

// The one process-wide instance.
TPharmacistService& PharmacistService();
