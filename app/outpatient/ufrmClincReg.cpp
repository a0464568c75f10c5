/*
 * Lists the registrations of a time range and opens the registration dialog to add, refund or edit
 * one. init sets the range to today, and btn_findClick has the model load the range from the date
 * and time edits. The model keeps the statement's values as stored and turns codes into captions
 * only when a cell's text is asked for. A click on a row copies its hidden values into the page's
 * fields, and refund and edit work from those fields, not from the grid's selection. After the
 * dialog ends, the list is loaded again with the range still set.
 */
#include "ufrmClincReg.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uPatientHeader.h"
#include "uVisitRow.h"
#include "ufrmClincRegEdit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// Caption of each grid column and how its stored value is shown.
enum TShow { Plain, Sex, VisitState, BackState };
// The order must match the first nine columns of kListSql, because Text() uses one column number
// for both this table and the stored row.
const struct {
    const char* caption;
    TShow show;
} kColumns[] = {{"姓名", Plain},       {"身份证号", Plain}, {"出生年月", Plain},
                {"性别", Sex},          {"年龄", Plain},     {"科室", Plain},
                {"类型", VisitState},   {"接诊医生", Plain}, {"状态", BackState}};
// Nine shown columns; the statement's other four, positions 9 to 12, are read but not shown, which
// makes up the 13 of TRow::kValues.
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

// The list's statement: the grid's columns in their order, then the values
// the page remembers of a clicked row that the grid does not show.
const char* const kListSql =
    "SELECT b.patient_name, b.id_number, b.birthday, b.sex, b.age, r.division_name, r.clinic_state, "
    "r.accept_doctor, r.is_back_no, r.outpatient_no, b.basic_info_id, r.patient_id, r.register_id "
    "FROM temp_clinic_reg r LEFT JOIN temp_clinic_basic_info b ON b.patient_id = r.patient_id "
    "WHERE r.reg_tag = 0 AND r.reg_time BETWEEN ? AND ? ORDER BY r.reg_time DESC";
// Where each remembered value is in a row of the statement.
constexpr int kHiddenAt[] = {9, 10, 11, 1, 12, 6, 8};
// This checks only the number of entries, not their positions. The order is that of THidden:
// IdNumber is 3, and kHiddenAt[3] is 1, the b.id_number column, which the grid shows too. A change
// to the select list means going through kHiddenAt, kColumns and kValues by hand.
static_assert(int(sizeof(kHiddenAt) / sizeof(kHiddenAt[0])) == TClincRegListModel::HiddenCount);

QString shown(TShow how, const QString& v)
{
    // A code without a caption is shown as stored, so a sex of "9" appears as 9 and a NULL, stored
    // as empty text, as a blank cell.
    switch (how) {
    case Sex: return v == QLatin1String("1") ? QStringLiteral("男") : v == QLatin1String("2") ? QStringLiteral("女") : v;
    case VisitState:
        return v == QLatin1String("0") || v == QLatin1String("2") ? QStringLiteral("未就诊")
               : v == QLatin1String("1")                         ? QStringLiteral("已就诊")
                                                                 : v;
    case BackState:
        return v == QLatin1String("0") ? QStringLiteral("已挂号") : v == QLatin1String("1") ? QStringLiteral("已退费") : v;
    case Plain: break;
    }
    return v;
}

} // namespace

// A table has no child rows or columns, so Qt's model rules ask for 0 under a valid parent.
int TClincRegListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TClincRegListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Text(index.row(), index.column());
}

QVariant TClincRegListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kColumns[section].caption);
}

QString TClincRegListModel::Hidden(int row, THidden field) const
{
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= HiddenCount) return {};
    // Gives the stored code, not the caption: for a visit state of "1" the result is "1", which
    // the page can turn into a number, while Text() gives 已就诊.
    return m_rows[row].values[kHiddenAt[field]];
}

QString TClincRegListModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= kColumnCount) return {};
    return shown(kColumns[column].show, m_rows[row].values[column]);
}

bool TClincRegListModel::Load(const QString& start, const QString& end)
{
    // The rows are cleared inside the reset and endResetModel is reached with or without a query,
    // so attached views drop their old indexes and a failed query leaves an empty list.
    beginResetModel();
    m_rows.clear();
    // Registrations of the dialog only (quick visits carry reg_tag 1), of the
    // current visit tables, newest first.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(QString::fromLatin1(kListSql), 0, {start, end});
    if (q) {
        visitrow::TQueryCloser closer(q.get());
        // Only a hint for reserving memory; a count of zero or less is passed over, and the loop
        // relies on next() alone.
        const int size = q->RecordCount();
        if (size > 0) m_rows.reserve(size);
        while (q->next()) {
            TRow row;
            for (int c = 0; c < TRow::kValues; ++c) row.values[c] = visitrow::ColumnText(q->value(c));
            m_rows.push_back(std::move(row));
        }
    }
    endResetModel();
    // True means the query opened, even if it gave no rows; a caller cannot take it as "something
    // was found".
    return q != nullptr;
}

TfrmClincReg::TfrmClincReg(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmClincReg"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);

    dtp_sdate = new QDateEdit(this);
    dtp_sdate->setObjectName(QStringLiteral("dtp_sdate"));
    tedt_stime = new QTimeEdit(this);
    tedt_stime->setObjectName(QStringLiteral("tedt_stime"));
    dtp_edate = new QDateEdit(this);
    dtp_edate->setObjectName(QStringLiteral("dtp_edate"));
    tedt_etime = new QTimeEdit(this);
    tedt_etime->setObjectName(QStringLiteral("tedt_etime"));
    for (QDateEdit* d : {dtp_sdate, dtp_edate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        StyleDateEdit(d);
    }
    for (QTimeEdit* t : {tedt_stime, tedt_etime}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        StyleTimeEdit(t);
    }
    btn_find = new QPushButton(QStringLiteral("查询"), this);
    btn_find->setObjectName(QStringLiteral("btn_find"));
    btn_reg = new QPushButton(QStringLiteral("挂号"), this);
    btn_reg->setObjectName(QStringLiteral("btn_reg"));
    btn_back = new QPushButton(QStringLiteral("退费"), this);
    btn_back->setObjectName(QStringLiteral("btn_back"));
    btn_regedit = new QPushButton(QStringLiteral("修改"), this);
    btn_regedit->setObjectName(QStringLiteral("btn_regedit"));
    // The button starts hidden; a double click on a row leads to the same btn_regeditClick.
    btn_regedit->setVisible(false);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    auto* from = new QLabel(QStringLiteral("查询时间"), this);
    auto* to = new QLabel(QStringLiteral("至"), this);
    for (QLabel* l : {from, to}) l->setFont(HouseFont());
    bar->addWidget(from);
    bar->addWidget(dtp_sdate);
    bar->addWidget(tedt_stime);
    bar->addWidget(to);
    bar->addWidget(dtp_edate);
    bar->addWidget(tedt_etime);
    bar->addSpacing(10);
    for (QPushButton* b : {btn_find, btn_reg, btn_back, btn_regedit}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }
    bar->addStretch(1);

    fdqry_ClincReg = new TClincRegListModel(this);
    fdqry_ClincReg->setObjectName(QStringLiteral("fdqry_ClincReg"));
    cxgrdTasks = NewListGrid(this, fdqry_ClincReg);
    // Interactive lets the user drag the widths and lets the width set next take effect; a
    // stretched section would ignore it.
    cxgrdTasks->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    cxgrdTasks->setColumnWidth(1, 180);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdTasks, 1);

    connect(btn_find, &QPushButton::clicked, this, &TfrmClincReg::btn_findClick);
    OnGuardedClick(btn_reg, this, [this] { btn_regClick(); });
    OnGuardedClick(btn_back, this, [this] { btn_backClick(); });
    OnGuardedClick(btn_regedit, this, [this] { btn_regeditClick(); });
    connect(cxgrdTasks, &QTableView::clicked, this, [this](const QModelIndex& i) { cxgrdbtblvwTasksCellClick(i.row()); });
    connect(cxgrdTasks, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // The row is remembered first because btn_regeditClick takes no row and reads the page's
        // fields. A repeat click still updates those fields but opens no dialog.
        cxgrdbtblvwTasksCellClick(i.row());
        if (!IsRepeatClick()) btn_regeditClick();
    });
}

void TfrmClincReg::showEvent(QShowEvent* e)
{
    // Runs at each show, so a range the user had set is replaced by today when the page comes
    // back.
    QWidget::showEvent(e);
    init();
}

void TfrmClincReg::init()
{
    const QDate today = QDate::currentDate();
    dtp_sdate->setDate(today);
    dtp_edate->setDate(today);
    tedt_stime->setTime(QTime(0, 0, 0));
    // BETWEEN includes both ends, so 00:00:00 to 23:59:59 covers the whole day to the second.
    tedt_etime->setTime(QTime(23, 59, 59));
    btn_findClick();
}

void TfrmClincReg::btn_findClick()
{
    // Both ends become text in the form "2024-05-01 00:00:00" and are bound to the two marks of
    // kListSql in this order. A start later than the end is not refused; BETWEEN then matches
    // nothing and the list is empty.
    const QString start = dtp_sdate->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                          tedt_stime->time().toString(QStringLiteral("HH:mm:ss"));
    const QString end = dtp_edate->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                        tedt_etime->time().toString(QStringLiteral("HH:mm:ss"));
    fdqry_ClincReg->Load(start, end);   // a failure leaves the list empty (logged by the data layer)
}

void TfrmClincReg::cxgrdbtblvwTasksCellClick(int row)
{
    if (row < 0 || row >= fdqry_ClincReg->rowCount()) return;
    using M = TClincRegListModel;
    outpatient_no = fdqry_ClincReg->Hidden(row, M::OutpatientNo);
    BaseInfoId = fdqry_ClincReg->Hidden(row, M::BasicInfoId);
    patient_id = fdqry_ClincReg->Hidden(row, M::PatientId);
    id_number = fdqry_ClincReg->Hidden(row, M::IdNumber);
    register_id = fdqry_ClincReg->Hidden(row, M::RegisterId);
    // toInt gives 0 for an empty text, so a NULL state or refund mark counts as 0.
    clinicState = fdqry_ClincReg->Hidden(row, M::ClinicState).toInt();
    isBackNo = fdqry_ClincReg->Hidden(row, M::IsBackNo).toInt();
    // States 0 and 2 with a refund mark of 0 enable the button; state 1 or mark 1 disables it.
    // btn_backClick tests the same again, since the button is also enabled before the first click
    // on a row.
    btn_back->setEnabled(clinicState != 1 && isBackNo != 1);
}

void TfrmClincReg::openDialog(int tag)
{
    // The modal dialog runs its own event loop, in which the page or the dialog may be destroyed.
    // Both are held by QPointer and tested before they are touched again.
    const QPointer<TfrmClincReg> self(this);
    QPointer<TfrmClincRegEdit> dlg = new TfrmClincRegEdit(this);
    dlg->SetTag(tag);
    // Set before the dialog is shown, because its first show reads these fields to load the
    // registration. For a new registration they are left alone, so nothing of the row clicked last
    // gets into it.
    if (tag != 0) {
        dlg->FOutpatientNo = outpatient_no;
        dlg->FBasicInfoId = BaseInfoId;
        dlg->pnl_patient->edt_id_number->setText(id_number);
        dlg->FPatientId = patient_id;
        dlg->FRegisterId = register_id;
    }
    ExecModal(dlg);
    if (dlg) dlg->deleteLater();
    // The reload does not depend on how the dialog ended; a cancelled one reloads too.
    if (self) btn_findClick();
}

void TfrmClincReg::btn_regClick() { openDialog(0); }

void TfrmClincReg::btn_backClick()
{
    // Empty until a row has been clicked, so this is the "nothing chosen" case and is tested
    // before the two states.
    if (register_id.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要退费的记录！"), kCaption, 1, 0);
        return;
    }
    if (clinicState == 1) {
        ShowMsgBox(QStringLiteral("当前挂号已就诊，不允许退费！"), kCaption, 1, 0);
        return;
    }
    if (isBackNo == 1) {
        ShowMsgBox(QStringLiteral("当前挂号已退费！"), kCaption, 1, 0);
        return;
    }
    openDialog(2);
}

void TfrmClincReg::btn_regeditClick()
{
    if (clinicState == 1) {
        ShowMsgBox(QStringLiteral("当前挂号已就诊，不允许修改！"), kCaption, 1, 0);
        return;
    }
    if (isBackNo == 1) {
        ShowMsgBox(QStringLiteral("当前挂号已退费，不允许修改！"), kCaption, 1, 0);
        return;
    }
    openDialog(1);
}
