#pragma once
// The life of the main window after sign-in: what its creation sets up in
// the account row and the run configuration, its five timers, the window
// messages it answers, the switch between online and offline run mode, the
// check that an account is signed in on one computer only, the order
// messaging threads it owns, and the ways out (exit, logout with restart,
// forced close with restart).
//
// TMainLife belongs to the main window, which forwards its window messages
// (HandleMessage) and its close event (CloseEvent) and lends the few visible effects through IMainLifeView.
#include "WindowMessages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TMQEntity;
class TThreadReceiver;
class TThreadSender;

// What the life of the main window shows or asks of the window itself.
class IMainLifeView {
public:
    virtual ~IMainLifeView() = default;
    // lbl_nowtime.
    virtual void ShowNowTime(const QString& Text) { (void)Text; }
    // The database state label and its glyph: connected (grey text, green
    // glyph) or not (red text, red glyph).
    virtual void ShowConnState(const QString& Text, bool Connected) { (void)Text; (void)Connected; }
    // The user panel: the doctor's and the institution's names and the
    // database server label.
    virtual void ShowSignedInUser(const QString& DoctorName, const QString& InstitutionName,
                                  const QString& ServerText)
    {
        (void)DoctorName; (void)InstitutionName; (void)ServerText;
    }
    // img_head from the file.
    virtual void ShowPortrait(const QString& FileName) { (void)FileName; }
    virtual void LoadSysMenu() {}
    virtual void HideGrabPanel() {}
    // The grab panel pnl_roborder shown over the whole banner area.
    virtual void ShowGrabPanel() {}
    virtual bool GrabPanelVisible() const { return false; }
    // lbl_RobOrderInfo, repainted.
    virtual void ShowGrabOrder(const QString& Text) { (void)Text; }
    virtual void EnableGrabButton(bool Enabled) { (void)Enabled; }
    // The main window's waiting panel (ShowWaiting).
    virtual void ShowWaiting(const QString& Text, bool Show) { (void)Text; (void)Show; }
    // The badge of btn_mail: the text shown, or hidden when empty.
    virtual void ShowMailBadge(const QString& Text) { (void)Text; }
    virtual void Repaint() {}
    // One tick of tmr_RobOrder.
    virtual void BlinkGrabButton() {}
    // The order notice window.
    virtual bool MsgWndOpen() const { return false; }
    virtual void ShowMsgWnd() {}
    // Accepts the order handed over by the order notice window.
    virtual void AcceptOrder(const QString& OrderNo) { (void)OrderNo; }
    // Brings the application window back from the task bar.
    virtual void RestoreApplication() {}
    virtual void HideWindow() {}
    // Closes the main window at once; its close event reaches CloseEvent.
    virtual void CloseWindow() = 0;
    // Posts WM_CLOSE to the browser windows still open.
    virtual void FreeSubForms() {}
};

// The broker receiver and sender threads. Their owner creates them, starts
// them, asks them to end and waits for them; they never free themselves.
class IOrderMessagingThreads {
public:
    virtual ~IOrderMessagingThreads() = default;
    // Creates what is absent and starts what is not started; the receiver
    // reports its events to the window `target`.
    virtual void Start(platform::WindowHandle target) = 0;
    // Asks the receiver and then the sender to end after their current pass
    // and waits for both. May throw; the caller logs the failure.
    virtual void StopReceiver() = 0;
    virtual void StopSender() = 0;
    // The running threads (none before Start and after their stop). The
    // window holds the receiver while it handles one of its events.
    virtual std::shared_ptr<TThreadReceiver> Receiver() const { return nullptr; }
    virtual TThreadSender* Sender() const { return nullptr; }
};

// Services of other parts of the program that the life of the main window
// calls. An empty service does nothing.
struct TMainLifeSeams {
    // The order messaging threads (none: the window runs without them).
    std::function<std::unique_ptr<IOrderMessagingThreads>()> CreateMessagingThreads;
    // Certification states refreshed from the platform.
    std::function<void()> UpdateInstitutionCertified;
    std::function<void(const QString& UserId)> UpdateDoctorCertified;
    // The consultation window for a won grab, shown modally (order number).
    std::function<void(const QString& OrderNo)> OpenConsultation;
    // The order notice window TfrmTakeOrderWnd, shown modally (order number,
    // message text).
    std::function<void(const QString& OrderNo, const QString& Content)> ShowTakeOrderWnd;
    // Accepts an order (order number, order id); false with the reason.
    std::function<bool(const QString& OrderNo, const QString& OrderId, QString* Error)> AcceptOrder;
};
TMainLifeSeams& MainLifeSeams();

// Timer intervals in milliseconds; tests shorten them.
struct TMainLifeIntervals {
    int UpdateTime = 1000;
    int ConnState = 5000;
    int RunModeStart = 10000;
    int RunModeOnline = 300000;
    int RunModeOffline = 10000;
    int LoginState = 300000;
    int RobOrder = 500;
};

class TMainLife : public QObject {
    Q_OBJECT
public:
    TMainLife(IMainLifeView* View, platform::WindowHandle Handle, QObject* parent = nullptr,
              const TMainLifeIntervals& Intervals = {});
    ~TMainLife() override;

    // The creation sequence after sign-in: connects the display connection,
    // stamps the sign-in, reads the account, fills the user panel, starts the
    // messaging threads and the timers.
    void FormCreate();
    // Stops the five timers and the messaging threads; the window calls it
    // before its children go.
    void Shutdown();

    // Message 2025, 2026, 2027, 2029 or $8101: true when handled (result in
    // *Result).
    bool HandleMessage(const platform::WindowMessage& Msg, qintptr* Result = nullptr);

    // The order events (WM_ORDER_EVENT) under the order lock.
    void RefreshUI(int Code);
    // Takes out of the waiting queue every order with the message's
    // visits_order_id (case ignored), keeping the others in their order.
    void RemoveWaitingOrder(const TMQEntity& Message);
    // The grab button (its 1000 ms guard is the button's own).
    void btn_RobOrderClick();
    // Acceptance of the order handed over by the notice window (message
    // 2029 through the view): offline refused, else the accept seam.
    void AcceptOrder(const QString& OrderNo);
    // The unread count on the mail button and the notice of the oldest.
    void ShowMsgWnd();
    // The banner text of an order.
    static QString GrabOrderText(const TMQEntity& Message);
    IOrderMessagingThreads* MessagingThreads() const { return FMQThreads.get(); }

    void StartReceiverMQ();
    void StopReceiverMQ();
    void StartThreadSenderAndReceiver();
    void StopThreadSenderAndReceiver();
    void GoToOnlineRunMode();
    void GoToOfflineRunMode();
    void UpdateVisitsState();

    // The exit and logout buttons (SC_CLOSE runs the exit button).
    void btn_closeClick();
    void btn_quitClick();
    void AppQuit();

    // The window's close event: true when the window closes now. A close
    // that comes from the system (its menu, Alt+F4) runs the exit button
    // instead and keeps the window.
    bool CloseEvent(bool FromSystem);
    // Close request and close of the main window.
    void FormCloseQuery();
    void FormClose();

    // The timers' work, also callable directly.
    void tmr_updatetimeTimer();
    void tmr_ConnStateTimer();
    void tmr_RunModeCheckTimer();
    void tmr_loginStateTimer();

    QTimer* tmr_updatetime;
    QTimer* tmr_ConnState;
    QTimer* tmr_RunModeCheck;
    QTimer* tmr_loginState;
    QTimer* tmr_RobOrder;

    int ForceQuit = 0;
    int FLoginType = 0;
    bool FClosing = false;
    QString RobPatientOrderNo;

    // Where FormClose writes LoginType (default: the program's Config.ini).
    void SetConfigIniPath(const QString& Path) { FConfigIniPath = Path; }
    bool HasMessagingThreads() const { return FMQThreads != nullptr; }

private:
    void Do_NewMsgWarn(const platform::WindowMessage& Msg);
    void Do_OnlineRunMode(const platform::WindowMessage& Msg);
    void Do_ActiveMainFrom(const platform::WindowMessage& Msg);
    void Do_MsgWndAcceptOrder(const platform::WindowMessage& Msg);
    void ShowHeadOrder(TThreadReceiver& Receiver);
    // Panel and blink timer on exactly while orders wait.
    void FollowWaitingOrders(TThreadReceiver& Receiver);
    bool UpdateOperatorValue(const QString& Column, const QString& Value);
    // Reads the account row into RunConfig, writes the defaults of empty
    // switches; the portrait's file name.
    QString ReadAccount();
    void ConnStateOnce();
    // The account is in use on another computer: stop, tell, close, restart.
    void ForceClose();
    void StopWorkTimers();
    // Closes the window on the program's own behalf.
    void CloseWindowNow();

    IMainLifeView* FView;
    platform::WindowHandle FHandle;
    TMainLifeIntervals FIntervals;
    std::unique_ptr<IOrderMessagingThreads> FMQThreads;
    QRecursiveMutex FOrderLock;
    QString FConfigIniPath;
    // The sign-in stamp is in the account row: until then the sign-in-state
    // check would only compare with another sign-in's stamp.
    bool FStampWritten = false;
    bool WriteSignInStamp();
};
