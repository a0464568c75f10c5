// The cloud drug library.
//   state "drugLibrary": [library record, ...] (the platform's members:
//   id, zqDrugCode, drugName, drugType, ...)
// A query pages the records whose drugName contains the body's drugName
// (all when it is empty) and whose drugType is one of the body's drugType
// (all when none is given), in the state's order; page 0 counts as 1.
#include "SimCore.h"

SIM_ROUTE("POST", "/sys/drug/list")
{
    if (!ctx.tokenValid())
        return SimReply::fail(401, QStringLiteral("token已失效"));
    const QJsonObject body = ctx.req.json();
    const QString name = body.value(QStringLiteral("drugName")).toString();
    QStringList types;
    for (const QJsonValue& t : body.value(QStringLiteral("drugType")).toArray())
        types << t.toString();
    const int limit = qMax(1, body.value(QStringLiteral("limit")).toInt(10));
    const int page = qMax(1, body.value(QStringLiteral("page")).toInt(1));

    QJsonArray matches;
    for (const QJsonValue& v : ctx.array(QStringLiteral("drugLibrary"))) {
        const QJsonObject d = v.toObject();
        if (!name.isEmpty() && !d.value(QStringLiteral("drugName")).toString().contains(name))
            continue;
        if (!types.isEmpty() && !types.contains(d.value(QStringLiteral("drugType")).toVariant().toString()))
            continue;
        matches.append(d);
    }
    QJsonArray list;
    for (int i = (page - 1) * limit; i < matches.size() && i < page * limit; ++i)
        list.append(matches.at(i));
    QJsonObject data;
    data.insert(QStringLiteral("totalCount"), matches.size());
    data.insert(QStringLiteral("pageSize"), limit);
    data.insert(QStringLiteral("totalPage"), (matches.size() + limit - 1) / limit);
    data.insert(QStringLiteral("currPage"), page);
    data.insert(QStringLiteral("list"), list);
    return SimReply::ok(data);
}
