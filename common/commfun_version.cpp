// The version check and the version embedded in each program at build time.
#include "commfun.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#ifndef CLINIC_VERSION
#define CLINIC_VERSION "0.0.0.0"
#endif

// The program's version as a marker in the file itself, read back by
// GetFileVersionParts. Every program links it through the request layer.
extern "C" {
__attribute__((used)) const char clinic_embedded_version[] = "\n<<clinic-file-version:" CLINIC_VERSION ">>\n";
}

TVersionInfo VersionInfo;

namespace {

bool ParseParts(const QString& text, int count, QList<qint64>& out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    out.clear();
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const qint64 n = i < parts.size() ? parts.at(i).trimmed().toLongLong(&ok) : 0;
        if (i < parts.size() && (!ok || n < 0))
            return false;
        out << n;
    }
    return true;
}

} // namespace

QString PadVersion(const QString& version)
{
    QString v = version;
    while (v.count(QLatin1Char('.')) < 3)
        v += QStringLiteral(".0");
    return v;
}

int64_t VersionToNumber(const QString& version, bool* ok)
{
    QList<qint64> parts;
    QString digits;
    bool good = ParseParts(PadVersion(version), 4, parts);
    if (good)
        for (qint64 p : parts)
            digits += QString::number(p + 100);
    const qint64 n = good ? digits.toLongLong(&good) : 0;
    if (ok)
        *ok = good;
    return good ? n : 0;
}

void GetFileVersionParts(const QString& fileName, uint16_t& major, uint16_t& minor, uint16_t& release,
                         uint16_t& build)
{
    major = minor = release = build = 0;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The marker's text is put together here so that this code's own
    // constants never read as a marker.
    const QByteArray head = QByteArray("<<clinic-file-") + "version:";
    // The marker sits among the program's constants, near the start of a file
    // that debug information can make tens of megabytes long: the file is
    // read a piece at a time and the reading stops at the first good marker.
    // A marker is decided once the 40 bytes of its text and its ">>" can be
    // seen; until then it is kept for the next piece.
    constexpr qint64 kPiece = 1 << 20;
    constexpr qsizetype kTextMax = 40;
    QByteArray data;
    qsizetype pos = 0;
    bool atEnd = false;
    while (!atEnd) {
        const QByteArray piece = f.read(kPiece);
        atEnd = piece.size() < kPiece || f.atEnd();
        data += piece;
        for (;;) {
            pos = data.indexOf(head, pos);
            if (pos < 0)
                break;
            const qsizetype text = pos + head.size();
            if (!atEnd && data.size() < text + kTextMax + 2)
                break; // decided with the next piece
            pos = text;
            const qsizetype end = data.indexOf(">>", text);
            if (end < 0 || end - text > kTextMax)
                continue;
            QList<qint64> parts;
            const QString version = QString::fromLatin1(data.mid(text, end - text));
            if (version.count(QLatin1Char('.')) != 3 || !ParseParts(version, 4, parts))
                continue;
            major = static_cast<uint16_t>(parts[0]);
            minor = static_cast<uint16_t>(parts[1]);
            release = static_cast<uint16_t>(parts[2]);
            build = static_cast<uint16_t>(parts[3]);
            return;
        }
        // Only what a marker may still begin in is kept.
        const qsizetype keep = pos >= 0 ? pos : qMax<qsizetype>(0, data.size() - head.size() + 1);
        data.remove(0, keep);
        pos = 0;
    }
}

QString GetFileVersionStr(const QString& fileName)
{
    uint16_t a, b, c, d;
    GetFileVersionParts(fileName, a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

bool CheckNewVersion(int waitMs)
{
    QString appPath = RunConfig.appPath;
    if (appPath.isEmpty())
        appPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    VersionInfo.appPath = appPath;
    VersionInfo.LocalFileName = QStringLiteral("Halvora.exe");
    // The program file in the program folder (on this system without ".exe").
    QString local = appPath + VersionInfo.LocalFileName;
    if (!QFileInfo::exists(local))
        local = appPath + QFileInfo(VersionInfo.LocalFileName).completeBaseName();
    VersionInfo.LocalVerStr = GetFileVersionStr(local);
    VersionInfo.LocalVer = VersionToNumber(VersionInfo.LocalVerStr);

    VersionInfo.ServerFileUrl.clear();
    VersionInfo.ServerFileName.clear();
    VersionInfo.ServerVer = 0;
    VersionInfo.ServerVerStr.clear();
    VersionInfo.isForced = 0;
    VersionInfo.versionDepict.clear();
    VersionInfo.ServerFileSha256.clear();
    VersionInfo.ServerFileSign.clear();

    QUrl url(RunConfig.Platform_server.shared() + QStringLiteral("/sys/version/queryLastVersionByClientCode"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("clientCode"), QStringLiteral("1"));
    q.addQueryItem(QStringLiteral("lastVersionNum"), VersionInfo.LocalVerStr);
    url.setQuery(q);
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString reply =
        waitMs > 0 ? GetJsonWithin(address, RunConfig.Token.get(), waitMs) : GetJson(address, RunConfig.Token.get());
    if (reply.trimmed().isEmpty())
        return true;
    const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
    const QJsonValue code = o.value(QLatin1String("code"));
    const QJsonValue data = o.value(QLatin1String("data"));
    if (!code.isDouble() || code.toDouble() != 0 || !data.isObject())
        return true;
    const QJsonObject d = data.toObject();
    if (d.contains(QLatin1String("fileUrl")))
        VersionInfo.ServerFileUrl = GetJsonValue(d, QStringLiteral("fileUrl"));
    if (d.contains(QLatin1String("fileName")))
        VersionInfo.ServerFileName = GetJsonValue(d, QStringLiteral("fileName"));
    if (d.contains(QLatin1String("versionNum"))) {
        const QString v = PadVersion(GetJsonValue(d, QStringLiteral("versionNum")).remove(QLatin1Char('"')));
        bool ok = false;
        const int64_t n = VersionToNumber(v, &ok);
        if (!ok) {
            Logger()->ErrorFmt("CheckNewVersion: 版本号不正确，versionNum=%s", {v});
            return false;
        }
        VersionInfo.ServerVerStr = v;
        VersionInfo.ServerVer = n;
    }
    if (d.contains(QLatin1String("isForced"))) {
        bool ok = false;
        const int forced = GetJsonValue(d, QStringLiteral("isForced")).toInt(&ok);
        if (!ok) {
            Logger()->ErrorFmt("CheckNewVersion: isForced不正确，isForced=%s", {GetJsonValue(d, QStringLiteral("isForced"))});
            return false;
        }
        VersionInfo.isForced = forced;
    }
    if (d.contains(QLatin1String("versionDepict")))
        VersionInfo.versionDepict = GetJsonValue(d, QStringLiteral("versionDepict")).remove(QLatin1Char('"'));
    if (d.contains(QLatin1String("fileSha256")))
        VersionInfo.ServerFileSha256 = GetJsonValue(d, QStringLiteral("fileSha256"));
    if (d.contains(QLatin1String("fileSign")))
        VersionInfo.ServerFileSign = GetJsonValue(d, QStringLiteral("fileSign"));
    return true;
}
