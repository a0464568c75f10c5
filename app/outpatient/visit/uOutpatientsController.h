#pragma once
// The data work of the visit form (TfrmOutpatients): a returning patient's
// newest stored data and the visit's case history into the form, the save of
// the visit's patient row, registration row, case history and diagnosis, the
// readiness of a visit for prescriptions, fee items and charging, the kind of
// a prescription and the visit's fee-item list. Class-level operations, no
// state.
//
// A save is one transaction (SaveVisit): the patient row, the registration
// and the case history with its diagnosis are written together or not at
// all. The single writes join a transaction the caller holds open on the
// work connection as savepoints. The patient part is the registration
// controller's: the same newest-row query and the same patient row (with the
// contact person the visit form adds).
#include "uClincRegController.h"
#include "uTemplateContent.h"
#include "uDecimal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <utility>

class TfrmOutpatients;
class TQuery;

// The eleven texts of the case-history page, as the case history stores
// them: the content of a case-history template has the same members
// (diagnose_encry the main diagnosis, dispose_enry the other diagnoses,
// treatment_plan_encry the plan that is hidden on the page).
using TCaseHistoryInput = TCaseHistoryTemplateEntity;

// Everything one save of the visit writes.
struct TVisitSave {
    TRegPatientInput patient;
    TCaseHistoryInput caseHistory;
};

class TOutpatientsController {
public:
    TOutpatientsController() = delete;

    // The registration controller's query: the newest patient row of the
    // identity number in both visit table sets (narrowed to AbasicInfoId when
    // given); none for an empty number, no row or a failed query.
    static std::unique_ptr<Ttemp_clinic_basic_infoEntity> QueryNewestBasicInfo(const QString& AidNumber,
                                                                               const QString& AbasicInfoId);

    // Fills the form's header (and its contact person) from the newest stored
    // patient row of the identity number and, when the form's Tag is 1, its
    // case-history page from the visit's case history (the hidden treatment
    // plan included, so that a save keeps it); then the amounts are refreshed. False, the form
    // unchanged, without a stored patient; false after the header was filled
    // when Tag is 1 and the visit has no case history.
    static bool LoadOutpatientsData(TfrmOutpatients* AForm, const QString& AidNumber, const QString& AOutpatientNo,
                                    const QString& AbasicInfoId);

    // The visit's patient row: the registration controller's write (an
    // update of the row AbasicInfoId when it exists, else a new row with a
    // new BR number and identifier, stored into ids). Rows written or -1
    // (also when no patient number could be drawn).
    static int SavePatientInfo(const TRegPatientInput& APatient, TRegVisitIds* ids, const QString& AbasicInfoId,
                               bool UseTrans);

    // The visit's registration: a stored one becomes seen (clinic_state 1,
    // accept_doctor the signed-in user's name, update time now; its money
    // untouched); without one a quick visit's registration is written
    // (reg_tag 1, seen, paid, no fee). False when the count, the load or the
    // write failed.
    static bool ClinicRegistration(const QString& AOutpatientNo, int Alocal_flag, bool UseTrans,
                                   const QString& APatientId);

    // The visit's case history (a new one gets a BA number; none drawn, -1
    // and nothing written) and its diagnosis row: the main diagnosis's code
    // is looked up among the shared and the institution's own Western rows of
    // tb_dict_icd; a first row is written only with a code found, a stored
    // row always takes the text and the code (empty when none). 0, or -1 when
    // a write, a count or a load failed.
    static int SaveCaseHistory(const TCaseHistoryInput& ACase, const QString& AOutpatientNo, int Alocal_flag,
                               bool UseTrans, const QString& APatientId);

    // The whole save in one transaction: patient row, registration, case
    // history and diagnosis. False when any failed or the outpatient number
    // is empty: then nothing of it is stored (ids may carry identifiers of
    // rows rolled back; the next save looks them up and writes new ones).
    static bool SaveVisit(const TVisitSave& ASave, TRegVisitIds* ids);

    // A case history with that outpatient number and patient number (both
    // trimmed) is stored.
    static bool ExistCaseHistory(const QString& AOutpatientNo, const QString& APatientId);

    // Whether the visit may get prescriptions, fee items or a charge: the
    // header's identity number, name and phone number, and a saved case
    // history with a complaint and a diagnosis. False with the message to
    // show.
    static bool NotOrYes(TfrmOutpatients* AForm, QString& ErrMsg);

    // The prescription has a herbal line (drug_type "中草药") in the current
    // (AHisFlag 0) or the history (1) lines. False for an empty number
    // (without a query), another flag, or a failed query.
    static bool IsChineseRecipe(const QString& ARecipeNo, int AHisFlag);

    // Opens AQryList on the visit's usable fee items (its charge lines with
    // recipe_no "0", every column, and item_code and item_name as item_name2
    // of their catalogue item): show type 1 lab tests ("化验费"), 2
    // examinations ("检查费"), 3 the other fees (none of the drug, lab and
    // examination cost types), anything else every fee item. Rows listed, or
    // -1 when the query failed.
    static int LoadDataList(int AShowType, const QString& AOutpatientNo, TQuery* AQryList);

    // The visit's prescription numbers, newest first: the headers of the
    // shared ("0") or the signed-in institution, and of the signed-in doctor
    // unless the user is the institution head. Empty when the query failed.
    static QStringList RecipeNumbers(const QString& AOutpatientNo);
    // Opens AQry on every column of the lines of one of those prescriptions
    // (the same rule on its header), in the order they were written. False
    // when the query failed.
    static bool LoadRecipeLines(const QString& AOutpatientNo, const QString& ARecipeNo, TQuery* AQry);
    // Whether the prescription may still be changed or deleted: none of its
    // charge lines is paid. A failed query counts as paid (nothing changes).
    static bool RecipeIsPaid(const QString& ARecipeNo);
    // Deletes the prescription's lines, header and charge lines of the
    // signed-in institution (by its code or its id) in one journaled
    // transaction. Rows deleted, or -1.
    static int DeleteRecipe(const QString& ARecipeNo);

    // The statement of the fee-item lookup of a fee page of the show type
    // (columns js_id, js_code, js_name, py, wb, item_unit, item_unit_price,
    // cost_name of the usable catalogue items of that kind); its values into
    // AParams.
    static QString MedicalItemSql(int AShowType, QVariantList* AParams);
    // The fee line's is_payment is "1". A failed query counts as paid.
    static bool FeeLineIsPaid(const QString& ACostDetailId);
    // Deletes the fee line of the signed-in institution, journaled. Rows
    // deleted, or -1.
    static int DeleteFeeLine(const QString& ACostDetailId);

    // The statement of the ICD lists of the case-history page (columns
    // js_id, js_code, js_name, py, wb of the rows of one icd_type, every
    // institution's), its type bound as its one value.
    static QString IcdListSql();

    // create_time of the visit's registration; found false (and the time
    // invalid) when there is none or it cannot be read.
    // The visit's amounts: to pay (unpaid, not refunded receivable money) and
    // paid (paid, not refunded actual money); both 0 when the query fails.
    static std::pair<TDecimal, TDecimal> PaymentAmounts(const QString& AOutpatientNo);
    static QDateTime RegistrationTime(const QString& AOutpatientNo, bool* found);
};
