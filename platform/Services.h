#pragma once
// Services and the settings registry of an installation.
//
// The registry is one folder. Its settings file "registry.ini" holds keys in
// the Windows layout ("SYSTEM\CurrentControlSet\Services\<name>" and the
// like) with text values. A service is the key of its name below
// "SYSTEM\CurrentControlSet\Services" with the values DisplayName,
// ImagePath (the command line as given), Program and Arguments (what is
// started), Start (start type) and Description. The folder "run" below it
// records the process of each started service: a service runs while that
// process is alive and is still the program that was started.
#include <QString>
#include <QStringList>

namespace platform {

// Service states, numbered as the service control manager numbers them.
enum ServiceState : int {
    SERVICE_NOT_INSTALLED = 0,
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7,
};

enum ServiceStartType : int {
    SERVICE_AUTO_START = 2,
    SERVICE_DEMAND_START = 3,
    SERVICE_DISABLED = 4,
};

// The registry folder: the one set last, else the environment variable
// CLINIC_REGISTRY_DIR, else "registry" in the program's folder.
QString registryDir();
void setRegistryDir(const QString& dir);

// The key of a service in the registry.
QString serviceKey(const QString& name);

// Registry values. Key paths use backslashes as on Windows ("SYSTEM\...").
// A write creates the key when missing; false when the file could not be
// written.
bool writeRegString(const QString& keyPath, const QString& valueName, const QString& value);
QString readRegString(const QString& keyPath, const QString& valueName, const QString& defaultValue = {});
bool regKeyExists(const QString& keyPath);

struct ServiceEntry {
    QString name;
    QString displayName;
    QString description;
    QString commandLine;   // as the installer gave it
    QString program;       // the program file that is started
    QStringList arguments;
    int startType = SERVICE_AUTO_START;
    // When set: the local socket on which the service, once ready, takes a
    // connection and greets it first (as the database server does). Until
    // it does, a live service is "start pending".
    QString readySocket;
};

// The program and arguments of a service command line as Windows reads it:
// a quoted program path, or else the longest run of leading words that names
// an existing program file (so that a folder name with blanks is taken
// whole and never a shorter path), the rest split into arguments (quotes
// respected).
void splitServiceCommandLine(const QString& commandLine, QString* program, QStringList* arguments);

// Operations report failure by their result and, in `error`, the system's
// text of the reason.
bool installService(const ServiceEntry& entry, QString* error = nullptr);
bool queryService(const QString& name, ServiceEntry* entry);
// Removes the service's key and its record; a running process is left alone.
bool deleteService(const QString& name, QString* error = nullptr);

// Starts the program detached, in a session of its own, and records its
// process. Refused when the service is missing, disabled or already running.
bool startService(const QString& name, QString* error = nullptr);

// Asks the service's process to end (SIGTERM). With waitMs > 0 waits up to
// that long for it to end, then kills it (SIGKILL) and waits for that. False
// when the service is missing or not running.
bool stopService(const QString& name, int waitMs, QString* error = nullptr);

// The state of the service: not installed, stopped, start pending (alive,
// and its ready socket does not greet a connection yet), stop pending (asked
// to stop and still alive), paused (its process is stopped by a signal) or
// running.
int serviceState(const QString& name);

// Waits, processing the caller's events, until the service is in the wanted
// state (running or stopped; a service that is gone counts as stopped), at
// most timeoutMs. While it waits for running, a service that is no longer
// alive (it ended while starting) ends the wait with false; so does a state
// other than the wanted one and its pending one. False on timeout.
bool waitForServiceState(const QString& name, int wanted, int timeoutMs);

// The process id recorded for a running service, 0 otherwise.
qint64 servicePid(const QString& name);

} // namespace platform
