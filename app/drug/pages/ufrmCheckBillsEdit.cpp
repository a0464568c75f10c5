/*
 * Fills an in-memory count sheet from a query, lets the user edit one column of it, and turns the
 * counted rows into detail lines for the controller to store. Rows enter through loadRows, are
 * changed by editValueChanged, and leave through SaveBill, which rebuilds the line list from the
 * sheet on each call. RowShown is the single filter shared by the grid, CheckInput and SaveBill,
 * so saving follows what is on screen. FAddFlag chooses the path: 1 starts a new bill, anything
 * else works on the one in FNowCheckBillsId. Both must be set before the first show, because
 * showEvent loads only once.
 */
#include "ufrmCheckBillsEdit.h"

#include "CommUiStyle.h"
#include "PssCommFun.h"
#include "commfun.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uVisitRow.h"
#include "utb_pss_billsDao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
// Compared with QString::size, so it counts UTF-16 units; a character outside the basic plane uses
// two of the 400.
constexpr int kRemarkMax = 400;

void say(const QString& text) { ShowMsgBox(text, kCaption, mbOk, miInfo); }

// Empties p at the point the caller chooses and puts text in front of the exception message in the
// log. A caught error does not stop the releases that follow.
template <class T>
void destroyGuarded(std::unique_ptr<T>& p, const char* text)
{
    try {
        p.reset();
    } catch (const std::exception& ex) {
        Logger()->Error(QString::fromUtf8(text) + QString::fromUtf8(ex.what()));
    }
}

// Drops trailing zeros only when there is a decimal point, so whole numbers keep theirs: "12.500"
// becomes "12.5", "3.00" becomes "3." and then "3", while "100" stays as it is.
QString numberText(const TDecimal& d)
{
    QString t = d.toString();
    while (t.contains(u'.') && t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
    return t;
}

// Fields the sheet holds, more than the grid shows: ids, price, cost and check_flag have no column
// but are read back by name in SaveBill. The names have to match those of the queries, since
// loadRows files each value under its query field name.
const QStringList& sheetFields()
{
    static const QStringList f = {
        QStringLiteral("checkbills_detail_id"), QStringLiteral("item_no"), QStringLiteral("item_name"),
        QStringLiteral("item_specification"), QStringLiteral("item_unit"), QStringLiteral("item_manufacture"),
        QStringLiteral("supplier_id"), QStringLiteral("supplier_name"), QStringLiteral("item_batchno"),
        QStringLiteral("item_indate"), QStringLiteral("indate_days"), QStringLiteral("item_num"),
        QStringLiteral("item_warning_num"), QStringLiteral("item_warning_days"), QStringLiteral("item_price"),
        QStringLiteral("item_cost"), QStringLiteral("item_checknum"), QStringLiteral("item_variance_num"),
        QStringLiteral("item_variance_money"), QStringLiteral("item_preparation_unit"),
        QStringLiteral("item_pack_unit"), QStringLiteral("check_flag"), QStringLiteral("item_id")};
    return f;
}

} // namespace

// Creates the entities, controllers and widgets but reads no data, because the caller sets AddFlag
// and NowCheckBillsId only after construction.
TfrmCheckBillsEdit::TfrmCheckBillsEdit(QWidget* parent)
    : TBorderlessDialog(parent)
    , FCheckBillsEntity(std::make_unique<Ttb_pss_checkbillsEntity>())
    , FCheckBillsDetailEntity(std::make_unique<Ttb_pss_checkbills_detailEntity>())
    , FCheckBillsDetailListEntity(std::make_unique<TCheckBillsDetailList>())
    , FDeleteRecordList(std::make_unique<QStringList>())
    , FCheckBillsEditController(std::make_unique<TCheckBillsEditController>())
    , FInventoryMgrController(std::make_unique<TInventoryMgrController>())
{
    setObjectName(QStringLiteral("frmCheckBillsEdit"));
    SetHouseRole(this, "whiteForm");
    resize(1200, 680);
    buildForm();
}

// Releases the owned objects in a stated order, entities before controllers, rather than in
// reverse order of declaration. The widgets are not touched here: they are children of the dialog
// and go with the QWidget base.
TfrmCheckBillsEdit::~TfrmCheckBillsEdit()
{
    destroyGuarded(FCheckBillsDetailListEntity, "FCheckBillsDetailListEntity Destroy error:");
    destroyGuarded(FCheckBillsDetailEntity, "FCheckBillsDetailEntity Destroy error:");
    destroyGuarded(FCheckBillsEntity, "FCheckBillsEntity Destroy error:");
    destroyGuarded(FCheckBillsEditController, "CheckBillsEditController Destroy error:");
    destroyGuarded(FInventoryMgrController, "InventoryMgrController Destroy error:");
    FDeleteRecordList.reset();
}

// Creates the widgets first, then the layout, then the signal connections, so each handler finds
// the members it uses already set.
void TfrmCheckBillsEdit::buildForm()
{
    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    lbl_title = title->Title();
    btn_close = title->CloseButton();

    auto* header = new QFrame(this);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 8, 16, 6);
    auto* lbl_filter = new QLabel(QStringLiteral("筛选"), header);
    lbl_filter->setObjectName(QStringLiteral("lbl_filter"));
    sw_NoZeroNum = new QCheckBox(QStringLiteral("账面数量大于0"), header);
    sw_NoZeroNum->setObjectName(QStringLiteral("sw_NoZeroNum"));
    sw_ItemIndate = new QCheckBox(QStringLiteral("有效期内的"), header);
    sw_ItemIndate->setObjectName(QStringLiteral("sw_ItemIndate"));
    sw_difference = new QCheckBox(header);
    sw_difference->setObjectName(QStringLiteral("sw_difference"));
    sw_difference->hide();
    btn_inventory_find = new QPushButton(QStringLiteral("查询"), header);
    btn_inventory_find->setObjectName(QStringLiteral("btn_inventory_find"));
    btn_inventory_find->hide();
    // Hidden, yet still the source of the stored warehouse name: showEvent fills it and SaveBill
    // reads its currentText. It has to be editable, as setEditText has no effect on a combo box
    // that is not.
    edt_WareHouseName = new QComboBox(header);
    edt_WareHouseName->setObjectName(QStringLiteral("edt_WareHouseName"));
    edt_WareHouseName->setEditable(true);
    edt_WareHouseName->addItem(QStringLiteral("默认仓库"));
    edt_WareHouseName->setCurrentIndex(0);
    edt_WareHouseName->hide();
    for (QWidget* w : {static_cast<QWidget*>(lbl_filter), static_cast<QWidget*>(sw_NoZeroNum),
                       static_cast<QWidget*>(sw_ItemIndate)}) {
        w->setFont(HouseFont());
        hl->addWidget(w);
        hl->addSpacing(12);
    }
    hl->addStretch(1);

    // The table model comes before the grid that displays it, and both belong to the dialog.
    fdmtbl_inventory = new TBillsMemTable(sheetFields(), this);
    fdmtbl_inventory->setObjectName(QStringLiteral("fdmtbl_inventory"));
    cxgrdbtblvw_inventory = new TBillsGrid(fdmtbl_inventory, this);
    cxgrdbtblvw_inventory->setObjectName(QStringLiteral("cxgrdbtblvw_inventory"));
    using C = TBillsGridColumn;
    // The count is the one column open to editing, and its pattern asks for one to six digits, so
    // a count is a whole number from 0 to 999999. The click handler below and CellLook look
    // columns up in this list by index.
    fdmtbl_inventory->SetColumns({
        {QStringLiteral("名称"), QStringLiteral("item_name"), C::Text, false, false, {}, 0, 170},
        {QStringLiteral("规格"), QStringLiteral("item_specification"), C::Text, false, false, {}, 0, 110},
        {QStringLiteral("单位"), QStringLiteral("item_unit"), C::Text, false, false, {}, 0, 50},
        {QStringLiteral("生产厂家"), QStringLiteral("item_manufacture"), C::Text, false, false, {}, 0, 140},
        {QStringLiteral("供应商"), QStringLiteral("supplier_name"), C::Text, false, false, {}, 0, 140},
        {QStringLiteral("批号"), QStringLiteral("item_batchno"), C::Text, false, false, {}, 0, 100},
        {QStringLiteral("有效期"), QStringLiteral("item_indate"), C::Text, false, false, {}, 0, 100},
        {QStringLiteral("账目数量"), QStringLiteral("item_num"), C::Whole, false, false, {}, 0, 80},
        {QStringLiteral("实际数量"), QStringLiteral("item_checknum"), C::Whole, true, false, QStringLiteral("\\d{1,6}"), 0, 80},
        {QStringLiteral("盘盈盘亏"), QStringLiteral("item_variance_num"), C::Money, false, false, {}, 0, 80},
    });
    // Rows by their difference: more red and bold, less green and bold,
    // none or not counted grey; the count column on light blue.
    fdmtbl_inventory->CellLook = [this](int row, int column, int role) -> QVariant {
        const bool countColumn = fdmtbl_inventory->Columns()[column].field == QLatin1String("item_checknum");
        // A blank difference means that no count has been worked out for the row, so the tests
        // below check for blank as well as for zero.
        const QString v = fdmtbl_inventory->Text(row, QStringLiteral("item_variance_num")).trimmed();
        const TDecimal d = TDecimal::fromString(v);
        if (role == Qt::BackgroundRole && countColumn) return QColor(222, 240, 254);
        if (role == Qt::ForegroundRole) {
            // The count column is tested first, so its figures stay grey whatever the difference.
            // Elsewhere a book quantity of 10 counted as 12 gives 2 and red, and counted as 8
            // gives -2 and green.
            if (countColumn || v.isEmpty() || d.isZero()) return QColor(102, 102, 102);
            return d > TDecimal() ? QColor(255, 0, 0) : QColor(0, 128, 0);
        }
        if (role == Qt::FontRole && !countColumn && !v.isEmpty() && !d.isZero()) {
            QFont f = HouseFont();
            f.setBold(true);
            return f;
        }
        return {};
    };

    auto* remarkRow = new QFrame(this);
    auto* rl = new QHBoxLayout(remarkRow);
    rl->setContentsMargins(16, 6, 16, 0);
    auto* lbl_remark = new QLabel(QStringLiteral("备注"), remarkRow);
    lbl_remark->setFont(HouseFont());
    mmo_remark = new QPlainTextEdit(remarkRow);
    mmo_remark->setObjectName(QStringLiteral("mmo_remark"));
    mmo_remark->setFixedHeight(48);
    // Cuts typed or pasted text back to the limit after the change, because QPlainTextEdit has no
    // maximum length of its own.
    connect(mmo_remark, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = mmo_remark->toPlainText();
        if (t.size() <= kRemarkMax) return;
        // setPlainText would emit textChanged again and re-enter this handler. It also puts the
        // cursor at the start, hence the move to the end afterwards.
        const QSignalBlocker block(mmo_remark);
        mmo_remark->setPlainText(t.left(kRemarkMax));
        mmo_remark->moveCursor(QTextCursor::End);
    });
    rl->addWidget(lbl_remark);
    rl->addWidget(mmo_remark, 1);

    auto* bottom = new QFrame(this);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 8, 16, 10);
    auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, bottom);
        b->setObjectName(QString::fromLatin1(name));
        SetHouseRole(b, "button");
        b->setFont(HouseFont());
        b->setFixedSize(100, 30);
        return b;
    };
    btn_save = button(QStringLiteral("保存"), "btn_save");
    scGPButton1 = button(QStringLiteral("保存并审核"), "scGPButton1");
    btn_exit = button(QStringLiteral("取消"), "btn_exit");
    bl->addStretch(1);
    for (QPushButton* b : {btn_save, scGPButton1, btn_exit}) {
        bl->addWidget(b);
        bl->addSpacing(10);
    }
    bl->addStretch(1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addWidget(header);
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(16, 0, 16, 0);
    gridBox->addWidget(cxgrdbtblvw_inventory);
    lay->addLayout(gridBox, 1);
    lay->addWidget(remarkRow);
    lay->addWidget(bottom);
    StyleFormAll(this);

    connect(btn_close, &QToolButton::clicked, this, &TfrmCheckBillsEdit::CloseForm);
    OnGuardedClick(btn_exit, this, [this] { btn_exitClick(); });
    OnGuardedClick(btn_save, this, [this] { btn_saveClick(); });
    OnGuardedClick(scGPButton1, this, [this] { scGPButton1Click(); });
    connect(btn_inventory_find, &QPushButton::clicked, this, &TfrmCheckBillsEdit::btn_inventory_findClick);
    // Both switches share one slot, since RowShown reads the two together; the checked state that
    // toggled carries is not needed.
    connect(sw_NoZeroNum, &QCheckBox::toggled, this, &TfrmCheckBillsEdit::sw_NoZeroNumChangeState);
    connect(sw_ItemIndate, &QCheckBox::toggled, this, &TfrmCheckBillsEdit::sw_NoZeroNumChangeState);
    // Opens the editor on a single click, and only in an editable column.
    connect(cxgrdbtblvw_inventory, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && fdmtbl_inventory->Columns()[i.column()].editable) cxgrdbtblvw_inventory->edit(i);
    });
    connect(fdmtbl_inventory, &TBillsMemTable::EditValueChanged, this, &TfrmCheckBillsEdit::editValueChanged);
}

// Loads the data before passing the event on, so the dialog appears already filled.
void TfrmCheckBillsEdit::showEvent(QShowEvent* e)
{
    // Show events can come more than once, for example after hide and show. Loading again would
    // overwrite counts already typed.
    if (!m_shown) {
        m_shown = true;
        // The list is loaded before an entry is chosen; the edit path below may then replace the
        // text with the name stored in the bill.
        FCheckBillsEditController->LoadwarehouseList(edt_WareHouseName);
        edt_WareHouseName->setCurrentIndex(0);
        lbl_title->setText(FAddFlag == 1 ? QStringLiteral("新增盘点单") : QStringLiteral("修改盘点单"));
        if (FAddFlag == 1) {
            btn_inventory_findClick();
        } else {
            // When no head is found, the entity keeps its present values.
            if (auto h = Ttb_pss_checkbillsDao::QueryBycheckbills_id(FNowCheckBillsId)) *FCheckBillsEntity = *h;
            TQuery q;
            // A return of 0 means the query succeeded. The rows are loaded as counted, because
            // they were stored as lines of this bill.
            if (FCheckBillsEditController->QueryCheckbillsDetailList(FNowCheckBillsId, &q) == 0) loadRows(q, true);
            if (!FCheckBillsEntity->warehouse_name.isEmpty())
                edt_WareHouseName->setEditText(FCheckBillsEntity->warehouse_name);
            mmo_remark->setPlainText(FCheckBillsEntity->checkbills_remark);
        }
    }
    TBorderlessDialog::showEvent(e);
}

// Both switches go into the query as well as into RowShown. A failed query returns before loadRows
// clears the table, so the rows already there remain.
void TfrmCheckBillsEdit::btn_inventory_findClick()
{
    TQuery q;
    if (FCheckBillsEditController->QueryInventoryCheckList(sw_ItemIndate->isChecked(), sw_NoZeroNum->isChecked(), &q) != 0)
        return;
    loadRows(q, false);
}

// Replaces the whole sheet with the rows of q and closes q. With counted set, each row is marked
// as already counted.
void TfrmCheckBillsEdit::loadRows(TQuery& q, bool counted)
{
    fdmtbl_inventory->Clear();
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QHash<QString, QString> v;
        for (int i = 0; i < rec.count(); ++i) {
            const QString f = rec.fieldName(i);
            QString t = visitrow::ColumnText(q.value(i));
            // Keeps the date part only: "2026-03-31 00:00:00" becomes "2026-03-31", the form that
            // RowShown parses.
            if (f == QLatin1String("item_indate")) t = t.left(10);
            else if (f.startsWith(QLatin1String("item_num")) || f == QLatin1String("item_checknum") ||
                     f == QLatin1String("item_variance_num") || f == QLatin1String("item_price") ||
                     f == QLatin1String("item_cost"))
                t = t.isEmpty() ? t : numberText(TDecimal::fromString(t));
            v.insert(f, t);
        }
        // Without this flag SaveBill would treat an untouched stored line as not counted and put
        // its id on the delete list.
        if (counted) v.insert(QStringLiteral("check_flag"), QStringLiteral("Y"));
        fdmtbl_inventory->AppendRow(v);
    }
    q.Close();
    // Hiding is set per row number, so it has to be worked out again for the new rows.
    sw_NoZeroNumChangeState();
}

// Keeps the difference and the counted flag in step with the count. Changes to other fields end at
// the first test.
void TfrmCheckBillsEdit::editValueChanged(int row, const QString& field)
{
    if (field != QLatin1String("item_checknum")) return;
    TBillsMemTable& t = *fdmtbl_inventory;
    // A cleared count is a count of 0.
    if (t.IsBlank(row, field)) t.SetText(row, field, QStringLiteral("0"));
    // Read after the blank has been replaced, so a cleared count gives the full book quantity as
    // shortage: book 10 and count 0 store "-10".
    const TDecimal check = t.Dec(row, field);
    t.SetText(row, QStringLiteral("item_variance_num"), numberText(check - t.Dec(row, QStringLiteral("item_num"))));
    // Set even when the count equals the book; SaveBill tests flag and difference separately.
    t.SetText(row, QStringLiteral("check_flag"), QStringLiteral("Y"));
}

// A row must pass each switch that is on; with both off every row is shown.
bool TfrmCheckBillsEdit::RowShown(int row) const
{
    const TBillsMemTable& t = *fdmtbl_inventory;
    // Strictly above zero, so rows with a zero or negative book quantity are hidden.
    if (sw_NoZeroNum->isChecked() && !(t.Dec(row, QStringLiteral("item_num")) > TDecimal())) return false;
    if (sw_ItemIndate->isChecked()) {
        // The one usability rule: a batch expiring today is still in.
        const QDate today = QDate::currentDate();
        if (!IsBatchUsable(QDate::fromString(t.Text(row, QStringLiteral("item_indate")), QStringLiteral("yyyy-MM-dd")),
                           today))
            return false;
    }
    return true;
}

// Goes through all rows, so the same call hides rows and brings them back when a switch is turned
// off.
void TfrmCheckBillsEdit::sw_NoZeroNumChangeState()
{
    // An open edit is committed first, so the typed count reaches the table before its row may be
    // hidden.
    cxgrdbtblvw_inventory->CommitOpenEdit();
    for (int r = 0; r < fdmtbl_inventory->Rows(); ++r) cxgrdbtblvw_inventory->setRowHidden(r, !RowShown(r));
}

// Looks at the stored difference, which editValueChanged keeps, so an edit still open must be
// committed before this call. A difference in a hidden row does not count, matching SaveBill,
// which skips such rows.
bool TfrmCheckBillsEdit::CheckInput()
{
    for (int r = 0; r < fdmtbl_inventory->Rows(); ++r)
        if (RowShown(r) && !fdmtbl_inventory->Dec(r, QStringLiteral("item_variance_num")).isZero()) return true;
    ShowMsgBox(QStringLiteral("未盘点或账目数量与实际数量无差异，无需保存 ！"), kCaption, mbOk, miInfo);
    return false;
}

// Collects head and lines from the form and hands them to the controller with the status. An
// exception while collecting gives bsFailed without the controller being called.
TBillsStoreResult TfrmCheckBillsEdit::SaveBill(int status)
{
    Ttb_pss_checkbillsEntity& h = *FCheckBillsEntity;
    // A local copy, so that a failed attempt leaves FDeleteRecordList unchanged and the next one
    // does not add the same ids twice.
    QStringList deleted = *FDeleteRecordList;
    const bool isNew = FAddFlag == 1;
    try {
        // An existing bill keeps its id. A new one gets a fresh id on each attempt, until a
        // successful store sets FAddFlag to 2.
        if (isNew) h.checkbills_id = NewGUIDStr();
        h.checkbills_date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        h.warehouse_name = edt_WareHouseName->currentText();
        h.checkbills_remark = mmo_remark->toPlainText();
        // Taken once, so the head and all its lines carry the same time.
        const QString now = visitrow::NowText();
        h.create_time = now;
        h.update_time = now;
        h.create_user = RunConfig.NowDoctor_UserName;
        h.update_user = RunConfig.NowDoctor_UserName;
        h.institution_id = RunConfig.InstitutionId;

        // The editor can stay open after a failed attempt, so lines left from it must go or they
        // would be stored twice.
        FCheckBillsDetailListEntity->clear();
        const TBillsMemTable& t = *fdmtbl_inventory;
        // Counts stored lines, not sheet rows: if rows 0, 3 and 7 are kept, they are numbered 0, 1
        // and 2.
        int order = 0;
        for (int r = 0; r < t.Rows(); ++r) {
            if (!RowShown(r)) continue; // hidden: neither stored nor deleted
            const TDecimal num = t.Dec(r, QStringLiteral("item_num"));
            const TDecimal check = t.Dec(r, QStringLiteral("item_checknum"));
            // A line needs both a difference and the flag; the flag keeps out a row nobody
            // counted, even if its count differs from the book. When editing, a row that fails
            // loses its stored line: book 10, stored count 8, now corrected to 10, sends its
            // detail id to the delete list. In a new bill there is nothing stored to delete.
            if ((num - check).isZero() || t.Text(r, QStringLiteral("check_flag")) != QLatin1String("Y")) {
                if (!isNew) deleted << t.Text(r, QStringLiteral("checkbills_detail_id"));
                continue;
            }
            auto l = std::make_unique<Ttb_pss_checkbills_detailEntity>();
            auto s = [&](const char* f) { return t.Text(r, QString::fromLatin1(f)); };
            l->checkbills_detail_id = s("checkbills_detail_id");
            l->item_orderno = QString::number(order++);
            l->item_id = s("item_id");
            l->item_no = s("item_no");
            l->item_specification = s("item_specification");
            l->item_name = s("item_name");
            l->item_manufacture = s("item_manufacture");
            l->item_num = num;
            l->item_price = t.Dec(r, QStringLiteral("item_price"));
            l->item_unit = s("item_unit");
            l->item_cost = t.Dec(r, QStringLiteral("item_cost"));
            l->item_batchno = s("item_batchno");
            l->item_indate = s("item_indate");
            l->item_checknum = check;
            l->item_variance_num = t.Dec(r, QStringLiteral("item_variance_num"));
            l->supplier_id = s("supplier_id");
            l->supplier_name = s("supplier_name");
            l->item_pack_unit = s("item_pack_unit");
            l->item_preparation_unit = s("item_preparation_unit");
            // Both amounts are worked from the cost, not from item_price: the first for the book
            // quantity, the second for the difference.
            l->item_money = StockMoney(l->item_num, l->item_cost);
            l->item_variance_money = StockMoney(l->item_variance_num, l->item_cost);
            l->create_time = now;
            l->create_user = h.create_user;
            l->update_time = now;
            l->update_user = h.update_user;
            l->institution_id = RunConfig.InstitutionId;
            // Ownership moves to the list, which keeps the lines alive for the store call below.
            FCheckBillsDetailListEntity->push_back(std::move(l));
        }
    } catch (const std::exception& ex) {
        Logger()->Error(QStringLiteral("frmCheckBillsEdit.Save ") + QString::fromUtf8(ex.what()));
        return bsFailed;
    }
    const TBillsStoreResult r =
        FCheckBillsEditController->StoreCheckBill(h, *FCheckBillsDetailListEntity, isNew, deleted, status);
    // From here on the dialog edits the stored bill, so another save would update it rather than
    // create a second one. After any other result the flag, id and delete list stay as they were.
    if (r == bsStored) {
        FDeleteRecordList->clear();
        FAddFlag = 2;
        FNowCheckBillsId = h.checkbills_id;
    }
    return r;
}

// Runs the whole save: commit the open edit, check, store, report, then close. The commit comes
// first because both CheckInput and SaveBill read the table, not the open editor.
void TfrmCheckBillsEdit::saveAndSay(int status)
{
    cxgrdbtblvw_inventory->CommitOpenEdit();
    // The message boxes run their own event loop, during which the dialog can be destroyed; the
    // guarded pointer then turns null and no member is touched afterwards.
    QPointer<TfrmCheckBillsEdit> self(this);
    if (!CheckInput() || !self) return;
    const TBillsStoreResult r = SaveBill(status);
    // Tested before the status, so a bill audited in the meantime gets its own message instead of
    // the general failure text.
    if (r == bsAuditedMeanwhile) say(QStringLiteral("已审核单据不能修改！"));
    else if (status == 2) say(r == bsStored ? QStringLiteral("保存并审核成功！") : QStringLiteral("保存并审核失败！"));
    else say(r == bsStored ? QStringLiteral("保存成功！") : QStringLiteral("保存失败！"));
    if (!self) return;
    // A failed save-and-audit stored nothing: the counts stay open.
    if (r == bsFailed && status == 2) return;
    CloseForm();
}

// Status 1 is a plain save, 2 is save and audit; saveAndSay also picks its messages by it.
void TfrmCheckBillsEdit::btn_saveClick() { saveAndSay(1); }
void TfrmCheckBillsEdit::scGPButton1Click() { saveAndSay(2); }
