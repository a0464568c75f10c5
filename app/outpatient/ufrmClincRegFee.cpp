/*
 * Builds the page that lists registration fees and starts adding, changing or deleting one. A
 * click on a grid row stores that row's key in select_id, and the edit and delete buttons work on
 * this key rather than on the grid's selection. Adding and editing run TfrmClincRegFeeModify as a
 * modal dialog, with SetTag telling it which of the two is meant; deleting asks first and then
 * goes straight to TClincRegFeeController. After the work the page reads the list again through
 * init, so the grid shows what is stored and not what was typed.
 */
#include "ufrmClincRegFee.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uClincRegFeeController.h"
#include "uDecimal.h"
#include "uModalHost.h"
#include "ufrmClincRegFeeModify.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The grid's columns: caption and column of the list.
const struct {
    const char* caption;
    const char* column;
} kColumns[] = {{"医生姓名", "user_name"},   {"价格", "amount"},     {"是否启用", "is_usable"},
                {"创建时间", "create_time"}, {"创建人", "create_user"}, {"修改时间", "update_time"},
                {"修改人", "update_user"}};

// Turns one stored value into cell text, chosen by column name. NULL gives an empty cell, which is
// tested first so that a missing amount or time is not converted into a number or date.
QString shown(const QString& column, const QVariant& v)
{
    if (v.isNull())
        return {};
    if (column == QLatin1String("amount"))
        return TDecimal::fromVariant(v).toDisplay();
    if (column == QLatin1String("is_usable")) {
        const QString s = v.toString();
        // "1" and "0" become words; another value, say "2", is shown as it is, so unexpected data
        // stays visible in the grid.
        return s == QLatin1String("1") ? QStringLiteral("启用") : s == QLatin1String("0") ? QStringLiteral("禁用") : s;
    }
    if (column.endsWith(QLatin1String("_time")))
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

} // namespace

TfrmClincRegFee::TfrmClincRegFee(QWidget* parent)
    : QWidget(parent)
    , fdqry_list(DataVisit()->GetLongConnection())
{
    setObjectName(QStringLiteral("frmClincRegFee"));
    SetHouseRole(this, "whiteForm");
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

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

    fdqry_list_view = new QStandardItemModel(this);
    QStringList headers;
    for (const auto& c : kColumns)
        headers << QString::fromUtf8(c.caption);
    fdqry_list_view->setHorizontalHeaderLabels(headers);
    cxgrdbtblvwList = new QTableView(this);
    cxgrdbtblvwList->setObjectName(QStringLiteral("cxgrdbtblvwList"));
    cxgrdbtblvwList->setModel(fdqry_list_view);
    cxgrdbtblvwList->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwList->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwList->verticalHeader()->setVisible(false);
    cxgrdbtblvwList->horizontalHeader()->setStretchLastSection(true);
    cxgrdbtblvwList->setFont(HouseFont());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdbtblvwList, 1);

    connect(btn_add, &QPushButton::clicked, this, &TfrmClincRegFee::btn_addClick);
    connect(btn_edit, &QPushButton::clicked, this, &TfrmClincRegFee::btn_editClick);
    connect(btn_delete, &QPushButton::clicked, this, &TfrmClincRegFee::btn_deleteClick);
    connect(cxgrdbtblvwList, &QTableView::clicked, this, [this](const QModelIndex& i) { rowClicked(i.row()); });
    // The row is stored before the edit starts, because btn_editClick reads select_id and not the
    // index of the double click.
    connect(cxgrdbtblvwList, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        rowClicked(i.row());
        btn_editClick();
    });
}

void TfrmClincRegFee::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

void TfrmClincRegFee::init()
{
    // Rows go before the query runs, so a failed load leaves an empty grid instead of old data.
    // removeRows keeps the header labels, which clear() would drop.
    fdqry_list_view->removeRows(0, fdqry_list_view->rowCount());
    if (!TClincRegFeeController::LoadList(&fdqry_list))
        return;   // the data layer logged why
    const QSqlRecord rec = fdqry_list.record();
    while (fdqry_list.next()) {
        QList<QStandardItem*> items;
        for (const auto& c : kColumns) {
            const QString column = QString::fromLatin1(c.column);
            items << new QStandardItem(shown(column, fdqry_list.value(column)));
        }
        // The key travels unseen in the first cell of the row. rowClicked reads it from column 0,
        // whichever column was clicked.
        items[0]->setData(fdqry_list.value(QStringLiteral("crf_id")), Qt::UserRole);
        fdqry_list_view->appendRow(items);
    }
}

void TfrmClincRegFee::rowClicked(int row)
{
    if (row >= 0 && row < fdqry_list_view->rowCount())
        select_id = fdqry_list_view->item(row, 0)->data(Qt::UserRole).toString();
}

void TfrmClincRegFee::btn_addClick()
{
    // ExecModal runs an event loop in which this page can be destroyed, so self is tested before
    // init touches a member.
    QPointer<TfrmClincRegFee> self(this);
    {
        // The inner block destroys the dialog before the list is read again. The list is reloaded
        // whatever the dialog's outcome, as its result is not looked at.
        TfrmClincRegFeeModify dlg;
        dlg.SetTag(0);
        ExecModal(&dlg);
    }
    if (self)
        init();
}

void TfrmClincRegFee::btn_editClick()
{
    if (select_id.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要修改的项目记录！"), kCaption, 1, 0);
        return;
    }
    QPointer<TfrmClincRegFee> self(this);
    {
        TfrmClincRegFeeModify dlg;
        dlg.SetTag(1);
        dlg.crfId = select_id;
        ExecModal(&dlg);
    }
    if (self)
        init();
}

void TfrmClincRegFee::btn_deleteClick()
{
    if (select_id.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的项目记录！"), kCaption, 1, 0);
        return;
    }
    QPointer<TfrmClincRegFee> self(this);
    // The page may be gone once the question is answered. self is therefore tested before
    // select_id, a member, is read for the delete.
    if (ShowMsgBox(QStringLiteral("确定要删除该项目？"), kCaption, 2, 2) != mrYes || !self)
        return;
    if (TClincRegFeeController::DeleteBycrf_id(select_id) < 1) {
        ShowMsgBox(QStringLiteral("删除失败！"), kCaption, 1, 0);
        return;
    }
    if (self)
        init();
}
