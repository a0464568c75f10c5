/*
 * Runs the platform service layer against real processes: entries are installed in a registry kept
 * in a temporary folder, the test program is started as the service, and the reported state is
 * compared with what the system knows of that process. The tests steer the process from outside,
 * with signals or by editing its record, and then read the state again. The registry folder is set
 * for the whole process, so it must be set before the first service call and reset after the last
 * one. Signals and process ends take effect with a delay, which is why many checks poll instead of
 * reading once.
 */
#include "Processes.h"
#include "Services.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace platform;

namespace {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setRegistryDir(m_dir.path());
    }
    void TearDown() override
    {
        // A started service is not a child of the test and would outlive it, so whatever still
        // runs is killed here, also after a failed ASSERT. The ids are looked up through the
        // registry folder, so this must come before the folder is reset.
        for (const QString& name : m_started)
            if (serviceState(name) != SERVICE_NOT_INSTALLED && servicePid(name))
                ::kill(pid_t(servicePid(name)), SIGKILL);
        setRegistryDir(QString());
    }

    // Each call also notes the name for TearDown, even if the entry is only used for a comparison.
    // Doubled or refused names do no harm there, since a kill needs an installed service with a
    // process id.
    ServiceEntry entry(const QString& name, const QString& mode = QStringLiteral("serve"))
    {
        ServiceEntry e;
        e.name = name;
        e.displayName = QStringLiteral("测试服务");
        e.description = QStringLiteral("数据同步服务程序，如果禁用此服务，则某些功能无法正常使用。");
        e.program = QStringLiteral(TESTPROG);
        e.arguments = {mode};
        // Tests that replace the arguments later leave this line as built here, so the two can
        // differ.
        e.commandLine = e.program + QLatin1Char(' ') + mode;
        m_started << name;
        return e;
    }

    // The condition is checked before the clock, so one that already holds returns without
    // sleeping. The limit is looked at only between checks, so a slow condition can overrun it.
    static bool waitUntil(const std::function<bool()>& cond, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // The program has reached its main and ignores SIGTERM.
    static bool ignoresTerm(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        // A process that is already gone has no status file; the answer is false and a polling
        // caller goes on until its limit.
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1));
        return false;
    }

    QTemporaryDir m_dir;
    QStringList m_started;
};

} // namespace

TEST_F(ServiceTest, InstallStartStopDelete)
{
    const QString name = QStringLiteral("ClinicTestSvc");
    EXPECT_EQ(serviceState(name), SERVICE_NOT_INSTALLED);
    QString error;
    ASSERT_TRUE(installService(entry(name), &error)) << error.toStdString();
    EXPECT_EQ(serviceState(name), SERVICE_STOPPED);

    ServiceEntry back;
    ASSERT_TRUE(queryService(name, &back));
    EXPECT_EQ(back.displayName, QStringLiteral("测试服务"));
    EXPECT_EQ(back.description, entry(name).description);
    EXPECT_EQ(back.arguments, QStringList{QStringLiteral("serve")});
    EXPECT_EQ(back.startType, SERVICE_AUTO_START);
    EXPECT_EQ(readRegString(serviceKey(name), QStringLiteral("Description")), back.description);

    // The name is taken, so the same entry is refused and the installed one stays.
    EXPECT_FALSE(installService(entry(name), &error));
    EXPECT_EQ(error, QStringLiteral("指定的服务已存在。"));

    ASSERT_TRUE(startService(name, &error)) << error.toStdString();
    EXPECT_EQ(serviceState(name), SERVICE_RUNNING);
    const qint64 pid = servicePid(name);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processAlive(pid));
    // getsid(0) asks for the caller's own session. A service sharing it could be ended together
    // with the terminal or test run that started it.
    EXPECT_NE(::getsid(pid_t(pid)), ::getsid(0)) << "a session of its own";
    EXPECT_NE(::getppid(), pid_t(pid));
    // For a running child, waitpid with WNOHANG would return 0; -1 means that the caller has no
    // such child to reap.
    EXPECT_EQ(::waitpid(pid_t(pid), nullptr, WNOHANG), -1) << "not a child of the caller";

    // A second start of a running service is refused and changes nothing.
    EXPECT_FALSE(startService(name, &error));
    EXPECT_EQ(error, QStringLiteral("服务的实例已在运行中。"));
    EXPECT_EQ(servicePid(name), pid);

    ASSERT_TRUE(stopService(name, 5000, &error)) << error.toStdString();
    EXPECT_EQ(serviceState(name), SERVICE_STOPPED);
    EXPECT_TRUE(waitUntil([pid] { return !processAlive(pid); }));
    EXPECT_FALSE(stopService(name, 5000, &error));
    EXPECT_EQ(error, QStringLiteral("服务尚未启动。"));

    ASSERT_TRUE(deleteService(name, &error));
    EXPECT_EQ(serviceState(name), SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(deleteService(name, &error));
    EXPECT_EQ(error, QStringLiteral("指定的服务未安装。"));
    EXPECT_FALSE(startService(name, &error));
    EXPECT_EQ(error, QStringLiteral("指定的服务未安装。"));
}

TEST_F(ServiceTest, AServiceWhoseProcessDiedIsStoppedAndStartsAgain)
{
    const QString name = QStringLiteral("ClinicDyingSvc");
    ASSERT_TRUE(installService(entry(name)));
    ASSERT_TRUE(startService(name));
    const qint64 pid = servicePid(name);
    // kill with a process id of 0 would signal the test's own process group, so the test must not
    // go on without a real id.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return serviceState(name) == SERVICE_STOPPED; }));
    EXPECT_EQ(servicePid(name), 0);

    ASSERT_TRUE(startService(name));
    EXPECT_EQ(serviceState(name), SERVICE_RUNNING);
    const qint64 second = servicePid(name);
    EXPECT_NE(second, pid);

    // A record whose process id now names another process (the id was
    // reused) does not count as the service running.
    QFile rec(m_dir.path() + QStringLiteral("/run/") + name + QStringLiteral(".pid"));
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    QByteArray text = rec.readAll();
    rec.close();
    // The test's own id certainly names a living process, so checking only that the id exists
    // would wrongly report the service as running.
    text.replace("pid=" + QByteArray::number(second), "pid=" + QByteArray::number(::getpid()));
    ASSERT_TRUE(rec.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rec.write(text);
    rec.close();
    // The record no longer names the second process, so TearDown could not find it by the service
    // name; it is ended through the id kept above.
    EXPECT_EQ(serviceState(name), SERVICE_STOPPED);
    ::kill(pid_t(second), SIGKILL);
}

TEST_F(ServiceTest, PausedStopPendingAndKilledAfterTheWait)
{
    const QString name = QStringLiteral("ClinicStubbornSvc");
    ASSERT_TRUE(installService(entry(name, QStringLiteral("ignore-term"))));
    ASSERT_TRUE(startService(name));
    const qint64 pid = servicePid(name);
    ASSERT_GT(pid, 0);
    // Until the program has set SIGTERM to ignored, a stop would simply end it and the pending
    // state below would never be seen.
    ASSERT_TRUE(waitUntil([pid] { return ignoresTerm(pid); }));

    ::kill(pid_t(pid), SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return serviceState(name) == SERVICE_PAUSED; }));
    ::kill(pid_t(pid), SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return serviceState(name) == SERVICE_RUNNING; }));

    // Without a wait the stop is only asked: the process ignores it.
    EXPECT_TRUE(stopService(name, 0));
    // Leaves a process that obeys SIGTERM time to end, so that the pending state really shows a
    // refusal.
    QThread::msleep(50);
    EXPECT_EQ(serviceState(name), SERVICE_STOP_PENDING);

    // With a wait it is killed once the wait is over.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(stopService(name, 300));
    // The bound lies 50 ms below the wait of 300 to allow for timer tolerance; a kill sent at once
    // would fail it.
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(serviceState(name), SERVICE_STOPPED);
    // Read once without polling: a stop with a wait may return only when the process is gone.
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(ServiceTest, RefusedEntries)
{
    QString error;
    // The name becomes part of a file path such as run/<name>.pid. With "../x" that would be
    // run/../x.pid, which lies outside the run folder.
    for (const QString& bad : {QString(), QStringLiteral("../x"), QStringLiteral("a\\b"), QStringLiteral("..")}) {
        ServiceEntry e = entry(bad);
        EXPECT_FALSE(installService(e, &error)) << bad.toStdString();
        EXPECT_EQ(serviceState(bad), SERVICE_NOT_INSTALLED);
    }
    ServiceEntry noProgram = entry(QStringLiteral("NoProgram"));
    noProgram.program.clear();
    EXPECT_FALSE(installService(noProgram, &error));

    ServiceEntry disabled = entry(QStringLiteral("DisabledSvc"));
    disabled.startType = SERVICE_DISABLED;
    ASSERT_TRUE(installService(disabled));
    EXPECT_FALSE(startService(disabled.name, &error));
    EXPECT_EQ(serviceState(disabled.name), SERVICE_STOPPED);

    ServiceEntry missing = entry(QStringLiteral("MissingProgram"));
    missing.program = m_dir.path() + QStringLiteral("/no-such-program");
    // Installing does not check that the program exists; the failure shows only at the start,
    // which must give a reason and leave the service stopped.
    ASSERT_TRUE(installService(missing));
    EXPECT_FALSE(startService(missing.name, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(serviceState(missing.name), SERVICE_STOPPED);
}

TEST_F(ServiceTest, RegistryValuesReadBack)
{
    const QString key = QStringLiteral("SOFTWARE\\Clinic\\");
    EXPECT_FALSE(regKeyExists(key + QStringLiteral("Settings")));
    // The value mixes Chinese text with a blank, an equals sign and a semicolon, characters that
    // an ini file could take for its own syntax.
    EXPECT_TRUE(writeRegString(key, QStringLiteral("Settings"), QStringLiteral("中文 值=1;x")));
    // Written with a trailing backslash and found without one: both spellings name the same key.
    EXPECT_TRUE(regKeyExists(QStringLiteral("SOFTWARE\\Clinic")));
    EXPECT_EQ(readRegString(key, QStringLiteral("Settings")), QStringLiteral("中文 值=1;x"));
    EXPECT_EQ(readRegString(key, QStringLiteral("Other"), QStringLiteral("none")), QStringLiteral("none"));
    // Written by another process: the file is the only state.
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/registry.ini")));
}

TEST_F(ServiceTest, ReadySocketMakesAStartPendingUntilItTakesConnections)
{
    const QString name = QStringLiteral("ClinicSlowSvc");
    const QString sock = m_dir.filePath(QStringLiteral("svc.sock"));
    ServiceEntry e = entry(name, QStringLiteral("listen"));
    // Listening after 300 ms, serving 400 ms later.
    e.arguments = {QStringLiteral("listen"), sock, QStringLiteral("300"), QStringLiteral("400")};
    e.readySocket = sock;
    ASSERT_TRUE(installService(e));
    ServiceEntry back;
    ASSERT_TRUE(queryService(name, &back));
    EXPECT_EQ(back.readySocket, sock);

    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(startService(name));
    EXPECT_EQ(serviceState(name), SERVICE_START_PENDING);
    // The socket takes connections into its backlog before the service
    // serves them: still starting.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(sock); }));
    // The socket appears after about 300 ms and is served from about 700. Being below 600 here
    // ensures that the next check still falls into the gap between the two.
    EXPECT_LT(t.elapsed(), 600);
    EXPECT_EQ(serviceState(name), SERVICE_START_PENDING);
    EXPECT_TRUE(waitForServiceState(name, SERVICE_RUNNING, 10000));
    // 300 + 400 makes 700 ms before the service can be running; 50 ms are allowed as tolerance.
    EXPECT_GE(t.elapsed(), 650);
    EXPECT_EQ(serviceState(name), SERVICE_RUNNING);

    EXPECT_TRUE(stopService(name, 0));
    EXPECT_TRUE(waitForServiceState(name, SERVICE_STOPPED, 10000));
    EXPECT_EQ(serviceState(name), SERVICE_STOPPED);
    // Already there: at once. A deleted service counts as stopped.
    EXPECT_TRUE(waitForServiceState(name, SERVICE_STOPPED, 0));
    ASSERT_TRUE(deleteService(name));
    EXPECT_TRUE(waitForServiceState(name, SERVICE_STOPPED, 0));
    EXPECT_FALSE(waitForServiceState(name, SERVICE_RUNNING, 1000));
}

TEST_F(ServiceTest, AServiceEndingWhileStartingFailsTheWaitAtOnce)
{
    const QString name = QStringLiteral("ClinicFailingSvc");
    ServiceEntry e = entry(name, QStringLiteral("exit"));
    e.arguments = {QStringLiteral("exit"), QStringLiteral("1")};
    e.readySocket = m_dir.filePath(QStringLiteral("never.sock"));
    ASSERT_TRUE(installService(e));
    ASSERT_TRUE(startService(name));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(waitForServiceState(name, SERVICE_RUNNING, 20000));
    // Far below the 20 seconds allowed: the wait must notice that the service has stopped and give
    // up early.
    EXPECT_LT(t.elapsed(), 5000);

    // A service that never gets ready: false once the time is up.
    const QString slow = QStringLiteral("ClinicNeverReadySvc");
    ServiceEntry s = entry(slow);
    // The path is not passed to the program, so nothing creates this socket and the service stays
    // pending.
    s.readySocket = m_dir.filePath(QStringLiteral("never.sock"));
    ASSERT_TRUE(installService(s));
    ASSERT_TRUE(startService(slow));
    t.restart();
    EXPECT_FALSE(waitForServiceState(slow, SERVICE_RUNNING, 400));
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_EQ(serviceState(slow), SERVICE_START_PENDING);
}
