/*
 * Fetches vital signs and checkup reports from the platform and puts them into the pages' tables.
 * Each query builds an address with its parameters, reads the reply and parses it into response
 * objects that the caller owns; the matching Show method then empties the table and appends a row
 * per entry. A null result means there is nothing to show, and both Show methods accept it and
 * leave the table empty. Checkup reports come in pages, which one call collects into a list.
 */
#include "uOutpatientsService.h"

#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"

namespace {

const QString kCalled = QStringLiteral("调用成功");

QString Platform(const QString& pathAndQuery)
{
    return RunConfig.Platform_server + pathAndQuery;
}

} // namespace

std::unique_ptr<THealthResponse> TOutpatientsService::queryUserHealth(const QString& startTime, const QString& endTime,
                                                                      const QString& patientIdNumber)
{
    if (startTime.isEmpty() || endTime.isEmpty() || patientIdNumber.isEmpty())
        return nullptr;
    const QString reply = GetJson(Platform(QStringLiteral("/api/health/v1/queryUserHealth?") +
                                           EncodeQuery({{QStringLiteral("startTime"), startTime},
                                                        {QStringLiteral("endTime"), endTime},
                                                        {QStringLiteral("patientIdNumber"), patientIdNumber}})),
                                  RunConfig.Token.get());
    // The success phrase is looked for in the raw text before parsing, so an error answer ends
    // here without a log entry.
    if (reply.isEmpty() || !reply.contains(kCalled))
        return nullptr;
    QString error;
    auto rsp = THealthResponse::FromJsonString(reply, &error);
    if (!rsp) {
        Logger()->Debug(QStringLiteral("queryUserHealth查询体征数据时发生错误，异常信息：%1").arg(error));
        return nullptr;
    }
    return rsp;
}

std::unique_ptr<THealthCheckupResponseList> TOutpatientsService::queryUserHealthCheckup(const QString& startDate,
                                                                                        const QString& endDate,
                                                                                        const QString& idNo,
                                                                                        int page, int limit)
{
    if (startDate.isEmpty() || endDate.isEmpty() || idNo.isEmpty() || page == 0)
        return nullptr;
    std::unique_ptr<THealthCheckupResponseList> list;
    int n = 1;
    // The loop counts reads, not page numbers, so it ends after MaxCheckupPages requests even if
    // the platform keeps naming further pages.
    for (int read = 0; read < MaxCheckupPages; ++read) {
        const QString reply =
            GetJson(Platform(QStringLiteral("/api/physical/v1/listBasePhysical?") +
                             EncodeQuery({{QStringLiteral("startDate"), startDate},
                                          {QStringLiteral("endDate"), endDate},
                                          {QStringLiteral("idNo"), idNo},
                                          {QStringLiteral("page"), QString::number(n)},
                                          {QStringLiteral("limit"), QString::number(limit)}})),
                    RunConfig.Token.get());
        // A failure on the first page returns null; on a later page the pages read so far are
        // returned.
        if (reply.isEmpty() || !reply.contains(kCalled))
            return list;
        QString error;
        auto rsp = THealthCheckupResponse::FromJsonString(reply, &error);
        if (!rsp) {
            Logger()->Debug(QStringLiteral("queryUserHealthCheckup查询体检数据时发生错误，异常信息：%1").arg(error));
            return nullptr;
        }
        if (rsp->data.totalPage == 0)
            return nullptr;
        // Created as soon as an answer has a page count, even if it carries no reports, so the
        // result may be an empty list as well as null.
        if (!list)
            list = std::make_unique<THealthCheckupResponseList>();
        // Both numbers are copied out before rsp is moved into the list, after which it is null.
        const int curr = rsp->data.currPage;
        const int total = rsp->data.totalPage;
        if (!rsp->data.list.empty())
            list->push_back(std::move(rsp));
        if (curr == total)
            return list;
        // A page that does not take the reading forward ends it.
        if (curr + 1 <= n) {
            // Asked for page 2 and answered as page 1, 1 + 1 is not above 2, so page 2 would be
            // asked for again without end but for the read limit. What was read up to here is
            // still returned.
            Logger()->Error(QStringLiteral("TOutpatientsService.queryUserHealthCheckup: page %1 answered as page %2 of %3")
                                .arg(n)
                                .arg(curr)
                                .arg(total));
            return list;
        }
        // The next number follows the page that was answered, not the one asked for: asked for 1
        // and answered as 2, the next is 3.
        n = curr + 1;
    }
    Logger()->Error(QStringLiteral("TOutpatientsService.queryUserHealthCheckup: more than %1 pages").arg(MaxCheckupPages));
    return list;
}

void TOutpatientsService::ShowHealthData(THealthTable* Afdmtbl_list, const THealthResponse* rspMsgHealthInfo)
{
    if (!Afdmtbl_list)
        return;
    if (!Afdmtbl_list->Active())
        Afdmtbl_list->Open();
    // Emptied before the data is tested, so a query without result also removes the rows of the
    // one before.
    Afdmtbl_list->EmptyDataSet();
    if (!rspMsgHealthInfo || rspMsgHealthInfo->data.empty())
        return;
    Afdmtbl_list->DisableControls();
    for (const THealthEntity& e : rspMsgHealthInfo->data) {
        Afdmtbl_list->Append({{QStringLiteral("dataDay"), e.dataDay},
                              {QStringLiteral("hp"), QString::number(e.lbp) + QLatin1Char('/') + QString::number(e.hbp)},
                              {QStringLiteral("heart"), e.heart},
                              {QStringLiteral("temperature"), e.temperature},
                              {QStringLiteral("vitalCapacity"), e.vitalCapacity},
                              {QStringLiteral("drinkingWater"), e.drinkingWater},
                              {QStringLiteral("step"), e.step},
                              {QStringLiteral("sleep"), e.sleep},
                              {QStringLiteral("bloodOxygen"), e.bloodOxygen}});
    }
    // Append leaves the last row current, so the table is put back on the first while the grid is
    // still disabled.
    Afdmtbl_list->First();
    Afdmtbl_list->EnableControls();
}

void TOutpatientsService::ShowHealthCheckupData(THealthTable* Afdmtbl_list,
                                                const THealthCheckupResponseList* healthCheckupResponseList)
{
    if (!Afdmtbl_list)
        return;
    if (!Afdmtbl_list->Active())
        Afdmtbl_list->Open();
    Afdmtbl_list->EmptyDataSet();
    if (!healthCheckupResponseList)
        return;
    // Reports whose institution equals this name exactly start as "已授权", the others as "未授权", the
    // state from which consent can be requested.
    const QString institution = RunConfig.InstitutionName;
    Afdmtbl_list->DisableControls();
    for (const auto& rsp : *healthCheckupResponseList) {
        for (const THealthCheckupEntity& r : rsp->data.list) {
            // The guid is made anew on every fill, so one kept from an earlier query does not find
            // its row again.
            Afdmtbl_list->Append({{QStringLiteral("guid"), NewGUIDStr()},
                                  {QStringLiteral("xz"), QStringLiteral("否")},
                                  {QStringLiteral("tjjg"), r.physicalInstitution},
                                  {QStringLiteral("tjsj"), r.physicalDate},
                                  {QStringLiteral("zt"), r.physicalInstitution == institution ? QStringLiteral("已授权")
                                                                                              : QStringLiteral("未授权")},
                                  {QStringLiteral("url"), r.reportUrl},
                                  {QStringLiteral("tjlx"), r.physicalType},
                                  {QStringLiteral("id"), r.id},
                                  {QStringLiteral("physicalTypeDesc"), r.physicalTypeDesc}});
        }
    }
    Afdmtbl_list->First();
    Afdmtbl_list->EnableControls();
}
