// The patients' health data, the consent of a patient to show them to a
// doctor, the record documents' item list and the record site's pages.
//   state "userHealth": {"patient ID number": [day entry, ...]}
//   state "physicalReports": {"ID number": [report, ...]} paged by "limit",
//       or {"ID number": [[report, ...], [], ...]} pages given one by one
//   state "visitsAuth": [{"doctorIdNumber", "patientIdNumber", "authType",
//       "orderNo", "emrNo", "isDeny"}, ...]: the consents the patients gave
//       or refused (a test writes them)
//   state "emrItems": {"mainInfoId": {"outpatientRecord": true, ...}}
// Every request is recorded as usual; a test reads the bodies from there.
#include "SimCore.h"

#include <QUrl>

namespace {

const QString kCalled = QStringLiteral("调用成功");

} // namespace

SIM_ROUTE("GET", "/api/health/v1/queryUserHealth")
{
    const QString id = ctx.req.queryValue(QStringLiteral("patientIdNumber"));
    QJsonObject o{{"code", 200}, {"message", kCalled}, {"msg", kCalled}};
    o["data"] = ctx.object("userHealth").value(id).toArray();
    return SimReply::json(o);
}

SIM_ROUTE("GET", "/api/physical/v1/listBasePhysical")
{
    const QString id = ctx.req.queryValue(QStringLiteral("idNo"));
    const int page = qMax(1, ctx.req.queryValue(QStringLiteral("page")).toInt());
    const int limit = qMax(1, ctx.req.queryValue(QStringLiteral("limit")).toInt());
    const QJsonArray all = ctx.object("physicalReports").value(id).toArray();
    QList<QJsonArray> pages;
    int total = 0;
    if (!all.isEmpty() && all.first().isArray()) {
        for (const QJsonValue& p : all) {
            pages << p.toArray();
            total += int(p.toArray().size());
        }
    } else {
        total = int(all.size());
        for (int i = 0; i < all.size(); i += limit) {
            QJsonArray p;
            for (int j = i; j < qMin<int>(int(all.size()), i + limit); ++j) p.append(all.at(j));
            pages << p;
        }
    }
    QJsonObject data{{"currPage", page}, {"pageSize", limit}, {"totalCount", total},
                     {"totalPage", int(pages.size())},
                     {"list", page <= pages.size() ? pages.at(page - 1) : QJsonArray()}};
    return SimReply::json(QJsonObject{{"code", 200}, {"message", kCalled}, {"msg", kCalled}, {"data", data}});
}

SIM_ROUTE("POST", "/dapp/sendOrderOfflineAuthMessage")
{
    return SimReply::envelope(QStringLiteral("200"), QStringLiteral("发送成功"));
}

SIM_ROUTE("POST", "/sys/rongcloud/otoMessage")
{
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("发送成功"));
}

SIM_ROUTE("POST", "/visitsRecordAuth/customDelete")
{
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}

SIM_ROUTE("GET", "/visitsRecordAuth/list")
{
    const QString doctor = ctx.req.queryValue(QStringLiteral("doctorIdNumber"));
    const QString patient = ctx.req.queryValue(QStringLiteral("patientIdNumber"));
    const QString kind = ctx.req.queryValue(QStringLiteral("authType"));
    QJsonArray list;
    for (const QJsonValue& v : ctx.array("visitsAuth")) {
        const QJsonObject a = v.toObject();
        if (a.value("doctorIdNumber").toString() == doctor && a.value("patientIdNumber").toString() == patient &&
            a.value("authType").toVariant().toString() == kind)
            list.append(a);
    }
    QJsonObject o{{"code", "0"}, {"msg", "成功"}, {"message", "成功"}};
    o["page"] = QJsonObject{{"currPage", 1}, {"totalPage", 1}, {"totalCount", int(list.size())}, {"list", list}};
    return SimReply::json(o);
}

SIM_ROUTE("GET", "/mainInfo/getEmrItemExist")
{
    const QJsonValue items = ctx.object("emrItems").value(ctx.req.queryValue(QStringLiteral("mainInfoId")));
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"), items.isObject() ? items : QJsonValue());
}

// The record site: a page naming the address it was asked for, with a link
// that asks for a new window.
SIM_ROUTE("GET", "/record/*")
{
    QString shown = ctx.req.path;
    if (!ctx.req.rawQuery.isEmpty())
        shown += QLatin1Char('?') + ctx.req.rawQuery;
    shown = shown.toHtmlEscaped();
    const QByteArray html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>record</title></head>"
        "<body style=\"font-size:20px\"><h2>电子病历</h2><p id=\"addr\">%1</p>"
        "<a id=\"more\" href=\"/record/other\" target=\"_blank\">other</a>"
        "<script>function openOther(){ return window.open('/record/popup'); }</script>"
        "</body></html>").arg(shown).toUtf8();
    return SimReply::raw(html, "text/html;charset=UTF-8");
}
