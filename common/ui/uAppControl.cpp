/*
 * Ends or restarts the process through file-level state and replaceable hooks. A default restart
 * records who asked, the program path and the time, registers a post routine and then takes the
 * same way out as EndProgram; the application's destructor later runs that routine, which starts
 * the new process. With a restart hook set, none of this is recorded and RestartPending() does not
 * change.
 */
#include "uAppControl.h"

#include "uILogger.h"
#include "Processes.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> g_endRequested{false};
bool g_restartPending = false;
QString g_restartFor;
QString g_restartProgram;
QElapsedTimer g_restartClock;
bool g_postRoutineAdded = false;

std::function<void()> g_endHook;
std::function<void(const QString&)> g_restartHook;
std::function<void()> g_releaseHook;
std::function<bool(const QString&)> g_launcher;

void defaultEnd()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool defaultLaunch(const QString& program)
{
    return QProcess::startDetached(program, {});
}

void defaultRestart(const QString& whoFor)
{
    g_restartPending = true;
    g_restartFor = whoFor;
    // The path is read now, as it needs an application object and the launch runs while that
    // object is being destroyed.
    g_restartProgram = QCoreApplication::applicationFilePath();
    g_restartClock.start();
    if (!g_postRoutineAdded) {
        g_postRoutineAdded = true;
        qAddPostRoutine(RunPendingRestart);
    }
    EndProgram();
}

template <class F>
F swapHook(F& slot, F hook)
{
    F old = std::move(slot);
    slot = std::move(hook);
    return old;
}

} // namespace

void EndProgram()
{
    // Set before the hook runs, so code called from it already sees ProgramEndRequested() as true.
    g_endRequested = true;
    // Waits that keep the event loop running (an updater, a process) stop.
    platform::requestTermination();
    if (g_endHook)
        g_endHook();
    else
        defaultEnd();
}

bool ProgramEndRequested()
{
    return g_endRequested;
}

void RestartProgram(const QString& whoFor)
{
    if (g_restartHook)
        g_restartHook(whoFor);
    else
        defaultRestart(whoFor);
}

bool RestartPending()
{
    return g_restartPending;
}

std::function<void()> SetEndProgramHook(std::function<void()> hook) { return swapHook(g_endHook, std::move(hook)); }

std::function<void(const QString&)> SetRestartProgramHook(std::function<void(const QString&)> hook)
{
    return swapHook(g_restartHook, std::move(hook));
}

std::function<void()> SetReleaseInstanceHook(std::function<void()> hook)
{
    return swapHook(g_releaseHook, std::move(hook));
}

void SetRestartInstance(platform::SingleInstance* instance)
{
    QPointer<platform::SingleInstance> guard(instance);
    SetReleaseInstanceHook([guard]() {
        if (guard)
            guard->release();
    });
}

std::function<bool(const QString&)> SetProcessLauncher(std::function<bool(const QString&)> launcher)
{
    return swapHook(g_launcher, std::move(launcher));
}

void RunPendingRestart()
{
    if (!g_restartPending)
        return;
    // Cleared first, so a second call, for instance the post routine after a direct one, starts no
    // second process.
    g_restartPending = false;
    // A request made 300 ms ago leaves 700 ms to sleep; after 1500 ms the result is -500 and there
    // is no wait.
    const qint64 left = 1000 - g_restartClock.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
    if (g_releaseHook)
        g_releaseHook();
    const QString program = g_restartProgram;
    const bool started = g_launcher ? g_launcher(program) : defaultLaunch(program);
    if (!started)
        Logger()->Debug(g_restartFor + QStringLiteral("  ") + QStringLiteral("cannot start ") + program);
}

void ResetProgramEnd()
{
    // The hooks and the registered post routine stay in place; only the request itself is
    // forgotten.
    g_endRequested = false;
    platform::requestTermination(false);
    g_restartPending = false;
    g_restartFor.clear();
}
