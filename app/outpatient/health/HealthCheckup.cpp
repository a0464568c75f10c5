/*
 * Lists a patient's checkup reports for a range of dates, prepares consent requests for the ticked
 * ones and opens reports already authorised. btn_findClick fills the table from the service.
 * PrepareRequest later walks that table and leaves its result in m_keys, m_request and m_display,
 * which the small overrides hand to the base page. The row's id ties the parts together: it is the
 * request key, the key of the old consent record and what RowHasKey compares.
 */
#include "HealthCheckup.h"

#include "ShowEReport.h"
#include "ShowHealthCkeckupPdf.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uOutpatientsService.h"

#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace {

const QString kCaption = QStringLiteral("提示");

} // namespace

TfamHealthCheckup::TfamHealthCheckup(QWidget* parent)
    : THealthListPage(hatCheckups,
                      {QStringLiteral("guid"), QStringLiteral("xz"), QStringLiteral("tjjg"), QStringLiteral("tjsj"),
                       QStringLiteral("zt"), QStringLiteral("url"), QStringLiteral("tjlx"), QStringLiteral("id"),
                       QStringLiteral("physicalTypeDesc")},
                      parent)
{
    setObjectName(QStringLiteral("tHealthCheckup"));
    tmr_poll->setObjectName(QStringLiteral("tmr_CheckAuthorize"));
    BuildLayout(QStringLiteral("查询体检报告"), QStringLiteral("btn_find"), QStringLiteral("btn_Apply"));
    btn_find = btn_query;
    fdmtbl_list->SetCaption(QStringLiteral("xz"), QStringLiteral("选择"));
    fdmtbl_list->SetCheckField(QStringLiteral("xz"));
    fdmtbl_list->SetCaption(QStringLiteral("tjjg"), QStringLiteral("体检机构"));
    fdmtbl_list->SetCaption(QStringLiteral("tjsj"), QStringLiteral("报告时间"));
    fdmtbl_list->SetCaption(QStringLiteral("zt"), QStringLiteral("状态"));
    // Hidden columns still carry data for later steps: id and physicalTypeDesc go into the
    // request, and tjlx, url and id decide what a double click opens.
    for (const char* hidden : {"guid", "url", "tjlx", "id", "physicalTypeDesc"})
        cxgrd_list->setColumnHidden(fdmtbl_list->FieldIndex(QString::fromLatin1(hidden)), true);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("xz")), 60);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("tjjg")), 300);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("tjsj")), 180);
}

void TfamHealthCheckup::btn_findClick()
{
    // In run mode 2 the user gets the connection message and the service is not asked.
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, mbOk, miError);
        return;
    }
    if (IdNum.isEmpty())
        return;
    const QDateTime start = RangeStart();
    const QDateTime end = RangeEnd();
    // Equal start and end times pass; only an end before the start is refused. The rows already
    // shown stay in both cases of refusal.
    if (end < start) {
        ShowMsgBox(QStringLiteral("开始时间不能大于结束时间，请重选！"), kCaption, mbOk, miInfo);
        return;
    }
    // The page can be destroyed while the service call is running, so the table is touched only if
    // it still exists.
    const QPointer<TfamHealthCheckup> self(this);
    auto reports = TOutpatientsService::queryUserHealthCheckup(Text(start), Text(end), IdNum, 1, 10);
    if (!self)
        return;
    TOutpatientsService::ShowHealthCheckupData(fdmtbl_list, reports.get());
}

// Returns true only when at least one row qualified and the page outlived the deletions. The three
// lists are filled in step, so entry i of each describes the same report.
bool TfamHealthCheckup::PrepareRequest()
{
    // Cleared before any check, so a refused request cannot leave the previous one's entries
    // behind.
    m_keys.clear();
    m_request.clear();
    m_display.clear();
    if (fdmtbl_list->RecordCount() == 0) {
        ShowMsgBox(QStringLiteral("请选择要查看体检报告的记录！"), kCaption, mbOk, miInfo);
        return false;
    }
    for (int row = 0; row < fdmtbl_list->RecordCount(); ++row) {
        // A row must be ticked and its report time must lie in the chosen range. A tick on a row
        // outside the range is passed over silently; if no other row qualifies, the message below
        // appears.
        if (fdmtbl_list->Text(row, QStringLiteral("xz")) != QStringLiteral("是") ||
            !InRange(fdmtbl_list->Value(row, QStringLiteral("tjsj"))))
            continue;
        const QString id = fdmtbl_list->Text(row, QStringLiteral("id"));
        const QString time = fdmtbl_list->Text(row, QStringLiteral("tjsj"));
        const QString desc = fdmtbl_list->Text(row, QStringLiteral("physicalTypeDesc"));
        m_keys << id;
        m_request << TOrderedJson()
                         .add(QStringLiteral("outpatientNo"), id)
                         .add(QStringLiteral("institutionCode"), fdmtbl_list->Text(row, QStringLiteral("tjjg")))
                         .add(QStringLiteral("visitsTime"), time)
                         .add(QStringLiteral("diagnostic"), desc)
                         .add(QStringLiteral("doctor_id"), QString(RunConfig.NowLoginUserID))
                         .add(QStringLiteral("authType"), QStringLiteral("3"))
                         .add(QStringLiteral("doctor_id_number"), QString(RunConfig.DoctorIdNumber));
        // The display entry shortens the time to the day, while the request entry keeps the
        // table's text as it is.
        m_display << TOrderedJson()
                         .add(QStringLiteral("visitsTime"),
                              ParseTime(time).toString(QStringLiteral("yyyy-MM-dd")))
                         .add(QStringLiteral("diagnostic"), desc)
                         .add(QStringLiteral("authType"), AuthTypeName(hatCheckups))
                         .add(QStringLiteral("authTypeI"), QStringLiteral("3"));
    }
    if (m_keys.isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要查看病历授权请求的记录！"), kCaption, mbOk, miInfo);
        return false;
    }
    const QPointer<TfamHealthCheckup> self(this);
    // A local copy, so that the loop does not run over a member that goes away if the page is
    // destroyed during a deletion.
    const QStringList keys = m_keys;
    for (const QString& id : keys) {
        // The earlier consent record of each key is removed first; its result is not checked here.
        DeleteVisitsAuthRecord(IdNum, RunConfig.DoctorIdNumber, id);
        if (!self)
            return false;
    }
    // The rows are marked as applied for in a second pass, after the last deletion, so leaving
    // early changes no state in the table.
    for (const QString& id : keys) SetAuthState(fdmtbl_list, id, QStringLiteral("已申请"));
    return true;
}

bool TfamHealthCheckup::RowHasKey(THealthTable* table, int row, const QString& key) const
{
    // The id alone identifies a report; it is the same value PrepareRequest puts into m_keys.
    return table->Text(row, QStringLiteral("id")) == key;
}

void TfamHealthCheckup::cxgrdbtblvw_listCellDblClick(int row)
{
    // The row comes from the grid and is checked against the current record count, as the table
    // may be empty or shorter by now.
    if (!fdmtbl_list->Active() || fdmtbl_list->RecordCount() == 0 || row < 0 || row >= fdmtbl_list->RecordCount())
        return;
    // Reports without granted consent are ignored without a message.
    if (fdmtbl_list->Text(row, QStringLiteral("zt")) != QStringLiteral("已授权"))
        return;
    const QString kind = fdmtbl_list->Text(row, QStringLiteral("tjlx"));
    const QString url = fdmtbl_list->Text(row, QStringLiteral("url"));
    const QString id = fdmtbl_list->Text(row, QStringLiteral("id"));
    // The text "null" is treated like a missing address. A report of kind 1 without an address
    // does not fall back to its id, because the second branch asks for kind 2.
    if (kind == QLatin1String("1") && !url.isEmpty() && url != QLatin1String("null"))
        TfrmShowHealthCkeckupPdf::Open(this, url);
    else if (kind == QLatin1String("2") && !id.isEmpty())
        TfrmShowEReport::Open(this, TfrmShowEReport::ReportAddress(GetParamValue(QStringLiteral("caseHistoryUrl")), id));
}
