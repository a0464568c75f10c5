/*
 * Starts a simulator process for tests and talks to it over HTTP. start finds or makes
 * certificates, launches the program and takes its ports from the first line it prints;
 * attachShared takes the addresses of a running one from the environment instead. The calls that
 * steer or inspect the simulator go through control, which blocks for one request and gives an
 * empty object when no JSON object came back, so they see a failure as a missing member. setStore
 * has to come before start, which passes its arguments on. stop ends the child and closes its
 * descriptors.
 */
#include "PlatformSim.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Child processes are started with a plain fork() and exec, not with
// QProcess: QProcess starts them with vfork semantics (a clone sharing the
// parent's memory), which ThreadSanitizer does not follow. The child's calls
// then change the sanitizer's state of the starting thread, which no longer
// sees that thread's locks afterwards and reports races in code that holds
// them. Returns the child's id (or -1); *out reads its standard output, and
// its standard error goes to errFd (or stays the test's when negative).
pid_t Spawn(const QString& program, const QStringList& args, const QProcessEnvironment& env, int* out, int errFd)
{
    // The two stores own the bytes that argv and envp point into, so they must live until execve.
    // All of it is built before the fork because the child may not allocate memory.
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString& a : args)
        argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (const QString& e : env.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the executed program and of children started by
    // other threads; the copy that dup2 puts on descriptor 1 does not inherit the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // A program that cannot be executed still gives a valid id here; the child then ends with code
    // 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(fds[1], 1);
        if (errFd >= 0)
            ::dup2(errFd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end had to be closed first: while it is open, reading the pipe never
    // reports the end of the output.
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    *out = fds[0];
    return pid;
}

// Reads what the descriptor gives until a line end (or its end), waiting at
// most timeoutMs in all.
QByteArray ReadLine(int fd, int timeoutMs, bool wholeOutput = false)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (wholeOutput || !got.contains('\n')) {
        // The time left is worked out anew each round, so output that trickles in cannot extend
        // the limit: after 4000 of 10000 ms, poll waits at most 6000.
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read can bring bytes beyond the line end; they are returned too, and the caller cuts
        // them off.
        got.append(buf, n);
    }
    return got;
}

// Waits up to timeoutMs for the child to end; its exit code, or -1.
int WaitForEnd(pid_t pid, int timeoutMs)
{
    // The result is the exit code, or 128 plus the signal number (137 after SIGKILL); -1 if
    // waitpid fails; -2 if the child still runs at the timeout. After -2 it has not been reaped,
    // so the caller has to end it and wait again.
    QElapsedTimer t;
    t.start();
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR)
            return -1;
        if (t.elapsed() > timeoutMs)
            return -2;
        ::usleep(10000);
    }
}

// Reads by position from 0 because the child writes through the same open file: the shared offset
// stands at the end of its output, where a plain read would find nothing.
QByteArray ReadAll(int fd)
{
    QByteArray all;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = ::pread(fd, buf, sizeof buf, at)) > 0) {
        all.append(buf, n);
        at += n;
    }
    return all;
}

} // namespace

TPlatformSim::~TPlatformSim()
{
    stop();
}

QString TPlatformSim::defaultFixture()
{
    const QString env = qEnvironmentVariable("CLINIC_TEST_SIM_FIXTURE");
    return env.isEmpty() ? QStringLiteral(PLATFORM_SIM_DIR "/fixture/default.json") : env;
}

void TPlatformSim::setStore(const QString& host, int port, const QString& user, const QString& password,
                            const QString& scriptFile)
{
    m_storeArgs = {QStringLiteral("--store-script"), scriptFile, QStringLiteral("--store-host"), host,
                   QStringLiteral("--store-port"), QString::number(port), QStringLiteral("--store-user"), user};
    // Kept apart from the arguments, as start hands it over in the environment and not on the
    // command line.
    m_storePassword = password;
}

QString TPlatformSim::storeDatabase() const
{
    return control(QStringLiteral("/store"), {}, false).value("database").toString();
}

// Succeeds only if the simulator answers a ping. No process id is recorded, so stop does not end a
// simulator attached this way.
bool TPlatformSim::attachShared()
{
    m_url = qEnvironmentVariable("CLINIC_TEST_SIM_URL");
    m_httpsUrl = qEnvironmentVariable("CLINIC_TEST_SIM_HTTPS_URL");
    m_smtpPort = qEnvironmentVariableIntValue("CLINIC_TEST_SIM_SMTP_PORT");
    m_caFile = qEnvironmentVariable("CLINIC_TEST_SIM_CA");
    return !m_url.isEmpty() && !control("/ping", {}, false).isEmpty();
}

bool TPlatformSim::start(const QString& fixture, QString* error, bool ownCa)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Ends an earlier child first; its id and descriptors would otherwise be overwritten and lost.
    stop();
    QString cert = qEnvironmentVariable("CLINIC_TEST_SIM_CERT");
    QString key = qEnvironmentVariable("CLINIC_TEST_SIM_KEY");
    m_caFile = qEnvironmentVariable("CLINIC_TEST_SIM_CA");
    // One missing setting is enough to replace all three files, so that certificate, key and CA
    // come from the same mkcert run. They last as long as m_tls keeps its directory.
    if (ownCa || cert.isEmpty() || key.isEmpty() || m_caFile.isEmpty() || !QFile::exists(cert)) {
        m_tls = std::make_unique<QTemporaryDir>();
        if (run(QStringLiteral("/bin/bash"), {QStringLiteral(PLATFORM_SIM_DIR "/mkcert"), m_tls->path()},
                QProcessEnvironment::systemEnvironment(), 60000) != 0)
            return fail(QStringLiteral("mkcert failed (its errors are above)"));
        cert = m_tls->filePath("server.pem");
        key = m_tls->filePath("server.key");
        m_caFile = m_tls->filePath("ca.pem");
    }
    QString bin = qEnvironmentVariable("CLINIC_TEST_SIM_BIN");
    if (bin.isEmpty() || !QFile::exists(bin))
        bin = QStringLiteral(PLATFORM_SIM_BIN);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_storeArgs.isEmpty())
        env.insert(QStringLiteral("PLATFORM_SIM_STORE_PASSWORD"), m_storePassword);
    // A memory file needs no reader, whereas a pipe nobody empties would fill and block the child.
    // If it cannot be created, m_err is -1 and Spawn leaves the errors on the test's own output.
    m_err = ::memfd_create("platform-sim-stderr", MFD_CLOEXEC);
    const pid_t pid = Spawn(bin, QStringList{"--fixture", fixture.isEmpty() ? defaultFixture() : fixture, "--cert", cert,
                                             "--key", key} + m_storeArgs,
                            env, &m_out, m_err);
    if (pid < 0) {
        stop();
        return fail(QStringLiteral("cannot start ") + bin);
    }
    m_pid = pid;
    // The ports line is the sign that the simulator is up. It gets 10 seconds, or 120 when a store
    // is set.
    const QByteArray line = ReadLine(m_out, m_storeArgs.isEmpty() ? 10000 : 120000);
    if (!line.contains('\n')) {
        // Read before stop, which closes m_err.
        const QString err = m_err >= 0 ? QString::fromLocal8Bit(ReadAll(m_err)) : QString();
        stop();
        return fail(QStringLiteral("simulator did not report its ports: ") + err);
    }
    const QJsonObject ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(ports.value("http").toInt());
    m_httpsUrl = QStringLiteral("https://127.0.0.1:%1").arg(ports.value("https").toInt());
    m_smtpPort = ports.value("smtp").toInt();
    return true;
}

// Collects the output up to its end, then waits for the exit code. Both a failed start and a
// timeout give -1, and *out is set even after a timeout.
int TPlatformSim::run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs,
                      QByteArray* out)
{
    QElapsedTimer t;
    t.start();
    int fd = -1;
    const pid_t pid = Spawn(program, args, env, &fd, -1);
    if (pid < 0)
        return -1;
    const QByteArray got = ReadLine(fd, timeoutMs, true);
    ::close(fd);
    if (out)
        *out = got;
    // At least one second is left for the exit: with 59800 of 60000 ms used, the wait is 1000 and
    // not 200.
    const int code = WaitForEnd(pid, int(qMax<qint64>(1000, timeoutMs - t.elapsed())));
    if (code == -2) {
        ::kill(pid, SIGKILL);
        WaitForEnd(pid, 5000);
        return -1;
    }
    return code;
}

void TPlatformSim::stop()
{
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGTERM);
        if (WaitForEnd(pid_t(m_pid), 5000) == -2) {
            ::kill(pid_t(m_pid), SIGKILL);
            WaitForEnd(pid_t(m_pid), 5000);
        }
        // Cleared so that a second stop cannot signal a process that has since been given the same
        // id.
        m_pid = 0;
    }
    // Done even without a child, as start can fail after m_err has been opened.
    for (int* fd : {&m_out, &m_err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QJsonObject TPlatformSim::control(const QString& path, const QJsonObject& body, bool post) const
{
    if (m_url.isEmpty())
        return {};
    QNetworkAccessManager nam;
    // The query is split off at the first "?" and set separately: "/requests?path=x" becomes the
    // path "/__sim/requests" with the query "path=x".
    QUrl u(m_url + QStringLiteral("/__sim") + path.section('?', 0, 0));
    if (path.contains('?'))
        u.setQuery(QUrlQuery(path.section('?', 1)));
    QNetworkRequest req(u);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // A silent simulator makes the request fail after 10 seconds; that too emits finished and so
    // ends the loop below.
    req.setTransferTimeout(10000);
    // Declared after nam so that it is destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(post ? nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact))
                                              : nam.get(req));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

bool TPlatformSim::reset() const
{
    return control("/reset").value("ok").toBool();
}

bool TPlatformSim::setSwitch(const QString& path, const QJsonObject& sw) const
{
    QJsonObject b = sw;
    b["path"] = path;
    return control("/switch", b).value("ok").toBool();
}

bool TPlatformSim::clearSwitch(const QString& path) const
{
    return control("/switch", QJsonObject{{"path", path}, {"clear", true}}).value("ok").toBool();
}

QJsonArray TPlatformSim::requests(const QString& path) const
{
    QString p = QStringLiteral("/requests");
    if (!path.isEmpty()) {
        QUrlQuery q;
        // QUrlQuery expects items already percent-encoded, so "/a?b=1" goes in as "%2Fa%3Fb%3D1"
        // and its own "?" and "=" are not taken for delimiters.
        q.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path)));
        p += '?' + q.toString(QUrl::FullyEncoded);
    }
    return control(p, {}, false).value("requests").toArray();
}

bool TPlatformSim::clearRequests() const
{
    return control("/requests/clear").value("ok").toBool();
}

QJsonArray TPlatformSim::mails() const
{
    return control("/mails", {}, false).value("mails").toArray();
}

QJsonObject TPlatformSim::state() const
{
    return control("/state", {}, false);
}

bool TPlatformSim::setState(const QJsonObject& members) const
{
    // Any non-empty answer counts as success here; no "ok" member is looked for.
    return !control("/state", members).isEmpty();
}
