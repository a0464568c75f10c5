// Certification status of a practitioner and of an institution, read from
// the records of the account copy:
//   state "doctors": [{"accountId", "isCertified" (overall), "expertLevel",
//         "certificates": [{"certificateType", "isCertified", "remark"}]}]
//   state "institutions": [{"institutionCode", "isCertified" (overall),
//         "certificates": [...]}]
// The answer's data: {"isCertified", "certificateCertifiedStatusList":
// [{"certificateType", "isCertified", "remark"}], and for a doctor
// "expertLevel" when the record has one}.
#include "SimCore.h"

namespace {

SimReply status(SimContext& ctx, const char* key, const char* member, const char* query, bool doctor)
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QString value = ctx.req.queryValue(QLatin1String(query));
    const QJsonObject r = value.isEmpty() ? QJsonObject()
                                          : ctx.findIn(QLatin1String(key), QLatin1String(member), value);
    if (r.isEmpty())
        return SimReply::fail(500, QStringLiteral("数据不存在"));
    QJsonArray list;
    for (const QJsonValue& v : r.value(QStringLiteral("certificates")).toArray()) {
        const QJsonObject c = v.toObject();
        QJsonObject s{{"certificateType", c.value(QStringLiteral("certificateType"))},
                      {"isCertified", c.value(QStringLiteral("isCertified"))}};
        if (c.contains(QStringLiteral("remark")))
            s[QStringLiteral("remark")] = c.value(QStringLiteral("remark"));
        list.append(s);
    }
    QJsonObject data{{"isCertified", r.value(QStringLiteral("isCertified"))}};
    if (!list.isEmpty())
        data[QStringLiteral("certificateCertifiedStatusList")] = list;
    if (doctor && r.contains(QStringLiteral("expertLevel")))
        data[QStringLiteral("expertLevel")] = r.value(QStringLiteral("expertLevel"));
    return SimReply::ok(data);
}

} // namespace

SIM_ROUTE("GET", "/doctor/getDoctorCertifiedStatus")
{
    return status(ctx, "doctors", "accountId", "accountId", true);
}

SIM_ROUTE("GET", "/institution/getInstitutionCertifiedStatus")
{
    return status(ctx, "institutions", "institutionCode", "institutionCode", false);
}
