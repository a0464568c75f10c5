#pragma once
// Processes: start (as a child or detached in a session of its own), wait
// while the caller's event loop keeps running, capture output, find and end
// processes by their program name through /proc. Nothing here goes through
// a shell: a program and its arguments are passed as they are.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace platform {

// The application is ending: waits that keep the event loop running stop
// early. True after requestTermination (until it is withdrawn with false) and
// while the application object is being destroyed.
void requestTermination(bool requested = true);
bool terminationRequested();

// The program file to start: `program` itself, or, when that does not exist
// and its name ends in ".exe" (any letter case), the same path without it.
QString resolveProgram(const QString& program);

// Starts the program as a child with the caller's standard input and output
// and waits for it in slices of 100 ms, processing the caller's events after
// each slice, until it has ended or termination was requested (the child is
// then left running). False when it could not be started.
bool runAndWait(const QString& program, const QStringList& arguments = {}, int* exitCode = nullptr,
                QString* error = nullptr);

struct CaptureResult {
    bool started = false;
    bool finished = false;   // false when the wait was cut short
    int exitCode = -1;
    QByteArray output;       // standard output and standard error, interleaved
    QString error;           // why it could not start
};

// Runs the program with standard output and standard error on one pipe,
// reading continuously so that a large output never blocks the child, and
// waits in slices of 100 ms processing the caller's events, until it has
// ended or termination was requested. Standard input is the caller's.
CaptureResult runAndCapture(const QString& program, const QStringList& arguments);

// What a captured child reads on its standard input, and where it runs.
struct CaptureInput {
    QByteArray bytes;      // written to the child, then its input is closed
    QString file;          // when set: the child reads this file instead
    QString workDir;       // when set: the child's working folder
    // When not empty: the child's whole environment ("NAME=value" items);
    // otherwise it inherits the caller's.
    QStringList environment;
};

// As above, with standard input given: the bytes (closed after them) or a
// file; never the caller's. The input is written while the output is read,
// so neither side blocks the other.
CaptureResult runAndCapture(const QString& program, const QStringList& arguments, const CaptureInput& input);

// Returns after `ms` milliseconds, processing the caller's events meanwhile
// (waits on an event loop, not in a busy loop). Without an application
// object it sleeps.
void delay(int ms);

// A TCP port is taken: a socket bound to it on every local address (IPv4,
// and IPv6 where the machine has it) fails with "address in use". The bind
// does not ask to reuse the address, so a listener on any one address (a
// loopback one too) counts. Any other failure counts as free.
bool isPortInUse(quint16 port);

// Starts the program in a session of its own, detached (not a child of the
// caller), with its standard streams on /dev/null and `workDir` (when not
// empty) as working folder. Returns its process id, 0 when it could not be
// started (the reason in `error`).
qint64 startDetached(const QString& program, const QStringList& arguments, const QString& workDir,
                     QString* error = nullptr);

// What /proc tells of a process.
struct ProcessInfo {
    qint64 pid = 0;
    QString name;       // file name of its program
    QString exe;        // full path of its program (empty when not readable)
    quint64 startTime = 0; // clock ticks after boot
    char state = 0;     // R, S, D, T, t, Z, X, ...
};

// The live processes, in ascending order of process id. Zombies are left out.
QList<ProcessInfo> listProcesses();
bool processInfo(qint64 pid, ProcessInfo* info);
// Alive and not a zombie.
bool processAlive(qint64 pid);

// Program names compare without a trailing ".exe".
QString processNameKey(const QString& name);

// Ends (SIGKILL) every process whose program name equals `name` without
// regard to letter case, the calling process last when it matches. The
// result is that of the last kill; false when none matched.
bool killProcessByName(const QString& name);

// The id of the first process (lowest id) whose program name equals `name`
// exactly; 0 when none.
qint64 findProcessID(const QString& name);

} // namespace platform
