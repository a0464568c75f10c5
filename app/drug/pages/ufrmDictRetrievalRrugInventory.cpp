/*
 * Searches as the user types and hands one chosen row back to the caller. Each change of the
 * search box runs a statement whose rows are copied into TPickerRows, so the query can be closed
 * at once and the table works from memory. A click, the wheel, a double click or Enter copies the
 * current row into the js_ strings, which the caller reads after the dialog ends. The caller must
 * set dict_sqlstr before the first show, as that is when the first search runs.
 */
#include "ufrmDictRetrievalRrugInventory.h"

#include "CommUiStyle.h"
#include "uBillsEditController.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uVisitRow.h"

#include <QCoreApplication>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TPickerRows::TPickerRows(QObject* parent) : QAbstractTableModel(parent) {}

// One list drives the column count, headers, cell values and hidden flags. The constructor sets
// widths by position, 1 for the name and 3 for the manufacturer, so reordering entries means
// changing those too.
const QVector<TPickerRows::TColumn>& TPickerRows::Columns()
{
    static const QVector<TColumn> c = {
        {QStringLiteral("编码"), QStringLiteral("item_no"), false},
        {QStringLiteral("名称"), QStringLiteral("item_name"), false},
        {QStringLiteral("规格"), QStringLiteral("item_specification"), false},
        {QStringLiteral("生产厂家"), QStringLiteral("item_manufacture"), false},
        {QStringLiteral("供应商"), QStringLiteral("supplier_name"), false},
        {QStringLiteral("零售价(￥)"), QStringLiteral("item_price"), true},
        {QStringLiteral("成本价(￥)"), QStringLiteral("item_cost"), true},
        {QStringLiteral("批号"), QStringLiteral("item_batchno"), false},
        {QStringLiteral("有效期"), QStringLiteral("item_indate"), false},
        {QStringLiteral("库存数量"), QStringLiteral("item_num"), false},
        {QStringLiteral("出库单位"), QStringLiteral("item_unit"), false},
    };
    return c;
}

// Copies the whole result as text, between the reset calls that make attached views drop their old
// indexes. The field names come from the result itself, so a field without a column, such as
// inventory_id, can still be read through Text.
void TPickerRows::Load(TQuery& q)
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) m_fields << rec.fieldName(i);
    while (q.next()) {
        QVector<QString> row(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i) row[i] = visitrow::ColumnText(q.value(i));
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

// Leaves the field names in place; with no rows, Text returns an empty string for any of them.
void TPickerRows::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString TPickerRows::Text(int row, const QString& field) const
{
    // The first column of that name (the drug's before the stock row's).
    const int at = int(m_fields.indexOf(field));
    // An unknown field or a row out of range gives an empty string, so callers need no checks of
    // their own.
    if (row < 0 || row >= int(m_rows.size()) || at < 0) return {};
    return m_rows[size_t(row)][at];
}

// A valid parent has no children, as Qt expects of a flat table.
int TPickerRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int TPickerRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Columns().size()); }

// Formats for display only; Text still returns the full value that takeRow copies.
QVariant TPickerRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const TColumn& c = Columns()[index.column()];
    const QString v = Text(index.row(), c.field);
    // Quantities are shown without decimals, so "12.00" reads "12".
    if (c.field == QLatin1String("item_num")) return TDecimal::fromString(v).toString(0);
    if (c.field == QLatin1String("item_indate")) return v.left(10);
    return v;
}

// Only horizontal captions are given; the view hides its vertical header.
QVariant TPickerRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= Columns().size()) return {};
    return Columns()[section].caption;
}

// Builds the form and connects it, then gives the query its connection. No search runs here,
// because dict_sqlstr is still empty.
TfrmDictRetrievalRrugInventory::TfrmDictRetrievalRrugInventory(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmDictRetrievalRrugInventory"));
    SetHouseRole(this, "whiteForm");
    resize(960, 560);
    auto* title = new TTitleBar(QStringLiteral("pnlrzpnl2"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("常用字典查询"));
    btn_close = title->CloseButton();
    edt_js = new QLineEdit(this);
    edt_js->setObjectName(QStringLiteral("edt_js"));
    edt_js->setFixedHeight(37);
    edt_js->setAlignment(Qt::AlignCenter);
    fdqry_dict_diagnose_rows = new TPickerRows(this);
    cxgrdbtblvwTasks = new QTableView(this);
    cxgrdbtblvwTasks->setObjectName(QStringLiteral("cxgrdbtblvwTasks"));
    cxgrdbtblvwTasks->setModel(fdqry_dict_diagnose_rows);
    cxgrdbtblvwTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwTasks->verticalHeader()->hide();
    cxgrdbtblvwTasks->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvwTasks->horizontalHeader()->setStretchLastSection(true);
    cxgrdbtblvwTasks->setFont(HouseFont());
    for (int i = 0; i < TPickerRows::Columns().size(); ++i)
        cxgrdbtblvwTasks->setColumnHidden(i, TPickerRows::Columns()[i].hidden);
    cxgrdbtblvwTasks->setColumnWidth(1, 180);
    cxgrdbtblvwTasks->setColumnWidth(3, 150);
    lbl_info = new QLabel(QStringLiteral("查询提示：ESC键退出，上下光标选择，回车键确认"), this);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_info->setContentsMargins(12, 6, 12, 6);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addWidget(edt_js);
    lay->addWidget(cxgrdbtblvwTasks, 1);
    lay->addWidget(lbl_info);
    // Kept out of the layout so that it can float over the table; ShowLoadingWindow places it.
    pnl_waiting = new QFrame(this);
    pnl_waiting->setObjectName(QStringLiteral("pnl_waiting"));
    pnl_waiting->setFixedSize(300, 190);
    pnl_waiting->setStyleSheet(QStringLiteral("#pnl_waiting { background: white; border: 1px solid #8a8a8a; }"));
    lbl_wait = new QLabel(pnl_waiting);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    lbl_wait->setAlignment(Qt::AlignCenter);
    pnl_waiting->hide();
    StyleFormEdits(this);

    connect(btn_close, &QToolButton::clicked, this, [this] { done(mrCancel); });
    connect(edt_js, &QLineEdit::textChanged, this, &TfrmDictRetrievalRrugInventory::search);
    // A single click takes the row but leaves the dialog open, so the pick can still change.
    connect(cxgrdbtblvwTasks, &QAbstractItemView::clicked, this, [this] { takeRow(); });
    connect(cxgrdbtblvwTasks, &QAbstractItemView::doubleClicked, this, [this] {
        // An empty table must not close the dialog with mrOk, as there would be nothing picked.
        if (fdqry_dict_diagnose_rows->rowCount() == 0) return;
        takeRow();
        done(mrOk);
    });
    // Key presses arrive at the search box and the table itself, but wheel events arrive at the
    // table's viewport, so all three are watched.
    edt_js->installEventFilter(this);
    cxgrdbtblvwTasks->installEventFilter(this);
    cxgrdbtblvwTasks->viewport()->installEventFilter(this);

    IDataVisit* dv = DataVisit();
    if (dv) dv->SetLongConnection();
    // Without data access this is a default QSqlDatabase, which is not valid, so both kinds of
    // failure end in the log branch and the query gets no connection.
    const QSqlDatabase conn = dv ? dv->GetLongConnection() : QSqlDatabase();
    if (!conn.isValid() || !conn.isOpen())
        Logger()->ErrorFmt(QStringLiteral("TfrmDictRetrievalRrugInventory  创建数据库连接时发行错误，错误消息=%s"),
                           {conn.isValid() ? conn.lastError().text() : QStringLiteral("no database access")});
    else
        fdqry_dict_diagnose.SetConnection(conn);
}

void TfrmDictRetrievalRrugInventory::ShowLoadingWindow(const QString& Title, bool showflag)
{
    if (!showflag) {
        pnl_waiting->hide();
        return;
    }
    // Centred from the current size on each call, since the dialog may have been resized. At 960
    // by 560 the 300 by 190 panel goes to 330, 185.
    pnl_waiting->move((width() - pnl_waiting->width()) / 2, (height() - pnl_waiting->height()) / 2);
    lbl_wait->setGeometry(10, (pnl_waiting->height() - 30) / 2, pnl_waiting->width() - 20, 30);
    lbl_wait->setText(Title.trimmed().isEmpty() ? QStringLiteral("正在加载数据中，请稍候......") : Title);
    pnl_waiting->show();
    // Brings the panel in front of the table, which is its sibling.
    pnl_waiting->raise();
}

void TfrmDictRetrievalRrugInventory::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // The first search uses empty text and runs once; a later show keeps the rows and the search
    // text.
    if (!m_prepared) {
        m_prepared = true;
        search(QString());
    }
    edt_js->setFocus();
    ShowLoadingWindow(QString(), false);
}

// Replaces the rows with those matching text. The picked js_ values do not change here, only in
// takeRow and clearPick.
void TfrmDictRetrievalRrugInventory::search(const QString& text)
{
    QVariantList params;
    // Fills params along with the statement, so the values must be bound in the order given.
    const QString sql = TBillsEditController::InventoryPickerSearchSql(dict_sqlstr, text, params);
    TSqlParams bound;
    for (const QVariant& v : params) bound.append(v);
    // A statement that cannot run shows no rows.
    if (!DataVisit()->ShowQuery(&fdqry_dict_diagnose, sql, bound)) {
        fdqry_dict_diagnose_rows->Clear();
        return;
    }
    fdqry_dict_diagnose_rows->Load(fdqry_dict_diagnose);
    fdqry_dict_diagnose.Close();
    // Makes the first row current, so that Enter in the table takes it without moving the
    // selection first.
    if (fdqry_dict_diagnose_rows->rowCount() > 0)
        cxgrdbtblvwTasks->setCurrentIndex(fdqry_dict_diagnose_rows->index(0, 0));
}

// Copies the current row into the js_ strings. With no rows or no current row it returns early and
// keeps the earlier pick.
void TfrmDictRetrievalRrugInventory::takeRow()
{
    const int r = cxgrdbtblvwTasks->currentIndex().row();
    if (fdqry_dict_diagnose_rows->rowCount() == 0 || r < 0) return;
    const TPickerRows& m = *fdqry_dict_diagnose_rows;
    js_code = m.Text(r, QStringLiteral("drug_code")).trimmed();
    js_name = m.Text(r, QStringLiteral("drug_name")).trimmed();
    js_inventoryId = m.Text(r, QStringLiteral("inventory_id")).trimmed();
    js_unit = m.Text(r, QStringLiteral("item_unit")).trimmed();
    js_id = m.Text(r, QStringLiteral("drug_id")).trimmed();
}

// Needed on Escape because a click or the wheel may already have taken a row, and the caller
// judges by js_inventoryId whether something was picked.
void TfrmDictRetrievalRrugInventory::clearPick()
{
    js_code.clear();
    js_name.clear();
    js_inventoryId.clear();
    js_unit.clear();
    js_id.clear();
}

// Gives the search box and the table their keyboard control. Returning true stops a key here,
// while false lets the widget handle it as usual.
bool TfrmDictRetrievalRrugInventory::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched == cxgrdbtblvwTasks->viewport()) {
        // The wheel moves on and takes the row it leaves focused.
        QMetaObject::invokeMethod(this, [this] { takeRow(); }, Qt::QueuedConnection);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return TBorderlessDialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (watched == edt_js) {
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter in the search box only moves to the table; a second Enter there confirms the
            // row.
            cxgrdbtblvwTasks->setFocus();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            cxgrdbtblvwTasks->setFocus();
            // sendEvent delivers at once, so an event on the stack is enough. It passes through
            // this filter again as a key for the table, reaches the default case and moves the
            // selection, from row 0 to row 1 right after a search.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(cxgrdbtblvwTasks, &down);
            return true;
        }
        case Qt::Key_Escape:
            clearPick();
            done(mrCancel);
            return true;
        default:
            return false;
        }
    }
    if (watched == cxgrdbtblvwTasks) {
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The row is taken before done, because the caller reads the js_ strings once the
            // dialog has ended.
            takeRow();
            done(mrOk);
            return true;
        case Qt::Key_Escape:
            clearPick();
            done(mrCancel);
            return true;
        default:
            return false;
        }
    }
    return TBorderlessDialog::eventFilter(watched, event);
}
