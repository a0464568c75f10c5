/*
 * Runs a data sync worker thread under the control of a service. Control letters arrive on a file
 * descriptor, a socket notifier passes them to OnSignal, and that calls the stop, pause or
 * continue handler, which steers the worker. ServiceExecute runs the event loop that delivers
 * those notifications and frees the worker once a stop has ended the loop. The rest registers the
 * service and its command line.
 */
#include "uMainSrv.h"

#include "ServicesControl.h"
#include "Services.h"
#include "uILogger.h"
#include "uTessavinStart.h"
#include "uThreadDataSync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <exception>
#include <unistd.h>

namespace {

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// While this is empty, ImagePath uses the running executable instead.
QString& ProgramFile()
{
    static QString path;
    return path;
}

} // namespace

TDeVuzuViroZavidivi::TDeVuzuViroZavidivi(QObject* parent) : QObject(parent)
{
    setObjectName(QString::fromLatin1(Name));
    const int fd = tessavin::ServiceSignalFd();
    // Without a valid descriptor there is no notifier, and OnSignal is never triggered by one.
    if (fd >= 0) {
        FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, &TDeVuzuViroZavidivi::OnSignal);
    }
}

TDeVuzuViroZavidivi::~TDeVuzuViroZavidivi()
{
    FreeWorker();
}

// The order matters: ask the thread to end, wait until it has, then delete it, since a thread
// object must not be destroyed while running. Resetting the pointer lets both ServiceExecute and
// the destructor call this.
void TDeVuzuViroZavidivi::FreeWorker()
{
    if (!FThDataSync)
        return;
    FThDataSync->Terminate();
    FThDataSync->wait();
    delete FThDataSync;
    FThDataSync = nullptr;
}

void TDeVuzuViroZavidivi::ServiceStart()
{
    try {
        if (!FThDataSync)
            FThDataSync = new TThreadDataSync(true);
        // A worker that is running or has already finished is not started again.
        if (!FThDataSync->isRunning() && !FThDataSync->isFinished())
            FThDataSync->start();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServiceStart error:") + ErrorText(e));
    }
    FStatus = TStatus::Running;
}

// Only asks the worker to end and does not wait for it. Setting FTerminated lets the loop in
// ServiceExecute finish, and the waiting happens there in FreeWorker.
void TDeVuzuViroZavidivi::ServiceStop()
{
    try {
        if (FThDataSync)
            FThDataSync->Terminate();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServiceStop error:") + ErrorText(e));
    }
    FTerminated = true;
    FStatus = TStatus::Stopped;
}

void TDeVuzuViroZavidivi::ServicePause()
{
    try {
        if (FThDataSync)
            FThDataSync->Suspend();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServicePause error:") + ErrorText(e));
    }
    FStatus = TStatus::Paused;
}

void TDeVuzuViroZavidivi::ServiceContinue()
{
    try {
        if (FThDataSync)
            FThDataSync->Resume();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServiceContinue error:") + ErrorText(e));
    }
    FStatus = TStatus::Running;
}

void TDeVuzuViroZavidivi::OnSignal()
{
    char buf[64];
    // One read may bring several letters, handled in order: "pc" pauses and then continues. A
    // failed read gives -1 and the loop does nothing; letters beyond 64 stay for the next
    // activation.
    const ssize_t n = ::read(tessavin::ServiceSignalFd(), buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == 't')
            ServiceStop();
        else if (buf[i] == 'p')
            ServicePause();
        else if (buf[i] == 'c')
            ServiceContinue();
    }
}

void TDeVuzuViroZavidivi::ServiceExecute()
{
    // A stop flagged before the loop starts sets FTerminated here, so the loop is not entered.
    if (tessavin::StopSignalled())
        ServiceStop();
    QEventLoop loop;
    while (!FTerminated)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    FreeWorker();
}

void TDeVuzuViroZavidivi::ServiceBeforeUninstall()
{
    try {
        // The worker is only told to end; deleting it is left to FreeWorker.
        if (FThDataSync)
            FThDataSync->Terminate();
    } catch (const std::exception& e) {
        Logger()->Error(QStringLiteral("ServiceBeforeUninstall error:") + ErrorText(e));
    }
}

void TDeVuzuViroZavidivi::SetProgramFile(const QString& path) { ProgramFile() = path; }

QString TDeVuzuViroZavidivi::ImagePath()
{
    const QString program = ProgramFile().isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile();
    // The quotes keep a path with blanks in one piece: /opt/my app/sync becomes "/opt/my app/sync"
    // -svc.
    return QLatin1Char('"') + program + QStringLiteral("\" -svc");
}

// The service is already registered at this point, so a failed write is logged and Install still
// returns true.
void TDeVuzuViroZavidivi::ServiceAfterInstall()
{
    const QString key = platform::serviceKey(QString::fromLatin1(Name));
    if (!platform::writeRegString(key, QStringLiteral("Description"), QString::fromUtf8(Description))
        || !platform::writeRegString(key, QStringLiteral("ImagePath"), ImagePath()))
        Logger()->Error(QStringLiteral("ServiceAfterInstall error:") + key);
}

bool TDeVuzuViroZavidivi::Install()
{
    if (!InstallService(QString::fromLatin1(Name), QString::fromUtf8(DisplayName), ImagePath()))
        return false;
    ServiceAfterInstall();
    return true;
}
