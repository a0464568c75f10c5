#pragma once
// The replacement of the program files by a checked, extracted release, so
// that it can be undone whatever interrupts it.
//
// Before the first file is touched the backup folder "update-backup" of the
// program folder gets the marker: a journal, written through to the disk,
// that records each step before it is taken (a file kept in the backup, a
// new file, a new folder). Each new file is written beside its target and
// renamed over it. Success removes the marker, then the backup. An undo
// replays the journal backwards; a marker found later (the updater was
// killed, the power went) is undone the same way at the next start.
// Halvora's start removes "update/" but never the backup folder.
#include <QString>
#include <QStringList>

#include <functional>

namespace updater {

inline constexpr const char* UpdateFolderName = "update";
inline constexpr const char* BackupFolderName = "update-backup";
inline constexpr const char* MarkerFileName = "UNFINISHED";

// <programDir>/update-backup/UNFINISHED exists.
bool UnfinishedUpdateExists(const QString& programDir);

class TReplacement {
public:
    explicit TReplacement(const QString& programDir);

    // A backup folder left without a marker (its update finished) is
    // removed; a new one gets the marker. False when a marker exists (undo
    // it first) or the folder cannot be written.
    bool Begin(QString* why);
    // Puts `source` (a file) at <programDir>/<rel>, keeping the file it
    // replaces. False, with the reason, when a step failed; what was done
    // stays recorded for the undo.
    bool ReplaceFile(const QString& source, const QString& rel, QString* why);
    // The replacement stands: marker and backup are removed.
    bool Commit(QString* why);
    // Undoes every recorded step, newest first; when all are undone the
    // marker and the backup are removed. False (marker kept, so that a later
    // start tries again) when a file could not be put back.
    bool Rollback(QString* why);

    // Undoes an unfinished replacement found in the program folder; true
    // when there was none.
    static bool RestoreUnfinished(const QString& programDir, QString* why);

    int FilesReplaced() const { return m_files; }

private:
    bool Record(char kind, const QString& rel, QString* why);
    QString m_dir;     // program folder, with a trailing "/"
    QString m_backup;  // backup folder, with a trailing "/"
    int m_files = 0;
};

// What an installation tells and asks of its caller.
struct TInstallSteps {
    std::function<void(const QString& text)> status;     // the status label
    std::function<void(int index, int value)> progress;  // one progress step (the item's index, the new value)
    std::function<void()> endHalvora;                    // before the first file, when the release has Halvora
    // Runs one script against the database; false when the client failed.
    std::function<bool(const QString& script, QString* output)> runScript;
};

enum class TInstallResult { Installed, Undone, UndoFailed };

// The file names the installation skips: the updater's own (the running
// program's and "Pellucor"), which stays in "update/" for Halvora's next
// start. Compared without letter case and without ".exe".
bool IsUpdaterFile(const QString& fileName);
bool IsHalvoraFile(const QString& fileName);

// Installs an extracted release: `files` are the archive's files relative
// to <programDir>/update/ (empty for a package that is no archive), the
// package itself lies there as `packageName`. The items are the package,
// the files in path order and then the scripts (".sql") in path order; each
// takes one progress step after the rule "count mod 20" (one step per 20
// items when that is 0), never above 99. Halvora is ended before the first
// file; every file is replaced with its undo recorded; the scripts run last
// and the first failing one stops the run. Any failure undoes every file.
TInstallResult InstallExtracted(const QString& programDir, const QString& packageName, const QStringList& files,
                                int startProgress, const TInstallSteps& steps, QString* why);

// Copies a file through a temporary name beside the target, written
// through to the disk and renamed over the target; the source's permissions
// are kept. False with the reason.
bool CopyFileDurably(const QString& source, const QString& target, QString* why);

} // namespace updater
