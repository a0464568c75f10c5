/*
 * Shows a date range of stock-in, stock-out or stock-take bills in a filterable grid and lets the
 * user add, change, audit, delete or view one. One class serves the three kinds: textOf supplies
 * the wording and column names that differ, and m_kind picks the controller call. A query copies
 * its rows into TBillsRows, the proxy filters them for the grid, and a click stores the id and
 * status of the bill in FNowSelectBillsId and FNowCheckStatus, which the buttons then work on.
 * Adding, changing, auditing and deleting end in a fresh query, so that the grid follows the
 * database and the selection starts empty again.
 */
#include "ufrmBillsList.h"

#include "CommUiStyle.h"
#include "PssCommFun.h"
#include "uDbConnection.h"
#include "uFormBase.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uVisitRow.h"
#include "ufrmBillsView.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The opener is shared by the three pages. Being a local static, it is constructed on first use,
// so SetEditorOpener can be called at any point of the start-up; the reference lets it replace the
// stored function.
TfrmBillsList::TEditorOpener& editorOpener()
{
    static TfrmBillsList::TEditorOpener o;
    return o;
}

// One grid column. The position in TPageText::columns is also the column number in the model and
// in the grid, so the order of the entries is the order on screen.
struct TColumn {
    const char* caption;
    // Field name looked up in the query's record; a name the record lacks gives blank cells, not
    // an error.
    const char* column;
    // Hidden in the grid alone: the text is still loaded into the model, and the find panel still
    // matches it.
    bool hidden;
};

// What differs between the three pages.
struct TPageText {
    const char* objectName;
    const char* typeBox;          // none on the stock-take page
    // The first entry is the one selected at start. TypeList turns the chosen text into a code
    // through GetBillsTypeCode, so these texts have to stay the ones that function knows.
    QStringList typeNames;
    // Quoted, comma-separated codes, the same form TypeList builds for a single type, used when
    // the chosen text has no code of its own.
    const char* allTypes;
    const char* dateLabel;
    const char* addCaption;
    const char* editNone;
    const char* deleteNone;
    const char* deleteQuestion;
    // Longest remark in characters that is shown uncut.
    int remarkLength;
    std::vector<TColumn> columns;
    // The id goes into the rows under Qt::UserRole and is not a visible column; the bill number on
    // screen is a different field.
    const char* idColumn;
    const char* statusColumn;
    const char* remarkColumn;
};

// Each table is built once on the first call and lives until the program ends, so callers may keep
// the reference. The pointers inside refer to string literals and need no freeing.
const TPageText& textOf(TfrmBillsList::Kind k)
{
    static const TPageText in{"frmInBills", "cbb_in_type",
                              {QStringLiteral("全部"), QStringLiteral("采购入库"), QStringLiteral("盘盈入库"),
                               QStringLiteral("其他入库")},
                              "'1','2','3'", "入库日期", "新增入库", "请选择入库单！", "请选择要删除的单据！",
                              "确定要删除该单据？", 23,
                              {{"入库单号", "bills_no", false}, {"入库日期", "bills_date", false},
                               {"入库类型", "bills_type", false}, {"供应商", "supplier_name", false},
                               {"制单人", "create_user", false}, {"状态", "bills_check_status", false},
                               {"备注", "bills_remark", false}},
                              "bills_id", "bills_check_status", "bills_remark"};
    static const TPageText out{"frmOutBills", "cbb_out_type",
                               {QStringLiteral("全部"), QStringLiteral("销售出库"), QStringLiteral("退货出库"),
                                QStringLiteral("盘亏出库"), QStringLiteral("其他出库")},
                               "'4','5','6','7'", "出库日期", "新增出库", "请选择出库单！", "请选择删除的记录！",
                               "确定要删除该单据？", 23,
                               {{"出库单号", "bills_no", false}, {"出库日期", "bills_date", false},
                                {"出库类型", "bills_type", false}, {"供应商", "supplier_name", true},
                                {"制单人", "create_user", false}, {"状态", "bills_check_status", false},
                                {"备注", "bills_remark", false}},
                               "bills_id", "bills_check_status", "bills_remark"};
    static const TPageText check{"frmCheckBills", nullptr, {}, "", "盘点日期", "新增盘点", "请选择盘点单！",
                                 "请选择要删除的记录！", "确定要删除该盘点单？", 47,
                                 {{"盘点单号", "checkbills_no", false}, {"盘点日期", "checkbills_date", false},
                                  {"制单人", "create_user", false}, {"状态", "checkbills_check_status", false},
                                  {"备注", "checkbills_remark", false}},
                                 "checkbills_id", "checkbills_check_status", "checkbills_remark"};
    return k == TfrmBillsList::InBills ? in : k == TfrmBillsList::OutBills ? out : check;
}

void say(const QString& text) { ShowMsgBox(text, kCaption, mbOk, miInfo); }

// Turns a raw status into a number: " 2 " gives 2, while a blank or non-numeric text gives 0,
// which is neither the unaudited 1 nor the audited 2.
int statusNumber(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Null gives an empty cell, a valid date gives a form like 2024-03-05, and a value Qt cannot read
// as a date is shown as its own text, so the user still sees what is stored.
QString dateText(const QVariant& v)
{
    if (v.isNull()) return {};
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
}

} // namespace

// The swap has to happen between the two reset calls: they make the proxy and the grid drop every
// index into the old rows, which would otherwise point at other bills or past the end.
void TBillsRows::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QVariant TBillsRows::data(const QModelIndex& index, int role) const
{
    // Guards the row alone; a column beyond the stored texts is caught by value(), which returns
    // an empty string.
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const TRow& r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole) return r.texts.value(index.column());
    // Id and status hang on column 0, so a reader holding another cell of the row must first go to
    // column 0, as gridCellClick does.
    if (index.column() == 0 && role == Qt::UserRole) return r.id;
    if (index.column() == 0 && role == Qt::UserRole + 1) return r.status;
    return {};
}

QVariant TBillsRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TfrmBillsList::SetEditorOpener(TEditorOpener opener) { editorOpener() = std::move(opener); }

// Builds the widgets, the model chain and the signals but runs no query; the first one waits for
// showEvent. The page stays usable as a widget even when no database connection is available, in
// which case the failure is logged.
TfrmBillsList::TfrmBillsList(Kind kind, QWidget* parent)
    : QWidget(parent)
    , FInventoryMgrController(new TInventoryMgrController)
    , cbb_type(nullptr)
    , m_kind(kind)
{
    const TPageText& t = textOf(kind);
    setObjectName(QString::fromLatin1(t.objectName));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    // Without a type box cbb_type stays null, and TypeList tests for that.
    if (t.typeBox) {
        cbb_type = new QComboBox(this);
        cbb_type->setObjectName(QString::fromLatin1(t.typeBox));
        cbb_type->addItems(t.typeNames);
        cbb_type->setCurrentIndex(0);
        cbb_type->setMinimumWidth(110);
        auto* typeLabel = new QLabel(kind == InBills ? QStringLiteral("入库类型") : QStringLiteral("出库类型"), this);
        typeLabel->setFont(HouseFont());
        bar->addWidget(typeLabel);
        bar->addWidget(cbb_type);
        bar->addSpacing(10);
    }
    // Both ends start at today, so the first query covers the current day alone.
    dte_sdate = new QDateEdit(QDate::currentDate(), this);
    dte_sdate->setObjectName(QStringLiteral("dte_sdate"));
    dte_edate = new QDateEdit(QDate::currentDate(), this);
    dte_edate->setObjectName(QStringLiteral("dte_edate"));
    auto* dateLabel = new QLabel(QString::fromUtf8(t.dateLabel), this);
    auto* toLabel = new QLabel(QStringLiteral("至"), this);
    for (QLabel* l : {dateLabel, toLabel}) l->setFont(HouseFont());
    bar->addWidget(dateLabel);
    for (QDateEdit* d : {dte_sdate, dte_edate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setMinimumWidth(120);
    }
    bar->addWidget(dte_sdate);
    bar->addWidget(toLabel);
    bar->addWidget(dte_edate);
    bar->addSpacing(20);
    btn_query = new QPushButton(QStringLiteral("查询"), this);
    btn_query->setObjectName(QStringLiteral("btn_query"));
    btn_add = new QPushButton(QString::fromUtf8(t.addCaption), this);
    btn_add->setObjectName(QStringLiteral("btn_add"));
    btn_edit = new QPushButton(QStringLiteral("修改"), this);
    btn_edit->setObjectName(QStringLiteral("btn_edit"));
    btn_check = new QPushButton(QStringLiteral("审核"), this);
    btn_check->setObjectName(QStringLiteral("btn_check"));
    btn_delete = new QPushButton(QStringLiteral("删除"), this);
    btn_delete->setObjectName(QStringLiteral("btn_delete"));
    for (QPushButton* b : {btn_query, btn_add, btn_edit, btn_check, btn_delete}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }
    bar->addStretch(1);

    QStringList headers;
    for (const TColumn& c : t.columns) headers << QString::fromUtf8(c.caption);
    // Source rows, then proxy, then grid: indexes coming from the grid belong to the proxy, not to
    // TBillsRows.
    fdqry_list_view = new TBillsRows(headers, this);
    fdqry_list_filter = new QSortFilterProxyModel(this);
    fdqry_list_filter->setSourceModel(fdqry_list_view);
    // Column -1 makes the proxy search all columns, and it compares the texts as displayed. Typing
    // 审核 therefore matches both 未审核 and 已审核, and a remark is found by its shortened text, not by
    // the part that was cut off.
    fdqry_list_filter->setFilterKeyColumn(-1);
    fdqry_list_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    cxgrdbtblvw_list = NewListGrid(this, fdqry_list_filter);
    cxgrdbtblvw_list->setObjectName(QStringLiteral("cxgrdbtblvw_list"));
    layoutColumns();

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
    root->addWidget(cxgrdbtblvw_list, 1);
    root->addLayout(find);
    StyleFormAll(this);

    connect(btn_query, &QPushButton::clicked, this, &TfrmBillsList::btn_queryClick);
    OnGuardedClick(btn_add, this, [this] { btn_addClick(); });
    OnGuardedClick(btn_edit, this, [this] { btn_editClick(); });
    OnGuardedClick(btn_check, this, [this] { btn_checkClick(); });
    OnGuardedClick(btn_delete, this, [this] { btn_deleteClick(); });
    connect(cxgrdbtblvw_list, &QTableView::clicked, this, &TfrmBillsList::gridCellClick);
    connect(cxgrdbtblvw_list, &QTableView::doubleClicked, this, [this] { gridDblClick(); });
    // Every filter of the grid clears the selection.
    connect(FindPanel, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A fixed string takes characters such as * or . literally, and an empty one lets all rows
        // through. The selection goes with it, since the chosen bill may just have been filtered
        // out and the buttons would still act on it.
        fdqry_list_filter->setFilterFixedString(text.trimmed());
        clearSelection();
    });

    // The long connection is requested before it is fetched. A missing data access object ends in
    // the same branch as a closed connection, through an invalid QSqlDatabase.
    IDataVisit* dv = DataVisit();
    if (dv) dv->SetLongConnection();
    const QSqlDatabase conn = dv ? dv->GetLongConnection() : QSqlDatabase();
    if (!conn.isValid() || !conn.isOpen())
        Logger()->ErrorFmt(QStringLiteral("%1  创建数据库连接时发行错误，错误消息=%s").arg(metaObject()->className()),
                           {conn.isValid() ? conn.lastError().text() : QStringLiteral("no database access")});
    else
        fdqry_list.SetConnection(conn);
}

// The controller is created without a parent, so the page frees it; the widgets and models are
// children and go with the page.
TfrmBillsList::~TfrmBillsList() { delete FInventoryMgrController; }

// Queries on the first show; later shows keep the rows, dates and filter as they were. The flag is
// set before init, so a show event arriving during that query does not start a second one.
void TfrmBillsList::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    init();
}

void TfrmBillsList::init()
{
    clearSelection();
    btn_queryClick();
}

// Id and status describe the same bill and must be reset together. The highlight of the grid is
// left alone: a row can look selected while the buttons report that nothing is chosen.
void TfrmBillsList::clearSelection()
{
    FNowSelectBillsId.clear();
    FNowCheckStatus = 0;
}

// Gives the type filter in the form the bill query takes. On the stock-out page a text with code 4
// gives '4', and one with code 0 gives the whole list '4','5','6','7'. The stock-take page has no
// types and gets an empty string.
QString TfrmBillsList::TypeList() const
{
    if (!cbb_type) return {};
    const int code = GetBillsTypeCode(cbb_type->currentText());
    return code != 0 ? QStringLiteral("'%1'").arg(code) : QString::fromLatin1(textOf(m_kind).allTypes);
}

// A status other than 1 or 2, blank included, shows as an empty cell.
QString TfrmBillsList::StatusText(const QString& status)
{
    const QString s = status.trimmed();
    return s == QLatin1String("1") ? QStringLiteral("未审核") : s == QLatin1String("2") ? QStringLiteral("已审核") : QString();
}

// With a limit of 23, a remark of 23 characters stays whole and one of 24 becomes its first 23
// plus three dots. The cut text is what the model holds, so the full remark is not available from
// the grid.
QString TfrmBillsList::RemarkText(const QString& remark) const
{
    const int n = textOf(m_kind).remarkLength;
    return remark.size() > n ? remark.left(n) + QStringLiteral("...") : remark;
}

// Runs in the constructor and again after each query, which also puts columns the user has widened
// back to 140.
void TfrmBillsList::layoutColumns()
{
    const TPageText& t = textOf(m_kind);
    for (int c = 0; c < int(t.columns.size()); ++c) {
        cxgrdbtblvw_list->setColumnHidden(c, t.columns[size_t(c)].hidden);
        cxgrdbtblvw_list->setColumnWidth(c, 140);
    }
}

// Reloads the grid from the date boxes and the type box. The selection is dropped first, because
// the chosen bill may be missing from the new rows.
void TfrmBillsList::btn_queryClick()
{
    clearSelection();
    // The texts follow the display format set in the constructor, for example 2024-03-05; changing
    // that format changes what the query receives.
    const QString from = dte_sdate->text(), to = dte_edate->text();
    if (m_kind == CheckBills)
        FInventoryMgrController->QueryCheckBillsList(from, to, &fdqry_list);
    else
        FInventoryMgrController->QueryBillsList(from, to, TypeList(), &fdqry_list);
    // Stays empty when the query fails, so the grid is then cleared and does not go on showing
    // rows of an earlier range.
    std::vector<TBillsRows::TRow> rows;
    if (fdqry_list.Active()) { // otherwise the controller logged why
        const TPageText& t = textOf(m_kind);
        const QSqlRecord rec = fdqry_list.record();
        std::vector<int> at;
        // Field positions are looked up once before the loop. A missing field gives -1, which the
        // loop turns into a blank text.
        for (const TColumn& c : t.columns) at.push_back(rec.indexOf(QString::fromLatin1(c.column)));
        const int idAt = rec.indexOf(QString::fromLatin1(t.idColumn));
        const int statusAt = rec.indexOf(QString::fromLatin1(t.statusColumn));
        // The count is only a hint for reserving memory. The test matters because a negative count
        // cast to size_t would ask for an enormous block.
        if (fdqry_list.RecordCount() > 0) rows.reserve(size_t(fdqry_list.RecordCount()));
        while (fdqry_list.next()) {
            TBillsRows::TRow r;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const QLatin1String column(t.columns[i].column);
                const QVariant v = at[i] >= 0 ? fdqry_list.value(at[i]) : QVariant();
                // The conversions are chosen by field name, and the _date suffix covers both
                // bills_date and checkbills_date. A new column whose name ends that way is
                // formatted as a date too.
                if (column == QLatin1String(t.statusColumn)) r.texts << StatusText(visitrow::ColumnText(v));
                else if (column == QLatin1String("bills_type")) r.texts << GetBillsTypeName(visitrow::ColumnText(v));
                else if (column == QLatin1String(t.remarkColumn)) r.texts << RemarkText(visitrow::ColumnText(v));
                else if (column.endsWith(QLatin1String("_date"))) r.texts << dateText(v);
                else r.texts << visitrow::ColumnText(v);
            }
            r.id = idAt >= 0 ? fdqry_list.value(idAt).toString() : QString();
            // Kept raw, for example "2", beside the displayed 已审核, because statusNumber has to
            // parse it later and would read the display text as 0.
            r.status = statusAt >= 0 ? visitrow::ColumnText(fdqry_list.value(statusAt)) : QString();
            rows.push_back(std::move(r));
        }
    }
    // The rows hold their own copies of the values, so the query can be closed straight away.
    fdqry_list_view->SetRows(std::move(rows));
    fdqry_list.Close();
    layoutColumns();
}

// Remembers the bill of the clicked row for the buttons and for the double click.
void TfrmBillsList::gridCellClick(const QModelIndex& index)
{
    if (fdqry_list_filter->rowCount() == 0 || !index.isValid()) {
        clearSelection();
        return;
    }
    // The row number counts filtered rows, so it must be resolved through the proxy. If the filter
    // leaves only source row 5, the click reports row 0, and asking the source model for row 0
    // would pick another bill.
    const QModelIndex first = fdqry_list_filter->index(index.row(), 0);
    FNowSelectBillsId = first.data(Qt::UserRole).toString();
    FNowCheckStatus = statusNumber(first.data(Qt::UserRole + 1).toString());
}

// Asks the database through the controller, whereas FNowCheckStatus is as old as the last query.
int TfrmBillsList::storedStatus() const
{
    return m_kind == CheckBills ? FInventoryMgrController->CheckBillsCheckStatus(FNowSelectBillsId)
                                : FInventoryMgrController->BillsCheckStatus(FNowSelectBillsId);
}

void TfrmBillsList::btn_addClick()
{
    // The editor is modal and events go on while it is open, so the page may be destroyed before
    // the call returns. The guarded pointer becomes null then, and no member may be touched before
    // it is tested.
    QPointer<TfrmBillsList> self(this);
    btn_add->setEnabled(false);
    if (editorOpener()) {
        // An exception from the editor is logged and goes no further, so the button is enabled
        // again and the list reloaded as after a normal close.
        try {
            editorOpener()(this, m_kind, 1, QString());
        } catch (const std::exception& ex) {
            Logger()->Error(QStringLiteral("frmBillsEdit 加载时发生错误，错误原因=") + QString::fromUtf8(ex.what()));
        }
    }
    if (!self) return;
    btn_add->setEnabled(true);
    btn_queryClick();
}

void TfrmBillsList::btn_editClick()
{
    if (FNowSelectBillsId.isEmpty()) {
        say(QString::fromUtf8(textOf(m_kind).editNone));
        return;
    }
    // The status from the click is tested first and saves a database read when it already says
    // audited; otherwise the stored status decides, which catches an audit made elsewhere since
    // the query.
    if (FNowCheckStatus == 2 || storedStatus() == 2) {
        clearSelection();
        say(QStringLiteral("已审核单据不能修改！"));
        return;
    }
    QPointer<TfrmBillsList> self(this);
    // A copy, because the opener takes the id by reference and the member can be cleared while the
    // editor is open.
    const QString id = FNowSelectBillsId;
    btn_edit->setEnabled(false);
    if (editorOpener()) {
        try {
            editorOpener()(this, m_kind, 2, id);
        } catch (const std::exception& ex) {
            Logger()->Error(QStringLiteral("frmBillsEdit 加载时发生错误，错误原因=") + QString::fromUtf8(ex.what()));
        }
    }
    if (!self) return;
    clearSelection();
    btn_edit->setEnabled(true);
    btn_queryClick();
}

void TfrmBillsList::btn_checkClick()
{
    if (FNowSelectBillsId.isEmpty()) {
        say(QStringLiteral("请选择审核的记录！"));
        return;
    }
    if (FNowCheckStatus == 2) {
        clearSelection();
        say(TInventoryMgrController::AuditedText());
        return;
    }
    QPointer<TfrmBillsList> self(this);
    const QString id = FNowSelectBillsId;
    // Starts as a failure. When the results are reported, AlreadyAudited is compared before the
    // sign is tested, so that code is not announced as a plain failure or a success.
    int r = -1;
    QString ErrMsg;
    if (m_kind == InBills) {
        r = FInventoryMgrController->CheckInbills(id);
    } else if (m_kind == CheckBills) {
        r = FInventoryMgrController->Checkbills(id);
    } else {
        // The stock-out audit runs in a transaction of the page.
        try {
            TDbTransaction tr;
            // A transaction that did not start and a commit that fails both throw into the handler
            // below, which sets r to -1, so success is not reported for an audit that was not
            // committed. A negative result from CheckOutbills skips the commit, and its ErrMsg is
            // added to the message.
            if (!tr.Active()) throw std::runtime_error(tr.ErrorText().toStdString());
            r = FInventoryMgrController->CheckOutbills(id, ErrMsg);
            if (r >= 0 && !tr.Commit()) throw std::runtime_error(tr.ErrorText().toStdString());
        } catch (const std::exception& ex) {
            Logger()->Error(QStringLiteral("出库审核") + QString::fromUtf8(ex.what()));
            r = -1;
        }
    }
    // Another workstation audited it since the click: the audit moved nothing.
    if (r == TInventoryMgrController::AlreadyAudited) say(TInventoryMgrController::AuditedText());
    else if (r < 0) say(QStringLiteral("审核失败！") + (m_kind == OutBills ? ErrMsg : QString()));
    else say(QStringLiteral("审核成功！"));
    // The page may have been destroyed while the message box was open.
    if (!self) return;
    clearSelection();
    btn_queryClick();
}

void TfrmBillsList::btn_deleteClick()
{
    if (FNowSelectBillsId.isEmpty()) {
        say(QString::fromUtf8(textOf(m_kind).deleteNone));
        return;
    }
    if (FNowCheckStatus == 2) {
        clearSelection();
        say(TInventoryMgrController::DeleteAuditedText());
        return;
    }
    QPointer<TfrmBillsList> self(this);
    const QString id = FNowSelectBillsId;
    // The page is tested again after the question, because m_kind and the controller are read
    // next. Answering no skips the deletion but still clears the selection and queries again.
    if (ShowMsgBox(QString::fromUtf8(textOf(m_kind).deleteQuestion), kCaption, mbYesNo, miQuestion) == mrYes && self) {
        const int r = m_kind == CheckBills ? FInventoryMgrController->DeleteByCheckbills_id(id)
                                           : FInventoryMgrController->DeleteBybills_id(id);
        if (r == TInventoryMgrController::AlreadyAudited) say(TInventoryMgrController::DeleteAuditedText());
        else if (r < 0) say(QStringLiteral("删除失败！"));
        else say(QStringLiteral("删除成功！"));
    }
    if (!self) return;
    clearSelection();
    btn_queryClick();
}

// The first click of a double click has already run gridCellClick, so the selection is normally
// the row under the mouse.
void TfrmBillsList::gridDblClick()
{
    // Indexed by Kind, so the order has to match the enum.
    static const char* const names[] = {"frmInBillsView", "frmOutBillsView", "frmCheckBillsView"};
    QPointer<TfrmBillsView> view = new TfrmBillsView(m_kind, this);
    // Must be set before the window is shown, since the view loads its bill in its show event.
    view->NowBillsId = FNowSelectBillsId;
    try {
        ExecModal(view);
    } catch (const std::exception& ex) {
        Logger()->Error(QString::fromLatin1(names[m_kind]) + QStringLiteral(" 加载时发生错误，错误原因=") +
                        QString::fromUtf8(ex.what()));
    }
    // The view is a child of the page and may already have gone with it; the guarded pointer
    // prevents a second deletion. deleteLater waits until control is back in the event loop.
    if (view) view->deleteLater();
}
