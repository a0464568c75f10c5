/*
 * Carries an order through its acceptance: sends the request, turns the reply into a decision and
 * stores the outcome. PostAcceptOrder's text goes into ReadAcceptReply, which changes no data; the
 * caller then acts on the decision with TakeConfirmation or ChangeVisitsState. The record id of
 * the latest confirmation is kept for the whole process behind a mutex, while the doctor's busy
 * flag lives in both the account row and the run configuration.
 */
#include "uAcceptOrderController.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uOrderPlatform.h"
#include "uRunConfigEntity.h"
#include "uTb_visits_orderDao.h"
#include "uVisitsOrderConfirm.h"
#include "uVisitsOrderEntity.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>

namespace {

QMutex g_recordIdLock;
QString g_recordId; // under g_recordIdLock

// A member as text: numbers without a fraction as integers.
QString MemberText(const QJsonObject& o, const QString& name)
{
    // The platform's values are compared as text, so 6 and "6" must come out alike. A fraction is
    // cut off (5.7 gives "5"); a missing member, null, boolean, array or object gives an empty
    // text.
    const QJsonValue v = o.value(name);
    if (v.isDouble()) return QString::number(qint64(v.toDouble()));
    if (v.isString()) return v.toString().trimmed();
    return {};
}

} // namespace

QString RobvisitsRecordId()
{
    QMutexLocker l(&g_recordIdLock);
    return g_recordId;
}

void SetRobvisitsRecordId(const QString& Id)
{
    QMutexLocker l(&g_recordIdLock);
    g_recordId = Id;
}

// States 1, 2 and 6 also set the doctor's flag, so two updates go out as one text; another state
// updates the order alone. Both take user and institution from one snapshot.
bool TAcceptOrderController::ChangeVisitsState(int State, const QString& OrderId, bool FollowRunConfig)
{
    const TRunConfigSnapshot s = RunConfig.Snapshot();
    QString sql;
    TSqlParams params;
    if (State == 1 || State == 2 || State == 6) {
        const QString flag = State == 6 ? QStringLiteral("Y") : QStringLiteral("N");
        sql = QStringLiteral("UPDATE tb_dict_operator SET visits_state = ? WHERE user_id = ? AND institution_id = ?;");
        params << flag << s.NowLoginUserID << s.InstitutionId;
    }
    sql += QStringLiteral("UPDATE tb_visits_order SET order_status = ? WHERE visits_order_id = ? AND institution_id = ?");
    // The order's parameters must follow those of the account row, as the statements do: for state
    // 6 the list is "Y", user, institution, 6, order, institution.
    params << State << OrderId << s.InstitutionId;
    const bool ok = DataVisit()->ExecuteSQL(sql, true, true, params) >= 0;
    // The run configuration follows the account row only when it changed.
    if (ok && FollowRunConfig) FollowVisitsState(State);
    return ok;
}

void TAcceptOrderController::FollowVisitsState(int State)
{
    if (State == 1 || State == 2) RunConfig.visits_state = QStringLiteral("N");
    if (State == 6) RunConfig.visits_state = QStringLiteral("Y");
}

// A missing row and a failed query both give an empty id, but only the failure is logged.
QString TAcceptOrderController::GetBasicInfoId(const QString& OutpatientNo)
{
    const QString sql = QStringLiteral("SELECT basic_info_id FROM temp_clinic_basic_info WHERE outpatient_no = ? LIMIT 1");
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(sql, 0, {OutpatientNo});
    if (!q) {
        Logger()->ErrorFmt(QStringLiteral("%s 执行SQL语句时发生异常，SQL语句=%s, 错误消息=%s"),
                           {QStringLiteral("TAcceptOrderController"), sql, QStringLiteral("the query failed")});
        return {};
    }
    const QString id = q->next() ? q->value(0).toString() : QString();
    DataVisit()->CloseDataSet(q.get());
    return id;
}

// The body is built as a JSON object so that quotes or backslashes in a value are escaped.
QString TAcceptOrderController::PostAcceptOrder(const QString& OrderNo)
{
    const TRunConfigSnapshot s = RunConfig.Snapshot();
    QJsonObject body{{QStringLiteral("accountId"), s.NowLoginUserID}, {QStringLiteral("orderNo"), OrderNo}};
    return orderplatform::Post(s.Platform_server + QStringLiteral("/orderConfirm/acceptOrder"),
                               QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)))
        .trimmed();
}

// Works through the reply from the outside in: empty text, JSON shape, numeric code, then data. An
// empty reply means Open without a confirmation, so a request that brought no answer still leads
// to the window.
TAcceptDecision TAcceptOrderController::ReadAcceptReply(const QString& Reply)
{
    TAcceptDecision d;
    const QString text = Reply.trimmed();
    if (text.isEmpty()) {
        d.action = TAcceptDecision::Open;
        return d;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isObject()) {
        d.action = TAcceptDecision::Unreadable;
        // Valid JSON that isn't an object, such as [], carries no parse error, so it needs a
        // message of its own.
        d.Message = error.error != QJsonParseError::NoError ? error.errorString()
                                                             : QStringLiteral("the reply is not a JSON object");
        return d;
    }
    const QJsonObject o = doc.object();
    const QString codeText = MemberText(o, QStringLiteral("code"));
    bool isNumber = false;
    const int code = codeText.toInt(&isNumber);
    // A missing code ends here as well, because its empty text doesn't convert to a number.
    if (!isNumber) {
        d.action = TAcceptDecision::Unreadable;
        d.Message = QStringLiteral("the reply's code is not a number");
        return d;
    }
    const QString because = QStringLiteral("处理订单时发生错误，错误原因：") + o.value(QStringLiteral("message")).toString();
    const QJsonValue data = o.value(QStringLiteral("data"));
    // Missing, null, a blank or "null" string and {} all count as no data. An empty array doesn't,
    // which is why code 0 also checks for an object before confirming.
    const bool noData = data.isNull() || data.isUndefined()
        || (data.isString() && (data.toString().trimmed().isEmpty()
                                || data.toString().trimmed().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0))
        || (data.isObject() && data.toObject().isEmpty());
    if (code == 0) {
        d.action = TAcceptDecision::Open;
        if (!noData && data.isObject()) {
            d.Confirmed = true;
            d.Data = data.toObject();
        }
        return d;
    }
    // For 101 the order's state on the platform decides. With orderStatus 3 the result is SetState
    // with State 2 and the refund message: refunded orders are stored as cancelled, since the list
    // has no label for them.
    if (code == 101) {
        if (noData) {
            d.action = TAcceptDecision::Open;
            return d;
        }
        const QString state = MemberText(data.toObject(), QStringLiteral("orderStatus"));
        if (state == QLatin1String("6") || state == QLatin1String("7")) {
            d.action = TAcceptDecision::Open;
        } else if (state == QLatin1String("2") || state == QLatin1String("3") || state == QLatin1String("1")) {
            d.action = TAcceptDecision::SetState;
            d.State = state == QLatin1String("1") ? 1 : 2;
            d.Message = state == QLatin1String("2")   ? QStringLiteral("订单已取消！")
                        : state == QLatin1String("3") ? QStringLiteral("订单已退款！")
                                                      : QStringLiteral("订单已完成！");
            // Message holds a fixed text for the user, so the platform's own reason is logged here
            // or it would be lost.
            Logger()->Error(because);
        } else {
            // Reached for other states and for data without a readable orderStatus.
            d.action = TAcceptDecision::Nothing;
        }
        return d;
    }
    d.action = TAcceptDecision::Refused;
    d.Message = because;
    return d;
}

// Reads all values before storing any. A duration that isn't a number becomes 0, whereas an
// unusable start time ends the method before the record id is replaced, so the previous id stays.
bool TAcceptOrderController::TakeConfirmation(const QString& OrderId, const QJsonObject& Data)
{
    TVisitsOrderConfirm c;
    c.visitsRecordId = MemberText(Data, QStringLiteral("visitsRecordId"));
    c.recordNo = MemberText(Data, QStringLiteral("recordNo"));
    c.interrogationAccessDuration = MemberText(Data, QStringLiteral("interrogationAccessDuration")).toInt();
    if (!c.SetvisitsStartTime(MemberText(Data, QStringLiteral("visitsStartTime")))) {
        Logger()->ErrorFmt(QStringLiteral("TAcceptOrderController.TakeConfirmation visitsStartTime=%s"),
                           {MemberText(Data, QStringLiteral("visitsStartTime"))});
        return false;
    }
    // Set before the row is written, so the id is kept even when the update finds no waiting row
    // and the method returns false.
    SetRobvisitsRecordId(c.visitsRecordId);
    TVisitsOrderEntity order;
    order.visits_order_id = OrderId;
    // Only a row still waiting: an order cancelled or taken meanwhile keeps
    // what it has.
    return Ttb_visits_orderDao().updateByObject(order, c, true);
}
