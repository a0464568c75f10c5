/*
 * Passes dispensing and return marks to two data access objects owned by one static service
 * object, and posts the dispensing report through the platform controller. The combined call runs
 * report, reply check and local write in that order, stopping at the first failure. Its two halves
 * can also be called separately, because the post comes back empty while the thread has a
 * transaction open, whereas the local write may belong to one.
 */
#include "uPrescriptionService.h"

#include <QJsonDocument>

namespace {
TPrescriptionService g_service;
}

TPrescriptionService* const PrescriptionService = &g_service;

TPrescriptionService::TPrescriptionService()
    : m_dao(std::make_unique<Ttb_prescriptionDao>()), m_detailDao(std::make_unique<Ttb_prescriptionDetailDao>())
{
}

TPrescriptionService::~TPrescriptionService() = default;

bool TPrescriptionService::donePrescriptionUpdateStatus(const TDonePrescriptionReq& DonePrescriptionReq, int LocalFlag,
                                                        const QString& tb_name)
{
    // The && means a flag other than 3 sends nothing, and the local write alone decides the
    // result.
    if (LocalFlag == 3 && !DonePrescription(DonePrescriptionReq)) return false;
    return UpdateDoneLocal(DonePrescriptionReq, LocalFlag, tb_name);
}

bool TPrescriptionService::UpdateDoneLocal(const TDonePrescriptionReq& DonePrescriptionReq, int LocalFlag,
                                           const QString& tb_name)
{
    return m_dao->UpdateDonePrescription(DonePrescriptionReq, LocalFlag, tb_name);
}

std::unique_ptr<TDonePrescriptionReq> TPrescriptionService::QueryInSelectDetail(const QString& recipe_no,
                                                                               const QString& tb_name)
{
    return m_detailDao->QueryInSelectDetail(recipe_no, tb_name);
}

bool TPrescriptionService::TuiYaoUpdateStatus(const QString& RecipeNoList, const QString& refund_drug_code,
                                              const QString& refund_drug_name, const QString& tb_name)
{
    return m_detailDao->TuiYaoUpdateStatus(RecipeNoList, refund_drug_code, refund_drug_name, tb_name);
}

bool TPrescriptionService::DonePrescription(const TDonePrescriptionReq& DonePrescriptionReq)
{
    const QString reply = TPrescriptionController::Post(QStringLiteral("DonePrescription"),
                                                        QStringLiteral("/prescription/donePrescription"),
                                                        DonePrescriptionReq.toJson());
    // An empty reply covers both a post refused because of an open transaction and a request that
    // got no answer.
    if (reply.isEmpty()) return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &err);
    // Malformed text and non-object JSON fail here, so "[]" is rejected and {"code":"0"} goes on
    // to the code check.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    return TPrescriptionController::ReplyOk(doc.object());
}
