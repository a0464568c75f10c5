#pragma once
// The services of an installation: the synchronisation service is installed,
// started and queried here (over the platform layer's service registry).
#include "uDbConnection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// Halvora's text of the description written for the installed service (the
// default of the foundation variant's serviceDescription; the sync service
// writes its own).
extern const char* const SyncServiceDescription;

// Installs the service to run the command line (the program path, quoted
// when it has blanks, and its arguments) and writes the description of the
// process's foundation variant. False
// for an empty command line, without touching the registry; on any other
// failure the system's text of the reason is shown in a message box and the
// result is False.
bool InstallService(const QString& ServiceName, const QString& DisplayName, const QString& CommandLine);

// True when the start was accepted (the service was installed and not
// running, and its program could be started).
bool StartServiceByName(const QString& ServiceName);

// How long the waits below wait at most for a service to reach a state.
constexpr int ServiceWaitMs = 60000;

// As above; with Wait, true only when the service then reaches "running"
// (ready for work) within ServiceWaitMs. A service that ends while starting
// is a failure.
bool StartServiceByName(const QString& ServiceName, bool Wait);

// Asks the running service to stop. With Wait, returns once it has ended (it
// is killed when it has not ended within ServiceWaitMs). False when the
// service is missing or not running.
bool StopService(const QString& ServiceName, bool Wait);

// Failures of InstallService and UninstallService are logged at ERROR and,
// when the call comes from the window thread of a program with windows (the
// desktop form), also shown in the house message box; a service without
// windows only logs.

// Deletes the service's entry (its process, if any, is left alone). True
// when the entry was there and is gone.
bool UninstallService(const QString& ServiceName);

// The service's state as the service control manager numbers it: 0 not
// installed, 1 stopped, 2 start pending, 3 stop pending, 4 running, 7 paused.
int GetServiceState(const QString& ServiceName);

// Waits, processing events, until the service reaches Wanted (1 stopped or
// 4 running) within TimeoutMs; false when it fails (ends while starting)
// or the time runs out.
bool WaitForServiceState(const QString& ServiceName, int Wanted, int TimeoutMs = ServiceWaitMs);

// "未安装", "停止" (stopped or stopping), "Wait" (starting, continuing or
// pausing), "启动" (running) or "暂停" (paused).
QString GetServiceStatusText(const QString& ServiceName);

// Writes the text value ValueName under KeyPath + KeyName of the machine's
// settings registry, creating the key. Always True, as callers expect; a
// failed write is logged.
bool WriteRegString(const QString& KeyPath, const QString& KeyName, const QString& ValueName, const QString& Value);

// ---- Processes of the service programs ----------------------------------------

// An operating-system call that failed; what() is the system's text.
class EOSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EOSError with the system's text of the last error (errno) when ok
// is false.
void CheckOSResult(bool ok);

// Runs the command line (a program path, quoted when it has blanks, and its
// arguments; no shell) with standard output and standard error captured,
// reading while the command runs so that any amount of output fits, and
// waits processing the caller's events until it ends (or the application is
// ending). Returns what it wrote, in the local encoding; throws EOSError
// when it cannot be started.
QString RunAndCapture(const QString& CommandLine);

// Waits until the database server of the settings accepts a connection
// (there is no database service to ask here): one try every pollMs, a DEBUG
// line "CheckMysqlSvc start" and "CheckMysqlSvc end", and while it waits at
// most one line per logEveryMs. True once connected; false when
// stopRequested (asked between tries and every 100 ms) says to stop.
bool WaitForMySqlService(const TDbSettings& Settings, const std::function<bool()>& stopRequested,
                         int pollMs = 1000, int logEveryMs = 60000);
