/*
 * Shows the stock balance in a grid and prints it. init runs the query, TInventoryRows copies its
 * rows into memory, TInventoryFilter narrows them by the switches and the find text, and
 * TBalanceDelegate paints the result with warning colours. Switches and find text work on the
 * copied rows, so they cost no new query. Printing reads the filter model too, so the report holds
 * the rows the grid holds. The tables kShown and kHidden fix the column order that the models, the
 * painter and the report share.
 */
#include "ufrmInventory.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uDecimal.h"
#include "uFormBase.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "reportPreview.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace inventorybalance {

namespace {

// A count as read from the grid: trimmed, 0 when it is not a number.
TDecimal count(const QString& text)
{
    bool ok = false;
    const TDecimal d = TDecimal::fromString(text.trimmed(), &ok);
    return ok ? d : TDecimal();
}

} // namespace

// The shortest decimal form: 3, 2.5, -0.25.
QString shortest(const TDecimal& d)
{
    // Stripping zeros relies on the decimal point being there: 100.0000 becomes 100. and the loop
    // stops at the point, while a bare 100 would shrink to 1. The point goes next, and a negative
    // zero is turned into plain 0.
    QString s = d.toString(); // four places
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s == QLatin1String("-0") || s.isEmpty() ? QStringLiteral("0") : s;
}

namespace {

// Rounds to a whole number: raw() is scaled by TDecimal::Scale, so dividing by it gives the
// integer. Null or text that is no number counts as 0.
long long whole(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return 0;
    bool ok = false;
    const TDecimal d = TDecimal::fromVariant(v, &ok);
    return ok ? d.rounded(0).raw() / TDecimal::Scale : 0;
}

} // namespace

QString BalanceText(const QString& P, const QString& U, const QString& Q, const QString& V)
{
    // The later assignments override the earlier ones, so their order matters. 3 盒 and 5 片 give
    // 3盒5片; with Q at 0 it is 3盒, with P at 0 it is 5片. When both are 0 the last test wins and
    // gives 0片. Equal counts in the same unit are shown once, 7盒 and not 7盒7盒.
    const TDecimal p = count(P), q = count(Q);
    const QString u = U.trimmed(), v = V.trimmed();
    QString text = shortest(p) + u + shortest(q) + v;
    if (u == v && p == q) text = shortest(p) + u;
    if (q.isZero()) text = shortest(p) + u;
    if (p.isZero()) text = shortest(q) + v;
    return text;
}

bool IndateWarning(const QVariant& indate_days, const QVariant& item_warning_days)
{
    // Equality counts as a warning, and so do negative days: with 30 warning days, 30 days left
    // warns and 31 does not. Two missing values compare as 0 with 0 and therefore warn.
    return whole(indate_days) <= whole(item_warning_days);
}

bool NumWarning(const QVariant& pack_num, const QVariant& item_warning_num)
{
    // Strict, unlike the expiry rule: 10 packs against a warning quantity of 10 give no warning, 9
    // do.
    return whole(item_warning_num) > whole(pack_num);
}

} // namespace inventorybalance

namespace {

using namespace inventorybalance;

// The grid's columns: caption and column of the balance; the hidden ones
// follow.
const struct {
    const char* caption;
    const char* column;
} kShown[] = {{"名称", "item_name"},           {"规格", "item_specification"}, {"生产厂家", "item_manufacture"},
              {"供应商", "supplier_name"},      {"批号", "item_batchno"},        {"有效期", "item_indate"},
              {"库存预警量", "item_warning_num"}, {"剩余数量", "item_balance"}};
constexpr int kShownCount = int(std::size(kShown));
// Not shown, but needed on each row: BalanceText reads the two counts and their units, and the
// warning rules read the pack count and the two day values.
const char* const kHidden[] = {"pack_num",       "indate_days",    "item_warning_days",
                               "item_pack_unit", "preparation_num", "item_preparation_unit"};

// Positions in kShown, counted from 0. Reordering kShown means changing these too, because the
// painter, data() and FilteredDataSet pick out the expiry and balance cells by number.
enum Col { cIndate = 5, cWarningNum = 6, cBalance = 7 };

// Gives -1 for a name in neither table, so a name passed here must stand in kShown or kHidden.
int columnOf(const char* name) { return TfrmInventory::Columns().indexOf(QLatin1String(name)); }

// Works on the row model and on the filter model alike, as both share the column order; the row
// number must belong to the model that is passed.
QVariant raw(const QAbstractItemModel* m, int row, const char* column)
{
    return m->index(row, columnOf(column)).data(Qt::UserRole);
}

QString shownText(const QString& column, const QVariant& v)
{
    if (v.isNull()) return {};
    if (column == QLatin1String("item_indate")) {
        const QDate d = v.toDate();
        // An invalid date and the one fixed day compared here both show as blank; UserRole still
        // gives the value as read.
        return d.isValid() && d != QDate(1899, 12, 30) ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    if (column == QLatin1String("item_warning_num")) {
        bool ok = false;
        const TDecimal d = TDecimal::fromVariant(v, &ok);
        // A threshold read as 10.0000 is shown as 10. A value that is no number falls through to
        // its plain text.
        if (ok) return shortest(d);
    }
    return v.toString();
}

// Plain cells: grey on the focused row, white elsewhere, grey text. The
// expiry and balance cells: red with white text while in warning.
class TBalanceDelegate : public QStyledItemDelegate {
public:
    TBalanceDelegate(QTableView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Draws the cell entirely by itself without calling the base class, so the style's own
    // selection and hover looks do not appear.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QAbstractItemModel* m = index.model();
        const int row = index.row();
        const bool focused = m_view->currentIndex().isValid() && m_view->currentIndex().row() == row;
        QColor back = focused ? QColor(240, 240, 240) : QColor(Qt::white);
        QColor text(102, 102, 102);
        const bool warningCell = index.column() == cIndate || index.column() == cBalance;
        // The warning cells replace the row colour in both cases, so without a warning they stay
        // white even on the focused row.
        if (warningCell) {
            const bool warn = index.column() == cIndate
                                  ? IndateWarning(raw(m, row, "indate_days"), raw(m, row, "item_warning_days"))
                                  : NumWarning(raw(m, row, "pack_num"), raw(m, row, "item_warning_num"));
            back = warn ? QColor(247, 157, 157) : QColor(Qt::white);
            text = warn ? QColor(Qt::white) : QColor(102, 102, 102);
        }
        // Pen and font are restored afterwards, because the view uses the same painter for other
        // cells.
        p->save();
        p->fillRect(option.rect, back);
        p->setPen(text);
        p->setFont(option.font);
        p->drawText(option.rect.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, option.rect.width() - 10));
        p->restore();
    }

private:
    // Not owned. The view is the delegate's parent and deletes it.
    QTableView* m_view;
};

// The configured path goes first, the folder of the executable is the fallback. The result ends in
// a separator, so TemplateFile can append a relative path directly.
QString programFolder()
{
    QString p = RunConfig.appPath;
    if (p.isEmpty()) p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\'))) p += QLatin1Char('/');
    return p;
}

// The report engine's preview: the prepared pages with 打印 and 关闭.
class TfrmInventoryPreview : public TBorderlessDialog {
public:
    // Created without a parent, so the caller has to delete it. Printing is passed in as a
    // callback, and the callback does not close the window, so the user can print and go on
    // looking.
    TfrmInventoryPreview(const report::TPreparedReport& pages, std::function<void()> print)
    {
        setObjectName(QStringLiteral("frmInventoryPreview"));
        SetHouseRole(this, "whiteForm");
        resize(900, 800);
        auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
        title->Title()->setText(QStringLiteral("打印预览"));
        auto* preview = new report::TReportPreview(this);
        preview->setObjectName(QStringLiteral("frxPreview1"));
        preview->SetReport(pages);
        auto* bottom = new QFrame(this);
        bottom->setFixedHeight(46);
        auto* printButton = new QPushButton(QStringLiteral("打印"), bottom);
        printButton->setObjectName(QStringLiteral("btn_print"));
        auto* exitButton = new QPushButton(QStringLiteral("关闭"), bottom);
        exitButton->setObjectName(QStringLiteral("btn_exit"));
        auto* bl = new QHBoxLayout(bottom);
        bl->setContentsMargins(10, 8, 10, 8);
        bl->addStretch(1);
        for (QPushButton* b : {printButton, exitButton}) {
            SetHouseRole(b, "button");
            b->setFixedSize(90, 30);
            b->setFont(HouseFont());
            bl->addWidget(b);
        }
        bl->addStretch(1);
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        lay->addWidget(title);
        lay->addWidget(preview, 1);
        lay->addWidget(bottom);
        connect(title->CloseButton(), &QToolButton::clicked, this, &TBorderlessDialog::CloseForm);
        connect(exitButton, &QPushButton::clicked, this, &TBorderlessDialog::CloseForm);
        OnGuardedClick(printButton, this, std::move(print));
    }
};

} // namespace

void TInventoryRows::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TInventoryRows::Load(TQuery& q)
{
    // Views and the filter model must not read rows between the two reset calls; at the end of the
    // reset the filter is applied to the new rows.
    beginResetModel();
    m_rows.clear();
    const QStringList& columns = TfrmInventory::Columns();
    const QSqlRecord rec = q.record();
    std::vector<int> at;
    // Positions are looked up once by name, so the column order of the query does not matter. A
    // column the query lacks gets -1 and is stored as null below, which keeps the values aligned
    // with Columns().
    for (const QString& c : columns) at.push_back(rec.indexOf(c));
    // The test also keeps a negative count from turning into a huge size_t.
    if (q.RecordCount() > 0) m_rows.reserve(size_t(q.RecordCount()));
    while (q.next()) {
        TRow r;
        r.values.reserve(columns.size());
        for (int i : at) r.values << (i >= 0 ? q.value(i) : QVariant());
        auto text = [&](const char* c) { return r.values[columnOf(c)].toString(); };
        // Built once per load, not at each paint; data() returns this text for the balance column.
        r.balance = BalanceText(text("pack_num"), text("item_pack_unit"), text("preparation_num"),
                                text("item_preparation_unit"));
        m_rows.push_back(std::move(r));
    }
    endResetModel();
}

int TInventoryRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(TfrmInventory::Columns().size());
}

QVariant TInventoryRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const TRow& r = m_rows[size_t(index.row())];
    // The value as read, for the warning rules and the report. It is answered before the display
    // text so that formatting never reaches a comparison.
    if (role == Qt::UserRole) return r.values.value(index.column());
    if (role != Qt::DisplayRole) return {};
    if (index.column() == cBalance) return r.balance;
    return shownText(TfrmInventory::Columns().at(index.column()), r.values.value(index.column()));
}

QVariant TInventoryRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Shown columns have a caption; the hidden ones answer with their field name.
    if (section >= 0 && section < kShownCount) return QString::fromUtf8(kShown[section].caption);
    return TfrmInventory::Columns().value(section);
}

void TInventoryFilter::SetSwitches(bool itemIndate, bool warningNum)
{
    // Both switches are stored before the filter is run again, so one change causes one pass over
    // the rows.
    m_indate = itemIndate;
    m_num = warningNum;
    invalidateFilter();
}

void TInventoryFilter::SetFindText(const QString& text)
{
    // Trimmed, so a find text of blanks filters nothing.
    m_find = text.trimmed();
    invalidateFilter();
}

// The conditions add up: a row has to pass each switch that is on and also match the find text, if
// there is one.
bool TInventoryFilter::filterAcceptsRow(int row, const QModelIndex&) const
{
    const QAbstractItemModel* m = sourceModel();
    if (m_indate && !IndateWarning(raw(m, row, "indate_days"), raw(m, row, "item_warning_days"))) return false;
    if (m_num) {
        // pack_num < item_warning_num on the loaded values.
        const TDecimal packs = TDecimal::fromVariant(raw(m, row, "pack_num"));
        const TDecimal warning = TDecimal::fromVariant(raw(m, row, "item_warning_num"));
        // Compared without rounding, whereas the cell colour uses NumWarning: 9.6 packs against 10
        // pass here, while NumWarning works with 10 and 10.
        if (!(packs < warning)) return false;
    }
    if (!m_find.isEmpty()) {
        // Searches the text as displayed in the shown columns, so the date format and the composed
        // balance can be found, but hidden columns cannot.
        for (int c = 0; c < kShownCount; ++c)
            if (m->index(row, c).data().toString().contains(m_find, Qt::CaseInsensitive)) return true;
        return false;
    }
    return true;
}

const QStringList& TfrmInventory::Columns()
{
    // Built on first use and then kept. Shown columns come first, so an index below kShownCount
    // means a visible column.
    static const QStringList columns = [] {
        QStringList c;
        for (const auto& s : kShown) c << QString::fromLatin1(s.column);
        for (const char* h : kHidden) c << QString::fromLatin1(h);
        return c;
    }();
    return columns;
}

TfrmInventory::TfrmInventory(QWidget* parent)
    : QWidget(parent)
    , FInventoryMgrController(new TInventoryMgrController)
{
    setObjectName(QStringLiteral("frmInventory"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);

    sw_ItemIndate = new QCheckBox(QStringLiteral("有效期预警"), this);
    sw_ItemIndate->setObjectName(QStringLiteral("sw_ItemIndate"));
    sw_WarningNum = new QCheckBox(QStringLiteral("库存预警"), this);
    sw_WarningNum->setObjectName(QStringLiteral("sw_WarningNum"));
    btn_query = new QPushButton(QStringLiteral("查询"), this);
    btn_query->setObjectName(QStringLiteral("btn_query"));
    // Hidden, yet still connected to init below.
    btn_query->hide();
    btn_print = new QPushButton(QStringLiteral("打印"), this);
    btn_print->setObjectName(QStringLiteral("btn_print"));
    auto* bar = new QHBoxLayout;
    bar->setSpacing(20);
    for (QCheckBox* s : {sw_ItemIndate, sw_WarningNum}) {
        s->setFont(HouseFont());
        bar->addWidget(s);
    }
    bar->addStretch(1);
    for (QPushButton* b : {btn_query, btn_print}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }

    fdqry_inventory_view = new TInventoryRows(this);
    fdqry_inventory_filter = new TInventoryFilter(this);
    fdqry_inventory_filter->setSourceModel(fdqry_inventory_view);
    cxgrdbtblvw_inventory = NewListGrid(this, fdqry_inventory_filter);
    cxgrdbtblvw_inventory->setObjectName(QStringLiteral("cxgrdbtblvw_inventory"));
    // The view does not take ownership of a delegate, so it is also given as the delegate's
    // parent.
    cxgrdbtblvw_inventory->setItemDelegate(new TBalanceDelegate(cxgrdbtblvw_inventory));
    layoutColumns();
    // The delegate greys the whole focused row, so a change of row has to repaint the viewport;
    // otherwise cells of the old row could stay grey. The connection belongs to the present
    // selection model and would be lost if the grid got another model.
    connect(cxgrdbtblvw_inventory->selectionModel(), &QItemSelectionModel::currentRowChanged,
            cxgrdbtblvw_inventory->viewport(), qOverload<>(&QWidget::update));

    FindPanel = new QLineEdit(this);
    FindPanel->setObjectName(QStringLiteral("FindPanel"));
    FindPanel->setPlaceholderText(QStringLiteral("输入要查找的内容"));
    FindPanel->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("查找"), this);
    findLabel->setFont(HouseFont());
    auto* find = new QHBoxLayout;
    find->addWidget(findLabel);
    find->addWidget(FindPanel, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdbtblvw_inventory, 1);
    root->addLayout(find);
    StyleFormAll(this);

    connect(sw_ItemIndate, &QCheckBox::toggled, this, &TfrmInventory::sw_ItemIndateChangeState);
    connect(sw_WarningNum, &QCheckBox::toggled, this, &TfrmInventory::sw_ItemIndateChangeState);
    connect(FindPanel, &QLineEdit::textChanged, fdqry_inventory_filter, &TInventoryFilter::SetFindText);
    connect(btn_query, &QPushButton::clicked, this, &TfrmInventory::init);
    OnGuardedClick(btn_print, this, [this] { btn_printClick(); });

    // The balance runs on the display connection.
    IDataVisit* dv = DataVisit();
    if (dv) dv->SetLongConnection();
    const QSqlDatabase conn = dv ? dv->GetLongConnection() : QSqlDatabase();
    // Having no connection does not stop the page from being built: the error is logged and the
    // query is left without a connection.
    if (!conn.isValid() || !conn.isOpen())
        Logger()->ErrorFmt(QStringLiteral("TfrmInventory  创建数据库连接时发行错误，错误消息=%s"),
                           {conn.isValid() ? conn.lastError().text() : QStringLiteral("no database access")});
    else
        fdqry_inventory.SetConnection(conn);
}

// The controller is a plain pointer without a parent, so it is deleted here.
TfrmInventory::~TfrmInventory() { delete FInventoryMgrController; }

void TfrmInventory::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Loads on the first show; showing the page again keeps the rows it has. The flag is set
    // before init so that a show event arriving during the load starts no second one.
    if (m_shown) return;
    m_shown = true;
    init();
}

// Called at construction and again after each load, so the layout does not depend on the header
// keeping it through a model reset. The widths follow the order of kShown; a column added there
// without a width here would get 0.
void TfrmInventory::layoutColumns()
{
    for (int c = kShownCount; c < Columns().size(); ++c) cxgrdbtblvw_inventory->setColumnHidden(c, true);
    const int widths[kShownCount] = {180, 110, 200, 160, 110, 100, 90, 120};
    for (int c = 0; c < kShownCount; ++c) cxgrdbtblvw_inventory->setColumnWidth(c, widths[c]);
}

void TfrmInventory::init()
{
    FInventoryMgrController->QueryInventoryList(sw_ItemIndate->isChecked(), sw_WarningNum->isChecked(),
                                                &fdqry_inventory);
    // The rows in one reset (the grid shows what the query then holds).
    if (fdqry_inventory.Active())
        fdqry_inventory_view->Load(fdqry_inventory);
    else
        fdqry_inventory_view->Clear(); // the controller logged why
    // Possible at this point because Load has copied the values; the grid does not read from the
    // query.
    fdqry_inventory.Close();
    layoutColumns();
}

// Serves both switches, so it reads both states whichever of them was toggled.
void TfrmInventory::sw_ItemIndateChangeState()
{
    // The filter works on the loaded rows and stays when init reloads them.
    fdqry_inventory_filter->SetSwitches(sw_ItemIndate->isChecked(), sw_WarningNum->isChecked());
}

report::TReportDataSet TfrmInventory::FilteredDataSet() const
{
    report::TReportDataSet set;
    set.name = QStringLiteral("frxDBDataset1");
    set.columns = Columns();
    // Going through the filter model gives the report the grid's rows in the grid's order.
    for (int r = 0; r < fdqry_inventory_filter->rowCount(); ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < set.columns.size(); ++c) {
            const QModelIndex i = fdqry_inventory_filter->index(r, c);
            // The balance as the grid shows it; the others as loaded.
            row << (c == cBalance ? QVariant(i.data().toString()) : i.data(Qt::UserRole));
        }
        set.rows << row;
    }
    return set;
}

QString TfrmInventory::TemplateFile() const { return programFolder() + QStringLiteral("reports/Inventory.xml"); }

void TfrmInventory::btn_printClick()
{
    // The template and the data set must be in place before PrepareReport, which builds the pages
    // that preview and printer use.
    frxReport1.Clear();
    frxReport1.LoadFromFile(TemplateFile());
    frxReport1.SetDataSet(FilteredDataSet());
    frxReport1.PrepareReport();
    // Errors are logged and the method goes on; if no pages came out, printPrepared returns
    // without printing.
    if (!frxReport1.Errors().isEmpty())
        Logger()->Error(QStringLiteral("TfrmInventory.btn_printClick ") + frxReport1.Errors().join(QStringLiteral("; ")));
    // Just the value n skips the preview; other values, an empty one included, open it.
    if (RunConfig.IsPreview.trimmed() == QLatin1String("n")) {
        printPrepared();
        return;
    }
    // The page can be destroyed while the preview is open, so the callback tests the pointer
    // before it prints. No member is used after ExecModal for the same reason.
    QPointer<TfrmInventory> self(this);
    auto* preview = new TfrmInventoryPreview(frxReport1.Prepared(), [self] {
        if (self) self->printPrepared();
    });
    // The dialog may already be gone when ExecModal returns; the guard prevents deleting it twice.
    QPointer<QDialog> guard(preview);
    ExecModal(preview);
    if (guard) guard->deleteLater();
}

void TfrmInventory::printPrepared()
{
    if (frxReport1.Prepared().isEmpty()) return;
    // Kept in a member so that the outcome can be read after the call.
    LastPrint = report::PrintReport(frxReport1.Prepared(), RunConfig.PrintName, RunConfig.PrintNum);
    if (!LastPrint.ok) {
        Logger()->Error(QStringLiteral("TfrmInventory.btn_printClick %1").arg(LastPrint.error));
        ShowMsgBox(QStringLiteral("打印失败！"), QStringLiteral("提示"), mbOk, miError);
        return;
    }
    // A print that went to a printer ends here without a message. From here on the list was saved
    // as a PDF; the log gets the path in each case, the user just when tellUser is set.
    if (!LastPrint.target.toPdf) return;
    Logger()->Info(QStringLiteral("TfrmInventory.btn_printClick 库存清单已保存为PDF文件：%1").arg(LastPrint.target.pdfFile));
    if (!LastPrint.target.tellUser) return;
    const QString file = QDir::toNativeSeparators(LastPrint.target.pdfFile);
    const QString name = RunConfig.PrintName.trimmed();
    ShowMsgBox(name.isEmpty() ? QStringLiteral("没有可用的打印机，库存清单已保存为PDF文件：\n%1").arg(file)
                              : QStringLiteral("没有找到打印机“%1”，库存清单已保存为PDF文件：\n%2").arg(name, file),
               QStringLiteral("提示"), mbOk, miInfo);
}
