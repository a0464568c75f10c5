#pragma once
// Stores stock bills and stock-takes for the bill editors and for the
// overflow and loss bills of a stock-take audit. No state: every operation
// uses the data-access objects and returns. Lists passed in belong to the
// caller. Each operation runs in one level of its own (a transaction, or a
// savepoint inside the caller's), so a failure part-way leaves nothing.
#include "utb_pss_billsEntity.h"
#include "utb_pss_bills_detailEntity.h"
#include "utb_pss_checkbillsEntity.h"
#include "utb_pss_checkbills_detailEntity.h"

#include <QString>

#include <memory>
#include <vector>

using TBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_bills_detailEntity>>;
using TCheckBillsDetailList = std::vector<std::unique_ptr<Ttb_pss_checkbills_detailEntity>>;

class TBillsEditController {
public:
    // Head and lines as the caller filled them; true when every insert
    // stored its row.
    bool SaveBillsAndDetail(const Ttb_pss_billsEntity& ABillsEntity, const TBillsDetailList& ABillsDetailListEntity);
    // The head by bills_id; each line updated when a row of its id exists,
    // otherwise inserted.
    bool UpdateBillsAndDetail(const Ttb_pss_billsEntity& ABillsEntity, const TBillsDetailList& ABillsDetailListEntity);
    // True when the delete statement did not fail.
    bool DeleteDetailRecord(const QString& Abills_detail_id);
};
