/*
 * Shows the lines of a visit's prescriptions and lets the pharmacy dispense them or take them
 * back. The opener sets the public fields after construction, and the first show event reads them,
 * fixes the mode, stores the opening choice and loads the grid. The choice of lines is kept in the
 * database, not in the model: a click writes it and the grid is read again. The action button then
 * hands the prescription list to the dispensing routine, which is not given the lines on screen.
 */
#include "ufrmDispensingDrug.h"

#include "CommUiStyle.h"
#include "uILogger.h"
#include "uModalHost.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// Indexed by TColumn, so the order must follow that enum. headerData checks the section against
// colCount_, not against this array, so a new column needs a caption here as well.
const char* const kCaptions[] = {"选择", "发药状态", "药品编码", "药品名称", "数量", "单位", "单价", "金额", "规格"};

// Set by the constructor and cleared by the destructor; it does not own the dialog.
TfrmDispensingDrug* g_current = nullptr;

} // namespace

// The choice column answers with a check state only and has no text. The model does not make its
// cells checkable by the user, so the tick changes through the dialog's CellClick and not through
// the view.
QVariant TDispensingLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    if (index.column() == colSelect) {
        if (role == Qt::CheckStateRole)
            return m_lines[index.row()].in_select == QStringLiteral("是") ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole) return Text(index.row(), index.column());
    // colCount is the quantity column, not to be confused with colCount_, the number of columns.
    // The range from colCount to colMoney without colUnit leaves quantity, price and money aligned
    // right.
    if (role == Qt::TextAlignmentRole && index.column() >= colCount && index.column() <= colMoney &&
        index.column() != colUnit)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TDispensingLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= colCount_) return {};
    return QString::fromUtf8(kCaptions[section]);
}

void TDispensingLineModel::SetLines(QVector<TDispensingLine> lines)
{
    // The reset makes the view drop its indexes and selection, which is why CellClick selects the
    // row again after a reload.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

QString TDispensingLineModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_lines.size()) return {};
    const TDispensingLine& l = m_lines[row];
    switch (column) {
    case colSelect: return l.in_select;
    case colStatus:
        // A status other than the two known ones is shown as stored, so it stays visible to the
        // user.
        return l.item_status == QLatin1String("1")   ? QStringLiteral("未发药")
               : l.item_status == QLatin1String("2") ? QStringLiteral("已发药")
                                                     : l.item_status;
    case colCode: return l.drug_code;
    case colName: return l.drug_name;
    case colCount: return l.drug_count.toString(2);
    case colUnit: return l.dispensing_unit;
    case colPrice: return l.unit_price.toString(2);
    case colMoney: return l.receivable_money.toString(2);
    // Turns the escaped slash into a plain one, so a stored 0.25g*24\/盒 reads 0.25g*24/盒. The copy
    // is needed because replace() changes the string in place and the line is const.
    case colSize: return QString(l.drug_size).replace(QStringLiteral("\\/"), QStringLiteral("/"));
    default: return {};
    }
}

TfrmDispensingDrug::TfrmDispensingDrug(QWidget* parent)
    : TBorderlessDialog(parent)
{
    setObjectName(QStringLiteral("frmDispensingDrug"));
    SetHouseRole(this, "whiteForm");
    resize(900, 520);
    // The newest dialog takes the place of an older one that may still be waiting for its
    // deletion.
    g_current = this;

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(QStringLiteral("药房发药"));
    btn_close = title->CloseButton();

    fdqry_detail = new TDispensingLineModel(this);
    fdqry_detail->setObjectName(QStringLiteral("fdqry_detail"));
    cxgrd_detail = NewListGrid(this, fdqry_detail);
    cxgrd_detail->setObjectName(QStringLiteral("cxgrd_detail"));
    cxgrd_detail->setColumnWidth(TDispensingLineModel::colSelect, 50);
    cxgrd_detail->setColumnWidth(TDispensingLineModel::colName, 200);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("pnl_bottom"));
    bottom->setFixedHeight(50);
    btn_in = new QPushButton(QStringLiteral("发药"), bottom);
    btn_in->setObjectName(QStringLiteral("btn_in"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), bottom);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    SetHouseRole(btn_in, "button");
    SetHouseRole(btn_cancel, "secondaryButton");
    for (QPushButton* b : {btn_in, btn_cancel}) {
        b->setFixedSize(90, 30);
        b->setFont(HouseFont());
    }
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(10, 10, 20, 10);
    bl->addStretch(1);
    bl->addWidget(btn_in);
    bl->addSpacing(20);
    bl->addWidget(btn_cancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(15, 10, 15, 0);
    body->addWidget(cxgrd_detail, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(title);
    lay->addLayout(body, 1);
    lay->addWidget(bottom);

    connect(btn_close, &QToolButton::clicked, this, &TfrmDispensingDrug::CloseForm);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmDispensingDrug::CloseForm);
    OnGuardedClick(btn_in, this, [this] { btn_inClick(); });
    connect(cxgrd_detail, &QTableView::clicked, this,
            [this](const QModelIndex& i) { CellClick(i.row(), i.column()); });
}

TfrmDispensingDrug::~TfrmDispensingDrug()
{
    // An older dialog can be destroyed after a newer one was built. Clearing without this test
    // would then wipe the pointer to the newer dialog.
    if (g_current == this) g_current = nullptr;
}

TfrmDispensingDrug* TfrmDispensingDrug::Current()
{
    return g_current;
}

void TfrmDispensingDrug::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    // A dialog can be shown more than once. Running the rest again would reset the user's ticks
    // through PrepareChoice and could switch the mode.
    if (m_prepared) return;
    m_prepared = true;
    IsFaYao = false;
    const bool wholePrescriptions = local_flag == QLatin1String("1");
    cxgrd_detail->setColumnHidden(TDispensingLineModel::colSelect, wholePrescriptions);
    if (!RecipeNoList.isEmpty()) {
        // The mode has to be known before LoadGrid, which passes it on to pick the lines. One
        // issued line among many is enough for dispensing mode.
        IsFaYao = TDispensingDrugController::CountToDispense(RecipeNoList, tableSet(), local_flag) > 0;
        // Runs before LoadGrid so that the lines are read with the choice just stored.
        if (!TDispensingDrugController::PrepareChoice(RecipeNoList, tableSet(), local_flag))
            Logger()->Error(QStringLiteral("TfrmDispensingDrug.FormShow error:the choice could not be prepared"));
    }
    LoadGrid();
    const QString caption = IsFaYao ? QStringLiteral("药房发药") : QStringLiteral("药房退药");
    btn_in->setText(IsFaYao ? QStringLiteral("发药") : QStringLiteral("退药"));
    setWindowTitle(caption);
    lbl_title->setText(caption);
}

// After a failed read the line list is empty, so the grid empties and the action button is
// disabled, just as when there is nothing to work on.
void TfrmDispensingDrug::LoadGrid()
{
    QVector<TDispensingLine> lines;
    if (!TDispensingDrugController::LoadLines(RecipeNoList, tableSet(), local_flag, IsFaYao, &lines))
        Logger()->Error(QStringLiteral("TfrmDispensingDrug.LoadGrid error:the lines could not be read"));
    fdqry_detail->SetLines(std::move(lines));
    btn_in->setEnabled(!RecipeNoList.isEmpty() && fdqry_detail->rowCount() > 0);
}

void TfrmDispensingDrug::CellClick(int row, int column)
{
    if (column != TDispensingLineModel::colSelect || row < 0 || row >= fdqry_detail->rowCount()) return;
    // With the column hidden the whole prescriptions are worked on, so single choices must stay as
    // PrepareChoice set them.
    if (cxgrd_detail->isColumnHidden(TDispensingLineModel::colSelect)) return;
    // A reference into the model's own list: LoadGrid replaces that list, so l must not be used
    // after it.
    const TDispensingLine& l = fdqry_detail->Line(row);
    const QString next = l.in_select != QStringLiteral("否") ? QStringLiteral("否") : QStringLiteral("是");
    if (!TDispensingDrugController::SetChoice(l.recipe_detail_id, tableSet(), next))
        Logger()->Error(QStringLiteral("TfrmDispensingDrug 改变状态时生发错误！the line's choice was not saved"));
    // Reads back what is stored, so after a failed save the tick returns to its saved state. The
    // new list may be shorter, hence the row test that follows.
    LoadGrid();
    if (row < fdqry_detail->rowCount()) cxgrd_detail->selectRow(row);
}

// IsFaYao was fixed at the first show and is not worked out again here, so a button press does
// what its caption says.
void TfrmDispensingDrug::btn_inClick()
{
    if (IsFaYao) Dispense();
    else TakeBack();
}

void TfrmDispensingDrug::Dispense()
{
    if (fdqry_detail->rowCount() == 0) return;
    // Taken before the call, since afterwards the dialog may no longer exist. Until self has been
    // tested, the code below uses only locals and constants.
    const QPointer<TfrmDispensingDrug> self(this);
    // A circulated prescription's report waits on the platform: the dialog
    // may be closed meanwhile.
    const dispensing::TDispenseResult r = dispensing::DispenseEach(RecipeNoList, tableSet(), local_flag.toInt());
    using S = dispensing::TDispenseStatus;
    switch (r.status) {
    case S::Dispensed:
        ShowMsgBox(QStringLiteral("发药成功！"), kCaption, mbOk, miInfo);
        if (self) CloseForm();
        return;
    case S::StockShort:
        // Only this case shows the routine's own message; the others use fixed texts.
        ShowMsgBox(r.message, kCaption, mbOk, miPrompt);
        break;
    case S::DecreaseFailed:
        ShowMsgBox(QStringLiteral("发药失败"), kCaption, mbOk, miError);
        break;
    default:
        ShowMsgBox(QStringLiteral("发药失败！"), kCaption, mbOk, miError);
        break;
    }
    // Reached after each failure, so the user sees the lines as they now stand and can try again.
    if (self) LoadGrid();
}

void TfrmDispensingDrug::TakeBack()
{
    const dispensing::TReturnResult r = dispensing::TakeBack(RecipeNoList, tableSet());
    // Nothing was taken back, so the dialog stays as it is, without a message or a reload.
    if (r.status == dispensing::TReturnStatus::NothingFound) return;
    const QPointer<TfrmDispensingDrug> self(this);
    // Reloaded before the message, so the grid behind it already shows the lines that are left.
    if (fdqry_detail->rowCount() > 0) LoadGrid();
    if (!r.ok()) {
        ShowMsgBox(QStringLiteral("退药失败！"), kCaption, mbOk, miError);
        return;
    }
    ShowMsgBox(QStringLiteral("退药成功！"), kCaption, mbOk, miInfo);
    // Closes only when no line is left to return. If one of three lines was taken back, two remain
    // and the dialog stays open for them.
    if (self && fdqry_detail->rowCount() == 0) CloseForm();
}
