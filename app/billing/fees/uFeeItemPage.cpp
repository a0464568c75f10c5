/*
 * Lists fee items in a grid and runs adding, changing and deleting for the row clicked last. Rows
 * go from fdqry1 through fillGrid into fdqry_view, then through the find filter to the table; the
 * first item of each row also carries item_id and is_edit under user roles. RowClicked copies
 * these two into fields, and the change and delete buttons act on the fields, not on the table's
 * selection. init drops the stored id and reloads; it runs on show, after an editor closes and
 * after a deletion. The partition subclasses supply the loading, the editor and the deletion.
 */
#include "uFeeItemPage.h"

#include "CommUiStyle.h"
#include "uDecimal.h"
#include "uFeeItemController.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "ufrmFeeItemModify.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");
const int kItemIdRole = Qt::UserRole;
const int kIsEditRole = Qt::UserRole + 1;

// Turns a field's value into its cell text, choosing the format by field name. A null leaves first
// as an empty cell, so the conversions below never see one; cut applies only to fields that are
// neither the price nor a "_time" column.
QString shown(const QString& field, const QVariant& v, int cut)
{
    if (v.isNull())
        return {};
    if (field == QLatin1String("item_unit_price"))
        return TDecimal::fromVariant(v).toDisplay();
    if (field.endsWith(QLatin1String("_time")))
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return TFeeItemPage::CutText(v.toString(), cut);
}

} // namespace

void TFeeItemFindFilter::SetFindText(const QString& text)
{
    // Trimming makes a search text of blanks count as empty, which lets all rows pass.
    m_text = text.trimmed();
    invalidateFilter();
}

// Compares with the cell text as displayed, so a price is found by its display form and a
// shortened text by its visible part. Hidden columns are skipped, since a match there would keep a
// row for no visible reason.
bool TFeeItemFindFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel* m = sourceModel();
    for (int c = 0; c < m->columnCount(sourceParent); ++c) {
        if (m_hidden.contains(c))
            continue;
        if (m->index(sourceRow, c, sourceParent).data().toString().contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Builds the controls but loads nothing: loadList is pure virtual and cannot be reached from this
// constructor, so the first load waits for showEvent.
TFeeItemPage::TFeeItemPage(const QList<TFeeItemColumn>& columns, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
{
    SetHouseRole(this, "whiteForm");
    // A QWidget subclass needs this attribute, or a paintEvent of its own, to draw a style sheet
    // background.
    setAttribute(Qt::WA_StyledBackground, true);
    // The list reads on the display connection, opened here when it is not.
    if (!DataVisit()->GetLongConnection().isValid())
        DataVisit()->SetLongConnection();
    // Without a valid connection the page still opens: fdqry1 gets none, and init then leaves the
    // grid empty.
    const QSqlDatabase conn = DataVisit()->GetLongConnection();
    if (conn.isValid())
        fdqry1.SetConnection(conn);
    else
        Logger()->Error(QString::fromLatin1(metaObject()->className()) +
                        QStringLiteral("  创建数据库连接时发行错误，错误消息=%1").arg(QStringLiteral("no connection")));

    btn_add = new QPushButton(QStringLiteral("添加"), this);
    btn_add->setObjectName(QStringLiteral("btn_add"));
    btn_edit = new QPushButton(QStringLiteral("修改"), this);
    btn_edit->setObjectName(QStringLiteral("btn_edit"));
    btn_delete = new QPushButton(QStringLiteral("删除"), this);
    btn_delete->setObjectName(QStringLiteral("btn_delete"));
    auto* bar = new QHBoxLayout;
    bar->setSpacing(20);
    for (QPushButton* b : {btn_add, btn_edit, btn_delete}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
        bar->addWidget(b);
    }
    bar->addStretch(1);

    fdqry_view = new QStandardItemModel(this);
    QStringList headers;
    QList<int> hidden;
    // Entry i of m_columns is column i of the model; the filter, the column hiding, the widths and
    // fillGrid all rely on this numbering.
    for (int i = 0; i < m_columns.size(); ++i) {
        headers << m_columns[i].caption;
        if (m_columns[i].hidden)
            hidden << i;
    }
    fdqry_view->setHorizontalHeaderLabels(headers);
    fdqry_filter = new TFeeItemFindFilter(this);
    // SetHiddenColumns only stores the list and does not filter again, so it comes before the
    // source model is attached.
    fdqry_filter->SetHiddenColumns(hidden);
    fdqry_filter->setSourceModel(fdqry_view);

    cxgrdbtblvw1 = new QTableView(this);
    cxgrdbtblvw1->setObjectName(QStringLiteral("cxgrdbtblvw1"));
    cxgrdbtblvw1->setModel(fdqry_filter);
    cxgrdbtblvw1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvw1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvw1->verticalHeader()->setVisible(false);
    cxgrdbtblvw1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgrdbtblvw1->verticalHeader()->setDefaultSectionSize(25);
    cxgrdbtblvw1->horizontalHeader()->setStretchLastSection(true);
    cxgrdbtblvw1->setFont(HouseFont());
    // Hiding and sizing act on header sections, which exist only once the model has been set.
    for (int c : hidden)
        cxgrdbtblvw1->setColumnHidden(c, true);
    for (int i = 0; i < m_columns.size(); ++i)
        cxgrdbtblvw1->setColumnWidth(i, m_columns[i].field.endsWith(QLatin1String("_time")) ? 160 : 120);

    edt_find = new QLineEdit(this);
    edt_find->setObjectName(QStringLiteral("edt_find"));
    edt_find->setPlaceholderText(QStringLiteral("输入文字查找"));
    edt_find->setClearButtonEnabled(true);
    StyleEdit(edt_find);
    auto* findBar = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("查找"), this);
    findLabel->setFont(HouseFont());
    findBar->addWidget(findLabel);
    findBar->addWidget(edt_find, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdbtblvw1, 1);
    root->addLayout(findBar);

    connect(btn_add, &QPushButton::clicked, this, &TFeeItemPage::btn_addClick);
    connect(btn_edit, &QPushButton::clicked, this, &TFeeItemPage::btn_editClick);
    connect(btn_delete, &QPushButton::clicked, this, &TFeeItemPage::btn_deleteClick);
    connect(cxgrdbtblvw1, &QTableView::clicked, this, [this](const QModelIndex& i) { RowClicked(i.row()); });
    // The row is stored first, so that btn_editClick judges the row under the pointer.
    connect(cxgrdbtblvw1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        RowClicked(i.row());
        btn_editClick();
    });
    // A new search can filter out the chosen row. Dropping the stored id with the selection keeps
    // the buttons from acting on a row that is no longer visible.
    connect(edt_find, &QLineEdit::textChanged, this, [this](const QString& text) {
        fdqry_filter->SetFindText(text);
        select_medical_id.clear();
        cxgrdbtblvw1->clearSelection();
    });
}

// With n = 10, a text of 12 characters becomes its first 10 plus "...", and one of exactly 10
// stays whole. An n of 0 never cuts.
QString TFeeItemPage::CutText(const QString& text, int n)
{
    return n > 0 && text.size() > n ? text.left(n) + QStringLiteral("...") : text;
}

void TFeeItemPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

// Old rows go before the query runs, so a failed load leaves an empty grid, not a stale one.
// is_edit keeps its last value, which is why the buttons test select_medical_id first.
void TFeeItemPage::init()
{
    select_medical_id.clear();
    // clear() would drop the column captions too; removeRows keeps them.
    fdqry_view->removeRows(0, fdqry_view->rowCount());
    if (fdqry1.HasConnection() && loadList(&fdqry1))
        fillGrid();
}

// Reads the open query forward to its end, makes one item per column, then closes the query.
void TFeeItemPage::fillGrid()
{
    while (fdqry1.next()) {
        QList<QStandardItem*> items;
        for (const TFeeItemColumn& c : m_columns) {
            const QVariant v = fdqry1.value(c.field);
            auto* item = new QStandardItem(shown(c.field, v, c.cut));
            if (c.cut > 0 && v.toString().size() > c.cut)
                item->setToolTip(v.toString());
            items << item;
        }
        // The row's data sits on the first item, so a page needs at least one column, and
        // RowClicked and ShownItemId must read column 0.
        items[0]->setData(fdqry1.value(QStringLiteral("item_id")).toString(), kItemIdRole);
        // is_edit read as a number: a null (or anything else unreadable) is 0.
        items[0]->setData(fdqry1.value(QStringLiteral("is_edit")).toInt(), kIsEditRole);
        // The model takes ownership of the items here.
        fdqry_view->appendRow(items);
    }
    fdqry1.Close();
}

// Maps the shown row back to the model row, as the filter shifts the numbers; a row out of range
// gives an empty text.
QString TFeeItemPage::ShownItemId(int shownRow) const
{
    const QModelIndex i = fdqry_filter->mapToSource(fdqry_filter->index(shownRow, 0));
    return i.isValid() ? fdqry_view->item(i.row(), 0)->data(kItemIdRole).toString() : QString();
}

void TFeeItemPage::RowClicked(int shownRow)
{
    const QModelIndex i = fdqry_filter->mapToSource(fdqry_filter->index(shownRow, 0));
    // A row out of range leaves the previous choice in place.
    if (!i.isValid())
        return;
    const QStandardItem* item = fdqry_view->item(i.row(), 0);
    select_medical_id = item->data(kItemIdRole).toString();
    is_edit = item->data(kIsEditRole).toInt();
}

void TFeeItemPage::btn_addClick()
{
    // The page may be destroyed while the modal editor is open; the pointer is then null and the
    // reload is skipped. Otherwise the list reloads whatever the editor did, because openEditor
    // returns no result.
    QPointer<TFeeItemPage> self(this);
    openEditor(0, QString());
    if (self)
        init();
}

void TFeeItemPage::btn_editClick()
{
    if (select_medical_id.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要修改的项目记录！"), kCaption, 1, 0);
        return;
    }
    if (is_edit != 1) {
        ShowMsgBox(QStringLiteral("该项目不允许修改！"), kCaption, 1, 0);
        return;
    }
    QPointer<TFeeItemPage> self(this);
    openEditor(1, select_medical_id);
    if (self)
        init();
}

void TFeeItemPage::btn_deleteClick()
{
    if (select_medical_id.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的项目记录！"), kCaption, 1, 0);
        return;
    }
    // Tests for 0 alone: a row with is_edit 2 passes here, though btn_editClick refuses it.
    if (is_edit == 0) {
        ShowMsgBox(QStringLiteral("该项目不允许删除！"), kCaption, 1, 0);
        return;
    }
    QPointer<TFeeItemPage> self(this);
    // The id is copied before the question appears, since init could clear the field while the box
    // is open.
    const QString id = select_medical_id;
    if (ShowMsgBox(QStringLiteral("确定要删除该项目？"), kCaption, 2, 2) != mrYes || !self)
        return;
    // A failed deletion keeps the rows and the choice, so the user can try again.
    if (!deleteItem(id)) {
        if (self)
            ShowMsgBox(QStringLiteral("删除失败！"), kCaption, 1, 0);
        return;
    }
    if (self)
        init();
}

// m_partition is a reference, so the description must outlive the page; the two built-in ones last
// as long as the program.
TfrmFeeItemPartitionPage::TfrmFeeItemPartitionPage(const TFeeItemPartition& partition, QWidget* parent)
    : TFeeItemPage(partition.columns, parent)
    , m_partition(partition)
{
    setObjectName(partition.pageName);
}

bool TfrmFeeItemPartitionPage::loadList(TQuery* query)
{
    return TFeeItemPartitionController(m_partition).LoadList(query);
}

bool TfrmFeeItemPartitionPage::deleteItem(const QString& itemId)
{
    // The result is taken as a number of rows: 0 or a negative value makes btn_deleteClick report
    // a failure.
    return TFeeItemPartitionController::DeleteByitem_id(itemId) >= 1;
}

TfrmAccessoryExamination::TfrmAccessoryExamination(QWidget* parent)
    : TfrmFeeItemPartitionPage(TFeeItemPartition::Examination(), parent)
{
}

// TfrmFeeItemModify reads the tag and medical_id in its showEvent, so both are set before
// ExecModal shows the dialog.
void TfrmAccessoryExamination::openEditor(int tag, const QString& itemId)
{
    TfrmAccessoryExaminationModify dlg;
    dlg.SetTag(tag);
    dlg.medical_id = itemId;
    ExecModal(&dlg);
}

TfrmOtherExpenses::TfrmOtherExpenses(QWidget* parent)
    : TfrmFeeItemPartitionPage(TFeeItemPartition::OtherExpenses(), parent)
{
}

// Follows the same order as the examination page: tag and id first, then the modal run.
void TfrmOtherExpenses::openEditor(int tag, const QString& itemId)
{
    TfrmOtherExpensesModify dlg;
    dlg.SetTag(tag);
    dlg.medical_id = itemId;
    ExecModal(&dlg);
}
