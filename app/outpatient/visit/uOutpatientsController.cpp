/*
 * Moves a visit's data between the form, the signed-in user's settings in RunConfig and the visit
 * tables, and builds the SQL for the fee, prescription and ICD lists. SaveVisit drives a save: it
 * opens the transaction, writes the patient row first because that step fills the shared ids, then
 * passes those ids to the registration and the case history. The functions keep no state of their
 * own, so what they share is RunConfig and the DataVisit connection. A negative count or row
 * number from the data layer means failure, and each caller decides which answer a failure stands
 * for. Exceptions from loading an entity are caught here and logged.
 */
#include "uOutpatientsController.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uILogger.h"
#include "uPatientHeader.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "ufrmOutpatients.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_case_history_diagnoseDao.h"
#include "utemp_clinic_regDao.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace visitrow;

namespace {

void logError(const char* operation, const QString& text)
{
    Logger()->ErrorFmt(QStringLiteral("TOutpatientsController.%s error:%s"), {QString::fromLatin1(operation), text});
}

// Parses the same NowText the text columns are filled from, so date-time and text columns use one
// clock. The pattern must match NowText's layout, otherwise the result is an invalid QDateTime.
QDateTime nowDateTime() { return QDateTime::fromString(NowText(), QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// The code of the main diagnosis among the shared and the institution's own
// Western ICD rows; empty when none (or the query failed).
QString icdCodeOf(const QString& diagnosis)
{
    // The whole text is compared with icd_name, so a diagnosis typed freely that is no catalogue
    // name yields an empty code. SaveCaseHistory relies on that empty string to decide whether a
    // first diagnosis row is written.
    return TClincRegController::ScalarText(
        QStringLiteral("SELECT icd_code10 FROM tb_dict_icd WHERE icd_type = 1 AND icd_name = ? "
                       "AND institution_code IN ('0', ?) LIMIT 1"),
        {diagnosis, QString(RunConfig.InstitutionCode)});
}

// The columns of the case history that a save writes, on a new and a stored row alike.
void fillCaseHistory(Ttemp_clinic_case_historyEntity& e, const TCaseHistoryInput& c, const QString& now,
                     int local_flag)
{
    // Only columns that may change with each save belong here. The row's id, outpatient_no,
    // case_history_no, patient_id, pecord_time and create_time are set solely when SaveCaseHistory
    // builds a new row, so a second save keeps the stored ones.
    e.allergic_history = c.allergic_history;
    e.hpc_encry = c.hpc_encry;
    e.complain_encry = c.complain_encry;
    e.health_checkup_encry = c.health_checkup_encry;
    e.diagnose_encry = c.diagnose_encry;
    e.treatment_plan_encry = c.treatment_plan_encry;
    e.dispose_enry = c.dispose_enry;
    e.past_history_enry = c.past_history_enry;
    e.treat_opinion = c.treat_opinion;
    e.tcm_diagnosis = c.tcm_diagnosis;
    e.tcm_diagnosis4 = c.tcm_diagnosis4;
    // The texts the form does not edit.
    e.auxiliary_examination_encry = e.notice_enry = e.recipe_enry = e.prn_enry = e.else_enry = QStringLiteral("无");
    e.bp_low.clear();
    e.bp_tall.clear();
    e.operator_id = RunConfig.NowDoctor_loginName;
    // One timestamp for all three columns, so a later save moves them together, while pecord_time
    // and create_time stay at the first save.
    e.morbidity_time = e.up_time = e.update_time = now;
    e.local_flag = QString::number(local_flag);
    e.institution_id = RunConfig.InstitutionId;
}

// The diagnosis row's columns that a save writes, on a new and a stored row alike.
void fillDiagnosis(Ttemp_clinic_case_history_diagnoseEntity& e, const QString& code, const QString& name,
                   const QDateTime& now, int local_flag)
{
    // The code may be empty here: a stored row takes the new name even when no code was found,
    // which keeps an old code from standing beside a different diagnosis.
    e.icd_code = code;
    e.icd_name = name;
    e.doctor_code = RunConfig.NowDoctor_loginName;
    e.doctor_name = RunConfig.NowDoctor_UserName;
    // Both search codes are derived from the name, so they have to be recomputed whenever icd_name
    // changes.
    e.py_code = GetPYCode(name);
    e.wb_code = GetWBCode(name);
    e.icd_time = e.create_time = e.update_time = now;
    e.institution_code = RunConfig.InstitutionCode;
    e.local_flag = QString::number(local_flag);
    e.institution_id = RunConfig.InstitutionId;
}

} // namespace

std::unique_ptr<Ttemp_clinic_basic_infoEntity> TOutpatientsController::QueryNewestBasicInfo(const QString& AidNumber,
                                                                                          const QString& AbasicInfoId)
{
    return TClincRegController::QueryNewestBasicInfo(AidNumber, AbasicInfoId);
}

bool TOutpatientsController::LoadOutpatientsData(TfrmOutpatients* AForm, const QString& AidNumber,
                                                 const QString& AOutpatientNo, const QString& AbasicInfoId)
{
    // The patient is looked up before any field of the form is touched, which is what leaves the
    // form as it was when there is none.
    const std::unique_ptr<Ttemp_clinic_basic_infoEntity> row = QueryNewestBasicInfo(AidNumber, AbasicInfoId);
    if (!row) return false;
    AForm->pnl_patient->FillFromStored(*row, AidNumber);
    AForm->edt_contacts->setText(row->contacts);
    if (AForm->Tag() == 1) {
        std::unique_ptr<Ttemp_clinic_case_historyEntity> c;
        // A failed load is logged and leaves c null, so the check below treats it like a visit
        // without a case history.
        try {
            c = Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(AOutpatientNo);
        } catch (const std::exception& ex) {
            logError("LoadOutpatientsData", QString::fromUtf8(ex.what()));
        }
        if (!c) return false;
        AForm->mmo_diagnose_encry->setPlainText(c->diagnose_encry);
        AForm->mmo_allergic_history->setPlainText(c->allergic_history);
        AForm->mmo_complain_encry->setPlainText(c->complain_encry);
        AForm->mmo_hpc_encry->setPlainText(c->hpc_encry);
        AForm->mmo_past_history_enry->setPlainText(c->past_history_enry);
        AForm->mmo_dispose_enry->setPlainText(c->dispose_enry);
        AForm->mmo_health_checkup_encry->setPlainText(c->health_checkup_encry);
        AForm->mmo_treat_opinion->setPlainText(c->treat_opinion);
        AForm->mmo_tcm_diagnosis->setPlainText(c->tcm_diagnosis);
        AForm->mmo_tcm_diagnosis4->setPlainText(c->tcm_diagnosis4);
        // The hidden plan too: a save writes the field back, and a stored
        // plan (set by a template) would otherwise be emptied by it.
        AForm->mmo_treatment_plan_encry->setPlainText(c->treatment_plan_encry);
    }
    // Reached only when everything asked for was loaded; after a false return the amounts on the
    // form are not refreshed.
    AForm->UpdatePaymentAmount();
    return true;
}

int TOutpatientsController::SavePatientInfo(const TRegPatientInput& APatient, TRegVisitIds* ids,
                                            const QString& AbasicInfoId, bool UseTrans)
{
    return TClincRegController::SavePatientInfo(APatient, ids, AbasicInfoId, UseTrans);
}

bool TOutpatientsController::ClinicRegistration(const QString& AOutpatientNo, int Alocal_flag, bool UseTrans,
                                                const QString& APatientId)
{
    // The count decides between update and insert. A negative count must not pass for zero, or a
    // failed query would lead to a second registration for the same visit.
    const int count = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT register_id FROM temp_clinic_reg WHERE outpatient_no = ?"), 0, {AOutpatientNo});
    if (count < 0) return false;   // the data layer logged why
    const QDateTime now = nowDateTime();
    if (count > 0) {
        std::unique_ptr<Ttemp_clinic_regEntity> e;
        try {
            // The stored row is read with its columns first and only three members are changed, so
            // the entity handed to Update still carries the fee and payment data as they were.
            e = QueryOne(QStringLiteral("SELECT * FROM temp_clinic_reg WHERE outpatient_no = ? LIMIT 1"),
                         {AOutpatientNo}, Ttemp_clinic_regEntity::Fields());
        } catch (const std::exception& ex) {
            logError("ClinicRegistration", QString::fromUtf8(ex.what()));
            return false;
        }
        // The row counted above can be gone by now; that ends the save rather than turning into an
        // insert.
        if (!e) return false;
        e->update_time = now;
        e->clinic_state = 1;
        e->accept_doctor = RunConfig.NowDoctor_UserName;
        // Only a negative result is a failure. An update that reports zero rows still counts as
        // done.
        return Ttemp_clinic_regDao::Update(*e, e->register_id, UseTrans) >= 0;
    }

    // A quick visit: registered, seen and paid at once, without a fee.
    const QString login = RunConfig.NowDoctor_loginName;
    Ttemp_clinic_regEntity e;
    e.register_id = NewGUIDStr();
    e.outpatient_no = AOutpatientNo;
    e.patient_id = APatientId;
    e.division_code = RunConfig.divisionCode;
    e.division_name = RunConfig.divisionName;
    e.doctor_code = login;
    e.doctor_name = RunConfig.NowDoctor_UserName;
    e.accept_doctor = RunConfig.NowDoctor_UserName;
    e.operator_code = login;
    e.operator_name = login;
    // The three times share one value taken before the branch, so the registration, creation and
    // update times of a quick visit are equal.
    e.reg_time = now;
    e.create_time = now;
    e.update_time = now;
    e.reg_tag = 1;
    e.is_back_no = 0;
    e.back_no_time = ZeroDateTime();
    e.is_pay = 1;
    e.is_up = 0;
    e.payment = QStringLiteral("1");
    e.receipt_number = QStringLiteral("0");
    e.institution_code = RunConfig.InstitutionCode;
    e.institution_id = RunConfig.InstitutionId;
    e.in_type = QStringLiteral("线下就诊");
    e.visits_type = QStringLiteral("1");
    e.clinic_state = 1;
    e.local_flag = QString::number(Alocal_flag);
    return Ttemp_clinic_regDao::Add(e, UseTrans) >= 0;
}

// Writes the case history first and the diagnosis second, each by counting the stored rows and
// then updating or adding. With UseTrans false, a failure in the diagnosis part returns -1 after
// the case history was already written; SaveVisit passes true, so its transaction covers both.
int TOutpatientsController::SaveCaseHistory(const TCaseHistoryInput& ACase, const QString& AOutpatientNo,
                                            int Alocal_flag, bool UseTrans, const QString& APatientId)
{
    const QString outpatientNo = AOutpatientNo.trimmed();
    const QString now = NowText();
    const int count = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT case_history_id FROM temp_clinic_case_history WHERE outpatient_no = ?"), 0,
        {outpatientNo});
    // Stopping on a failed count keeps an existing case history from being doubled by the insert
    // branch.
    if (count < 0) return -1;
    try {
        if (count > 0) {
            std::unique_ptr<Ttemp_clinic_case_historyEntity> e =
                Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(outpatientNo);
            if (!e) return -1;
            fillCaseHistory(*e, ACase, now, Alocal_flag);
            // Set outside fillCaseHistory because the two branches differ: an update names the
            // doctor who changed the row, while a new row has no such person and gets an empty
            // value.
            e->up_operator_id = RunConfig.NowDoctor_loginName;
            if (Ttemp_clinic_case_historyDao::Update(*e, e->case_history_id, UseTrans) < 0) return -1;
        } else {
            // Never a case history without its number.
            const QString caseNo = GetSerialNo(QStringLiteral("BA"));
            if (caseNo.isEmpty()) return -1;
            Ttemp_clinic_case_historyEntity e;
            e.case_history_id = NewGUIDStr();
            e.outpatient_no = AOutpatientNo;
            e.case_history_no = caseNo;
            e.patient_id = APatientId;
            e.pecord_time = now;
            e.institution_code = RunConfig.InstitutionCode;
            e.create_time = now;
            fillCaseHistory(e, ACase, now, Alocal_flag);
            e.up_operator_id.clear();
            if (Ttemp_clinic_case_historyDao::Add(e, UseTrans) < 0) return -1;
        }

        const QString name = ACase.diagnose_encry;
        // An empty code stands for an unknown name as well as a failed lookup, and neither fails
        // the save.
        const QString code = icdCodeOf(name);
        const int diagnoses = DataVisit()->ShowRecordCount(
            QStringLiteral("SELECT diagnose_id FROM temp_clinic_case_history_diagnose WHERE outpatient_no = ?"), 0,
            {AOutpatientNo});
        if (diagnoses < 0) return -1;
        const QDateTime nowTime = nowDateTime();
        // Three outcomes: with one stored row and no code, that row is updated with an empty code;
        // with no stored row and no code, the query finds nothing and the save ends with 0; with
        // no stored row and a code found, the other branch adds the first row.
        if (diagnoses > 0 || code.isEmpty()) {
            // A stored diagnosis follows the main diagnosis; without one,
            // a diagnosis no code was found for is not written.
            std::unique_ptr<Ttemp_clinic_case_history_diagnoseEntity> d =
                Ttemp_clinic_case_history_diagnoseDao::QueryByOutpatientNo(AOutpatientNo);
            // A row that was counted but cannot be loaded is an error. With a count of zero a null
            // result is the expected end: the case history is stored without a diagnosis row.
            if (!d) return diagnoses > 0 ? -1 : 0;
            fillDiagnosis(*d, code, name, nowTime, Alocal_flag);
            if (Ttemp_clinic_case_history_diagnoseDao::Update(*d, d->diagnose_id, UseTrans) < 0) return -1;
        } else {
            Ttemp_clinic_case_history_diagnoseEntity d;
            d.diagnose_id = NewGUIDStr();
            d.outpatient_no = AOutpatientNo;
            fillDiagnosis(d, code, name, nowTime, Alocal_flag);
            if (Ttemp_clinic_case_history_diagnoseDao::Add(d, UseTrans) < 0) return -1;
        }
    } catch (const std::exception& ex) {
        // Only exceptions are logged at this point; the plain -1 returns above leave without a log
        // entry from this function.
        logError("SaveCaseHistory", QString::fromUtf8(ex.what()));
        return -1;
    }
    return 0;
}

bool TOutpatientsController::SaveVisit(const TVisitSave& ASave, TRegVisitIds* ids)
{
    // Checked before the transaction opens, since every later step finds its rows by this number.
    if (ids->FOutpatientNo.trimmed().isEmpty()) return false;
    // Each early return below leaves the scope without Commit, so the steps already written are
    // given up together. A new write that belongs to the save has to go between here and Commit
    // and must check its result in the same way.
    TDbTransaction trans;
    if (!trans.Active()) {
        logError("SaveVisit", trans.ErrorText());
        return false;
    }
    // Has to come first: it may store new identifiers into ids, and the two calls after it write
    // ids->FPatientId into their rows.
    if (SavePatientInfo(ASave.patient, ids, ids->FBasicInfoId, true) < 0) return false;
    if (!ClinicRegistration(ids->FOutpatientNo, ids->Flocal_flag, true, ids->FPatientId)) return false;
    if (SaveCaseHistory(ASave.caseHistory, ids->FOutpatientNo, ids->Flocal_flag, true, ids->FPatientId) < 0)
        return false;
    // Until this succeeds nothing counts as saved, so a failed commit is reported like a failed
    // write.
    if (!trans.Commit()) {
        logError("SaveVisit", trans.ErrorText());
        return false;
    }
    return true;
}

bool TOutpatientsController::ExistCaseHistory(const QString& AOutpatientNo, const QString& APatientId)
{
    // Comparing with greater than zero makes a failed query read as no case history, so NotOrYes
    // then refuses the visit instead of letting it through.
    return DataVisit()->ShowRecordCount(
               QStringLiteral("SELECT case_history_id FROM temp_clinic_case_history WHERE outpatient_no = ? "
                              "AND patient_id = ? LIMIT 1"),
               0, {AOutpatientNo.trimmed(), APatientId.trimmed()}) > 0;
}

bool TOutpatientsController::NotOrYes(TfrmOutpatients* AForm, QString& ErrMsg)
{
    const TPatientHeader* h = AForm->pnl_patient;
    const QString id = h->edt_id_number->text();
    ErrMsg.clear();
    // Only numbers of 15 or 18 characters go to CheckIDCard, whose text, when not empty, is the
    // message to show. A number of another length, such as 9 characters, is accepted as it stands.
    if (id.trimmed().isEmpty()) ErrMsg = QStringLiteral("请先填写病人基本信息！");
    else if (id.size() == 15 || id.size() == 18) ErrMsg = CheckIDCard(id);
    // Returning here keeps the chain below from replacing the identity message with a later one.
    if (!ErrMsg.isEmpty()) return false;
    // The chain reports the first failing check only. Its last condition needs a complaint and at
    // least one of the two diagnoses, Western or Chinese, on the form; the database is asked last,
    // once these are filled. The form's texts and the stored row are tested separately, so edits
    // made since the last save do not show up here.
    if (h->edt_name->text().isEmpty()) ErrMsg = QStringLiteral("请输入姓名！");
    else if (h->edt_home_phone->text().isEmpty()) ErrMsg = QStringLiteral("请输入手机号码！");
    else if (!IsTelephone(h->edt_home_phone->text())) ErrMsg = QStringLiteral("手机号码不正确，请重新输入！");
    else if (AForm->edt_OutpatientNo->text().isEmpty() || AForm->mmo_complain_encry->toPlainText().isEmpty() ||
             (AForm->mmo_diagnose_encry->toPlainText().isEmpty() && AForm->mmo_tcm_diagnosis->toPlainText().isEmpty()) ||
             !ExistCaseHistory(AForm->OutpatientNo, AForm->PatientId))
        ErrMsg = QStringLiteral("请先填写并保存病历！");
    return ErrMsg.isEmpty();
}

bool TOutpatientsController::IsChineseRecipe(const QString& ARecipeNo, int AHisFlag)
{
    if (ARecipeNo.trimmed().isEmpty()) return false;
    // A table name cannot be bound as a parameter, so it is picked from two fixed names, and an
    // unknown flag gives null and ends the call before any SQL is built.
    const char* table = AHisFlag == 0 ? "temp_clinic_recipe_detail" : AHisFlag == 1 ? "tb_clinic_recipe_detail" : nullptr;
    if (!table) return false;
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM %1 WHERE recipe_no = ? AND drug_type = ? LIMIT 1")
                                            .arg(QLatin1String(table)),
                                        0, {ARecipeNo, QStringLiteral("中草药")}) > 0;
}

namespace {

// The condition on a catalogue item's cost name that picks the fee items of
// a show type: 1 lab tests, 2 examinations, 3 the other fees (none of the
// drug, lab and examination cost names); anything else every item.
QString feeKindCondition(int AShowType, const QString& column, QVariantList* params)
{
    // Each case appends exactly as many values as its condition has placeholders, at the end of
    // params. The caller must therefore already have added the values for all placeholders that
    // stand earlier in its statement.
    switch (AShowType) {
    case 1:
        *params << QStringLiteral("化验费");
        return QStringLiteral(" AND %1 = ?").arg(column);
    case 2:
        *params << QStringLiteral("检查费");
        return QStringLiteral(" AND %1 = ?").arg(column);
    case 3:
        *params << QStringLiteral("中成药费") << QStringLiteral("西药费") << QStringLiteral("中草药费")
                << QStringLiteral("检查费") << QStringLiteral("化验费");
        // COALESCE turns a missing cost name into an empty string. Without it NULL NOT IN (...)
        // would be NULL, and items without a cost name would drop out of the other fees.
        return QStringLiteral(" AND COALESCE(%1, '') NOT IN (?, ?, ?, ?, ?)").arg(column);
    default:
        return QString();
    }
}

// The headers the signed-in user may see of a visit: the shared or own
// institution's, and the user's own unless the user is the institution head.
QString visibleRecipes(const QString& alias, const QString& AOutpatientNo, QVariantList* params)
{
    // Both %1 are replaced by the one alias. The values are appended in the order institution
    // code, outpatient number and, if restricted, doctor login, so the fragment must follow any
    // placeholder whose value is already in params.
    QString where = QStringLiteral("%1.institution_code IN ('0', ?) AND %1.outpatient_no = ?").arg(alias);
    *params << QString(RunConfig.InstitutionCode) << AOutpatientNo;
    if (!RunConfig.isLegalPerson) {
        where += QStringLiteral(" AND %1.doctor_code = ?").arg(alias);
        *params << QString(RunConfig.NowDoctor_loginName);
    }
    return where;
}

} // namespace

int TOutpatientsController::LoadDataList(int AShowType, const QString& AOutpatientNo, TQuery* AQryList)
{
    // The inner join and the is_usable condition apply to the catalogue item, so a charge line
    // whose item was removed or switched off is not listed, although PaymentAmounts still counts
    // it.
    QString sql = QStringLiteral(
        "SELECT c.*, m.item_code, m.item_name AS item_name2 FROM temp_clinic_cost_detail c "
        "JOIN tb_dict_medical m ON m.item_id = c.item_id "
        "WHERE c.outpatient_no = ? AND c.recipe_no = '0' AND m.is_usable = 1");
    TSqlParams params{AOutpatientNo};
    sql += feeKindCondition(AShowType, QStringLiteral("m.cost_name"), &params);
    // The id breaks ties between lines created in the same second, so the order stays the same
    // from one refresh to the next.
    sql += QStringLiteral(" ORDER BY c.create_time, c.cost_detail_id");
    if (!AQryList || !DataVisit()->ShowQuery(AQryList, sql, params)) return -1;
    return AQryList->RecordCount();
}

QString TOutpatientsController::MedicalItemSql(int AShowType, QVariantList* AParams)
{
    // Cleared so that a list reused by the caller holds only the values of this statement. The
    // condition is the one LoadDataList uses, so an item offered for a show type also appears in
    // that type's list once added.
    AParams->clear();
    return QStringLiteral("SELECT item_id AS js_id, item_code AS js_code, item_name AS js_name, py_code AS py, "
                          "wb_code AS wb, item_unit, item_unit_price, cost_name FROM tb_dict_medical "
                          "WHERE is_usable = 1") +
           feeKindCondition(AShowType, QStringLiteral("cost_name"), AParams) + QStringLiteral(" ORDER BY item_code");
}

bool TOutpatientsController::FeeLineIsPaid(const QString& ACostDetailId)
{
    // Testing for not zero makes a failed query (-1) count as paid, just like a found row (1).
    // Only a clean zero lets the line be deleted, which is also the answer for a line that no
    // longer exists.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM temp_clinic_cost_detail WHERE cost_detail_id = ? "
                                                       "AND is_payment = '1' LIMIT 1"),
                                        0, {ACostDetailId}) != 0;
}

int TOutpatientsController::DeleteFeeLine(const QString& ACostDetailId)
{
    // Does not look at is_payment itself, so FeeLineIsPaid has to be asked beforehand. Zero rows
    // means that no line with this id belongs to the institution.
    return DataVisit()->ExecuteSQL(
        QStringLiteral("DELETE FROM temp_clinic_cost_detail WHERE cost_detail_id = ? AND institution_id = ?"), true,
        true, {ACostDetailId, QString(RunConfig.InstitutionId)});
}

QStringList TOutpatientsController::RecipeNumbers(const QString& AOutpatientNo)
{
    QVariantList params;
    // Grouping returns each number once even if it has several headers, and MAX(create_time) then
    // dates it by its newest header. The number itself settles equal times.
    const QString sql = QStringLiteral("SELECT c.recipe_no FROM temp_clinic_recipe_collect c WHERE ") +
                        visibleRecipes(QStringLiteral("c"), AOutpatientNo, &params) +
                        QStringLiteral(" GROUP BY c.recipe_no ORDER BY MAX(c.create_time) DESC, c.recipe_no DESC");
    QStringList out;
    const std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (!q) return out;
    while (q->next()) out << q->value(0).toString();
    return out;
}

bool TOutpatientsController::LoadRecipeLines(const QString& AOutpatientNo, const QString& ARecipeNo, TQuery* AQry)
{
    // The prescription number goes in first because its placeholder precedes those that
    // visibleRecipes adds while the statement is put together.
    QVariantList params{ARecipeNo};
    // EXISTS only tests for a visible header; a join would repeat every line for each matching
    // header.
    const QString sql =
        QStringLiteral("SELECT d.* FROM temp_clinic_recipe_detail d WHERE d.recipe_no = ? AND EXISTS "
                       "(SELECT 1 FROM temp_clinic_recipe_collect c WHERE c.recipe_no = d.recipe_no AND ") +
        visibleRecipes(QStringLiteral("c"), AOutpatientNo, &params) +
        QStringLiteral(") ORDER BY d.create_time, d.recipe_detail_id");
    return AQry && DataVisit()->ShowQuery(AQry, sql, params);
}

bool TOutpatientsController::RecipeIsPaid(const QString& ARecipeNo)
{
    // Any paid line: a prescription is charged line by line, and its first
    // line need not be the one that was paid.
    return DataVisit()->ShowRecordCount(QStringLiteral("SELECT 1 FROM temp_clinic_cost_detail WHERE recipe_no = ? "
                                                       "AND is_payment = '1' LIMIT 1"),
                                        0, {ARecipeNo}) != 0;
}

// The number must be that of a prescription. Fee items of all visits carry recipe_no "0" in
// temp_clinic_cost_detail, so that value would match the institution's fee lines. The paid state
// is not tested here; RecipeIsPaid answers that beforehand.
int TOutpatientsController::DeleteRecipe(const QString& ARecipeNo)
{
    // Each delete is bracketed to the institution: without the brackets the
    // OR would take every prescription of the institution along.
    QString sql;
    QVariantList params;
    // Three statements with three values each give nine values, appended in the same order as the
    // placeholders. They go out in one ExecuteSQL call so that lines, header and charges disappear
    // together.
    for (const char* table : {"temp_clinic_recipe_detail", "temp_clinic_recipe_collect", "temp_clinic_cost_detail"}) {
        sql += QStringLiteral("DELETE FROM %1 WHERE recipe_no = ? AND (institution_code = ? OR institution_id = ?);")
                   .arg(QLatin1String(table));
        params << ARecipeNo << QString(RunConfig.InstitutionCode) << QString(RunConfig.InstitutionId);
    }
    return DataVisit()->ExecuteSQL(sql, true, true, params);
}

QString TOutpatientsController::IcdListSql()
{
    // The type stays an open placeholder, so one statement serves every list and the caller binds
    // the value. The column aliases are the same as in MedicalItemSql.
    return QStringLiteral("SELECT diagnose_id AS js_id, icd_code10 AS js_code, icd_name AS js_name, py_code AS py, "
                          "wb_code AS wb FROM tb_dict_icd WHERE icd_type = ?");
}

std::pair<TDecimal, TDecimal> TOutpatientsController::PaymentAmounts(const QString& AOutpatientNo)
{
    // Both sums come from one pass over all charge lines of the visit, prescriptions and fee items
    // alike. A CASE without ELSE gives NULL, which SUM skips: an unpaid line of 30, a paid one of
    // 20 and a refunded one of 5 give 30 and 20. NULL, empty and "0" all mean not refunded.
    auto q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT SUM(CASE WHEN is_payment = '0' THEN receivable_money END), "
                       "SUM(CASE WHEN is_payment = '1' THEN actual_money END) FROM temp_clinic_cost_detail "
                       "WHERE outpatient_no = ? AND (is_refund IS NULL OR is_refund = '' OR is_refund = '0')"),
        0, {AOutpatientNo});
    if (!q || !q->next()) return {};
    return {TDecimal::fromVariant(q->value(0)), TDecimal::fromVariant(q->value(1))};
}

QDateTime TOutpatientsController::RegistrationTime(const QString& AOutpatientNo, bool* found)
{
    bool ok = false;
    bool exists = false;
    // The server formats the time as text in exactly the pattern parsed below, so the two patterns
    // must be changed together.
    const QString text = TClincRegController::ScalarText(
        QStringLiteral("SELECT DATE_FORMAT(create_time, '%Y-%m-%d %H:%i:%s') FROM temp_clinic_reg "
                       "WHERE outpatient_no = ? LIMIT 1"),
        {AOutpatientNo.trimmed()}, &ok, &exists);
    // An empty text or a zero date parses to an invalid time, and the isValid test then reports it
    // as not found. The found pointer is written without a check and must not be null.
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    *found = ok && exists && t.isValid();
    return *found ? t : QDateTime();
}
