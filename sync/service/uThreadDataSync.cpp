/*
 * Runs the synchronisation engine in a loop on a thread of its own: read the control row, run
 * MainSync, sleep, start again. Other threads steer it through m_terminated and m_suspended, both
 * guarded by m_lock, with m_wake releasing a waiting worker. The engine calls back through
 * PageGate, so a stop or a pause also reaches a run in progress. Nothing resets m_terminated, so a
 * worker that was told to stop cannot be used again.
 */
#include "uThreadDataSync.h"

#include "uDataSyncController.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"
#include "utb_data_sync_configDao.h"

#include <QDeadlineTimer>

#include <atomic>
#include <limits>
#include <exception>

namespace {
// Atomic because it may be set on one thread while the worker reads it on another.
std::atomic<int> g_minuteMs{60000};
const int kRetryMs = 1000;
} // namespace

// Zero or a negative value brings back the real minute of 60000 ms.
void TThreadDataSync::SetMinuteMs(int ms) { g_minuteMs = ms > 0 ? ms : 60000; }
int TThreadDataSync::MinuteMs() { return g_minuteMs; }

TThreadDataSync::TThreadDataSync(bool CreateSuspended, QObject* parent) : QThread(parent)
{
    // The thread's name for debuggers (taken when it starts).
    setObjectName(QStringLiteral("TThreadDataSync"));
    // A failure is logged and construction still completes. Without an engine, run finds no
    // configuration id and tries again every second.
    try {
        if (!FDataSyncController)
            FDataSyncController = std::make_unique<TDataSyncController>();
        // The engine asks at each page boundary whether to go on; where no
        // transaction is open a pause holds it there.
        FDataSyncController->PageGate = [this](bool mayHold) { return mayHold ? Hold() : !Terminated(); };
        QString institution;
        FDataSyncController->GetInstitutionId(institution);
        RunConfig.InstitutionId = institution;
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("TDataSyncController.Create err=") + QString::fromUtf8(e.what()));
    }
    // Starting comes last, so run finds the engine and its PageGate in place.
    if (!CreateSuspended)
        start();
}

TThreadDataSync::~TThreadDataSync()
{
    // A QThread must not be destroyed while it runs. The wait can last until the current page is
    // done; for a thread that was never started it returns at once.
    Terminate();
    wait();
}

void TThreadDataSync::Terminate()
{
    // Waiters test the flag under this same lock, so the wake cannot slip in between their test
    // and their wait.
    QMutexLocker l(&m_lock);
    m_terminated = true;
    m_wake.wakeAll();
}

bool TThreadDataSync::Terminated() const
{
    QMutexLocker l(&m_lock);
    return m_terminated;
}

void TThreadDataSync::Suspend()
{
    QMutexLocker l(&m_lock);
    // No wake is needed: a sleeping worker sees the flag when its time is up and then goes into
    // Hold.
    m_suspended = true;
}

void TThreadDataSync::Resume()
{
    QMutexLocker l(&m_lock);
    m_suspended = false;
    m_wake.wakeAll();
}

bool TThreadDataSync::Suspended() const
{
    QMutexLocker l(&m_lock);
    return m_suspended;
}

bool TThreadDataSync::Holding() const
{
    QMutexLocker l(&m_lock);
    return m_holding;
}

bool TThreadDataSync::Hold()
{
    QMutexLocker l(&m_lock);
    // A loop, because a wait may return without cause. The wait gives up m_lock meanwhile, so
    // Resume, Terminate and Holding can get in.
    while (m_suspended && !m_terminated) {
        m_holding = true;
        m_wake.wait(&m_lock);
    }
    m_holding = false;
    return !m_terminated;
}

bool TThreadDataSync::Sleep(int ms)
{
    {
        // The block frees m_lock before Hold takes it again; the mutex is not recursive, so
        // calling Hold inside would deadlock.
        QMutexLocker l(&m_lock);
        QDeadlineTimer deadline(ms);
        // The deadline is fixed on entry, so a wake from Resume neither shortens the sleep nor
        // starts it over.
        while (!m_terminated && !deadline.hasExpired())
            m_wake.wait(&m_lock, deadline);
        if (m_terminated)
            return false;
    }
    return Hold();
}

void TThreadDataSync::run()
{
    while (!Terminated()) {
        int sleepMs = kRetryMs;
        try {
            QString cfgId;
            if (FDataSyncController)
                FDataSyncController->GetCfgId(cfgId);
            cfgId = cfgId.trimmed();
            if (cfgId.isEmpty()) {
                Logger()->Debug(QStringLiteral("未读取到同步配置ID，1秒钟后继续！"));
            } else {
                // Read afresh every cycle: a changed interval or mode counts
                // from the next cycle on.
                Ttb_data_sync_configDao dao;
                const auto row = dao.QueryBycfg_id(cfgId);
                if (!row) {
                    Logger()->Debug(QStringLiteral("未读取到同步配置参数 ，1秒钟后继续！"));
                } else {
                    bool ok = true;
                    // A row without an institution leaves ok true: nothing is synchronised and the
                    // full interval is slept.
                    if (!row->cfg_institution_id.trimmed().isEmpty()) {
                        Logger()->Debug(QStringLiteral("DataSync线程 开始！"));
                        FDataSyncController->SetInstitution_Id(row->cfg_institution_id);
                        ok = FDataSyncController->MainSync();
                        if (ok)
                            Logger()->Debug(QStringLiteral("DataSync线程 ok"));
                    }
                    // A run cut short by a stop is not logged as a failure; the Sleep below then
                    // returns false and ends the loop.
                    if (ok || Terminated()) {
                        // An interval of 5 gives 5 * 60000 = 300000 ms, and 0 counts as 1. The
                        // product is taken in 64 bits and capped, since 40000 minutes would be
                        // 2400000000 ms, more than an int holds.
                        const int minutes = row->cfg_sync_interval < 1 ? 1 : row->cfg_sync_interval;
                        sleepMs = int(qMin<qint64>(qint64(minutes) * MinuteMs(), std::numeric_limits<int>::max()));
                    } else {
                        // A run that ended early is tried again after a second.
                        Logger()->Debug(QStringLiteral("DataSync Error=数据同步未完成"));
                    }
                }
            }
        } catch (const std::exception& e) {
            // An exception that left run would end the whole process, so it costs this cycle only.
            Logger()->Debug(QStringLiteral("DataSync Error=") + QString::fromUtf8(e.what()));
            sleepMs = kRetryMs;
        }
        Logger()->Debug(QStringLiteral("DataSync线程 结束！"));
        if (!Sleep(sleepMs))
            break;
    }
}
