/*
 * Stores and loads a registration, which consists of a patient row, a registration row and a
 * charge row. SaveRegistration drives the writing: within one transaction it runs SavePatientInfo,
 * ClinicRegistration and AddCharges and commits last, so a step that fails returns before the
 * commit. The order matters, because the first step puts the patient number into ids and the
 * second stores it. LoadOutpatientsData goes the other way and fills the edit form. Single values
 * are looked up through ScalarText, and failures are reported by return values.
 */
#include "uClincRegController.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "utb_current_listDao.h"
#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_regDao.h"
#include "uPatientHeader.h"
#include "uVisitRow.h"
#include "ufrmClincRegEdit.h"

#include <QComboBox>
#include <QLineEdit>

using namespace visitrow;

namespace {

// The login name of the operator with that user name (the first row).
QString loginNameOf(const QString& userName)
{
    // Without a doctor's name the code stays empty and no query is sent.
    if (userName.trimmed().isEmpty()) return {};
    return TClincRegController::ScalarText(QStringLiteral("SELECT login_name FROM tb_dict_operator WHERE user_name = ? LIMIT 1"), {userName});
}

} // namespace

// Finds the newest patient row over the temporary and the permanent table. If the temporary one
// was last updated at 10:00 and the permanent one was created at 09:00 and never updated, the
// temporary row wins. Returns null for an empty id number, for no match and for a failed query
// alike.
std::unique_ptr<Ttemp_clinic_basic_infoEntity> TClincRegController::QueryNewestBasicInfo(const QString& AidNumber,
                                                                                       const QString& AbasicInfoId)
{
    if (AidNumber.isEmpty()) return nullptr;
    // Each half takes its newest row over the (id_number, update_time)
    // index; a row never updated counts by its create time.
    const QString filter = AbasicInfoId.isEmpty() ? QString() : QStringLiteral(" AND basic_info_id = ?");
    // %1 is replaced by the table name, once for each half. The optional filter sits before the
    // ORDER BY, so it limits the rows before the newest is picked.
    const QString half = QStringLiteral("(SELECT * FROM %1 WHERE id_number = ?") + filter +
                         QStringLiteral(" ORDER BY COALESCE(update_time, create_time) DESC LIMIT 1)");
    // UNION ALL matches columns by position and both halves select *, so the two tables must keep
    // the same columns in the same order.
    const QString sql = QStringLiteral("SELECT * FROM (") + half.arg(QStringLiteral("temp_clinic_basic_info")) +
                        QStringLiteral(" UNION ALL ") + half.arg(QStringLiteral("tb_clinic_basic_info")) +
                        QStringLiteral(") AS newest ORDER BY COALESCE(update_time, create_time) DESC LIMIT 1");
    // The placeholders are filled by position, and each half has its own set: id, basic id, id,
    // basic id with the filter, or just the id twice without it.
    TSqlParams params{AidNumber};
    if (!AbasicInfoId.isEmpty()) params << AbasicInfoId;
    params << AidNumber;
    if (!AbasicInfoId.isEmpty()) params << AbasicInfoId;
    try {
        return QueryOne(sql, params, Ttemp_clinic_basic_infoEntity::Fields());
    } catch (const std::exception& ex) {
        Logger()->ErrorFmt(QStringLiteral("TClincRegController.QueryNewestBasicInfo error:%s"),
                           {QString::fromUtf8(ex.what())});
        return nullptr;
    }
}

// False means that no patient row was found and the form was left untouched. Once the patient is
// filled in the result is true, even if the registration is missing or could not be read.
bool TClincRegController::LoadOutpatientsData(TfrmClincRegEdit* AForm, const QString& AidNumber,
                                              const QString& AbasicInfoId, const QString& /*AOutpatientNo*/)
{
    const std::unique_ptr<Ttemp_clinic_basic_infoEntity> row = QueryNewestBasicInfo(AidNumber, AbasicInfoId);
    if (!row) return false;
    AForm->pnl_patient->FillFromStored(*row, AidNumber);

    std::unique_ptr<Ttemp_clinic_regEntity> reg;
    try {
        // The form's FRegisterId decides which registration is loaded. After an exception reg
        // stays null and is handled like a new registration.
        reg = Ttemp_clinic_regDao::QueryByregister_id(AForm->FRegisterId);
    } catch (const std::exception& ex) {
        Logger()->ErrorFmt(QStringLiteral("TClincRegController.LoadOutpatientsData error:%s"),
                           {QString::fromUtf8(ex.what())});
    }
    if (!reg) return true;   // a new registration
    AForm->SetChosenDivision(reg->division_code, reg->division_name);
    // The registration stores the doctor's login name, while the form's selection and the fee
    // table use user_id, so it is translated here. loginNameOf leads from the user name to the
    // login name when saving.
    const QString userId =
        reg->doctor_code.isEmpty()
            ? QString()
            : TClincRegController::ScalarText(QStringLiteral("SELECT user_id FROM tb_dict_operator WHERE login_name = ? LIMIT 1"),
                         {reg->doctor_code});
    AForm->SetChosenDoctor(userId, reg->accept_doctor);
    // A refund pays back what was charged, and shows it.
    AForm->ShowAmount(AForm->Tag() == rmRefund ? reg->receivable_reg_money
                                               : TDecimal::fromString(GetAmount(userId)));
    // The stored payment is a code and the combo box holds names, so the name is fetched from the
    // dictionary, limited to usable entries.
    const QString payName = TClincRegController::ScalarText(
        QStringLiteral("SELECT dict_name FROM tb_dict_basics WHERE dict_type = ? AND dict_code = ? AND is_usable = 1 "
                       "ORDER BY sort LIMIT 1"),
        {QStringLiteral("收款方式"), reg->payment});
    // findText also gives -1 for a name the box does not hold, so an unknown payment ends as no
    // selection.
    AForm->cbb_payment->setCurrentIndex(payName.isEmpty() ? -1 : AForm->cbb_payment->findText(payName));
    return true;
}

// Updates the patient row that carries AbasicInfoId, or adds a new one if there is none. A
// negative result means failure. On an insert the new patient number and row id are written back
// into ids for the steps that follow.
int TClincRegController::SavePatientInfo(const TRegPatientInput& p, TRegVisitIds* ids, const QString& AbasicInfoId,
                                         bool UseTrans)
{
    // Two flags, because "no row" and "query failed" lead to different ends: the first inserts,
    // the second stops. ok starts true so that an empty AbasicInfoId, which needs no query, goes
    // on to the insert.
    bool ok = true;
    bool exists = false;
    const QString storedPatientId =
        AbasicInfoId.isEmpty()
            ? QString()
            : TClincRegController::ScalarText(QStringLiteral("SELECT patient_id FROM temp_clinic_basic_info WHERE basic_info_id = ? "
                                        "ORDER BY COALESCE(update_time, create_time) DESC LIMIT 1"),
                         {AbasicInfoId}, &ok, &exists);
    if (!ok) return -1;   // the data layer logged why; never a second row for a visit
    // The stored patient number replaces the one the caller brought, so an edit cannot move the
    // row to another patient.
    if (exists) ids->FPatientId = storedPatientId;

    // Taken once, so that the time columns of the row agree to the second.
    const QString now = NowText();
    Ttemp_clinic_basic_infoEntity e;
    e.basic_info_id = AbasicInfoId;
    e.patient_id = ids->FPatientId;
    e.medical_no = QStringLiteral("0");
    e.case_history_no = QStringLiteral("0");
    e.patient_name = p.patient_name;
    e.sex = p.sex;
    e.stature = p.stature;
    e.weight = p.weight;
    e.nation = p.nation;
    e.id_number = p.id_number;
    e.native_place = p.native_place;
    e.blood_type = p.blood_type;
    e.marital_status = p.marital_status;
    e.job = p.job;
    e.age = p.age;
    e.educational_level = p.educational_level;
    e.birthday = p.birthday;
    e.work_unit = p.work_unit;
    e.home_address = p.home_address;
    e.postcode = e.in_clinic_number = e.ratio = e.retrieval_code = QStringLiteral("0");
    e.home_phone = p.home_phone;
    e.contacts_phone = p.home_phone;
    e.contacts = p.contacts;
    e.word_time = e.retire_time = e.create_time = e.update_time = now;
    e.state = QStringLiteral("1");
    e.grand_total_amount = e.discounts_amount = e.last_time_amount = e.amount = e.pay_amount =
        QStringLiteral("0.00");
    e.operator_code = RunConfig.NowDoctor_loginName;
    e.operator_name = RunConfig.NowDoctor_UserName;
    e.institution_code = RunConfig.InstitutionCode;
    e.institution_id = RunConfig.InstitutionId;
    // Both codes are derived from the name at each save, so they follow a changed name.
    e.py_code = GetPYCode(p.patient_name);
    e.wb_code = GetWBCode(p.patient_name);
    e.outpatient_no = ids->FOutpatientNo;
    e.local_flag = QString::number(ids->Flocal_flag);

    if (exists) return Ttemp_clinic_basic_infoDao::Update(e, AbasicInfoId, UseTrans);

    // A serial number is drawn only for a new row; an edit returns above and uses none up.
    const QString patientId = GetSerialNo(QStringLiteral("BR"));
    if (patientId.isEmpty()) return -1;   // GetSerialNo logged why
    ids->FPatientId = patientId;
    // Written to ids as well as to the row, so the caller can find this row again when it saves
    // the next time.
    ids->FBasicInfoId = NewGUIDStr();
    e.basic_info_id = ids->FBasicInfoId;
    e.patient_id = patientId;
    return Ttemp_clinic_basic_infoDao::Add(e, UseTrans);
}

// Changes the registration stored under AOutpatientNo or adds one. The number of stored rows
// chooses the path, and ATag only decides between refund and edit on a stored row. The unnamed
// flag parameter is not used; both paths store "1" for local_flag.
bool TClincRegController::ClinicRegistration(int ATag, const QString& AOutpatientNo, TDecimal AAmount,
                                             const QString& ADivisionCode, const QString& ADivisionName,
                                             const QString& APaymentCode, const QString& AAcceptDoctor,
                                             int /*Alocal_flag*/, const QString& APatientId, bool UseTrans)
{
    const int count = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT register_id FROM temp_clinic_reg WHERE outpatient_no = ?"), 0, {AOutpatientNo});
    if (count < 0) return false;   // no count, no write: the data layer logged why
    // An edit or a refund names a stored registration; without it there is
    // nothing to change (a second registration is never made of it).
    if (count == 0 && ATag != rmRegister) return false;

    // One time value for all columns written here. The format must match the text that NowText
    // returns, otherwise the QDateTime is invalid.
    const QDateTime now = QDateTime::fromString(NowText(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The caller gives only the doctor's name; the row keeps the name and the login name found for
    // it.
    const QString doctorCode = loginNameOf(AAcceptDoctor);
    const QString login = RunConfig.NowDoctor_loginName;

    if (count > 0) {
        // The count came from a separate query, so this one can still fail or find nothing; then
        // nothing is written.
        bool ok = false;
        const QString registerId = TClincRegController::ScalarText(
            QStringLiteral("SELECT register_id FROM temp_clinic_reg WHERE outpatient_no = ? LIMIT 1"), {AOutpatientNo},
            &ok);
        if (!ok || registerId.isEmpty()) return false;
        std::unique_ptr<Ttemp_clinic_regEntity> e;
        try {
            // The complete stored row is loaded and changed in place, so columns not assigned
            // below, such as create_time and reg_tag, go back with their old values.
            e = Ttemp_clinic_regDao::QueryByregister_id(registerId);
        } catch (const std::exception& ex) {
            Logger()->ErrorFmt(QStringLiteral("TClincRegController.ClinicRegistration error:%s"),
                               {QString::fromUtf8(ex.what())});
            return false;
        }
        if (!e) return false;
        e->outpatient_no = AOutpatientNo;
        e->case_history_no.clear();
        e->clinic_no.clear();
        e->patient_id = APatientId;
        e->doctor_code = doctorCode;
        e->doctor_name = AAcceptDoctor;
        e->accept_doctor = AAcceptDoctor;
        e->else_money = e->receivable_therapy_money = e->receivable_else_money = TDecimal();
        e->operator_code = login;
        e->operator_name = login;
        e->payment = APaymentCode;
        e->receipt_number = QStringLiteral("0");
        e->institution_code = RunConfig.InstitutionCode;
        e->institution_id = RunConfig.InstitutionId;
        e->update_time = now;
        e->in_type = QStringLiteral("线下就诊");
        e->visits_type = QStringLiteral("1");
        e->clinic_state = 2;
        e->local_flag = QStringLiteral("1");
        // A refund sets the receivable amounts to zero. Whoever needs the sum that was charged has
        // to read it before this runs, as SaveRegistration does. AAmount is not used in this
        // branch.
        if (ATag == rmRefund) {
            // The department stays the one registered.
            e->reg_amount = TDecimal();
            e->is_back_no = 1;
            e->back_no_time = now;
            e->back_operator_code = login;
            e->back_operator_name = login;
            e->is_pay = 0;
            e->is_up = 1;
            e->receivable_money = e->receivable_reg_money = TDecimal();
        } else {
            // An edit takes the new department and amount, moves reg_time to now and clears the
            // refund marks, so a row that carried them counts as paid again.
            e->division_code = ADivisionCode;
            e->division_name = ADivisionName;
            e->reg_time = now;
            e->reg_amount = AAmount;
            e->is_back_no = 0;
            e->back_no_time = ZeroDateTime();
            e->back_operator_code.clear();
            e->back_operator_name.clear();
            e->is_pay = 1;
            e->is_up = 0;
            e->receivable_money = e->receivable_reg_money = AAmount;
        }
        // Only a negative result is a failure; an update that reports 0 still succeeds.
        return Ttemp_clinic_regDao::Update(*e, registerId, UseTrans) >= 0;
    }

    // Reached only with rmRegister and no stored row, because the other tags returned above when
    // the count was 0.
    Ttemp_clinic_regEntity e;
    e.register_id = NewGUIDStr();
    e.outpatient_no = AOutpatientNo;
    e.patient_id = APatientId;
    e.division_code = ADivisionCode;
    e.division_name = ADivisionName;
    e.doctor_code = doctorCode;
    e.doctor_name = AAcceptDoctor;
    e.accept_doctor = AAcceptDoctor;
    e.reg_time = now;
    e.reg_amount = TDecimal();
    e.reg_tag = 0;
    e.is_back_no = 0;
    e.back_no_time = ZeroDateTime();
    e.is_pay = 1;
    e.is_up = 0;
    e.receivable_money = e.receivable_reg_money = AAmount;
    e.operator_code = login;
    e.operator_name = login;
    e.payment = APaymentCode;
    e.receipt_number = QStringLiteral("0");
    e.institution_code = RunConfig.InstitutionCode;
    e.institution_id = RunConfig.InstitutionId;
    e.create_time = now;
    e.update_time = now;
    e.in_type = QStringLiteral("线下就诊");
    e.visits_type = QStringLiteral("1");
    e.clinic_state = 2;
    e.local_flag = QStringLiteral("1");
    return Ttemp_clinic_regDao::Add(e, UseTrans) >= 0;
}

// Keeps one charge row per visit number and direction. Saving an edit overwrites the income row,
// while a refund looks under its own direction and leaves the income row as it was. The amount is
// stored with the sign the caller gives.
int TClincRegController::AddCharges(TDecimal AAmount, const QString& APayCode, const QString& APayName,
                                    const QString& AType, const QString& AOpType, const QString& AOutpatientNo)
{
    Ttb_current_listLookup found = Ttb_current_listDao::QueryByorder_no(AOutpatientNo, AType);
    // A failed lookup must not be taken for "no row", or a second charge could be added for the
    // same visit.
    if (!found.ok) return -1;
    Ttb_current_listEntity e;
    // Copying the stored row keeps its tcl_id, which the update below uses as its key; a new row
    // gets a fresh id.
    if (found.row) e.Assign(found.row.get());
    else e.tcl_id = NewGUIDStr();
    const QString now = NowText();
    e.balance = AAmount;
    e.channel = APayCode;
    e.channel_name = APayName;
    // Both times are set anew when a row is overwritten too, so they tell when it was last saved.
    e.create_time = now;
    e.deal_time = now;
    e.depositor_id.clear();
    e.depositor_type = QStringLiteral("1");
    e.direction = AType;
    e.institution_code = RunConfig.InstitutionCode;
    e.institution_id = RunConfig.InstitutionId;
    e.institution_name = RunConfig.InstitutionName;
    e.integral = TDecimal();
    e.is_usable = QStringLiteral("0");
    e.order_no = AOutpatientNo;
    e.remark = AOpType;
    e.source = QStringLiteral("Qirun云医疗");
    e.deal_type = QStringLiteral("6");
    e.deal_channel = QStringLiteral("2");
    e.cost_name = QStringLiteral("挂号费");
    e.item_name.clear();
    e.operator_Name = RunConfig.NowDoctor_UserName;
    return found.row ? Ttb_current_listDao::Update(e, e.tcl_id, true) : Ttb_current_listDao::Add(e, true);
}

// Returns the first column of the first row as text. An empty text has several causes that the
// flags tell apart: ok false is a failed query, found false is no row, and both true is a NULL or
// an empty value. Callers that pass no flags treat these alike.
QString TClincRegController::ScalarText(const QString& sql, const TSqlParams& params, bool* ok, bool* found)
{
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, params);
    if (ok) *ok = q != nullptr;
    if (found) *found = false;
    if (!q) return {};
    // Declared after q, so it is destroyed first, while the query still exists.
    TQueryCloser closer(q.get());
    if (!q->next()) return {};
    if (found) *found = true;
    return q->value(0).isNull() ? QString() : q->value(0).toString();
}

// The present fee of a doctor as display text. No row, a failed query, a blank value and a text
// that is no number all give "0.00", so the caller cannot tell them apart.
QString TClincRegController::GetAmount(const QString& AUserid)
{
    const QString v =
        TClincRegController::ScalarText(QStringLiteral("SELECT amount FROM tb_clinc_reg_fee WHERE user_id = ? LIMIT 1"), {AUserid});
    if (v.trimmed().isEmpty()) return QStringLiteral("0.00");
    bool ok = false;
    const TDecimal d = TDecimal::fromString(v, &ok);
    return ok ? d.toDisplay() : QStringLiteral("0.00");
}

// Reads what the registration charged. Unlike GetAmount it reports through ok whether the value
// can be relied on, because a refund must not be made from a guessed zero.
TDecimal TClincRegController::ChargedAmount(const QString& AOutpatientNo, bool* ok)
{
    bool queried = false;
    bool found = false;
    const QString v = TClincRegController::ScalarText(
        QStringLiteral("SELECT receivable_reg_money FROM temp_clinic_reg WHERE outpatient_no = ? LIMIT 1"),
        {AOutpatientNo}, &queried, &found);
    bool parsed = false;
    // An empty value is read as 0 and parses well. With no stored row the parsing succeeds too, so
    // only found keeps that case from passing as a charge of zero.
    const TDecimal d = TDecimal::fromString(v.isEmpty() ? QStringLiteral("0") : v, &parsed);
    if (ok) *ok = queried && found && parsed;
    return d;
}

// Saves a new registration, an edit or a refund as one unit. True is returned only after the
// commit.
bool TClincRegController::SaveRegistration(const TRegSave& s, TRegVisitIds* ids)
{
    // The visit number links the registration and the charge row, so a blank one is turned away
    // before anything is opened.
    if (ids->FOutpatientNo.trimmed().isEmpty()) return false;
    TDbTransaction trans;
    if (!trans.Active()) {
        Logger()->ErrorFmt(QStringLiteral("TClincRegController.SaveRegistration error:%s"), {trans.ErrorText()});
        return false;
    }
    // This amount is used for the charge row only; ClinicRegistration gets s.FAmount and ignores
    // it for a refund.
    TDecimal fee = s.FAmount;
    if (s.Tag == rmRefund) {
        // A refund pays back what was charged, whatever the doctor's fee is now.
        bool ok = false;
        // Has to run before ClinicRegistration, which sets receivable_reg_money to zero on a
        // refund; read afterwards, the sum paid back would be 0.
        fee = ChargedAmount(ids->FOutpatientNo, &ok);
        if (!ok) return false;
    }
    if (SavePatientInfo(s.patient, ids, ids->FBasicInfoId, true) < 0) return false;
    // Needs the patient number that SavePatientInfo has just put into ids.
    if (!ClinicRegistration(s.Tag, ids->FOutpatientNo, s.FAmount, s.DivisionCode, s.DivisionName, s.PaymentCode,
                            s.AcceptDoctor, ids->Flocal_flag, ids->FPatientId, true))
        return false;
    // A refund is booked as a negative amount under its own direction: if 15.00 was charged,
    // -15.00 goes in as 支出 beside the earlier 收入 row.
    const int charged =
        s.Tag == rmRefund
            ? AddCharges(-fee, s.PaymentCode, s.PaymentName, QStringLiteral("支出"), QStringLiteral("退费"),
                         ids->FOutpatientNo)
            : AddCharges(fee, s.PaymentCode, s.PaymentName, QStringLiteral("收入"), QStringLiteral("收费"),
                         ids->FOutpatientNo);
    if (charged < 0) return false;
    // Comes last, so none of the three rows is committed unless each step has succeeded.
    if (!trans.Commit()) {
        Logger()->ErrorFmt(QStringLiteral("TClincRegController.SaveRegistration error:%s"), {trans.ErrorText()});
        return false;
    }
    return true;
}
