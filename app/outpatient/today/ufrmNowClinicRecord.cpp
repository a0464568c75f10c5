/*
 * Lists the visits in a grid, opens the chosen one in a modal form, and runs two chores whenever
 * the page is shown. Load copies the query result into text rows, one part for the grid and one
 * addressed through THidden, which a double click reads. Each show runs init: one visit is moved
 * to the history, with RunMode 1 pending records are uploaded, and then the list is reloaded.
 * Requests and modal windows can outlive the page, so methods keep a QPointer to it and test that
 * before touching members again.
 */
#include "ufrmNowClinicRecord.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uMoveVisitData.h"
#include "uNowClinicRecordController.h"
#include "uPatientHeader.h"
#include "uRunConfigEntity.h"
#include "uGlobalVar.h"
#include "uVisitRow.h"
#include "ufrmHistoryOutpatients.h"
#include "ufrmOutpatients.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("操作提示");
const QString kClass = QStringLiteral("TfrmNowClinicRecord");

// The order here is the column order of the grid. The constructor sets widths by position, 1 for
// the id number and 7 for the visit time, so inserting an entry shifts them.
const struct {
    const char* caption;
    const char* column;
} kColumns[] = {{"姓名", "patient_name"}, {"身份证号", "id_number"},   {"就诊号", "outpatient_no2"},
                {"出生日期", "birthday"},  {"联系电话", "home_phone"}, {"性别", "sex_1"},
                {"年龄", "age"},           {"就诊时间", "reg_time"},   {"就诊方式", "in_type"},
                {"就诊状态", "clinic_state2"}, {"家庭住址", "home_address"}};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));
// The address has to stay the last entry. With 11 columns this is 10, and Text() shortens just
// that column.
constexpr int kAddressColumn = kColumnCount - 1;

// Must keep the order of THidden, whose values index the list built from it: IsBackNo is 6 and
// finds "is_back_no". Three of the columns are also in kColumns, where the page would have to
// depend on grid positions to read them.
const char* const kHiddenColumns[] = {"id_number",     "outpatient_no2", "patient_id", "basic_info_id",
                                      "operator_code", "doctor_code",    "is_back_no", "clinic_state2"};

} // namespace

// The static inside the function is created at the first call, so another unit can set the hook
// during its own start-up without depending on initialization order.
std::function<void(QWidget*)>& NowClinicDrugSaleHook()
{
    static std::function<void(QWidget*)> hook;
    return hook;
}

// The list is flat: a valid parent is a row, and rows have no children.
int TNowClinicListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TNowClinicListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Text(index.row(), index.column());
}

QVariant TNowClinicListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kColumns[section].caption);
}

// An unknown row gives an empty text instead of an error.
QString TNowClinicListModel::Hidden(int row, THidden field) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].hidden.value(field) : QString();
}

// The address is shortened only on its way to the grid; the stored row keeps the full text. Rows
// or columns out of range give an empty text.
QString TNowClinicListModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    const QString v = m_rows[row].shown.value(column);
    return column == kAddressColumn ? nowclinic::ShortAddress(v) : v;
}

// Replaces all rows inside one model reset. Nothing returns between beginResetModel and
// endResetModel, so the attached view gets both signals even when the query fails and the list
// stays empty.
bool TNowClinicListModel::Load()
{
    const nowclinic::TStatement s = nowclinic::ListStatement(nowclinic::IsListHead());
    beginResetModel();
    m_rows.clear();
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(s.sql, 0, s.params);
    if (q) {
        // Declared in the inner scope, so the closer finishes while q is still alive.
        visitrow::TQueryCloser closer(q.get());
        // Each column's position once, not a name lookup per value.
        const QSqlRecord rec = q->record();
        QVector<int> shownAt, hiddenAt;
        // indexOf gives -1 for a column that the statement does not return.
        for (const auto& c : kColumns) shownAt << rec.indexOf(QString::fromLatin1(c.column));
        for (const char* h : kHiddenColumns) hiddenAt << rec.indexOf(QString::fromLatin1(h));
        // The count serves only to reserve memory and is ignored when zero or negative; the loop
        // relies on next() alone.
        const int size = q->RecordCount();
        if (size > 0) m_rows.reserve(size);
        while (q->next()) {
            TRow row;
            row.shown.reserve(kColumnCount);
            for (int i : shownAt) row.shown << visitrow::ColumnText(q->value(i));
            row.hidden.reserve(int(hiddenAt.size()));
            for (int i : hiddenAt) row.hidden << visitrow::ColumnText(q->value(i));
            m_rows.push_back(std::move(row));
        }
    }
    endResetModel();
    // A query that ran but found no rows still counts as success.
    return q != nullptr;
}

TfrmNowClinicRecord::TfrmNowClinicRecord(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmNowClinicRecord"));
    SetHouseRole(this, "whiteForm");
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    btn_quick = new QPushButton(QStringLiteral("快速就诊"), this);
    btn_quick->setObjectName(QStringLiteral("btn_quick"));
    btn_drugsale = new QPushButton(QStringLiteral("快速售药"), this);
    btn_drugsale->setObjectName(QStringLiteral("btn_drugsale"));
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    for (QPushButton* b : {btn_quick, btn_drugsale}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }
    bar->addStretch(1);

    fdqry_clinic_cost = new TNowClinicListModel(this);
    fdqry_clinic_cost->setObjectName(QStringLiteral("fdqry_clinic_cost"));
    cxgrdTasks = NewListGrid(this, fdqry_clinic_cost);
    cxgrdTasks->setColumnWidth(1, 170);
    cxgrdTasks->setColumnWidth(7, 150);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdTasks, 1);

    connect(btn_quick, &QPushButton::clicked, this, &TfrmNowClinicRecord::btn_quickClick);
    connect(btn_drugsale, &QPushButton::clicked, this, &TfrmNowClinicRecord::btn_drugsaleClick);
    connect(cxgrdTasks, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { cxgrdbtblvwTasksCellDblClick(i.row()); });
}

TfrmNowClinicRecord::~TfrmNowClinicRecord()
{
    // The page goes while its upload waits for the platform: that wait ends.
    if (m_running) CancelPlatformRequests();
}

// Runs on each show, so coming back to the page also repeats the chores and the reload.
void TfrmNowClinicRecord::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

void TfrmNowClinicRecord::init()
{
    // init reads the tag here, so SetTag has to come before the page is shown, or init has to be
    // called again.
    btn_quick->setVisible(m_tag == 0);
    const QPointer<TfrmNowClinicRecord> self(this);
    btn_24hClick();
    if (self) btn_refClick();
}

void TfrmNowClinicRecord::btn_24hClick()
{
    if (m_running) return; // one run at a time
    m_running = true;
    const QPointer<TfrmNowClinicRecord> self(this);
    // One visit per call: with three visits due, it takes three runs to move them.
    const QString no = nowclinic::NewestDayOldVisit();
    if (!no.isEmpty()) MoveDataToHistory(no); // a failure is logged and rolled back by the move
    // The upload does not depend on the outcome of the move.
    if (RunConfig.RunMode == 1) Upload24hCaseHistory();
    if (self) m_running = false;
}

void TfrmNowClinicRecord::Upload24hCaseHistory()
{
    const QPointer<TfrmNowClinicRecord> self(this);
    try {
        QVector<nowclinic::TUploadVisit> visits;
        // The visits are collected before the first request goes out, so the loop works on its own
        // copy.
        if (!nowclinic::PendingUploads(&visits)) throw std::runtime_error("the visits to send could not be read");
        for (const nowclinic::TUploadVisit& v : visits) {
            // Visits whose id number has another length are passed over without being marked as
            // uploaded.
            if (v.id_number.size() != 15 && v.id_number.size() != 18) continue;
            // An empty document ends the whole run through the handler below; visits already
            // marked in this run stay marked.
            const QByteArray doc = nowclinic::RecordDocument(v);
            if (doc.isEmpty()) throw std::runtime_error("the record of a visit could not be read");
            const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/mainInfo/save"),
                                           RunConfig.Token.get(), QString::fromUtf8(doc), QString(), 0);
            if (!self) return; // the page was closed during the request
            // No reply leaves the visit unmarked, and the loop goes on with the next one.
            if (reply.isEmpty()) continue;
            // Only an accepted reply marks the visit, so a refused one stays unmarked as well.
            if (nowclinic::ReplyAccepted(reply)) nowclinic::MarkUploaded(v.register_id);
        }
    } catch (const std::exception& e) {
        Logger()->ErrorFmt("%s  上传24小时病历时发生异常，错误消息=%s", {kClass, QString::fromUtf8(e.what())});
    }
}

void TfrmNowClinicRecord::btn_refClick()
{
    fdqry_clinic_cost->Load(); // a failure leaves the grid empty (logged by the data layer)
}

void TfrmNowClinicRecord::cxgrdbtblvwTasksCellDblClick(int row)
{
    if (row < 0 || row >= fdqry_clinic_cost->rowCount()) return;
    using M = TNowClinicListModel;
    // An empty or non-numeric value becomes 0, which lets the visit be opened.
    isBackNo = fdqry_clinic_cost->Hidden(row, M::IsBackNo).toInt();
    if (isBackNo == 1) {
        ShowMsgBox(QStringLiteral("当前挂号已退费！"), kCaption, 1, 0);
        return;
    }
    // A visit not started yet opens only for the doctor it is registered with, compared without
    // regard to case, so "DOC1" matches "doc1". Visits in another state skip this check. It
    // applies to both tags, as it stands before the branch.
    if (fdqry_clinic_cost->Hidden(row, M::ClinicState2) == QStringLiteral("未就诊") &&
        fdqry_clinic_cost->Hidden(row, M::DoctorCode)
                .compare(RunConfig.NowDoctor_loginName, Qt::CaseInsensitive) != 0) {
        ShowMsgBox(QStringLiteral("非挂号订单指定接诊医生！"), kCaption, 1, 0);
        return;
    }
    const QPointer<TfrmNowClinicRecord> self(this);
    if (m_tag == 0) {
        // The keys are copied into the form before the modal wait, so the form does not depend on
        // the row later, when a reload may have changed the list.
        QPointer<TfrmOutpatients> f = new TfrmOutpatients(this);
        f->SetTag(1);
        f->pnl_patient->edt_id_number->setText(fdqry_clinic_cost->Hidden(row, M::IdNumber));
        f->OutpatientNo = fdqry_clinic_cost->Hidden(row, M::OutpatientNo2);
        f->PatientId = fdqry_clinic_cost->Hidden(row, M::PatientId);
        f->BasicInfoId = fdqry_clinic_cost->Hidden(row, M::BasicInfoId);
        f->operator_code = fdqry_clinic_cost->Hidden(row, M::OperatorCode);
        f->RegDoctor = fdqry_clinic_cost->Hidden(row, M::DoctorCode);
        ExecModal(f);
        if (f) f->deleteLater();
    } else {
        ShowHistoryOutpatients(this, fdqry_clinic_cost->Hidden(row, M::IdNumber),
                               fdqry_clinic_cost->Hidden(row, M::OutpatientNo2),
                               fdqry_clinic_cost->Hidden(row, M::PatientId),
                               fdqry_clinic_cost->Hidden(row, M::BasicInfoId));
    }
    // Reload after either window, as the visit may have changed; the row number is not used past
    // this point.
    if (self) btn_refClick();
}

// Opens the visit form with tag 0 and no keys, whereas a double click passes tag 1 and the values
// of the row.
void TfrmNowClinicRecord::btn_quickClick()
{
    const QPointer<TfrmNowClinicRecord> self(this);
    QPointer<TfrmOutpatients> f = new TfrmOutpatients(this);
    f->SetTag(0);
    ExecModal(f);
    if (f) f->deleteLater();
    if (self) btn_refClick();
}

void TfrmNowClinicRecord::btn_drugsaleClick()
{
    if (IsRepeatClick()) return;
    const QPointer<TfrmNowClinicRecord> self(this);
    // Calling an empty std::function throws, hence the test first.
    if (NowClinicDrugSaleHook()) NowClinicDrugSaleHook()(this);
    if (self) btn_refClick();
}
