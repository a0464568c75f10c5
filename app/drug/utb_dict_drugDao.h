#pragma once
// A read-only lookup of a drug by its code, for the end record of an online
// consultation (which reads type_name).
#include "utb_dict_drugEntity.h"

#include <QString>

#include <memory>

class Ttb_dict_drugDao {
public:
    Ttb_dict_drugDao() = delete;
    // The drug with that code, or none (an empty code without a statement,
    // no row, a failed query). A code held more than once gives the
    // signed-in institution's usable row first, then any usable row, then
    // the signed-in institution's, then any other.
    static std::unique_ptr<Ttb_dict_drugEntity> QueryDrugCodeToEntity(const QString& drug_code);
};
