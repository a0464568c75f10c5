// The prescription-circulation service. State member "prescriptions": heads
// (the platform's members: prescriptionId, prescriptionNo, recordNo, phone,
// identNum, status "1" open / "2" dispensed, age, expire, ...), each with its
// items in "prescriptionItemList" (prescriptionItemId, drugCode, itemStatus,
// medicationDays, ...). Every path asks for a valid token.
//   POST /prescription/queryPrescriptionList: heads matching phone, identNum
//     (any case), prescriptionNo, recordNo and useStatus (a head's status),
//     where given; paged by page and limit (decimal texts).
//   POST /prescription/queryPrescriptionItemList: the items of the matching
//     heads, each with its head's prescriptionNo, recordNo and status; paged.
//   POST /prescription/payPrescription: prescriptionIdList (array); every
//     identifier must be known (else code "1", message "处方不存在"); each head
//     gets "paid": true and doneInstitutionCode / doneInstitutionName.
//   POST /prescription/getPrescription: prescriptionId; the head with
//     prescriptionItemList, or code "1".
//   POST /prescription/donePrescription: prescriptionItemList of
//     {prescriptionId, prescriptionItemId}; each item gets itemStatus "2" and
//     doneTime, each head named status "2" and the done members of the body.
//     An unknown item: code "1", nothing changed.
#include "SimCore.h"

#include <QDateTime>

namespace {

// Strips the items from a head for the list query. The parameter is a copy, so the stored head
// stays whole.
QJsonObject headOnly(QJsonObject head)
{
    head.remove(QStringLiteral("prescriptionItemList"));
    return head;
}

// Compares a head with the criteria of the body, all of which must hold. A criterion that is
// absent or empty matches every head, so an empty body selects all. Only the list query passes
// withStatus as true; the item query ignores useStatus.
bool matches(const QJsonObject& head, const QJsonObject& body, bool withStatus)
{
    // The head's value goes through toVariant so that a number in the state equals its decimal
    // text: 123 matches "123". The whole value must match, not a part of it.
    auto same = [&](const char* key, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
        const QString want = body.value(QLatin1String(key)).toString();
        return want.isEmpty() || head.value(QLatin1String(key)).toVariant().toString().compare(want, cs) == 0;
    };
    if (!same("phone") || !same("identNum", Qt::CaseInsensitive) || !same("prescriptionNo") || !same("recordNo"))
        return false;
    if (withStatus) {
        // The body names this criterion useStatus and the head names it status, so the helper
        // above, which uses one key for both sides, can't serve here.
        const QString want = body.value(QStringLiteral("useStatus")).toString();
        if (!want.isEmpty() && head.value(QStringLiteral("status")).toVariant().toString() != want) return false;
    }
    return true;
}

// Cuts one page out of the matches and reports the counts over all of them. With 7 matches and
// limit 3, totalPage is (7 + 2) / 3 = 3, and page 3 starts at index 6 and holds one entry. A page
// past the end gives an empty list with the same counts.
SimReply page(const QJsonArray& all, const QJsonObject& body)
{
    // Going through text accepts both 10 and "10". A missing, unreadable or negative value becomes
    // 1, which also keeps the division below from a zero divisor.
    const int limit = qMax(1, body.value(QStringLiteral("limit")).toVariant().toString().toInt());
    const int pageNo = qMax(1, body.value(QStringLiteral("page")).toVariant().toString().toInt());
    const int total = int(all.size());
    const int totalPage = (total + limit - 1) / limit;
    QJsonArray list;
    for (int i = (pageNo - 1) * limit; i < total && i < pageNo * limit; ++i) list.append(all.at(i));
    return SimReply::ok(QJsonObject{{"currPage", pageNo}, {"totalPage", totalPage}, {"totalCount", total}, {"list", list}});
}

SimReply refused()
{
    return SimReply::fail(401, QStringLiteral("token已失效"));
}

} // namespace

SIM_ROUTE("POST", "/prescription/queryPrescriptionList")
{
    if (!ctx.tokenValid()) return refused();
    const QJsonObject body = ctx.req.json();
    QJsonArray found;
    for (const QJsonValue& v : ctx.array(QStringLiteral("prescriptions")))
        if (matches(v.toObject(), body, true)) found.append(headOnly(v.toObject()));
    return page(found, body);
}

SIM_ROUTE("POST", "/prescription/queryPrescriptionItemList")
{
    if (!ctx.tokenValid()) return refused();
    const QJsonObject body = ctx.req.json();
    QJsonArray found;
    for (const QJsonValue& v : ctx.array(QStringLiteral("prescriptions"))) {
        const QJsonObject head = v.toObject();
        if (!matches(head, body, false)) continue;
        for (const QJsonValue& i : head.value(QStringLiteral("prescriptionItemList")).toArray()) {
            // The head's members replace any of the same name in the item, so status here is the
            // head's, while itemStatus stays the item's own.
            QJsonObject item = i.toObject();
            item["prescriptionId"] = head.value(QStringLiteral("prescriptionId"));
            item["prescriptionNo"] = head.value(QStringLiteral("prescriptionNo"));
            item["recordNo"] = head.value(QStringLiteral("recordNo"));
            item["status"] = head.value(QStringLiteral("status"));
            found.append(item);
        }
    }
    return page(found, body);
}

SIM_ROUTE("POST", "/prescription/payPrescription")
{
    if (!ctx.tokenValid()) return refused();
    const QJsonObject body = ctx.req.json();
    QJsonArray heads = ctx.array(QStringLiteral("prescriptions"));
    const QJsonArray ids = body.value(QStringLiteral("prescriptionIdList")).toArray();
    if (ids.isEmpty()) return SimReply::envelope(QStringLiteral("1"), QStringLiteral("参数错误"));
    // Every identifier is resolved to a row before any head changes, so one unknown identifier
    // refuses the whole request.
    QList<int> rows;
    for (const QJsonValue& id : ids) {
        int row = -1;
        // The scan has no early exit: if two heads share an identifier, the last one is taken.
        for (int i = 0; i < heads.size(); ++i)
            if (heads.at(i).toObject().value(QStringLiteral("prescriptionId")).toString() == id.toString()) row = i;
        if (row < 0) return SimReply::envelope(QStringLiteral("1"), QStringLiteral("处方不存在"));
        rows << row;
    }
    for (int row : rows) {
        QJsonObject h = heads.at(row).toObject();
        h["paid"] = true;
        h["doneInstitutionCode"] = body.value(QStringLiteral("doneInstitutionCode"));
        h["doneInstitutionName"] = body.value(QStringLiteral("doneInstitutionName"));
        heads[row] = h;
    }
    ctx.state["prescriptions"] = heads;
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}

SIM_ROUTE("POST", "/prescription/getPrescription")
{
    if (!ctx.tokenValid()) return refused();
    const QString id = ctx.req.json().value(QStringLiteral("prescriptionId")).toString();
    const QJsonObject head = ctx.findIn(QStringLiteral("prescriptions"), QStringLiteral("prescriptionId"), id);
    if (id.isEmpty() || head.isEmpty()) return SimReply::envelope(QStringLiteral("1"), QStringLiteral("处方不存在"));
    // Unlike in the list query, the head goes out with its prescriptionItemList.
    return SimReply::ok(head);
}

SIM_ROUTE("POST", "/prescription/donePrescription")
{
    if (!ctx.tokenValid()) return refused();
    const QJsonObject body = ctx.req.json();
    // Changes gather in this local array and reach the state only after the loop. A failure at the
    // third entry therefore drops the changes made for the first two.
    QJsonArray heads = ctx.array(QStringLiteral("prescriptions"));
    const QJsonArray done = body.value(QStringLiteral("prescriptionItemList")).toArray();
    if (done.isEmpty()) return SimReply::envelope(QStringLiteral("1"), QStringLiteral("参数错误"));
    // Taken once, so that the items and heads of one request carry the same doneTime.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (const QJsonValue& d : done) {
        const QString pid = d.toObject().value(QStringLiteral("prescriptionId")).toString();
        const QString iid = d.toObject().value(QStringLiteral("prescriptionItemId")).toString();
        bool found = false;
        // The first head with the wanted prescriptionId decides: the search ends there whether or
        // not it holds the item.
        for (int h = 0; h < heads.size() && !found; ++h) {
            QJsonObject head = heads.at(h).toObject();
            if (head.value(QStringLiteral("prescriptionId")).toString() != pid) continue;
            QJsonArray items = head.value(QStringLiteral("prescriptionItemList")).toArray();
            // There is no break after a hit, so items of this head that share the identifier are
            // all marked.
            for (int i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                if (item.value(QStringLiteral("prescriptionItemId")).toString() != iid) continue;
                item["itemStatus"] = QStringLiteral("2");
                item["doneTime"] = now;
                items[i] = item;
                found = true;
            }
            if (!found) break;
            head["prescriptionItemList"] = items;
            // One dispensed item is enough to set the head to "2", whatever the itemStatus of its
            // other items.
            head["status"] = QStringLiteral("2");
            head["doneTime"] = now;
            for (const char* k : {"doneDoctorIdentNum", "doneDoctorName", "doneInstitutionCode", "doneInstitutionName",
                                  "operatorId", "operatorName"})
                head[QLatin1String(k)] = body.value(QLatin1String(k));
            // Stored back at once, so that a later entry for the same head builds on this change
            // instead of overwriting it.
            heads[h] = head;
        }
        if (!found) return SimReply::envelope(QStringLiteral("1"), QStringLiteral("处方明细不存在"));
    }
    ctx.state["prescriptions"] = heads;
    return SimReply::envelope(QStringLiteral("0"), QStringLiteral("成功"));
}
