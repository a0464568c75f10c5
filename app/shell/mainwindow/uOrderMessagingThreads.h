#pragma once
// The main window's order messaging threads: the grab sender and the broker
// receiver. This object owns both: it creates and starts them, and a stop
// asks the thread to end (waking its sleeps, releasing a pending hand-over,
// aborting a connect), waits for it and lets it go. No thread frees itself.
#include "uMainLifecycle.h"

#include <memory>

class TOrderMessagingThreads : public IOrderMessagingThreads {
public:
    TOrderMessagingThreads();
    ~TOrderMessagingThreads() override;

    // The sender first, then the receiver (its priority one step above
    // normal); what exists and runs is left as it is.
    void Start(platform::WindowHandle target) override;
    void StopReceiver() override;
    void StopSender() override;
    std::shared_ptr<TThreadReceiver> Receiver() const override { return FReceiver; }
    TThreadSender* Sender() const override { return FSender.get(); }

private:
    std::unique_ptr<TThreadSender> FSender;
    std::shared_ptr<TThreadReceiver> FReceiver;
};
