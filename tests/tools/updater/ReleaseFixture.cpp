/*
 * Builds the archives, files and release data that the updater's tests feed in and compare.
 * MakeZip writes a package, InfoFor describes and signs that finished package, and Snapshot reads
 * a folder through ReadFile so that two states of it can be compared as maps. The functions share
 * no state.
 */
#include "ReleaseFixture.h"

#include <QDirIterator>
#include <QJsonObject>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <sys/stat.h>

namespace updtest {

bool MakeZip(const QString& path, const QList<ZipEntry>& entries)
{
    QuaZip zip(path);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& e : entries) {
        QuaZipNewInfo info(e.name);
        quint32 mode = e.link ? (S_IFLNK | 0777) : (S_IFREG | (e.executable ? 0755 : 0644));
        if (e.name.endsWith(QLatin1Char('/')))
            mode = S_IFDIR | 0755;
        // The upper 16 bits of the external attributes hold the Unix mode: an executable file has
        // 0100755, stored as 0x81ED0000.
        info.externalAttr = mode << 16;
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info))
            return false;
        f.write(e.content);
        f.close();
        // Closing finishes the entry, and an error in doing so shows only in getZipError().
        if (f.getZipError() != 0)
            return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A missing or unreadable file reads as empty, the same as a file without content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        // Links are told apart first, because reading one would give the content of its target.
        out[root.relativeFilePath(p)] = fi.isSymLink() ? "->" + fi.symLinkTarget().toUtf8() : ReadFile(p);
    }
    return out;
}

updater::TReleaseInfo InfoFor(const QString& package, const QString& fileName, const QString& version,
                              const QByteArray& privatePem)
{
    const QJsonObject o = releasesign::VersionData(package, fileName, version, QString(), privatePem);
    updater::TReleaseInfo info;
    info.fileName = fileName;
    info.version = version;
    info.sha256 = o.value("fileSha256").toString();
    info.signature = o.value("fileSign").toString();
    return info;
}

} // namespace updtest
