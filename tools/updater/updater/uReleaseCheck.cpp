/*
 * Decides whether a downloaded package matches its signed release information, and unpacks
 * archives. CheckRelease runs the checks in order: file name, SHA-256 digest, Ed25519 signature
 * and, for a ZIP, the path of each entry. ExtractArchive is a separate step that repeats the path
 * rules but looks at neither digest nor signature, so CheckRelease has to succeed first. The
 * functions share no state; a refusal comes back as false with the reason in `why`.
 */
#include "uReleaseCheck.h"

#include "commfun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

namespace updater {

// Four parts joined by single line feeds, with none at the end. The signer must produce exactly
// these bytes, so a change to the tag, the order, the version padding or the digest's case makes
// existing signatures fail.
QByteArray ReleaseSignedText(const QString& fileName, const QString& version, const QByteArray& sha256Hex)
{
    return QByteArray("clinic-release-v1\n") + fileName.toUtf8() + '\n' + PadVersion(version.trimmed()).toUtf8()
        + '\n' + sha256Hex.trimmed().toLower();
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Refusing control characters also keeps a line feed out of the name, which would otherwise
    // shift the lines of ReleaseSignedText.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    return true;
}

// ---- digest ----------------------------------------------------------------

struct TSha256::Impl {
    EVP_MD_CTX* ctx = nullptr;
};

TSha256::TSha256() : d(std::make_unique<Impl>())
{
    d->ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(d->ctx, EVP_sha256(), nullptr);
}

TSha256::~TSha256()
{
    EVP_MD_CTX_free(d->ctx);
}

void TSha256::add(const char* data, qint64 size)
{
    // A negative size would turn into a huge one in the cast to size_t.
    if (size > 0)
        EVP_DigestUpdate(d->ctx, data, size_t(size));
}

// Ends the digest, so call it once and add nothing afterwards. SHA-256 yields 32 bytes, hence 64
// lowercase hex characters; an empty result means failure.
QByteArray TSha256::hexResult()
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(d->ctx, md, &n) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(md), int(n)).toHex();
}

// Reads in pieces of 1 MiB, so memory use does not grow with the package. Empty means the file
// could not be read; a file of zero bytes still has a digest of 64 characters.
QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    TSha256 h;
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        h.add(buf.constData(), n);
    }
    return h.hexResult();
}

// ---- signature -------------------------------------------------------------

namespace {

// Lets PkeyPtr release the key on each return path.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

PkeyPtr ReadPublicKey(const QString& keyFile, QString* why)
{
    QFile f(keyFile);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("找不到升级公钥文件 ") + keyFile;
        return {};
    }
    const QByteArray pem = f.read(64 * 1024);
    // The BIO reads straight from pem's memory without a copy, so pem must outlive it.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    PkeyPtr key(bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    // A readable key of another kind, such as RSA, is refused as well.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        *why = QStringLiteral("升级公钥文件不是Ed25519公钥 ") + keyFile;
        return {};
    }
    return key;
}

bool IsHexDigest(const QString& s)
{
    if (s.size() != 64)
        return false;
    for (const QChar c : s)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return true;
}

} // namespace

// Two links have to hold: the package's digest equals the published one, and the signature covers
// that published digest. Without the comparison a valid signature would say nothing about the
// package at hand.
bool VerifyReleaseInfo(const TReleaseInfo& info, const QByteArray& sha256Hex, const QString& keyFile, QString* why)
{
    QString reason;
    // The caller may pass null; the code below can then still write its reason.
    if (!why)
        why = &reason;
    const QString digest = info.sha256.trimmed();
    if (!IsHexDigest(digest)) {
        *why = QStringLiteral("版本信息没有有效的文件摘要(fileSha256)");
        return false;
    }
    if (info.signature.trimmed().isEmpty()) {
        *why = QStringLiteral("版本信息没有签名(fileSign)");
        return false;
    }
    if (digest.toLower().toLatin1() != sha256Hex.toLower()) {
        *why = QStringLiteral("升级文件摘要不符：应为 %1，实为 %2").arg(digest.toLower(), QString::fromLatin1(sha256Hex));
        return false;
    }
    // Strict decoding: by default Qt skips characters that are not Base64, here they make the
    // signature invalid. An Ed25519 signature is always 64 bytes.
    const auto sig = QByteArray::fromBase64Encoding(info.signature.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || sig.decoded.size() != 64) {
        *why = QStringLiteral("签名(fileSign)格式不正确");
        return false;
    }
    const PkeyPtr key = ReadPublicKey(keyFile, why);
    if (!key)
        return false;
    const QByteArray text = ReleaseSignedText(info.fileName, info.version, digest.toLatin1());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest type is given and the whole text goes in with one
    // call. Only 1 means verified; OpenSSL reports errors with 0 or negative values, which a plain
    // truth test would partly accept.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.decoded.constData()),
                            size_t(sig.decoded.size()), reinterpret_cast<const unsigned char*>(text.constData()),
                            size_t(text.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        *why = QStringLiteral("签名验证失败");
    return ok;
}

// ---- archive ---------------------------------------------------------------

QString SafeEntryPath(const TArchiveEntry& entry)
{
    if (entry.isLink)
        return {};
    QString name = entry.name;
    // Done before the checks, so that "..\x" is split and refused just like "../x".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return {};
    // Rebuilds the path from its useful parts: "bin\.\a.dll" gives "bin/a.dll", while "a/../b" is
    // refused outright and not resolved to "b".
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return {};
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        for (const QChar c : part)
            if (c.unicode() < 0x20)
                return {};
        kept << part;
    }
    // Also empty when no part is left, as for "./"; callers cannot tell this from a refusal by the
    // result alone.
    return kept.join(QLatin1Char('/'));
}

bool ListArchive(const QString& zipFile, QList<TArchiveEntry>* entries, QString* why)
{
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip)) {
        *why = QStringLiteral("无法打开压缩文件，错误码=%1").arg(zip.getZipError());
        return false;
    }
    entries->clear();
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *why = QStringLiteral("无法读取压缩文件目录，错误码=%1").arg(zip.getZipError());
            return false;
        }
        TArchiveEntry e;
        e.name = info.name;
        // The upper 16 bits hold the Unix mode. Example: attributes 0xA1FF0000 give mode 0xA1FF,
        // whose type bits 0xA000 mark a symbolic link.
        const quint32 mode = info.externalAttr >> 16;
        // A link made on a system with links, whatever the maker's host byte says.
        e.isLink = info.isSymbolicLink() || (mode & S_IFMT) == S_IFLNK;
        e.isDir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'))
            || (mode & S_IFMT) == S_IFDIR;
        entries->append(e);
    }
    // The loop stops both at the last entry and on a read error; only the error code tells them
    // apart.
    if (zip.getZipError() != 0) {
        *why = QStringLiteral("压缩文件目录损坏，错误码=%1").arg(zip.getZipError());
        return false;
    }
    return true;
}

// One refused entry fails the whole archive, and `files` is written only after the last entry has
// passed. Folders are checked but not listed.
bool CheckArchive(const QString& zipFile, QStringList* files, QString* why)
{
    QList<TArchiveEntry> entries;
    if (!ListArchive(zipFile, &entries, why))
        return false;
    QStringList out;
    for (const TArchiveEntry& e : entries) {
        const QString rel = SafeEntryPath(e);
        if (rel.isEmpty()) {
            // A folder entry that names the delivery folder itself ("./") is harmless.
            if (e.isDir && !e.isLink && !e.name.contains(QLatin1String("..")) && !e.name.startsWith(QLatin1Char('/'))
                && !e.name.startsWith(QLatin1Char('\\')) && !e.name.contains(QLatin1Char(':')))
                continue;
            *why = QStringLiteral("压缩文件含有不允许的条目：") + e.name;
            return false;
        }
        if (!e.isDir)
            out << rel;
    }
    if (files)
        *files = out;
    return true;
}

bool CheckRelease(const QString& package, QByteArray sha256Hex, const TReleaseInfo& info, const QString& keyFile,
                  QStringList* files, QString* why)
{
    // Cleared first, so a failed check leaves no list from an earlier call. It also stays empty
    // for a package that is not a ZIP.
    if (files)
        files->clear();
    if (!IsPlainFileName(info.fileName)) {
        *why = QStringLiteral("升级文件名不是单纯的文件名：") + info.fileName;
        return false;
    }
    // A caller that already has the digest can pass it and save a second read of the package.
    if (sha256Hex.isEmpty())
        sha256Hex = FileSha256(package);
    if (sha256Hex.isEmpty()) {
        *why = QStringLiteral("无法读取升级文件 ") + package;
        return false;
    }
    if (!VerifyReleaseInfo(info, sha256Hex, keyFile, why))
        return false;
    // The archive is opened only after the signature has been verified.
    if (info.fileName.toUpper().endsWith(QLatin1String(".ZIP")))
        return CheckArchive(package, files, why);
    return true;
}

// Writes entry by entry in archive order and stops at the first failure; files already put in
// place stay there, as nothing is rolled back.
bool ExtractArchive(const QString& zipFile, const QString& folder, QString* why,
                    const std::function<void(const QString&)>& perFile)
{
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip)) {
        *why = QStringLiteral("无法打开压缩文件，错误码=%1").arg(zip.getZipError());
        return false;
    }
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *why = QStringLiteral("无法读取压缩文件目录，错误码=%1").arg(zip.getZipError());
            return false;
        }
        TArchiveEntry e;
        e.name = info.name;
        const quint32 mode = info.externalAttr >> 16;
        // The same link and folder tests as in ListArchive; keep both in step, or CheckArchive
        // will judge entries differently from how they are unpacked.
        e.isLink = info.isSymbolicLink() || (mode & S_IFMT) == S_IFLNK;
        e.isDir = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'))
            || (mode & S_IFMT) == S_IFDIR;
        const QString rel = SafeEntryPath(e);
        if (e.isDir) {
            if (!rel.isEmpty() && !QDir().mkpath(root + rel)) {
                *why = QStringLiteral("创建目录失败：") + root + rel;
                return false;
            }
            continue;
        }
        if (rel.isEmpty()) {
            *why = QStringLiteral("压缩文件含有不允许的条目：") + e.name;
            return false;
        }
        const QString target = root + rel;
        // An archive need not list its folders, or may list them after their files.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            *why = QStringLiteral("创建目录失败：") + QFileInfo(target).absolutePath();
            return false;
        }
        // Reads the entry the archive currently points at, so it must be finished before
        // goToNextFile moves on.
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("无法解压 %1，错误码=%2").arg(info.name).arg(in.getZipError());
            return false;
        }
        // Never through a link that sits where the file goes.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        // Data goes to a temporary file that replaces the target only at commit; any return before
        // that leaves an existing file as it was.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("无法写入 %1：%2").arg(target, out.errorString());
            return false;
        }
        bool ok = true;
        for (;;) {
            const qint64 n = in.read(buf.data(), buf.size());
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (out.write(buf.constData(), n) != n) {
                ok = false;
                break;
            }
        }
        // Closing compares the entry's checksum, so the error code is read after it; damaged data
        // can otherwise pass through all reads unnoticed.
        in.close();
        if (!ok || in.getZipError() != 0) {
            out.cancelWriting();
            *why = QStringLiteral("解压 %1 失败，错误码=%2").arg(info.name).arg(in.getZipError());
            return false;
        }
        // Program files stay runnable: the maker's execute bits are kept.
        QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther;
        // The owner's execute bit decides for everyone: mode 0700 ends up as 0755, and 0600 as
        // 0644.
        if (mode & S_IXUSR)
            perms |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        if (!out.commit()) {
            *why = QStringLiteral("无法写入 %1：%2").arg(target, out.errorString());
            return false;
        }
        // Set after the commit, when the new file carries the target's name.
        QFile::setPermissions(target, perms);
        // Called once the file is in place, with its path relative to the folder; folder entries
        // are not reported.
        if (perFile)
            perFile(rel);
    }
    if (zip.getZipError() != 0) {
        *why = QStringLiteral("压缩文件目录损坏，错误码=%1").arg(zip.getZipError());
        return false;
    }
    return true;
}

} // namespace updater
