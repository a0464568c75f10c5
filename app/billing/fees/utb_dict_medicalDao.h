#pragma once
// Reads and writes of tb_dict_medical, one statement each; every write runs
// in a transaction of its own (a savepoint inside an open one) with its
// journal row.
#include "utb_dict_medicalEntity.h"

#include <memory>

class Ttb_dict_medicalDao {
public:
    // The row of that item_id; none when there is none or the query failed.
    static std::unique_ptr<Ttb_dict_medicalEntity> QueryByitem_id(const QString& item_id);
    // Rows deleted or -1.
    static int DeleteByitem_id(const QString& item_id);
    // Inserts the 19 columns (every one but update_time); rows written or -1.
    static int Add(const Ttb_dict_medicalEntity& AEntity);
    // Sets the 18 columns (every one but item_id and create_time) of the row
    // Aitem_id; rows matched or -1.
    static int Update(const Ttb_dict_medicalEntity& AEntity, const QString& Aitem_id);

    // A price as the fee items write and show it: the shortest decimal text
    // ("12.5", "1", "0.05").
    static QString PriceText(const TDecimal& price);
};
