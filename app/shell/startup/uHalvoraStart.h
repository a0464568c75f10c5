#pragma once
// The start of Halvora after the program start (Config.ini, logger and
// database access, InitGlobalVar) and the registration of the page classes:
// browser runtime, single instance, run configuration, update check, updater
// replacement, sign-in and main window, and the shutdown.
#include <QString>
#include <QStringList>

inline constexpr const char* LoginCaption = "用户登录";
inline constexpr const char* AppTitle = "Qirun云医疗";
inline constexpr const char* UpdaterName = "Pellucor.exe";

struct THalvoraStartOptions {
    // The single-instance identity; empty: the main window's caption.
    QString instanceIdentity;
    // Prepare the embedded browser (tests without a display leave it out).
    bool createBrowser = true;
};

// Runs the start-up and, after a successful sign-in, the main window's event
// loop. `arguments` is the command line, the program first. Returns the
// process's exit code.
int RunHalvora(const QStringList& arguments, const THalvoraStartOptions& options = {});

// The update check: when the platform offers a newer release, starts the
// updater from the current folder and waits for it while events keep being
// processed. True when the program must end now (the updater ran or could
// not be started).
bool CheckUpdate();

// The version check of the platform (CheckNewVersion): the latest release
// and the running program as version numbers; a reply that cannot be read
// counts as no newer release (0). A small window says what the start waits
// for, and a platform that does not answer within VersionCheckWaitMs offers
// nothing: the sign-in window never waits a minute behind a silent platform.
inline constexpr int VersionCheckWaitMs = 3000;
void CheckPlatformVersion(qint64& serverVer, qint64& localVer);

// The marker an update leaves until it is finished or undone (kept in the
// updater's backup folder, which the start never removes).
inline constexpr const char* UnfinishedUpdateMarker = "update-backup/UNFINISHED";

// An update that the updater could not finish (it was killed, the power
// went) left its marker: the updater runs first, puts the old files back and
// starts the program again; this start then ends (true). False when there
// is no marker.
bool FinishInterruptedUpdate(const QString& programDir);

// A newer updater delivered in "update/" of the program folder replaces the
// program's own; the folder is then removed. The folder stays when the copy
// failed, so that the delivery is not lost.
void ReplaceUpdater(const QString& programDir);
