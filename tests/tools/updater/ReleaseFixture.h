#pragma once
// Helpers of the updater's tests: files, archives made with QuaZip (links
// and hostile names included) and signed release information.
#include "ReleaseSigner.h"
#include "uReleaseCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <ostream>

// Texts read as texts in the tests' failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace updtest {

struct ZipEntry {
    QString name;
    QByteArray content;
    bool link = false;       // a symbolic link whose target is `content`
    bool executable = false;
};

bool MakeZip(const QString& path, const QList<ZipEntry>& entries);
bool WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// Every file below a folder (relative path -> content), links as "->target".
QMap<QString, QByteArray> Snapshot(const QString& folder);

// Release information for a package as the version reply describes it,
// signed with `privatePem` (empty: unsigned).
updater::TReleaseInfo InfoFor(const QString& package, const QString& fileName, const QString& version,
                              const QByteArray& privatePem);

} // namespace updtest
