/*
 * Swaps the files of an extracted release into the program folder and can take the swap back from
 * what lies on the disk alone. InstallExtracted sorts the files, opens a TReplacement with Begin,
 * sends the files through ReplaceFile, runs the scripts and ends with Commit or, after a failure,
 * Rollback. Begin must come first, because ReplaceFile appends its journal lines to the marker
 * that Begin creates. The journal and the kept copies hold the whole undo state, so
 * RestoreUnfinished can run the same Rollback in a later process. Both directions write files
 * through CopyFileDurably.
 */
#include "uReleaseInstall.h"

#include "Processes.h"
#include "uILogger.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace updater {

namespace {

const char* const kNewSuffix = ".pellucor-new";
const char* const kOldSuffix = ".pellucor-old";

// The result is absolute and cleaned, so later path joins are plain concatenation: "/opt/x/../p"
// gives "/opt/p/", and the root stays "/" without a second slash.
QString withSlash(const QString& dir)
{
    const QString d = QDir::cleanPath(QDir(dir).absolutePath());
    return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/');
}

// Reads errno at the moment of the call; any library call in between can replace the reason.
QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A create, rename or remove changes the folder, not the file, so syncing the file alone does not
// make its name survive a power cut. False means only that the folder could not be opened.
bool syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    ::fsync(fd);
    ::close(fd);
    return true;
}

// Test hook: the process ends abruptly after that many files were put in
// place (an updater killed half-way).
int killAfterFiles()
{
    // Read from the environment once per process; unset or not a number gives 0, which turns the
    // hook off.
    static const int n = qEnvironmentVariableIntValue("PELLUCOR_TEST_KILL_AFTER_FILES");
    return n;
}

// Base64 keeps spaces and line ends in a name from breaking the journal's one-line records: "a b"
// becomes "YSBi".
QString encodeRel(const QString& rel)
{
    return QString::fromLatin1(rel.toUtf8().toBase64());
}

} // namespace

// The target holds either its old or its complete new content at every moment, because only the
// final rename touches it. The failure paths after the temporary file is opened remove it again.
bool CopyFileDurably(const QString& source, const QString& target, QString* why)
{
    const QString tmp = target + QString::fromLatin1(kNewSuffix);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取 %1：%2").arg(source, in.errorString());
        return false;
    }
    // A leftover of an interrupted copy may be a link or write-protected; removing it makes the
    // open below create a new file.
    QFile::remove(tmp);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("无法写入 %1：%2").arg(tmp, out.errorString());
        return false;
    }
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        // A negative count is a read error, and a short write counts as a failure too; zero is the
        // end of the source.
        if (n < 0 || (n > 0 && out.write(buf.constData(), n) != n)) {
            *why = QStringLiteral("复制 %1 失败：%2").arg(source, n < 0 ? in.errorString() : out.errorString());
            out.close();
            QFile::remove(tmp);
            return false;
        }
        if (n == 0)
            break;
    }
    out.flush();
    // flush hands Qt's buffer to the system and fsync brings it to the disk. Both must precede the
    // rename, or a power cut could leave the target's name on incomplete data.
    const bool synced = ::fsync(out.handle()) == 0;
    out.close();
    // Set before the rename, so the target does not appear for a moment without, say, its execute
    // permission.
    QFile::setPermissions(tmp, QFile::permissions(source));
    // The POSIX rename replaces an existing target in one step, while QFile::rename refuses when
    // the target exists.
    if (!synced || ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        *why = QStringLiteral("无法替换 %1：%2").arg(target, sysError());
        QFile::remove(tmp);
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool UnfinishedUpdateExists(const QString& programDir)
{
    return QFileInfo::exists(withSlash(programDir) + QString::fromLatin1(BackupFolderName) + QLatin1Char('/')
                             + QString::fromLatin1(MarkerFileName));
}

// m_backup is built from m_dir, which works because m_dir is declared first in the class. Nothing
// on the disk changes until Begin.
TReplacement::TReplacement(const QString& programDir)
    : m_dir(withSlash(programDir)), m_backup(m_dir + QString::fromLatin1(BackupFolderName) + QLatin1Char('/'))
{
}

bool TReplacement::Begin(QString* why)
{
    const QString marker = m_backup + QString::fromLatin1(MarkerFileName);
    // An existing marker means the backup still holds the only copies of replaced files, so it
    // must not be cleared below.
    if (QFileInfo::exists(marker)) {
        *why = QStringLiteral("上次升级未完成，须先恢复");
        return false;
    }
    if (QFileInfo::exists(m_backup) && !QDir(m_backup).removeRecursively()) {
        *why = QStringLiteral("无法删除旧的备份目录 ") + m_backup;
        return false;
    }
    if (!QDir().mkpath(m_backup + QStringLiteral("files"))) {
        *why = QStringLiteral("无法创建备份目录 ") + m_backup;
        return false;
    }
    QFile::setPermissions(m_backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(marker);
    // This head line is no step: its second character is not a space, so Rollback passes over it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("pellucor-journal 1\n") < 0) {
        *why = QStringLiteral("无法写入升级标记 ") + marker;
        return false;
    }
    f.flush();
    ::fsync(f.handle());
    f.close();
    // The first sync secures the marker's name inside the backup folder, the second the backup
    // folder's own name. Only then may program files change.
    syncFolder(m_backup);
    syncFolder(m_dir);
    m_files = 0;
    return true;
}

// Appends one line such as "F YSBi" and returns true only after fsync. Callers take the recorded
// step after that, so a crash can leave a recorded step untaken but no taken step unrecorded.
bool TReplacement::Record(char kind, const QString& rel, QString* why)
{
    QFile f(m_backup + QString::fromLatin1(MarkerFileName));
    const QByteArray line = QByteArray(1, kind) + ' ' + encodeRel(rel).toLatin1() + '\n';
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush()
        || ::fsync(f.handle()) != 0) {
        *why = QStringLiteral("无法写入升级标记：") + f.errorString();
        return false;
    }
    return true;
}

bool TReplacement::ReplaceFile(const QString& source, const QString& rel, QString* why)
{
    const QString target = m_dir + rel;
    const QFileInfo t(target);
    if (t.isDir() && !t.isSymLink()) {
        *why = QStringLiteral("目标位置是一个目录：") + target;
        return false;
    }
    // Folders that do not exist yet, outermost first.
    QStringList missing;
    // Walks upwards until a folder exists. For "a/b/c.txt" with only "a" present the list is
    // "a/b"; with neither present it is "a", "a/b". A name without a folder has the path "." and
    // ends the loop at once.
    for (QString d = QFileInfo(rel).path(); d != QLatin1String(".") && !d.isEmpty(); d = QFileInfo(d).path()) {
        if (QFileInfo(m_dir + d).isDir())
            break;
        missing.prepend(d);
    }
    for (const QString& d : missing) {
        // Recorded outermost first, so the backward undo meets the innermost folder first and
        // finds it empty.
        if (!Record('D', d, why))
            return false;
        if (!QDir().mkdir(m_dir + d)) {
            *why = QStringLiteral("创建目录失败：") + m_dir + d;
            return false;
        }
    }
    if (t.exists() || t.isSymLink()) {
        const QString kept = m_backup + QStringLiteral("files/") + rel;
        if (!QDir().mkpath(QFileInfo(kept).absolutePath())) {
            *why = QStringLiteral("无法创建备份目录 ") + QFileInfo(kept).absolutePath();
            return false;
        }
        // The copy must be complete before the 'F' line exists, since Rollback takes that line as
        // proof that the kept file can be put back. A crash in between leaves just a spare copy.
        if (!CopyFileDurably(target, kept, why))
            return false;
        if (!Record('F', rel, why))
            return false;
    } else if (!Record('N', rel, why)) {
        return false;
    }
    // If this fails, the record stays and its undo does no harm: 'F' writes the old content over
    // itself, 'N' finds no file to delete.
    if (!CopyFileDurably(source, target, why))
        return false;
    ++m_files;
    Logger()->Debug(QStringLiteral("复制文件：") + source);
    if (killAfterFiles() > 0 && m_files >= killAfterFiles())
        ::raise(SIGKILL);
    return true;
}

bool TReplacement::Commit(QString* why)
{
    // The marker goes first: from then on the new files stand.
    if (!QFile::remove(m_backup + QString::fromLatin1(MarkerFileName))) {
        *why = QStringLiteral("无法删除升级标记");
        return false;
    }
    // The marker's removal must reach the disk before the backup is emptied; otherwise a power cut
    // could bring back the marker with its kept files gone.
    syncFolder(m_backup);
    // A backup that cannot be deleted is only logged: without its marker it counts as finished,
    // and the next Begin clears it.
    if (!QDir(m_backup).removeRecursively())
        Logger()->Error(QStringLiteral("TReplacement.Commit: 无法删除备份目录 ") + m_backup);
    return true;
}

bool TReplacement::Rollback(QString* why)
{
    QFile f(m_backup + QString::fromLatin1(MarkerFileName));
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取升级标记");
        return false;
    }
    QByteArray journal = f.readAll();
    f.close();
    // Only whole lines count: a line cut short by a power cut (no line end)
    // recorded a step that was never taken.
    journal.truncate(journal.lastIndexOf('\n') + 1);
    const QList<QByteArray> lines = journal.split('\n');
    bool ok = true;
    QStringList failed;
    // Backwards, so files go before the folders made for them. Splitting after the last line end
    // yields an empty final element, which the length test skips.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QByteArray& line = lines.at(i);
        if (line.size() < 3 || line.at(1) != ' ' || !QByteArray("FND").contains(line.at(0)))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(line.mid(2), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        const QString rel = QString::fromUtf8(decoded.decoded);
        // Keeps the undo inside the program folder: an absolute path or one with a ".." part is
        // passed over.
        if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.split(QLatin1Char('/')).contains(QLatin1String("..")))
            continue;
        const QString target = m_dir + rel;
        // A copy killed before its rename leaves this temporary file beside the target.
        QFile::remove(target + QString::fromLatin1(kNewSuffix));
        switch (line.at(0)) {
        case 'F': {
            QString w;
            const QString kept = m_backup + QStringLiteral("files/") + rel;
            // A missing kept file counts as a failure, but the loop goes on so that as many files
            // as possible come back.
            if (!QFileInfo::exists(kept) || !CopyFileDurably(kept, target, &w)) {
                ok = false;
                failed << rel;
                Logger()->Error(QStringLiteral("TReplacement.Rollback: 无法恢复 ") + target + QLatin1Char(' ') + w);
            }
            break;
        }
        case 'N':
            // No file here means that the step was recorded but not taken, which is no error.
            if (QFileInfo(target).isFile() || QFileInfo(target).isSymLink()) {
                if (!QFile::remove(target)) {
                    ok = false;
                    failed << rel;
                }
            }
            break;
        case 'D':
            QDir().rmdir(target); // only when it is empty
            break;
        }
    }
    if (!ok) {
        *why = QStringLiteral("无法恢复：") + failed.join(QStringLiteral("，"));
        return false;
    }
    // The restored state is synced before the marker goes, and the marker before the backup, so an
    // interruption at any point can be undone again.
    syncFolder(m_dir);
    QFile::remove(m_backup + QString::fromLatin1(MarkerFileName));
    syncFolder(m_backup);
    QDir(m_backup).removeRecursively();
    m_files = 0;
    return true;
}

bool IsUpdaterFile(const QString& fileName)
{
    const QString key = platform::processNameKey(fileName).toUpper();
    return key == QLatin1String("PELLUCOR")
        || key == platform::processNameKey(QFileInfo(QCoreApplication::applicationFilePath()).fileName()).toUpper();
}

bool IsHalvoraFile(const QString& fileName)
{
    return platform::processNameKey(fileName).toUpper() == QLatin1String("HALVORA");
}

TInstallResult InstallExtracted(const QString& programDir, const QString& packageName, const QStringList& files,
                                int startProgress, const TInstallSteps& steps, QString* why)
{
    const QString update = withSlash(programDir) + QString::fromLatin1(UpdateFolderName) + QLatin1Char('/');
    QStringList plain, scripts;
    for (const QString& f : files) {
        if (f.compare(packageName, Qt::CaseInsensitive) == 0)
            continue; // the package itself is listed once, first
        (QFileInfo(f).suffix().toUpper() == QLatin1String("SQL") ? scripts : plain) << f;
    }
    // Sorting makes the order independent of the archive's; the comparison is case-sensitive, so
    // "B.sql" runs before "a.sql".
    plain.sort();
    scripts.sort();
    const QStringList items = QStringList{packageName} + plain + scripts;
    const int count = int(items.size());
    // Progress moves at indexes divisible by this. 45 items give 5, so indexes 0, 5 to 40 make
    // nine steps; 40 items give 20 and two steps, at 0 and 20.
    const int divisor = count % 20 == 0 ? 20 : count % 20;
    int value = startProgress;
    auto step = [&](int index) {
        if (index % divisor != 0)
            return;
        // Stops at 99 because 100 is left to the caller as the sign of success.
        value = qMin(99, value + 1);
        if (steps.progress)
            steps.progress(index, value);
    };
    auto status = [&](const QString& text) {
        if (steps.status)
            steps.status(text);
    };

    bool hasHalvora = false;
    for (const QString& f : plain)
        hasHalvora = hasHalvora || IsHalvoraFile(QFileInfo(f).fileName());
    if (hasHalvora && steps.endHalvora)
        steps.endHalvora();

    TReplacement replacement(programDir);
    // No program file has changed yet, so a failed Begin needs no Rollback, although Halvora may
    // already have been ended.
    if (!replacement.Begin(why))
        return TInstallResult::Undone;
    QString failure;
    int index = 0;
    step(index++); // the package
    for (const QString& f : plain) {
        // The index is taken before the skip below, so a skipped file still counts as an item but
        // moves no progress.
        const int i = index++;
        status(QStringLiteral("正在升级中......"));
        if (IsUpdaterFile(QFileInfo(f).fileName())) {
            Logger()->Debug(QStringLiteral("跳过自身文件更新：") + update + f);
            continue;
        }
        if (!replacement.ReplaceFile(update + f, f, &failure))
            break;
        step(i);
    }
    if (failure.isEmpty()) {
        // Scripts wait until all files are in place. The journal knows only files and folders, so
        // Rollback does not take back what a script changed in the database.
        for (const QString& f : scripts) {
            const int i = index++;
            Logger()->Debug(QStringLiteral("执行SQL脚本文件：") + update + f);
            status(QStringLiteral("正在更新数据库......"));
            QString output;
            if (!steps.runScript || !steps.runScript(update + f, &output)) {
                failure = QStringLiteral("SQL脚本执行失败：") + f
                    + (output.trimmed().isEmpty() ? QString() : QStringLiteral("，") + output.trimmed());
                break;
            }
            step(i);
        }
    }
    // An empty failure text stands for success so far. A Commit that cannot remove the marker
    // fills it and falls through to the undo.
    if (failure.isEmpty() && replacement.Commit(&failure))
        return TInstallResult::Installed;
    Logger()->Error(QStringLiteral("TThreadDownLoad.InstallRelease: 升级失败，") + failure);
    *why = failure;
    QString undo;
    if (!replacement.Rollback(&undo)) {
        Logger()->Error(QStringLiteral("TThreadDownLoad.InstallRelease: 恢复原有文件失败，") + undo);
        *why += QStringLiteral("；") + undo;
        return TInstallResult::UndoFailed;
    }
    Logger()->Info(QStringLiteral("升级失败，原有文件已恢复"));
    return TInstallResult::Undone;
}

bool TReplacement::RestoreUnfinished(const QString& programDir, QString* why)
{
    if (!UnfinishedUpdateExists(programDir))
        return true;
    Logger()->Info(QStringLiteral("发现未完成的升级，正在恢复原有文件"));
    // A new object is enough, because Rollback reads its steps from the journal and not from
    // memory.
    TReplacement r(programDir);
    if (!r.Rollback(why)) {
        Logger()->Error(QStringLiteral("TReplacement.RestoreUnfinished: ") + *why);
        return false;
    }
    Logger()->Info(QStringLiteral("原有文件已恢复"));
    return true;
}

} // namespace updater
