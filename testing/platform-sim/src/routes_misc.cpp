// Small platform calls shared by several pages.
//   state "dappUsers": ["ID number", ...]
//   state "orders": {"orderNo": {"remainingDuration": seconds, "orderStatus": "5", ...}}
#include "SimCore.h"

SIM_ROUTE("POST", "/dapp/queryDappUserExits")
{
    const QString idNo = ctx.req.json().value("idNo").toString();
    if (ctx.array("dappUsers").contains(idNo))
        return SimReply::envelope(200, QStringLiteral("用户已存在"));
    return SimReply::envelope(500, QStringLiteral("用户不存在"));
}

SIM_ROUTE("POST", "/visitsOrder/getRemainingDuration")
{
    const QJsonObject order = ctx.object("orders").value(ctx.req.json().value("orderNo").toString()).toObject();
    if (order.isEmpty())
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("订单不存在"));
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"), order.value("remainingDuration"));
}

// The orders dispatched to an account while it was not listening:
//   state "dispatchOrders": {"accountId": {"acceptOrderList": [order, ...],
//                                          "grabOrderList": [order, ...]}}
// (orders in the broker's order format); an account without an entry has
// none.
SIM_ROUTE("POST", "/visitsOrder/listDispatchOrder")
{
    const QJsonObject lists = ctx.object("dispatchOrders").value(ctx.req.json().value("accountId").toString()).toObject();
    QJsonObject data;
    data.insert(QStringLiteral("acceptOrderList"), lists.value("acceptOrderList").toArray());
    data.insert(QStringLiteral("grabOrderList"), lists.value("grabOrderList").toArray());
    return SimReply::ok(data);
}

// An order's detail from state "orders" (its "orderStatus" among others).
SIM_ROUTE("POST", "/visitsOrder/detail")
{
    const QJsonObject order = ctx.object("orders").value(ctx.req.json().value("orderNo").toString()).toObject();
    if (order.isEmpty())
        return SimReply::envelope(QStringLiteral("500"), QStringLiteral("订单不存在"));
    return SimReply::ok(order);
}
