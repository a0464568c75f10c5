/*
 * Turns the command line into a run form, takes the lock named for that form, relays signals and
 * fills the run configuration. The signal handler shares a pipe and a stop flag with ordinary
 * code: the byte wakes whoever watches ServiceSignalFd, and the flag answers StopSignalled.
 * InstallServiceSignals has to run before InitTessavinGlobals if a stop is to end the wait for the
 * database server. InitRunConfig comes last, because it logs and queries through what the globals
 * set up.
 */
#include "uTessavinStart.h"

#include "ServicesControl.h"
#include "SingleInstance.h"
#include "commfun.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uFoundationVariant.h"
#include "uGlobalVar.h"
#include "uILogger.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessavin {
namespace {

const char* const kMutexName = "Global/Services_Application_Mutex";
// Read end first, write end second; both stay -1 until InstallServiceSignals has made the pipe.
int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_stop{false};

// Runs in signal context, so it sticks to an atomic store and write(), which is async-signal-safe.
// Logging, locking or allocating here could deadlock.
void onSignal(int sig)
{
    // SIGTERM and SIGINT keep the 't'. They set the flag before the byte is written, so a reader
    // woken by 't' already finds StopSignalled true.
    char c = 't';
    if (sig == SIGUSR1)
        c = 'p';
    else if (sig == SIGUSR2)
        c = 'c';
    else
        g_stop = true;
    // The pipe is non-blocking: when it is full the byte is dropped instead of hanging the
    // handler, and a stop still shows in g_stop.
    if (g_signalPipe[1] >= 0)
        [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

QString Unescaped(QString v)
{
    // Undoes the JSON escape of a slash in stored settings: a\/b becomes a/b.
    v.replace(QLatin1String("\\/"), QLatin1String("/"));
    return v;
}

} // namespace

TRunForm ParseRunForm(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        if (a.size() < 2 || (a.at(0) != QLatin1Char('-') && a.at(0) != QLatin1Char('/')))
            continue;
        // The whole rest of the argument has to match: "/SVC" gives "svc", while "--svc" gives
        // "-svc" and is passed over.
        const QString word = a.mid(1).toLower();
        if (word == QLatin1String("svc"))
            return TRunForm::Service;
        if (word == QLatin1String("install"))
            return TRunForm::Install;
        if (word == QLatin1String("uninstall"))
            return TRunForm::Uninstall;
    }
    return TRunForm::Window;
}

QString InstanceLockName(TRunForm form)
{
    const QString name = QString::fromLatin1(kMutexName);
    // Install and uninstall use the same name as the window, so they are refused while the window
    // runs but not while the service does.
    return form == TRunForm::Service ? QStringLiteral("service/") + name : name;
}

std::unique_ptr<platform::ProcessLock> TakeInstanceLock(TRunForm form)
{
    auto lock = std::make_unique<platform::ProcessLock>(InstanceLockName(form));
    if (!lock->tryLock())
        return nullptr;
    return lock;
}

void ReportStartRefusal(TRunForm form, const QString& text, const QString& caption)
{
    if (form == TRunForm::Window) {
        ShowMsgBox(text, caption, mbOk, miInfo);
        return;
    }
    // The caption is dropped here; the log line carries the text alone.
    Logger()->Error(QStringLiteral("Tessavin: ") + text);
}

void InstallServiceSignals()
{
    // The pipe is made once and reused by later calls. If it cannot be made, no handler is
    // installed and the signals keep the action they had.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes restartable system calls after the handler, so code that does not expect
    // EINTR is not disturbed.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        ::sigaction(sig, &sa, nullptr);
}

int ServiceSignalFd() { return g_signalPipe[0]; }
bool StopSignalled() { return g_stop.load(); }

void InitTessavinGlobals(const QString& programDir)
{
    SetFoundationVariant(SyncServiceVariant());
    // The database access is made once the server accepts connections: the
    // service may start before the database server does.
    SetDataVisitHooks({[](const TConnSettings& s, const QString& pool) {
                           const TDbSettings server{s.DBType, s.Server, s.Port, QString(), s.UserName, s.PassWord};
                           // The wait is given the stop flag to test. InitDataVisit follows either
                           // way, which is why main looks at StopSignalled before it goes on.
                           WaitForMySqlService(server, [] { return StopSignalled(); });
                           InitDataVisit(s.DBType, s.Server, s.Port, s.DBName, s.UserName, s.PassWord, pool);
                       },
                       [] { FreeDataVisit(); }});
    TGlobalVarOptions options;
    options.programDir = programDir;
    InitGlobalVar(options);
}

bool InitRunConfig(TRunForm form)
{
    RunConfig.appPath = ProgramDir();
    Logger()->Debug(QStringLiteral("初始化运行参数！"));
    // The failure is kept in ok instead of returned at once, so the server identifier below is
    // ensured even when the database is out of reach.
    bool ok = true;
    if (!DataVisit() || !DataVisit()->CheckConnectionStatus()) {
        ReportStartRefusal(form, QStringLiteral("连接服务器时发生错误，请检查网络设置！"), QStringLiteral("操作提示"));
        ok = false;
    }
    RunConfig.DBServerId = EnsureDBServerId(ConfigIniPath());
    if (!ok)
        return false;
    // A settings table that holds nothing but DB_Version counts as not set up: start-up succeeds
    // and the addresses in RunConfig stay as they were.
    if (DataVisit()->ShowRecordCount(QStringLiteral("select * from tb_sys_param where param_code<>?"), 0,
                                     {QStringLiteral("DB_Version")})
        <= 0)
        return true;
    const QString platform = Unescaped(GetParamValue(QStringLiteral("Platform_Server")));
    const QString emr = Unescaped(GetParamValue(QStringLiteral("Platform_EMRServer")));
    const QString prescription = Unescaped(GetParamValue(QStringLiteral("Prescription_Server")));
    const QString sync = Unescaped(GetParamValue(QStringLiteral("Sync_Server")));
    const QString mqHost = Unescaped(GetParamValue(QStringLiteral("MQ_HostName")));
    const QString mqPort = GetParamValue(QStringLiteral("MQ_HostPort"));
    RunConfig.Platform_server = platform;
    RunConfig.Platform_EMRServer = emr;
    RunConfig.Prescription_Server = prescription;
    RunConfig.Sync_Server = sync;
    // Trimming serves the test only. A blank host or port gets the local default, and any other
    // value is stored with its spaces.
    RunConfig.MQ_HostName = mqHost.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : mqHost;
    RunConfig.MQ_HostPort = mqPort.trimmed().isEmpty() ? QStringLiteral("61613") : mqPort;
    RunConfig.DBVersion = GetParamValue(QStringLiteral("DB_Version"));
    // Tests the values as read, not RunConfig, where the broker defaults would hide that nothing
    // was set.
    if (platform.isEmpty() && emr.isEmpty() && prescription.isEmpty() && sync.isEmpty() && mqHost.isEmpty()
        && mqPort.isEmpty())
        Logger()->Debug(QStringLiteral("服务器参数未配置"));
    return true;
}

} // namespace tessavin
