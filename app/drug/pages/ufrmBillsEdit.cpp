/*
 * Runs the life of one stock bill dialog, from building the form through editing to storing. The
 * first show builds the widgets, fills the choices and, for an existing bill, copies the loaded
 * head into the controls and each line into the in-memory table. From then on the table holds the
 * truth about the lines: edits recompute a row's money and the footer, and removals only note the
 * ids. Saving commits the open cell, checks the input, rebuilds the line entities from the table
 * and hands head, lines and removed ids to the edit controller. The kind given at construction
 * switches the captions and the supplier parts.
 */
#include "ufrmBillsEdit.h"

#include "CommUiStyle.h"
#include "PssCommFun.h"
#include "commfun.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
const QString kDefaultWarehouse = QStringLiteral("默认仓库");
// Counted as QString does, in UTF-16 units, so a character outside the basic plane uses two of the
// 400.
constexpr int kRemarkMax = 400;

void say(const QString& text) { ShowMsgBox(text, kCaption, mbOk, miInfo); }

template <class T>
void destroyGuarded(std::unique_ptr<T>& p, const char* text)
{
    try {
        p.reset();
    } catch (const std::exception& ex) {
        Logger()->Error(QString::fromUtf8(text) + QString::fromUtf8(ex.what()));
    }
}

QPushButton* houseButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    SetHouseRole(b, "button");
    b->setFont(HouseFont());
    b->setFixedSize(100, 30);
    return b;
}

} // namespace

// Only the entities, controllers and names are set up here. The form needs the kind's overrides
// (TableFields, GridColumns), which are not reachable while the base class is being constructed,
// so buildForm waits for the first show. Code that touches the widgets must run after that.
TfrmBillsEdit::TfrmBillsEdit(Kind kind, QWidget* parent)
    : TBorderlessDialog(parent)
    , FBillsEntity(std::make_unique<Ttb_pss_billsEntity>())
    , FBillsDetailListEntity(std::make_unique<TBillsDetailList>())
    , FDeleteDetailList(std::make_unique<QStringList>())
    , FBillsEditController(std::make_unique<TBillsEditController>())
    , FInventoryMgrController(std::make_unique<TInventoryMgrController>())
    , m_kind(kind)
{
    setObjectName(kind == InBills ? QStringLiteral("frmInBillsEdit") : QStringLiteral("frmOutBillsEdit"));
    SetHouseRole(this, "whiteForm");
    resize(1100, 640);
}

// The explicit resets fix the order of destruction: lines, head, edit controller, removed ids,
// inventory controller. Left to the compiler, the members would go in the reverse of their
// declaration.
TfrmBillsEdit::~TfrmBillsEdit()
{
    destroyGuarded(FBillsDetailListEntity, "BillsDetailListEntity Destroy error:");
    destroyGuarded(FBillsEntity, "BillsEntity Destroy error:");
    destroyGuarded(FBillsEditController, "BillsEditController Destroy error:");
    destroyGuarded(FDeleteDetailList, "FDeleteDetailList Destroy error:");
    destroyGuarded(FInventoryMgrController, "InventoryMgrController Destroy error:");
}

// Must run once per dialog, and before anything reads or writes a control. The widgets get a
// parent here or through their layout, so Qt frees them with the dialog.
void TfrmBillsEdit::buildForm()
{
    const bool in = m_kind == InBills;
    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnl_header"));
    auto* hl = new QGridLayout(header);
    hl->setContentsMargins(16, 10, 16, 6);
    hl->setHorizontalSpacing(8);
    auto label = [&](const QString& text, const char* name) {
        auto* l = new QLabel(text, header);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(HouseFont());
        return l;
    };
    lbl_bills_type = label(in ? QStringLiteral("入库类型") : QStringLiteral("出库类型"), "lbl_bills_type");
    cbb_bills_type = new QComboBox(header);
    cbb_bills_type->setObjectName(QStringLiteral("cbb_bills_type"));
    lbl_delivery_date = label(QStringLiteral("发货日期"), "lbl_delivery_date");
    edt_delivery_date = new QDateEdit(header);
    edt_delivery_date->setObjectName(QStringLiteral("edt_delivery_date"));
    lbl_date = label(in ? QStringLiteral("入库日期") : QStringLiteral("出库日期"), "lbl_date");
    edt_date = new QDateEdit(header);
    edt_date->setObjectName(QStringLiteral("edt_date"));
    for (QDateEdit* d : {edt_delivery_date, edt_date}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(130);
    }
    lbl_SupplierName = label(QStringLiteral("供应商"), "lbl_SupplierName");
    edt_SupplierName = new QComboBox(header);
    edt_SupplierName->setObjectName(QStringLiteral("edt_SupplierName"));
    edt_SupplierName->setEditable(true);
    edt_SupplierName->setMinimumWidth(220);
    edt_SupplierName->setInsertPolicy(QComboBox::NoInsert);
    edt_WareHouseName = new QComboBox(header);
    edt_WareHouseName->setObjectName(QStringLiteral("edt_WareHouseName"));
    edt_WareHouseName->setEditable(true);
    edt_WareHouseName->hide();
    auto* lbl_remark = label(QStringLiteral("备注"), "lbl_remark");
    mmo_remark = new QPlainTextEdit(header);
    mmo_remark->setObjectName(QStringLiteral("mmo_remark"));
    mmo_remark->setFixedHeight(48);
    // Cuts the remark after the fact, as QPlainTextEdit has no length limit of its own: pasting
    // 450 characters leaves the first 400. Signals are blocked during the cut so that setPlainText
    // does not call this handler again, and the cursor, which setPlainText resets, is put at the
    // end.
    connect(mmo_remark, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = mmo_remark->toPlainText();
        if (t.size() <= kRemarkMax) return;
        const QSignalBlocker block(mmo_remark);
        mmo_remark->setPlainText(t.left(kRemarkMax));
        mmo_remark->moveCursor(QTextCursor::End);
    });
    hl->addWidget(lbl_bills_type, 0, 0);
    hl->addWidget(cbb_bills_type, 0, 1);
    hl->addWidget(lbl_delivery_date, 0, 2);
    hl->addWidget(edt_delivery_date, 0, 3);
    hl->addWidget(lbl_date, 0, 4);
    hl->addWidget(edt_date, 0, 5);
    hl->addWidget(lbl_SupplierName, 0, 6);
    hl->addWidget(edt_SupplierName, 0, 7);
    hl->addWidget(lbl_remark, 1, 0);
    hl->addWidget(mmo_remark, 1, 1, 1, 7);
    hl->setColumnStretch(8, 1);
    // The controls are hidden rather than left out, so shared code such as loadBill and SaveBill
    // can use them for both kinds.
    if (!in) {
        // The stock-out bill has no delivery date or supplier to choose.
        for (QWidget* w : {static_cast<QWidget*>(lbl_delivery_date), static_cast<QWidget*>(edt_delivery_date),
                           static_cast<QWidget*>(lbl_SupplierName), static_cast<QWidget*>(edt_SupplierName)})
            w->hide();
    }

    auto* tools = new QFrame(this);
    auto* tl = new QHBoxLayout(tools);
    tl->setContentsMargins(16, 0, 16, 4);
    btn_add = houseButton(QStringLiteral("添加"), "btn_add", tools);
    btn_delete = houseButton(QStringLiteral("删除"), "btn_delete", tools);
    tl->addWidget(btn_add);
    tl->addWidget(btn_delete);
    tl->addStretch(1);

    // The table comes first because the grid and, through it, the footer are built on it.
    // TableFields names everything a row stores, while GridColumns describes what the grid makes
    // of it, so a field can be carried along without a column of its own.
    fdmtbl_detail = new TBillsMemTable(TableFields(), this);
    fdmtbl_detail->setObjectName(QStringLiteral("fdmtbl_detail"));
    cxgrdbtblvw_detail = new TBillsGrid(fdmtbl_detail, this);
    cxgrdbtblvw_detail->setObjectName(QStringLiteral("cxgrdbtblvw_detail"));
    fdmtbl_detail->SetColumns(GridColumns());
    pnl_footer = new TBillsGridFooter(cxgrdbtblvw_detail, this);
    // Belongs to no layout: it floats over the form, and calendarButtonClick positions it each
    // time it is shown.
    mcldr_indate = new QCalendarWidget(this);
    mcldr_indate->setObjectName(QStringLiteral("mcldr_indate"));
    mcldr_indate->setFixedSize(280, 200);
    mcldr_indate->hide();

    // The focused row white on blue, the others grey on white, the
    // editable columns on light blue.
    fdmtbl_detail->CellLook = [this](int row, int column, int role) -> QVariant {
        const TBillsGridColumn& c = fdmtbl_detail->Columns()[column];
        if (role == Qt::ForegroundRole) return QColor(102, 102, 102);
        if (role == Qt::BackgroundRole && c.editable && row >= 0) return QColor(222, 240, 254);
        return {};
    };

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnl_bottom"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 8, 16, 10);
    btn_save = houseButton(QStringLiteral("保存"), "btn_save", bottom);
    scGPButton1 = houseButton(QStringLiteral("保存并审核"), "scGPButton1", bottom);
    btn_exit = houseButton(QStringLiteral("取消"), "btn_exit", bottom);
    bl->addStretch(1);
    bl->addWidget(btn_save);
    bl->addSpacing(10);
    bl->addWidget(scGPButton1);
    bl->addSpacing(10);
    bl->addWidget(btn_exit);
    bl->addStretch(1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addWidget(header);
    lay->addWidget(tools);
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(16, 0, 16, 0);
    gridBox->setSpacing(0);
    gridBox->addWidget(cxgrdbtblvw_detail, 1);
    gridBox->addWidget(pnl_footer);
    lay->addLayout(gridBox, 1);
    lay->addWidget(bottom);
    StyleFormAll(this);

    connect(btn_close, &QToolButton::clicked, this, &TfrmBillsEdit::CloseForm);
    OnGuardedClick(btn_exit, this, [this] { btn_exitClick(); });
    OnGuardedClick(btn_add, this, [this] { btn_addClick(); });
    OnGuardedClick(btn_delete, this, [this] { btn_deleteClick(); });
    OnGuardedClick(btn_save, this, [this] { btn_saveClick(); });
    OnGuardedClick(scGPButton1, this, [this] { scGPButton1Click(); });
    connect(cxgrdbtblvw_detail, &QAbstractItemView::clicked, this, &TfrmBillsEdit::cellClick);
    connect(cxgrdbtblvw_detail->Delegate(), &TBillsGridDelegate::CalendarButtonClicked, this,
            &TfrmBillsEdit::calendarButtonClick);
    connect(mcldr_indate, &QCalendarWidget::clicked, this, &TfrmBillsEdit::calendarClick);
    connect(fdmtbl_detail, &TBillsMemTable::EditValueChanged, this, &TfrmBillsEdit::editValueChanged);
    // Rows coming or going change the sum without any cell edit, so they refresh the footer
    // through their own signals; EditValueChanged covers the edits.
    connect(fdmtbl_detail, &QAbstractItemModel::rowsInserted, this, &TfrmBillsEdit::updateFooter);
    connect(fdmtbl_detail, &QAbstractItemModel::rowsRemoved, this, &TfrmBillsEdit::updateFooter);

    // Gives the hidden box a text before the warehouse list is loaded; SaveBill writes that text
    // into the head.
    edt_WareHouseName->addItem(kDefaultWarehouse);
    edt_WareHouseName->setCurrentIndex(0);
}

// Show events can come more than once, for instance after the window was minimised, so m_shown
// keeps the set-up to the first one. A second run would build a second form and drop what the user
// typed.
void TfrmBillsEdit::showEvent(QShowEvent* e)
{
    if (!m_shown) {
        m_shown = true;
        buildForm();
        const QDate today = QDate::currentDate();
        edt_date->setDate(today);
        edt_delivery_date->setDate(today);
        // The types must be in the box before loadBill looks up the stored one by its name.
        cbb_bills_type->addItems(BillTypes());
        cbb_bills_type->setCurrentIndex(0);
        if (m_kind == InBills) FBillsEditController->LoadSupplierList(edt_SupplierName);
        FBillsEditController->LoadwarehouseList(edt_WareHouseName);
        edt_WareHouseName->setCurrentIndex(0);
        lbl_title->setText(FAddFlag == 1 ? NewTitle() : EditTitle());
        // Runs after the defaults, so stored values replace them and whatever the bill lacks keeps
        // its default, such as today's date.
        if (FAddFlag == 2) loadBill();
        updateFooter();
    }
    TBorderlessDialog::showEvent(e);
}

// The keys are the table's field names, and SaveBill reads most of them back, so a renamed field
// has to change in both places and in the kind's TableFields. Numbers and the expiry date are
// brought into the form a user would type.
QHash<QString, QString> TfrmBillsEdit::LoadedLine(const Ttb_pss_bills_detailEntity& l) const
{
    return {{QStringLiteral("bills_detail_id"), l.bills_detail_id},
            {QStringLiteral("is_select"), QStringLiteral("N")},
            {QStringLiteral("bills_id"), l.bills_id},
            {QStringLiteral("bills_no"), l.bills_no},
            {QStringLiteral("item_orderno"), l.item_orderno},
            {QStringLiteral("item_id"), l.item_id},
            {QStringLiteral("item_no"), l.item_no},
            {QStringLiteral("item_name"), l.item_name},
            {QStringLiteral("item_specification"), l.item_specification},
            {QStringLiteral("item_manufacture"), l.item_manufacture},
            {QStringLiteral("item_num"), numberText(l.item_num)},
            {QStringLiteral("item_inventory_num"), numberText(l.item_inventory_num)},
            {QStringLiteral("item_price"), numberText(l.item_price)},
            {QStringLiteral("item_unit"), l.item_unit},
            {QStringLiteral("item_cost"), numberText(l.item_cost)},
            {QStringLiteral("item_money"), numberText(l.item_money)},
            {QStringLiteral("item_batchno"), l.item_batchno},
            {QStringLiteral("item_indate"), TBillsMemTable::NormalDate(l.item_indate)},
            {QStringLiteral("supplier_id"), l.supplier_id},
            {QStringLiteral("supplier_name"), l.supplier_name},
            {QStringLiteral("create_time"), l.create_time},
            {QStringLiteral("create_user"), l.create_user},
            {QStringLiteral("update_time"), l.update_time},
            {QStringLiteral("update_user"), l.update_user},
            {QStringLiteral("item_pack_unit"), l.item_pack_unit},
            {QStringLiteral("item_preparation_unit"), l.item_preparation_unit},
            {QStringLiteral("UnitList"), l.UnitList},
            {QStringLiteral("item_inventory_id"), l.item_inventory_id}};
}

// Expects the controls to be filled with their defaults and the table to be empty, since the lines
// are appended. FBillsEntity stays loaded afterwards: SaveBill overwrites the edited fields in it
// and keeps the others, among them the bill's id.
void TfrmBillsEdit::loadBill()
{
    FBillsDetailListEntity->clear();
    FBillsEditController->LoadBillsAndDetail(FNowBillsId, *FBillsDetailListEntity, *FBillsEntity);
    const Ttb_pss_billsEntity& h = *FBillsEntity;
    // The first ten characters drop a time part: "2027-03-05 08:30:00" gives "2027-03-05". A blank
    // or unreadable date is invalid and leaves the control at today.
    const QDate date = QDate::fromString(h.bills_date.left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate delivery = QDate::fromString(h.bills_delivery_date.left(10), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) edt_date->setDate(date);
    if (delivery.isValid()) edt_delivery_date->setDate(delivery);
    // Set as edit text, so a supplier name that is missing from the list still appears.
    edt_SupplierName->setEditText(h.supplier_name);
    if (!h.warehouse_name.isEmpty()) edt_WareHouseName->setEditText(h.warehouse_name);
    mmo_remark->setPlainText(h.bills_remark);
    // findText returns -1 for a name the box does not offer; the first type then stays selected.
    const int type = cbb_bills_type->findText(GetBillsTypeName(h.bills_type));
    if (type >= 0) cbb_bills_type->setCurrentIndex(type);
    for (const auto& l : *FBillsDetailListEntity) fdmtbl_detail->AppendRow(LoadedLine(*l));
}

// Drops trailing zeros, but only behind a decimal point: "12.5000" becomes "12.5", "3.0000" first
// "3." and then "3", while "100" keeps its zeros.
QString TfrmBillsEdit::numberText(const TDecimal& d)
{
    QString t = d.toString();
    if (t.contains(u'.')) {
        while (t.endsWith(u'0')) t.chop(1);
        if (t.endsWith(u'.')) t.chop(1);
    }
    return t;
}

// Adds the money texts as they stand in the table, without recomputing them. A blank or unreadable
// one counts as 0, so "12.5", "" and "3" give 15.5. SaveBill stores the same sum as the head's
// bills_money.
TDecimal TfrmBillsEdit::MoneySum() const
{
    TDecimal sum;
    for (int r = 0; r < fdmtbl_detail->Rows(); ++r) sum += fdmtbl_detail->Dec(r, QStringLiteral("item_money"));
    return sum;
}

void TfrmBillsEdit::updateFooter()
{
    if (!pnl_footer) return;
    pnl_footer->SetTexts({{QStringLiteral("item_name"), QStringLiteral("合 计(￥)")}, {SumField(), MoneySum().toDisplay()}});
}

// A blank quantity or cost enters the product as 0. With 3 and 2.5 the row gets "7.5". If the
// calculation throws, the money is blanked, so no outdated amount remains and MoneySum counts the
// row as 0.
void TfrmBillsEdit::recomputeMoney(int row)
{
    try {
        fdmtbl_detail->SetText(row, QStringLiteral("item_money"),
                               numberText(StockMoney(fdmtbl_detail->Dec(row, QStringLiteral("item_num")),
                                                     fdmtbl_detail->Dec(row, QStringLiteral("item_cost")))));
    } catch (const std::exception&) {
        fdmtbl_detail->SetText(row, QStringLiteral("item_money"), QString());
    }
}

// Ticking a row for deletion must not touch its amount, so is_select is left out. An edit in any
// other field, even one that does not enter the product, recomputes the row; until then a loaded
// line shows its stored money.
void TfrmBillsEdit::editValueChanged(int row, const QString& field)
{
    if (field == QLatin1String("is_select")) return;
    recomputeMoney(row);
    updateFooter();
}

// Any click in the grid first puts the calendar away, so it cannot linger beside another row.
// Check columns and read-only cells open no editor here; a date cell opens its editor and the
// calendar together.
void TfrmBillsEdit::cellClick(const QModelIndex& index)
{
    mcldr_indate->hide();
    if (!index.isValid()) return;
    const TBillsGridColumn& c = fdmtbl_detail->Columns()[index.column()];
    if (c.kind == TBillsGridColumn::Check || !c.editable) return;
    cxgrdbtblvw_detail->edit(index);
    if (c.kind == TBillsGridColumn::Date) calendarButtonClick(index);
}

void TfrmBillsEdit::calendarButtonClick(const QModelIndex& index)
{
    // Under the cell: 100 pixels left of it, one row below its top.
    const QRect cell = cxgrdbtblvw_detail->visualRect(index);
    // The cell's rectangle is in viewport coordinates, while the calendar is a child of the
    // dialog, hence the mapping.
    const QPoint at = cxgrdbtblvw_detail->viewport()->mapTo(this, QPoint(cell.left() - 100, cell.top() + cell.height()));
    const QDate shown = QDate::fromString(fdmtbl_detail->Text(index.row(), QStringLiteral("item_indate")),
                                          QStringLiteral("yyyy-MM-dd"));
    // A blank or unparsable expiry date opens the calendar on today.
    mcldr_indate->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    // Keeps the 280 by 200 calendar inside the dialog. At a size of 1100 by 640, x is held within
    // 0 to 820 and y within 0 to 440, so a wanted x of 900 becomes 820 and one of -40 becomes 0.
    mcldr_indate->move(qBound(0, at.x(), width() - mcldr_indate->width()),
                       qBound(0, at.y(), height() - mcldr_indate->height()));
    mcldr_indate->show();
    // Sibling widgets created later, such as the bottom bar, would otherwise be drawn over it.
    mcldr_indate->raise();
}

// The day goes to the grid's current cell, not to the one the calendar was opened for. If the
// focus has left the expiry column, the day is dropped and the calendar just closes.
void TfrmBillsEdit::calendarClick(const QDate& day)
{
    const QModelIndex cur = cxgrdbtblvw_detail->currentIndex();
    const int c = fdmtbl_detail->ColumnOf(QStringLiteral("item_indate"));
    if (cur.isValid() && cur.column() == c) {
        // Takes the model's edit path, as a typed value does, with the day in the table's own date
        // format.
        fdmtbl_detail->setData(cur, day.toString(QStringLiteral("yyyy-MM-dd")), Qt::EditRole);
        // An open editor of the cell shows the day too.
        if (auto* e = qobject_cast<QLineEdit*>(cxgrdbtblvw_detail->indexWidget(cur)))
            e->setText(day.toString(QStringLiteral("yyyy-MM-dd")));
        cxgrdbtblvw_detail->setFocus();
    }
    mcldr_indate->hide();
}

void TfrmBillsEdit::btn_addClick()
{
    mcldr_indate->hide();
    AddLine();
    // An inserted row has already refreshed the footer; this call also covers amounts that AddLine
    // may write into a row after that.
    updateFooter();
}

// Works on ticked rows, not on the selected one. Nothing is deleted from the stored bill here: the
// ids wait in FDeleteDetailList until a save passes them on.
void TfrmBillsEdit::btn_deleteClick()
{
    bool any = false;
    for (int r = 0; r < fdmtbl_detail->Rows(); ++r)
        if (fdmtbl_detail->Text(r, QStringLiteral("is_select")) == QLatin1String("Y")) any = true;
    if (!any) {
        say(QStringLiteral("请勾选要删除的记录！"));
        return;
    }
    // Goes from the last row up, because a removal shifts the rows below it. With rows 1 and 3
    // ticked, removing 3 first leaves 1 where it was; the other way round, 3 would have become 2.
    for (int r = fdmtbl_detail->Rows() - 1; r >= 0; --r) {
        if (fdmtbl_detail->Text(r, QStringLiteral("is_select")) != QLatin1String("Y")) continue;
        // The id must be read before the row goes.
        FDeleteDetailList->append(fdmtbl_detail->Text(r, QStringLiteral("bills_detail_id")));
        fdmtbl_detail->RemoveRow(r);
    }
    updateFooter();
}

// Returns false in every case, so that a check can refuse, explain and fail in one return
// statement. A row of 0 or more takes precedence over the control, and a field without a column
// focuses the row's first column. The focus is set after the message.
bool TfrmBillsEdit::refuse(const QString& text, int row, const QString& field, QWidget* control)
{
    ShowMsgBox(text, kCaption, mbOk, miInfo);
    if (row >= 0) {
        const int c = fdmtbl_detail->ColumnOf(field);
        cxgrdbtblvw_detail->setCurrentIndex(fdmtbl_detail->index(row, c >= 0 ? c : 0));
        cxgrdbtblvw_detail->setFocus();
    } else if (control) {
        control->setFocus();
    }
    return false;
}

// Stops at the first refusal, so the user sees one message at a time. The delivery date is checked
// for stock-in only, as stock-out hides it. Lines are checked from the top, once the header has
// passed and there is at least one line.
bool TfrmBillsEdit::CheckInput()
{
    if (m_kind == InBills && !edt_delivery_date->date().isValid())
        return refuse(QStringLiteral("请选择发货日期！"), -1, {}, edt_delivery_date);
    if (!edt_date->date().isValid())
        return refuse(QStringLiteral("请选择") + lbl_date->text() + QStringLiteral("！"), -1, {}, edt_date);
    if (cbb_bills_type->currentIndex() >= 0 && cbb_bills_type->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("请选择") + lbl_bills_type->text() + QStringLiteral("！"), -1, {}, cbb_bills_type);
    if (fdmtbl_detail->Rows() == 0) return refuse(QStringLiteral("请先添加药品！"), -1, {}, cxgrdbtblvw_detail);
    for (int r = 0; r < fdmtbl_detail->Rows(); ++r)
        if (!CheckLine(r)) return false;
    return true;
}

// Checks nothing the user typed, so CheckInput has to come first. An exception while gathering is
// logged and gives bsFailed with an empty ErrMsg; after StoreBill has run, ErrMsg carries its
// text.
TBillsStoreResult TfrmBillsEdit::SaveBill(int status, QString& ErrMsg)
{
    ErrMsg.clear();
    TBillsStore how;
    Ttb_pss_billsEntity& h = *FBillsEntity;
    const QString logName = m_kind == InBills ? QStringLiteral("frmInBillsEdit.Save ") : QStringLiteral("frmOutBillsEdit.Save ");
    try {
        const int type = GetBillsTypeCode(cbb_bills_type->currentText());
        h.bills_type = QString::number(type);
        // Must be read before the success branch below sets FAddFlag to 2. A new bill gets a fresh
        // id on each attempt, while an existing one keeps the id loadBill put into the head.
        how.isNew = FAddFlag == 1;
        if (how.isNew) {
            h.bills_id = NewGUIDStr();
            how.numberCodes = NumberCodes(type);
            // No counters means the kind does not know this type. The throw ends in the catch
            // below, before anything is stored.
            if (how.numberCodes.isEmpty()) throw std::runtime_error("单据类型无效");
        }
        h.bills_date = edt_date->date().toString(QStringLiteral("yyyy-MM-dd"));
        h.bills_delivery_date = edt_delivery_date->date().toString(QStringLiteral("yyyy-MM-dd"));
        how.withSupplier = m_kind == InBills;
        // Stock-out has no supplier in its head, so both name and id are emptied.
        h.supplier_name = m_kind == InBills ? edt_SupplierName->currentText() : QString();
        if (m_kind != InBills) h.supplier_id.clear();
        h.warehouse_name = edt_WareHouseName->currentText();
        h.bills_money = MoneySum();
        h.bills_remark = mmo_remark->toPlainText();
        const QString now = visitrow::NowText();
        h.create_time = now;
        h.update_time = now;
        h.create_user = RunConfig.NowDoctor_UserName;
        h.update_user = RunConfig.NowDoctor_UserName;
        h.institution_id = RunConfig.InstitutionId;

        // Rebuilt from the table, where the edits are. Without the clear, the loaded lines or
        // those of a failed earlier attempt would be stored alongside the new ones.
        FBillsDetailListEntity->clear();
        const TBillsMemTable& t = *fdmtbl_detail;
        for (int r = 0; r < t.Rows(); ++r) {
            auto l = std::make_unique<Ttb_pss_bills_detailEntity>();
            auto s = [&](const char* f) { return t.Text(r, QString::fromLatin1(f)); };
            // Numbers follow the present grid order from 1: once the second of three lines is
            // removed, the old third is saved as 2.
            l->item_orderno = QString::number(r + 1);
            l->item_id = s("item_id");
            l->item_name = s("item_name");
            l->item_unit = s("item_unit");
            l->item_manufacture = s("item_manufacture");
            // Number texts are parsed here; one that is blank or not a number is stored as 0.
            l->item_num = t.Dec(r, QStringLiteral("item_num"));
            l->item_inventory_num = t.Dec(r, QStringLiteral("item_inventory_num"));
            l->item_price = t.Dec(r, QStringLiteral("item_price"));
            l->item_cost = t.Dec(r, QStringLiteral("item_cost"));
            l->item_money = t.Dec(r, QStringLiteral("item_money"));
            l->item_batchno = s("item_batchno");
            l->item_indate = s("item_indate");
            l->bills_detail_id = s("bills_detail_id");
            l->item_no = s("item_no");
            l->UnitList = s("UnitList");
            l->item_specification = s("item_specification");
            l->item_pack_unit = s("item_pack_unit");
            l->item_preparation_unit = s("item_preparation_unit");
            l->item_inventory_id = s("item_inventory_id");
            l->supplier_id = s("supplier_id");
            l->supplier_name = s("supplier_name");
            l->create_time = now;
            l->create_user = h.create_user;
            l->update_time = now;
            l->update_user = h.update_user;
            l->institution_id = RunConfig.InstitutionId;
            FBillsDetailListEntity->push_back(std::move(l));
        }
        // A copy, as the original list is emptied only after a successful store. A retry after a
        // failure still passes the same removals.
        how.deleted = *FDeleteDetailList;
        how.status = status;
    } catch (const std::exception& ex) {
        Logger()->Error(logName + QString::fromUtf8(ex.what()));
        return bsFailed;
    }
    const TBillsStoreResult r = FBillsEditController->StoreBill(h, *FBillsDetailListEntity, how);
    ErrMsg = how.errMsg;
    if (r == bsStored) {
        // Stored: the bill is now a stored bill, its removed lines gone.
        FDeleteDetailList->clear();
        // A further save in this dialog now updates the same bill instead of creating a second
        // one.
        FAddFlag = 2;
        FNowBillsId = h.bills_id;
    }
    return r;
}

// The status also picks the wording of the messages; only a failed audit adds the controller's
// reason to them.
void TfrmBillsEdit::saveAndSay(int status)
{
    mcldr_indate->hide();
    // A value still being typed in a cell is not in the table yet; without this step the checks
    // and the save would miss it.
    cxgrdbtblvw_detail->CommitOpenEdit();
    // The message boxes run their own event loop, in which the dialog may be destroyed. The
    // pointer is therefore tested after each stage before a member is used again.
    QPointer<TfrmBillsEdit> self(this);
    if (!CheckInput() || !self) return;
    QString err;
    const TBillsStoreResult r = SaveBill(status, err);
    const QString ok = status == 2 ? QStringLiteral("保存并审核成功！") : QStringLiteral("保存成功！");
    const QString failed = status == 2 ? QStringLiteral("保存并审核失败！") + err : QStringLiteral("保存失败！");
    if (r == bsAuditedMeanwhile) say(QStringLiteral("已审核单据不能修改！"));
    else say(r == bsStored ? ok : failed);
    if (!self) return;
    // A failed save-and-audit stored nothing: the typed bill stays open.
    if (r == bsFailed && status == 2) return;
    // Reached after a stored bill, after one audited meanwhile and after a failed plain save.
    CloseForm();
}

void TfrmBillsEdit::btn_saveClick() { saveAndSay(1); }
void TfrmBillsEdit::scGPButton1Click() { saveAndSay(2); }
