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

// "未安装", "停止" (stopped or stopping), "Wait" (starting, continuing or
// pausing), "启动" (running) or "暂停" (paused).
QString GetServiceStatusText(const QString& ServiceName);

// Writes the text value ValueName under KeyPath + KeyName of the machine's
// settings registry, creating the key. Always True, as callers expect; a
// failed write is logged.
bool WriteRegString(const QString& KeyPath, const QString& KeyName, const QString& ValueName, const QString& Value);
