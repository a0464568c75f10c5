/*
 * Keeps a service registry in an ini file and runs the registered programs as detached processes.
 * Installing, deleting, starting and stopping check the name first and then take a lock file
 * shared between processes. A start leaves a record of process id, start time and program; stateOf
 * later compares that record with the live process and derives the service's state from it. The
 * state queries take no lock, so startService and stopService can use them while holding it.
 */
#include "Services.h"

#include "Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

QMutex g_dirLock;
QString g_dir;

// The system's texts for the failures a caller reports.
const char* const kServiceExists = "指定的服务已存在。";
const char* const kServiceMissing = "指定的服务未安装。";
const char* const kAlreadyRunning = "服务的实例已在运行中。";
const char* const kNotActive = "服务尚未启动。";
const char* const kDisabled = "服务无法启动，因为它已被禁用或是因为没有与之关联的启用设备。";
const char* const kInvalidName = "文件名、目录名或卷标语法不正确。";
const char* const kInvalidParameter = "参数错误。";
const char* const kAccessDenied = "拒绝访问。";

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool fail(QString* error, const char* text)
{
    return fail(error, QString::fromUtf8(text));
}

// Service names become file names of the run records.
bool validName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QString settingsGroup(const QString& keyPath)
{
    QString g = keyPath;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.contains(QLatin1String("//")))
        g.replace(QLatin1String("//"), QLatin1String("/"));
    while (g.startsWith(QLatin1Char('/')))
        g.remove(0, 1);
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    return g;
}

std::unique_ptr<QSettings> openSettings()
{
    const QString dir = registryDir();
    QDir().mkpath(dir);
    return std::make_unique<QSettings>(dir + QStringLiteral("/registry.ini"), QSettings::IniFormat);
}

// Serialises start, stop, install and delete between processes.
class RegistryLock {
public:
    RegistryLock() : m_file(registryDir() + QStringLiteral("/registry.lock"))
    {
        QDir().mkpath(registryDir());
        m_file.setStaleLockTime(0);
        // Waits up to ten seconds for another holder. A second RegistryLock in the same process
        // waits too, so a function holding one must not call another that takes it.
        m_locked = m_file.tryLock(10000);
    }
    bool locked() const { return m_locked; }

private:
    QLockFile m_file;
    bool m_locked = false;
};

// What was recorded when a service's process was started.
struct RunRecord {
    qint64 pid = 0;
    quint64 startTime = 0;
    QString exe;
    bool stopAsked = false;
};

QString recordPath(const QString& name)
{
    return registryDir() + QStringLiteral("/run/") + name + QStringLiteral(".pid");
}

bool readRecord(const QString& name, RunRecord* rec)
{
    QFile f(recordPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    RunRecord r;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Only the first equals sign splits, so exe=/opt/a=b/srv yields the key exe and the value
        // /opt/a=b/srv.
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray k = line.left(eq), v = line.mid(eq + 1);
        if (k == "pid")
            r.pid = v.toLongLong();
        else if (k == "start")
            r.startTime = v.toULongLong();
        else if (k == "exe")
            r.exe = QString::fromUtf8(v);
        else if (k == "stop")
            r.stopAsked = v == "1";
    }
    // kill with 0 or a negative id would address groups of processes, so such a record is refused.
    if (r.pid <= 0)
        return false;
    *rec = r;
    return true;
}

bool writeRecord(const QString& name, const RunRecord& r)
{
    QDir().mkpath(registryDir() + QStringLiteral("/run"));
    // QSaveFile writes a temporary file and renames it on commit, so a reader without the lock
    // sees the old record or the new one, never half of one.
    QSaveFile f(recordPath(name));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("pid=" + QByteArray::number(r.pid) + "\nstart=" + QByteArray::number(r.startTime) + "\nexe="
            + r.exe.toUtf8() + "\nstop=" + (r.stopAsked ? "1" : "0") + "\n");
    return f.commit();
}

// The recorded process, when it is alive and still the program started.
bool recordedProcess(const RunRecord& r, ProcessInfo* info)
{
    ProcessInfo p;
    if (!processInfo(r.pid, &p) || p.state == 'Z' || p.state == 'X')
        return false;
    // An id may have been reused since the start, so the start time must match too. The program is
    // compared only when one was recorded.
    if (p.startTime != r.startTime || (!r.exe.isEmpty() && p.exe != r.exe))
        return false;
    if (info)
        *info = p;
    return true;
}

// ImagePath marks a service as installed; installService always writes it, falling back to the
// program when no command line was given.
bool installed(QSettings& s, const QString& name)
{
    return s.contains(settingsGroup(serviceKey(name)) + QStringLiteral("/ImagePath"));
}

// The server behind the local socket takes a connection and greets it (it
// speaks first, as the database server does). A socket that listens while
// its server still prepares (connections wait in the backlog) does not count.
bool greetsOnSocket(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un a{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof a.sun_path)
        return false;
    // Non-blocking, so that connect fails at once on a full backlog instead of holding up the
    // state query.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    bool greeted = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        // Waits at most 250 ms for the greeting. A server that closes without a word also makes
        // the socket readable, but recv then returns 0, so only a real byte counts.
        greeted = ::poll(&p, 1, 250) == 1 && (p.revents & POLLIN) && ::recv(fd, &byte, 1, MSG_PEEK) == 1;
    }
    ::close(fd);
    return greeted;
}

// The tests run in order of precedence: a service asked to stop is stop pending even while paused,
// and the ready socket comes last because it can take a quarter of a second. recOut is filled only
// when the recorded process is alive.
int stateOf(const QString& name, RunRecord* recOut)
{
    QString readySocket;
    {
        auto s = openSettings();
        if (!validName(name) || !installed(*s, name))
            return SERVICE_NOT_INSTALLED;
        readySocket = s->value(settingsGroup(serviceKey(name)) + QStringLiteral("/ReadySocket")).toString();
    }
    RunRecord r;
    ProcessInfo p;
    if (!readRecord(name, &r) || !recordedProcess(r, &p))
        return SERVICE_STOPPED;
    if (recOut)
        *recOut = r;
    if (r.stopAsked)
        return SERVICE_STOP_PENDING;
    if (p.state == 'T' || p.state == 't')
        return SERVICE_PAUSED;
    if (!readySocket.isEmpty() && !greetsOnSocket(readySocket))
        return SERVICE_START_PENDING;
    return SERVICE_RUNNING;
}

} // namespace

QString registryDir()
{
    QMutexLocker l(&g_dirLock);
    if (!g_dir.isEmpty())
        return g_dir;
    const QString env = qEnvironmentVariable("CLINIC_REGISTRY_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/registry");
}

// An empty dir withdraws the override, so registryDir falls back to the environment variable or
// the program's folder.
void setRegistryDir(const QString& dir)
{
    QMutexLocker l(&g_dirLock);
    g_dir = dir;
}

QString serviceKey(const QString& name)
{
    return QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + name;
}

bool writeRegString(const QString& keyPath, const QString& valueName, const QString& value)
{
    auto s = openSettings();
    s->setValue(settingsGroup(keyPath) + QLatin1Char('/') + valueName, value);
    s->sync();
    return s->status() == QSettings::NoError;
}

QString readRegString(const QString& keyPath, const QString& valueName, const QString& defaultValue)
{
    auto s = openSettings();
    return s->value(settingsGroup(keyPath) + QLatin1Char('/') + valueName, defaultValue).toString();
}

bool regKeyExists(const QString& keyPath)
{
    auto s = openSettings();
    // QSettings stores no empty keys, so a key exists only while it has a value or a subkey.
    s->beginGroup(settingsGroup(keyPath));
    return !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
}

void splitServiceCommandLine(const QString& commandLine, QString* program, QStringList* arguments)
{
    const QString text = commandLine.trimmed();
    QString prog;
    QStringList args;
    if (text.startsWith(QLatin1Char('"'))) {
        args = QProcess::splitCommand(text);
        if (!args.isEmpty())
            prog = args.takeFirst();
    } else {
        // Without quotes the longest run of words is tried first. For /opt/My App/srv -p 80 the
        // runs of four and three words name no file, the run of two gives /opt/My App/srv, and -p
        // and 80 become the arguments.
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The fallback when no run names an executable file: the first word is the program, or
        // nothing for an empty line.
        int taken = words.isEmpty() ? 0 : 1;
        for (int n = words.size(); n >= 1; --n) {
            const QFileInfo f(resolveProgram(words.mid(0, n).join(QLatin1Char(' '))));
            if (f.isFile() && f.isExecutable()) {
                taken = n;
                break;
            }
        }
        prog = words.mid(0, taken).join(QLatin1Char(' '));
        args = QProcess::splitCommand(words.mid(taken).join(QLatin1Char(' ')));
    }
    if (program)
        *program = prog;
    if (arguments)
        *arguments = args;
}

bool installService(const ServiceEntry& entry, QString* error)
{
    if (!validName(entry.name))
        return fail(error, kInvalidName);
    if (entry.program.isEmpty())
        return fail(error, kInvalidParameter);
    RegistryLock lock;
    if (!lock.locked())
        return fail(error, kAccessDenied);
    auto s = openSettings();
    if (installed(*s, entry.name))
        return fail(error, kServiceExists);
    s->beginGroup(settingsGroup(serviceKey(entry.name)));
    s->setValue(QStringLiteral("DisplayName"), entry.displayName);
    s->setValue(QStringLiteral("ImagePath"), entry.commandLine.isEmpty() ? entry.program : entry.commandLine);
    s->setValue(QStringLiteral("Program"), entry.program);
    s->setValue(QStringLiteral("Arguments"), entry.arguments);
    s->setValue(QStringLiteral("Start"), entry.startType);
    if (!entry.description.isEmpty())
        s->setValue(QStringLiteral("Description"), entry.description);
    if (!entry.readySocket.isEmpty())
        s->setValue(QStringLiteral("ReadySocket"), entry.readySocket);
    s->endGroup();
    s->sync();
    if (s->status() != QSettings::NoError)
        return fail(error, kAccessDenied);
    return true;
}

// Takes no lock, as startService calls it while holding one. A null entry makes it a mere test for
// existence.
bool queryService(const QString& name, ServiceEntry* entry)
{
    auto s = openSettings();
    if (!validName(name) || !installed(*s, name))
        return false;
    s->beginGroup(settingsGroup(serviceKey(name)));
    ServiceEntry e;
    e.name = name;
    e.displayName = s->value(QStringLiteral("DisplayName")).toString();
    e.description = s->value(QStringLiteral("Description")).toString();
    e.commandLine = s->value(QStringLiteral("ImagePath")).toString();
    e.program = s->value(QStringLiteral("Program")).toString();
    e.arguments = s->value(QStringLiteral("Arguments")).toStringList();
    e.startType = s->value(QStringLiteral("Start"), int(SERVICE_AUTO_START)).toInt();
    e.readySocket = s->value(QStringLiteral("ReadySocket")).toString();
    if (entry)
        *entry = e;
    return true;
}

bool deleteService(const QString& name, QString* error)
{
    if (!validName(name))
        return fail(error, kInvalidName);
    RegistryLock lock;
    if (!lock.locked())
        return fail(error, kAccessDenied);
    auto s = openSettings();
    if (!installed(*s, name))
        return fail(error, kServiceMissing);
    s->remove(settingsGroup(serviceKey(name)));
    s->sync();
    if (s->status() != QSettings::NoError)
        return fail(error, kAccessDenied);
    RunRecord r;
    // The record of a live process stays, so that a service installed again under this name finds
    // the process and is not started twice.
    if (readRecord(name, &r) && !recordedProcess(r, nullptr))
        QFile::remove(recordPath(name));
    return true;
}

bool startService(const QString& name, QString* error)
{
    if (!validName(name))
        return fail(error, kInvalidName);
    RegistryLock lock;
    if (!lock.locked())
        return fail(error, kAccessDenied);
    ServiceEntry e;
    if (!queryService(name, &e))
        return fail(error, kServiceMissing);
    if (e.startType == SERVICE_DISABLED)
        return fail(error, kDisabled);
    if (stateOf(name, nullptr) != SERVICE_STOPPED)
        return fail(error, kAlreadyRunning);
    const QString program = resolveProgram(e.program);
    QString why;
    const qint64 pid = startDetached(program, e.arguments, QFileInfo(program).absolutePath(), &why);
    if (pid == 0)
        return fail(error, why);
    RunRecord r;
    r.pid = pid;
    ProcessInfo p;
    if (processInfo(pid, &p)) {
        r.startTime = p.startTime;
        r.exe = p.exe;
    }
    // Without a record the process could be neither found nor stopped later, so it is ended rather
    // than left running.
    if (!writeRecord(name, r)) {
        ::kill(pid_t(pid), SIGKILL);
        return fail(error, kAccessDenied);
    }
    return true;
}

bool stopService(const QString& name, int waitMs, QString* error)
{
    if (!validName(name))
        return fail(error, kInvalidName);
    RunRecord r;
    {
        // The lock covers only the request. Held during the wait, it would block other operations
        // for up to waitMs, and the second RegistryLock at the end could not be obtained.
        RegistryLock lock;
        if (!lock.locked())
            return fail(error, kAccessDenied);
        const int state = stateOf(name, &r);
        if (state == SERVICE_NOT_INSTALLED)
            return fail(error, kServiceMissing);
        if (state == SERVICE_STOPPED)
            return fail(error, kNotActive);
        // Written before the signals, so other processes see stop pending as soon as the service
        // begins to end.
        r.stopAsked = true;
        writeRecord(name, r);
        ::kill(pid_t(r.pid), SIGTERM);
        ::kill(pid_t(r.pid), SIGCONT); // a paused service must run to end
    }
    // The record stays behind with its stop flag; once the process is gone, stateOf reports
    // stopped all the same.
    if (waitMs <= 0)
        return true;
    // Checks every 20 ms and once more after the last pause: with ms = 50 it checks at about 0,
    // 20, 40 and 60. It sleeps without processing events.
    auto waitGone = [&r](int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (!recordedProcess(r, nullptr))
                return true;
            QThread::msleep(20);
        }
        return !recordedProcess(r, nullptr);
    };
    if (!waitGone(waitMs)) {
        ::kill(pid_t(r.pid), SIGKILL);
        waitGone(5000);
    }
    RegistryLock lock;
    RunRecord now;
    // Another process may have started the service again during the wait; the record of that new
    // process must stay.
    if (readRecord(name, &now) && now.pid == r.pid && !recordedProcess(now, nullptr))
        QFile::remove(recordPath(name));
    return true;
}

int serviceState(const QString& name)
{
    return stateOf(name, nullptr);
}

bool waitForServiceState(const QString& name, int wanted, int timeoutMs)
{
    // The one state that may still turn into the wanted one. For other wanted states it is -1,
    // which matches no state, so only an immediate hit succeeds.
    const int pending = wanted == SERVICE_STOPPED ? SERVICE_STOP_PENDING
                        : wanted == SERVICE_RUNNING ? SERVICE_START_PENDING
                                                    : -1;
    QElapsedTimer t;
    t.start();
    for (;;) {
        int state = serviceState(name);
        if (wanted == SERVICE_STOPPED && state == SERVICE_NOT_INSTALLED)
            state = SERVICE_STOPPED;
        if (state == wanted)
            return true;
        // The state is read before the timeout is checked, so even a timeout of 0 gives one look.
        // Waiting for stopped while the service is still running fails at once; stopService has to
        // come first.
        if (state != pending || t.elapsed() >= timeoutMs || terminationRequested())
            return false;
        delay(50);
    }
}

qint64 servicePid(const QString& name)
{
    RunRecord r;
    const int state = stateOf(name, &r);
    // stateOf fills r for each of the remaining states, so pending and paused services yield their
    // process id too.
    return state == SERVICE_NOT_INSTALLED || state == SERVICE_STOPPED ? 0 : r.pid;
}

} // namespace platform
