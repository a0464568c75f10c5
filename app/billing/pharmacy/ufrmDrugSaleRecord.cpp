/*
 * Lists the paid visits of a time range and starts printing or dispensing for the one selected. A
 * query fills the model and clears the selection; focusing, clicking or double-clicking a row then
 * runs SelectRow, which copies the visit's key values into members and looks up its prescriptions.
 * Those members, not the grid, are what printing and dispensing work from, so SelectRow has to run
 * first. Selecting a circulated visit waits on the platform, and a dialog runs its own event loop,
 * so the page may be gone afterwards; a QPointer to it is tested before members are used again.
 */
#include "ufrmDrugSaleRecord.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uFormBase.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uOutpatientsController.h"
#include "uRunConfigEntity.h"
#include "ufrmDispensingDrug.h"
#include "ufrmRecipePrn.h"
#include "utb_prescriptionDao.h"

#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// headerData picks the caption by section number, so the order must match the model's columns,
// including the last two, which the page hides.
const char* const kCaptions[] = {"就诊号",   "姓名",     "诊断",     "就诊时间", "应收金额", "实收金额", "优惠金额",
                                 "支付方式", "状态",     "西医处方", "中医处方", "in_type",  "drug_type"};

QString quotedList(const QStringList& numbers)
{
    // R1 and R2 become 'R1','R2', the form the dispensing dialog expects. No numbers give an empty
    // string, which btn_dispensingClick takes as nothing selected.
    QStringList q;
    for (const QString& n : numbers) q << u'\'' + n + u'\'';
    return q.join(u',');
}

// The numbers of a quoted list (parsed strictly: another form gives none).
QStringList unquoted(const QString& list)
{
    if (list.trimmed().isEmpty()) return {};
    // A list the parser rejects counts as empty, so callers have no separate error case.
    return rxdao::ParseRecipeNoList(list).value_or(QStringList());
}

} // namespace

// A 药房售药 visit is in the list but has no print cells; CellClick asks the same question before it
// prints.
bool TSaleRecordModel::Printable(const TSaleRecordRow& r)
{
    return r.in_type == QStringLiteral("线下就诊") || r.in_type == QStringLiteral("处方流转");
}

QVariant TSaleRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const int c = index.column();
    if (role == Qt::DisplayRole) return Text(index.row(), c);
    // Bold and underlined so that 打印 looks like something to click; the click itself is handled by
    // the page's CellClick.
    if (role == Qt::FontRole && (c == colWesternPrint || c == colChinesePrint)) {
        QFont f = HouseFont();
        f.setBold(true);
        f.setUnderline(true);
        return f;
    }
    if (role == Qt::TextAlignmentRole && c >= colReceivable && c <= colDiscount)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TSaleRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= colCount_) return {};
    return QString::fromUtf8(kCaptions[section]);
}

void TSaleRecordModel::SetRows(QVector<TSaleRecordRow> rows)
{
    // The two calls must enclose the swap, or the view would keep indexes into rows that are gone.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QString TSaleRecordModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    const TSaleRecordRow& r = m_rows[row];
    switch (column) {
    case colOutpatientNo: return r.outpatient_no2;
    case colPatientName: return r.patient_name;
    // Shows the text of the visit's latest case history, not the diagnoses joined from its
    // prescriptions, which are in r.diagnostic.
    case colDiagnosis: return r.diagnose_encry;
    case colRegTime: return r.reg_time;
    case colReceivable: return r.receivable_money.toString(2);
    case colActual: return r.actual_money.toString(2);
    case colDiscount: return r.discount_money.toString(2);
    case colPayment: return r.payment;
    case colState: return r.i_state;
    case colWesternPrint:
        // drug_type is a joined list, so contains() finds a type anywhere in it. "中草药,西药" offers
        // both prints, "中成药" only the western one, and a visit that is not printable offers
        // neither.
        return Printable(r) && (r.drug_type.contains(QStringLiteral("西药")) || r.drug_type.contains(QStringLiteral("中成药")))
                   ? QStringLiteral("打印")
                   : QString();
    case colChinesePrint:
        return Printable(r) && r.drug_type.contains(QStringLiteral("中草药")) ? QStringLiteral("打印") : QString();
    case colInType: return r.in_type;
    case colDrugType: return r.drug_type;
    default: return {};
    }
}

// Builds the controls and connections only; dates and the first query wait for the first show.
TfrmDrugSaleRecord::TfrmDrugSaleRecord(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDrugSaleRecord"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);

    dtp_start = new QDateEdit(this);
    dtp_start->setObjectName(QStringLiteral("dtp_start"));
    tm_start = new QTimeEdit(this);
    tm_start->setObjectName(QStringLiteral("tm_start"));
    dtp_end = new QDateEdit(this);
    dtp_end->setObjectName(QStringLiteral("dtp_end"));
    tm_end = new QTimeEdit(this);
    tm_end->setObjectName(QStringLiteral("tm_end"));
    for (QDateEdit* d : {dtp_start, dtp_end}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setFixedWidth(120);
    }
    for (QTimeEdit* t : {tm_start, tm_end}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        t->setFixedWidth(90);
    }
    btn_query = new QPushButton(QStringLiteral("查询"), this);
    btn_query->setObjectName(QStringLiteral("btn_query"));
    btn_dispensing = new QPushButton(QStringLiteral("发药/退药"), this);
    btn_dispensing->setObjectName(QStringLiteral("btn_dispensing"));
    for (QPushButton* b : {btn_query, btn_dispensing}) {
        b->setFixedSize(90, 30);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
    }
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* from = new QLabel(QStringLiteral("就诊时间："), this);
    auto* to = new QLabel(QStringLiteral("至"), this);
    for (QLabel* l : {from, to}) l->setFont(HouseFont());
    bar->addWidget(from);
    bar->addWidget(dtp_start);
    bar->addWidget(tm_start);
    bar->addWidget(to);
    bar->addWidget(dtp_end);
    bar->addWidget(tm_end);
    bar->addSpacing(12);
    bar->addWidget(btn_query);
    bar->addWidget(btn_dispensing);
    bar->addStretch(1);

    fdqry_sale = new TSaleRecordModel(this);
    fdqry_sale->setObjectName(QStringLiteral("fdqry_sale"));
    cxgrd_sale = NewListGrid(this, fdqry_sale);
    cxgrd_sale->setObjectName(QStringLiteral("cxgrd_sale"));
    cxgrd_sale->setColumnHidden(TSaleRecordModel::colInType, true);
    cxgrd_sale->setColumnHidden(TSaleRecordModel::colDrugType, true);
    // Every column in view on a page 1100 pixels wide.
    const int widths[] = {150, 80, 170, 140, 80, 80, 80, 70, 70, 70, 70};
    for (int c = 0; c < int(std::size(widths)); ++c) cxgrd_sale->setColumnWidth(c, widths[c]);
    // The focused row reads white on blue, the others grey on white.
    cxgrd_sale->setStyleSheet(QStringLiteral("QTableView { background: rgb(255,255,255); color: rgb(102,102,102); }"
                                             "QTableView::item:selected { background: rgb(0,120,215); "
                                             "color: rgb(255,255,255); }"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrd_sale, 1);
    StyleFormDateEdits(this);
    StyleFormTimeEdits(this);

    OnGuardedClick(btn_query, this, [this] { btn_queryClick(); });
    OnGuardedClick(btn_dispensing, this, [this] { btn_dispensingClick(); });
    // The selection model belongs to the view's current model. Giving the view another model later
    // would replace it and lose this connection.
    connect(cxgrd_sale->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // When the grid loses its current row the index is invalid, and the members keep
                // their values until clearSelection or another row.
                if (current.isValid()) SelectRow(current.row());
            });
    // A click on the row that is already current brings no row change, so CellClick selects the
    // row itself.
    connect(cxgrd_sale, &QTableView::clicked, this, [this](const QModelIndex& i) { CellClick(i.row(), i.column()); });
    connect(cxgrd_sale, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { CellDblClick(i.row()); });
}

void TfrmDrugSaleRecord::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Coming back to the page keeps the user's time range and list, since init would reset both.
    if (m_initialised) return;
    m_initialised = true;
    init();
}

void TfrmDrugSaleRecord::init()
{
    // Hiding the button is not enough on its own, because a double click reaches
    // btn_dispensingClick directly; that method tests the same setting.
    btn_dispensing->setVisible(!RunConfig.AutoDispendDrug);
    const QDate today = QDate::currentDate();
    // Three calendar days with today included: on the 10th the range runs from the 8th 00:00:00 to
    // the 10th 23:59:59.
    dtp_start->setDate(today.addDays(-2));
    tm_start->setTime(QTime(0, 0, 0));
    dtp_end->setDate(today);
    tm_end->setTime(QTime(23, 59, 59));
    btn_queryClick();
}

void TfrmDrugSaleRecord::btn_queryClick()
{
    // Without an AM/PM mark in the format, hh counts to 23, so the text matches the 24-hour times
    // of the query. Both ends belong to the range, as BETWEEN includes them.
    const QString start = dtp_start->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                          tm_start->time().toString(QStringLiteral("hh:mm:ss"));
    const QString end = dtp_end->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                        tm_end->time().toString(QStringLiteral("hh:mm:ss"));
    QVector<TSaleRecordRow> rows;
    // After a failure rows is empty, so the old list goes from the grid instead of staying under a
    // new time range.
    if (!TDrugSaleRecordController::LoadList(start, end, &rows))
        Logger()->Error(QStringLiteral("TfrmDrugSaleRecord.btn_queryClick error:the list could not be read"));
    // A new list: no visit is selected until a row is focused again.
    clearSelection();
    fdqry_sale->SetRows(std::move(rows));
}

void TfrmDrugSaleRecord::clearSelection()
{
    // Also ends a lookup that is still waiting on the platform: SelectRow finds another
    // outpatient_no than the one it asked for and drops the answer.
    outpatient_no.clear();
    histag = 0;
    pay_state.clear();
    Flocal_flag.clear();
    in_type.clear();
    recipe_no_list.clear();
    recipe_collect_id_list.clear();
    wdRecipeList.clear();
    cnRecipeList.clear();
}

// Selects by visit number without moving the grid's focus. The first match wins, and without a
// match the present selection stays.
void TfrmDrugSaleRecord::getSelectData(const QString& outpatientNo)
{
    for (int row = 0; row < fdqry_sale->rowCount(); ++row)
        if (fdqry_sale->Row(row).outpatient_no2 == outpatientNo) {
            SelectRow(row);
            return;
        }
}

void TfrmDrugSaleRecord::SelectRow(int row)
{
    if (row < 0 || row >= fdqry_sale->rowCount()) return;
    const TSaleRecordRow r = fdqry_sale->Row(row);
    outpatient_no = r.outpatient_no2;
    histag = r.histag;
    pay_state = r.i_state;
    in_type = r.in_type;
    Flocal_flag = r.local_flag;
    // Emptied before the lookup, so that during a wait on the platform btn_dispensingClick finds
    // no prescriptions instead of those of the visit before.
    recipe_no_list.clear();
    recipe_collect_id_list.clear();

    QVector<TVisitPrescription> found;
    // Flag "3" takes the circulated path, which asks the platform and reads the current tables
    // whatever histag says. The other kinds read the table set their row came from.
    if (Flocal_flag != QLatin1String("3")) {
        if (!TDrugSaleRecordController::VisitPrescriptions(outpatient_no, dispensing::TableSetOfHistag(histag), &found))
            Logger()->Error(QStringLiteral("TfrmDrugSaleRecord.getSelectData error:the prescriptions could not be read"));
    } else {
        const QPointer<TfrmDrugSaleRecord> self(this);
        // A copy, because the member may change during the call; comparing the two afterwards
        // shows whether the answer still belongs to the selected visit.
        const QString asked = outpatient_no;
        found = TDrugSaleRecordController::CirculatedPrescriptions(asked);
        // The page was closed, or another visit selected, while the
        // platform answered.
        if (!self || outpatient_no != asked) return;
    }
    QStringList numbers, ids;
    // Numbers and identifiers are collected side by side, so both quoted lists have the same order
    // and length.
    for (const TVisitPrescription& p : found) {
        numbers << p.first;
        ids << p.second;
    }
    recipe_no_list = quotedList(numbers);
    recipe_collect_id_list = quotedList(ids);

    wdRecipeList.clear();
    cnRecipeList.clear();
    const QStringList items = unquoted(recipe_no_list);
    // Walks backwards, so R1, R2, R3 are tested as R3, R2, R1 and the print lists hold them in
    // that order. Each number goes into exactly one of the two lists.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (TOutpatientsController::IsChineseRecipe(*it, histag)) cnRecipeList << *it;
        else wdRecipeList << *it;
    }
}

void TfrmDrugSaleRecord::CellClick(int row, int column)
{
    if (row < 0 || row >= fdqry_sale->rowCount()) return;
    const QPointer<TfrmDrugSaleRecord> self(this);
    // Selecting comes before the column test: a click on any cell selects the visit, and a print
    // needs the lists filled here.
    SelectRow(row);
    if (!self) return;
    if (column != TSaleRecordModel::colWesternPrint && column != TSaleRecordModel::colChinesePrint) return;
    if (!TSaleRecordModel::Printable(fdqry_sale->Row(row))) return;
    const bool chinese = column == TSaleRecordModel::colChinesePrint;
    // The cell's text follows from the visit's drug types, this test from the prescriptions found,
    // so a cell can read 打印 while its list is empty.
    if ((chinese ? cnRecipeList : wdRecipeList).isEmpty()) return; // that print is not offered
    PrintRecipe(chinese);
}

void TfrmDrugSaleRecord::CellDblClick(int row)
{
    if (row < 0 || row >= fdqry_sale->rowCount()) return;
    const QPointer<TfrmDrugSaleRecord> self(this);
    SelectRow(row);
    // self comes first because SelectRow may have outlived the page, and the rest of the line uses
    // it.
    if (self && !IsRepeatClick()) btn_dispensingClick();
}

void TfrmDrugSaleRecord::PrintRecipe(bool chinese)
{
    const QStringList& list = chinese ? cnRecipeList : wdRecipeList;
    if (list.isEmpty() || outpatient_no.isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要打印的处方！"), kCaption, mbOk, miInfo);
        return;
    }
    const dispensing::TTableSet set = dispensing::TableSetOfHistag(histag);
    // Only the lines of the list to be printed are counted: an issued line in a western
    // prescription does not hold up the Chinese print. One such line in the list itself blocks the
    // whole print.
    const int undispensed = TDrugSaleRecordController::CountUndispensed(list, set);
    if (undispensed < 0) {
        // Not knowing is not "all dispensed".
        ShowMsgBox(QStringLiteral("读取处方的发药状态时发生错误，无法打印处方！"), kCaption, mbOk, miError);
        return;
    }
    if (undispensed > 0) {
        ShowMsgBox(QStringLiteral("请发药以后再打印处方！"), kCaption, mbOk, miInfo);
        return;
    }
    TfrmRecipePrn::Execute(this, outpatient_no, quotedList(list), histag, chinese, Flocal_flag);
}

void TfrmDrugSaleRecord::btn_dispensingClick()
{
    if (RunConfig.AutoDispendDrug) return;
    // The dialog needs both lists. They are empty before a visit is selected, and also when none
    // of its prescriptions was found or offered.
    if (recipe_no_list.trimmed().isEmpty() || recipe_collect_id_list.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要发药/退药的处方！"), kCaption, mbOk, miPrompt);
        return;
    }
    // deleteLater() acts only when an event loop gets to it, so the old dialog may still exist
    // while the new one is built.
    if (TfrmDispensingDrug* left = TfrmDispensingDrug::Current()) left->deleteLater();
    const QPointer<TfrmDrugSaleRecord> self(this);
    // The dialog is a child of the page and would go with it, so f is a QPointer and is tested
    // before the deletion below.
    QPointer<TfrmDispensingDrug> f = new TfrmDispensingDrug(this);
    // These fields must be set before ExecModal, because the dialog reads them when it is first
    // shown and picks its mode and lines from them.
    f->RecipeNoList = recipe_no_list;
    f->recipe_collect_id_list = recipe_collect_id_list;
    f->histag = histag;
    f->OutpatientNo = outpatient_no;
    f->local_flag = Flocal_flag;
    ExecModal(f);
    if (f) f->deleteLater();
    // The list is read again whether or not anything was dispensed. This clears the selection, so
    // the user has to pick a visit again before the next action.
    if (self) btn_queryClick();
}
