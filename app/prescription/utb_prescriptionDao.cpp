/*
 * Stores prescriptions from a platform as patient, registration, header and line rows, then moves
 * them through charging, dispensing and return by changing marks in those rows. The classes hold
 * no data of their own: the database tables carry the state, and RunConfig supplies the current
 * doctor and institution. An import needs the heads stored before the items, because an item finds
 * its patient number in the registration row that its head wrote. Each stored item then has its
 * prescription's charge rows rebuilt through TRecipeWriter. For dispensing, QueryInSelectDetail
 * yields pairs of header and line ids in the form UpdateDonePrescription takes. Table prefixes and
 * column names are checked against fixed lists before they enter the SQL text, and values are
 * bound.
 */
#include "utb_prescriptionDao.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRecipeWriter.h"
#include "uRunConfigEntity.h"

#include <QDateTime>

namespace {

// Local time of this machine, cut to whole seconds. Methods that write several times or rows take
// it once, so that all of them carry the same moment.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Read anew on each call. A method that binds it several times keeps one copy, so that its
// statements all work on the same institution.
QString institution()
{
    return RunConfig.InstitutionId.shared();
}

// The operation and the reason fill the two %s places in that order.
void logError(const QString& operation, const QString& why)
{
    Logger()->ErrorFmt(QStringLiteral("%s error:%s"), {operation, why});
}

// "temp" or "tb" (checked), or empty after an ERROR line.
QString prefixOf(const QString& tb_name, const QString& operation)
{
    // The prefix becomes part of a table name, which SQL can't take as a bound value, so only
    // these two exact spellings get through. The match is case-sensitive.
    if (tb_name == QLatin1String("temp") || tb_name == QLatin1String("tb")) return tb_name;
    logError(operation, QStringLiteral("unknown table prefix"));
    return {};
}

// The numbers of the list, or nothing after an ERROR line.
std::optional<QStringList> numbersOf(const QString& RecipeNoList, const QString& operation)
{
    auto numbers = rxdao::ParseRecipeNoList(RecipeNoList);
    if (!numbers) logError(operation, QStringLiteral("the prescription number list is not a list of quoted numbers"));
    return numbers;
}

// One placeholder for each value of an IN list: 3 gives "?,?,?". 0 gives an empty text and so the
// invalid "IN ()", which is why callers refuse empty lists first.
QString markers(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Keeps the order and the duplicates of the list, so its size always matches markers(l.size()).
TSqlParams asParams(const QStringList& l)
{
    TSqlParams p;
    for (const QString& s : l) p << s;
    return p;
}

// Only a negative result is a failure; 0 counts as success.
bool exec(const QString& sql, const TSqlParams& params)
{
    return DataVisit()->ExecuteSQL(sql, true, true, params) >= 0;
}

// The first column of every row.
std::unique_ptr<QStringList> column(const QString& sql, const TSqlParams& params)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    // Null means the query failed, while an empty list means it ran and found no rows.
    // TuiYaoUpdateStatus depends on that difference.
    if (!q) return nullptr;
    auto out = std::make_unique<QStringList>();
    while (q->next()) out->append(q->value(0).toString());
    // (NULL numbers are not asked for here)
    return out;
}

// A time text, NULL when empty.
QVariant timeOrNull(const QString& t)
{
    // Blanks alone count as empty, but a text with content is bound as it came, without trimming.
    return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
}

// A number column's text: an empty count or dose is 0 (the column's
// default), not a value strict mode refuses.
QString zeroIfEmpty(const QString& t)
{
    // " 3 " becomes "3", and "" or "  " becomes "0".
    return t.trimmed().isEmpty() ? QStringLiteral("0") : t.trimmed();
}

// Unlike timeOrNull, this tests for a truly empty text, so a text of blanks is bound as it is.
QVariant textOrNull(const QString& t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

// Scans from left to right, one quoted number per round, and gives up at the first character that
// doesn't fit. For "'R1', 'R2'" the first round finds the closing quote at 3, takes "R1", steps
// over the comma at 4 and the blank at 5, and starts the next round at 6. There is no partial
// result: one bad entry refuses the whole list.
std::optional<QStringList> rxdao::ParseRecipeNoList(const QString& RecipeNoList)
{
    QStringList out;
    const QString text = RecipeNoList.trimmed();
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('\'')) return std::nullopt;
        const qsizetype close = text.indexOf(QLatin1Char('\''), i + 1);
        if (close < 0) return std::nullopt;
        const QString number = text.mid(i + 1, close - i - 1);
        // Blank numbers and backslashes are refused, so an entry has the same meaning whether or
        // not SQL escapes are applied to it.
        if (number.trimmed().isEmpty() || number.contains(QLatin1Char('\\'))) return std::nullopt;
        // The number keeps its inner blanks, and a repeated number is kept twice.
        out << number;
        i = close + 1;
        while (i < text.size() && text.at(i).isSpace()) ++i;
        // The one successful way out of the loop: the text ends directly after a number and its
        // trailing blanks.
        if (i == text.size()) break;
        // This also refuses a doubled quote: in "'a''b'" the character after the first closing
        // quote is another quote, not a comma.
        if (text.at(i) != QLatin1Char(',')) return std::nullopt;
        ++i;
        while (i < text.size() && text.at(i).isSpace()) ++i;
        // Without this check the loop condition would end the scan here, and "'R1'," would pass as
        // a complete list.
        if (i == text.size()) return std::nullopt; // a trailing comma
    }
    // Reached with an empty list only when the text is empty or blank. Callers can therefore rely
    // on at least one number when they build an IN list.
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// ---- Ttb_prescriptionDao ----------------------------------------------------------

bool Ttb_prescriptionDao::InsertToDb(TQueryPrescriptionRepList& PrescriptionRep)
{
    // An empty list runs no statement and returns false.
    bool ok = false;
    for (TQueryPrescriptionRep& h : PrescriptionRep) {
        // The old rows go before the new ones are written, so that importing the same head again
        // replaces its visit instead of doubling it.
        DeletePatientInfoByOutpatientNo(h.recordNo, h.identNum);
        // Must come before InsertToRegInfo: it puts the new patient number into h.patient_id,
        // which the registration row binds.
        InsertToPatientInfo(h);
        DeleteForRegInfo(h.recordNo);
        InsertToRegInfo(h);
        // The header is replaced by its own id, not by the visit's number. Two heads with the same
        // recordNo therefore both keep their headers, while the registration row is the one
        // written for the later head.
        DeleteForPrescriptionId(h.prescriptionId);
        // The bound values follow the column order. The fixed values for payment, pharmacy, sums
        // and local_flag stand between done_source and institution_id, so a new bound column must
        // be added at the same position in all three lists. local_flag '3' is the mark by which
        // DeleteByOutpatientNoAndRecipeNo later recognises these rows.
        ok = exec(QStringLiteral(
                      "INSERT INTO temp_clinic_recipe_collect (recipe_collect_id, outpatient_no, recipe_no, status, "
                      "create_time, done_time, institution_code, institution_name, institution_sign_img, doctor_name, "
                      "doctor_ident_num, doctor_sign_img, check_doctor_name, check_doctor_ident_num, check_doctor_sign_img, "
                      "check_status, done_institution_code, done_institution_name, done_doctor_name, done_doctor_ident_num, "
                      "done_doctor_sign_img, diagnostic, division_code, division_name, dispensing_code, dispensing_name, "
                      "create_source, check_source, done_source, is_payment, pharmacy_code, receivable_money, "
                      "discount_money, actual_money, local_flag, institution_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '00', 0.00, 0.00, 0.00, '3', ?)"),
                  {h.prescriptionId, h.recordNo, h.prescriptionNo, h.status, timeOrNull(h.createTime),
                   timeOrNull(h.doneTime), h.createInstitutionCode, h.createInstitutionName, h.createInstitutionSignImg,
                   h.createDoctorName, h.createDoctorIdentNum, h.createDoctorSignImg, h.checkDoctorName,
                   h.checkDoctorIdentNum, h.checkDoctorSignImg, h.checkStatus, h.doneInstitutionCode,
                   h.doneInstitutionName, h.doneDoctorName, h.doneDoctorIdentNum, h.doneDoctorSignImg, h.diagnostic,
                   h.department, h.departmentName, h.operatorId, h.operatorName, h.createSource, h.checkSource,
                   h.doneSource, institution()});
    }
    return ok;
}

// Takes the head as changeable because the new patient number is handed back through it to the
// caller's list.
bool Ttb_prescriptionDao::InsertToPatientInfo(TQueryPrescriptionRep& h)
{
    // A new number is drawn on each call, so a repeated import gives the patient a different one.
    // Without a number no row is written.
    h.patient_id = GetSerialNo(QStringLiteral("BR"));
    if (h.patient_id.isEmpty()) return false;
    // The row's institution_code and operator come from the running configuration, whereas
    // InsertToRegInfo stores the institution that issued the prescription. The two search codes
    // are computed from the patient's name.
    return exec(QStringLiteral("INSERT INTO temp_clinic_basic_info (basic_info_id, medical_no, patient_id, case_history_no, "
                               "patient_name, sex, age, id_number, home_address, home_phone, create_time, py_code, wb_code, "
                               "outpatient_no, local_flag, institution_code, operator_code, institution_id) VALUES "
                               "(?, '0', ?, '0', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '3', ?, ?, ?)"),
                {NewGUIDStr(), h.patient_id, h.realName, h.sex, QString::number(h.age), h.identNum, h.address, h.phone,
                 timeOrNull(h.createTime), GetPYCode(h.realName), GetWBCode(h.realName), h.recordNo,
                 RunConfig.InstitutionCode.shared(), RunConfig.NowDoctor_loginName.shared(), institution()});
}

bool Ttb_prescriptionDao::InsertToRegInfo(const TQueryPrescriptionRep& h)
{
    // The prescription's creation time serves as both registration time and row creation time. The
    // doctor's identity number is stored as doctor_code, and the fees are fixed at 0.00.
    // h.patient_id must already be filled by InsertToPatientInfo.
    return exec(QStringLiteral("INSERT INTO temp_clinic_reg (register_id, outpatient_no, patient_id, division_code, "
                               "division_name, doctor_code, doctor_name, reg_time, reg_amount, operator_code, operator_name, "
                               "is_back_no, back_no_time, back_operator_code, back_operator_name, is_pay, is_up, payment, "
                               "receivable_money, else_money, receivable_reg_money, receivable_therapy_money, "
                               "receivable_else_money, receipt_number, institution_code, create_time, in_type, visits_type, "
                               "clinic_state, local_flag, institution_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0.00, '0', '0', 0, "
                               "NULL, NULL, NULL, 1, 0, '1', 0.00, 0.00, 0.00, 0.00, 0.00, '0', ?, ?, '处方流转', '1', 1, '3', ?)"),
                {NewGUIDStr(), h.recordNo, h.patient_id, h.department, h.departmentName, h.createDoctorIdentNum,
                 h.createDoctorName, timeOrNull(h.createTime), h.createInstitutionCode, timeOrNull(h.createTime),
                 institution()});
}

bool Ttb_prescriptionDao::DeletePatientInfoByOutpatientNo(const QString& outpatient_no, const QString& IdNumber)
{
    if (outpatient_no.trimmed().isEmpty()) return false;
    // Both numbers must match, so a patient row with the same outpatient number but another
    // id_number stays.
    return exec(QStringLiteral("DELETE FROM temp_clinic_basic_info WHERE outpatient_no = ? AND id_number = ? "
                               "AND institution_id = ?"),
                {outpatient_no, IdNumber, institution()});
}

bool Ttb_prescriptionDao::DeleteForRegInfo(const QString& outpatient_no)
{
    // Matches by visit number alone, so InsertToDb leaves a single registration for the visit
    // within the institution.
    return exec(QStringLiteral("DELETE FROM temp_clinic_reg WHERE outpatient_no = ? AND institution_id = ?"),
                {outpatient_no, institution()});
}

bool Ttb_prescriptionDao::DeleteForPrescriptionId(const QString& PrescriptionId)
{
    // A blank id is refused because it names no particular header. Only the header is removed
    // here; the prescription's lines and charge rows stay.
    if (PrescriptionId.trimmed().isEmpty()) return false;
    return exec(QStringLiteral("DELETE FROM temp_clinic_recipe_collect WHERE recipe_collect_id = ? AND institution_id = ?"),
                {PrescriptionId, institution()});
}

bool Ttb_prescriptionDao::DeleteForRecipeNo(const QString& RecipeNo)
{
    if (RecipeNo.trimmed().isEmpty()) return false;
    const QString inst = institution();
    // Removes header, lines and charge rows in one call. The three statements share one value
    // list, so number and institution are repeated once per statement, in the same order.
    return exec(QStringLiteral("DELETE FROM temp_clinic_recipe_collect WHERE recipe_no = ? AND institution_id = ?;"
                               "DELETE FROM temp_clinic_recipe_detail WHERE recipe_no = ? AND institution_id = ?;"
                               "DELETE FROM temp_clinic_cost_detail WHERE recipe_no = ? AND institution_id = ?"),
                {RecipeNo, inst, RecipeNo, inst, RecipeNo, inst});
}

bool Ttb_prescriptionDao::DeleteByOutpatientNoAndRecipeNo(const QString& outpatientNo, const QString& RecipeNo)
{
    if (outpatientNo.trimmed().isEmpty() || RecipeNo.trimmed().isEmpty()) return false;
    const QString inst = institution();
    // The header must still have status '1' and be an imported one. The line table is matched
    // without the outpatient number, because the line rows written here don't store it. The eight
    // values run through the three statements as 3, 2 and 3.
    bool ok = exec(
        QStringLiteral("DELETE FROM temp_clinic_recipe_collect WHERE outpatient_no = ? AND recipe_no = ? "
                       "AND status = '1' AND local_flag = '3' AND institution_id = ?;"
                       "DELETE FROM temp_clinic_recipe_detail WHERE recipe_no = ? AND local_flag = '3' AND institution_id = ?;"
                       "DELETE FROM temp_clinic_cost_detail WHERE outpatient_no = ? AND recipe_no = ? "
                       "AND local_flag = '3' AND institution_id = ?"),
        {outpatientNo, RecipeNo, inst, RecipeNo, inst, outpatientNo, RecipeNo, inst});
    // Counts the visit's imported headers that remain, so it has to run after the deletes above.
    const int left = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT 1 FROM temp_clinic_recipe_collect WHERE outpatient_no = ? AND local_flag = '3' "
                       "AND institution_id = ?"),
        0, {outpatientNo, inst});
    // Patient and registration rows belong to the whole visit and go only with its last imported
    // prescription. With R1 and R2 on one visit, deleting R1 leaves a count of 1 and keeps them;
    // deleting R2 then gives 0 and removes them.
    if (left == 0)
        ok = exec(QStringLiteral("DELETE FROM temp_clinic_reg WHERE outpatient_no = ? AND local_flag = '3' AND institution_id = ?;"
                                 "DELETE FROM temp_clinic_basic_info WHERE outpatient_no = ? AND local_flag = '3' "
                                 "AND institution_id = ?"),
                  {outpatientNo, inst, outpatientNo, inst});
    return ok;
}

bool Ttb_prescriptionDao::UpdatePayPrescription(const TPayPrescriptionReq& payPrescriptionReq)
{
    // This list holds plain ids without quotes, so ParseRecipeNoList doesn't apply. " a, ,b"
    // splits into " a", " " and "b"; trimming turns the middle one into an empty text, which
    // removeAll drops, leaving "a" and "b".
    QStringList ids = payPrescriptionReq.prescriptionIdList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& id : ids) id = id.trimmed();
    ids.removeAll(QString());
    // Prevents an empty "IN ()".
    if (ids.isEmpty()) return false;
    TSqlParams p{RunConfig.NowDoctor_loginName.shared(), RunConfig.NowDoctor_UserName.shared(), nowText()};
    // The order follows the statement: three SET values, then the ids, then the institution.
    p << asParams(ids) << institution();
    TQuery q;
    // Only headers still at status '1' change. Repeating the call therefore doesn't overwrite the
    // charging person or time of a header already at '2'.
    return DataVisit()->ExecQuery(
        &q,
        QStringLiteral("UPDATE temp_clinic_recipe_collect SET charge_code = ?, charge_name = ?, update_time = ?, status = '2' "
                       "WHERE recipe_collect_id IN (") + markers(ids.size()) +
            QStringLiteral(") AND status = '1' AND institution_id = ?"),
        false, p);
}

bool Ttb_prescriptionDao::UpdateDonePrescription(const TDonePrescriptionReq& r, int /*local_flag*/, const QString& tb_name)
{
    const QString prefix = prefixOf(tb_name, QStringLiteral("Ttb_prescriptionDao.UpdateDonePrescription"));
    // The request needs at least one item, since the header id is read from the first one and the
    // ids fill the IN list.
    if (prefix.isEmpty() || r.prescriptionItemList.empty()) return false;
    // One call marks one header: the first item's prescriptionId stands for the whole list, so
    // items of different prescriptions must not be mixed.
    const QString collectId = r.prescriptionItemList.front().prescriptionId;
    QStringList itemIds;
    for (const TDonePrescriptionItem& i : r.prescriptionItemList) itemIds << i.prescriptionItemId;
    const QString now = nowText();
    const QString inst = institution();
    // The dispensing doctor is bound twice, as done doctor and as check doctor. The header
    // statement takes 14 values: 12 for SET, then the header id and the institution. The line
    // statement takes two times, the header id, the item ids and the institution, so two items
    // make 20 values in all.
    TSqlParams p{r.doneDoctorIdentNum, r.doneDoctorName, r.doneDoctorSignImg, r.doneDoctorIdentNum, r.doneDoctorName,
                 r.doneDoctorSignImg, r.doneInstitutionCode, r.doneInstitutionName, r.operatorId, r.operatorName,
                 now, now, collectId, inst, now, now, collectId};
    p << asParams(itemIds) << inst;
    // arg fills both %1 places, so header and lines are updated in the same table set. The item
    // list may contain unselected or already finished lines, as QueryInSelectDetail returns them;
    // the conditions on item_status and in_select keep those unchanged.
    return exec(QStringLiteral("UPDATE %1_clinic_recipe_collect SET done_doctor_ident_num = ?, done_doctor_name = ?, "
                               "done_doctor_sign_img = ?, check_doctor_ident_num = ?, check_doctor_name = ?, "
                               "check_doctor_sign_img = ?, done_institution_code = ?, done_institution_name = ?, "
                               "dispensing_code = ?, dispensing_name = ?, update_time = ?, done_time = ?, status = '2' "
                               "WHERE recipe_collect_id = ? AND institution_id = ?;"
                               "UPDATE %1_clinic_recipe_detail SET item_status = '2', update_time = ?, done_time = ? "
                               "WHERE (recipe_collect_id = ? OR recipe_collect_id IS NULL OR recipe_collect_id = '') "
                               "AND recipe_detail_id IN (")
                    .arg(prefix) +
                    markers(itemIds.size()) +
                    QStringLiteral(") AND item_status = '1' AND in_select = '是' AND institution_id = ?"),
                p);
}

// ---- Ttb_prescriptionDetailDao ----------------------------------------------------

bool Ttb_prescriptionDetailDao::InsertToDb(const TQueryPrescriptionItemList& PrescriptionItemListRep)
{
    bool ok = false;
    const QString inst = institution();
    for (const TQueryPrescriptionItemListRep& i : PrescriptionItemListRep) {
        // Price and stock id come from the local drug tables, not from the platform's item. An
        // unknown drug gives an empty text, which is replaced by a zero value here because the
        // column is a number.
        QString price = QueryByDrugCode(i.drugCode, QStringLiteral("drug_unit_price"));
        if (price.trimmed().isEmpty()) price = QStringLiteral("0.00");
        const QString form = QueryByDrugCode(i.drugCode, QStringLiteral("form_name"));
        const QString cost = QueryByDrugCode(i.drugCode, QStringLiteral("cost_name"));
        const QString measure = QueryByDrugCode(i.drugCode, QStringLiteral("metering_unit"));
        QString unitMeasure = QueryByDrugCode(i.drugCode, QStringLiteral("unit_metering"));
        if (unitMeasure.trimmed().isEmpty()) unitMeasure = QStringLiteral("0");
        QString repertory = QueryByDrugCode(i.drugCode, QStringLiteral("drug_repertory_id"));
        if (repertory.trimmed().isEmpty()) repertory = QStringLiteral("0");
        QString patientId;
        // The patient number comes from the registration that Ttb_prescriptionDao.InsertToDb
        // wrote. If none is found, it stays empty and is passed on that way.
        if (std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
                QStringLiteral("SELECT patient_id FROM temp_clinic_reg WHERE outpatient_no = ? LIMIT 1"), 0, {i.recordNo});
            q && q->next())
            patientId = q->value(0).toString();
        // Removes the line of an earlier import, so that the same item id isn't stored twice.
        DeleteForPrescriptionItemId(i.prescriptionItemId);
        // The line goes in with receivable_money 0.00, and the second statement lets the database
        // compute it from the stored columns: a unit price of 2.50 and a count of 4 give 10.00. An
        // empty count was stored as 0 and gives 0. The item id and institution are bound again at
        // the end for that UPDATE.
        ok = exec(QStringLiteral(
                      "INSERT INTO temp_clinic_recipe_detail (recipe_detail_id, recipe_collect_id, recipe_no, item_status, "
                      "drug_type, drug_code, drug_name, drug_size, drug_count, dispensing_unit, drug_usage, once_dose, "
                      "drug_in_time, drug_use_day, create_time, done_time, unit_price, batch_no, dosage_form, cost_name, "
                      "dose_number, receivable_money, actual_money, discount_money, is_pay, is_recede_drug, is_refund, "
                      "overall_count, overall_dose, measure_unit, unit_measure, stock, institution_code, drug_repertory_id, "
                      "now_user_id, now_id_number, grouping_no, local_flag, institution_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?, ?, 1, 0.00, 0.00, 0.00, 0, 0, 0, 0, 0, ?, ?, 0, ?, ?, ?, ?, '0', "
                      "'3', ?);"
                      "UPDATE temp_clinic_recipe_detail SET receivable_money = unit_price * drug_count "
                      "WHERE recipe_detail_id = ? AND institution_id = ?"),
                  {i.prescriptionItemId, i.prescriptionId, i.prescriptionNo, i.itemStatus, i.drugType, i.drugCode,
                   i.drugName, i.drugSpec, zeroIfEmpty(i.drugNum), i.drugUnit, i.drugUsage,
                   zeroIfEmpty(i.drugDosage), i.drugFrequency,
                   QString::number(i.medicationDays), timeOrNull(i.createTime), timeOrNull(i.doneTime), price,
                   textOrNull(form), textOrNull(cost), textOrNull(measure), unitMeasure, RunConfig.InstitutionCode.shared(),
                   repertory, RunConfig.NowDoctor_loginName.shared(), RunConfig.DoctorIdNumber.shared(), inst,
                   i.prescriptionItemId, inst});
        // Must follow the INSERT, as the charges are built from the stored lines. For a
        // prescription of three items it runs three times, and the last run sees all three lines.
        InsertToCostDetail(i.prescriptionNo, i.recordNo, patientId);
    }
    return ok;
}

bool Ttb_prescriptionDetailDao::InsertToCostDetail(const QString& recipe_no, const QString& outpatient_no,
                                                   const QString& patient_id)
{
    // The prescription's charge rows are rebuilt from all its stored lines
    // by the prescription writer (paid guard, SFD, FP, Zq), in a transaction
    // of their own or a savepoint of the caller's. The lines and the header
    // stay as the import stored them.
    TClinicRecipeEditorData prescription;
    // Only the keys of the prescription are filled in; the lines are not passed along. The value 3
    // is the same import mark that the INSERT statements write.
    prescription.RecipeNo = recipe_no;
    prescription.outpatient_no = outpatient_no;
    prescription.PatientId = patient_id;
    prescription.local_flag = 3;
    TRecipeWriter::TRequest request;
    // The request points to the local object, which must stay alive until Write has returned.
    request.editor = &prescription;
    request.chargesOnly = true;
    request.replaceCharges = true;
    // A circulated charge row: the patient as given (also empty), no charge
    // time yet, the update time now, the operator as the current doctor.
    request.addCharge = [](const Ttemp_clinic_cost_detailEntity& e, QString* sql, TSqlParams* values) {
        // Starts with the values of the entity's own fields; the set calls below then replace four
        // of them. They must come before InsertSql and Values, which produce the text and the
        // values that belong together.
        visitrow::TColumnValues cv = visitrow::ValuesOf(e, Ttemp_clinic_cost_detailEntity::Fields(), {});
        cv.set(QStringLiteral("patient_id"), visitrow::BindText(e.patient_id, visitrow::TRule::Unchanged));
        cv.set(QStringLiteral("operator_code"), visitrow::BindText(e.operator_code, visitrow::TRule::Unchanged));
        cv.set(QStringLiteral("operator_name"), visitrow::BindText(e.operator_name, visitrow::TRule::Unchanged));
        // An empty QVariant is bound as NULL.
        cv.set(QStringLiteral("chargeable_time"), QVariant());
        *sql = cv.InsertSql(QStringLiteral("temp_clinic_cost_detail"));
        *values = cv.Values();
    };
    std::unique_ptr<TDbTransaction> tr = TRecipeWriter::BeginTransaction();
    // Without an open transaction nothing is written, since a rebuild that stopped halfway could
    // leave the prescription with incomplete charges.
    if (!tr->Active()) {
        logError(QStringLiteral("Ttb_prescriptionDetailDao.InsertToCostDetail"), tr->ErrorText());
        return false;
    }
    const TRecipeWriter::TResult result = TRecipeWriter::Write(request);
    // Any outcome but Saved leaves without Commit. Paid gets its own log line, as it is a refusal
    // by rule: charge rows already paid must not be replaced.
    if (result.outcome != TRecipeWriter::TOutcome::Saved) {
        if (result.outcome == TRecipeWriter::TOutcome::Paid)
            logError(QStringLiteral("Ttb_prescriptionDetailDao.InsertToCostDetail"),
                     QStringLiteral("prescription %1 is charged already; its charge rows stay").arg(recipe_no));
        return false; // rolled back
    }
    // The rebuilt rows count only after this succeeds, so true is returned for nothing earlier.
    if (!tr->Commit()) {
        logError(QStringLiteral("Ttb_prescriptionDetailDao.InsertToCostDetail"), tr->ErrorText());
        return false;
    }
    return true;
}

bool Ttb_prescriptionDetailDao::DeleteForPrescriptionItemId(const QString& prescriptionItemId)
{
    if (prescriptionItemId.trimmed().isEmpty()) return false;
    // Charge rows are not touched here; during an import InsertToCostDetail rebuilds them
    // afterwards.
    return exec(QStringLiteral("DELETE FROM temp_clinic_recipe_detail WHERE recipe_detail_id = ? AND institution_id = ?"),
                {prescriptionItemId, institution()});
}

QString Ttb_prescriptionDetailDao::QueryByDrugCode(const QString& drug_code, const QString& column)
{
    // A column name can't be bound, so it must stand in one of these two lists. The list also
    // decides the table: "form_name" becomes "d.form_name", and "drug_unit_price" becomes
    // "r.drug_unit_price". A new column has to be added to the list of the table that holds it.
    static const QStringList drugColumns{QStringLiteral("form_name"), QStringLiteral("cost_name"),
                                         QStringLiteral("metering_unit"), QStringLiteral("unit_metering")};
    static const QStringList repertoryColumns{QStringLiteral("drug_unit_price"), QStringLiteral("drug_repertory_id")};
    QString qualified;
    if (drugColumns.contains(column)) qualified = QStringLiteral("d.") + column;
    else if (repertoryColumns.contains(column)) qualified = QStringLiteral("r.") + column;
    else {
        logError(QStringLiteral("Ttb_prescriptionDetailDao.QueryByDrugCode"), QStringLiteral("unknown column"));
        return {};
    }
    if (drug_code.trimmed().isEmpty()) return {};
    // The LEFT JOIN keeps a drug that has no stock row: its d columns are still found, and its r
    // columns come back as NULL.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT ") + qualified +
            QStringLiteral(" FROM tb_dict_drug d LEFT JOIN tb_drug_repertory r ON r.drug_id = d.drug_id "
                           "WHERE d.drug_code = ? AND d.is_usable = 1 AND d.institution_id = ? LIMIT 1"),
        0, {drug_code, institution()});
    // A failed query, a missing drug and a NULL column all give the same empty text. The caller
    // chooses the substitute, as InsertToDb does with "0.00" and "0".
    if (!q || !q->next() || q->value(0).isNull()) return {};
    return q->value(0).toString();
}

std::unique_ptr<QStringList> Ttb_prescriptionDetailDao::getInSelectRecipeNoList(const QString& RecipeNoList,
                                                                              const QString& tb_name)
{
    const QString op = QStringLiteral("Ttb_prescriptionDetailDao.getInSelectRecipeNoList");
    const QString prefix = prefixOf(tb_name, op);
    // Parsed before the prefix is judged, so that a call with both arguments wrong logs both
    // errors.
    const auto numbers = numbersOf(RecipeNoList, op);
    if (prefix.isEmpty() || !numbers) return nullptr;
    // Finds the prescriptions with at least one selected line that is paid and still at
    // item_status '1', the state UpdateDonePrescription changes to '2'. DISTINCT gives each number
    // once, even if several lines match or the list repeats it.
    auto out = column(QStringLiteral("SELECT DISTINCT recipe_no FROM %1_clinic_recipe_detail WHERE recipe_no IN (")
                              .arg(prefix) +
                          markers(numbers->size()) +
                          QStringLiteral(") AND recipe_no <> '' AND is_pay = 1 AND item_status = '1' AND in_select = '是' "
                                         "ORDER BY recipe_no"),
                      asParams(*numbers));
    // No match and a failed query both become null, so a list that is returned has at least one
    // number.
    if (!out || out->isEmpty()) return nullptr;
    return out;
}

std::unique_ptr<QStringList> Ttb_prescriptionDetailDao::getInSelectRecipeNoListForTuiYao(const QString& RecipeNoList,
                                                                                       const QString& tb_name)
{
    const QString op = QStringLiteral("Ttb_prescriptionDetailDao.getInSelectRecipeNoListForTuiYao");
    const QString prefix = prefixOf(tb_name, op);
    const auto numbers = numbersOf(RecipeNoList, op);
    if (prefix.isEmpty() || !numbers) return nullptr;
    // The counterpart for returns: selected lines that UpdateDonePrescription has set to '2' and
    // that aren't marked as returned. Once TuiYaoUpdateStatus sets is_recede_drug to 1, a line no
    // longer brings its prescription into this list.
    auto out = column(QStringLiteral("SELECT DISTINCT recipe_no FROM %1_clinic_recipe_detail WHERE recipe_no IN (")
                              .arg(prefix) +
                          markers(numbers->size()) +
                          QStringLiteral(") AND item_status = '2' AND is_recede_drug = 0 AND in_select = '是' "
                                         "ORDER BY recipe_no"),
                      asParams(*numbers));
    if (!out || out->isEmpty()) return nullptr;
    return out;
}

// The header id is chosen in three steps: the line's own id, else the first header with the same
// number, else an empty text. A line storing H2 gives H2, and a line storing '' under number R1
// with header H1 gives H1. The <=> comparison also matches when both institutions are NULL.
// Sorting by line id fixes which item comes first, and UpdateDonePrescription reads the header id
// from that one.
std::unique_ptr<TDonePrescriptionReq> Ttb_prescriptionDetailDao::QueryInSelectDetail(const QString& recipe_no,
                                                                                    const QString& tb_name)
{
    const QString prefix = prefixOf(tb_name, QStringLiteral("Ttb_prescriptionDetailDao.QueryInSelectDetail"));
    if (prefix.isEmpty()) return nullptr;
    // Every line of the prescription, selected or not. The Western editor
    // stores its lines without the header's id: such a line names the header
    // of its prescription number, so that the done marks reach the header.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT COALESCE(NULLIF(d.recipe_collect_id, ''), (SELECT c.recipe_collect_id FROM "
                       "%1_clinic_recipe_collect c WHERE c.recipe_no = d.recipe_no AND c.institution_id <=> "
                       "d.institution_id ORDER BY c.recipe_collect_id LIMIT 1), ''), d.recipe_detail_id "
                       "FROM %1_clinic_recipe_detail d WHERE d.recipe_no = ? ORDER BY d.recipe_detail_id")
            .arg(prefix),
        0, {recipe_no});
    if (!q) return nullptr;
    auto out = std::make_unique<TDonePrescriptionReq>();
    while (q->next())
        out->prescriptionItemList.push_back({q->value(0).toString(), q->value(1).toString()});
    // An unknown number gives null, so a returned request always has a first item.
    if (out->prescriptionItemList.empty()) return nullptr;
    return out;
}

bool Ttb_prescriptionDetailDao::TuiYaoUpdateStatus(const QString& RecipeNoList, const QString& refund_drug_code,
                                                   const QString& refund_drug_name, const QString& tb_name)
{
    const QString op = QStringLiteral("Ttb_prescriptionDetailDao.TuiYaoUpdateStatus");
    const QString prefix = prefixOf(tb_name, op);
    const auto numbers = numbersOf(RecipeNoList, op);
    if (prefix.isEmpty() || !numbers) return false;
    const QString now = nowText();
    const QString inst = institution();
    TSqlParams p{now};
    p << asParams(*numbers) << inst;
    // Marks the lines first, because the header step below depends on what is still unreturned
    // afterwards. Only selected, paid and dispensed lines change; repeating the call leaves lines
    // already marked alone.
    bool ok = exec(QStringLiteral("UPDATE %1_clinic_recipe_detail SET is_recede_drug = 1, update_time = ? WHERE recipe_no IN (")
                           .arg(prefix) +
                       markers(numbers->size()) +
                       QStringLiteral(") AND is_pay = 1 AND item_status = '2' AND is_recede_drug = 0 AND in_select = '是' "
                                      "AND institution_id = ?"),
                   p);
    // Lists the prescriptions that still have an unreturned line, selected or not. If one of R1's
    // two lines was unselected, R1 appears here and its header stays unmarked; if all lines of R2
    // were returned, R2 is missing here and its header is marked.
    const auto keeping = column(QStringLiteral("SELECT DISTINCT recipe_no FROM %1_clinic_recipe_detail WHERE recipe_no IN (")
                                        .arg(prefix) +
                                    markers(numbers->size()) + QStringLiteral(") AND is_recede_drug = 0"),
                                asParams(*numbers));
    // If the query failed, it isn't known which prescriptions are fully returned, so no header is
    // marked. An empty list goes on: it means no line was left over.
    if (!keeping) return false;
    for (const QString& no : *numbers) {
        // After a failure the remaining numbers are passed over, so ok stays false until the end.
        if (keeping->contains(no) || !ok) continue;
        // The header must be paid, at status '2' and not yet returned. The last condition keeps
        // the name and code of whoever was recorded for an earlier return.
        ok = exec(QStringLiteral("UPDATE %1_clinic_recipe_collect SET is_recede_drug = '1', update_time = ?, "
                                 "refund_drug_code = ?, refund_drug_name = ? WHERE recipe_no = ? AND is_payment = '1' "
                                 "AND status = '2' AND is_recede_drug = '0' AND institution_id = ?")
                      .arg(prefix),
                  {now, refund_drug_code, refund_drug_name, no, inst});
    }
    return ok;
}
