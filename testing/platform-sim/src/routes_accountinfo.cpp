// The account copy after sign-in: the account, its institution and its
// doctor with their certificates.
//   state "accounts": each account may carry "accountId" (else "userId" is
//         used), "accName", "accEmail", "accUrl", "belongInstitutionId",
//         "doctorId", "isUsable" and the other members of the account record
//   state "institutions": [{"institutionId", "institutionCode", "institutionName",
//         "legalAccount", "isCertified", ..., "certificates": [...]}]
//   state "doctors": [{"doctorId", "accountId", "doctorAccount", ..., "certificates": [...]}]
#include "SimCore.h"

namespace {

QJsonObject withoutCertificates(QJsonObject o)
{
    o.remove(QStringLiteral("certificates"));
    return o;
}

SimReply notFound()
{
    return SimReply::fail(500, QStringLiteral("数据不存在"));
}

} // namespace

SIM_ROUTE("GET", "/account/queryObjectByCode")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    struct Key { const char* query; const char* member; };
    for (const Key k : {Key{"accEmail", "accEmail"}, Key{"accPhone", "accPhone"},
                        Key{"account", "account"}}) {
        const QString value = ctx.req.queryValue(QLatin1String(k.query));
        if (value.isEmpty())
            continue;
        QJsonObject a = ctx.findIn(QStringLiteral("accounts"), QLatin1String(k.member), value);
        if (a.isEmpty())
            return notFound();
        if (!a.contains(QStringLiteral("accountId")))
            a[QStringLiteral("accountId")] = a.value(QStringLiteral("userId"));
        return SimReply::ok(a);
    }
    return notFound();
}

SIM_ROUTE("GET", "/institution/detail")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject i = ctx.findIn(QStringLiteral("institutions"), QStringLiteral("institutionId"),
                                     ctx.req.queryValue(QStringLiteral("institutionId")));
    if (i.isEmpty())
        return notFound();
    return SimReply::json(QJsonObject{{"code", 0}, {"message", QStringLiteral("成功")},
                                      {"detail", withoutCertificates(i)}});
}

SIM_ROUTE("GET", "/sys/institutionCertificate/list")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject i = ctx.findIn(QStringLiteral("institutions"), QStringLiteral("institutionId"),
                                     ctx.req.queryValue(QStringLiteral("institutionId")));
    if (i.isEmpty())
        return notFound();
    return SimReply::ok(i.value(QStringLiteral("certificates")).toArray());
}

SIM_ROUTE("GET", "/doctor/detail")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject d = ctx.findIn(QStringLiteral("doctors"), QStringLiteral("doctorId"),
                                     ctx.req.queryValue(QStringLiteral("doctorId")));
    if (d.isEmpty())
        return notFound();
    return SimReply::ok(withoutCertificates(d));
}

SIM_ROUTE("GET", "/sys/doctorCertificate/list")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject d = ctx.findIn(QStringLiteral("doctors"), QStringLiteral("doctorId"),
                                     ctx.req.queryValue(QStringLiteral("doctorId")));
    if (d.isEmpty())
        return notFound();
    return SimReply::ok(d.value(QStringLiteral("certificates")).toArray());
}
