#pragma once
// The services of an installation: the synchronisation service is installed,
// started and queried here (over the platform layer's service registry).
#include <QString>

// Text of the description written for the installed service.
extern const char* const SyncServiceDescription;

// Installs the service to run the command line (the program path, quoted
// when it has blanks, and its arguments) and writes its description. False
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
