#include "ufrmDrug.h"

#include "CommUiStyle.h"
#include "uDrugController.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "udrugModifyForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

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

TfrmDrug::TfrmDrug(const TDrugCatalogueKind& kind, QWidget* parent)
    : QWidget(parent)
    , fdqry1(DataVisit()->GetLongConnection())
    , m_kind(kind)
{
    setObjectName(QStringLiteral("frmDrug"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);
    FDrugController = std::make_unique<TDrugController>(&fdqry1, QString(RunConfig.InstitutionCode), kind);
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

    fdqry_view = new QStandardItemModel(this);
    QStringList headers;
    for (const auto& c : kColumns)
        headers << QString::fromUtf8(c.caption);
    fdqry_view->setHorizontalHeaderLabels(headers);
    fdqry_filter = new QSortFilterProxyModel(this);
    fdqry_filter->setSourceModel(fdqry_view);
    fdqry_filter->setFilterKeyColumn(-1);
    fdqry_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    cxgrdbtblvw1 = new QTableView(this);
    cxgrdbtblvw1->setObjectName(QStringLiteral("cxgrdbtblvw1"));
    cxgrdbtblvw1->setModel(fdqry_filter);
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
    connect(cxgrdbtblvw1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        RowClicked(i.row());
        if (!FDrugController->NowSelectId().isEmpty())
            btn_editClick();
    });
    connect(edt_find, &QLineEdit::textChanged, this, [this](const QString& text) {
        fdqry_filter->setFilterFixedString(text.trimmed());
        FDrugController->SetNowSelectId(QString());
        cxgrdbtblvw1->clearSelection();
    });
}

TfrmDrug::~TfrmDrug() = default;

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
    fdqry_view->removeRows(0, fdqry_view->rowCount());
    FDrugController->SetNowSelectId(QString());
    if (!fdqry1.Active())
        return;   // the data layer logged why
    fdqry1.seek(-1);
    int row = 0;
    while (fdqry1.next()) {
        QList<QStandardItem*> items;
        for (const auto& c : kColumns) {
            const QString column = QString::fromLatin1(c.column);
            const QVariant v = fdqry1.value(column);
            QString text;
            if (column.endsWith(QLatin1String("_time")))
                text = v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            else
                text = CutText(v.toString(), c.cut);
            auto* item = new QStandardItem(text);
            if (c.cut > 0)
                item->setToolTip(v.toString());
            items << item;
        }
        items[0]->setData(fdqry1.value(QStringLiteral("drug_id")), Qt::UserRole);
        items[0]->setData(row++, Qt::UserRole + 1);   // the row of the list
        fdqry_view->appendRow(items);
    }
}

void TfrmDrug::RowClicked(int shownRow)
{
    if (fdqry_filter->rowCount() == 0) {
        FDrugController->SetNowSelectId(QString());
        return;
    }
    const QModelIndex source = fdqry_filter->mapToSource(fdqry_filter->index(shownRow, 0));
    if (!source.isValid())
        return;
    const QStandardItem* item = fdqry_view->item(source.row(), 0);
    fdqry1.seek(item->data(Qt::UserRole + 1).toInt());
    FDrugController->SetNowSelectId(item->data(Qt::UserRole).toString());
}

void TfrmDrug::openDialog(int tag, const QString& drugId)
{
    TdrugModifyForm dlg(FDrugController.get());
    dlg.SetTag(tag);
    dlg.drug_id = drugId;
    ExecModal(&dlg);
}

void TfrmDrug::btn_addClick()
{
    QPointer<TfrmDrug> self(this);
    openDialog(0, QString());
    if (self)
        init();
}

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
    FDrugController->Delete();
}
