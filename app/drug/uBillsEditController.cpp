#include "uBillsEditController.h"

#include "uILogger.h"
#include "utb_pss_billsDao.h"
#include "utb_pss_bills_detailDao.h"

#include <stdexcept>

namespace {

const QString kSaveError = QStringLiteral("SaveBillsAndDetail Error:");

template <class F>
bool inOneLevel(F work)
{
    try {
        TDbTransaction tr;
        if (!tr.Active()) throw std::runtime_error(tr.ErrorText().toStdString());
        if (!work()) return false;
        if (!tr.Commit()) throw std::runtime_error(tr.ErrorText().toStdString());
        return true;
    } catch (const std::exception& ex) {
        Logger()->Error(kSaveError + QString::fromUtf8(ex.what()));
        return false;
    }
}

} // namespace

bool TBillsEditController::SaveBillsAndDetail(const Ttb_pss_billsEntity& head, const TBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_billsDao::Add(head) < 0) return false;
        for (const auto& l : lines)
            if (Ttb_pss_bills_detailDao::Add(*l) < 0) return false;
        return true;
    });
}

bool TBillsEditController::UpdateBillsAndDetail(const Ttb_pss_billsEntity& head, const TBillsDetailList& lines)
{
    return inOneLevel([&] {
        if (Ttb_pss_billsDao::Update(head, head.bills_id) < 0) return false;
        for (const auto& l : lines) {
            const bool exists = !Ttb_pss_bills_detailDao::QueryColumnBybills_detail_id(l->bills_detail_id,
                                                                                       QStringLiteral("item_name"))
                                     .trimmed()
                                     .isEmpty();
            const int n = exists ? Ttb_pss_bills_detailDao::Update(*l, l->bills_detail_id)
                                 : Ttb_pss_bills_detailDao::Add(*l);
            if (n < 0) return false;
        }
        return true;
    });
}

bool TBillsEditController::DeleteDetailRecord(const QString& Abills_detail_id)
{
    return Ttb_pss_bills_detailDao::DeleteBybills_detail_id(Abills_detail_id) >= 0;
}
