#pragma once
// The checks a release passes before the updater touches anything: its
// digest and signature against the release information of the version
// reply, its file name, and every entry of its archive. Then the extraction
// of a checked archive below the delivery folder "update/".
//
// The signature is Ed25519 over ReleaseSignedText (file name, version,
// digest): a release signed for another name or an older version does not
// pass. The public key is the PEM file ReleaseKeyFileName of the program
// folder, put there by the installation; there is no key in the program.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace updater {

inline constexpr const char* ReleaseKeyFileName = "release-key.pem";

// What the version reply says of the release.
struct TReleaseInfo {
    QString fileName;   // ServerFileName
    QString version;    // ServerVerStr (four parts)
    QString sha256;     // hexadecimal, any letter case
    QString signature;  // Base64
};

// The bytes that are signed: a fixed head line, the file name, the version
// completed to four parts and the digest in lower-case hexadecimal, one per
// line.
QByteArray ReleaseSignedText(const QString& fileName, const QString& version, const QByteArray& sha256Hex);

// A name without any folder part: not empty, not "." or "..", without "/",
// "\", ":" or a control character.
bool IsPlainFileName(const QString& name);

// SHA-256 computed piece by piece (the download feeds it as it writes).
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;
    void add(const char* data, qint64 size);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    // Lower-case hexadecimal; the object is spent afterwards.
    QByteArray hexResult();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The lower-case hexadecimal SHA-256 of a file; empty when it cannot be read.
QByteArray FileSha256(const QString& path);

// True when the release information is complete, its digest equals
// `sha256Hex` (the package's, computed by the caller) and its signature
// verifies with the public key in `keyFile`. Otherwise false with the reason
// in `why` (for the log).
bool VerifyReleaseInfo(const TReleaseInfo& info, const QByteArray& sha256Hex, const QString& keyFile, QString* why);

// One entry of an archive as the checks see it.
struct TArchiveEntry {
    QString name;   // as stored
    bool isLink = false;
    bool isDir = false;
};

// The entry's path relative to the delivery folder ("a/b.txt"), or empty
// when the entry would reach outside it: absolute ("/x", "\x"), a drive
// letter ("C:"), a ".." part (with "/" or "\" as separator), an empty name,
// or a link.
QString SafeEntryPath(const TArchiveEntry& entry);

// Reads the archive's entries; false when it cannot be read as a ZIP.
bool ListArchive(const QString& zipFile, QList<TArchiveEntry>* entries, QString* why);

// Every entry of the archive is safe (SafeEntryPath); false names the first
// that is not. `files` gets the relative paths of its files (no folders).
bool CheckArchive(const QString& zipFile, QStringList* files, QString* why);

// The whole check of a downloaded package, before anything is extracted:
// a plain file name, the digest (`sha256Hex` as computed while it was
// written; empty: read from the file now) and the signature, and for a
// ".zip" every entry. `files` gets the archive's files (empty for a package
// that is no archive).
bool CheckRelease(const QString& package, QByteArray sha256Hex, const TReleaseInfo& info, const QString& keyFile,
                  QStringList* files, QString* why);

// Extracts a checked archive into `folder`, file by file, each written under
// a temporary name and renamed when whole (its CRC checked). Stops at the
// first failure. `perFile` is called after each file (relative path).
bool ExtractArchive(const QString& zipFile, const QString& folder, QString* why,
                    const std::function<void(const QString&)>& perFile = {});

} // namespace updater
