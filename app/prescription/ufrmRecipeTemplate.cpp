/*
 * Shows the stored Western prescription templates in a read-only table and opens the editor to add
 * or change one. The list is loaded on the first show and again after each add, edit or delete
 * attempt that was carried through. A click stores the row's template id in NowSelectId, which
 * edit and delete work on; a successful reload clears it, so a row must be chosen anew. Handlers
 * that open a dialog check afterwards that the page still exists.
 */
#include "ufrmRecipeTemplate.h"

#include "CommUiStyle.h"
#include "uModalHost.h"
#include "uTemplateContent.h"
#include "uTemplateController.h"
#include "ufrmRecipeTemplateEdit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// An invalid date or one up to the year 1899 gives an empty cell: 1899-12-30, the zero date of
// Delphi, is shown as blank.
QString timeText(const QDateTime& t)
{
    return t.isValid() && t.date().year() > 1899 ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

TfrmRecipeTemplate::TfrmRecipeTemplate(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmRecipeTemplate"));
    SetHouseRole(this, "whiteForm");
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

    fdmtbl_list = new QStandardItemModel(this);
    fdmtbl_list->setObjectName(QStringLiteral("fdmtbl_list"));
    fdmtbl_list->setHorizontalHeaderLabels({QStringLiteral("处方模板名称"), QStringLiteral("处方模板内容"),
                                            QStringLiteral("创建人"), QStringLiteral("创建时间"),
                                            QStringLiteral("修改人"), QStringLiteral("修改时间")});
    cxgrdbtblvwList = new QTableView(this);
    cxgrdbtblvwList->setObjectName(QStringLiteral("cxgrdbtblvwList"));
    cxgrdbtblvwList->setModel(fdmtbl_list);
    cxgrdbtblvwList->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvwList->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvwList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvwList->verticalHeader()->setVisible(false);
    cxgrdbtblvwList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    cxgrdbtblvwList->setColumnWidth(0, 200);
    cxgrdbtblvwList->setFont(HouseFont());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdbtblvwList, 1);

    OnGuardedClick(btn_add, this, [this] { btn_addClick(); });
    OnGuardedClick(btn_edit, this, [this] { btn_editClick(); });
    OnGuardedClick(btn_delete, this, [this] { btn_deleteClick(); });
    connect(cxgrdbtblvwList, &QTableView::clicked, this, [this](const QModelIndex& i) { rowClicked(i.row()); });
    // The row is stored first, so that the editor opens for the row double-clicked. The test for
    // an empty id keeps the "please select" message from appearing here.
    connect(cxgrdbtblvwList, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        rowClicked(i.row());
        if (!NowSelectId.isEmpty()) btn_editClick();
    });
}

// Qt sends a show event each time the page becomes visible again; the flag limits loading to the
// first, and later reloads go through init().
void TfrmRecipeTemplate::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        init();
    }
}

// Decodes the stored text, parses it as JSON and joins the lines: A with 2 盒 and B with 1 瓶 give
// "A(2盒)；B(1瓶)". A null result or a standard exception gives an empty text, so one unreadable
// template does not stop the list from loading.
QString TfrmRecipeTemplate::ContentSummary(const QString& template_content)
{
    try {
        const std::unique_ptr<TDrugRecipeTemplateList> lines =
            DrugRecipeTemplateFromJsonString(DecodeTemplateContent(template_content));
        if (!lines) return {};
        QString out;
        // The three values are filled in by one arg call, so a "%2" within a drug name stays plain
        // text and is not replaced.
        for (const TDrugRecipeTemplateEntity& l : *lines)
            out += QStringLiteral("%1(%2%3)").arg(l.drug_name, TemplateNumberText(l.drug_count), l.dispensing_unit) +
                   QStringLiteral("；");
        while (out.endsWith(QStringLiteral("；"))) out.chop(1);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// A failed load returns before anything is removed, so the old rows and the selection stay. The
// type 2 passed here is the one the editor saves its templates with.
void TfrmRecipeTemplate::init()
{
    std::vector<Ttb_template_infoEntity> rows;
    if (!TTemplateController::loadTemplateList(rows, 2)) return; // logged by the data layer
    fdmtbl_list->removeRows(0, fdmtbl_list->rowCount());
    NowSelectId.clear();
    for (const Ttb_template_infoEntity& t : rows) {
        // The items must follow the order of the header labels set in the constructor.
        QList<QStandardItem*> items{new QStandardItem(t.template_name),
                                    new QStandardItem(ContentSummary(t.template_content)),
                                    new QStandardItem(t.create_user),
                                    new QStandardItem(timeText(t.create_time)),
                                    new QStandardItem(t.update_user),
                                    new QStandardItem(timeText(t.update_time))};
        // The id travels hidden on the first column's item, where rowClicked reads it back. After
        // appendRow the model owns the items.
        items[0]->setData(t.template_id, Qt::UserRole);
        fdmtbl_list->appendRow(items);
    }
}

// A row outside the model clears the selection instead of reaching for an item that does not
// exist.
void TfrmRecipeTemplate::rowClicked(int row)
{
    NowSelectId = row >= 0 && row < fdmtbl_list->rowCount() ? fdmtbl_list->item(row, 0)->data(Qt::UserRole).toString()
                                                            : QString();
}

void TfrmRecipeTemplate::btn_addClick()
{
    // The modal editor runs its own event loop, in which this page can be deleted; the guard then
    // turns null and no member may be touched.
    QPointer<TfrmRecipeTemplate> guard(this);
    btn_add->setEnabled(false);
    {
        // The editor lives on the stack and has no parent, so deleting the page cannot delete it a
        // second time. The inner block destroys it before the list is loaded again.
        TfrmRecipeTemplateEdit editor;
        editor.SetTag(0);
        ExecModal(&editor);
    }
    if (!guard) return;
    btn_add->setEnabled(true);
    init();
}

void TfrmRecipeTemplate::btn_editClick()
{
    if (NowSelectId.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要修改的模板信息！"), kCaption, mbOk, miInfo);
        return;
    }
    QPointer<TfrmRecipeTemplate> guard(this);
    btn_edit->setEnabled(false);
    {
        TfrmRecipeTemplateEdit editor;
        editor.SetTag(1);
        // Tag and id must be set before the editor is shown, because its FormShow reads both to
        // choose the title and load the template.
        editor.TemplateId = NowSelectId;
        ExecModal(&editor);
    }
    if (!guard) return;
    btn_edit->setEnabled(true);
    init();
}

void TfrmRecipeTemplate::btn_deleteClick()
{
    if (NowSelectId.trimmed().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的模板信息！"), kCaption, mbOk, miInfo);
        return;
    }
    QPointer<TfrmRecipeTemplate> guard(this);
    // Only an explicit yes goes on. The guard is tested in the same condition, before the button
    // and the id are used.
    if (ShowMsgBox(QStringLiteral("确定要删除该项目？"), kCaption, mbYesNo, miQuestion) != mrYes || !guard) return;
    btn_delete->setEnabled(false);
    if (!TTemplateController::DeleteTemplate(NowSelectId))
        ShowMsgBox(QStringLiteral("删除失败！"), kCaption, mbOk, miInfo);
    if (!guard) return;
    btn_delete->setEnabled(true);
    // Also runs after a failed delete, so the table shows what is stored now.
    init();
}
