/*
 * Forwards the order messaging's requests, rights checks and notices to the shared functions,
 * adding a stop flag per thread that Post checks before it sends.
 */
#include "uOrderPlatform.h"

#include "commfun.h"
#include "uRunConfigEntity.h"

namespace orderplatform {

namespace {
// Only the address is kept, so the flag must outlive its use here; a worker should reset it to
// nullptr before the flag goes away.
thread_local const std::atomic<bool>* t_stop = nullptr;
} // namespace

QString Post(const QString& Url, const QString& Json)
{
    if (t_stop && t_stop->load()) return QString();
    return PostJson(Url, RunConfig.Token.get(), Json);
}

void SetThreadStopFlag(const std::atomic<bool>* Flag)
{
    t_stop = Flag;
}

void CancelRequests()
{
    CancelPlatformRequests();
}

QString JsonValue(const QJsonValue& Object, const QString& Name)
{
    return GetJsonValue(Object, Name);
}

bool HasRight(const QString& Name)
{
    return HasAuthority(Name);
}

bool AddOrderMessage(const QString& PatientName, const QString& OrderNo)
{
    TNewMessage m;
    m.msg_type = QStringLiteral("在线问诊");
    m.msg_title = QStringLiteral("有1条新订单，快去处理！");
    m.msg_content = QStringLiteral("有一条来自“") + PatientName + QStringLiteral("”的在线问诊订单");
    m.msg_order_no = OrderNo;
    m.msg_from = PatientName;
    return AddMessage(m);
}

} // namespace orderplatform
