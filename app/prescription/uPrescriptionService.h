#pragma once
// The one place through which the charging and dispensing pages mark
// prescriptions dispensed or returned. A platform prescription (local_flag 3)
// is reported to the platform first and marked locally only when the
// platform accepted; returns are recorded locally only.
//
// Platform requests are refused while the calling thread holds a transaction
// open, so a dispensing caller sends the report first (DonePrescription), then
// commits the local marks (UpdateDoneLocal) with its stock decrease in one
// transaction of its own.
#include "uPrescriptionController.h"
#include "utb_prescriptionDao.h"

#include <memory>

class TPrescriptionService {
public:
    TPrescriptionService();
    ~TPrescriptionService();
    TPrescriptionService(const TPrescriptionService&) = delete;
    TPrescriptionService& operator=(const TPrescriptionService&) = delete;

    // LocalFlag 3: the report first (false, nothing changed, when refused);
    // then the local marks.
    bool donePrescriptionUpdateStatus(const TDonePrescriptionReq& DonePrescriptionReq, int LocalFlag,
                                      const QString& tb_name);
    // The local half of donePrescriptionUpdateStatus alone.
    bool UpdateDoneLocal(const TDonePrescriptionReq& DonePrescriptionReq, int LocalFlag, const QString& tb_name);
    std::unique_ptr<TDonePrescriptionReq> QueryInSelectDetail(const QString& recipe_no, const QString& tb_name);
    bool TuiYaoUpdateStatus(const QString& RecipeNoList, const QString& refund_drug_code,
                            const QString& refund_drug_name, const QString& tb_name);
    // The dispensing report to the platform; true when its code is "0".
    bool DonePrescription(const TDonePrescriptionReq& DonePrescriptionReq);

private:
    std::unique_ptr<Ttb_prescriptionDao> m_dao;
    std::unique_ptr<Ttb_prescriptionDetailDao> m_detailDao;
};

// The process-wide instance (created at start, freed at exit).
extern TPrescriptionService* const PrescriptionService;
