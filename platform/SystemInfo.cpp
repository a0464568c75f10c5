/*
 * Reports the host name, IPv4 addresses and printer of the machine, and deletes, empties and
 * copies folders. The functions share no state and can be called in any order. clearDirectory and
 * copyTree go on after an item fails and fold the outcomes into one bool, so false can mean that
 * part of the work was done. copyPath settles the final target first, then hands over to copyTree
 * for a folder or copyFile for a file.
 */
#include "SystemInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#ifdef CLINIC_HAVE_PRINTSUPPORT
#include <QPrinterInfo>
#endif

namespace platform {

QString computerName()
{
    return QSysInfo::machineHostName();
}

QStringList localIPv4Addresses()
{
    QStringList out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            // The same address can sit on two interfaces; contains() keeps its first place in the
            // list.
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !out.contains(a.toString()))
                out << a.toString();
        }
    }
    return out;
}

QString defaultPrinterName()
{
#ifdef CLINIC_HAVE_PRINTSUPPORT
    const QStringList all = QPrinterInfo::availablePrinterNames();
    if (all.isEmpty())
        return QString();
    const QString def = QPrinterInfo::defaultPrinterName();
    return def.isEmpty() ? all.first() : def;
#else
    return QString();
#endif
}

bool deleteDirectory(const QString& folder)
{
    QDir dir(folder);
    // An empty path must be refused here, because QDir takes it as the current directory, which
    // would then be removed.
    if (folder.isEmpty() || !dir.exists())
        return false;
    return dir.removeRecursively();
}

bool clearDirectory(const QString& folder, bool withSubFolders, bool toTrash)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    bool ok = true;
    // AllEntries alone leaves out hidden entries and, on Unix, broken links; they would stay
    // behind unnoticed.
    const QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // A link to a folder counts as a file, so only the link goes and not the content it points
        // to.
        const bool isDir = item.isDir() && !item.isSymLink();
        if (isDir && !withSubFolders)
            continue;
        // The call stands before "&& ok" so that it still runs after an earlier failure.
        if (toTrash)
            ok = QFile::moveToTrash(item.absoluteFilePath()) && ok;
        else if (isDir)
            ok = QDir(item.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(item.absoluteFilePath()) && ok;
    }
    return ok;
}

namespace {

bool copyFile(const QString& source, const QString& destination)
{
    if (QFileInfo(destination).isDir())
        return false;
    // exists() follows links and is false for a dangling one, hence the second test. QFile::copy
    // does not overwrite, so the old entry has to go first.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        QFile::remove(destination);
    return QFile::copy(source, destination);
}

bool copyTree(const QString& source, const QString& destination)
{
    if (!QDir().mkpath(destination))
        return false;
    bool ok = true;
    QDir src(source);
    const QFileInfoList items = src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString to = destination + QLatin1Char('/') + item.fileName();
        if (item.isDir() && !item.isSymLink())
            ok = copyTree(item.absoluteFilePath(), to) && ok;
        else
            ok = copyFile(item.absoluteFilePath(), to) && ok;
    }
    return ok;
}

} // namespace

bool copyPath(const QString& source, const QString& destination)
{
    const QFileInfo src(source);
    if (source.isEmpty() || destination.isEmpty() || !src.exists())
        return false;
    QString to = destination;
    // Copying a/x.txt to an existing folder b gives b/x.txt.
    if (QFileInfo(destination).isDir())
        to = QDir(destination).filePath(src.fileName());
    // The slash in the prefix test below matters: /d/a may be copied to /d/ab, but not to /d/a/b.
    const QString target = QFileInfo(to).absoluteFilePath();
    // Onto itself, or a folder into its own content.
    if (target == src.absoluteFilePath() || target.startsWith(src.absoluteFilePath() + QLatin1Char('/')))
        return false;
    if (src.isDir())
        return copyTree(src.absoluteFilePath(), to);
    return copyFile(src.absoluteFilePath(), to);
}

} // namespace platform
