/*
 * Talks to the prescription server: request structs are turned into JSON, sent by Post, and the
 * replies read back into records. Both list queries run through queryPages, which asks for one
 * page after another and gathers the elements; paying and fetching a single prescription are one
 * request each. Post refuses to send while a database transaction is open and then returns an
 * empty text, which the callers handle like a request without a reply. A reply counts as
 * successful when its code is "0".
 */
#include "uPrescriptionController.h"

#include "commfun.h"
#include "uDbConnection.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QString text(const QJsonObject& o, const QString& name)
{
    return GetJsonValue(QJsonValue(o), name);
}

// A member read as a whole number; false when missing or not one.
bool wholeNumber(const QJsonObject& o, const QString& name, int* value)
{
    bool ok = false;
    const int v = text(o, name).toInt(&ok);
    // The target is written only on success, so a failed read leaves the caller's value as it was.
    if (ok) *value = v;
    return ok;
}

// Looks at both the work and the long connection; an open transaction on either is enough. Post
// asks this first, so that no transaction stays open, with its locks, for as long as the server
// takes to answer.
bool threadHoldsTransaction()
{
    IDataVisit* dv = DataVisit();
    if (!dv) return false;
    for (const QSqlDatabase& db : {dv->GetFnConnection(), dv->GetLongConnection()})
        if (db.isValid() && DbTransactionDepth(db) > 0) return true;
    return false;
}

// A reply text as a JSON object; false when it is not one.
bool parseObject(const QString& reply, QJsonObject* o)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &err);
    // Valid JSON that is an array or a single value is refused as well, and the output object is
    // then left untouched.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *o = doc.object();
    return true;
}

// The paged download shared by both lists. body: the request with page and
// limit still to be set; read: reads one element (false drops it).
template <typename List, typename Read>
std::unique_ptr<List> queryPages(const QString& operation, const QString& path, QJsonObject body, int limit,
                                 int page, bool stopOnNoPages, Read read)
{
    // A limit of 0 means 10 elements per page. The size and page number set in the loop replace
    // those that toJson put into the body.
    const int pageSize = limit == 0 ? 10 : limit;
    // The start value is the page before the first one wanted, since the loop counts up before it
    // asks: page 0 requests page 1 first, page 2 requests page 3.
    int counter = page;
    int lastPage = page;      // currPage of the last reply (the start before the first)
    int pageLimit = -1;       // the first reply's totalPage
    int asked = 0;
    std::unique_ptr<List> result;
    for (;;) {
        // Lets pending events of this thread run between two pages, so a window does not freeze
        // during a long download. Handlers can therefore run in the middle of this call, including
        // one that starts another download.
        QCoreApplication::processEvents();
        ++counter;
        body[QStringLiteral("page")] = QString::number(counter);
        body[QStringLiteral("limit")] = QString::number(pageSize);
        const QString reply = TPrescriptionController::Post(operation, path, body);
        ++asked;
        // No reply, a code other than "0" or an empty list ends the download but keeps the pages
        // already gathered; the result is null if there were none. A reply that is not JSON, or
        // one without readable page numbers, instead discards everything and returns null. A
        // partial list is therefore possible, and the caller gets no sign of it.
        if (reply.isEmpty()) break;
        QJsonObject o;
        if (!parseObject(reply, &o)) {
            Logger()->ErrorFmt(QStringLiteral("TPrescriptionController.%s error:%s"),
                               {operation, QStringLiteral("reply is not JSON")});
            return nullptr;
        }
        if (!TPrescriptionController::ReplyOk(o)) break;
        if (text(o, QStringLiteral("data")).isEmpty()) break;
        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
        const QJsonArray list = data.value(QStringLiteral("list")).toArray();
        if (list.isEmpty()) break;
        int totalPage = 0;
        int currPage = 0;
        if (!wholeNumber(data, QStringLiteral("totalPage"), &totalPage) ||
            !wholeNumber(data, QStringLiteral("currPage"), &currPage)) {
            Logger()->ErrorFmt(QStringLiteral("TPrescriptionController.%s error:%s"),
                               {operation, QStringLiteral("totalPage or currPage is not a number")});
            return nullptr;
        }
        // With the flag set, a totalPage of 0 drops even the elements that came with it. Without
        // it they are kept: on a first reply pageLimit becomes 0, and the test at the end of the
        // loop stops after that page because asked is already 1.
        if (stopOnNoPages && totalPage == 0) break;
        // A server stuck on one page, or paging past what it first
        // announced, ends the download with what came so far.
        if (currPage <= lastPage) break;
        // Starting from page 0, a first reply with currPage 1 passes the check above and is
        // remembered here. If the second reply says 1 again, the loop ends before its elements are
        // added a second time.
        lastPage = currPage;
        if (pageLimit < 0) pageLimit = totalPage;
        // Continues from the page the server says it sent, not the one asked for: if page 2 was
        // requested and the reply says 3, the next request is for page 4.
        counter = currPage;
        // Created only when a page with elements gets this far. The list can still be empty, not
        // null, if read rejects all the elements.
        if (!result) result = std::make_unique<List>();
        for (const QJsonValue& v : list) {
            typename List::value_type rec;
            // An element that is not an object or cannot be read is left out without a log entry,
            // so the list may be shorter than what the server sent.
            if (v.isObject() && read(rec, v.toObject())) result->push_back(std::move(rec));
        }
        // Normally ends on the last page: with 3 pages from page 0, the third reply has currPage 3
        // and totalPage 3. If totalPage grows to 5 on the way, the loop still ends after 3
        // requests, the number first announced.
        if (totalPage == counter || asked >= pageLimit) break;
    }
    return result;
}

QString server()
{
    return RunConfig.Prescription_Server.shared();
}

} // namespace

// The numbers limit and page are sent as text, the same form queryPages uses when it overwrites
// them for each request.
QJsonObject TQueryPrescriptionListReq::toJson() const
{
    return QJsonObject{{"createInstitutionCode", createInstitutionCode},
                       {"doneInstitutionCode", doneInstitutionCode},
                       {"doneTimeEnd", doneTimeEnd},
                       {"doneTimeStart", doneTimeStart},
                       {"identNum", identNum},
                       {"keyword", keyword},
                       {"limit", QString::number(limit)},
                       {"page", QString::number(page)},
                       {"phone", phone},
                       {"prescriptionNo", prescriptionNo},
                       {"realName", realName},
                       {"recordNo", recordNo},
                       {"useStatus", useStatus}};
}

QJsonObject TQueryPrescriptionItemListReq::toJson() const
{
    return QJsonObject{{"createInstitutionCode", createInstitutionCode},
                       {"identNum", identNum},
                       {"keyword", keyword},
                       {"limit", QString::number(limit)},
                       {"page", QString::number(page)},
                       {"phone", phone},
                       {"prescriptionNo", prescriptionNo},
                       {"realName", realName},
                       {"recordNo", recordNo}};
}

bool TQueryPrescriptionRep::readJson(const QJsonObject& o)
{
    // The two fields that can fail, age and expire, are read before the plain texts. If expire is
    // the one that fails, age has already been changed, so a record for which this returns false
    // is to be thrown away, as both callers do.
    if (!wholeNumber(o, QStringLiteral("age"), &age)) return false;
    const QString e = text(o, QStringLiteral("expire"));
    // Only these exact lower-case spellings are accepted; another text, such as "True" or "1",
    // rejects the whole record.
    if (e == QLatin1String("true")) expire = true;
    else if (e == QLatin1String("false")) expire = false;
    else return false;
    address = text(o, "address");
    checkDoctorIdentNum = text(o, "checkDoctorIdentNum");
    checkDoctorName = text(o, "checkDoctorName");
    checkDoctorSignImg = text(o, "checkDoctorSignImg");
    checkSource = text(o, "checkSource");
    checkStatus = text(o, "checkStatus");
    createDoctorIdentNum = text(o, "createDoctorIdentNum");
    createDoctorName = text(o, "createDoctorName");
    createDoctorSignImg = text(o, "createDoctorSignImg");
    createInstitutionCode = text(o, "createInstitutionCode");
    createInstitutionName = text(o, "createInstitutionName");
    createInstitutionSignImg = text(o, "createInstitutionSignImg");
    createSource = text(o, "createSource");
    createTime = text(o, "createTime");
    department = text(o, "department");
    departmentName = text(o, "departmentName");
    diagnostic = text(o, "diagnostic");
    doneDoctorIdentNum = text(o, "doneDoctorIdentNum");
    doneDoctorName = text(o, "doneDoctorName");
    doneDoctorSignImg = text(o, "doneDoctorSignImg");
    doneInstitutionCode = text(o, "doneInstitutionCode");
    doneInstitutionName = text(o, "doneInstitutionName");
    doneSource = text(o, "doneSource");
    doneTime = text(o, "doneTime");
    identNum = text(o, "identNum");
    operatorId = text(o, "operatorId");
    operatorName = text(o, "operatorName");
    phone = text(o, "phone");
    prescriptionId = text(o, "prescriptionId");
    prescriptionNo = text(o, "prescriptionNo");
    realName = text(o, "realName");
    recordNo = text(o, "recordNo");
    sex = text(o, "sex");
    status = text(o, "status");
    return true;
}

bool TQueryPrescriptionItemListRep::readJson(const QJsonObject& o, bool withHeadKeys)
{
    if (!wholeNumber(o, QStringLiteral("medicationDays"), &medicationDays)) return false;
    createTime = text(o, "createTime");
    doneTime = text(o, "doneTime");
    drugCode = text(o, "drugCode");
    drugDosage = text(o, "drugDosage");
    drugFrequency = text(o, "drugFrequency");
    drugName = text(o, "drugName");
    drugNum = text(o, "drugNum");
    drugSpec = text(o, "drugSpec");
    drugType = text(o, "drugType");
    drugUnit = text(o, "drugUnit");
    drugUsage = text(o, "drugUsage");
    itemStatus = text(o, "itemStatus");
    prescriptionId = text(o, "prescriptionId");
    prescriptionItemId = text(o, "prescriptionItemId");
    // These three are skipped for items nested inside a prescription, where GetPrescription reads
    // the same keys from the enclosing object. The item's own fields then keep their previous
    // values.
    if (withHeadKeys) {
        prescriptionNo = text(o, "prescriptionNo");
        recordNo = text(o, "recordNo");
        status = text(o, "status");
    }
    return true;
}

QJsonObject TPayPrescriptionReq::toJson() const
{
    QJsonArray ids;
    // Turns the comma-separated text into a JSON array of strings and drops empty parts: "12,,15,"
    // becomes ["12","15"]. Spaces are not trimmed, so the ids should be joined by commas alone.
    for (const QString& id : prescriptionIdList.split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.append(id);
    return QJsonObject{{"doneInstitutionCode", doneInstitutionCode},
                       {"doneInstitutionName", doneInstitutionName},
                       {"prescriptionIdList", ids}};
}

QJsonObject TDonePrescriptionReq::toJson() const
{
    QJsonArray items;
    // Each item is sent as a pair of prescription id and item id; with no items the key is still
    // present, holding an empty array.
    for (const TDonePrescriptionItem& i : prescriptionItemList)
        items.append(QJsonObject{{"prescriptionId", i.prescriptionId}, {"prescriptionItemId", i.prescriptionItemId}});
    return QJsonObject{{"doneDoctorIdentNum", doneDoctorIdentNum},
                       {"doneDoctorName", doneDoctorName},
                       {"doneDoctorSignImg", doneDoctorSignImg},
                       {"doneInstitutionCode", doneInstitutionCode},
                       {"doneInstitutionName", doneInstitutionName},
                       {"operatorId", operatorId},
                       {"operatorName", operatorName},
                       {"prescriptionItemList", items}};
}

QString TPrescriptionController::Post(const QString& operation, const QString& path, const QJsonObject& body)
{
    // Checked for every request, since the list downloads, the payment and the single fetch all
    // pass through here. The caller sees just the empty text; the reason is found in the log.
    if (threadHoldsTransaction()) {
        Logger()->ErrorFmt(QStringLiteral("TPrescriptionController.%s error:%s"),
                           {operation, QStringLiteral("a transaction is open; the request is not sent")});
        return QString();
    }
    return PostJson(server() + path, RunConfig.Token.get(),
                    QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

bool TPrescriptionController::ReplyOk(const QJsonObject& reply)
{
    return GetJsonValue(QJsonValue(reply), QStringLiteral("code")).compare(QLatin1String("0"), Qt::CaseInsensitive) == 0;
}

std::unique_ptr<TQueryPrescriptionRepList> TPrescriptionController::QueryPrescriptionList(const TQueryPrescriptionListReq& req)
{
    return queryPages<TQueryPrescriptionRepList>(
        QStringLiteral("QueryPrescriptionList"), QStringLiteral("/prescription/queryPrescriptionList"), req.toJson(),
        req.limit, req.page, true, [](TQueryPrescriptionRep& r, const QJsonObject& o) {
            if (!r.readJson(o)) return false;
            // Upper-cased so that a number ending in "x" and one ending in "X" compare equal. This
            // happens in the list download only; GetPrescription hands the number on as received.
            r.identNum = r.identNum.toUpper();
            return true;
        });
}

std::unique_ptr<TQueryPrescriptionItemList> TPrescriptionController::QueryPrescriptionItemList(
    const TQueryPrescriptionItemListReq& req)
{
    // Passes false for stopOnNoPages, unlike the prescription list, so items that arrive with a
    // totalPage of 0 are still returned.
    return queryPages<TQueryPrescriptionItemList>(
        QStringLiteral("QueryPrescriptionItemList"), QStringLiteral("/prescription/queryPrescriptionItemList"),
        req.toJson(), req.limit, req.page, false,
        [](TQueryPrescriptionItemListRep& r, const QJsonObject& o) { return r.readJson(o); });
}

bool TPrescriptionController::PayPrescription(const TPayPrescriptionReq& req, QString& outMessage)
{
    // Cleared first, because it is filled only when the server answered with a JSON object whose
    // code is not "0". False with an empty message therefore includes an open transaction, no
    // reply and an unreadable reply; in the last two cases it does not show whether the server
    // carried out the payment.
    outMessage.clear();
    const QString reply = Post(QStringLiteral("PayPrescription"), QStringLiteral("/prescription/payPrescription"), req.toJson());
    if (reply.isEmpty()) return false;
    QJsonObject o;
    if (!parseObject(reply, &o)) return false;
    if (ReplyOk(o)) return true;
    outMessage = text(o, QStringLiteral("message"));
    return false;
}

std::unique_ptr<TPrescriptionDetailRep> TPrescriptionController::GetPrescription(const QString& prescriptionId)
{
    const QString reply = Post(QStringLiteral("GetPrescription"), QStringLiteral("/prescription/getPrescription"),
                               QJsonObject{{"prescriptionId", prescriptionId}});
    if (reply.isEmpty()) return nullptr;
    QJsonObject o;
    if (!parseObject(reply, &o)) {
        Logger()->ErrorFmt(QStringLiteral("TPrescriptionController.GetPrescription error:%s"),
                           {QStringLiteral("reply is not JSON")});
        return nullptr;
    }
    // A refusal by the server and an answer without data both return null without a log entry,
    // unlike the two cases that are logged as errors.
    if (!ReplyOk(o) || text(o, QStringLiteral("data")).isEmpty()) return nullptr;
    const QJsonObject data = o.value(QStringLiteral("data")).toObject();
    auto result = std::make_unique<TPrescriptionDetailRep>();
    // The data object is itself the prescription's head, with the items nested in it. An
    // unreadable head makes the whole result null.
    if (!result->QueryPrescriptionRep.readJson(data)) {
        Logger()->ErrorFmt(QStringLiteral("TPrescriptionController.GetPrescription error:%s"),
                           {QStringLiteral("the prescription cannot be read")});
        return nullptr;
    }
    // A missing prescriptionItemList reads as an empty array, giving a prescription without items.
    // An item that cannot be read is skipped and the others are kept, so one bad item does not
    // lose the prescription.
    for (const QJsonValue& v : data.value(QStringLiteral("prescriptionItemList")).toArray()) {
        TQueryPrescriptionItemListRep item;
        if (v.isObject() && item.readJson(v.toObject(), false))
            result->QueryPrescriptionItemListRep.push_back(std::move(item));
    }
    return result;
}
