/*
 * Lets one process per user and identity act as the first instance and lets later starts talk to
 * it. acquire takes a ProcessLock and then listens on a local socket; a later start, whose acquire
 * failed, calls findWindow and postMessage, which each send one line of JSON through ask.
 * onConnection answers from the first process's event loop with one line in return. Both sides
 * derive the socket path from the same key through socketPath, so a change there affects both.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace platform {
namespace {

// A name that is safe as a file name and stays short enough for a socket
// path: readable characters kept, plus a digest of the whole name.
QString fileKey(const QString& name)
{
    QString readable;
    for (QChar c : name)
        readable += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                        ? c
                        : QLatin1Char('_');
    // Different names can read alike, such as "a b" and "a_b"; the digest of the whole name keeps
    // them apart. The result has at most 40 + 1 + 12 = 53 characters.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return readable.left(40) + QLatin1Char('-') + QString::fromLatin1(digest);
}

const int kMaxRequest = 64 * 1024;

} // namespace

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir() && QFileInfo(xdg).isWritable())
        return xdg + QStringLiteral("/clinic");
    return QDir::tempPath() + QStringLiteral("/clinic-%1").arg(::getuid());
}

// A folder of this user's only: created owner-only, refused when another
// user owns a folder of that name.
static bool ensureOwnDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return false;
    // Another user's folder of the same name is not used.
    const QFileInfo info(dir);
    if (info.ownerId() != ::getuid())
        return false;
    // mkpath also accepts an existing folder, whose rights for group and others are taken away
    // here.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

static bool ensureRuntimeDir()
{
    return ensureOwnDir(runtimeDir());
}

// Where the first instance listens. A local socket's path is limited to 107
// bytes; beneath a long runtime folder the name shrinks to its digest, and
// beneath a very long one the socket goes to this user's folder in /tmp, so
// a later start always reaches the first.
static QString socketPath(const QString& key)
{
    constexpr int kMaxPath = 100;
    const QString dir = runtimeDir();
    const QString full = dir + QLatin1Char('/') + key + QStringLiteral(".sock");
    // Counted in bytes, as the system limit is. With /run/user/1000/clinic (21 bytes), a
    // 62-character key and .sock, the path has 21 + 1 + 62 + 5 = 89 and is used as it is.
    if (full.toLocal8Bit().size() <= kMaxPath)
        return full;
    const QString shortName =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
        + QStringLiteral(".sock");
    const QString inDir = dir + QLatin1Char('/') + shortName;
    if (inDir.toLocal8Bit().size() <= kMaxPath)
        return inDir;
    const QString fallback = QStringLiteral("/tmp/clinic-%1").arg(::getuid());
    // Without the fallback folder the overlong path is returned; listening on it may fail, and
    // acquire copes with that.
    if (!ensureOwnDir(fallback))
        return inDir;
    return fallback + QLatin1Char('/') + shortName;
}

ProcessLock::ProcessLock(const QString& name)
    : m_path(runtimeDir() + QLatin1Char('/') + fileKey(name) + QStringLiteral(".lock")),
      m_lock(std::make_unique<QLockFile>(m_path))
{
    // Never stale by age: only when the holder has ended.
    m_lock->setStaleLockTime(0);
}

// Defined here because the header only declares QLockFile, and unique_ptr needs the full type to
// delete it.
ProcessLock::~ProcessLock() = default;

bool ProcessLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    if (!ensureRuntimeDir())
        return false;
    if (!m_lock->tryLock(0))
        return false;
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void ProcessLock::unlock()
{
    m_lock->unlock();
}

bool ProcessLock::isLocked() const
{
    return m_lock->isLocked();
}

SingleInstance::SingleInstance(const QString& identity, QObject* parent)
    : QObject(parent), m_key(QStringLiteral("instance-") + fileKey(identity))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::acquire()
{
    if (m_first)
        return true;
    m_lock = std::make_unique<ProcessLock>(m_key);
    if (!m_lock->tryLock()) {
        m_lock.reset();
        return false;
    }
    // Only the lock's holder gets here, so clearing the old socket cannot cut off a live first
    // instance.
    const QString path = socketPath(m_key);
    // A socket left by a holder that ended without cleaning up.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // Still the first; later starts just cannot reach it.
        delete m_server;
        m_server = nullptr;
    } else {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    }
    m_first = true;
    return true;
}

void SingleInstance::release()
{
    // The socket goes before the lock: a successor that already had the lock could otherwise lose
    // its new socket file to this close.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_lock.reset();
    m_first = false;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, s, [this, s]() {
            // Data may arrive in pieces, so nothing is answered until a newline is there. A sender
            // with more than 65536 bytes and no newline is cut off.
            if (!s->canReadLine()) {
                if (s->bytesAvailable() > kMaxRequest)
                    s->abort();
                return;
            }
            const QJsonObject req = QJsonDocument::fromJson(s->readLine(kMaxRequest)).object();
            QJsonObject reply;
            const QString op = req.value(QStringLiteral("op")).toString();
            if (op == QLatin1String("find")) {
                // Qualified, because the plain name would mean this class's own member, which asks
                // over the socket.
                reply[QStringLiteral("handle")] =
                    QString::number(platform::findWindow(req.value(QStringLiteral("caption")).toString()));
            } else if (op == QLatin1String("post")) {
                const unsigned msg = unsigned(req.value(QStringLiteral("msg")).toInteger());
                const WindowHandle h = req.value(QStringLiteral("handle")).toString().toULongLong();
                bool ok = false;
                // A message that is not on the list is not posted and gets ok = false as its
                // answer.
                if (m_allowed.contains(msg))
                    ok = platform::postMessage(h, msg, quintptr(req.value(QStringLiteral("w")).toInteger()),
                                               qintptr(req.value(QStringLiteral("l")).toInteger()));
                reply[QStringLiteral("ok")] = ok;
            }
            s->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            s->flush();
        });
    }
}

// Blocks the caller; connecting, writing and each wait for data get the full timeoutMs of their
// own. A failed step gives an empty result, which the callers parse as an empty object and turn
// into 0 or false.
QByteArray SingleInstance::ask(const QByteArray& request, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(socketPath(m_key));
    if (!s.waitForConnected(timeoutMs))
        return {};
    s.write(request + '\n');
    if (!s.waitForBytesWritten(timeoutMs))
        return {};
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(timeoutMs))
            return {};
    }
    return s.readLine(kMaxRequest);
}

WindowHandle SingleInstance::findWindow(const QString& caption, int timeoutMs)
{
    QJsonObject req{{QStringLiteral("op"), QStringLiteral("find")}, {QStringLiteral("caption"), caption}};
    const QJsonObject reply =
        QJsonDocument::fromJson(ask(QJsonDocument(req).toJson(QJsonDocument::Compact), timeoutMs)).object();
    return reply.value(QStringLiteral("handle")).toString().toULongLong();
}

bool SingleInstance::postMessage(WindowHandle handle, unsigned msg, quintptr wParam, qintptr lParam, int timeoutMs)
{
    // The handle travels as decimal text; w and l go as signed 64-bit numbers and are cast back on
    // the other side.
    QJsonObject req{{QStringLiteral("op"), QStringLiteral("post")},
                    {QStringLiteral("handle"), QString::number(handle)},
                    {QStringLiteral("msg"), qint64(msg)},
                    {QStringLiteral("w"), qint64(wParam)},
                    {QStringLiteral("l"), qint64(lParam)}};
    const QJsonObject reply =
        QJsonDocument::fromJson(ask(QJsonDocument(req).toJson(QJsonDocument::Compact), timeoutMs)).object();
    return reply.value(QStringLiteral("ok")).toBool();
}

} // namespace platform
