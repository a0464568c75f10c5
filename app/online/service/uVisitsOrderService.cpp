/*
 * Carries out the service side of a visit order: it queries the platform, builds and posts the end
 * record, and closes the order in the local database. Platform calls share Post and ReadEnvelope,
 * which turn a reply into a code, a message and, where needed, the raw object for further members.
 * Finishing runs in a fixed order: withdraw the authorization, post the record, end the order in
 * one transaction, then send the notice. Two sets under one lock support this, one keeping an
 * order from being ended twice at once, the other keeping a retry from posting its record again.
 */
#include "uVisitsOrderService.h"

#include "uAcceptOrderController.h"
#include "uOrderPlatform.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uMQEntity.h"
#include "uMoveVisitData.h"
#include "uRunConfigEntity.h"
#include "uTb_visits_orderDao.h"
#include "uThreadReceiver.h"
#include "utb_dict_drugDao.h"
#include "utemp_clinic_basic_infoDao.h"
#include "utemp_clinic_case_historyDao.h"
#include "utemp_clinic_cost_detailDao.h"
#include "utemp_clinic_recipe_collectDao.h"
#include "utemp_clinic_recipe_detailDao.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

TVisitsOrderService VisitsOrderService;

namespace {

// Held just for single set operations, not across a database or platform call, so threads ending
// different orders don't wait for each other's work.
QMutex g_registerLock;
QSet<QString> g_ending;      // guarded by g_registerLock
QSet<QString> g_postedEnds;  // orders whose end record the platform accepted; same lock

void LogError(const QString& text)
{
    Logger()->Error(text);
}

// A fixed-point value as the shortest decimal text ("2", "0.5").
QString ShortDecimal(const TDecimal& d)
{
    QString t = d.toString();
    // Zeros are cut only behind a decimal point, so "10" stays "10". "2.5000" becomes "2.5", and
    // "2.000" becomes "2." and then "2".
    if (t.contains(u'.')) {
        while (t.endsWith(u'0')) t.chop(1);
        if (t.endsWith(u'.')) t.chop(1);
    }
    // A negative zero such as "-0.00" has been cut down to "-0" by now.
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t;
}

// code read as an integer (0 when not a number), message.
template <class T>
std::unique_ptr<TServiceReply<T>> ReadEnvelope(const QString& reply, QJsonObject* object)
{
    // A blank reply gives null, so callers can tell no answer from an answer with an error code
    // and must test the pointer first.
    if (reply.trimmed().isEmpty()) return nullptr;
    // Text that isn't a JSON object yields an empty object here, which ends up as code 0 with an
    // empty message and not as null.
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    auto r = std::make_unique<TServiceReply<T>>();
    const QJsonValue code = o.value(QStringLiteral("code"));
    bool isNumber = false;
    // The code may arrive as a number or as text: 200 and "200" both give 200, while "abc" or a
    // missing member gives 0.
    const int c = code.isDouble() ? code.toInt() : code.toString().trimmed().toInt(&isNumber);
    r->code = code.isDouble() ? c : (isNumber ? c : 0);
    r->msg = o.value(QStringLiteral("message")).toString();
    if (object) *object = o;
    return r;
}

// The reply's "ok" as a Boolean text; raises without a valid one.
void RequireOkMember(const QJsonObject& o)
{
    // Only the presence and form of the member are checked. A value of false passes as well;
    // callers judge success by the reply's own ok().
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (ok.isBool()) return;
    bool b = false;
    if (ok.isString() && mqformat::ReadBoolean(ok.toString(), &b)) return;
    throw std::runtime_error("the reply carries no valid \"ok\"");
}

} // namespace

// ---- Register of orders being ended ------------------------------------------------

bool TEndingOrderRegister::Acquire(const QString& OrderNo)
{
    // Test and insert happen under one lock, so of two threads asking for the same order exactly
    // one gets true. A caller that got false doesn't hold the order and must not release it.
    QMutexLocker l(&g_registerLock);
    if (g_ending.contains(OrderNo)) return false;
    g_ending.insert(OrderNo);
    return true;
}

void TEndingOrderRegister::Release(const QString& OrderNo)
{
    QMutexLocker l(&g_registerLock);
    g_ending.remove(OrderNo);
}

bool TEndingOrderRegister::Contains(const QString& OrderNo)
{
    QMutexLocker l(&g_registerLock);
    return g_ending.contains(OrderNo);
}

void ResetPostedEndRecords()
{
    // Once forgotten, an order whose local end is still due would have its end record posted again
    // by the next FinishVisitOrder.
    QMutexLocker l(&g_registerLock);
    g_postedEnds.clear();
}

// ---- Readers -----------------------------------------------------------------------

std::unique_ptr<TVisitsOrderEntity> OrderDetailFromJson(const QJsonObject& Data)
{
    // Works on a copy, so the caller's object stays as it was. A missing, null or empty "hasEmr"
    // is filled in as "false" before the reader sees it.
    QJsonObject o = Data;
    if (!o.contains(QStringLiteral("hasEmr")) || o.value(QStringLiteral("hasEmr")).isNull()
        || (o.value(QStringLiteral("hasEmr")).isString() && o.value(QStringLiteral("hasEmr")).toString().isEmpty()))
        o.insert(QStringLiteral("hasEmr"), QStringLiteral("false"));
    auto order = std::make_unique<TVisitsOrderEntity>();
    QString error;
    // A reader error becomes an exception, so a caller gets either a complete order or a raise,
    // never a half-filled one. CancelVisitOrder catches it.
    if (!mqformat::ReadOrderObject(o, *order, &error)) throw std::runtime_error(error.toStdString());
    return order;
}

std::unique_ptr<TEndVisitsRecord> BuildEndVisitsRecord(const TVisitsOrderEntity* Order)
{
    // Both numbers are required: one identifies the order to the platform, the other finds the
    // local clinic rows. The null result makes PostEndRecord return null, which FinishVisitOrder
    // treats as a failed post.
    if (!Order || Order->order_no.isEmpty() || Order->outpatient_no.isEmpty()) return nullptr;
    auto r = std::make_unique<TEndVisitsRecord>();
    r->orderNo = Order->order_no;
    r->recordNo = Order->record_no;
    // Each lookup is optional. If it finds nothing, its fields stay empty and the record is still
    // built.
    if (auto h = Ttemp_clinic_case_historyDao::QueryOutPatientNoToEntity(Order->outpatient_no)) {
        r->chiefComplaint = h->complain_encry;
        r->diagnostic = h->diagnose_encry;
        r->illnessHistory = h->allergic_history;
        r->interrogationConclusion = h->dispose_enry;
    }
    // The whole identity block depends on this row: without it the values taken from the order and
    // the configuration stay empty too.
    if (auto b = Ttemp_clinic_basic_infoDao::QueryOutPatientNoToEntity(Order->outpatient_no)) {
        // Taken once for the block, so the doctor's and the institution's values come from the
        // same snapshot.
        const TRunConfigSnapshot s = RunConfig.Snapshot();
        TEndVisitsRecord::TAddPrescriptionIdentInfo& i = r->AddPrescriptionIdentInfo;
        i.address = b->home_address;
        i.age = Order->patient_age;
        i.createDoctorIdentNum = s.DoctorIdNumber;
        i.createDoctorName = s.NowDoctor_UserName;
        i.createDoctorSignImg = RunConfig.doctor_signature_url;
        i.createInstitutionCode = s.InstitutionCode;
        i.createInstitutionName = s.InstitutionName;
        i.createInstitutionSignImg = RunConfig.institution_signature_url;
        i.department = RunConfig.divisionCode;
        i.departmentName = RunConfig.divisionName;
        i.identNum = Order->patient_id_number2;
        i.realName = Order->patient_real_name2;
        i.phone = b->home_phone;
        i.sex = Order->patient_sex;
    }
    if (auto headers = Ttemp_clinic_recipe_collectDao::QueryOutPatientNoToEntity(Order->outpatient_no)) {
        for (const auto& h : *headers) {
            auto p = std::make_unique<TEndVisitsRecord::TAddVisitsPrescription>();
            p->prescriptionNo = h->recipe_no;
            p->prescriptionType = h->prescription_type;
            // A header without lines is still added; ToJson then leaves out its detail array.
            if (auto lines = Ttemp_clinic_recipe_detailDao::QueryRecipeNoToEntity(h->recipe_no)) {
                for (const auto& l : *lines) {
                    auto d = std::make_unique<TEndVisitsRecord::TAddVisitsPrescription::TAddVisitsPrescriptionDetail>();
                    d->drugCode = l->drug_code;
                    d->drugDosage = ShortDecimal(l->unit_measure);
                    d->drugFrequency = l->drug_in_time;
                    d->drugName = l->drug_name;
                    d->drugNum = ShortDecimal(l->drug_count);
                    d->drugSpec = l->drug_size;
                    // The type comes from the drug dictionary, one query per line, and only for an
                    // entry whose is_usable is "1". An unknown or unusable drug leaves it empty,
                    // but the line is still sent.
                    if (auto drug = Ttb_dict_drugDao::QueryDrugCodeToEntity(l->drug_code))
                        d->drugType = drug->is_usable.trimmed() == QLatin1String("1") ? drug->type_name : QString();
                    d->drugUnit = l->dispensing_unit;
                    d->drugUsage = l->drug_usage;
                    d->measureUnit = l->measure_unit;
                    d->medicationDays = ShortDecimal(l->drug_use_day);
                    p->visitsPrescriptionDetailEntities.push_back(std::move(d));
                }
            }
            r->visitsPrescriptions.push_back(std::move(p));
        }
    }
    return r;
}

// ---- The local end -----------------------------------------------------------------

TLocalEnd EndVisitInTransaction(const TVisitsOrderEntity& Order)
{
    // Each failure takes this way out: the reason is logged and the function returns without
    // reaching Commit.
    const auto fail = [](const QString& why) {
        Logger()->ErrorFmt("TVisitsOrderService.EndVisitLocally %s", {why});
        return TLocalEnd::Failed;
    };
    try {
        const TRunConfigSnapshot s = RunConfig.Snapshot();
        TDbTransaction t;
        if (!t.Active()) return fail(t.ErrorText());
        QSqlDatabase db = t.Connection();
        QSqlQuery row(db);
        QSqlError error;
        // The order's row locked: a second end (another workstation's) waits
        // here and then finds it no longer open.
        if (!DbExec(db,
                    QStringLiteral("SELECT order_status FROM tb_visits_order WHERE visits_order_id = ? "
                                   "AND institution_id = ? FOR UPDATE"),
                    {Order.visits_order_id, s.InstitutionId}, &row, nullptr, &error, false))
            return fail(error.text());
        bool open = false;
        // States 5 and 6 count as open. No matching row leaves the flag false, so an order unknown
        // to this institution is reported as NotOpen, not as Failed.
        while (row.next()) {
            const int state = row.value(0).toInt();
            if (state == 5 || state == 6) open = true;
        }
        // Frees the result set before further statements use the connection; the transaction, and
        // with it the row lock, goes on.
        row = QSqlQuery();
        if (!open) return TLocalEnd::NotOpen;
        // The three amount updates come before the move, since they work on the visit's current
        // rows by outpatient number. The first one that fails ends the attempt.
        if (!Ttemp_clinic_cost_detailDao::updateMoney(Order.outpatient_no)) return fail(QStringLiteral("cost lines"));
        if (!Ttemp_clinic_recipe_detailDao::updateMoney(Order.outpatient_no))
            return fail(QStringLiteral("prescription lines"));
        if (!Ttemp_clinic_recipe_collectDao::updateMoney(Order.outpatient_no))
            return fail(QStringLiteral("prescription headers"));
        if (!MoveDataToHistoryInTransaction(Order.outpatient_no)) return fail(QStringLiteral("the move"));
        // Order 1, doctor free; the run configuration follows the commit.
        if (!TAcceptOrderController::ChangeVisitsState(1, Order.visits_order_id, false))
            return fail(QStringLiteral("the order state"));
        if (!t.Commit()) return fail(t.ErrorText());
        // Runs only after a successful commit, so the configuration in memory can't show a change
        // the database didn't keep.
        TAcceptOrderController::FollowVisitsState(1);
        return TLocalEnd::Ended;
    } catch (const std::exception& e) {
        // Standard exceptions become Failed, so callers have just the result to examine.
        return fail(QString::fromUtf8(e.what()));
    }
}

TLocalEnd EndVisitLocally(const TVisitsOrderEntity& Order)
{
    // For callers that don't hold the order yet. FinishVisitOrder has its own guard and calls
    // EndVisitInTransaction directly, because a second guard for the same order would only report
    // Busy.
    TEndingOrderGuard guard(Order.order_no);
    if (!guard.Held()) return TLocalEnd::Busy;
    return EndVisitInTransaction(Order);
}

// ---- The service -------------------------------------------------------------------

void InstallRequestLogMask(); // uVisitsOrderServiceLog.cpp

TVisitsOrderService::TVisitsOrderService()
{
    // The service is a global object, so this runs during static initialization, before any
    // request is made through it.
    InstallRequestLogMask();
}

QString TVisitsOrderService::Post(const QString& Path, const QString& Body) const
{
    // The server is read for each request, so a changed configuration applies from the next call.
    // Path is appended as it stands and must bring its own leading slash.
    const QString url = RunConfig.Snapshot().Platform_server + Path;
    const QString reply = orderplatform::Post(url, Body);
    return reply;
}

bool TVisitsOrderService::CheckWorkingOrder(const QString& IdNumber) const
{
    return Ttb_visits_orderDao().CheckWorkingOrder(IdNumber);
}

std::unique_ptr<TVisitsOrderList> TVisitsOrderService::LoadByOrderStatusAndIdNumberToVO(
    const QString& States, const QString& IdNumber, TQuery* Query, const QString& EndTime,
    const QString& StartTime) const
{
    return Ttb_visits_orderDao().LoadByOrderStatusAndIdNumberToVO(States, IdNumber, Query, EndTime, StartTime);
}

std::unique_ptr<TServiceReply<QString>> TVisitsOrderService::DeleteVisitsRecordAuth(const QString& PatientIdNumber,
                                                                                    const QString& DoctorIdNumber) const
{
    QUrlQuery q;
    // Encoded beforehand because QUrlQuery leaves a plus sign alone, and many servers read that as
    // a space. "1+2" is passed as "1%2B2", and the percent sequence isn't encoded a second time.
    q.addQueryItem(QStringLiteral("patientIdNumber"), QString::fromLatin1(QUrl::toPercentEncoding(PatientIdNumber)));
    q.addQueryItem(QStringLiteral("doctorIdNumber"), QString::fromLatin1(QUrl::toPercentEncoding(DoctorIdNumber)));
    QJsonObject o;
    auto r = ReadEnvelope<QString>(
        Post(QStringLiteral("/visitsRecordAuth/deleteByDidAndPid?") + q.query(QUrl::FullyEncoded), QString()), &o);
    // No answer returns null, but an answer without a readable "ok" raises, so callers have to
    // handle both.
    if (r) RequireOkMember(o);
    return r;
}

std::unique_ptr<TServiceReply<QString>> TVisitsOrderService::PostEndRecord(const TEndVisitsRecord* Record) const
{
    if (!Record) return nullptr;
    return ReadEnvelope<QString>(Post(QStringLiteral("/visitsRecord/endRecord"), Record->ToJson()), nullptr);
}

std::unique_ptr<TServiceReply<int>> TVisitsOrderService::QueryRemainingDuration(const QString& OrderNo) const
{
    TOrderedJsonWriter w;
    w.BeginObject();
    w.String(QStringLiteral("orderNo"), OrderNo);
    w.EndObject();
    QString body = w.Text();
    // The writer produces only string values, while "type" goes out as a number. The closing brace
    // is therefore cut and written again: {"orderNo":"A1"} becomes {"orderNo":"A1","type":2}.
    body.chop(1);
    body += QStringLiteral(",\"type\":2}");
    QJsonObject o;
    auto r = ReadEnvelope<int>(Post(QStringLiteral("/visitsOrder/getRemainingDuration"), body), &o);
    if (!r) return r;
    RequireOkMember(o);
    const QJsonValue d = o.value(QStringLiteral("data"));
    bool ok = false;
    // Accepts a number or its text, so 90 and "90" give the same result. Missing or unreadable
    // data counts as 0 and is not reported as a failure.
    r->data = d.isDouble() ? d.toInt() : d.toString().trimmed().toInt(&ok);
    if (!d.isDouble() && !ok) r->data = 0;
    return r;
}

std::unique_ptr<TServiceReply<std::unique_ptr<TVisitsOrderEntity>>> TVisitsOrderService::QueryOrderDetail(
    const QString& OrderNo) const
{
    TOrderedJsonWriter w;
    w.BeginObject();
    w.String(QStringLiteral("orderNo"), OrderNo);
    w.EndObject();
    QJsonObject o;
    auto r = ReadEnvelope<std::unique_ptr<TVisitsOrderEntity>>(Post(QStringLiteral("/visitsOrder/detail"), w.Text()),
                                                               &o);
    if (!r) return r;
    const QJsonValue d = o.value(QStringLiteral("data"));
    // Missing or empty data leaves the order pointer null even when the code reports success, so
    // callers test both. An order that can't be read raises from here.
    if (d.isObject() && !d.toObject().isEmpty()) r->data = OrderDetailFromJson(d.toObject());
    return r;
}

std::unique_ptr<TServiceReply<QString>> TVisitsOrderService::SendOrderCompletedMessage(
    const TOrderSummaryDTOEntity& Summary) const
{
    TOrderedJsonWriter w;
    w.BeginObject();
    w.String(QStringLiteral("orderNo"), Summary.orderNo);
    w.String(QStringLiteral("isOffline"), Summary.isOffline);
    w.String(QStringLiteral("patientIdNumber"), Summary.patientIdNumber);
    w.EndObject();
    return ReadEnvelope<QString>(Post(QStringLiteral("/dapp/sendOrderCompletedMessage"), w.Text()), nullptr);
}

bool TVisitsOrderService::CancelVisitOrder(const TVisitsOrderEntity* Order) const
{
    if (!Order) return false;
    try {
        auto reply = QueryOrderDetail(Order->order_no);
        if (!reply) {
            LogError(QStringLiteral("查询订单状态接口失败！"));
            return false;
        }
        // The platform's state decides, not the one in the local order passed in. With any state
        // other than 2 or 3 nothing changes locally and the result is false.
        if (reply->ok() && reply->data && (reply->data->order_status == 2 || reply->data->order_status == 3)) {
            // The doctor freed and the order cancelled together.
            return TAcceptOrderController::ChangeVisitsState(2, Order->visits_order_id);
        }
        return false;
    } catch (const std::exception& e) {
        Logger()->ErrorFmt("TVisitsOrderService.CancelVisitOrder %s", {QString::fromUtf8(e.what())});
        return false;
    }
}

// The result is text so that a failure can be told from a real 0: empty means no answer, "0" means
// the time is used up.
QString TVisitsOrderService::getRemainingTime(const TVisitsOrderEntity* Order) const
{
    if (!Order) return QString();
    try {
        auto reply = QueryRemainingDuration(Order->order_no);
        if (!reply || !reply->ok()) {
            LogError(QStringLiteral("获取订单或者问诊剩余时长信息接口失败！"));
            return QString();
        }
        // A negative duration is replaced by the order's own access duration, turned from minutes
        // into seconds: 15 gives "900".
        if (reply->data < 0) return QString::number(Order->interrogation_access_duration * 60);
        return QString::number(reply->data);
    } catch (const std::exception&) {
        LogError(QStringLiteral("获取订单或者问诊剩余时长信息接口失败！"));
        return QString();
    }
}

// True means the local end was committed. After false the caller may simply try again later, since
// the steps already accepted by the platform are remembered where repeating them matters.
bool TVisitsOrderService::FinishVisitOrder(const TVisitsOrderEntity* Order) const
{
    if (!Order) return false;
    // The order stays registered from the end record to the notice: a
    // second end of it (here or the consultation window's) meanwhile posts
    // nothing and returns at once.
    TEndingOrderGuard guard(Order->order_no);
    if (!guard.Held()) return false;
    // Suppose the post succeeds but the local end fails: the next call finds the order in the set,
    // skips the authorization and the record, and goes straight to the transaction. The set lives
    // in memory only, so a restart forgets it.
    bool posted = false;
    {
        QMutexLocker l(&g_registerLock);
        posted = g_postedEnds.contains(Order->order_no);
    }
    if (!posted) {
        try {
            auto auth = DeleteVisitsRecordAuth(Order->patient_id_number2, RunConfig.Snapshot().DoctorIdNumber);
            // A failure here is logged and doesn't stop the end; the same holds for an exception.
            if (!auth || !auth->ok()) LogError(QStringLiteral("查询删除医生-病人问诊权限信息接口失败！"));
        } catch (const std::exception&) {
            LogError(QStringLiteral("查询删除医生-病人问诊权限信息接口失败！"));
        }
        try {
            const auto record = BuildEndVisitsRecord(Order);
            const auto reply = PostEndRecord(record.get());
            // Leaves before anything local has changed, so the order stays open. The next attempt
            // repeats the authorization call and the post.
            if (!reply || !reply->ok()) {
                LogError(QStringLiteral("查询结束问诊修改问诊概要记录信息接口失败！"));
                return false;
            }
        } catch (const std::exception& e) {
            Logger()->ErrorFmt("查询结束问诊修改问诊概要记录信息接口时发生错误，异常信息=%s", {QString::fromUtf8(e.what())});
            return false;
        }
        QMutexLocker l(&g_registerLock);
        // Noted after the platform's acceptance and before the local end, so a failure in the
        // transaction can't lead to a second record.
        g_postedEnds.insert(Order->order_no);
    }
    const TLocalEnd end = EndVisitInTransaction(*Order);
    if (end != TLocalEnd::Ended) {
        // Failed: the next pass ends it without a second end record. No
        // longer open: nothing more to do for it.
        if (end == TLocalEnd::NotOpen) {
            QMutexLocker l(&g_registerLock);
            g_postedEnds.remove(Order->order_no);
        }
        return false;
    }
    {
        QMutexLocker l(&g_registerLock);
        // Once the order is closed the note has served its purpose; removing it keeps the set from
        // growing with each finished order.
        g_postedEnds.remove(Order->order_no);
    }
    try {
        TOrderSummaryDTOEntity s;
        s.isOffline = QStringLiteral("1");
        s.orderNo = Order->order_no;
        s.patientIdNumber = Order->patient_id_number2;
        // The order is already committed, so the notice is a single attempt: its reply is ignored,
        // an exception is swallowed and the result stays true.
        SendOrderCompletedMessage(s);
    } catch (...) {
    }
    return true;
}
