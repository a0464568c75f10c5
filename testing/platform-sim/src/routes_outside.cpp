// The two outside services: the web map (geocoding) and the identity check.
//   state "map": {"key": ..., "geocodes": {"address": "lng,lat"},
//                 "regeocodes": {"lng,lat": {"province": ..., "city": ..., "district": ...}}}
//                 (a member given as [] is answered as an empty array, as the real service does)
//   state "identity": {"appCode": ..., "pairs": [{"idCard": ..., "name": ...}]}
#include "SimCore.h"

// Answers address lookups and identity checks from two state members, so what a test stores there
// decides each result. Both map routes ask mapKeyOk first and answer with badKey when it refuses;
// the identity route compares the Authorization header with the stored appCode instead. An empty
// or absent key or appCode in the state lets every request through. Nothing here changes the
// state.
static bool mapKeyOk(SimContext& ctx)
{
    const QString key = ctx.object("map").value("key").toString();
    return key.isEmpty() || ctx.req.queryValue("key") == key;
}

static SimReply badKey()
{
    return SimReply::json(QJsonObject{{"status", "0"}, {"info", "INVALID_USER_KEY"}, {"infocode", "10001"}});
}

SIM_ROUTE("GET", "/v3/geocode/geo")
{
    if (!mapKeyOk(ctx))
        return badKey();
    // An address without a stored text still answers status "1", with count "0" and an empty
    // geocodes array, so the caller must look at the count.
    const QJsonValue loc = ctx.object("map").value("geocodes").toObject().value(ctx.req.queryValue("address"));
    QJsonArray geocodes;
    if (loc.isString())
        geocodes.append(QJsonObject{{"formatted_address", ctx.req.queryValue("address")}, {"location", loc}});
    return SimReply::json(QJsonObject{{"status", "1"}, {"info", "OK"},
                                      {"count", QString::number(geocodes.size())}, {"geocodes", geocodes}});
}

SIM_ROUTE("GET", "/v3/geocode/regeo")
{
    if (!mapKeyOk(ctx))
        return badKey();
    const QJsonValue comp = ctx.object("map").value("regeocodes").toObject().value(ctx.req.queryValue("location"));
    // An unknown location gives regeocode as an empty array instead of an object. A known one
    // passes through unchanged, so a member stored as [] stays [].
    if (!comp.isObject())
        return SimReply::json(QJsonObject{{"status", "1"}, {"info", "OK"}, {"regeocode", QJsonArray()}});
    return SimReply::json(QJsonObject{{"status", "1"}, {"info", "OK"},
                                      {"regeocode", QJsonObject{{"addressComponent", comp}}}});
}

SIM_ROUTE("GET", "/idcard")
{
    const QJsonObject id = ctx.object("identity");
    const QString appCode = id.value("appCode").toString();
    if (!appCode.isEmpty() && ctx.req.header("Authorization") != ("APPCODE " + appCode).toUtf8())
        return SimReply::raw("Unauthorized", "text/plain", 401);
    const QString card = ctx.req.queryValue("idCard"), name = ctx.req.queryValue("name");
    // Number and name must match within the same pair; with no pairs stored the answer is "02".
    for (const QJsonValue& v : id.value("pairs").toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value("idCard").toString() == card && p.value("name").toString() == name)
            return SimReply::json(QJsonObject{{"status", "01"}, {"msg", "实名认证通过"}, {"idCard", card}, {"name", name}});
    }
    return SimReply::json(QJsonObject{{"status", "02"}, {"msg", "实名认证不通过"}, {"idCard", card}, {"name", name}});
}
