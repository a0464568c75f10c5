#pragma once
// The synchronisation worker: one thread that reads the control row of
// tb_data_sync_config again and again and lets the engine run, then sleeps
// the row's interval.
//
// The owner (the service module or the desktop window) starts it, asks it to
// stop, waits for it and deletes it; it never frees itself. Its sleeps end
// at once on a stop, and a run in progress stops at its next page boundary
// (an open pull rolls back). A pause holds it between pages or in its sleep,
// never inside a transaction.
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <memory>

class TDataSyncController;

class TThreadDataSync : public QThread {
    Q_OBJECT
public:
    // Creates the engine and puts the control row's institution into the run
    // configuration. With CreateSuspended false the thread starts at once.
    explicit TThreadDataSync(bool CreateSuspended = true, QObject* parent = nullptr);
    // Asks the thread to stop and waits for it.
    ~TThreadDataSync() override;

    // Asks the thread to end: its sleep or hold ends at once, a run ends at
    // its next page boundary. Does not wait.
    void Terminate();
    bool Terminated() const;
    // Holds the worker at its next page boundary or in its sleep until
    // Resume (or Terminate).
    void Suspend();
    void Resume();
    bool Suspended() const;
    // True while the worker is held by a pause.
    bool Holding() const;

    TDataSyncController* DataSyncController() const { return FDataSyncController.get(); }

    // The length of a "minute" of cfg_sync_interval (tests shorten it).
    static void SetMinuteMs(int ms);
    static int MinuteMs();

protected:
    void run() override; // Execute

private:
    // Sleeps up to ms; false when a stop came. Holds while paused afterwards.
    bool Sleep(int ms);
    // Holds while paused; false when a stop came.
    bool Hold();

    std::unique_ptr<TDataSyncController> FDataSyncController;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    bool m_terminated = false;
    bool m_suspended = false;
    bool m_holding = false;
};
