/*
 * Takes one patient's measurements through a consent cycle and lists them in a grid once consent
 * is given. init puts the label to not authorised and locks the periods; PrepareRequest refuses a
 * repeated request, RequestSent marks the label as requested, and ApplyAuthState turns it to
 * granted or refused. A grant unlocks the periods and immediately asks for the shortest one. Since
 * PrepareRequest and HasPendingRequest compare the label's text, a change to that text changes the
 * behaviour of the page.
 */
#include "SignsHistory.h"

#include "CommUiStyle.h"
#include "commfun.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uOutpatientsService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kCaption = QStringLiteral("提示");
// These four texts are both displayed and compared for equality, so the label must be set from the
// constants and not from a reworded string.
const QString kNone = QStringLiteral("状态：未授权");
const QString kRequested = QStringLiteral("状态：已申请");
const QString kGranted = QStringLiteral("状态：已授权");
const QString kRefused = QStringLiteral("状态：已拒绝");

} // namespace

TfamSignsHistory::TfamSignsHistory(QWidget* parent) : THealthPageBase(hatSigns, parent)
{
    setObjectName(QStringLiteral("tSignsHistory"));
    tmr_poll->setObjectName(QStringLiteral("tmr_CheckAuthorize"));
    fdmtbl_list = new THealthTable({QStringLiteral("dataDay"), QStringLiteral("hp"), QStringLiteral("heart"),
                                    QStringLiteral("temperature"), QStringLiteral("vitalCapacity"),
                                    QStringLiteral("drinkingWater"), QStringLiteral("step"), QStringLiteral("sleep"),
                                    QStringLiteral("bloodOxygen")},
                                   this);
    fdmtbl_list->setObjectName(QStringLiteral("fdmtbl_list"));
    const QStringList captions{QStringLiteral("日期"), QStringLiteral("血压"),   QStringLiteral("心率"),
                               QStringLiteral("体温"), QStringLiteral("肺活量"), QStringLiteral("饮水"),
                               QStringLiteral("步数"), QStringLiteral("睡眠"),   QStringLiteral("血氧")};
    // Captions and fields are paired by index, for example 1 joins "hp" with "血压". Both lists hold
    // nine entries and must keep the same order and length.
    for (int i = 0; i < captions.size(); ++i) fdmtbl_list->SetCaption(fdmtbl_list->Fields().at(i), captions.at(i));

    sclblAuthStatus = new QLabel(kNone, this);
    sclblAuthStatus->setObjectName(QStringLiteral("sclblAuthStatus"));
    sclblAuthStatus->setFont(HouseFont());
    btn_SevenDays = new QPushButton(QStringLiteral("近七天数据"), this);
    btn_SevenDays->setObjectName(QStringLiteral("btn_SevenDays"));
    btn_OneMonth = new QPushButton(QStringLiteral("近一月数据"), this);
    btn_OneMonth->setObjectName(QStringLiteral("btn_OneMonth"));
    btn_ThreeMonths = new QPushButton(QStringLiteral("近三月数据"), this);
    btn_ThreeMonths->setObjectName(QStringLiteral("btn_ThreeMonths"));
    btn_OneYear = new QPushButton(QStringLiteral("近一年数据"), this);
    btn_OneYear->setObjectName(QStringLiteral("btn_OneYear"));
    btn_Apply = new QPushButton(QStringLiteral("申请授权"), this);
    btn_Apply->setObjectName(QStringLiteral("btn_Apply"));
    // The inherited pointer refers to the same button, so code in the base class can reach it.
    btn_apply = btn_Apply;
    int tag = 0;
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    bar->addWidget(sclblAuthStatus);
    bar->addSpacing(20);
    for (QPushButton* b : {btn_SevenDays, btn_OneMonth, btn_ThreeMonths, btn_OneYear, btn_Apply}) {
        b->setFixedSize(100, 32);
        b->setFont(HouseFont());
        b->setAutoDefault(false);
        SetHouseRole(b, "button");
        bar->addWidget(b);
        if (b != btn_Apply) {
            // The tags 1 to 4 follow the order of this list, and Period() chooses by them;
            // reordering the buttons changes the period each one asks for. The request button gets
            // no tag and has its own handler.
            b->setProperty("tag", ++tag);
            connect(b, &QPushButton::clicked, this, [this, b] { btn_SevenDaysClick(b); });
        }
    }
    bar->addStretch(1);
    connect(btn_Apply, &QPushButton::clicked, this, [this] { RequestConsent(); });
    cxgrd_list = NewListGrid(this, fdmtbl_list);
    cxgrd_list->setObjectName(QStringLiteral("cxgrd_list"));
    cxgrd_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);
    root->addLayout(bar);
    root->addWidget(cxgrd_list, 1);

    m_window.reset(this, [this](const platform::WindowMessage& m) -> qintptr {
        if (m.msg == platform::USER_ADD_DELETE_EXAMINATION_MSG)
            QueryVisitsAuthState();
        return 0;
    });
}

void TfamSignsHistory::SetPeriodsEnabled(bool enabled)
{
    // The request button is left out, because consent has to be requested while the periods are
    // still locked.
    for (QWidget* w : std::initializer_list<QWidget*>{btn_SevenDays, btn_OneMonth, btn_ThreeMonths, btn_OneYear,
                                                      cxgrd_list})
        w->setEnabled(enabled);
}

void TfamSignsHistory::init()
{
    fdmtbl_list->Close();
    fdmtbl_list->Open();
    IHealthPageHost* host = Host();
    // Outside the consultation window, or with a value other than 1 and 2, the request button
    // keeps the state it had.
    if (Tag == 1 && host && host->IsConsultationWindow()) {
        if (host->IsEnable() == 1)
            btn_Apply->setEnabled(true);
        else if (host->IsEnable() == 2)
            btn_Apply->setEnabled(false);
    }
    sclblAuthStatus->setText(kNone);
    SetPeriodsEnabled(false);
    tmr_poll->stop();
}

QPair<QString, QString> TfamSignsHistory::Period(int tag, const QDateTime& now)
{
    QDateTime start;
    switch (tag) {
    // 144 hours are six full days, so a query on the 10th at 09:00 starts on the 4th at 09:00 and
    // touches seven calendar dates, today included.
    case 1: start = now.addSecs(-144 * 3600); break; // six days back, as the page always asked
    // Calendar months vary in length, and Qt moves a missing day to the month's last one: 31 March
    // gives 28 or 29 February.
    case 2: start = now.addMonths(-1); break;
    case 3: start = now.addMonths(-3); break;
    case 4: start = now.addMonths(-12); break;
    default: return {};
    }
    const QString f = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return {start.toString(f), now.toString(f)};
}

void TfamSignsHistory::btn_SevenDaysClick(QPushButton* sender)
{
    if (RunConfig.RunMode == 2) {
        ShowMsgBox(QStringLiteral("连接失败，请稍后再试！"), kCaption, mbOk, miError);
        return;
    }
    if (IdNum.isEmpty())
        return;
    const int tag = sender ? sender->property("tag").toInt() : 0;
    try {
        const auto period = Period(tag, Now());
        // The page may be destroyed before the query returns, so the guard is tested before the
        // table is touched.
        const QPointer<TfamSignsHistory> self(this);
        auto reply = TOutpatientsService::queryUserHealth(period.first, period.second, IdNum);
        if (!self)
            return;
        TOutpatientsService::ShowHealthData(fdmtbl_list, reply.get());
    } catch (const std::exception& e) {
        // A failed query is written to the log with its tag and shows no message to the user.
        Logger()->Error(QStringLiteral("TfamSignsHistory.btn_SevenDaysClick err=%1，tag=%2")
                            .arg(QString::fromLocal8Bit(e.what()))
                            .arg(tag));
    }
}

bool TfamSignsHistory::PrepareRequest()
{
    const QString state = sclblAuthStatus->text();
    // Only the not authorised and refused states get past this test, so a refused patient can be
    // asked again.
    if (state == kRequested || state == kGranted) {
        ShowMsgBox(QStringLiteral("请勿重复申请授权！"), kCaption, mbOk, miInfo);
        return false;
    }
    // The previous consent record is deleted before a new request. The page may be gone after that
    // call, and the false result then tells the caller not to continue.
    const QPointer<TfamSignsHistory> self(this);
    DeleteVisitsAuthRecord(IdNum, RunConfig.DoctorIdNumber);
    return bool(self);
}

QList<TOrderedJson> TfamSignsHistory::RequestArray() const
{
    // One element stands for the whole page, since this consent is not tied to a visit: the number
    // "0" matches RequestKeys(), and visit time and diagnosis stay empty.
    return {TOrderedJson()
                .add(QStringLiteral("outpatientNo"), QStringLiteral("0"))
                .add(QStringLiteral("institutionCode"), QString(RunConfig.InstitutionCode))
                .add(QStringLiteral("visitsTime"), QString())
                .add(QStringLiteral("diagnostic"), QString())
                .add(QStringLiteral("doctor_id"), QString(RunConfig.NowLoginUserID))
                .add(QStringLiteral("authType"), QStringLiteral("2"))
                .add(QStringLiteral("doctor_id_number"), QString(RunConfig.DoctorIdNumber))};
}

QList<TOrderedJson> TfamSignsHistory::DisplayArray() const
{
    return {TOrderedJson()
                .add(QStringLiteral("visitsTime"), QString())
                .add(QStringLiteral("diagnostic"), QStringLiteral("2"))
                .add(QStringLiteral("authType"), AuthTypeName(hatSigns))
                .add(QStringLiteral("authTypeI"), QStringLiteral("2"))};
}

void TfamSignsHistory::RequestSent()
{
    // From this point HasPendingRequest() is true and PrepareRequest() turns down a second
    // request.
    sclblAuthStatus->setText(kRequested);
}

void TfamSignsHistory::ApplyAuthState(const QString&, const QString& state)
{
    // The key is ignored because the page has a single consent. A state other than granted or
    // refused changes neither the label, the buttons nor the timer.
    if (state == QStringLiteral("已授权")) {
        sclblAuthStatus->setText(kGranted);
        SetPeriodsEnabled(true);
        // The poll stops before the load, so no tick can apply the same grant again while the
        // query is waiting. The load comes last because the page may no longer exist after it.
        tmr_poll->stop();
        btn_SevenDaysClick(btn_SevenDays);
    } else if (state == QStringLiteral("已拒绝")) {
        sclblAuthStatus->setText(kRefused);
        SetPeriodsEnabled(false);
        tmr_poll->stop();
    }
}

bool TfamSignsHistory::HasPendingRequest() const
{
    return sclblAuthStatus->text() == kRequested;
}
