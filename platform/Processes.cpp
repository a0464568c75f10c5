/*
 * Starts programs in three ways and looks up running ones through /proc. runAndWait spawns a child
 * and polls it, capture does the same through QProcess while collecting output, and startDetached
 * forks twice and learns the outcome over a pipe. The two waiting forms alternate short waits with
 * event processing and check one shared termination flag, so the caller's event handlers can run
 * before they return. The lookups build on processInfo, which listProcesses calls for each numeric
 * /proc entry; the functions that find or kill by name filter that list.
 */
#include "Processes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::atomic<bool> g_terminating{false};

// argv for exec: the program path first, then the arguments; the byte
// arrays must outlive the pointers.
struct Argv {
    std::vector<QByteArray> bytes;
    std::vector<char*> ptrs;
    Argv(const QString& program, const QStringList& arguments)
    {
        bytes.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            bytes.push_back(a.toLocal8Bit());
        // Pointers are taken only once bytes is complete, because a later push_back could move the
        // arrays. The closing null pointer is what exec needs to find the end of the list.
        for (QByteArray& b : bytes)
            ptrs.push_back(b.data());
        ptrs.push_back(nullptr);
    }
};

QString errnoText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

// Waits up to `ms` for the child to end; true when it has ended (reaped).
bool waitSlice(pid_t pid, int pidfd, int ms, int* status)
{
    // A pidfd becomes readable when the child ends, so poll returns at once. Without one the slice
    // is slept through in full, and an exit is noticed up to `ms` later.
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, ms);
    } else {
        QThread::msleep(ms);
    }
    // WNOHANG keeps this from blocking when the slice ran out. ECHILD means there is no such child
    // left to wait for, which must count as ended or the caller would loop on.
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString exeOf(qint64 pid)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program file replaced or removed while it runs.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    return exe;
}

} // namespace

void requestTermination(bool requested)
{
    g_terminating = requested;
}

bool terminationRequested()
{
    return g_terminating.load() || QCoreApplication::closingDown();
}

QString resolveProgram(const QString& program)
{
    // With only "tool" on disk, "tool.exe" gives "tool". When neither exists the name comes back
    // unchanged, and the start itself reports the error.
    if (QFileInfo::exists(program))
        return program;
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString bare = program.left(program.size() - 4);
        if (QFileInfo::exists(bare))
            return bare;
    }
    return program;
}

bool runAndWait(const QString& program, const QStringList& arguments, int* exitCode, QString* error)
{
    const QString path = resolveProgram(program);
    Argv argv(path, arguments);
    pid_t pid = 0;
    // posix_spawn returns the error code instead of setting errno, and it does not search PATH, so
    // a bare name is looked for in the current folder. QProcess in capture does search PATH.
    const int rc = ::posix_spawn(&pid, argv.bytes[0].constData(), nullptr, nullptr, argv.ptrs.data(), environ);
    if (rc != 0) {
        if (error)
            *error = errnoText(rc);
        return false;
    }
    // On a kernel without this call the result is -1, which sends waitSlice to its sleeping
    // branch.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    bool ended = false;
    while (!(ended = waitSlice(pid, pidfd, 100, &status))) {
        QCoreApplication::processEvents();
        if (terminationRequested())
            break;
    }
    if (pidfd >= 0)
        ::close(pidfd);
    // Exit code 3 gives 3; a child ended by a signal, or still running after a termination
    // request, gives -1.
    if (exitCode)
        *exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

namespace {

CaptureResult capture(const QString& program, const QStringList& arguments, const CaptureInput* input)
{
    CaptureResult r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!input) {
        p.setInputChannelMode(QProcess::ForwardedInputChannel);
    } else {
        if (!input->file.isEmpty())
            p.setStandardInputFile(input->file);
        if (!input->workDir.isEmpty())
            p.setWorkingDirectory(input->workDir);
        if (!input->environment.isEmpty())
            p.setEnvironment(input->environment);
    }
    p.start(resolveProgram(program), arguments);
    // -1 waits without a time limit, so false means the start failed and errorString holds the
    // reason.
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString();
        return r;
    }
    r.started = true;
    if (input && input->file.isEmpty()) {
        // Buffered: QProcess writes it whenever the pipe takes more, also
        // inside waitForFinished below, while it reads the output.
        if (!input->bytes.isEmpty())
            p.write(input->bytes);
        // Closing takes effect after the buffered bytes are written. It is also needed with no
        // bytes at all, since a child reading to end of input would otherwise wait forever.
        p.closeWriteChannel();
    }
    // QProcess reads the pipe whenever data arrives, also inside
    // waitForFinished, so the child never blocks on a full pipe.
    while (!p.waitForFinished(100)) {
        // waitForFinished also returns false for a process that has already ended, which can
        // happen during processEvents; without this check the loop would not stop.
        if (p.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        // Leaving here keeps finished false and exitCode -1. The output read so far is still
        // returned, and the QProcess destructor then kills the child, whereas runAndWait leaves
        // its child running.
        if (terminationRequested())
            break;
    }
    r.output = p.readAll();
    r.finished = p.state() == QProcess::NotRunning;
    if (r.finished)
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

bool bindRefused(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A machine without this address family cannot create the socket, and that counts as free.
    if (fd < 0)
        return false;
    int rc;
    if (family == AF_INET6) {
        // The IPv6 wildcard alone: the IPv4 one is asked separately.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_any;
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return rc != 0 && err == EADDRINUSE;
}

} // namespace

CaptureResult runAndCapture(const QString& program, const QStringList& arguments)
{
    return capture(program, arguments, nullptr);
}

CaptureResult runAndCapture(const QString& program, const QStringList& arguments, const CaptureInput& input)
{
    return capture(program, arguments, &input);
}

void delay(int ms)
{
    if (!QCoreApplication::instance()) {
        if (ms > 0)
            QThread::msleep(ulong(ms));
        return;
    }
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // The nested loop runs the caller's events, so the code that called delay can be entered again
    // before it returns.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isPortInUse(quint16 port)
{
    return bindRefused(AF_INET, port) || bindRefused(AF_INET6, port);
}

qint64 startDetached(const QString& program, const QStringList& arguments, const QString& workDir,
                     QString* error)
{
    // The path, argument array and folder name are built before the fork, because the child may
    // not allocate memory: another thread could have held the allocator's lock at that moment.
    const QString path = resolveProgram(program);
    Argv argv(path, arguments);
    const QByteArray dir = QFile::encodeName(workDir);
    int fds[2];
    // Close-on-exec is what signals success: a successful exec closes the last write end and the
    // parent reads end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = errnoText(errno);
        return 0;
    }
    // Records on the pipe: a tag byte and an 8-byte value, written at once.
    struct Record {
        char tag;
        qint64 value;
    };

    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        if (error)
            *error = errnoText(err);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            // The intermediate process alone knows the new process id, so it reports it and exits.
            // The program is thereby orphaned and is no child of the caller.
            Record rec{grandchild > 0 ? 'P' : 'E', grandchild > 0 ? qint64(grandchild) : qint64(errno)};
            (void)!::write(fds[1], &rec, sizeof rec);
            ::_exit(0);
        }
        // Blocked and ignored signals survive exec, so both are reset; otherwise the program could
        // start deaf to SIGTERM, for example.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
            ::signal(sig, SIG_DFL);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
            Record rec{'E', qint64(errno)};
            (void)!::write(fds[1], &rec, sizeof rec);
            ::_exit(127);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // If a standard stream was closed, open may itself return 0, 1 or 2, and closing that
            // would undo the redirection.
            if (null > 2)
                ::close(null);
        }
        ::execv(argv.ptrs[0], argv.ptrs.data());
        // Reached only when execv fails, as it does not return on success.
        Record rec{'E', qint64(errno)};
        (void)!::write(fds[1], &rec, sizeof rec);
        ::_exit(127);
    }

    ::close(fds[1]);
    qint64 pid = 0;
    int err = 0;
    Record rec;
    ssize_t n;
    // Ends when the intermediate process has exited and the program was
    // executed (the pipe closes on exec) or failed.
    while ((n = ::read(fds[0], &rec, sizeof rec)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n != sizeof rec)
            break;
        if (rec.tag == 'P')
            pid = rec.value;
        else
            err = int(rec.value);
    }
    ::close(fds[0]);
    int status = 0;
    // Reaps the intermediate process, which would otherwise remain a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An error outweighs a received id: when exec or chdir fails the id was real, but its process
    // is ending. ECHILD stands in when neither record came.
    if (err != 0 || pid == 0) {
        if (error)
            *error = errnoText(err ? err : ECHILD);
        return 0;
    }
    return pid;
}

bool processInfo(qint64 pid, ProcessInfo* info)
{
    const QByteArray stat = readAllOf(QStringLiteral("/proc/%1/stat").arg(pid));
    // The name in parentheses may itself hold spaces and parentheses, as in "12 (a) b) S 1", so it
    // runs from the first '(' to the last ')'.
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // The split starts after ") ", at the state, which is field 3 of the line. An index is thus
    // the field number less 3, and the start time, field 22, is fields[19].
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return false;
    ProcessInfo p;
    p.pid = pid;
    p.state = fields[0].isEmpty() ? 0 : fields[0][0];
    p.startTime = fields[19].toULongLong();
    p.exe = exeOf(pid);
    if (!p.exe.isEmpty()) {
        p.name = QFileInfo(p.exe).fileName();
    } else {
        // Another user's process: argv[0], else the kernel's short name.
        const QByteArray cmd = readAllOf(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray arg0 = cmd.left(cmd.indexOf('\0') < 0 ? cmd.size() : cmd.indexOf('\0'));
        p.name = arg0.isEmpty() ? QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1))
                                : QFileInfo(QString::fromLocal8Bit(arg0)).fileName();
    }
    if (info)
        *info = p;
    return true;
}

// Ids are reused, so true says only that some live process has this id now; comparing startTime
// tells two holders apart.
bool processAlive(qint64 pid)
{
    ProcessInfo p;
    return pid > 0 && processInfo(pid, &p) && p.state != 'Z' && p.state != 'X';
}

QList<ProcessInfo> listProcesses()
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok)
            pids.append(pid);
    }
    // Sorted as numbers, so that 9 comes before 10; findProcessID relies on this for the lowest
    // id.
    std::sort(pids.begin(), pids.end());
    QList<ProcessInfo> out;
    for (qint64 pid : pids) {
        ProcessInfo p;
        // A process that ended after the folder was listed has no stat file any more and is
        // skipped.
        if (processInfo(pid, &p) && p.state != 'Z' && p.state != 'X')
            out.append(p);
    }
    return out;
}

QString processNameKey(const QString& name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

bool killProcessByName(const QString& name)
{
    const QString key = processNameKey(name);
    const qint64 self = QCoreApplication::applicationPid();
    bool matched = false, result = false, killSelf = false;
    for (const ProcessInfo& p : listProcesses()) {
        if (processNameKey(p.name).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // Killing itself here would end the loop with later matches still running, so that is put
        // off until after it.
        if (p.pid == self) {
            killSelf = true;
            continue;
        }
        matched = true;
        // A process we may not signal is passed over.
        result = ::kill(pid_t(p.pid), SIGKILL) == 0;
    }
    if (killSelf)
        ::kill(pid_t(self), SIGKILL);
    return matched && result;
}

qint64 findProcessID(const QString& name)
{
    const QString key = processNameKey(name);
    // Unlike killProcessByName this respects letter case: "Sync.exe" finds Sync but not sync.
    for (const ProcessInfo& p : listProcesses())
        if (processNameKey(p.name) == key)
            return p.pid;
    return 0;
}

} // namespace platform
