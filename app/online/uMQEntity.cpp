/*
 * Turns the raw text of a broker message into the order or confirmation record it carries.
 * ReadMQBody picks the reader by the message's flag, and ReadOrderObject and ReadConfirmObject
 * fill the records through TReader, which converts each text and remembers the first failure. Flag
 * and Body must therefore be set before ReadMQBody is called. The message owns both records for
 * its whole life, so they are filled, copied and cleared in place. The grab request and the
 * broker's connection settings are also built here.
 */
#include "uMQEntity.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

// Both records exist from the start and are not replaced later, which is why the accessors can
// dereference them without a null check.
TMQEntity::TMQEntity()
    : FVisitsOrder(std::make_unique<TVisitsOrderEntity>()),
      FVisitsOrderConfirm(std::make_unique<TVisitsOrderConfirm>())
{
}

TMQEntity::~TMQEntity() = default;

// Each record is copied by its own Assign into the existing object, so the two messages share no
// record and references already taken from VisitsOrder() stay valid.
void TMQEntity::Assign(const TMQEntity* Source)
{
    // A null source leaves the old content in place; it does not clear the message.
    if (!Source || Source == this)
        return;
    Body = Source->Body;
    contentlength = Source->contentlength;
    destination = Source->destination;
    expires = Source->expires;
    flag = Source->flag;
    messageid = Source->messageid;
    persistent = Source->persistent;
    priority = Source->priority;
    subscription = Source->subscription;
    timestamp = Source->timestamp;
    transformation = Source->transformation;
    cid = Source->cid;
    FVisitsOrder->Assign(Source->FVisitsOrder.get());
    FVisitsOrderConfirm->Assign(Source->FVisitsOrderConfirm.get());
}

void TMQEntity::Init()
{
    // The list names the text members by hand: a new one has to be added here and in Assign, or a
    // reused message keeps its old value.
    for (QString* s : {&Body, &contentlength, &destination, &expires, &flag, &messageid, &persistent, &priority,
                       &subscription, &timestamp, &transformation, &cid})
        s->clear();
    FVisitsOrder->Init();
    FVisitsOrderConfirm->Init();
}

namespace mqformat {

// Building the text through QJsonObject also escapes quotes and backslashes in the values. Account
// 7 and order A1 give {"accountId":"7","orderNo":"A1"}.
QString GrabRequest(const QString& AccountId, const QString& OrderNo)
{
    // QJsonObject writes its members sorted by name: "accountId" before
    // "orderNo", the order the platform expects.
    QJsonObject o;
    o.insert(QStringLiteral("accountId"), AccountId);
    o.insert(QStringLiteral("orderNo"), OrderNo);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TBrokerSettings BrokerSettings()
{
    // A setting of blanks only counts as not set, and surrounding blanks are cut off, so " 61613 "
    // still converts to a port.
    auto setting = [](const char* code, const QString& fallback) {
        const QString v = GetParamValue(QLatin1String(code));
        return v.trimmed().isEmpty() ? fallback : v.trimmed();
    };
    TBrokerSettings s;
    s.host = setting("MQ_HostName", QStringLiteral("127.0.0.1"));
    bool ok = false;
    s.port = setting("MQ_HostPort", QStringLiteral("61613")).toInt(&ok);
    if (!ok)
        s.port = 0;
    // The login skips the helper above: it is taken exactly as stored, without trimming or
    // fallback, since blanks may belong to it.
    s.userName = GetParamValue(QStringLiteral("MQ_UserName"));
    s.passWord = GetParamValue(QStringLiteral("MQ_PassWord"));
    return s;
}

// *Value is written only on success, so the caller's old value survives a bad text. " 42 " gives
// 42; "4.5" and an empty text give false.
bool ReadInteger(const QString& Text, int* Value)
{
    bool ok = false;
    // QString's conversions are the C locale's, without group separators.
    const int v = Text.trimmed().toInt(&ok, 10);
    if (ok)
        *Value = v;
    return ok;
}

bool ReadDecimal(const QString& Text, TDecimal* Value)
{
    const QString t = Text.trimmed();
    bool ok = false;
    TDecimal v = TDecimal::fromString(t, &ok);
    if (!ok) {
        // A JSON number may come in exponent form ("1e-05").
        const double d = t.toDouble(&ok);
        if (ok)
            v = TDecimal::fromDouble(d, &ok);
    }
    if (ok)
        *Value = v;
    return ok;
}

// "TRUE" gives true, "0" false and "2" true, as any integer but 0 counts as true; "yes" is refused
// and *Value stays as it was.
bool ReadBoolean(const QString& Text, bool* Value)
{
    const QString t = Text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *Value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *Value = false;
        return true;
    }
    int n = 0;
    if (!ReadInteger(t, &n))
        return false;
    *Value = n != 0;
    return true;
}

namespace {

// Reads the members of one object; the first failure is kept.
class TReader {
public:
    explicit TReader(const QJsonObject& o) : m_object(o) {}

    QString text(const char* name) const { return GetJsonValue(m_object, QLatin1String(name)); }
    void text(const char* name, QString& target) const { target = text(name); }
    // Three outcomes: an empty text stores the given default, a number is stored, and anything
    // else records a failure and leaves the target unchanged. For validDuration with default -1,
    // "15" gives 15, an absent member -1, and "abc" an error.
    void integer(const char* name, int& target, int missing)
    {
        const QString t = text(name);
        if (t.isEmpty())
            target = missing;
        else if (!ReadInteger(t, &target))
            fail(name, t);
    }
    // Works like integer(), except that an absent amount becomes a default TDecimal, with no
    // marker that it was missing.
    void decimal(const char* name, TDecimal& target)
    {
        const QString t = text(name);
        if (t.isEmpty())
            target = TDecimal();
        else if (!ReadDecimal(t, &target))
            fail(name, t);
    }
    void fail(const char* name, const QString& t)
    {
        // Reading goes on after a failure, so later ones must not overwrite the first reason.
        if (m_error.isEmpty())
            m_error = QStringLiteral("'%1' is not a valid value of %2").arg(t, QLatin1String(name));
    }
    bool ok(QString* Error) const
    {
        // Error may be null, and it is not touched on success.
        if (!m_error.isEmpty() && Error)
            *Error = m_error;
        return m_error.isEmpty();
    }

private:
    const QJsonObject& m_object;
    QString m_error;
};

} // namespace

// Conversion failures do not stop the reading: when the result is false because of one, the other
// members have been stored already. A caller must not use the record then.
bool ReadOrderObject(const QJsonObject& Object, TVisitsOrderEntity& Order, QString* Error)
{
    TReader r(Object);
    // Checked before anything is stored, so an object without hasEmr leaves the order untouched.
    const QString hasEmr = r.text("hasEmr");
    if (hasEmr.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("hasEmr is missing");
        return false;
    }
    if (!ReadBoolean(hasEmr, &Order.hasEmr))
        r.fail("hasEmr", hasEmr);
    r.decimal("amountDoctorObtain", Order.amount_doctor_obtain);
    r.text("confirmDisease", Order.confirmDisease);
    r.text("doctorCard", Order.doctorCard);
    r.text("drugHistory", Order.drugHistory);
    r.integer("expertLevel", Order.expert_level, 0);
    r.text("illnessDescription", Order.illness_description);
    // Kept as an integer with three values: -1 when absent, 1 for true and 0 for false. The detour
    // through a bool lets "true" and "1" both end as 1.
    const QString integralPay = r.text("integralPay");
    bool paidInPoints = false;
    if (integralPay.isEmpty())
        Order.integralPay = -1;
    else if (ReadBoolean(integralPay, &paidInPoints))
        Order.integralPay = paidInPoints ? 1 : 0;
    else
        r.fail("integralPay", integralPay);
    r.integer("isUsable", Order.is_usable, -1);
    r.integer("itemMethod", Order.item_method, -1);
    r.integer("itemType", Order.item_type, -1);
    r.integer("limit", Order.limit, -1);
    r.text("medicalHistory", Order.medical_history);
    r.integer("offset", Order.offset, -1);
    r.decimal("orderAmount", Order.order_amount);
    r.integer("orderAutoCancelCause", Order.order_auto_cancel_cause, -1);
    r.text("orderNo", Order.order_no);
    // The outpatient number is not read from the object; it equals the order number, so this must
    // follow the reading of orderNo.
    Order.outpatient_no = Order.order_no;
    r.integer("orderStatus", Order.order_status, -1);
    r.text("patientAge", Order.patient_age);
    r.integer("isAnonymous", Order.is_anonymous, -1);
    r.text("patientIdNumber", Order.patient_id_number2);
    r.text("patientRealName", Order.patient_real_name2);
    r.text("patientSex", Order.patient_sex);
    r.integer("payAccountType", Order.payAccountType, -1);
    r.text("userId", Order.dapp_user_id);
    r.integer("validDuration", Order.valid_duration, -1);
    r.text("visitsOrderId", Order.visits_order_id);
    r.integer("whoCancelVisit", Order.whoCancelVisit, -1);
    // One reading of this machine's clock serves all three fields, so they are equal to the
    // second.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    Order.create_time = now;
    Order.updateTime = now;
    Order.visits_start_time = now;
    // Needs order_no to be filled already. The account is the one signed in while the message is
    // read, and insertByObject later stores this text with the order.
    Order.grab_msg = GrabRequest(RunConfig.Snapshot().NowLoginUserID, Order.order_no);
    return r.ok(Error);
}

// As with an order, the members that convert are stored even when another one fails and the result
// is false.
bool ReadConfirmObject(const QJsonObject& Object, TVisitsOrderConfirm& Confirm, QString* Error)
{
    TReader r(Object);
    r.text("doctorCard", Confirm.doctorCard);
    r.integer("interrogationAccessDuration", Confirm.interrogationAccessDuration, -1);
    r.text("orderNo", Confirm.orderNo);
    r.integer("orderStatus", Confirm.orderStatus, -1);
    r.text("recordNo", Confirm.recordNo);
    const QJsonValue rong = Object.value(QStringLiteral("rongMessageEntity"));
    TrongMessageEntity& m = Confirm.rongMessageEntity;
    // Cleared first, so a reused record keeps no old chat message when this object brings none.
    m.Init();
    if (rong.isObject()) {
        TReader n(rong.toObject());
        n.text("content", m.content);
        n.text("fromUserId", m.fromUserId);
        n.text("objectName", m.objectName);
        n.text("pushContent", m.pushContent);
        n.text("pushData", m.pushData);
        n.text("toUserId", m.toUserId);
    }
    r.text("visitsRecordId", Confirm.visitsRecordId);
    const QString start = r.text("visitsStartTime");
    // The setter decides whether the text is acceptable; its refusal is recorded like a failed
    // conversion.
    if (!Confirm.SetvisitsStartTime(start))
        r.fail("visitsStartTime", start);
    return r.ok(Error);
}

// Flag 3 is settled before the JSON parsing because its body is handed on as plain text. Every
// other number, even an unknown kind, needs a body that is a JSON object, or the result is false.
bool ReadMQBody(TMQEntity& Message, QString* VisitsRecordAuth, QString* Error)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    auto fail = [Error](const QString& why) {
        if (Error)
            *Error = why;
        return false;
    };
    if (!decimal.match(Message.flag).hasMatch())
        return fail(QStringLiteral("'%1' is not a valid flag").arg(Message.flag));
    // A number too large for an integer is still a number: a kind this
    // system does not know (never the order kind 0).
    bool fits = false;
    // "99999999999" passes the digit check but does not fit. toInt then yields 0, which would be
    // read as an order, so it is turned into -1 and ends in the default branch.
    int flag = Message.flag.toInt(&fits);
    if (!fits)
        flag = -1;
    if (flag == 3) {
        if (VisitsRecordAuth)
            *VisitsRecordAuth = Message.Body;
        return true;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(Message.Body.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("the body is not a JSON object"));
    const QJsonObject o = doc.object();
    switch (flag) {
    case 0:
        return ReadOrderObject(o, Message.VisitsOrder(), Error);
    case 1:
    case 10:
        if (!ReadConfirmObject(o, Message.VisitsOrderConfirm(), Error))
            return false;
        // Copied from the confirmation record after its setter has run, so both records hold the
        // same start time.
        Message.VisitsOrder().visits_start_time = Message.VisitsOrderConfirm().visitsStartTime();
        return true;
    case 4:
        // The number goes into the confirmation record; the order record of a cancellation message
        // stays unfilled.
        Message.VisitsOrderConfirm().orderNo = GetJsonValue(o, QStringLiteral("orderNo"));
        return true;
    default:
        return true;
    }
}

} // namespace mqformat
