// The doctor takes an order.
//   POST /orderConfirm/acceptOrder {"accountId", "orderNo"}: the order
//   "orderNo" of state "orders" in "orderStatus" "5" (or without one) is
//   confirmed: code "0" with data {"visitsStartTime" (milliseconds),
//   "visitsRecordId", "recordNo", "interrogationAccessDuration" (the order's
//   "interrogationAccessDuration", 15 when none)} and it then reads "6". An
//   order in any other state answers code "101" with data {"orderStatus"};
//   an unknown order code "500". The request is kept in /__sim/requests.
#include "SimCore.h"

#include <QDateTime>

SIM_ROUTE("POST", "/orderConfirm/acceptOrder")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QString orderNo = ctx.req.json().value("orderNo").toString();
    QJsonObject orders = ctx.object("orders");
    if (orderNo.isEmpty() || !orders.contains(orderNo))
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("订单不存在"));
    QJsonObject order = orders.value(orderNo).toObject();
    const QString state = order.value("orderStatus").toString(QStringLiteral("5"));
    if (state != QLatin1String("5")) {
        QJsonObject data{{QStringLiteral("orderStatus"), state}};
        return SimReply::envelope(QStringLiteral("101"), QStringLiteral("订单状态已变更"), data);
    }
    const int duration = order.value("interrogationAccessDuration").toInt(15);
    QJsonObject data{{QStringLiteral("visitsStartTime"), QString::number(QDateTime::currentMSecsSinceEpoch())},
                     {QStringLiteral("visitsRecordId"), QStringLiteral("VR-") + orderNo},
                     {QStringLiteral("recordNo"), QStringLiteral("REC-") + orderNo},
                     {QStringLiteral("interrogationAccessDuration"), duration}};
    order.insert(QStringLiteral("orderStatus"), QStringLiteral("6"));
    orders.insert(orderNo, order);
    ctx.state.insert(QStringLiteral("orders"), orders);
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"), data);
}
