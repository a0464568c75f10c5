// Accounts of the platform: sign-in and the existence check.
//   state "accounts": [{"userId", "account", "accPhone", "password" (the digest), "accToken"}];
//         sign-in also matches "accEmail" and answers the account's "accountId" (else
//         "userId"), "accName", "belongInstitutionId" and "doctorId" when it has them
//   state "doctors": [{"doctorAccount", "doctorCard", "doctorId", ..., "priceItemList"}] for
//         /doctor/queryObjectByCode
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
    QJsonObject a;
    if (body.contains("accEmail"))
        a = ctx.findIn(QStringLiteral("accounts"), QStringLiteral("accEmail"), body.value("accEmail").toString());
    else if (body.contains("accPhone"))
        a = findAccount(ctx, QString(), body.value("accPhone").toString());
    else
        a = findAccount(ctx, body.value("account").toString(), body.value("account").toString());
    if (a.isEmpty() || a.value("password").toString() != body.value("password").toString())
        return SimReply::fail(500, QStringLiteral("账号或密码错误"));
    QJsonObject data;
    data["token"] = ctx.core.issueToken();
    data["accToken"] = a.value("accToken").toString();
    data["userId"] = a.value("userId").toString();
    data["accountId"] = a.contains("accountId") ? a.value("accountId") : a.value("userId");
    data["account"] = a.value("account").toString();
    for (const char* member : {"accName", "accPhone", "accEmail", "belongInstitutionId", "doctorId"})
        if (a.contains(QLatin1String(member)))
            data[QLatin1String(member)] = a.value(QLatin1String(member));
    return SimReply::ok(data);
}

// The doctor matching every one of doctorAccount, doctorCard and doctorId
// that the query gives (at least one), with its "priceItemList" ([] when the
// state has none).
SIM_ROUTE("GET", "/doctor/queryObjectByCode")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    QJsonObject d;
    bool asked = false;
    for (const QJsonValue& v : ctx.array(QStringLiteral("doctors"))) {
        const QJsonObject candidate = v.toObject();
        bool match = true;
        asked = false;
        for (const char* key : {"doctorAccount", "doctorCard", "doctorId"}) {
            const QString value = ctx.req.queryValue(QLatin1String(key));
            if (value.isEmpty())
                continue;
            asked = true;
            match = match && candidate.value(QLatin1String(key)).toVariant().toString() == value;
        }
        if (asked && match) {
            d = candidate;
            break;
        }
    }
    if (d.isEmpty())
        return SimReply::fail(500, QStringLiteral("数据不存在"));
    d.remove(QStringLiteral("certificates"));
    if (!d.contains(QStringLiteral("priceItemList")))
        d[QStringLiteral("priceItemList")] = QJsonArray();
    return SimReply::ok(d);
}

SIM_ROUTE("POST", "/account/queryExist")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject body = ctx.req.json();
    const QJsonObject a = findAccount(ctx, body.value("account").toString(), body.value("accPhone").toString());
    return SimReply::ok(QJsonObject{{"exist", !a.isEmpty()}});
}
