#pragma once
// Ending and restarting the running program from a form.
//
// EndProgram asks the application to quit (and stops the waits that keep
// the event loop running, platform::requestTermination): the request is queued, so it also
// holds when it is made before the event loop runs (the loop ends as soon as
// it starts). Code that runs before the event loop (the start-up) checks
// ProgramEndRequested() and returns instead of opening windows.
//
// RestartProgram ends the program and starts a new process of the same
// program file once this one is finishing: when the application object is
// destroyed (its windows are gone), no earlier than one second after the
// request, after the single-instance lock was released, so the new process is
// not refused as a second instance.
#include <QString>

#include <functional>

void EndProgram();
bool ProgramEndRequested();

// whoFor: the class name of the form asking, for the log line of a failure.
void RestartProgram(const QString& whoFor);
bool RestartPending();

// Hooks. Each setter returns the previous hook; an empty function restores
// the default.
// The end of the program (default: queued quit of the application).
std::function<void()> SetEndProgramHook(std::function<void()> hook);
// The restart as a whole (default: as described above).
std::function<void(const QString&)> SetRestartProgramHook(std::function<void(const QString&)> hook);
// Releases this process's single-instance lock (default: nothing to release).
std::function<void()> SetReleaseInstanceHook(std::function<void()> hook);
// Releases the given single-instance guard of the program (it may be gone
// by then: a destroyed guard has released its lock already).
namespace platform { class SingleInstance; }
void SetRestartInstance(platform::SingleInstance* instance);
// Starts the program file as a new process; false when it could not be
// started (default: a detached process of that file, without arguments).
std::function<bool(const QString&)> SetProcessLauncher(std::function<bool(const QString&)> launcher);

// Runs a pending restart now: waits until one second has passed since the
// request, releases the instance lock and starts the new process. Called when
// the application object is destroyed; tests call it directly.
void RunPendingRestart();
// Forgets a pending end or restart (tests).
void ResetProgramEnd();
