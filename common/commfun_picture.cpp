// Pictures: file type by signature, showing a picture, download as JPEG.
#include "commfun.h"
#include "uFoundationVariant.h"
#include "uILogger.h"
#include "uNetSupport.h"
#include "uRunConfigEntity.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>

#include <atomic>

using namespace netsupport;

namespace {

// Recognises pictures by their first two bytes, converts them to JPEG and downloads them into the
// data folder. DownloadPicture settles the target path before it touches the network, fetches the
// body within limits on size, idle time and total time, and goes by the bytes received, not by the
// name or the server's content type. A JPEG is stored as received; a BMP or PNG is decoded first
// and then stored unchanged or as JPEG, depending on the program variant. Writing goes through
// SaveBytes, which replaces a file only once the new one is complete.
const qint64 kMaxPictureBytes = 20 * 1024 * 1024;
// Atomic because SetPictureTimeouts may run while another thread downloads; a download keeps the
// values it read when it started.
std::atomic<int> g_pictureTimeoutMs{30000};  // no byte for this long: give up
std::atomic<int> g_pictureOverallMs{120000}; // the whole download

// Two bytes are only a hint, since any data may begin with them. Unknown pairs give "NONE", never
// empty text.
QString TypeOfSignature(unsigned char a, unsigned char b)
{
    static const struct { unsigned char a, b; const char* type; } table[] = {
        {0x0A, 0x05, "PCX"}, {0x38, 0x42, "PSD"}, {0x47, 0x49, "GIF"}, {0x49, 0x49, "TIFF"}, {0x42, 0x4D, "BMP"},
        {0x89, 0x50, "PNG"}, {0x59, 0xA6, "RAS"}, {0xFF, 0xD8, "JPG"}, {0x01, 0xDA, "SGI"},
    };
    for (const auto& e : table)
        if (e.a == a && e.b == b)
            return QString::fromLatin1(e.type);
    return QStringLiteral("NONE");
}

// The configured folder wins over the executable's own. The result ends in a separator, so callers
// can append names directly.
QString ProgramFolder()
{
    QString p = RunConfig.appPath;
    if (p.isEmpty())
        p = QCoreApplication::applicationDirPath();
    if (!p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\')))
        p += QLatin1Char('/');
    return p;
}

// The target inside the data folder; empty when the name would leave it
// (or, with plainOnly, names any folder).
QString ResolveInDataFolder(const QString& fileName, bool plainOnly)
{
    QString name = fileName.trimmed();
    // Done before the checks, which look for "/" only; otherwise "..\x" would count as one
    // harmless-looking part.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (plainOnly && (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
                      || name.contains(QLatin1Char(':'))))
        return QString();
    // The colon test catches names such as "C:x", which are not absolute on Windows and still
    // point to another drive.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/'))
        || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QString();
    // A part ".." is refused even where the path would end up inside, as in "a/../b"; a name like
    // "a..b" is accepted.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return QString();
    return QDir::cleanPath(DataFolder() + name);
}

// The dot is kept: "a.bmp" loses 3 characters, leaving "a.", and gains "jpg". Only all-lower and
// all-upper endings match, so "a.Bmp" comes back unchanged.
QString ReplaceExtension(const QString& name, const QString& from)
{
    if (name.endsWith(QLatin1Char('.') + from.toLower()) || name.endsWith(QLatin1Char('.') + from.toUpper()))
        return name.left(name.size() - from.size()) + QStringLiteral("jpg");
    return name;
}

bool SaveBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The bytes go to a temporary file that commit() moves into place, so an earlier picture
    // survives a failed or short write.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

QString DataFolder()
{
    return ProgramFolder() + QStringLiteral("data/");
}

// Empty text means the file could not be read or has no more than 2 bytes; "NONE" means it was
// read but its signature is unknown.
QString GetImageFileType(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 2)
        return QString();
    const QByteArray head = f.read(2);
    if (head.size() < 2)
        return QString();
    return TypeOfSignature(static_cast<unsigned char>(head[0]), static_cast<unsigned char>(head[1]));
}

// Returns empty bytes if encoding fails, as it does for a null picture, so callers must test for
// that.
QByteArray PictureToJpeg(const QImage& picture)
{
    QImage img;
    if (picture.width() > 0 || picture.height() > 0) {
        // Drawn onto an opaque bitmap of its own size; transparent parts become white.
        img = QImage(picture.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        // The painter lives only in this block and is therefore finished before img is saved.
        QPainter p(&img);
        p.drawImage(img.rect(), picture);
    } else {
        img = picture;
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return out;
}

// Returns the previous pair, so a caller can put it back later.
std::pair<int, int> SetPictureTimeouts(int idleMs, int overallMs)
{
    return {g_pictureTimeoutMs.exchange(idleMs), g_pictureOverallMs.exchange(overallMs)};
}

bool DownloadPicture(const QString& url, const QString& fileName)
{
    if (url.trimmed().isEmpty() || fileName.trimmed().isEmpty())
        return false;
    Logger()->DebugFmt("DownloadPicture url=%s, fileName=%s", {url, fileName});
    // Read once, so the rule for names and the rule for formats come from the same variant.
    const TFoundationVariant variant = FoundationVariant();
    const QString target = ResolveInDataFolder(fileName, variant.picturePlainNames);
    if (target.isEmpty()) {
        Logger()->ErrorFmt("获取图片失败！文件名不在数据目录内：%s", {fileName});
        return false;
    }
    QNetworkRequest req(QUrl(url.trimmed(), QUrl::TolerantMode));
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // This limits silence on the line; the overall limit passed to Send also stops a server that
    // keeps trickling data.
    req.setTransferTimeout(g_pictureTimeoutMs.load());
    req.setRawHeader("Accept", "*/*");
    req.setRawHeader("Accept-Language", "zh-cn");
    req.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");
    req.setRawHeader("Connection", "Keep-Alive");
    const TResult r = Send("GET", req, {}, nullptr, kMaxPictureBytes, g_pictureOverallMs.load());
    if (!r.ok) {
        Logger()->Error(QStringLiteral("获取图片失败！") + r.error);
        return false;
    }
    if (r.body.isEmpty()) {
        Logger()->Error(QStringLiteral("获取图片失败！"));
        return false;
    }
    // The size is tested first because a one-byte body has no second byte to read.
    const QString type = r.body.size() >= 2
        ? TypeOfSignature(static_cast<unsigned char>(r.body[0]), static_cast<unsigned char>(r.body[1]))
        : QStringLiteral("NONE");
    QString error;
    if (type == QLatin1String("JPG")) {
        if (!SaveBytes(target, r.body, &error)) {
            Logger()->Error(QStringLiteral("获取图片失败！") + error);
            return false;
        }
    } else if (type == QLatin1String("BMP") || type == QLatin1String("PNG")) {
        QImage img;
        // Decoding comes before both ways of storing, so a damaged picture is not saved even where
        // the format is kept.
        if (!img.loadFromData(r.body, type == QLatin1String("BMP") ? "BMP" : "PNG")) {
            Logger()->Error(QStringLiteral("获取图片失败！") + QStringLiteral("图片数据无法解析"));
            return false;
        }
        if (variant.pictureKeepsFormat) {
            // Stored as it came, under the name given.
            if (!SaveBytes(target, r.body, &error)) {
                Logger()->Error(QStringLiteral("获取图片失败！") + error);
                return false;
            }
            return true;
        }
        // The JPEG lands under another name than the caller gave: "a.png" is stored as "a.jpg".
        const QString jpgName = ReplaceExtension(target, type == QLatin1String("BMP") ? QStringLiteral("bmp")
                                                                                       : QStringLiteral("png"));
        const QByteArray jpg = PictureToJpeg(img);
        if (jpg.isEmpty() || !SaveBytes(jpgName, jpg, &error)) {
            Logger()->Error(QStringLiteral("获取图片失败！") + error);
            return false;
        }
    }
    return true;
}
