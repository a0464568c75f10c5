// The patients' health data, the consent of a patient to show them to a
// doctor, the record documents' item list and the record site's pages.
//   state "userHealth": {"patient ID number": [day entry, ...]}
//   state "physicalReports": {"ID number": [report, ...]} paged by "limit",
//       or {"ID number": [[report, ...], [], ...]} pages given one by one
//   state "visitsAuth": [{"doctorIdNumber", "patientIdNumber", "authType",
//       "orderNo", "emrNo", "isDeny"}, ...]: the consents the patients gave
//       or refused (a test writes them)
//   state "emrItems": {"mainInfoId": {"outpatientRecord": true, ...}}
//   state "emrRecords": {"patient ID number": [record, ...]}: the case
//       records of /mainInfo/dtoList (mainInfoId, emrNo, institutionName,
//       institutionCode, institutionType, patientIdNumber, createTime, emrType,
//       mainDiagnostic, ...), those created within the asked times, paged by
//       "limit"
// GET /physical/report/<name>.pdf answers a PDF report of two pages (the
// query "pages" asks for another count); a switch on its path makes it fail.
// GET /record/newEmr/healthCheckup.html is the record site's checkup report.
// Every request is recorded as usual; a test reads the bodies from there.
#include "SimCore.h"

#include <QUrl>

namespace {

const QString kCalled = QStringLiteral("调用成功");

// A PDF of `pages` pages, each naming the report and its page number.
QByteArray ReportPdf(const QString& name, int pages)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QByteArray safe;
    for (const QChar c : name) safe += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
    for (int i = 0; i < pages; ++i) {
        const QByteArray text = "BT /F1 24 Tf 72 720 Td (Checkup report " + safe + " page " +
                                QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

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

SIM_ROUTE("GET", "/mainInfo/dtoList")
{
    const QString id = ctx.req.queryValue(QStringLiteral("patientIdNumber"));
    const QString start = ctx.req.queryValue(QStringLiteral("startTime"));
    const QString end = ctx.req.queryValue(QStringLiteral("endTime"));
    const int page = qMax(1, ctx.req.queryValue(QStringLiteral("page")).toInt());
    const int limit = qMax(1, ctx.req.queryValue(QStringLiteral("limit")).toInt());
    QJsonArray all;
    for (const QJsonValue& v : ctx.object("emrRecords").value(id).toArray()) {
        const QString created = v.toObject().value("createTime").toString();
        if ((start.isEmpty() || created >= start) && (end.isEmpty() || created <= end))
            all.append(v);
    }
    const int total = int(all.size());
    const int totalPage = (total + limit - 1) / limit;
    QJsonArray list;
    for (int i = (page - 1) * limit; i < qMin(total, page * limit); ++i) list.append(all.at(i));
    QJsonObject o{{"code", "0"}, {"msg", "成功"}, {"message", "成功"}};
    o["page"] = QJsonObject{{"currPage", page}, {"pageSize", limit}, {"totalPage", totalPage},
                            {"totalCount", total}, {"list", list}};
    return SimReply::json(o);
}

SIM_ROUTE("GET", "/physical/report/*")
{
    const QString name = ctx.req.path.mid(QStringLiteral("/physical/report/").size());
    const int pages = qBound(1, ctx.req.queryValue(QStringLiteral("pages")).toInt(), 50);
    return SimReply::raw(ReportPdf(name, ctx.req.queryValue(QStringLiteral("pages")).isEmpty() ? 2 : pages),
                         "application/pdf");
}

SIM_ROUTE("GET", "/record/newEmr/healthCheckup.html")
{
    const QString id = ctx.req.queryValue(QStringLiteral("mainInfoId")).toHtmlEscaped();
    const QByteArray html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>checkup</title></head>"
        "<body style=\"font-size:20px\"><h2>电子体检报告</h2><p id=\"report\">mainInfoId=%1</p></body></html>")
                                .arg(id)
                                .toUtf8();
    return SimReply::raw(html, "text/html;charset=UTF-8");
}
