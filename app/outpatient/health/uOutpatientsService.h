#pragma once
// The patient's health data from the platform: the vital signs of a period
// and the checkup reports (all pages), and the fill of a page's table.
#include "uHealthTable.h"
#include "uUserHealthEntity.h"

class TOutpatientsService {
public:
    // Nullptr when an argument is empty, the platform did not answer, the
    // reply lacks "调用成功" or cannot be read.
    static std::unique_ptr<THealthResponse> queryUserHealth(const QString& startTime, const QString& endTime,
                                                            const QString& patientIdNumber);
    // Every page of reports from page 1 on; nullptr when nothing was
    // collected, an argument is empty or page is 0, or the platform says
    // there is no page (totalPage 0). Pages without reports are left out.
    // The reading ends at the last page, at a failed page (what was
    // collected is kept), at a page whose number does not advance, and after
    // MaxCheckupPages pages.
    static std::unique_ptr<THealthCheckupResponseList> queryUserHealthCheckup(const QString& startDate,
                                                                              const QString& endDate,
                                                                              const QString& idNo, int page,
                                                                              int limit);
    static constexpr int MaxCheckupPages = 1000;

    // The table emptied and filled with one row per day: dataDay, hp
    // ("lbp/hbp"), heart, temperature, vitalCapacity, drinkingWater, step,
    // sleep, bloodOxygen. Positioned on its first row.
    static void ShowHealthData(THealthTable* Afdmtbl_list, const THealthResponse* rspMsgHealthInfo);
    // The table emptied and filled with one row per report: guid, xz ("否"),
    // tjjg, tjsj, zt ("已授权" for reports of the signed-in institution,
    // else "未授权"), url, tjlx, id, physicalTypeDesc.
    static void ShowHealthCheckupData(THealthTable* Afdmtbl_list,
                                      const THealthCheckupResponseList* healthCheckupResponseList);
};
