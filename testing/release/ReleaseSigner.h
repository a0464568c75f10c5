#pragma once
// The publisher's side of a release, for tests, benchmarks and
// demonstrations: an Ed25519 key pair, the signature of a release and the
// members of the version reply that describe it.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace releasesign {

struct KeyPair {
    QByteArray privatePem;  // PKCS#8 PEM
    QByteArray publicPem;   // SubjectPublicKeyInfo PEM (what the program folder holds)
};

// A new key pair; empty members when OpenSSL fails.
KeyPair GenerateKeyPair();

// Base64 of the Ed25519 signature of `text` with the private key (PEM);
// empty when the key cannot be read.
QString Sign(const QByteArray& privatePem, const QByteArray& text);

// The "data" of a version reply offering `file` (its digest computed here)
// as release `version` at `url`: fileUrl, fileName, versionNum, isForced,
// versionDepict, fileSha256 and fileSign. An empty privatePem leaves the
// signature out.
QJsonObject VersionData(const QString& file, const QString& fileName, const QString& version, const QString& url,
                        const QByteArray& privatePem, int isForced = 0, const QString& depict = {});

} // namespace releasesign
