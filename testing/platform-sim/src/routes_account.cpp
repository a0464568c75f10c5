// Accounts of the platform: sign-in and the existence check.
//   state "accounts": [{"userId", "account", "accPhone", "password" (the digest), "accToken"}]
#include "SimCore.h"

static QJsonObject findAccount(SimContext& ctx, const QString& account, const QString& phone)
{
    for (const QJsonValue& v : ctx.array("accounts")) {
        const QJsonObject a = v.toObject();
        if ((!account.isEmpty() && a.value("account").toString() == account)
            || (!phone.isEmpty() && a.value("accPhone").toString() == phone))
            return a;
    }
    return {};
}

SIM_ROUTE("POST", "/account/login")
{
    const QJsonObject body = ctx.req.json();
    const QString account = body.value("account").toString();
    const QJsonObject a = findAccount(ctx, account, account);
    if (a.isEmpty() || a.value("password").toString() != body.value("password").toString())
        return SimReply::fail(500, QStringLiteral("账号或密码错误"));
    QJsonObject data;
    data["token"] = ctx.core.issueToken();
    data["accToken"] = a.value("accToken").toString();
    data["userId"] = a.value("userId").toString();
    data["account"] = a.value("account").toString();
    return SimReply::ok(data);
}

SIM_ROUTE("POST", "/account/queryExist")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject body = ctx.req.json();
    const QJsonObject a = findAccount(ctx, body.value("account").toString(), body.value("accPhone").toString());
    return SimReply::ok(QJsonObject{{"exist", !a.isEmpty()}});
}
