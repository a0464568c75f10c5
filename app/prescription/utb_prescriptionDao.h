#pragma once
// Platform prescriptions kept in the visit tables. Ttb_prescriptionDao keeps
// a platform prescription's header in step with charging and dispensing and
// removes imported rows; Ttb_prescriptionDetailDao answers the questions of
// the dispensing and return steps and marks returned lines.
//
// Every value is bound. A RecipeNoList ("'R1','R2'", as the charging and
// dispensing pages build it) is parsed strictly into its numbers, each bound;
// any other text is refused (empty result, ERROR line). tb_name is "temp"
// (the current visits) or "tb" (the history tables), nothing else. Every
// write joins a transaction the caller holds open (as a savepoint).
#include "uPrescriptionController.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace rxdao {
// The numbers of a RecipeNoList, or nothing when the text is not such a
// list (each number in single quotes, joined by ",").
std::optional<QStringList> ParseRecipeNoList(const QString& RecipeNoList);
}

class Ttb_prescriptionDao {
public:
    // Writes each head as a visit of its own (patient row, registration,
    // header; local_flag 3), replacing an earlier import of it. Sets each
    // head's patient_id. Not atomic: a repeat repairs a broken import.
    bool InsertToDb(TQueryPrescriptionRepList& PrescriptionRep);
    bool InsertToPatientInfo(TQueryPrescriptionRep& PrescriptionRep);
    bool InsertToRegInfo(const TQueryPrescriptionRep& PrescriptionRep);
    bool DeletePatientInfoByOutpatientNo(const QString& outpatient_no, const QString& IdNumber);
    bool DeleteForRegInfo(const QString& outpatient_no);
    bool DeleteForPrescriptionId(const QString& PrescriptionId);
    bool DeleteForRecipeNo(const QString& RecipeNo);
    bool DeleteByOutpatientNoAndRecipeNo(const QString& outpatientNo, const QString& RecipeNo);
    bool UpdatePayPrescription(const TPayPrescriptionReq& payPrescriptionReq);
    // The done marks: the header named by the request's prescriptionId and
    // its listed lines still issued and selected (a line stored without the
    // header's id, as the Western editor stores them, counts as the header's).
    // local_flag does not change what is written.
    bool UpdateDonePrescription(const TDonePrescriptionReq& DonePrescriptionReq, int local_flag, const QString& tb_name);
};

class Ttb_prescriptionDetailDao {
public:
    // Writes each item as a prescription line and rebuilds its
    // prescription's charge lines.
    bool InsertToDb(const TQueryPrescriptionItemList& PrescriptionItemListRep);
    // The charge lines of the prescription rebuilt from its lines, with new
    // receipt, invoice and visit numbers.
    bool InsertToCostDetail(const QString& recipe_no, const QString& outpatient_no, const QString& patient_id);
    bool DeleteForPrescriptionItemId(const QString& prescriptionItemId);
    // column: drug_unit_price, form_name, cost_name, metering_unit,
    // unit_metering or drug_repertory_id.
    QString QueryByDrugCode(const QString& drug_code, const QString& column);
    std::unique_ptr<QStringList> getInSelectRecipeNoList(const QString& RecipeNoList, const QString& tb_name);
    std::unique_ptr<QStringList> getInSelectRecipeNoListForTuiYao(const QString& RecipeNoList, const QString& tb_name);
    // Every line of the prescription as (header id, line id); a line without
    // a header id gets the id of its prescription number's header.
    std::unique_ptr<TDonePrescriptionReq> QueryInSelectDetail(const QString& recipe_no, const QString& tb_name);
    bool TuiYaoUpdateStatus(const QString& RecipeNoList, const QString& refund_drug_code,
                            const QString& refund_drug_name, const QString& tb_name);
};
