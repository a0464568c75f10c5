#pragma once
// The broker receiver: one STOMP connection subscribed to
// "/topic/more.queue", one frame per pass, each frame handed to the main
// thread, where it becomes a broker message and goes to the order-event
// handlers. At start and after a failed pass it fetches from the platform
// what it may have missed. It tells the main window of order events with
// WM_ORDER_EVENT (sent, blocking; the event code in the first parameter) and
// leaves orders in two queues that the window reads.
//
// Its owner creates it (held by a std::shared_ptr), starts it, asks it to
// stop (Stop: wakes its sleeps, releases a pending hand-over to the main
// thread, aborts a connect), waits for it and lets it go; it never frees
// itself. A hand-over that is still running on the main thread when the
// owner lets go keeps the object alive until it returns.
//
// Its thread works on a database connection and a network client of its
// own, shows no box and reads the run configuration only through a copy
// that the main thread refreshes under a lock.
#include "CnQueue.h"
#include "StompClient.h"
#include "uMQEntity.h"
#include "uTb_visits_orderDao.h"
#include "uTemp_visits_orderDao.h"
#include "utb_messagesDao.h"

#include "WindowMessages.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The event codes of WM_ORDER_EVENT.
enum TOrderEvent : int {
    oeFirstGrabOrder = 1,  // the first order is waiting to be grabbed
    oeGrabWon = 2,         // a grab succeeded; the order is in the won queue
    oeDirectedOrder = 3,   // an order was assigned and a message row written
    oeGrabLost = 4,
    oeOrderCancelled = 5,
    oeOrderRefused = 6,
};

// What the handlers read of the run configuration, copied on the main thread.
struct TReceiverSettings {
    QString NowLoginUserID;
    QString DoctorIdNumber;
    QString InstitutionCertificationState;
    QString DoctorCertificationState;
    QString supportOnlineVisits;
    QString supportPicTextVisits;
    QString supportVoiceVisits;
    QString supportVideoVisits;
    QString visits_state;
    QString Doctor_expertLevel;
    QString Platform_server;
    bool OnlineVisitsRight = false; // the right "在线问诊"

    // Taking orders is allowed: both certified, online visits on, the right
    // held and no consultation under way.
    bool TakingOrdersAllowed() const;
    // The consultation mode of the order is switched on.
    bool ModeAllowed(const QString& ItemMethodCnName) const;
    // From RunConfig; on the main thread only.
    static TReceiverSettings FromRunConfig();
};

// The patients' names, phones, ID numbers and addresses inside a text (a
// frame, a request's body or reply, the query of its address) masked as the
// order record masks an anonymous patient's. The one rule of every log line
// of the consultations, the request log's included.
QString MaskPersonalData(const QString& Text);

class TThreadReceiver : public QThread, public std::enable_shared_from_this<TThreadReceiver> {
public:
    // On the main thread. CreateSuspended false starts it at once (only for
    // an object already held by a std::shared_ptr).
    TThreadReceiver(bool CreateSuspended, platform::WindowHandle AHandle);
    ~TThreadReceiver() override;
    TThreadReceiver(const TThreadReceiver&) = delete;
    TThreadReceiver& operator=(const TThreadReceiver&) = delete;

    // Read by the main window on the main thread while it handles an event.
    TMQEntity& CurrMQEntity() { return FCurrMQEntity; }
    TMQEntity& PrevMQEntity() { return FPrevMQEntity; }
    TCnQueue<TMQEntity>& WaitRobberyOrderConfirmQueue() { return FWaitRobberyOrderConfirmQueue; }
    TCnQueue<TMQEntity>& RobberyOrderSuccessQueue() { return FRobberyOrderSuccessQueue; }
    // The doctor has an order in state 5 or 6.
    bool DoctorWorkingStatus() const;

    // Any thread: asks the loop to end, wakes its sleeps, releases a pending
    // hand-over, aborts a connect under way and cancels the platform request
    // the thread waits for. The owner waits afterwards.
    void Stop();
    bool Stopping() const { return FStop; }

    // The frame's work on the main thread: read, check the repeat, dispatch.
    void ProcessFrame(const IStompFrame& Frame);
    // The two recovery routines (the receiver thread runs them; tests may
    // call them on the main thread).
    void FetchDispatchOrders(const QString& AccountId);
    void CheckPendingGrabOrders();
    // The copy of the run configuration, taken again on the main thread.
    void RefreshSettings();
    TReceiverSettings Settings() const;

    // Every frame the client writes, for the log (the passcode left out).
    static QString LoggableOutgoingFrame(const IStompFrame& Frame);

protected:
    void run() override;

private:
    void InitReceiver();
    void ApplySettings();
    void Recover();
    // Runs Work on the main thread and waits for it; false when a stop came
    // first (Work then never runs, or runs on without the thread).
    bool Synchronize(const std::function<void()>& Work);
    // Sleeps up to Ms; false when a stop woke it.
    bool Sleep(int Ms);
    void SendEvent(int Code);
    void Disconnect();

    bool ReadFrameIntoEntity(const IStompFrame& Frame);
    bool ParseMessageBody();
    void Dispatch();
    void Accept();
    void PushCopy(TCnQueue<TMQEntity>& Queue);
    bool WriteNewOrderMessage(const TVisitsOrderEntity& Order);

    void HandleGrabOrder();
    void HandleDirectedOrder();
    void HandleGrabWon();
    void HandleRemovedOrder(int Code, const QString& ErrorText, bool Cancellation);
    void HandleAuthorisationUpdate();

    IStompClient FStompClient;
    IStompHeaders FStompHeaders;
    TMQEntity FCurrMQEntity;
    TMQEntity FPrevMQEntity;
    Ttemp_visits_orderDao Ftmpvo;
    Ttb_visits_orderDao Ftbvo;
    Ttb_messagesDao Fmsgs;
    TCnQueue<TMQEntity> FWaitRobberyOrderConfirmQueue;
    platform::WindowHandle FHandle;
    std::mutex FLock; // held for each pass
    TCnQueue<TMQEntity> FRobberyOrderSuccessQueue;

    mutable std::mutex FSettingsLock;
    TReceiverSettings FSettings;

    std::atomic<bool> FStop{false};
    std::mutex FWakeLock; // with FWake; also guards FInConnect and FCanceller
    std::condition_variable FWake;
    bool FInConnect = false;
    // An object of the running thread: a stop posts the cancel of the
    // platform requests to it, which the request's own wait then runs.
    QObject* FCanceller = nullptr;
    QString FHost;
    int FPort = 0;
};
