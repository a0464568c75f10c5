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

SimReply notFound()
{
    return SimReply::fail(500, QStringLiteral("数据不存在"));
}

// The record of state[key] whose `id` equals the query value of the same
// name: the record without its certificates (under `member`), or only its
// certificates (as "data").
SimReply record(SimContext& ctx, const char* key, const char* id, const char* member, bool certificates)
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject r = ctx.findIn(QLatin1String(key), QLatin1String(id), ctx.req.queryValue(QLatin1String(id)));
    if (r.isEmpty())
        return notFound();
    if (certificates)
        return SimReply::ok(r.value(QStringLiteral("certificates")).toArray());
    QJsonObject o = r;
    o.remove(QStringLiteral("certificates"));
    if (QLatin1String(member) == QLatin1String("data"))
        return SimReply::ok(o);
    return SimReply::json(QJsonObject{{"code", 0}, {"message", QStringLiteral("成功")}, {QLatin1String(member), o}});
}

} // namespace

SIM_ROUTE("GET", "/institution/detail")
{
    return record(ctx, "institutions", "institutionId", "detail", false);
}

SIM_ROUTE("GET", "/sys/institutionCertificate/list")
{
    return record(ctx, "institutions", "institutionId", "data", true);
}

SIM_ROUTE("GET", "/doctor/detail")
{
    return record(ctx, "doctors", "doctorId", "data", false);
}

SIM_ROUTE("GET", "/sys/doctorCertificate/list")
{
    return record(ctx, "doctors", "doctorId", "data", true);
}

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
