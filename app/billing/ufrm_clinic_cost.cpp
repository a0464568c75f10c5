/*
 * Shows the charge lines of one visit in a grid where the user ticks lines, edits discounts, and
 * charges or refunds the ticked ones. Data goes in a loop: an action is handed to
 * TClinicCostService, then ReloadGrid and RefreshTotals read lines and sums back for the scope
 * m_view, which FormShow builds first. A click on a row stores that line's state in members, and
 * these select the charge or the refund view and the kind of sums shown. A typed discount passes
 * from the delegate through the model's setData and a signal to DiscountEdited. Long calls run
 * between SetBusy calls, and a QPointer tells afterwards whether the window still exists.
 */
#include "ufrm_clinic_cost.h"

#include "CommUiStyle.h"
#include "uDispensing.h"
#include "uFormWait.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when its window is destroyed, so the accessor below cannot hand out a
// dangling address.
QPointer<Tfrm_clinic_cost> g_window;

const QString kCaption = QStringLiteral("操作提示");
const QColor kFocusBack(0, 120, 215);
const QColor kOtherText(102, 102, 102);

// Grid cells and the amount boxes share this conversion, so the same amount reads alike in both.
QString two(const TDecimal& d)
{
    return d.toDisplay();
}

} // namespace

Tfrm_clinic_cost* frm_clinic_cost()
{
    return g_window.data();
}

// ---- the grid's model --------------------------------------------------------

void TCostLineModel::SetLines(QList<TCostLine> lines)
{
    // A reset rather than row updates: the view drops its indexes and any open editor. Pointers
    // got from Line() die here too, so callers copy the id they need before reloading.
    beginResetModel();
    m_lines = std::move(lines);
    // With three new lines an old current row 3 becomes -1; with an empty list any row does. A row
    // still in range may now hold another line, which is why ReloadGrid sets it again by id.
    if (m_current >= m_lines.size()) m_current = -1;
    // The permission to edit belongs to a line, not to a row number, so it ends with the old list.
    m_editable = -1;
    endResetModel();
}

// Rows shift between reloads while ids stay, so the window finds a line again through this. The
// result is -1 when no line has the id.
int TCostLineModel::RowOf(const QString& id) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].cost_detail_id == id) return i;
    return -1;
}

void TCostLineModel::SetCurrentRow(int row)
{
    if (row == m_current) return;
    m_current = row;
    // Both the old and the new row change colour, so the whole grid is announced: for four lines,
    // cells (0,0) to (3,8). An empty list has no valid corner cells and is skipped.
    if (!m_lines.isEmpty()) emit dataChanged(index(0, 0), index(int(m_lines.size()) - 1, colCount_ - 1));
}

// No dataChanged here, because nothing painted depends on this row; only flags() and setData()
// look at it.
void TCostLineModel::SetEditableRow(int row)
{
    m_editable = row;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TCostLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TCostLineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount_;
}

QVariant TCostLineModel::data(const QModelIndex& index, int role) const
{
    // Line() gives null for a row outside the list, including the -1 of an invalid index, and the
    // answer is then an empty value.
    const TCostLine* l = Line(index.row());
    if (!l) return {};
    const int c = index.column();
    const bool focused = index.row() == m_current;
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case colName: return l->item_name;
        case colCount: return two(l->item_count);
        case colPrice: return two(l->item_unit_price);
        case colReceivable: return two(l->receivable_money);
        case colActual: return two(l->actual_money);
        case colDiscount: return two(l->discount_money);
        case colState: return l->PaymentText();
        case colTime: return l->create_time;
        // The select column ends up here: it has no text and shows only the box from
        // CheckStateRole.
        default: return {};
        }
    case Qt::EditRole:
        // The discount editor starts from toString(2) instead of the display form; the other
        // columns answer with their display text.
        return c == colDiscount ? QVariant(l->discount_money.toString(2)) : data(index, Qt::DisplayRole);
    case Qt::CheckStateRole:
        // The box only mirrors the stored choice. flags() does not make it user-checkable, so a
        // click changes it through GridClick and the service, followed by a reload.
        if (c == colSelect) return l->Chosen() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // The discount column stays blue on white even in the current row, here and in the
        // background below, so it stands out as the column that can be edited.
        if (c == colDiscount) return QColor(kFocusBack);
        return focused ? QColor(Qt::white) : kOtherText;
    case Qt::BackgroundRole:
        if (c == colDiscount) return QColor(Qt::white);
        return focused ? kFocusBack : QColor(Qt::white);
    case Qt::TextAlignmentRole:
        // Relies on the enum's order: columns 2 to 6, count to discount, are the numeric ones. A
        // text column inserted between them would be right-aligned as well.
        if (c >= colCount && c <= colDiscount) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TCostLineModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The captions follow the order of enum Column, so a column added or moved there has to be
    // added or moved here.
    static const char* const captions[colCount_] = {"选择", "项目名称", "数量", "单价", "应收金额",
                                                     "实收金额", "优惠金额", "收费状态", "开具时间"};
    return section >= 0 && section < colCount_ ? QString::fromUtf8(captions[section]) : QVariant();
}

Qt::ItemFlags TCostLineModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // One cell at most is editable: the discount of the row GridClick released. The view checks
    // this flag before it opens an editor.
    if (index.column() == colDiscount && index.row() == m_editable) f |= Qt::ItemIsEditable;
    return f;
}

bool TCostLineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The row is tested again on commit, so text from an editor whose row has been locked
    // meanwhile is refused.
    if (role != Qt::EditRole || index.column() != colDiscount || index.row() != m_editable) return false;
    // The text goes out unparsed and m_lines stays as it is; the cell shows the new amount only
    // after DiscountEdited has stored it and reloaded the grid.
    emit discountEdited(index.row(), value.toString());
    return true;
}

// ---- the discount editor -----------------------------------------------------

const char* const TDiscountDelegate::Mask = R"(\d{1,7}|\d{1,7}(\.\d{1,2}))";

QWidget* TDiscountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edt_discount_cell"));
    // The validator has to match the whole text: 12, 12.5 and 1234567.89 pass, and a third decimal
    // cannot be typed. "12." may stand while typing but is not acceptable as a final value. The
    // editor owns the validator, so both go together.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(Mask)), e));
    return e;
}

void TDiscountDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(Qt::EditRole).toString());
}

void TDiscountDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<QLineEdit*>(editor)) model->setData(index, e->text(), Qt::EditRole);
}

// ---- the window ----------------------------------------------------------------

Tfrm_clinic_cost::Tfrm_clinic_cost(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frm_clinic_cost"));
    setWindowTitle(QStringLiteral("门诊收费"));
    SetHouseRole(this, "form");
    resize(1000, 640);
    // The newest window takes over the registration, even if an older one still exists.
    g_window = this;

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("收费/退费"));
    btn_close = title->CloseButton();

    const auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(HouseFont());
        return l;
    };
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setMinimumHeight(28);
        return e;
    };
    edt_name = box("edt_name");
    edt_outpatient_no = box("edt_outpatient_no");
    edt_icd_name = box("edt_icd_name");
    edt_receivable = box("edt_receivable");
    edt_discount = box("edt_discount");
    edt_paid = box("edt_paid");
    lbl_receivable = label("lbl_receivable", QStringLiteral("应付金额"));
    lbl_discount = label("lbl_discount", QStringLiteral("优惠金额"));
    lbl_paid = label("lbl_paid", QStringLiteral("实付金额"));

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(label("lbl_name", QStringLiteral("姓名")));
    top->addWidget(edt_name, 1);
    top->addWidget(label("lbl_outpatient_no", QStringLiteral("就诊号")));
    top->addWidget(edt_outpatient_no, 2);
    top->addWidget(label("lbl_icd_name", QStringLiteral("诊断")));
    top->addWidget(edt_icd_name, 2);
    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    for (auto [l, e] : {std::pair{lbl_receivable, edt_receivable}, std::pair{lbl_discount, edt_discount},
                        std::pair{lbl_paid, edt_paid}}) {
        amounts->addWidget(l);
        amounts->addWidget(e, 1);
    }

    cost_model = new TCostLineModel(this);
    grd_cost = new QTableView(this);
    grd_cost->setObjectName(QStringLiteral("grd_cost"));
    grd_cost->setModel(cost_model);
    // The view does not take ownership of a column delegate, so the grid is made its parent to
    // have it freed.
    grd_cost->setItemDelegateForColumn(TCostLineModel::colDiscount, new TDiscountDelegate(grd_cost));
    // Qt's own selection is off because the model paints the current row itself from
    // SetCurrentRow.
    grd_cost->setSelectionMode(QAbstractItemView::NoSelection);
    // No click or key opens an editor by itself; only the explicit edit() call in GridClick does,
    // after its checks on the line.
    grd_cost->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_cost->verticalHeader()->hide();
    grd_cost->horizontalHeader()->setSectionResizeMode(TCostLineModel::colName, QHeaderView::Stretch);
    grd_cost->setColumnWidth(TCostLineModel::colSelect, 50);
    grd_cost->setColumnWidth(TCostLineModel::colTime, 150);

    lbl_payment = label("lbl_payment", QStringLiteral("支付方式"));
    cbb_payment = new QComboBox(this);
    cbb_payment->setObjectName(QStringLiteral("cbb_payment"));
    cbb_payment->setMinimumWidth(140);
    btn_in = new QPushButton(QStringLiteral("收费"), this);
    btn_in->setObjectName(QStringLiteral("btn_in"));
    btn_recede = new QPushButton(QStringLiteral("退费"), this);
    btn_recede->setObjectName(QStringLiteral("btn_recede"));
    // The window starts in the charge view; SetChargeView swaps the two buttons according to the
    // line clicked.
    btn_recede->hide();
    btn_exit = new QPushButton(QStringLiteral("退出"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    lbl_hint = label("lbl_hint", QStringLiteral("温馨提示：选择项目为处方时，系统会自动选取整张处方的全部项目。"));
    lbl_wait = label("lbl_wait", QString());
    lbl_wait->hide();
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(lbl_hint, 1);
    bottom->addWidget(lbl_payment);
    bottom->addWidget(cbb_payment);
    for (QPushButton* b : {btn_in, btn_recede, btn_exit}) {
        b->setFixedSize(100, 34);
        b->setFont(HouseFont());
        // Push buttons in a QDialog are auto-default, so Enter pressed elsewhere in the window
        // could start a charge or a refund.
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        bottom->addWidget(b);
    }

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 16, 12);
    body->setSpacing(8);
    body->addLayout(top);
    body->addLayout(amounts);
    body->addWidget(grd_cost, 1);
    body->addWidget(lbl_wait);
    body->addLayout(bottom);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body, 1);

    connect(grd_cost, &QTableView::clicked, this, [this](const QModelIndex& i) { GridClick(i.row(), i.column()); });
    // Queued because the signal comes while the view is still committing its editor, and
    // DiscountEdited resets the model, which removes that editor. With the window as context, the
    // call is dropped if the window is destroyed first.
    connect(cost_model, &TCostLineModel::discountEdited, this,
            [this](int row, const QString& text) { QMetaObject::invokeMethod(this, [this, row, text] { DiscountEdited(row, text); }, Qt::QueuedConnection); });
    OnGuardedClick(btn_in, this, [this] { btn_inClick(); });
    OnGuardedClick(btn_recede, this, [this] { btn_recedeClick(); });
    connect(btn_exit, &QPushButton::clicked, this, &Tfrm_clinic_cost::CloseForm);
    connect(btn_close, &QToolButton::clicked, this, &Tfrm_clinic_cost::CloseForm);
}

Tfrm_clinic_cost::~Tfrm_clinic_cost()
{
    // A window destroyed late must not clear the registration of a newer one, hence the
    // comparison.
    if (g_window == this) g_window = nullptr;
}

bool Tfrm_clinic_cost::AllowAutoDispendDrug() const
{
    return RunConfig.AutoDispendDrug;
}

int Tfrm_clinic_cost::Message(const QString& msg, const QString& caption, int buttons, int icon)
{
    return ShowMsgBox(msg, caption, buttons, icon);
}

void Tfrm_clinic_cost::reject()
{
    // The flag is also set during a refund and while the platform is notified after a charge, so
    // closing is held off there too. SetBusy disables the exit and close buttons for the same
    // time.
    if (m_charging) return;
    TBorderlessDialog::reject();
}

void Tfrm_clinic_cost::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // Show events come again when a hidden window reappears. Loading a second time would run the
    // preselection again over the user's own choice.
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

void Tfrm_clinic_cost::FormShow()
{
    // 1.
    StyleFormEdits(this);
    StyleFormComboBoxes(this);
    // 2.
    m_view = TClinicCostService::Scope(outpatient_no, m_RecipeNoList);
    // Without a visit number nothing is loaded: the grid and the payment list stay empty, and a
    // click on charge ends at the message that nothing is chosen.
    if (m_view.outpatientNo.isEmpty()) return;
    // 3, 4.
    edt_outpatient_no->setText(m_view.outpatientNo);
    cbb_payment->clear();
    // If the methods cannot be read the list stays empty, which btn_inClick reports before
    // charging.
    if (const auto methods = TClinicCostService::PaymentMethods())
        for (const TPaymentMethod& m : *methods) cbb_payment->addItem(m.name, m.code);
    // Qt selects the first item added to an empty combo box. Clearing that makes the user pick the
    // payment method deliberately.
    cbb_payment->setCurrentIndex(-1);
    // 7. Circulated prescriptions: only those still to be charged here. The
    // totals, the choice and the charge cover the listed ones only.
    if (m_local_flag == 3) {
        // The check can let events run, and the window may be destroyed meanwhile; self then turns
        // null.
        const QPointer<Tfrm_clinic_cost> self(this);
        TFormWait wait(this);
        SetBusy(QStringLiteral("正在向平台核对流转处方，请稍候......"));
        const QStringList listed = TClinicCostService::ListCirculated(m_view, RunConfig.InstitutionCode);
        // Tested before any member is touched, since this may no longer be valid after the call.
        if (!self || wait.Closed()) return;
        SetBusy(QString());
        // Has to come before the sums, the preselection and the reload below, as they all work on
        // m_view.
        if (!listed.isEmpty()) m_view = m_view.Restricted(listed);
    }
    // 5, 6.
    if (const auto t = TClinicCostService::UnpaidSums(m_view)) ShowAmounts(*t);
    // A failure is only logged; the window still opens, and the user can tick lines by hand.
    if (!TClinicCostService::Preselect(m_view))
        Logger()->Error(QStringLiteral("Tfrm_clinic_cost.FormShow: the preselection failed"));
    // 8, 9.
    ReloadGrid();
    // Replaces the sums of all unpaid lines shown above by those of the chosen ones, so it has to
    // follow the preselection.
    RefreshTotals();
    grd_cost->setFocus();
}

void Tfrm_clinic_cost::ShowAmounts(const TCostTotals& t)
{
    edt_receivable->setText(two(t.receivable));
    edt_discount->setText(two(t.discount));
    edt_paid->setText(two(t.Paid()));
}

void Tfrm_clinic_cost::ReloadGrid()
{
    // The line is remembered by id, not by row: if it moves from row 2 to row 1, the highlight
    // moves with it.
    const QString keep = cost_detail_id;
    const auto lines = TClinicCostService::Lines(m_view);
    // When the lines cannot be read the grid is emptied, so no outdated lines stay available for a
    // charge.
    cost_model->SetLines(lines ? *lines : QList<TCostLine>());
    const int row = cost_model->RowOf(keep);
    cost_model->SetCurrentRow(row);
    // The model reset cleared the view's current cell, so it is set again; a line that is gone
    // leaves none.
    if (row >= 0) grd_cost->setCurrentIndex(cost_model->index(row, 0));
}

void Tfrm_clinic_cost::RefreshTotals()
{
    // Zeros first: if the sums cannot be read, the boxes show zero and not the figures of an
    // earlier choice.
    edt_receivable->setText(two(TDecimal()));
    edt_discount->setText(two(TDecimal()));
    edt_paid->setText(two(TDecimal()));
    // The state of the last clicked line decides whether chosen paid or chosen unpaid lines are
    // summed.
    if (const auto t = TClinicCostService::ChosenSums(m_view, is_payment == 1)) ShowAmounts(*t);
}

void Tfrm_clinic_cost::SetChargeView(bool paid)
{
    // For such a line the charge button stays visible but disabled, and the payment choice is
    // hidden.
    const bool circulatedCharged = m_local_flag == 3 && header_status == QLatin1String("2");
    // GridClick comes through here, so a click on a line drops the payment method picked before;
    // the user chooses lines first and the method last.
    cbb_payment->setCurrentIndex(-1);
    if (!paid) {
        btn_recede->hide();
        btn_in->show();
        btn_in->setEnabled(!circulatedCharged);
        cbb_payment->setVisible(!circulatedCharged);
        lbl_payment->setVisible(!circulatedCharged);
        lbl_receivable->setText(QStringLiteral("应付金额"));
        lbl_paid->setText(QStringLiteral("实付金额"));
    } else {
        btn_recede->show();
        // Uses the state GridClick stored for the clicked line, so those members must be set
        // before this call.
        btn_recede->setEnabled(TClinicCostService::RefundAllowed(AllowAutoDispendDrug(), Fitem_status, is_recede_drug));
        btn_in->hide();
        cbb_payment->hide();
        lbl_payment->hide();
        lbl_receivable->setText(QStringLiteral("应退金额"));
        lbl_paid->setText(QStringLiteral("实退金额"));
    }
}

void Tfrm_clinic_cost::GridClick(int row, int column)
{
    if (m_charging) return;
    // Points into the model's list and is valid only until the next reload; the id is copied out
    // below for use after that.
    const TCostLine* line = cost_model->Line(row);
    if (!line) return;
    const QPointer<Tfrm_clinic_cost> self(this);
    // 1-3.
    cost_detail_id = line->cost_detail_id;
    // The state is asked from the service for this click instead of being taken from the loaded
    // line.
    const TCostLineState s = TClinicCostService::LineState(cost_detail_id);
    // Any value other than "1" counts as unpaid for the view and the sums. The discount check at
    // the end is stricter and asks for exactly "0".
    is_payment = s.is_payment == QLatin1String("1") ? 1 : 0;
    Fitem_status = s.item_status;
    is_recede_drug = s.is_recede_drug;
    header_status = s.header_status;
    cost_model->SetCurrentRow(row);
    // Locks the row released by an earlier click; the last step may release one again.
    cost_model->SetEditableRow(-1);
    // 4. The mixing rule.
    const int mix = TClinicCostService::MixingCheck(m_view, is_payment == 1);
    // Stops before the choice is toggled, so the ticks and the buttons stay as they were.
    if (mix != 0) {
        Message(mix == 1 ? QStringLiteral("不能同时选择[已收费]和[未收费]的项目！")
                         : QStringLiteral("不能同时选择已收费和未收费的项目！"),
                kCaption, mbOk, miInfo);
        return;
    }
    // 5. The choice.
    if (column == TCostLineModel::colSelect) {
        QString error;
        if (!TClinicCostService::ToggleChoice(m_view, cost_detail_id, m_local_flag, &error)) {
            Message(QStringLiteral("改变状态时生发错误！") + error, kCaption, mbOk, miError);
            return;
        }
        if (!self) return;
        // All rows are read again, since ticking one line of a prescription selects the whole
        // prescription, as the hint in the window says. From here on line is stale and must not be
        // used.
        ReloadGrid();
    }
    // 6, 7.
    SetChargeView(is_payment == 1);
    RefreshTotals();
    // 8. The discount of an unpaid line (not a circulated one charged before).
    const bool editable = column == TCostLineModel::colDiscount && s.is_payment == QLatin1String("0") &&
                          !(m_local_flag == 3 && header_status == QLatin1String("2"));
    if (editable) {
        const int r = cost_model->RowOf(cost_detail_id);
        // Must come before edit(): the view asks flags() and refuses a cell that is not editable.
        cost_model->SetEditableRow(r);
        grd_cost->edit(cost_model->index(r, TCostLineModel::colDiscount));
    }
}

void Tfrm_clinic_cost::DiscountEdited(int row, const QString& text)
{
    // The call arrives queued, so the row is looked up afresh; it is ignored if the list has
    // become shorter.
    const TCostLine* line = cost_model->Line(row);
    if (!line) return;
    const QPointer<Tfrm_clinic_cost> self(this);
    // Copied because ReloadGrid below frees the line it comes from.
    const QString id = line->cost_detail_id;
    cost_model->SetEditableRow(-1);
    bool ok = true;
    // " 12.5 " is read as 12.5 and an empty text as zero; text that cannot be parsed also becomes
    // zero in the next step.
    TDecimal value = text.trimmed().isEmpty() ? TDecimal() : TDecimal::fromString(text.trimmed(), &ok);
    if (!ok) value = TDecimal();
    const TClinicCostService::TDiscount r = TClinicCostService::SetDiscount(id, value);
    // Reloaded whatever the result, so a refused amount disappears from the cell before the
    // message is shown.
    ReloadGrid();
    RefreshTotals();
    if (r == TClinicCostService::TDiscount::TooLarge) {
        Message(QStringLiteral("优惠金额不能大于应收金额！"), kCaption, mbOk, miInfo);
        if (!self) return;
        grd_cost->setFocus();
    } else if (r == TClinicCostService::TDiscount::Failed) {
        Logger()->Error(QStringLiteral("Tfrm_clinic_cost.DiscountEdited: the discount could not be written"));
    }
}

void Tfrm_clinic_cost::SetBusy(const QString& what)
{
    // While a charge or a platform check runs the window takes no input and
    // says what it waits for.
    const bool busy = !what.isEmpty();
    lbl_wait->setText(what);
    lbl_wait->setVisible(busy);
    for (QWidget* w : {static_cast<QWidget*>(grd_cost), static_cast<QWidget*>(cbb_payment),
                       static_cast<QWidget*>(btn_exit), static_cast<QWidget*>(btn_close)})
        w->setEnabled(!busy);
    // The two action buttons are only switched off here. Ending the busy state does not switch
    // them on again; that is left to the callers and to SetChargeView.
    if (busy) {
        btn_in->setEnabled(false);
        btn_recede->setEnabled(false);
    }
    // Lets the text and the disabled controls be painted before the long call blocks. User input
    // is held back, not discarded, and is delivered when events are next processed normally.
    if (busy) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tfrm_clinic_cost::btn_inClick()
{
    if (m_charging) return;
    const QPointer<Tfrm_clinic_cost> self(this);
    // 1. The chosen lines the window shows.
    TChargeRequest req;
    req.scope = m_view;
    req.local_flag = m_local_flag;
    for (const TCostLine& l : cost_model->Lines())
        if (l.Chosen() && l.is_payment == QLatin1String("0")) {
            req.shownIds << l.cost_detail_id;
            // Adds up what the user sees as payable: lines of 100.00 less 10.00 and 50.00 without
            // discount give 140.00. It goes to the service together with the ids.
            req.shownPaid += l.receivable_money - l.discount_money;
        }
    if (req.shownIds.isEmpty()) {
        Message(QStringLiteral("未选择需要收费的项目！"), QStringLiteral("提示"), mbOk, miInfo);
        return;
    }
    // 2.
    if (cbb_payment->count() == 0) {
        Message(QStringLiteral("请添加收款方式字典！"), kCaption, mbOk, miInfo);
        return;
    }
    // An entry without a name counts as not chosen, because the request carries the name and not
    // the code.
    if (cbb_payment->currentIndex() < 0 || cbb_payment->currentText().isEmpty()) {
        Message(QStringLiteral("请选择支付方式！"), kCaption, mbOk, miInfo);
        if (!self) return;
        cbb_payment->setFocus();
        return;
    }
    // 3.
    req.paymentName = cbb_payment->currentText();
    req.autoDispense = AllowAutoDispendDrug();
    // Emptied first, so a charge that fails does not leave the list of an earlier one.
    FSelectedRecipeNoList.clear();
    // Set before SetBusy, which processes events: the window must already refuse to close by then.
    m_charging = true;
    TFormWait wait(this);
    SetBusy(QStringLiteral("正在收费，请稍候......"));
    // The service reports its progress through this. The captured pointer drops a text that
    // arrives after the window is gone.
    req.waiting = [this, self](const QString& what) {
        if (self) SetBusy(what);
    };
    const TChargeResult r = TClinicCostService::Charge(req);
    if (!self) return;
    m_charging = false;
    SetBusy(QString());
    // SetBusy left the button off, so it is switched on here for another attempt.
    btn_in->setEnabled(true);
    // Comes after the state is restored: a window closed during the wait shows no result message.
    if (wait.Closed()) return;

    switch (r.outcome) {
    case TChargeResult::Charged:
        break;
    case TChargeResult::NoPaymentMethod:
        Message(r.message, kCaption, mbOk, miInfo);
        if (self) cbb_payment->setFocus();
        return;
    case TChargeResult::NothingChosen:
        Message(r.message, QStringLiteral("提示"), mbOk, miInfo);
        return;
    case TChargeResult::StockShort:
        // From here on the remaining outcomes reload before the message, so the user reads it
        // beside the current lines. The two cases above leave the grid as it is.
        ReloadGrid();
        RefreshTotals();
        Message(r.message, QStringLiteral("提示"), mbOk, miInfo);
        return;
    case TChargeResult::Changed:
    case TChargeResult::Failed:
        ReloadGrid();
        RefreshTotals();
        Message(r.message + r.reason, kCaption, mbOk, miError);
        return;
    default:   // refused by the platform (the charge undone), or its headers not marked
        ReloadGrid();
        RefreshTotals();
        Message(r.message, kCaption, mbOk, miError);
        return;
    }
    FSelectedRecipeNoList = r.selectedRecipeNoList;
    // 12. Online: the doctor's access to the patient's records ends.
    if (RunConfig.RunMode.load() == 1 && !id_number.trimmed().isEmpty()) {
        // Blocks closing again for this second wait. Nothing below depends on whether the
        // notification succeeded; the charge stands either way.
        m_charging = true;
        SetBusy(QStringLiteral("正在通知平台，请稍候......"));
        TClinicCostService::DeleteVisitAuth(id_number);
        if (!self) return;
        m_charging = false;
        SetBusy(QString());
    }
    // 13.
    ReloadGrid();
    RefreshTotals();
    // The second busy phase switched the button off again.
    btn_in->setEnabled(true);
    // 15.
    Message(QStringLiteral("收费完成！"), kCaption, mbOk, miInfo);
    if (!self) return;
    // 16.
    const int left = TClinicCostService::UnpaidCount(m_view);
    // Counted over m_view, so lines outside a restricted scope do not keep the window open.
    if (left == 0) {
        CloseForm();
        return;
    }
    if (Message(QStringLiteral("还有未收费项目，是否退出？"), kCaption, mbYesNo, miQuestion) == mrYes) {
        if (self) CloseForm();
        return;
    }
    if (!self) return;
    ReloadGrid();
}

bool Tfrm_clinic_cost::FaYao(const QString& recipeNoList)
{
    QString list = recipeNoList;
    while (list.startsWith(QLatin1Char(','))) list.remove(0, 1);
    const dispensing::TDispenseResult r =
        dispensing::DispenseEach(list, dispensing::TTableSet::Current, m_local_flag);
    // Only a stock shortage is explained to the user; other failures show just as a false result.
    if (r.status == dispensing::TDispenseStatus::StockShort)
        Message(r.message, QStringLiteral("提示"), mbOk, miInfo);
    return r.ok();
}

bool Tfrm_clinic_cost::TuiYao(const QString& recipeNoList)
{
    QString list = recipeNoList;
    while (list.startsWith(QLatin1Char(','))) list.remove(0, 1);
    // No message for a failure here; the caller learns of it from the result alone.
    return dispensing::TakeBack(list, dispensing::TTableSet::Current).ok();
}

void Tfrm_clinic_cost::btn_recedeClick()
{
    if (m_charging) return;
    const QPointer<Tfrm_clinic_cost> self(this);
    FSelectedRecipeNoList.clear();
    TRefundRequest req;
    req.scope = m_view;
    req.local_flag = m_local_flag;
    req.autoDispense = AllowAutoDispendDrug();
    // Collects the chosen paid lines not refunded yet: an empty refund mark counts the same as
    // "0".
    for (const TCostLine& l : cost_model->Lines())
        if (l.Chosen() && l.is_payment == QLatin1String("1") &&
            (l.is_refund.isEmpty() || l.is_refund == QLatin1String("0")))
            req.shownIds << l.cost_detail_id;
    if (req.shownIds.isEmpty()) {
        Message(QStringLiteral("未选择需要退费的项目！"), QStringLiteral("提示"), mbOk, miInfo);
        return;
    }
    // As in the charge, set before SetBusy processes events, so closing is refused from the start.
    m_charging = true;
    TFormWait wait(this);
    SetBusy(QStringLiteral("正在退费，请稍候......"));
    const TRefundResult r = TClinicCostService::Refund(req);
    if (!self) return;
    m_charging = false;
    SetBusy(QString());
    if (wait.Closed()) return;
    FSelectedRecipeNoList = r.selectedRecipeNoList;
    ReloadGrid();
    // The grid is already reloaded at this point, so a failed refund also shows the stored state.
    // The button is switched on again for another attempt.
    if (r.outcome != TRefundResult::Refunded) {
        btn_recede->setEnabled(true);
        RefreshTotals();
        // The reason is left out when nothing was chosen, as the message then says it all.
        Message(r.outcome == TRefundResult::NothingChosen ? r.message : r.message + r.reason, kCaption, mbOk, miError);
        return;
    }
    // 13. The charge view's totals of the lines chosen again.
    is_payment = 0;
    RefreshTotals();
    btn_recede->setEnabled(true);
    Message(r.message, kCaption, mbOk, miInfo);
    // The window may have been destroyed while the message was open. Otherwise it closes after a
    // successful refund without asking, unlike after a charge that leaves unpaid lines.
    if (!self) return;
    CloseForm();
}
