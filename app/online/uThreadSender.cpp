/*
 * Sends queued grab requests to the broker from a thread of its own. Each pass of the loop pops
 * one message, hands its text to Send_MQ_JSON, which connects, sends and disconnects, and records
 * the text through Ftmpvo only when that returned true. Stop comes from another thread, so the
 * stop flag, the current client and the connecting mark are shared under FStopLock. Messages still
 * queued when the loop ends are freed by the destructor, unsent.
 */
#include "uThreadSender.h"

#include "uILogger.h"

namespace {

// The pause after a pass, not the period: ten queued messages need at least nine pauses, 4.5 s,
// plus the time of the sends.
constexpr int kPassMs = 500;

} // namespace

TThreadSender::TThreadSender(bool CreateSuspended)
{
    setObjectName(QStringLiteral("TThreadSender"));
    if (!CreateSuspended)
        start();
}

TThreadSender::~TThreadSender()
{
    // Must come before wait(): the loop ends only on FStop, so waiting first would block for good.
    Stop();
    wait();
    {
        // The loop's last step is under this lock; taking it after wait()
        // also shows ThreadSanitizer (which cannot see inside QThread::wait)
        // that the thread is done before its members go.
        std::lock_guard<std::mutex> g(FStopLock);
    }
    while (TMQEntity* m = FWaitingSendQueue.Pop())
        delete m;
}

void TThreadSender::Stop()
{
    std::lock_guard<std::mutex> g(FStopLock);
    FStop = true;
    // Only a connect is aborted; a send or disconnect already under way runs to its end, and
    // wait() lasts that long.
    if (FInConnect && FStompClient)
        FStompClient->Abort();
    FStopWake.notify_all();
}

void TThreadSender::run()
{
    const QString queue = QLatin1String(mqformat::GRAB_QUEUE);
    for (;;) {
        {
            // Released before the work, because Send_MQ_JSON locks FStopLock itself and a
            // std::mutex must not be locked twice by one thread.
            std::lock_guard<std::mutex> g(FStopLock);
            if (FStop)
                break;
        }
        std::lock_guard<std::mutex> pass(FSendLock);
        try {
            // The message is freed at the end of this block whether or not the send succeeded; it
            // is not queued again.
            std::unique_ptr<TMQEntity> message(FWaitingSendQueue.Pop());
            if (message) {
                const TVisitsOrderEntity& order = message->VisitsOrder();
                try {
                    if (Send_MQ_JSON(order.grab_msg)) {
                        Ftmpvo.UpdateTmpGrab_msg(order);
                        Logger()->DebugFmt(QStringLiteral("发送MQ消息成功，发送地址=%s，发送内容=%s"),
                                           {queue, order.grab_msg});
                    }
                } catch (const std::exception& e) {
                    Logger()->ErrorFmt(QStringLiteral("发送MQ消息时发生错误，发送地址=%s，异常信息=%s，断开连接。"),
                                       {queue, QString::fromUtf8(e.what())});
                }
            }
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("MQ SEND Error=") + QString::fromUtf8(e.what()));
        }
        std::unique_lock<std::mutex> wake(FStopLock);
        // The predicate catches a stop that came during the send, when no one was waiting for the
        // notification.
        FStopWake.wait_for(wake, std::chrono::milliseconds(kPassMs), [this] { return FStop; });
    }
}

bool TThreadSender::Send_MQ_JSON(const QString& JSONStr)
{
    const QString queue = QLatin1String(mqformat::GRAB_QUEUE);
    const IStompClient own = StompUtils::StompClient();
    TStompClient& client = *own;
    const mqformat::TBrokerSettings broker = mqformat::BrokerSettings();
    client.SetHost(broker.host).SetPort(broker.port).SetUserName(broker.userName).SetPassword(broker.passWord);
    {
        // A stop from now on aborts the connect; one that came already makes
        // it fail at once.
        std::lock_guard<std::mutex> g(FStopLock);
        FStompClient = own;
        FInConnect = true;
        if (FStop)
            client.Abort();
    }
    bool result = false;
    try {
        client.Connect();
        result = client.Connected();
    } catch (const std::exception&) {
        result = false;
    }
    {
        std::lock_guard<std::mutex> g(FStopLock);
        // Reached after a failed connect too, since the catch above swallows the exception; a
        // stale mark would let Stop abort a client that is no longer connecting.
        FInConnect = false;
    }
    if (!result) {
        // Nothing is sent to a broker that did not take the connection.
        Logger()->Error(QStringLiteral("发送抢单消息时消息服务器连接失败！"));
        return false;
    }
    Logger()->Debug(QStringLiteral("发送抢单消息：") + JSONStr + QStringLiteral("  MQ订阅=") + queue);
    try {
        IStompHeaders headers = StompUtils::Headers();
        headers->Add(QStringLiteral("transformation"), QStringLiteral("TEXT"));
        client.Send(queue, JSONStr, headers);
    } catch (const std::exception& e) {
        result = false;
        Logger()->Error(QStringLiteral("发送抢单消息时发生错误，错误原因") + QString::fromUtf8(e.what()));
    }
    try {
        // Also runs after a failed send. An error here is only logged and leaves the result as the
        // send decided it.
        client.Disconnect();
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("MQ SEND Error=") + QString::fromUtf8(e.what()));
    }
    return result;
}
