#pragma once
// The order list's background work: every pass (5 s) looks at the signed-in
// doctor's open orders, cancels here the waiting orders the platform
// withdrew and ends the consultations whose time is used up; a countdown
// thread lowers the remaining times once a second.
//
// Both threads are owned: the page creates the refresh thread, asks it to
// stop and waits for it; the refresh thread does the same with its
// countdown. Neither frees itself. A stop wakes the pause between passes
// and ends a platform request the thread is waiting for, so a join takes
// well under a second. The refresh thread uses its own database connection
// and network client, shows no box, and tells its page only through the
// queued signal RefreshVisitOrder.
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Intervals in milliseconds; tests shorten them.
struct TRefreshIntervals {
    int PassMs = 5000;  // pause after each pass
    int TickMs = 1000;  // countdown step
};

// Calls OnExecute once per tick until it is asked to stop.
class TThreadTimer : public QThread {
public:
    explicit TThreadTimer(std::function<void()> OnExecute, int TickMs = 1000, QObject* parent = nullptr);
    // Stops and joins.
    ~TThreadTimer() override;
    // Any thread: ends the thread at its next wake (at once when sleeping).
    void Stop();

protected:
    void run() override;

private:
    std::function<void()> FOnExecute;
    int FTickMs;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
};

class TRefreshVisitOrderThread : public QThread {
    Q_OBJECT
public:
    // States to watch ("5,6"), the page's range (both required).
    TRefreshVisitOrderThread(const QString& OrderStatus, const QString& EndTime, const QString& StartTime,
                             const TRefreshIntervals& Intervals = {}, QObject* parent = nullptr);
    // Stops and joins (the owner normally has done so already).
    ~TRefreshVisitOrderThread() override;

    // Any thread: ends the thread after the work it is doing (a waiting
    // platform request ends at once, a pause is woken).
    void Stop();
    bool StopRequested() const { return FStop.load(); }

    // The remaining seconds the thread holds for an order; -1 when none.
    int RemainingTime(const QString& OrderNo) const;
    // Passes completed (tests).
    int Passes() const { return FPasses.load(); }

signals:
    // An order changed here: the page queries again (queued to the page).
    void RefreshVisitOrder();

protected:
    void run() override;

private:
    void Pass();
    // False when the pause was cut short by a stop.
    bool Pause(int Ms);
    void Tick();

    QString FOrderStatus, FEndTime, FStartTime;
    TRefreshIntervals FIntervals;
    std::atomic<bool> FStop{false};
    std::atomic<int> FPasses{0};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    // The object living on this thread whose queued call ends a waiting
    // request (set while run() runs, under FWakeLock).
    QObject* FCanceller = nullptr;
    mutable std::mutex FDictLock;
    QHash<QString, int> FRemainingTimeDictionary; // order number -> seconds, under FDictLock
};
