#pragma once
// The grab sender: every 500 ms it takes at most one message from its queue
// and sends the order's grab request to "/queue/sample.queue" over a STOMP
// 1.0 connection of its own, opened for that one message and closed again.
//
// The owner creates it, starts it, asks it to stop (Stop, which also wakes
// its sleep), waits for it and deletes it; destroying it does all three and
// frees what its queue still holds. It never frees itself.
#include "CnQueue.h"
#include "StompClient.h"
#include "uMQEntity.h"
#include "uTemp_visits_orderDao.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

class TThreadSender : public QThread {
public:
    explicit TThreadSender(bool CreateSuspended = true);
    ~TThreadSender() override;
    TThreadSender(const TThreadSender&) = delete;
    TThreadSender& operator=(const TThreadSender&) = delete;

    // The main thread pushes; ownership of a pushed message passes to the
    // sender.
    TCnQueue<TMQEntity>& WaitingSendQueue() { return FWaitingSendQueue; }

    // Sends one text to the grab queue; true when the broker took it. The
    // broker address and login are the settings MQ_HostName, MQ_HostPort,
    // MQ_UserName and MQ_PassWord, read on the calling thread.
    bool Send_MQ_JSON(const QString& JSONStr);

    // Asks the loop to end at its next check, wakes its sleep and aborts a
    // connect under way (a stopped sender connects no more). The owner waits
    // with wait() afterwards.
    void Stop();

protected:
    void run() override;

private:
    IStompClient FStompClient;             // the client of the last send (under FStopLock)
    TCnQueue<TMQEntity> FWaitingSendQueue;
    std::mutex FSendLock;                  // held for each pass
    Ttemp_visits_orderDao Ftmpvo;

    std::mutex FStopLock;
    std::condition_variable FStopWake;
    bool FStop = false;
    bool FInConnect = false;               // FStompClient is connecting (under FStopLock)
};
