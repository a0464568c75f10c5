// The end of a consultation.
//   POST /visitsRecord/endRecord: the end record (body) is recorded; the
//   order "orderNo" of state "orders" then reads "orderStatus" "1". State
//   "endRecordRefused": true answers code "500" and changes nothing.
//   POST /dapp/sendOrderCompletedMessage: the completion notice, recorded
//   and answered with success.
// Both requests are kept in /__sim/requests.
#include "SimCore.h"

SIM_ROUTE("POST", "/visitsRecord/endRecord")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    if (ctx.state.value(QStringLiteral("endRecordRefused")).toBool())
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("问诊记录不存在"));
    const QString orderNo = ctx.req.json().value("orderNo").toString();
    if (orderNo.isEmpty())
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("参数错误"));
    QJsonObject orders = ctx.object("orders");
    if (orders.contains(orderNo)) {
        QJsonObject order = orders.value(orderNo).toObject();
        order.insert(QStringLiteral("orderStatus"), QStringLiteral("1"));
        orders.insert(orderNo, order);
        ctx.state.insert(QStringLiteral("orders"), orders);
    }
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}

SIM_ROUTE("POST", "/dapp/sendOrderCompletedMessage")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}
