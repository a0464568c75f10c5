/*
 * Watches a doctor's open orders from a worker thread, cancelling or finishing them through
 * VisitsOrderService and signalling each change. Each pass loads the list afresh; the platform is
 * asked for an order's remaining time until a usable value is stored, and after that a second
 * thread counts it down in the shared dictionary. FDictLock guards that dictionary, while
 * FWakeLock guards the pause and the pointer used to cancel a waiting request. Stopping sets a
 * flag that is tested between orders and in the pause, and both threads must be joined before
 * their members go away.
 */
#include "uRefreshVisitOrderThread.h"

#include "uIDataVisit.h"
#include "uILogger.h"
#include "uOrderPlatform.h"
#include "uRunConfigEntity.h"
#include "uVisitsOrderService.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>

namespace {

// A time column without a value: none, the zero date, or the date the
// system writes for "no date".
bool NoTime(const QString& t)
{
    // Only the start is compared, so a zero date followed by a time of day also counts as no time.
    const QString v = t.trimmed();
    return v.isEmpty() || v.startsWith(QLatin1String("1899-12-30")) || v.startsWith(QLatin1String("0000-00-00"));
}

} // namespace

// ---- TThreadTimer ------------------------------------------------------------------

TThreadTimer::TThreadTimer(std::function<void()> OnExecute, int TickMs, QObject* parent)
    : QThread(parent), FOnExecute(std::move(OnExecute)), FTickMs(TickMs)
{
}

TThreadTimer::~TThreadTimer()
{
    // The loop leaves only through the flag, so Stop has to come before the wait, and the wait
    // before the members are destroyed.
    Stop();
    wait();
}

void TThreadTimer::Stop()
{
    // The flag changes under the lock that the sleeper tests it with; otherwise the notification
    // could fall between its test and its sleep and be lost for a whole tick.
    std::lock_guard<std::mutex> g(FLock);
    FStop = true;
    FWake.notify_all();
}

void TThreadTimer::run()
{
    for (;;) {
        {
            // The lock is given back before the callback runs, so Stop never has to wait for the
            // callback.
            std::lock_guard<std::mutex> g(FLock);
            if (FStop) return;
        }
        // An exception leaving run would end the whole program; caught here, it costs one tick.
        try {
            if (FOnExecute) FOnExecute();
        } catch (const std::exception& e) {
            Logger()->ErrorFmt(QStringLiteral("TRefreshVisitOrderThread DoExecuteEvent 发生异常,原因=%s"),
                               {QString::fromUtf8(e.what())});
        }
        std::unique_lock<std::mutex> l(FLock);
        // True means a stop, false means the tick elapsed. The interval starts after the callback
        // returns, so the real period is the tick plus the callback's own time.
        if (FWake.wait_for(l, std::chrono::milliseconds(FTickMs), [this] { return FStop; })) return;
    }
}

// ---- TRefreshVisitOrderThread ---------------------------------------------------------

TRefreshVisitOrderThread::TRefreshVisitOrderThread(const QString& OrderStatus, const QString& EndTime,
                                                   const QString& StartTime, const TRefreshIntervals& Intervals,
                                                   QObject* parent)
    : QThread(parent), FOrderStatus(OrderStatus), FEndTime(EndTime), FStartTime(StartTime), FIntervals(Intervals)
{
}

TRefreshVisitOrderThread::~TRefreshVisitOrderThread()
{
    Stop();
    wait();
    // The countdown wrote the dictionary last, under its lock: emptied under
    // the same lock, the join being the only other order between them.
    std::lock_guard<std::mutex> g(FDictLock);
    FRemainingTimeDictionary.clear();
}

void TRefreshVisitOrderThread::Stop()
{
    // The flag is set before FWakeLock is taken. A pause that has not yet tested it will see it,
    // and one already asleep gets the notification below.
    FStop = true;
    std::lock_guard<std::mutex> g(FWakeLock);
    // A request the thread waits for: its local event loop runs the cancel.
    // Requests it would start afterwards see the stop flag and return empty.
    if (FCanceller)
        QMetaObject::invokeMethod(FCanceller, [] { orderplatform::CancelRequests(); }, Qt::QueuedConnection);
    FWake.notify_all();
}

int TRefreshVisitOrderThread::RemainingTime(const QString& OrderNo) const
{
    std::lock_guard<std::mutex> g(FDictLock);
    return FRemainingTimeDictionary.value(OrderNo, -1);
}

bool TRefreshVisitOrderThread::Pause(int Ms)
{
    std::unique_lock<std::mutex> l(FWakeLock);
    // The wait yields the stop flag, inverted here: a full pause gives true, a stop gives false.
    return !FWake.wait_for(l, std::chrono::milliseconds(Ms), [this] { return FStop.load(); });
}

void TRefreshVisitOrderThread::Tick()
{
    std::lock_guard<std::mutex> g(FDictLock);
    // Counting ends at 0 and the entry stays, so the next pass finds the order known and expired
    // without asking the platform again.
    for (auto it = FRemainingTimeDictionary.begin(); it != FRemainingTimeDictionary.end(); ++it)
        if (it.value() >= 1) --it.value();
}

void TRefreshVisitOrderThread::run()
{
    setObjectName(QStringLiteral("TRefreshVisitOrderThread"));
    // Created inside run so that it belongs to this thread; a call queued to it is then carried
    // out here and not in the thread that calls Stop.
    QObject canceller;
    {
        std::lock_guard<std::mutex> g(FWakeLock);
        FCanceller = &canceller;
    }
    orderplatform::SetThreadStopFlag(&FStop);
    {
        // The countdown calls back into this object, so it lives in an inner scope and is joined
        // before run finishes.
        TThreadTimer timer([this] { Tick(); }, FIntervals.TickMs);
        timer.start();
        while (!FStop) {
            try {
                Pass();
            } catch (const std::exception& e) {
                Logger()->ErrorFmt(QStringLiteral("TRefreshVisitOrderThread 2 发生异常,原因=%s"),
                                   {QString::fromUtf8(e.what())});
            }
            // Passes that raised or returned early are counted too.
            ++FPasses;
            Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread 本次循环结束"));
            Logger()->Debug(QStringLiteral("等待5秒"));
            if (!Pause(FIntervals.PassMs)) break;
        }
        timer.Stop();
        timer.wait();
    }
    orderplatform::SetThreadStopFlag(nullptr);
    // The pointer is cleared under the lock before the object leaves scope, so Stop can't queue a
    // call to a destroyed object.
    std::lock_guard<std::mutex> g(FWakeLock);
    FCanceller = nullptr;
}

void TRefreshVisitOrderThread::Pass()
{
    Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread线程开始"));
    if (FStartTime.isEmpty() || FEndTime.isEmpty()) {
        Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread线程参数不能为空"));
        return;
    }
    // Only the signed-in doctor's own orders, the head's too. The list is
    // read here, on this thread's own connection.
    TQuery query;
    const std::unique_ptr<TVisitsOrderList> list = VisitsOrderService.LoadByOrderStatusAndIdNumberToVO(
        FOrderStatus, RunConfig.Snapshot().DoctorIdNumber, &query, FEndTime, FStartTime);
    if (query.RecordCount() <= 0) Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread FfdQry_list 1"));
    query.Close();
    if (!list) {
        Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread VisitsOrderList = nil Continue"));
        return;
    }
    if (list->empty()) {
        Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread VVisitsOrderList.Count = 0 Continue"));
        return;
    }
    Logger()->Debug(QStringLiteral("TRefreshVisitOrderThread Continue 2"));
    for (const std::unique_ptr<TVisitsOrderEntity>& order : *list) {
        if (FStop) return;
        const TVisitsOrderEntity* o = order.get();
        // One try per order: an order that raises is logged and the rest of the list is still
        // handled.
        try {
            // Orders in state 5 have no countdown here. They are either cancelled or left for the
            // next pass.
            if (o->order_status == 5) {
                if (VisitsOrderService.CancelVisitOrder(o)) emit RefreshVisitOrder();
                continue;
            }
            int remaining = 0;
            bool known = false;
            {
                // The value is copied and the lock released before any platform call, so the
                // countdown isn't held up by a slow request.
                std::lock_guard<std::mutex> g(FDictLock);
                const auto it = FRemainingTimeDictionary.constFind(o->order_no);
                if (it != FRemainingTimeDictionary.constEnd()) {
                    known = true;
                    remaining = it.value();
                }
            }
            if (!known) {
                const QString text = VisitsOrderService.getRemainingTime(o);
                if (FStop) return;
                bool isNumber = false;
                remaining = text.trimmed().toInt(&isNumber);
                // A failed query comes back as empty text. It must not be taken for 0, which would
                // end the consultation; the order is asked for again in the next pass.
                if (!isNumber) continue;
                // Without a begin time the value is not stored, so no countdown runs and the
                // platform is asked again each pass until the time is set.
                if ((o->item_method == 2 || o->item_method == 3) && NoTime(o->video_voice_begin_time)) {
                    Logger()->DebugFmt(
                        QStringLiteral("订单号=%s为语音或者视频问诊, 问诊剩余时长=%d，该问诊还没有真正开始"),
                        {o->order_no, remaining});
                    continue;
                }
                std::lock_guard<std::mutex> g(FDictLock);
                if (!FRemainingTimeDictionary.contains(o->order_no))
                    FRemainingTimeDictionary.insert(o->order_no, remaining);
            }
            // A fresh value of 0 or less falls through and is ended in this same pass. With 90 and
            // the default tick, the entry reaches 0 after about 90 seconds and a later pass ends
            // the order.
            if (remaining > 0) continue;
            if (VisitsOrderService.FinishVisitOrder(o)) {
                {
                    std::lock_guard<std::mutex> g(FDictLock);
                    // Removed only after success. After a failure the entry stays at or below 0,
                    // so the next pass tries again.
                    FRemainingTimeDictionary.remove(o->order_no);
                }
                Logger()->InfoFmt(QStringLiteral("订单号=%s 问诊时间已到，自动被结束完成！"), {o->order_no});
                emit RefreshVisitOrder();
            } else {
                Logger()->ErrorFmt(QStringLiteral("订单号=%s 问诊时间已到，自动结束时发生异常！"), {o->order_no});
            }
        } catch (const std::exception& e) {
            Logger()->ErrorFmt(QStringLiteral("订单号=%s ,状态=%d,发生异常,原因=%s"),
                               {o->order_no, o->order_status, QString::fromUtf8(e.what())});
        }
    }
}
