/*
 * Lists the consultation orders of a time range and takes or opens the chosen one. A query goes
 * from the filter widgets through ListStatement into the model, which keeps the rows as text, and
 * then restarts the refresh thread for the same range. Opening an order stops that thread, asks
 * the platform to accept a waiting normal order, hands the row's ids to the registered opener and
 * queries again. The page may be closed during a message box, request or delay, so the handlers
 * hold a QPointer and test it before touching members again.
 */
#include "uOnlineClinic.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uAcceptOrderController.h"
#include "uDecimal.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uOnlineClinicController.h"
#include "uRunConfigEntity.h"
#include "uWaiting.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kCaption = QStringLiteral("操作提示");

// Column order, captions and source fields are fixed here together; columnCount, headerData and
// Text all read this table. The widths set in the constructor go by position: 1, 2 and 7 are
// order_no, visits_time and illness_description, so an entry inserted before them shifts the
// widths to other columns.
const struct {
    const char* caption;
    const char* column;
} kColumns[] = {{"姓名", "patient_real_name"},   {"就诊号", "order_no"},       {"问诊时间", "visits_time"},
                {"问诊方式", "item_method2"},    {"问诊类型", "item_type2"},   {"费用", "amount_doctor_obtain"},
                {"单位", "integralPay"},         {"主诉", "illness_description"}, {"状态", "order_status2"}};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));

// Date-times get their own format because QVariant's text form of them is ISO, with a "T" between
// date and time. NULL becomes an empty text, so later code can't tell it from an empty column.
QString CellText(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

// Leaves the button enabled again however the handler ends.
struct TEnableAgain {
    // Becomes null when the widget is deleted, so the destructor does nothing if the page closed
    // while the handler ran.
    QPointer<QWidget> w;
    ~TEnableAgain() { if (w) w->setEnabled(true); }
};

} // namespace

// The function object is built on the first call, so a library can register its window without
// depending on the order of static initialisation. It stays empty until somebody assigns it, which
// is why OpenVisitsWindow tests it first.
std::function<void(const TOnlineVisitOpening&)>& OnlineVisitsOpener()
{
    static std::function<void(const TOnlineVisitOpening&)> opener;
    return opener;
}

// ---- The list ----------------------------------------------------------------------

int TOnlineClinicModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TOnlineClinicModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Text(index.row(), index.column());
}

QVariant TOnlineClinicModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    return QString::fromUtf8(kColumns[section].caption);
}

// An unknown column gives the same empty text as an empty cell, so a misspelt name passes
// unnoticed. btn_goClick also reads columns the grid doesn't show, such as item_type and
// visits_order_id.
QString TOnlineClinicModel::Value(int Row, const QString& Column) const
{
    if (Row < 0 || Row >= m_rows.size()) return {};
    const auto it = m_columns.constFind(Column);
    return it == m_columns.constEnd() ? QString() : m_rows[Row].value(it.value());
}

QString TOnlineClinicModel::Text(int Row, int Column) const
{
    if (Column < 0 || Column >= kColumnCount) return {};
    const QString v = Value(Row, QString::fromLatin1(kColumns[Column].column));
    const QString name = QString::fromLatin1(kColumns[Column].column);
    if (name == QLatin1String("integralPay")) return onlineclinic::UnitText(v);
    if (name == QLatin1String("illness_description")) return onlineclinic::ComplaintText(v);
    if (name == QLatin1String("amount_doctor_obtain") && !v.isEmpty()) {
        bool ok = false;
        // A fee that can't be parsed is shown as it was stored instead of being blanked.
        const TDecimal d = TDecimal::fromString(v, &ok);
        return ok ? d.toString(2) : v;
    }
    return v;
}

bool TOnlineClinicModel::Load(const QString& Sql, const QVariantList& Params)
{
    // The reset brackets the clearing and the refilling, so an attached view drops its old
    // indexes, the current row included. It must end on the failure path too, where the list
    // simply stays empty.
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(Sql, 0, Params);
    if (q) {
        const QSqlRecord rec = q->record();
        // Fields are found by name because the statement selects o.* and their positions depend on
        // the table. If two fields share a name, the later one wins.
        for (int i = 0; i < rec.count(); ++i) m_columns.insert(rec.fieldName(i), i);
        while (q->next()) {
            QStringList row;
            row.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i) row << CellText(q->value(i));
            m_rows.push_back(std::move(row));
        }
        DataVisit()->CloseDataSet(q.get());
    }
    endResetModel();
    return q != nullptr;
}

// ---- The page ----------------------------------------------------------------------

TRefreshIntervals& TfrmOnlineClinic::RefreshIntervals()
{
    static TRefreshIntervals intervals;
    return intervals;
}

TfrmOnlineClinic::TfrmOnlineClinic(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOnlineClinic"));
    SetHouseRole(this, "whiteForm");
    setAttribute(Qt::WA_StyledBackground, true);
    // Worked out when the page is built and then used by each query to choose between the
    // institution's orders and the doctor's own.
    bFZR = onlineclinic::IsHead();

    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(HouseFont());
        return l;
    };
    cbb_orderState = new QComboBox(this);
    cbb_orderState->setObjectName(QStringLiteral("cbb_orderState"));
    cbb_orderState->setMinimumWidth(110);
    StyleComboBox(cbb_orderState);
    dtp_sdate = new QDateEdit(this);
    dtp_sdate->setObjectName(QStringLiteral("dtp_sdate"));
    dtp_edate = new QDateEdit(this);
    dtp_edate->setObjectName(QStringLiteral("dtp_edate"));
    for (QDateEdit* d : {dtp_sdate, dtp_edate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        StyleDateEdit(d);
    }
    tedt_stime = new QTimeEdit(this);
    tedt_stime->setObjectName(QStringLiteral("tedt_stime"));
    tedt_etime = new QTimeEdit(this);
    tedt_etime->setObjectName(QStringLiteral("tedt_etime"));
    for (QTimeEdit* t : {tedt_stime, tedt_etime}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        StyleTimeEdit(t);
    }
    btn_find = new QPushButton(QStringLiteral("查询"), this);
    btn_find->setObjectName(QStringLiteral("btn_find"));
    btn_go = new QPushButton(QStringLiteral("处理订单"), this);
    btn_go->setObjectName(QStringLiteral("btn_go"));
    btn_go->setVisible(false);
    for (QPushButton* b : {btn_find, btn_go}) {
        b->setFixedSize(90, 32);
        b->setFont(HouseFont());
        SetHouseRole(b, "button");
    }

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(label(QStringLiteral("业务状态")));
    bar->addWidget(cbb_orderState);
    bar->addSpacing(16);
    bar->addWidget(label(QStringLiteral("查询时间")));
    bar->addWidget(dtp_sdate);
    bar->addWidget(tedt_stime);
    bar->addWidget(label(QStringLiteral("至")));
    bar->addWidget(dtp_edate);
    bar->addWidget(tedt_etime);
    bar->addSpacing(16);
    bar->addWidget(btn_find);
    bar->addWidget(btn_go);
    bar->addStretch(1);

    fdqry_list = new TOnlineClinicModel(this);
    fdqry_list->setObjectName(QStringLiteral("fdqry_list"));
    cxgrdbtblvwTasks = NewListGrid(this, fdqry_list);
    cxgrdbtblvwTasks->setObjectName(QStringLiteral("cxgrdbtblvwTasks"));
    cxgrdbtblvwTasks->setColumnWidth(1, 170);
    cxgrdbtblvwTasks->setColumnWidth(2, 150);
    cxgrdbtblvwTasks->setColumnWidth(7, 220);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 15, 20, 15);
    root->setSpacing(12);
    root->addLayout(bar);
    root->addWidget(cxgrdbtblvwTasks, 1);

    connect(btn_find, &QPushButton::clicked, this, &TfrmOnlineClinic::btn_findClick);
    connect(btn_go, &QPushButton::clicked, this, &TfrmOnlineClinic::btn_goClick);
    connect(cxgrdbtblvwTasks, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { cxgrdbtblvwTasksCellDblClick(i.row()); });
}

// The thread has to be joined before the members go: destroying a thread object that is still
// running would abort the program.
TfrmOnlineClinic::~TfrmOnlineClinic()
{
    StopRefreshVisitOrderThread();
}

// Each show event runs init, so a filter the user had set is lost when the page is hidden and
// shown again.
void TfrmOnlineClinic::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    init();
}

void TfrmOnlineClinic::init()
{
    const QDate today = QDate::currentDate();
    dtp_sdate->setDate(today);
    dtp_edate->setDate(today);
    tedt_stime->setTime(QTime(0, 0, 0));
    tedt_etime->setTime(QTime(23, 59, 59));
    cbb_orderState->clear();
    // The order of these items must match the table in StateOfFilter, since only the index is
    // passed on: 待处理 is index 3 and becomes state 5.
    cbb_orderState->addItems({QStringLiteral("全部"), QStringLiteral("已完成"), QStringLiteral("已取消"),
                              QStringLiteral("待处理"), QStringLiteral("问诊中")});
    cbb_orderState->setCurrentIndex(0);
    btn_findClick();
}

// Reads the filter, loads the list and restarts the refresh thread. beginTime and endTime are
// members because StartRefreshVisitOrderThread reads them afterwards, so they must be set before
// it is called.
void TfrmOnlineClinic::btn_findClick()
{
    btn_find->setEnabled(false);
    TEnableAgain again{btn_find};
    beginTime = DateToStr(dtp_sdate->date()) + u' ' + TimeToStr(tedt_stime->time());
    endTime = DateToStr(dtp_edate->date()) + u' ' + TimeToStr(tedt_etime->time());
    const TRunConfigSnapshot s = RunConfig.Snapshot();
    const onlineclinic::TStatement st = onlineclinic::ListStatement(
        bFZR, s.DoctorIdNumber, s.InstitutionCode, beginTime, endTime,
        onlineclinic::StateOfFilter(cbb_orderState->currentIndex()));
    fdqry_list->Load(st.sql, st.params);
    StartRefreshVisitOrderThread();
}

// The query reads the widgets as they stand, so a filter the user changed without pressing the
// button takes effect with this refresh. It also replaces the thread that sent the signal.
void TfrmOnlineClinic::RefreshVisitOrder()
{
    btn_findClick();
}

// Stops the old thread first, so at most one runs per page. The generation is read after that
// stop: if the old thread captured 3, the stop makes it 4, the new one captures 4, and a late call
// carrying 3 is ignored.
void TfrmOnlineClinic::StartRefreshVisitOrderThread()
{
    StopRefreshVisitOrderThread();
    FRefreshVisitOrderThread = std::make_unique<TRefreshVisitOrderThread>(QStringLiteral("5,6"), endTime, beginTime,
                                                                         RefreshIntervals());
    // Queued to this page: a page that is gone gets nothing, and a word of a
    // thread stopped meanwhile (already queued) is dropped.
    const quint64 generation = FThreadGeneration;
    // Connected before start(), so no early signal is lost. Queued delivery brings the handler to
    // the page's thread; run directly on the worker, it would touch widgets there and wait for the
    // very thread it runs on.
    connect(FRefreshVisitOrderThread.get(), &TRefreshVisitOrderThread::RefreshVisitOrder, this,
            [this, generation] {
                if (generation == FThreadGeneration) RefreshVisitOrder();
            },
            Qt::QueuedConnection);
    FRefreshVisitOrderThread->start();
}

// Does nothing when no thread runs. Otherwise it blocks the calling thread until the worker has
// ended, and the local owner deletes it after that wait. RefreshThread() already returns null
// while waiting.
void TfrmOnlineClinic::StopRefreshVisitOrderThread()
{
    try {
        if (!FRefreshVisitOrderThread) return;
        ++FThreadGeneration;
        std::unique_ptr<TRefreshVisitOrderThread> t = std::move(FRefreshVisitOrderThread);
        // Cuts off later signals; calls already queued still arrive, and the raised generation
        // makes them drop out.
        t->disconnect(this);
        t->Stop();
        t->wait();
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("结束刷新订单状态线程时发生错误，异常信息=%s"), {QString::fromUtf8(e.what())});
    }
}

// Selects the row first because btn_goClick works on the grid's current index. The grid is
// disabled meanwhile so that a second double click can't start another opening, and it is touched
// afterwards only if it still exists.
void TfrmOnlineClinic::cxgrdbtblvwTasksCellDblClick(int Row)
{
    if (Row >= 0) cxgrdbtblvwTasks->selectRow(Row);
    const QPointer<QTableView> grid(cxgrdbtblvwTasks);
    grid->setEnabled(false);
    try {
        btn_goClick();
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("TfrmOnlineClinic.cxgrdbtblvwTasksCellDblClick %s"),
                           {QString::fromUtf8(e.what())});
    }
    if (grid) grid->setEnabled(true);
}

// Runs the checks in order and stops at the first refusal, so one message is shown at most. For
// both certification states "0" is the value that passes; anything else, empty included, refuses.
bool TfrmOnlineClinic::CheckCanTake(const QString& DoctorIdNumber)
{
    const QPointer<TfrmOnlineClinic> self(this);
    auto refuse = [&](const QString& log, const QString& shown) {
        Logger()->Info(log);
        // The waiting notice has to go before the modal box, or it would stay up until the user
        // answers.
        ShowWaiting(QString(), false);
        ShowMsgBox(shown, kCaption, mbOk, miInfo);
        return false;
    };
    if (RunConfig.InstitutionCertificationState.trimmed() != QLatin1String("0"))
        return refuse(QStringLiteral("对不起，您尚未通过机构认证，无法在线接单！"),
                      QStringLiteral("对不起，您尚未通过机构认证，无法在线接单！"));
    if (RunConfig.DoctorCertificationState.trimmed() != QLatin1String("0"))
        return refuse(QStringLiteral("对不起，您尚未通过医生认证，无法在线接单！"),
                      QStringLiteral("对不起，您尚未通过医生认证，无法在线接单！"));
    QString support;
    // The switch is read afresh from the account row; if that fails, the value already held in the
    // run configuration decides.
    if (onlineclinic::ReadSupportOnlineVisits(&support)) RunConfig.supportOnlineVisits = support;
    if (RunConfig.supportOnlineVisits.trimmed() == QLatin1String("N"))
        return refuse(QStringLiteral("对不起，您在线问诊开关未打开，无法在线接单！"),
                      QStringLiteral("对不起，您在线问诊开关未打开，无法在线接单！"));
    if (!HasAuthority(QStringLiteral("在线问诊")))
        return refuse(QStringLiteral("对不起，您没有在线问诊权限，无法在线接单！"),
                      QStringLiteral("对不起，您没有在线问诊权限，无法在线接单！"));
    if (RunConfig.visits_state.trimmed() == QLatin1String("Y"))
        return refuse(QStringLiteral("对不起，您当前有正在问诊中的订单，无法接单！"),
                      QStringLiteral("对不起，您当前有正在问诊中的订单，无法在线接单！"));
    // The head's list also holds other doctors' orders, so being able to see an order isn't enough
    // to take it.
    if (RunConfig.Snapshot().DoctorIdNumber.trimmed() != DoctorIdNumber.trimmed())
        return refuse(QStringLiteral("对不起，您不是当前订单所指向医生，无法在线接单！"),
                      QStringLiteral("对不起，您不是当前订单所指向医生，无法在线接单！"));
    return bool(self);
}

void TfrmOnlineClinic::btn_goClick()
{
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, mbOk, miError);
        return;
    }
    if (IsRepeatClick()) return;
    const QPointer<TfrmOnlineClinic> self(this);
    Delay(101);
    // The page may have been destroyed during Delay, so no member may be used before this test.
    if (!self) return;
    btn_go->setEnabled(false);
    TEnableAgain again{btn_go};
    // Keeps the refresh from reloading the list while this order is handled. The paths that end in
    // btn_findClick start a new thread.
    StopRefreshVisitOrderThread();

    const QModelIndex current = cxgrdbtblvwTasks->currentIndex();
    // Without a current row, as after a reload, the first one is taken. The grid's row number is
    // used directly on fdqry_list, so a sorting or filtering proxy between them would pick the
    // wrong order.
    const int row = current.isValid() ? current.row() : (fdqry_list->rowCount() > 0 ? 0 : -1);
    if (row < 0 || fdqry_list->rowCount() == 0) return;

    // Hides the waiting notice on each return below, including those of the switch.
    struct THideWaiting {
        ~THideWaiting() { ShowWaiting(QString(), false); }
    } hideAtEnd;
    ShowWaiting(QStringLiteral("正在处理订单信息,请稍候......"), true);
    TOnlineVisitOpening opening;
    // The values are copied out now because a later reload replaces the rows.
    opening.outpatient_no = fdqry_list->Value(row, QStringLiteral("outpatient_no"));
    opening.FTbVisitsOrderOvid = fdqry_list->Value(row, QStringLiteral("visits_order_id"));
    opening.patient_orderNo = fdqry_list->Value(row, QStringLiteral("order_no"));
    const QString itemType = fdqry_list->Value(row, QStringLiteral("item_type")).trimmed();
    const QString doctorIdNumber = fdqry_list->Value(row, QStringLiteral("doctor_id_number"));
    const QString orderStatus = fdqry_list->Value(row, QStringLiteral("order_status")).trimmed();
    opening.basic_info_id = TAcceptOrderController::GetBasicInfoId(opening.outpatient_no);

    // Only a normal consultation (item_type 2) that is still waiting (order_status 5) goes through
    // the checks and the platform. An order of type 1, or one already in state 6, goes straight to
    // the window.
    if (itemType == QLatin1String("2") && orderStatus == QLatin1String("5")) {
        if (!CheckCanTake(doctorIdNumber) || !self) return;
        const QString reply = TAcceptOrderController::PostAcceptOrder(opening.patient_orderNo);
        if (!self) return; // the page was closed during the request
        const TAcceptDecision d = TAcceptOrderController::ReadAcceptReply(reply);
        switch (d.action) {
        case TAcceptDecision::Open:
            // Comes before the window opens because the consultation window reads the record id
            // stored here.
            if (d.Confirmed) TAcceptOrderController::TakeConfirmation(opening.FTbVisitsOrderOvid, d.Data);
            break;
        case TAcceptDecision::SetState:
            // The state is written before the query so that the reloaded list shows it, and the
            // notice is hidden explicitly because hideAtEnd would act only after the message box
            // closes.
            TAcceptOrderController::ChangeVisitsState(d.State, opening.FTbVisitsOrderOvid);
            btn_findClick();
            ShowWaiting(QString(), false);
            ShowMsgBox(d.Message, kCaption, mbOk, miInfo);
            return;
        case TAcceptDecision::Refused:
        case TAcceptDecision::Unreadable:
            Logger()->Error(d.Message);
            return;
        case TAcceptDecision::Nothing:
            return;
        }
    }
    // The opener runs a modal window, so the notice must be hidden now and not at the end of the
    // method.
    ShowWaiting(QString(), false);
    OpenVisitsWindow(opening);
}

// Returns once the opener does. The consultation may have changed the order and the thread was
// stopped before, so the query here renews both, provided the page still exists.
void TfrmOnlineClinic::OpenVisitsWindow(const TOnlineVisitOpening& Opening)
{
    const QPointer<TfrmOnlineClinic> self(this);
    Logger()->Info(QStringLiteral("在线问诊初始化"));
    if (OnlineVisitsOpener()) OnlineVisitsOpener()(Opening);
    if (self) btn_findClick();
}
