#pragma once
// The start of Tessavin, the synchronisation service program: its command
// line, its settings and database access, the single-instance lock, its run
// configuration, and how start-up refusals are reported in each form.
//
// The program runs in one of two forms. Started with "-svc" (the service
// entry "DeVuzuViroZavidivi" runs "Tessavin -svc" from the program folder)
// it is the service: no window, refusals go to the Synclog and the exit
// status. Started without a switch it is the desktop window (Main::TfrmMain),
// whose refusals show the house message box.

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class ProcessLock;
}

namespace tessavin {

enum class TRunForm {
    Window,    // no switch: the desktop window
    Service,   // "svc": the service
    Install,   // "install": install the service entry and end
    Uninstall, // "uninstall": log and end; nothing is removed
};

// The first of the switches "svc", "install", "uninstall" written after "-"
// or "/" in any letter case; Window when none is given.
TRunForm ParseRunForm(const QStringList& arguments);
// The forms without a window (everything but Window).
inline bool IsServiceForm(TRunForm form) { return form != TRunForm::Window; }

// Exit statuses of the program.
enum TExitStatus : int {
    ExitOk = 0,
    ExitAlreadyRunning = 2, // another Tessavin of this form runs
    ExitNoDatabase = 3,     // the clinic database could not be opened
};

// The single-instance lock: one Tessavin per form family. The service
// ("-svc") runs in a session of its own, as a service does, so it has a lock
// of its own; the desktop forms share the other. Owner-only (a lock that any
// account could take would let it block the service).
QString InstanceLockName(TRunForm form);
// Takes the lock for the life of the returned object; none when another
// process holds it.
std::unique_ptr<platform::ProcessLock> TakeInstanceLock(TRunForm form);

// A refusal at start: the house message box in the window form, an ERROR
// line of the Synclog in the service forms (where no one could answer a box).
void ReportStartRefusal(TRunForm form, const QString& text, const QString& caption);

// The signals a service process gets from the platform layer: SIGTERM (and
// SIGINT) ask it to stop; SIGUSR1 and SIGUSR2 pause and continue it. Each is
// noted and one byte ('t', 'p', 'c') written to a pipe that the service
// module watches.
void InstallServiceSignals();
int ServiceSignalFd();
bool StopSignalled();

// The globals of the program: Config.ini of the program folder (the process
// ends at once and silently without it), the Synclog logger, the wait until
// the database server accepts connections (ended by a stop signal), and
// DataVisit. programDir empty: the executable's folder.
void InitTessavinGlobals(const QString& programDir = QString());

// Tessavin's start data: program folder, the server identifier of
// [SyncSvc] DBServerId (made and written back when blank, shared with
// Halvora), and the platform and broker addresses of the settings table.
// False when the database cannot be reached (after reporting it for the
// form).
bool InitRunConfig(TRunForm form);

} // namespace tessavin
