// Small platform calls shared by several pages.
//   state "dappUsers": ["ID number", ...]
//   state "orders": {"orderNo": {"remainingDuration": seconds}}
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
