// release-sign: the publisher's side of a release, for demonstrations.
//   release-sign keygen DIR
//       writes DIR/release-private.pem (owner-only) and DIR/release-key.pem
//   release-sign version PRIVATE.pem FILE NAME VERSION URL [FORCED] [NOTES]
//       prints the "data" of a version reply offering FILE as NAME
#include "ReleaseSigner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

// Replaces any existing content. The permissions are set while the file is still empty, before the
// key bytes go in. Accepting fewer bytes than given counts as a failure.
static bool writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions perms)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(perms);
    return f.write(data) == data.size();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // a[0] is the program name, so "keygen DIR" makes exactly three arguments; a further one ends
    // in the usage text.
    if (a.size() == 3 && a[1] == QLatin1String("keygen")) {
        const releasesign::KeyPair k = releasesign::GenerateKeyPair();
        QDir().mkpath(a[2]);
        // The chain stops at the first failure: without a key no file is written, and the public
        // key is written only after the private one.
        if (k.privatePem.isEmpty()
            || !writeFile(a[2] + QStringLiteral("/release-private.pem"), k.privatePem,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || !writeFile(a[2] + QStringLiteral("/release-key.pem"), k.publicPem,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther)) {
            std::fprintf(stderr, "release-sign: cannot write the keys\n");
            return 1;
        }
        return 0;
    }
    // Seven covers the program name, the command and its five required values.
    if (a.size() >= 7 && a[1] == QLatin1String("version")) {
        QFile key(a[2]);
        if (!key.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "release-sign: cannot read %s\n", qPrintable(a[2]));
            return 1;
        }
        // FORCED that is no number counts as 0. NOTES is read from a[8], so it can be given only
        // after FORCED; a missing one is an empty string.
        const QJsonObject o = releasesign::VersionData(a[3], a[4], a[5], a[6], key.readAll(),
                                                       a.size() > 7 ? a[7].toInt() : 0, a.value(8));
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    // Exit code 2 marks wrong usage, 1 a command that failed.
    std::fprintf(stderr, "usage: release-sign keygen DIR | version PRIVATE.pem FILE NAME VERSION URL [FORCED] [NOTES]\n");
    return 2;
}
