/*
 * Shows one catalogue's drugs in a grid and passes adding, editing and deleting on to the view
 * model and a modal dialog. The view model is built over the page's own list query; when it
 * reports a changed list, the query's records are copied into display rows for the filtering grid
 * model. A click goes the other way: the shown row leads back to its query record and sets the
 * selected id, which edit and delete then read. The dialogs open through a virtual method, and the
 * list is loaded again once they close.
 */
#include "ufrmDrug.h"

#include "CommUiStyle.h"
#include "uDrugController.h"
#include "uDrugListModel.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "udrugModifyForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// The order here is the column order of the grid: headers, widths and the cells built in fillGrid
// share this index. Each column must name a field of the list query.
const struct {
    const char* caption;
    const char* column;
    int cut;   // characters shown, 0: all
    int width;
} kColumns[] = {{"药品编码", "drug_code", 0, 120},      {"药品名称", "drug_name", 12, 200},
                {"药品规格", "specification", 0, 140}, {"生产厂家", "drug_manufacture", 20, 220},
                {"药品类型", "type_name", 0, 80},      {"创建时间", "create_time", 0, 150},
                {"修改时间", "update_time", 0, 150}};

} // namespace

TfrmDrug::TfrmDrug(QWidget* parent)
    : TfrmDrug(TDrugCatalogueKind::Western(), parent)
{
}

// The factory captures kind by reference, which holds because the delegated constructor calls it
// before returning.
TfrmDrug::TfrmDrug(const TDrugCatalogueKind& kind, QWidget* parent)
    : TfrmDrug(kind,
               [&kind](TQuery* list) {
                   return std::make_unique<TDrugController>(list, QString(RunConfig.InstitutionCode), kind);
               },
               parent)
{
}

// m_kind keeps a reference, so the kind passed in must outlive the page. fdqry1 is declared before
// FDrugController, so the view model, which was given a pointer to the query, is destroyed first.
TfrmDrug::TfrmDrug(const TDrugCatalogueKind& kind,
                   const std::function<std::unique_ptr<TDrugController>(TQuery*)>& makeController, QWidget* parent)
    : QWidget(parent)
    , fdqry1(DataVisit()->GetLongConnection())
    , m_kind(kind)
{
    setObjectName(QStringLiteral("frmDrug"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);
    FDrugController = makeController(&fdqry1);
    FDrugController->OnListChanged = [this] { fillGrid(); };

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

    QStringList headers;
    for (const auto& c : kColumns)
        headers << QString::fromUtf8(c.caption);
    fdqry_view = new TDrugListModel(headers, this);
    cxgrdbtblvw1 = new QTableView(this);
    cxgrdbtblvw1->setObjectName(QStringLiteral("cxgrdbtblvw1"));
    cxgrdbtblvw1->setModel(fdqry_view);
    cxgrdbtblvw1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvw1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvw1->verticalHeader()->setVisible(false);
    cxgrdbtblvw1->horizontalHeader()->setStretchLastSection(true);
    cxgrdbtblvw1->setFont(HouseFont());
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        cxgrdbtblvw1->setColumnWidth(i, kColumns[i].width);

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

    connect(btn_add, &QPushButton::clicked, this, &TfrmDrug::btn_addClick);
    connect(btn_edit, &QPushButton::clicked, this, &TfrmDrug::btn_editClick);
    connect(btn_delete, &QPushButton::clicked, this, &TfrmDrug::btn_deleteClick);
    connect(cxgrdbtblvw1, &QTableView::clicked, this, [this](const QModelIndex& i) { RowClicked(i.row()); });
    // The row is selected first because btn_editClick reads the selected id; the test for an empty
    // id keeps a double click from raising the "select a drug" message.
    connect(cxgrdbtblvw1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        RowClicked(i.row());
        if (!FDrugController->NowSelectId().isEmpty())
            btn_editClick();
    });
    // Filtering changes which rows are shown, so the selection is dropped; otherwise edit or
    // delete could act on a drug that is no longer visible.
    connect(edt_find, &QLineEdit::textChanged, this, [this](const QString& text) {
        fdqry_view->setFilter(text);
        FDrugController->SetNowSelectId(QString());
        cxgrdbtblvw1->clearSelection();
    });
}

// Defined here, where TDrugController is a complete type, as its unique_ptr needs for deletion.
TfrmDrug::~TfrmDrug() = default;

// With n = 12, a name of 15 characters becomes its first 12 plus "...", while one of exactly 12
// stays whole. n = 0 turns cutting off.
QString TfrmDrug::CutText(const QString& text, int n)
{
    return n > 0 && text.size() > n ? text.left(n) + QStringLiteral("...") : text;
}

void TfrmDrug::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

void TfrmDrug::init()
{
    FDrugController->init();
}

void TfrmDrug::fillGrid()
{
    // The rows are about to be replaced, so an id chosen from the old list must not survive.
    FDrugController->SetNowSelectId(QString());
    std::vector<TDrugListModel::TRow> rows;
    if (fdqry1.Active()) {   // else the data layer logged why
        const QSqlRecord rec = fdqry1.record();
        constexpr int n = int(std::size(kColumns));
        int index[n];
        for (int c = 0; c < n; ++c)
            index[c] = rec.indexOf(QString::fromLatin1(kColumns[c].column));
        const int idIndex = rec.indexOf(QStringLiteral("drug_id"));
        // Reserves for a positive count only: a negative one would convert to a huge size.
        if (fdqry1.RecordCount() > 0)
            rows.reserve(fdqry1.RecordCount());
        fdqry1.seek(-1);
        int row = 0;
        while (fdqry1.next()) {
            TDrugListModel::TRow r;
            for (int c = 0; c < n; ++c) {
                const QVariant v = fdqry1.value(index[c]);
                // Every branch adds one cell and one tip, which keeps the two lists parallel. A
                // null time shows as blank.
                if (QByteArray(kColumns[c].column).endsWith("_time")) {
                    r.cells << (v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                    r.tips << QString();
                } else {
                    const QString text = v.toString();
                    r.cells << CutText(text, kColumns[c].cut);
                    // The full text becomes a tip only when the cell was cut.
                    r.tips << (kColumns[c].cut > 0 && text.size() > kColumns[c].cut ? text : QString());
                }
            }
            r.drugId = fdqry1.value(idIndex).toString();
            // Position in the unfiltered query, counted from 0; RowClicked seeks by it.
            r.queryRow = row++;
            rows.push_back(std::move(r));
        }
    }
    fdqry_view->setRows(std::move(rows));
}

// Under a filter the shown row differs from the query row: shown row 0 may be query row 5, so the
// seek uses queryRow. A click that hits no row keeps the earlier selection unless the grid is
// empty.
void TfrmDrug::RowClicked(int shownRow)
{
    const TDrugListModel::TRow* r = fdqry_view->rowAt(shownRow);
    if (!r) {
        if (fdqry_view->rowCount() == 0)
            FDrugController->SetNowSelectId(QString());
        return;
    }
    fdqry1.seek(r->queryRow);
    FDrugController->SetNowSelectId(r->drugId);
}

void TfrmDrug::openDialog(int tag, const QString& drugId)
{
    TdrugModifyForm dlg(FDrugController.get());
    dlg.SetTag(tag);
    dlg.drug_id = drugId;
    ExecModal(&dlg);
}

// The page may be destroyed while the modal dialog runs, so self is tested before init() touches
// members. The reload happens whether the dialog saved or not.
void TfrmDrug::btn_addClick()
{
    QPointer<TfrmDrug> self(this);
    openDialog(0, QString());
    if (self)
        init();
}

// The id is copied before verify() and the dialog, so later changes of the selection don't affect
// it. verify() must pass before the dialog opens, and self is tested after each of the two calls.
void TfrmDrug::btn_editClick()
{
    const QString id = FDrugController->NowSelectId();
    if (id.isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要修改的药品信息！"), kCaption, 1, 0);
        return;
    }
    QPointer<TfrmDrug> self(this);
    if (!FDrugController->verify() || !self)
        return;
    openDialog(1, id);
    if (self)
        init();
}

void TfrmDrug::btn_deleteClick()
{
    if (FDrugController->NowSelectId().isEmpty()) {
        ShowMsgBox(QStringLiteral("请选择要删除的药品信息！"), kCaption, 1, 0);
        return;
    }
    // Takes no id: the view model works on the selection that RowClicked stored in it.
    FDrugController->Delete();
}
