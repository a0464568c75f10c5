#include "uOrderMessagingThreads.h"

#include "uThreadReceiver.h"
#include "uThreadSender.h"

TOrderMessagingThreads::TOrderMessagingThreads() = default;

TOrderMessagingThreads::~TOrderMessagingThreads()
{
    StopReceiver();
    StopSender();
}

void TOrderMessagingThreads::Start(platform::WindowHandle target)
{
    if (!FSender)
        FSender = std::make_unique<TThreadSender>(true);
    if (!FSender->isRunning() && !FSender->isFinished())
        FSender->start();
    if (!FReceiver)
        FReceiver = std::make_shared<TThreadReceiver>(true, target);
    if (!FReceiver->isRunning() && !FReceiver->isFinished())
        FReceiver->start(QThread::HighPriority);
}

void TOrderMessagingThreads::StopReceiver()
{
    if (!FReceiver)
        return;
    FReceiver->Stop();
    FReceiver->wait();
    // An event of the receiver still open on the main thread (a box) holds
    // its own reference; the object goes when that returns.
    FReceiver.reset();
}

void TOrderMessagingThreads::StopSender()
{
    if (!FSender)
        return;
    FSender->Stop();
    FSender->wait();
    FSender.reset();
}
