/*
 * Carries the session of the signed-in user in the main window, with RunConfig as the state that
 * its steps share. FormCreate stamps the account row, reads it into RunConfig, fills the window
 * and then starts the messaging threads and the timers. From there timer ticks and window messages
 * drive the work: the run-mode check moves the window online, and either that check or the
 * login-state check can find the account on another computer. The connection and run-mode handlers
 * stop their own timer while they work and restart it only if neither ForceQuit nor FClosing is
 * set. Exit, logout and forced close all pass through FView->CloseWindow, whose close event ends
 * in FormCloseQuery and FormClose.
 */
#include "uMainLifecycle.h"

#include "uFormWait.h"
#include "utb_dict_operatorDao.h"

#include "commfun.h"
#include "uAppControl.h"
#include "uGlobalVar.h"
#include "uIDataVisit.h"
#include "uILogger.h"
#include "uIniFile.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlError>
#include <QUrl>

#include <exception>

namespace {

const QString kCaptionTip = QStringLiteral("操作提示");
const QString kInUseElsewhere = QStringLiteral("您的账号已在其它计算机上登录！");

// The account row of the signed-in user joined with its doctor row.
struct TAccountRow {
    // The fields are filled by position in ReadAccountRow, so their order here must stay that of
    // the columns in AccountRowSql.
    QString doctor_id;
    QString institution_status;
    QString doctor_status;
    QString id_number;
    QString speciality;
    QString support_online_visits;
    QString support_pic_text_visits;
    QString support_private_doctor;
    QString support_video_visits;
    QString support_voice_visits;
    QString visits_state;
    QString head_portrait;
    QString login_pcname;
    QString login_ipaddr;
};

// Reads the row on the connection; false when there is none or the query
// failed.
bool ReadAccountRow(QSqlDatabase db, TAccountRow& row)
{
    // Reads one row for RunConfig.NowLoginUserID, so the user id must be set before the call. Only
    // a failed query is logged; a missing row gives false without a log entry.
    QSqlQuery q(db);
    QSqlError error;
    if (!DbExec(db, Ttb_dict_operatorDao::AccountRowSql(), {RunConfig.NowLoginUserID}, &q, nullptr, &error, false)) {
        Logger()->ErrorFmt(QStringLiteral("TfrmMain.ReadAccount error=%s"), {error.text()});
        return false;
    }
    if (!q.next())
        return false;
    auto v = [&q](int i) { return q.value(i).toString(); };
    // Column 0 goes to doctor_id and column 13 to login_ipaddr. A database NULL becomes an empty
    // string, which the callers treat as "not set".
    row = {v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11), v(12), v(13)};
    return true;
}

QString OrDefault(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// The fields of RunConfig the account row refreshes; empty switches count as
// "Y" and an empty visits state as "N".
void TakeAccountRow(const TAccountRow& row)
{
    // Shared by the sign-in and the periodic login-state check, so changes made to the row
    // elsewhere reach a running window. It changes RunConfig only; ReadAccount writes the defaults
    // back to the row.
    RunConfig.InstitutionCertificationState = row.institution_status;
    RunConfig.DoctorCertificationState = row.doctor_status;
    // Upper case gives one spelling for the order queries that use this number as their key: an id
    // ending in "x" is held with "X".
    RunConfig.DoctorIdNumber = row.id_number.toUpper();
    RunConfig.divisionName = row.speciality;
    RunConfig.supportOnlineVisits = OrDefault(row.support_online_visits, QStringLiteral("Y"));
    RunConfig.supportPicTextVisits = OrDefault(row.support_pic_text_visits, QStringLiteral("Y"));
    RunConfig.supportPrivateDoctor = OrDefault(row.support_private_doctor, QStringLiteral("Y"));
    RunConfig.supportVideoVisits = OrDefault(row.support_video_visits, QStringLiteral("Y"));
    RunConfig.supportVoiceVisits = OrDefault(row.support_voice_visits, QStringLiteral("Y"));
    RunConfig.visits_state = OrDefault(row.visits_state, QStringLiteral("N"));
}

QString NowText()
{
    return DateTimeToStr(QDateTime::currentDateTime());
}

} // namespace

// One instance, created on the first call and handed out by reference, so a service assigned here
// is seen by every caller. Test a service before calling it, because calling an empty
// std::function throws.
TMainLifeSeams& MainLifeSeams()
{
    static TMainLifeSeams seams;
    return seams;
}

TMainLife::TMainLife(IMainLifeView* View, platform::WindowHandle Handle, QObject* parent,
                     const TMainLifeIntervals& Intervals)
    : QObject(parent), FView(View), FHandle(Handle), FIntervals(Intervals)
{
    // Builds a timer that is owned by this object through its Qt parent and is connected but not
    // started. Three of them start in FormCreate at the earliest, and the login-state timer does
    // so only after the sign-in stamp was tried.
    auto make = [this](const char* name, int interval, void (TMainLife::*work)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, work);
        return t;
    };
    tmr_updatetime = make("tmr_updatetime", FIntervals.UpdateTime, &TMainLife::tmr_updatetimeTimer);
    tmr_ConnState = make("tmr_ConnState", FIntervals.ConnState, &TMainLife::tmr_ConnStateTimer);
    tmr_RunModeCheck = make("tmr_RunModeCheck", FIntervals.RunModeStart, &TMainLife::tmr_RunModeCheckTimer);
    tmr_loginState = make("tmr_loginState", FIntervals.LoginState, &TMainLife::tmr_loginStateTimer);
    tmr_RobOrder = new QTimer(this);
    tmr_RobOrder->setObjectName(QStringLiteral("tmr_RobOrder"));
    tmr_RobOrder->setInterval(FIntervals.RobOrder);
    connect(tmr_RobOrder, &QTimer::timeout, this, [this] { FView->BlinkGrabButton(); });
    // The blink timer is the only one that runs from construction on; the order events later stop
    // and start it as orders come and go.
    tmr_RobOrder->start();
    FConfigIniPath = ConfigIniPath();
}

// Shutdown may already have been called by the window. A second run does no harm: stopping a
// stopped timer has no effect, and the thread object is gone after the first stop.
TMainLife::~TMainLife()
{
    Shutdown();
}

void TMainLife::Shutdown()
{
    // The timers first, then the threads: they never outlive their owner.
    for (QTimer* t : {tmr_updatetime, tmr_ConnState, tmr_RunModeCheck, tmr_loginState, tmr_RobOrder})
        t->stop();
    if (FMQThreads)
        StopThreadSenderAndReceiver();
}

void TMainLife::FormCreate()
{
    // A failed display connection is only logged and the sequence goes on. Without a signed-in
    // user it ends right after this connection, so neither the messaging threads nor the four
    // session timers start.
    ForceQuit = 0;
    DataVisit()->SetLongConnection();
    const QSqlDatabase display = DataVisit()->GetLongConnection();
    if (!display.isValid() || !display.isOpen())
        Logger()->ErrorFmt(QStringLiteral("TfrmMain  创建数据库连接时发行错误，错误消息=%s"),
                           {display.lastError().text()});

    if (!RunConfig.isLogin)
        return;
    RunConfig.MainWindowHandle = FHandle;

    // The sign-in stamp tells the other workstations where the account is.
    WriteSignInStamp();
    tmr_loginState->setInterval(FIntervals.LoginState);
    tmr_loginState->start();

    // ReadAccount does more than return the portrait: it fills the certification states, the
    // switches and the doctor's id number in RunConfig that the steps below rely on.
    const QString portrait = ReadAccount().trimmed();
    const QString dataDir = RunConfig.appPath + QStringLiteral("data/");
    // The name is a file of the data folder, never a path elsewhere.
    if (!portrait.isEmpty() && QFileInfo(portrait).fileName() == portrait && QFileInfo::exists(dataDir + portrait))
        FView->ShowPortrait(dataDir + portrait);
    else
        FView->ShowPortrait(dataDir + QStringLiteral("nohead.png"));

    // Without an institution code the state is forced to "1", whatever the row said, and the
    // refresh below is skipped because it needs the code.
    if (RunConfig.InstitutionCode.isEmpty())
        RunConfig.InstitutionCertificationState = QStringLiteral("1");
    if (RunConfig.RunMode == 1 && RunConfig.InstitutionCertificationState != QLatin1String("0")
        && !RunConfig.InstitutionCode.isEmpty() && MainLifeSeams().UpdateInstitutionCertified)
        MainLifeSeams().UpdateInstitutionCertified();
    // A doctor without an institution also counts as "1", even if the row holds "0". Unlike the
    // institution's refresh, the doctor's one still runs in this case when online.
    if (RunConfig.InstitutionCode.isEmpty() || RunConfig.DoctorCertificationState.isEmpty())
        RunConfig.DoctorCertificationState = QStringLiteral("1");
    if (RunConfig.RunMode == 1 && RunConfig.DoctorCertificationState != QLatin1String("0")
        && MainLifeSeams().UpdateDoctorCertified)
        MainLifeSeams().UpdateDoctorCertified(RunConfig.NowLoginUserID);

    // The login name stands in for a missing user name, so this must come before the user panel is
    // filled.
    if (RunConfig.NowDoctor_UserName.isEmpty())
        RunConfig.NowDoctor_UserName = RunConfig.NowDoctor_loginName;
    FView->ShowSignedInUser(RunConfig.NowDoctor_UserName,
                            RunConfig.InstitutionName.isEmpty() ? QStringLiteral("暂无机构") : RunConfig.InstitutionName,
                            QStringLiteral("　　本地服务器：") + RunConfig.DBServerIP + QLatin1Char(':')
                                + RunConfig.DBServerPort);

    StartReceiverMQ();
    tmr_updatetime->start();
    tmr_ConnState->start();
    // Starting a running timer begins its interval anew, so the first login-state check is due one
    // full LoginState interval after this point.
    tmr_loginState->start();
    tmr_RunModeCheck->start();
    // Needs the DoctorIdNumber that ReadAccount took from the row, because the orders are looked
    // up by it.
    UpdateVisitsState();
}

bool TMainLife::WriteSignInStamp()
{
    // Stores this computer's name, its addresses and the time in the account row. FStampWritten
    // keeps the outcome: while it is false, tmr_loginStateTimer repeats the write instead of
    // comparing, as the row would still describe another sign-in.
    FStampWritten = Ttb_dict_operatorDao().WriteSignInStamp(RunConfig.NowLoginUserID, GetComputerNameStr(),
                                                            GetLocalIPs(), NowText());
    if (!FStampWritten)
        Logger()->Error(QStringLiteral("TfrmMain.FormCreate: 登录标记未写入，暂不检查账号登录状态"));
    return FStampWritten;
}

QString TMainLife::ReadAccount()
{
    TAccountRow row;
    // With no readable row, RunConfig keeps its values and no defaults are written; the empty
    // result makes FormCreate show the default portrait.
    if (!ReadAccountRow(DataVisit()->GetLongConnection(), row))
        return QString();
    // A doctor id that is already set is kept here, whereas the login-state check replaces it with
    // the row's value on each successful read.
    if (RunConfig.NowLoginDoctorID.isEmpty())
        RunConfig.NowLoginDoctorID = row.doctor_id;
    TakeAccountRow(row);
    // Empty switches get their defaults in the row as well.
    if (row.support_online_visits.isEmpty()) {
        UpdateOperatorField(QStringLiteral("support_online_visits"), QStringLiteral("Y"));
        UpdateOperatorField(QStringLiteral("is_online"), QStringLiteral("Y"));
        RunConfig.isOnline = QStringLiteral("Y");
    }
    // Pairs each column with the value as it was read. The test must use the row and not
    // RunConfig, where TakeAccountRow has already replaced the empty values with "Y".
    const std::pair<const char*, const QString*> others[] = {
        {"support_pic_text_visits", &row.support_pic_text_visits},
        {"support_private_doctor", &row.support_private_doctor},
        {"support_video_visits", &row.support_video_visits},
        {"support_voice_visits", &row.support_voice_visits},
    };
    for (const auto& [column, value] : others)
        if (value->isEmpty())
            UpdateOperatorField(QString::fromLatin1(column), QStringLiteral("Y"));
    if (row.visits_state.isEmpty())
        UpdateOperatorField(QStringLiteral("visits_state"), QStringLiteral("N"));

    // Looks up the code for the speciality name that TakeAccountRow has just stored. If there is
    // no usable entry, divisionCode keeps its earlier value.
    std::unique_ptr<TQuery> q = DataVisit()->OpenQuery(
        QStringLiteral("SELECT dict_code FROM tb_dict_basics WHERE is_usable = 1 AND dict_type = ? AND dict_name = ?"),
        0, {QStringLiteral("HIS_YLJGZLKM"), RunConfig.divisionName});
    if (q && q->next())
        RunConfig.divisionCode = q->value(0).toString();
    return row.head_portrait;
}

bool TMainLife::UpdateOperatorValue(const QString& Column, const QString& Value)
{
    // Only listed columns may be written. The column name is not passed on below, so a further
    // entry in this list also needs its own update call; otherwise its value would land in
    // visits_state.
    static const QStringList allowed{QStringLiteral("visits_state")};
    if (!allowed.contains(Column))
        return false;
    return Ttb_dict_operatorDao().UpdateVisitsState(RunConfig.NowLoginUserID, Value);
}

void TMainLife::UpdateVisitsState()
{
    // The doctor is busy ("Y") while at least one order has status 6: a count of 2 gives "Y", 0
    // gives "N", and a negative count means that the query failed. The result goes to RunConfig
    // and to the account row, and MayTakeOrders lets a won grab through only at "N".
    const int n = DataVisit()->ShowRecordCount(
        QStringLiteral("SELECT order_no FROM tb_visits_order WHERE order_status = 6 AND doctor_id_number = ?"), 0,
        {RunConfig.DoctorIdNumber});
    if (n < 0)
        return; // the orders could not be read: the state stays as it is
    RunConfig.visits_state = n > 0 ? QStringLiteral("Y") : QStringLiteral("N");
    UpdateOperatorValue(QStringLiteral("visits_state"), RunConfig.visits_state);
}

// ---- Messages -----------------------------------------------------------------

bool TMainLife::HandleMessage(const platform::WindowMessage& Msg, qintptr* Result)
{
    // The result is zeroed for unhandled messages too. Order events carry their code in wParam,
    // while the other handlers that look at the message read lParam.
    if (Result)
        *Result = 0;
    switch (Msg.msg) {
    case platform::WM_ORDER_EVENT: RefreshUI(int(Msg.wParam)); return true;
    case platform::USER_NEW_MSG_WARN: Do_NewMsgWarn(Msg); return true;
    case platform::USER_ONLINE_RUN_MODE: Do_OnlineRunMode(Msg); return true;
    case platform::USER_ACTIVE_MAIN_FROM: Do_ActiveMainFrom(Msg); return true;
    case platform::USER_MSG_WND_ACCEPT_ORDER: Do_MsgWndAcceptOrder(Msg); return true;
    // Reported as handled although nothing is done, so the message goes no further.
    case platform::USER_RESET_CAN_CLOSE: return true;
    default: return false;
    }
}

void TMainLife::Do_NewMsgWarn(const platform::WindowMessage& Msg)
{
    // Asks for the unread messages only when lParam is 1 and the notice window is not open.
    // ConnStateOnce posts this message while online, so the unread count is renewed with each
    // connection check.
    try {
        if (Msg.lParam == 1 && !FView->MsgWndOpen())
            FView->ShowMsgWnd();
    } catch (const std::exception& e) {
        Logger()->DebugFmt(QStringLiteral("function TfrmMain.Do_NewMsgWarn error. errorMessage=%s"),
                           {QString::fromLocal8Bit(e.what())});
    }
}

void TMainLife::Do_OnlineRunMode(const platform::WindowMessage& Msg)
{
    // A window that is closing follows no switch (its own logout request
    // may have sent one).
    if (FClosing)
        return;
    try {
        // 1 switches to online and 2 to offline; other values change nothing.
        if (Msg.lParam == 1)
            GoToOnlineRunMode();
        else if (Msg.lParam == 2)
            GoToOfflineRunMode();
    } catch (const std::exception& e) {
        Logger()->DebugFmt(QStringLiteral("function TfrmMain.Do_OnlineRunMode error. errorMessage=%s"),
                           {QString::fromLocal8Bit(e.what())});
    }
}

void TMainLife::Do_ActiveMainFrom(const platform::WindowMessage& Msg)
{
    try {
        if (Msg.lParam == 1) {
            Logger()->Debug(QStringLiteral("MSG=USER_ACTIVE_MAIN_FROM"));
            FView->RestoreApplication();
        }
    } catch (const std::exception& e) {
        Logger()->DebugFmt(QStringLiteral("function TfrmMain.Do_ActiveMainFrom error. errorMessage=%s"),
                           {QString::fromLocal8Bit(e.what())});
    }
}

void TMainLife::Do_MsgWndAcceptOrder(const platform::WindowMessage&)
{
    // The message itself carries no order number. RobPatientOrderNo must therefore be set before
    // the message is sent.
    FView->AcceptOrder(RobPatientOrderNo);
}

// ---- Run mode -----------------------------------------------------------------

void TMainLife::GoToOnlineRunMode()
{
    // The sign-in comes first, because the menu, the connection label and the visits state should
    // follow from the renewed session. The wait object must exist before ReLogin, since it is what
    // reports a window closed in the meantime.
    TFormWait wait(this);
    ReLogin();
    if (wait.Closed())
        return; // the window closed during the sign-in: no switch
    FView->LoadSysMenu();
    ConnStateOnce();
    tmr_ConnState->start();
    UpdateVisitsState();
    // Once online the platform is asked only every RunModeOnline interval, by default 300000 ms
    // against 10000 ms offline, where a quick return to online matters more.
    tmr_RunModeCheck->setInterval(FIntervals.RunModeOnline);
    tmr_RunModeCheck->start();
}

void TMainLife::GoToOfflineRunMode()
{
    // One last check updates the label with the current mode before its timer stops; the label
    // then stays as it is until the online switch starts the timer again.
    ConnStateOnce();
    tmr_ConnState->stop();
    FView->LoadSysMenu();
    FView->HideGrabPanel();
    tmr_RunModeCheck->setInterval(FIntervals.RunModeOffline);
    tmr_RunModeCheck->start();
}

// ---- Timers -------------------------------------------------------------------

void TMainLife::tmr_updatetimeTimer()
{
    // The time is taken once, so that date, weekday and clock agree even at midnight. The weekday
    // is Chinese whatever the system language.
    const QDateTime now = QDateTime::currentDateTime();
    FView->ShowNowTime(now.toString(QStringLiteral("yyyy-MM-dd ")) + QLocale(QLocale::Chinese).dayName(now.date().dayOfWeek())
                       + now.toString(QStringLiteral(" hh:mm:ss")));
}

void TMainLife::ConnStateOnce()
{
    QString suffix;
    if (RunConfig.RunMode == 1) {
        // Posted, not called: the unread count and a possible modal notice run later from the
        // message queue and do not hold up the connection label. The last argument is the lParam 1
        // that Do_NewMsgWarn expects.
        if (FHandle)
            platform::postMessage(FHandle, platform::USER_NEW_MSG_WARN, 0, 1);
        suffix = QStringLiteral("　　");
    } else {
        suffix = QStringLiteral(" [本地模式]　　");
    }
    if (DataVisit()->CheckConnectionStatus())
        FView->ShowConnState(QStringLiteral("数据库已连接") + suffix, true);
    else
        FView->ShowConnState(QStringLiteral("数据库已断开") + suffix, false);
}

void TMainLife::tmr_ConnStateTimer()
{
    // Stopped during the check, so the next interval counts from the end of the work and a slow
    // database cannot make ticks pile up.
    tmr_ConnState->stop();
    ConnStateOnce();
    if (!FClosing && ForceQuit != 1)
        tmr_ConnState->start();
}

void TMainLife::tmr_RunModeCheckTimer()
{
    // The timer rests while the request runs, so a second check cannot begin inside the first. A
    // window closed meanwhile leaves by the early return and the timer stays off.
    tmr_RunModeCheck->stop();
    Logger()->Debug(QStringLiteral("tmr_RunModeCheckTimer start"));
    TFormWait wait(this);
    try {
        // Keep-alive of both held connections.
        for (QSqlDatabase db : {DataVisit()->GetLongConnection(), DataVisit()->GetFnConnection()}) {
            QSqlError error;
            if (!db.isValid() || !DbExec(db, QStringLiteral("select now()"), {}, nullptr, nullptr, &error))
                Logger()->Debug(QStringLiteral("LongConnection err=") + error.text());
        }
        // The mode before the request is kept, because only a change to online may run the whole
        // switch with its new sign-in.
        const int before = RunConfig.RunMode;
        const QString reply = PostJson(RunConfig.Platform_server + QStringLiteral("/account/getNows?accountId=")
                                           + QString::fromUtf8(QUrl::toPercentEncoding(RunConfig.NowLoginUserID)),
                                       RunConfig.Token.get(), QString(), QStringLiteral("1000"), 2);
        if (wait.Closed())
            return; // the window closed during the request: its answer is no longer wanted
        // A reply that is not a JSON object gives an empty object, so code is undefined and the
        // mode stays unchanged. The code is accepted both as the text "0" and as the number 0.
        const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
        const QJsonValue code = o.value(QLatin1String("code"));
        const bool codeZero = (code.isString() && code.toString() == QLatin1String("0"))
                              || (code.isDouble() && code.toDouble() == 0);
        if (!reply.isEmpty() && codeZero) {
            // Set before the switch, because ConnStateOnce, called inside it, picks the label text
            // by RunMode.
            RunConfig.RunMode = 1;
            if (before != 1)
                GoToOnlineRunMode();
            // On success the message names the computer that holds the account. On a computer
            // called PC-7 the answer "pc-7" or an empty one changes nothing, while "PC-8" forces
            // the close.
            const QString holder = o.value(QLatin1String("message")).toString();
            if (!holder.isEmpty() && holder.compare(GetComputerNameStr(), Qt::CaseInsensitive) != 0)
                ForceClose();
        }
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("tmr_RunModeCheckTimer error=") + QString::fromLocal8Bit(e.what()));
    }
    Logger()->Debug(QStringLiteral("tmr_RunModeCheckTimer stop"));
    // ForceClose has set ForceQuit by now, so a forced close does not bring the timer back.
    if (ForceQuit != 1 && !FClosing)
        tmr_RunModeCheck->start();
}

void TMainLife::tmr_loginStateTimer()
{
    if (!DataVisit()->CheckConnectionStatus()) {
        tmr_loginState->stop();
        return;
    }
    tmr_loginState->stop();
    // Without this sign-in's stamp the row still names an earlier sign-in:
    // write it first and check on a later round.
    if (!FStampWritten) {
        WriteSignInStamp();
        tmr_loginState->start();
        return;
    }
    try {
        // Must precede the reading of the row: it writes visits_state there, and TakeAccountRow
        // copies the row's value back into RunConfig. In the other order an older state would win.
        UpdateVisitsState();
        TAccountRow row;
        bool found = false;
        {
            // A separate connection, held only for this block, so it is given back before
            // ForceClose can open its message box.
            std::unique_ptr<TDbConnection> conn = DataVisit()->SetConnection();
            found = conn && ReadAccountRow(conn->db(), row);
        }
        if (!found) {
            tmr_loginState->start();
            return;
        }
        RunConfig.NowLoginDoctorID = row.doctor_id;
        TakeAccountRow(row);
        // Both the computer name and the addresses must differ from the stamp. A computer that
        // merely got a new address still matches by name and keeps its session.
        if (row.login_pcname.trimmed().compare(GetComputerNameStr(), Qt::CaseInsensitive) != 0
            && row.login_ipaddr.trimmed().compare(GetLocalIPs(), Qt::CaseInsensitive) != 0)
            ForceClose();
    } catch (const std::exception&) {
    }
}

// ---- Threads ------------------------------------------------------------------

void TMainLife::StartReceiverMQ()
{
    StartThreadSenderAndReceiver();
}

void TMainLife::StopReceiverMQ()
{
    tmr_ConnState->stop();
    StopThreadSenderAndReceiver();
}

void TMainLife::StartThreadSenderAndReceiver()
{
    // The thread object is created once and kept; a repeated call only asks it to start again.
    // Without the service, or if it returns nothing, the window runs without order messaging.
    if (!FMQThreads && MainLifeSeams().CreateMessagingThreads)
        FMQThreads = MainLifeSeams().CreateMessagingThreads();
    if (FMQThreads)
        FMQThreads->Start(FHandle);
}

void TMainLife::StopThreadSenderAndReceiver()
{
    if (!FMQThreads)
        return;
    // Each stop has its own try block, so a receiver that fails to stop does not keep the sender
    // running. The object is released only after both attempts, which also makes a second call
    // return at once.
    try {
        FMQThreads->StopReceiver();
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("结束接收MQ消息线程时发生错误，异常信息=%s"), {QString::fromLocal8Bit(e.what())});
    }
    try {
        FMQThreads->StopSender();
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("结束发送MQ消息线程时发生错误，异常信息=%s"), {QString::fromLocal8Bit(e.what())});
    }
    FMQThreads.reset();
}

// ---- Leaving ------------------------------------------------------------------

void TMainLife::StopWorkTimers()
{
    // Leaves the run-mode timer alone; ForceClose and FormCloseQuery stop that one themselves next
    // to this call.
    tmr_updatetime->stop();
    tmr_ConnState->stop();
    tmr_loginState->stop();
}

void TMainLife::ForceClose()
{
    // The flag and the stops come before the message box, because the box runs an event loop in
    // which further ticks could find the same conflict and open a second box. FormCloseQuery also
    // reads ForceQuit to skip the logout.
    ForceQuit = 1;
    StopWorkTimers();
    tmr_RunModeCheck->stop();
    StopReceiverMQ();
    TFormWait wait(this);
    ShowMsgBox(kInUseElsewhere, kCaptionTip, mbOk, miInfo);
    // If the window was closed while the box was open, closing and restarting are no longer this
    // method's business.
    if (wait.Closed())
        return;
    CloseWindowNow();
    RestartProgram(QStringLiteral("TfrmMain"));
}

void TMainLife::btn_closeClick()
{
    TFormWait wait(this);
    // The question is evaluated first, so Closed() tells what happened while the box was open.
    if (ShowMsgBox(QStringLiteral("确定要退出系统吗？"), kCaptionTip, mbYesNo, miQuestion) != mrYes || wait.Closed())
        return;
    // Must be set before the window closes, since FormClose writes it to the ini file during the
    // close: 1 for exit, 2 for logout, and the initial 0 after a forced close.
    FLoginType = 1;
    tmr_RunModeCheck->stop();
    CloseWindowNow();
    EndProgram();
}

void TMainLife::btn_quitClick()
{
    if (IsRepeatClick())
        return;
    TFormWait wait(this);
    if (ShowMsgBox(QStringLiteral("确定要退出当前登录账户？"), kCaptionTip, mbYesNo, miQuestion) != mrYes
        || wait.Closed())
        return;
    FLoginType = 2;
    tmr_RunModeCheck->stop();
    AppQuit();
}

void TMainLife::AppQuit()
{
    // A failure while closing is logged and swallowed, so that the restart still takes place.
    try {
        CloseWindowNow();
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("frmmain.close") + QString::fromLocal8Bit(e.what()));
    }
    RestartProgram(QStringLiteral("TfrmMain"));
}

void TMainLife::CloseWindowNow()
{
    FView->CloseWindow();
}

bool TMainLife::CloseEvent(bool FromSystem)
{
    if (FromSystem) {
        Logger()->Debug(QStringLiteral("MSG=SC_CLOSE"));
        // Outside the close event: the exit button closes the window itself.
        QTimer::singleShot(0, this, &TMainLife::btn_closeClick);
        return false;
    }
    // Reached when the program closes the window itself, after the user has confirmed or the close
    // was forced, so no question is asked here.
    FormCloseQuery();
    FormClose();
    return true;
}

void TMainLife::FormCloseQuery()
{
    if (!FClosing) {
        // Set before the logout request, so that a mode switch posted during it is dropped by
        // Do_OnlineRunMode. The window is hidden first as well, and only once.
        FClosing = true;
        FView->HideWindow();
    }
    try {
        Logger()->Debug(NowText());
        // No logout offline, nor after a forced close: the request names only the account, which
        // another computer is using by then.
        if (RunConfig.RunMode == 1 && ForceQuit != 1)
            GetJson(RunConfig.Platform_server + QStringLiteral("/account/logout?accountId=")
                        + QString::fromUtf8(QUrl::toPercentEncoding(RunConfig.NowLoginUserID.trimmed())),
                    RunConfig.Token.get());
        Logger()->Debug(NowText());
        StopWorkTimers();
        tmr_RunModeCheck->stop();
        StopReceiverMQ();
        RunConfig.authority.clear();
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("frmmain.FormCloseQuery") + QString::fromLocal8Bit(e.what()));
    }
}

void TMainLife::FormClose()
{
    // The catch lets the login type be written even if freeing the sub-windows fails. An empty ini
    // path writes nothing.
    try {
        FView->FreeSubForms();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("释放窗体时发生错误，错误原因:") + QString::fromLocal8Bit(e.what()));
    }
    if (!FConfigIniPath.isEmpty())
        TIniFile(FConfigIniPath).WriteInteger(QStringLiteral("Login"), QStringLiteral("LoginType"), FLoginType);
}
