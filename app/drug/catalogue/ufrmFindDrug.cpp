/*
 * Searches the drug library by name as the user types and hands the chosen drug's id back in
 * drugId. A one-second timer looks at the search box; once input has paused and the text is new,
 * the first page is requested into the result table. Reaching the last row requests the next page
 * and merges its records into PageDict. m_busy marks a running request and m_closed a dialog
 * closed during one, so late results are dropped and the timer is not restarted. Picking a row
 * accepts the dialog, while Escape clears the id first.
 */
#include "ufrmFindDrug.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uILogger.h"
#include "uInputIdleWatch.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSearching = QStringLiteral("<正在搜索中......>");
const QString kNoData = QStringLiteral("<没有任何数据>");

// Shown columns of the result table: caption, column, width.
const struct {
    // column is the index in the result model, not the position in this list. Columns not listed
    // stay hidden, among them 0, from which pick() reads the id.
    const char* caption;
    int column;
    int width;
} kShown[] = {{"药品编码", 1, 110}, {"药品名称", 2, 170}, {"通用名", 3, 150}, {"国药准字", 4, 150},
              {"生产厂家", 5, 170}, {"规格", 6, 120},     {"药品类型", 7, 70}, {"OTC等级", 8, 60}};

} // namespace

TFindDrugForm::TFindDrugForm(const TDrugCatalogueKind& kind, QWidget* parent)
    : TFindDrugForm(kind, std::make_unique<TDrugController>(kind), parent)
{
}

// Takes ownership of the controller but keeps only a reference to kind, which must outlive the
// dialog because the destructor still reads it.
TFindDrugForm::TFindDrugForm(const TDrugCatalogueKind& kind, std::unique_ptr<TDrugController> controller,
                             QWidget* parent)
    : TBorderlessDialog(parent)
    , m_kind(kind)
    , FDrugController(std::move(controller))
{
    setObjectName(QStringLiteral("FindDrugForm"));
    SetHouseRole(this, "form");
    resize(1000, 560);

    auto* title = new TTitleBar(QStringLiteral("pnl_title"), this);
    lbl_title = title->Title();
    lbl_title->setText(kind.findTitle);
    btn_close = title->CloseButton();

    edt_search = new QLineEdit(this);
    edt_search->setObjectName(QStringLiteral("edt_search"));
    edt_search->setMinimumHeight(30);
    StyleEdit(edt_search);

    FResult = new QStandardItemModel(this);
    TDrugController::PrepareSearchTable(FResult);
    cxgrdbtblvw1 = new QTableView(this);
    cxgrdbtblvw1->setObjectName(QStringLiteral("cxgrdbtblvw1"));
    cxgrdbtblvw1->setModel(FResult);
    cxgrdbtblvw1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgrdbtblvw1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgrdbtblvw1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgrdbtblvw1->verticalHeader()->setVisible(false);
    cxgrdbtblvw1->setFont(HouseFont());
    QStringList headers(FResult->columnCount());
    // Captions are placed by model column, so "药品编码" lands in headers[1] and headers[0] stays
    // empty.
    for (const auto& c : kShown)
        headers[c.column] = QString::fromUtf8(c.caption);
    FResult->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < FResult->columnCount(); ++i)
        cxgrdbtblvw1->setColumnHidden(i, true);
    for (const auto& c : kShown) {
        cxgrdbtblvw1->setColumnHidden(c.column, false);
        cxgrdbtblvw1->setColumnWidth(c.column, c.width);
    }
    cxgrdbtblvw1->horizontalHeader()->setStretchLastSection(true);

    // The label lies over the grid's viewport outside any layout, so refreshEmpty sizes it by
    // hand; it lets mouse events through to the grid.
    lbl_empty = new QLabel(kNoData, cxgrdbtblvw1->viewport());
    lbl_empty->setObjectName(QStringLiteral("lbl_empty"));
    lbl_empty->setAlignment(Qt::AlignCenter);
    lbl_empty->setAttribute(Qt::WA_TransparentForMouseEvents);

    lbl_hint = new QLabel(QStringLiteral("查询提示：ESC键退出，上下光标选择，回车键确认"), this);
    lbl_hint->setObjectName(QStringLiteral("lbl_hint"));
    lbl_hint->setFont(HouseFont());
    TFormDragger::Attach(lbl_hint);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 6);
    body->setSpacing(8);
    body->addWidget(edt_search);
    body->addWidget(cxgrdbtblvw1, 1);
    body->addWidget(lbl_hint);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(title);
    root->addLayout(body, 1);

    FIdle = new TInputIdleWatch(this);
    tmrCheckInput = new QTimer(this);
    tmrCheckInput->setInterval(1000);
    connect(tmrCheckInput, &QTimer::timeout, this, &TFindDrugForm::CheckInput);

    edt_search->installEventFilter(this);
    cxgrdbtblvw1->installEventFilter(this);
    cxgrdbtblvw1->viewport()->installEventFilter(this);
    connect(btn_close, &QToolButton::clicked, this, &TFindDrugForm::CloseForm);
    connect(cxgrdbtblvw1, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (FResult->rowCount() > 0)
            pick();
    });
    // Paging is driven by the current row: with 20 rows loaded, moving to row 19 asks for the next
    // page.
    connect(cxgrdbtblvw1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                if (now.isValid() && now.row() == FResult->rowCount() - 1)
                    FetchNextPage();
            });
    // Runs for the rows of every page, so "10mg\/5ml" is shown as "10mg/5ml". setText inserts no
    // rows and so does not trigger this handler again.
    connect(FResult, &QStandardItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // The library writes "\/" in its specifications.
        for (int r = first; r <= last; ++r)
            if (QStandardItem* spec = FResult->item(r, 6))
                spec->setText(spec->text().replace(QStringLiteral("\\/"), QStringLiteral("/")));
        refreshEmpty();
    });
    connect(FResult, &QStandardItemModel::rowsRemoved, this, &TFindDrugForm::refreshEmpty);
}

// An exception leaving a destructor would end the program, so it is caught and logged here. The
// page records are released before the controller.
TFindDrugForm::~TFindDrugForm()
{
    try {
        TDrugController::FreeDictionary(PageDict);
        FDrugController.reset();
        if (m_kind.logsFindDestroy)
            Logger()->Info(QStringLiteral("TFindDrugForm.FormDestroy FreeAndNil(FDrugController)"));
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("TFindDrugForm.FormDestroy,错误原因=%s"), {QString::fromUtf8(e.what())});
    }
}

void TFindDrugForm::showEvent(QShowEvent* e)
{
    TBorderlessDialog::showEvent(e);
    pageCount = 1;
    edt_search->setFocus();
    tmrCheckInput->start();
}

// QDialog's accept() and reject() both end in done(), so the timer is stopped on either way out.
// m_closed is set before the cancel so that the returning request already sees it.
void TFindDrugForm::done(int r)
{
    // Closing during a request ends it: the request returns at once and
    // its page is dropped.
    tmrCheckInput->stop();
    if (m_busy) {
        m_closed = true;
        CancelPlatformRequests();
    }
    TBorderlessDialog::done(r);
}

QString TFindDrugForm::EmptyText() const
{
    return lbl_empty->text();
}

void TFindDrugForm::setEmptyText(const QString& text)
{
    lbl_empty->setText(text);
    refreshEmpty();
}

// Called when rows come or go, when the text changes and when the viewport is resized, so the
// label keeps covering the visible area.
void TFindDrugForm::refreshEmpty()
{
    lbl_empty->setGeometry(cxgrdbtblvw1->viewport()->rect());
    lbl_empty->setVisible(FResult->rowCount() == 0);
}

// Runs on each timer tick and waits for an input pause of more than 500 ms. One character or only
// blanks empties the table without a request; "ab" is long enough to search. Text equal to the
// last search is skipped, so an unchanged box causes no repeated requests.
void TFindDrugForm::CheckInput()
{
    if (FIdle->IdleMs() <= 500)
        return;
    const QString text = edt_search->text();
    if (text.trimmed().isEmpty() || text.size() < 2) {
        FResult->removeRows(0, FResult->rowCount());
        return;
    }
    if (text == FLastFindStr)
        return;
    search(text);
}

// Loads page 1 for a new text. The timer is stopped and the box disabled first, so no second
// search can start meanwhile.
void TFindDrugForm::search(const QString& text)
{
    QPointer<TFindDrugForm> self(this);
    tmrCheckInput->stop();
    edt_search->setEnabled(false);
    try {
        Logger()->Debug(QStringLiteral("输入值=") + text);
        pageCount = 1;
        // With the total at 0, FetchNextPage returns at once until this search has delivered a new
        // total.
        totalPageCount = 0;
        FResult->removeRows(0, FResult->rowCount());
        TDrugController::FreeDictionary(PageDict);
        setEmptyText(kSearching);
        TqueryDrugParam param;
        param.drugName = text;
        m_busy = true;
        auto dict = FDrugController->FindPageFromJava(FResult, &param, totalPageCount);
        m_busy = false;
        if (!self)
            return;
        if (m_closed) {
            FResult->removeRows(0, FResult->rowCount());
        } else {
            PageDict = std::move(dict);
            Logger()->Debug(QStringLiteral("搜索值=") + text);
        }
        setEmptyText(kNoData);
    } catch (const std::exception& e) {
        m_busy = false;
        if (!self)
            return;
        Logger()->ErrorFmt(QStringLiteral("TFindDrugForm.search,错误原因=%s"), {QString::fromUtf8(e.what())});
        setEmptyText(kNoData);
    }
    // Set after a failed search too, so the timer does not send the same failing text again every
    // second.
    FLastFindStr = text;
    if (m_closed)
        return;
    // The box stays closed to input for a second after each search.
    QTimer::singleShot(1000, this, [this] {
        // The dialog may have been closed or hidden during that second; the timer must then stay
        // stopped.
        if (m_closed || !isVisible())
            return;
        edt_search->setEnabled(true);
        edt_search->setFocus();
        tmrCheckInput->start();
    });
}

// Appends the next page to the table. With 3 pages in total, pageCount goes from 1 to 2 to 3, and
// then the first test ends paging. That test also refuses a call while a request runs or while the
// row is being restored.
void TFindDrugForm::FetchNextPage()
{
    if (Flag || m_busy || pageCount >= totalPageCount)
        return;
    QPointer<TFindDrugForm> self(this);
    ++pageCount;
    cxgrdbtblvw1->setEnabled(false);
    RecMark = cxgrdbtblvw1->currentIndex().row();
    try {
        setEmptyText(kSearching);
        TqueryDrugParam param;
        param.page = pageCount;
        param.drugName = edt_search->text();
        // A copy takes the reported total, so totalPageCount keeps the value from the first page.
        int ignored = totalPageCount;
        m_busy = true;
        auto dict = FDrugController->FindPageFromJava(FResult, &param, ignored);
        m_busy = false;
        if (!self)
            return;
        if (dict && !m_closed) {
            if (!PageDict)
                PageDict = std::make_unique<TJavaDrugDict>();
            // A record already in PageDict wins over a later one with the same key. The new ones
            // are cloned because the page's own dictionary is freed right after.
            for (auto& [key, rec] : *dict)
                if (!PageDict->count(key))
                    (*PageDict)[key] = rec->Clone();
            TDrugController::FreeDictionary(dict);
        } else {
            // No page was taken over, so the number goes back and the next attempt asks for the
            // same page.
            --pageCount;
        }
        Flag = true;
        setEmptyText(kNoData);
    } catch (const std::exception& e) {
        m_busy = false;
        if (!self)
            return;
        Logger()->ErrorFmt(QStringLiteral("TFindDrugForm.FetchNextPage,错误原因=%s"), {QString::fromUtf8(e.what())});
        Flag = true;
    }
    // Restoring the row can emit currentRowChanged, and if no rows were added it is still the last
    // one; Flag stops that from fetching again.
    if (RecMark >= 0 && RecMark < FResult->rowCount())
        cxgrdbtblvw1->setCurrentIndex(FResult->index(RecMark, 2));
    cxgrdbtblvw1->setEnabled(true);
    if (!m_closed)
        cxgrdbtblvw1->setFocus();
    Flag = false;
}

// Without a current row the dialog stays open. Otherwise the id is stored before accept(), so the
// caller finds it once the dialog has ended.
void TFindDrugForm::pick()
{
    const QModelIndex cur = cxgrdbtblvw1->currentIndex();
    if (!cur.isValid())
        return;
    drugId = FResult->item(cur.row(), 0)->text();
    accept();
}

// Handles the keys of the search box and the grid before the widgets see them. Returning true
// consumes a key, so Enter and Escape don't also reach the dialog's default handling.
bool TFindDrugForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == cxgrdbtblvw1->viewport())
        refreshEmpty();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == edt_search) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                cxgrdbtblvw1->setFocus();
                return true;
            case Qt::Key_Escape:
                drugId.clear();
                CloseForm();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                cxgrdbtblvw1->setFocus();
                const int row = cxgrdbtblvw1->currentIndex().row();
                // Without a current row, row() is -1, so the first press lands on row 0; qMin
                // keeps the index on the last row at the end.
                if (FResult->rowCount() > 0)
                    cxgrdbtblvw1->setCurrentIndex(FResult->index(qMin(row + 1, FResult->rowCount() - 1), 2));
                return true;
            }
            default:
                break;
            }
        } else if (watched == cxgrdbtblvw1) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (FResult->rowCount() > 0)
                    pick();
                return true;
            case Qt::Key_Escape:
                // An empty drugId tells the caller that nothing was chosen.
                drugId.clear();
                CloseForm();
                return true;
            default:
                break;
            }
        }
    }
    return TBorderlessDialog::eventFilter(watched, event);
}
