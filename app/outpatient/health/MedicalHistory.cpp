/*
 * Lists a patient's medical records from the platform, prepares consent requests for the ticked
 * ones and opens authorised records in TfrmCaseHistory. btn_onlineEMRClick reads the list page by
 * page into the table and then has the consent states looked up. PrepareRequest turns ticked rows
 * into keys and request entries that the base page fetches through the overrides. Rows are tied to
 * the current patient and doctor, so OwnRow and RowHasKey compare both besides the visit number.
 * Requests may outlive the page, which is why a QPointer is checked after them.
 */
#include "MedicalHistory.h"

#include "CaseHistory.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

const QString kCaption = QStringLiteral("提示");

// An unset or unreadable time becomes empty text. It serves both as the grid's formatter and as
// the source of the time sent in a request.
QString TimeText(const QVariant& v)
{
    const QDateTime t = v.toDateTime();
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

} // namespace

TfamMedicalHistory::TfamMedicalHistory(QWidget* parent)
    : THealthListPage(hatRecords,
                      {QStringLiteral("case_history_id"), QStringLiteral("clinic_no"), QStringLiteral("institution_name"),
                       QStringLiteral("institution_code"), QStringLiteral("institution_type"),
                       QStringLiteral("id_number_type"), QStringLiteral("id_number"), QStringLiteral("name"),
                       QStringLiteral("see_doctor_time"), QStringLiteral("division_code"),
                       QStringLiteral("division_name"), QStringLiteral("authorize_state"), QStringLiteral("diagnostic"),
                       QStringLiteral("visits_time"), QStringLiteral("dmr_url"), QStringLiteral("create_time"),
                       QStringLiteral("update_time"), QStringLiteral("visits_type"), QStringLiteral("doctoridnumber"),
                       QStringLiteral("in_select")},
                      parent)
{
    setObjectName(QStringLiteral("tMedicalHistory"));
    tmr_poll->setObjectName(QStringLiteral("tmr_CheckCaseHistoryAuthorize"));
    BuildLayout(QStringLiteral("查询病历"), QStringLiteral("btn_onlineEMR"), QStringLiteral("btn_apply"));
    btn_onlineEMR = btn_query;
    // The grid: 选择, 病历类型, 就诊机构, 主要诊断, 就诊时间, 状态.
    const QList<QPair<QString, QString>> shown{{QStringLiteral("in_select"), QStringLiteral("选择")},
                                               {QStringLiteral("visits_type"), QStringLiteral("病历类型")},
                                               {QStringLiteral("institution_name"), QStringLiteral("就诊机构")},
                                               {QStringLiteral("diagnostic"), QStringLiteral("主要诊断")},
                                               {QStringLiteral("visits_time"), QStringLiteral("就诊时间")},
                                               {QStringLiteral("authorize_state"), QStringLiteral("状态")}};
    // All columns are hidden first and the chosen six shown again below, so a field added to the
    // list stays hidden until it is named in shown.
    for (const QString& f : fdmtbl_list->Fields()) cxgrd_list->setColumnHidden(fdmtbl_list->FieldIndex(f), true);
    auto* header = cxgrd_list->horizontalHeader();
    for (int i = 0; i < shown.size(); ++i) {
        const int column = fdmtbl_list->FieldIndex(shown.at(i).first);
        fdmtbl_list->SetCaption(shown.at(i).first, shown.at(i).second);
        cxgrd_list->setColumnHidden(column, false);
        // Positions below i are already settled, and moving a later section left to i does not
        // disturb them. For example, in_select is last of the 20 fields and goes from 19 to 0;
        // visits_type, pushed from 17 to 18 by that move, then goes to 1.
        header->moveSection(header->visualIndex(column), i);
    }
    fdmtbl_list->SetCheckField(QStringLiteral("in_select"));
    fdmtbl_list->SetDisplay(QStringLiteral("visits_type"), [](const QVariant& v) { return RecordKindText(v.toString()); });
    fdmtbl_list->SetDisplay(QStringLiteral("visits_time"), TimeText);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("in_select")), 60);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("institution_name")), 240);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("diagnostic")), 240);
    cxgrd_list->setColumnWidth(fdmtbl_list->FieldIndex(QStringLiteral("visits_time")), 170);
}

// A kind other than 1, 2 or 3 is shown as it came, so a new kind on the platform stays visible
// instead of turning blank.
QString TfamMedicalHistory::RecordKindText(const QString& visitsType)
{
    if (visitsType == QLatin1String("1"))
        return QStringLiteral("门诊病历");
    if (visitsType == QLatin1String("2"))
        return QStringLiteral("住院病历");
    if (visitsType == QLatin1String("3"))
        return QStringLiteral("体检报告");
    return visitsType;
}

// Reads the list in a loop of requests, each asking for the page after the one last answered.
// Failures inside the loop leave it with break, not return, because painting and the button must
// be restored afterwards. Rows of pages read before a failure stay in the table.
void TfamMedicalHistory::btn_onlineEMRClick()
{
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, mbOk, miError);
        return;
    }
    const QDateTime start = RangeStart();
    const QDateTime end = RangeEnd();
    // Both checks come before the table is emptied, so a refused query keeps the rows on screen.
    if (end < start) {
        ShowMsgBox(QStringLiteral("开始时间不能大于结束时间，请重选！"), kCaption, mbOk, miInfo);
        return;
    }
    const QString id = IdNum.trimmed();
    if (id.isEmpty())
        return;
    fdmtbl_list->EmptyDataSet();
    // The button stays disabled until the consent states are in, so a second click cannot start
    // another read into the same table.
    btn_onlineEMR->setEnabled(false);
    // Painting is off while the pages arrive and comes back after the loop.
    setUpdatesEnabled(false);
    const QPointer<TfamMedicalHistory> self(this);
    const QString institution = QString(RunConfig.InstitutionCode).trimmed();
    const QString doctor = RunConfig.DoctorIdNumber;
    // n is the page asked for next. total is taken from the first reply only, so a total that
    // changes during the reading does not move the end.
    int n = 1;
    int total = 0;
    // The counter limits the number of requests, whatever page numbers the replies carry. With a
    // total of 3, pages 1, 2 and 3 are read and the third reply ends the loop, as curr equals
    // total.
    for (int read = 0; read < MaxPages; ++read) {
        const QString reply = GetJson(RunConfig.Platform_server + QStringLiteral("/mainInfo/dtoList?") +
                                          EncodeQuery({{QStringLiteral("patientIdNumber"), id},
                                                       {QStringLiteral("startTime"), Text(start)},
                                                       {QStringLiteral("endTime"), Text(end)},
                                                       {QStringLiteral("page"), QString::number(n)},
                                                       {QStringLiteral("limit"), QString::number(PageLimit)}}),
                                      RunConfig.Token.get(), QStringLiteral("15000"));
        if (!self)
            return; // the page went with its host while it waited
        // An empty reply ends the reading, and so does a code other than "0".
        if (reply.isEmpty())
            break;
        const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
        if (GetJsonValue(o, QStringLiteral("code")) != QLatin1String("0"))
            break;
        const QJsonObject page = o.value(QLatin1String("page")).toObject();
        if (read == 0)
            total = GetJsonValue(page, QStringLiteral("totalPage")).toInt();
        const int curr = GetJsonValue(page, QStringLiteral("currPage")).toInt();
        const QJsonArray list = page.value(QLatin1String("list")).toArray();
        // An empty page ends the reading even if the total promises more.
        if (list.isEmpty())
            break;
        // One page's rows reach the grid together.
        fdmtbl_list->DisableControls();
        for (const QJsonValue& v : list) {
            const QString code = GetJsonValue(v, QStringLiteral("institutionCode"));
            const QString kind = GetJsonValue(v, QStringLiteral("emrType"));
            // The platform's creation time fills see_doctor_time, visits_time, create_time and
            // update_time alike, so it is also the time the range check in PrepareRequest looks
            // at.
            const QDateTime created = ParseTime(GetJsonValue(v, QStringLiteral("createTime")));
            // A record from the signed-in institution starts as authorised and others as not
            // authorised; QueryVisitsAuthState runs after the loop. A kind that is blank or "null"
            // becomes "1", an outpatient record. Rows start unticked.
            fdmtbl_list->Append(
                {{QStringLiteral("case_history_id"), GetJsonValue(v, QStringLiteral("mainInfoId"))},
                 {QStringLiteral("clinic_no"), GetJsonValue(v, QStringLiteral("emrNo"))},
                 {QStringLiteral("institution_name"), GetJsonValue(v, QStringLiteral("institutionName"))},
                 {QStringLiteral("institution_code"), code},
                 {QStringLiteral("institution_type"), GetJsonValue(v, QStringLiteral("institutionType"))},
                 {QStringLiteral("id_number_type"), 1},
                 {QStringLiteral("id_number"), GetJsonValue(v, QStringLiteral("patientIdNumber"))},
                 {QStringLiteral("see_doctor_time"), created},
                 {QStringLiteral("division_code"), GetJsonValue(v, QStringLiteral("divisionCode"))},
                 {QStringLiteral("division_name"), GetJsonValue(v, QStringLiteral("divisionName"))},
                 {QStringLiteral("authorize_state"), code.trimmed() == institution ? QStringLiteral("已授权")
                                                                                    : QStringLiteral("未授权")},
                 {QStringLiteral("diagnostic"), GetJsonValue(v, QStringLiteral("mainDiagnostic"))},
                 {QStringLiteral("visits_time"), created},
                 {QStringLiteral("create_time"), created},
                 {QStringLiteral("update_time"), created},
                 {QStringLiteral("visits_type"),
                  kind.trimmed().isEmpty() || kind == QLatin1String("null") ? QStringLiteral("1") : kind},
                 {QStringLiteral("doctoridnumber"), doctor},
                 {QStringLiteral("in_select"), QStringLiteral("否")}});
        }
        fdmtbl_list->EnableControls();
        // Tested before the check for progress, so the last page ends the loop without an error in
        // the log.
        if (curr == total)
            break;
        // A page that does not take the reading forward ends it.
        if (curr < n) {
            Logger()->Error(QStringLiteral("TfamMedicalHistory.btn_onlineEMRClick: page %1 answered as page %2 of %3")
                                .arg(n)
                                .arg(curr)
                                .arg(total));
            break;
        }
        // Counts on from the page that answered, not the one asked for: if page 3 answers a
        // request for page 2, page 4 is next.
        n = curr + 1;
    }
    setUpdatesEnabled(true);
    update();
    // The current row is remembered across the consent lookup and put back afterwards; a negative
    // number means there is no row to select.
    const int current = fdmtbl_list->RecNo();
    QueryVisitsAuthState();
    // With the page gone there is no button left to enable.
    if (!self)
        return;
    fdmtbl_list->SetRecNo(current);
    if (current >= 0)
        cxgrd_list->selectRow(current);
    btn_onlineEMR->setEnabled(true);
}

// True when the row belongs to the patient now set and the doctor now signed in. Rows loaded for
// someone else therefore drop out of a request even if they are still ticked.
bool TfamMedicalHistory::OwnRow(int row) const
{
    return fdmtbl_list->Text(row, QStringLiteral("id_number")) == IdNum &&
           fdmtbl_list->Text(row, QStringLiteral("doctoridnumber")) == QString(RunConfig.DoctorIdNumber);
}

bool TfamMedicalHistory::RowPending(int row) const
{
    // Rows of another patient or doctor are not counted as pending.
    return OwnRow(row);
}

// The visit number alone is not trusted to be unique, so doctor and patient must match as well.
// The table is a parameter, so the test reads that table and not necessarily fdmtbl_list.
bool TfamMedicalHistory::RowHasKey(THealthTable* table, int row, const QString& key) const
{
    return table->Text(row, QStringLiteral("clinic_no")) == key &&
           table->Text(row, QStringLiteral("doctoridnumber")) == QString(RunConfig.DoctorIdNumber) &&
           table->Text(row, QStringLiteral("id_number")) == IdNum.trimmed();
}

// Collects the rows that are ticked, in the date range and owned, then deletes their old consent
// records and marks them as applied for. With three ticked rows of which one is out of range, two
// keys and two entries in each list result. False tells the caller there is nothing to send or the
// page is gone.
bool TfamMedicalHistory::PrepareRequest()
{
    // Emptied first so that a refusal below leaves no entries of an earlier request.
    m_keys.clear();
    m_request.clear();
    m_display.clear();
    if (fdmtbl_list->RecordCount() == 0) {
        ShowMsgBox(QStringLiteral("请选择要查看历史病历的记录！"), kCaption, mbOk, miInfo);
        return false;
    }
    for (int row = 0; row < fdmtbl_list->RecordCount(); ++row) {
        if (fdmtbl_list->Text(row, QStringLiteral("in_select")) != QStringLiteral("是") ||
            !InRange(fdmtbl_list->Value(row, QStringLiteral("visits_time"))) || !OwnRow(row))
            continue;
        const QString key = fdmtbl_list->Text(row, QStringLiteral("clinic_no"));
        // Request and display entries share this text, so both carry the full time down to the
        // second.
        const QString time = TimeText(fdmtbl_list->Value(row, QStringLiteral("visits_time")));
        const QString diagnostic = fdmtbl_list->Text(row, QStringLiteral("diagnostic"));
        m_keys << key;
        m_request << TOrderedJson()
                         .add(QStringLiteral("outpatientNo"), key)
                         .add(QStringLiteral("institutionCode"), fdmtbl_list->Text(row, QStringLiteral("institution_code")))
                         .add(QStringLiteral("visitsTime"), time)
                         .add(QStringLiteral("diagnostic"), diagnostic)
                         .add(QStringLiteral("doctor_id"), QString(RunConfig.NowLoginUserID))
                         .add(QStringLiteral("authType"), QStringLiteral("1"))
                         .add(QStringLiteral("doctor_id_number"), QString(RunConfig.DoctorIdNumber));
        m_display << TOrderedJson()
                         .add(QStringLiteral("visitsTime"), time)
                         .add(QStringLiteral("diagnostic"), diagnostic)
                         .add(QStringLiteral("authType"), AuthTypeName(hatRecords))
                         .add(QStringLiteral("authTypeI"), QStringLiteral("1"));
    }
    // Reached with rows in the table but none that passed the three tests; the message asks the
    // user to choose records.
    if (m_keys.isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要查看病历授权请求的记录！"), kCaption, mbOk, miInfo);
        return false;
    }
    const QPointer<TfamMedicalHistory> self(this);
    // Copied because the member disappears with the page if that is destroyed during a deletion.
    const QStringList keys = m_keys;
    for (const QString& key : keys) {
        // One record is deleted per key, and the page is checked after each call before the next
        // uses its members.
        DeleteVisitsAuthRecord(IdNum, RunConfig.DoctorIdNumber, key);
        if (!self)
            return false;
    }
    // Runs after all deletions, so an early exit leaves the states in the table as they were.
    for (const QString& key : keys) SetAuthState(fdmtbl_list, key, QStringLiteral("已申请"));
    return true;
}

void TfamMedicalHistory::cxgrdbtblvw_listCellDblClick(int row)
{
    // The row number is checked against the present count before any cell is read.
    if (fdmtbl_list->RecordCount() == 0 || row < 0 || row >= fdmtbl_list->RecordCount())
        return;
    // Only an authorised row opens; others are ignored silently, including those just applied for.
    if (fdmtbl_list->Text(row, QStringLiteral("authorize_state")) != QStringLiteral("已授权"))
        return;
    // The five values are all strings, so the compiler would not notice a swap. clinic_no is
    // passed as the record number, and visits_type becomes the emrType of the viewer's item
    // request.
    TfrmCaseHistory::Open(this, fdmtbl_list->Text(row, QStringLiteral("case_history_id")),
                          fdmtbl_list->Text(row, QStringLiteral("clinic_no")),
                          fdmtbl_list->Text(row, QStringLiteral("institution_code")),
                          fdmtbl_list->Text(row, QStringLiteral("institution_type")),
                          fdmtbl_list->Text(row, QStringLiteral("visits_type")));
}
