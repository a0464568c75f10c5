/*
 * Wraps the platform layer's service and process calls for callers that want a bool, a state
 * number or display text, and adds a wait for the database server. The service functions pass the
 * name straight down and keep no state here, so each answer reflects the platform at the moment of
 * the call. Failures that come with an error text are mostly logged and turned into false, while
 * running a command reports them by throwing EOSError. Installing also writes the service's
 * description through the registry helper.
 */
#include "ServicesControl.h"

#include "Processes.h"
#include "Services.h"
#include "uILogger.h"
#include "uFoundationVariant.h"
#include "uModalHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// A failure of installing or removing a service: the log always, the house
// message box only in a window (the desktop form), never in the service.
void ReportServiceError(const char* operation, const QString& error)
{
    Logger()->ErrorFmt(QStringLiteral("ServicesControl.%s error:%s"), {QString::fromLatin1(operation), error});
    QCoreApplication* app = QCoreApplication::instance();
    // The class is tested by name at run time, so a plain QCoreApplication, or none at all, gets
    // only the log line. The thread test is needed because Qt allows widgets only on the
    // application's thread.
    if (app && app->inherits("QApplication") && QThread::currentThread() == app->thread())
        ShowMsgBox(error, QString(), mbOk, miError);
}

} // namespace

const char* const SyncServiceDescription =
    "Qirun智慧云医疗数据同步服务程序，如果禁用此服务，则Qirun智慧云医疗的某些功能无法正常使用。";

bool InstallService(const QString& ServiceName, const QString& DisplayName, const QString& CommandLine)
{
    if (CommandLine.trimmed().isEmpty())
        return false;
    platform::ServiceEntry e;
    e.name = ServiceName;
    e.displayName = DisplayName;
    e.commandLine = CommandLine;
    e.startType = platform::SERVICE_AUTO_START;
    // The entry carries the whole command line as well as the program and arguments split from it.
    platform::splitServiceCommandLine(CommandLine, &e.program, &e.arguments);
    QString error;
    if (!platform::installService(e, &error)) {
        ReportServiceError("InstallService", error);
        return false;
    }
    // Comes after the install has succeeded; a failed write is only logged and does not undo it.
    // The path ends in a backslash because WriteRegString joins path and name without a separator.
    WriteRegString(QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\"), ServiceName, QStringLiteral("Description"),
                   FoundationVariant().serviceDescription);
    return true;
}

bool StartServiceByName(const QString& ServiceName)
{
    // No error text is requested, so a failure here goes unlogged, unlike in the overload with
    // Wait.
    return platform::startService(ServiceName);
}

bool StartServiceByName(const QString& ServiceName, bool Wait)
{
    QString error;
    if (!platform::startService(ServiceName, &error)) {
        Logger()->ErrorFmt("ServicesControl.StartServiceByName error:%s", {error});
        return false;
    }
    // Without Wait the accepted start is already the success, and the state is not looked at.
    return !Wait || platform::waitForServiceState(ServiceName, platform::SERVICE_RUNNING, ServiceWaitMs);
}

bool StopService(const QString& ServiceName, bool Wait)
{
    QString error;
    if (!platform::stopService(ServiceName, Wait ? ServiceWaitMs : 0, &error)) {
        Logger()->ErrorFmt("ServicesControl.StopService error:%s", {error});
        return false;
    }
    return true;
}

bool UninstallService(const QString& ServiceName)
{
    QString error;
    if (!platform::deleteService(ServiceName, &error)) {
        ReportServiceError("UninstallService", error);
        return false;
    }
    return true;
}

int GetServiceState(const QString& ServiceName)
{
    return platform::serviceState(ServiceName);
}

bool WaitForServiceState(const QString& ServiceName, int Wanted, int TimeoutMs)
{
    return platform::waitForServiceState(ServiceName, Wanted, TimeoutMs);
}

QString GetServiceStatusText(const QString& ServiceName)
{
    switch (platform::serviceState(ServiceName)) {
    case platform::SERVICE_STOPPED:
    case platform::SERVICE_STOP_PENDING:
        return QStringLiteral("停止");
    case platform::SERVICE_START_PENDING:
    case platform::SERVICE_CONTINUE_PENDING:
    case platform::SERVICE_PAUSE_PENDING:
        return QStringLiteral("Wait");
    case platform::SERVICE_RUNNING:
        return QStringLiteral("启动");
    case platform::SERVICE_PAUSED:
        return QStringLiteral("暂停");
    // Takes state 0 and any number not listed above.
    default:
        return QStringLiteral("未安装");
    }
}

bool WriteRegString(const QString& KeyPath, const QString& KeyName, const QString& ValueName, const QString& Value)
{
    if (!platform::writeRegString(KeyPath + KeyName, ValueName, Value))
        Logger()->ErrorFmt("ServicesControl.WriteRegString error: %s%s", {KeyPath, KeyName});
    return true;
}

void CheckOSResult(bool ok)
{
    // errno must still be that of the failed call, so nothing that could change it may run in
    // between.
    if (!ok)
        throw EOSError(std::strerror(errno));
}

QString RunAndCapture(const QString& CommandLine)
{
    QString program;
    QStringList arguments;
    platform::splitServiceCommandLine(CommandLine, &program, &arguments);
    if (program.isEmpty()) {
        // No system call has failed at this point, so errno is set by hand to give CheckOSResult a
        // reason to throw.
        errno = ENOENT;
        CheckOSResult(false);
    }
    const platform::CaptureResult r = platform::runAndCapture(program, arguments);
    // The reason is taken from the result rather than errno. A command that did start returns its
    // output whatever its outcome, as only the start is checked.
    if (!r.started)
        throw EOSError(r.error.toStdString());
    return QString::fromLocal8Bit(r.output);
}

bool WaitForMySqlService(const TDbSettings& Settings, const std::function<bool()>& stopRequested, int pollMs,
                         int logEveryMs)
{
    // Shared by all calls and atomic, so waits on several threads never use the same connection
    // name.
    static std::atomic<int> next{1};
    // An empty stopRequested means the wait cannot be stopped; calling it unchecked would throw.
    const auto stop = [&] { return stopRequested && stopRequested(); };
    Logger()->Debug(QStringLiteral("CheckMysqlSvc start"));
    QElapsedTimer sinceLog;
    bool logged = false;
    for (;;) {
        if (stop())
            return false;
        const QString name = QStringLiteral("wait-mysql#%1").arg(next++);
        QString error;
        const bool ok = OpenDbConnection(Settings, name, &error).isValid();
        // Runs after failed tries too, so that the connections of a long wait do not pile up under
        // their new names.
        CloseDbConnection(name);
        if (ok)
            break;
        // The first failure is logged at once; logged also keeps elapsed() from being read before
        // the timer has started.
        if (!logged || sinceLog.elapsed() >= logEveryMs) {
            Logger()->Debug(QStringLiteral("CheckMysqlSvc 数据库服务器尚未接受连接：") + error);
            sinceLog.start();
            logged = true;
        }
        QElapsedTimer slept;
        slept.start();
        while (slept.elapsed() < pollMs) {
            if (stop())
                return false;
            // Sleeps in slices so a stop request is noticed quickly: a pollMs of 250 gives about
            // 100, 100 and 50 ms. The lower bound of 1 matters when the time runs out after the
            // loop test, since a negative rest would become a huge unsigned sleep.
            QThread::msleep(quint64(qMin<qint64>(100, qMax<qint64>(1, pollMs - slept.elapsed()))));
        }
    }
    Logger()->Debug(QStringLiteral("CheckMysqlSvc end"));
    return true;
}
