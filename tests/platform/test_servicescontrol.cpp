/*
 * Tests the program's own service functions, which sit on the platform service layer and answer
 * with status texts, state numbers and message boxes, and after them some helpers for command
 * lines, processes, addresses and files. The service tests install a copy of the test program
 * under a temporary folder and compare what these functions report with the entry and process seen
 * through the platform layer. The registry folder and the modal host are shared by the whole
 * process, so the fixture replaces both before a test and puts them back afterwards.
 */
#include "Processes.h"
#include "Services.h"
#include "ServicesControl.h"
#include "SystemInfo.h"
#include "commfun.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Records the message boxes instead of showing them.
class RecordingHost final : public IModalHost {
public:
    // Only the message text is kept, in the order shown; a test compares the whole list, so an
    // unexpected extra box fails it too.
    QStringList boxes;
    int MsgBox(const QString& Msg, const QString&, int, int) override
    {
        boxes << Msg;
        // Answering at once keeps the code under test from blocking on a box that nobody can
        // close.
        return mrOk;
    }
    // Dialogs count as cancelled, and the file and folder choices below return an empty path for
    // the same reason.
    int ExecDialog(QDialog*) override { return mrCancel; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
};

class ServicesControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A subfolder of its own keeps the registry apart from the program folders that the tests
        // create beside it, and lets a test see whether anything was written.
        platform::setRegistryDir(m_dir.filePath(QStringLiteral("registry")));
        m_previous = SetModalHost(&m_host);
    }
    void TearDown() override
    {
        // The id is found through the registry, so the kill comes before the folder is reset. An
        // id of 0 is skipped, as kill would take it for the test's own process group.
        if (qint64 pid = platform::servicePid(kName))
            ::kill(pid_t(pid), SIGKILL);
        // m_host dies with the fixture, so the global pointer must leave it before that.
        SetModalHost(m_previous);
        platform::setRegistryDir(QString());
    }
    const QString kName = QStringLiteral("DeVuzuViroZavidivi");
    QTemporaryDir m_dir;
    RecordingHost m_host;
    IModalHost* m_previous = nullptr;
};

} // namespace

TEST_F(ServicesControlTest, InstallStartAndStatusTexts)
{
    EXPECT_EQ(GetServiceStatusText(kName), QStringLiteral("未安装"));

    // An empty command line is refused before the registry is touched.
    EXPECT_FALSE(InstallService(kName, QStringLiteral("Qirun智慧云医疗数据同步服务程序"), QString()));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("registry/registry.ini"))));
    // The refusal of an empty command line is silent, unlike the doubled install further down.
    EXPECT_TRUE(m_host.boxes.isEmpty());

    // The program folder may hold blanks: the command line is the folder
    // followed by the program and its switch, as the sign-in builds it.
    const QString folder = m_dir.filePath(QStringLiteral("Program Files/Clinic")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file is copied without a suffix while the command line below says Tessavin.exe. The
    // start must find the program all the same.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), folder + QStringLiteral("Tessavin")));
    const QString cmd = folder + QStringLiteral("Tessavin.exe serve");
    ASSERT_TRUE(InstallService(kName, QStringLiteral("Qirun智慧云医疗数据同步服务程序"), cmd));
    EXPECT_EQ(GetServiceStatusText(kName), QStringLiteral("停止"));
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(kName, &e));
    // The blank in "Program Files" must not end the program path, and the entry keeps the .exe as
    // written although the file on disk has none.
    EXPECT_EQ(e.program, folder + QStringLiteral("Tessavin.exe"));
    EXPECT_EQ(e.arguments, QStringList{QStringLiteral("serve")});
    EXPECT_EQ(e.commandLine, cmd);
    EXPECT_EQ(e.description, QString::fromUtf8(SyncServiceDescription));
    EXPECT_EQ(platform::readRegString(QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + kName,
                                      QStringLiteral("Description")),
              QString::fromUtf8(SyncServiceDescription));

    // Installing again shows the system's reason.
    EXPECT_FALSE(InstallService(kName, QStringLiteral("x"), cmd));
    EXPECT_EQ(m_host.boxes, QStringList{QStringLiteral("指定的服务已存在。")});

    ASSERT_TRUE(StartServiceByName(kName));
    EXPECT_EQ(GetServiceStatusText(kName), QStringLiteral("启动"));
    EXPECT_FALSE(StartServiceByName(kName));
    const qint64 pid = platform::servicePid(kName);
    ::kill(pid_t(pid), SIGSTOP);
    // The signal takes effect with a delay, so the text is polled for up to 200 times 5 ms, about
    // one second. The check after the loop decides.
    for (int i = 0; i < 200 && GetServiceStatusText(kName) != QStringLiteral("暂停"); ++i)
        QThread::msleep(5);
    EXPECT_EQ(GetServiceStatusText(kName), QStringLiteral("暂停"));
    ::kill(pid_t(pid), SIGCONT);
    EXPECT_TRUE(platform::stopService(kName, 0));
    // The stop was only asked, so the process may still be ending when the text is read; it must
    // read as stopped in either case.
    EXPECT_EQ(GetServiceStatusText(kName), QStringLiteral("停止"));
    EXPECT_FALSE(StartServiceByName(QStringLiteral("NoSuchService")));
}

TEST_F(ServicesControlTest, StartAndStopWithWaitUninstallAndStates)
{
    // The state numbers used in this test are 0 for not installed, 1 for stopped and 4 for
    // running.
    EXPECT_EQ(GetServiceState(kName), 0);
    EXPECT_FALSE(UninstallService(kName));
    EXPECT_FALSE(StopService(kName, true));
    EXPECT_FALSE(StartServiceByName(kName, true));

    const QString folder = m_dir.filePath(QStringLiteral("bin")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), folder + QStringLiteral("Tessavin")));
    ASSERT_TRUE(InstallService(kName, QStringLiteral("同步"), folder + QStringLiteral("Tessavin.exe serve")));
    EXPECT_EQ(GetServiceState(kName), 1);
    ASSERT_TRUE(StartServiceByName(kName, true));
    EXPECT_EQ(GetServiceState(kName), 4);
    const qint64 pid = platform::servicePid(kName);
    // With a wait the process has ended when the stop returns.
    ASSERT_TRUE(StopService(kName, true));
    EXPECT_FALSE(platform::processAlive(pid));
    EXPECT_EQ(GetServiceState(kName), 1);
    // A wait of 0 still succeeds when the state has been reached already.
    EXPECT_TRUE(WaitForServiceState(kName, 1, 0));
    EXPECT_FALSE(StopService(kName, true));

    ASSERT_TRUE(UninstallService(kName));
    EXPECT_EQ(GetServiceState(kName), 0);
    // Without a target to fill, the query only tells whether the service exists.
    EXPECT_FALSE(platform::queryService(kName, nullptr));

    // A program that ends at once: the start was accepted, the wait for
    // "running" fails.
    ASSERT_TRUE(InstallService(kName, QStringLiteral("同步"), folder + QStringLiteral("Tessavin.exe exit 1")));
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(kName, &e));
    ASSERT_TRUE(UninstallService(kName));
    // InstallService takes no ready socket, so the entry it made is read back, removed and
    // installed again with one. Nothing ever opens this socket, so the service cannot count as
    // running in the short time before its program exits.
    e.readySocket = m_dir.filePath(QStringLiteral("never.sock"));
    ASSERT_TRUE(platform::installService(e));
    EXPECT_FALSE(StartServiceByName(kName, true));
    // The failed start leaves the service installed and stopped, not removed.
    EXPECT_EQ(GetServiceState(kName), 1);
}

TEST(SplitServiceCommandLine, ProgramAndArguments)
{
    QTemporaryDir dir;
    // The blank lies inside a folder name, so the unquoted line could be cut after "My" as well as
    // after the real program.
    const QString spaced = dir.filePath(QStringLiteral("My Clinic/bin"));
    ASSERT_TRUE(QDir().mkpath(spaced));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), spaced + QStringLiteral("/Tessavin")));
    // A planted program at the shorter path is never taken.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), dir.filePath(QStringLiteral("My"))));

    // The cases cover a path with a blank, the same with an .exe that the file lacks, a quoted
    // path with a quoted argument, and a program that does not exist. In the last one no file can
    // guide the cut, so it falls at the first blank: "/no/such/prog -x y" gives the program and
    // the arguments -x and y.
    struct Case {
        QString line, program;
        QStringList args;
    } cases[] = {
        {spaced + QStringLiteral("/Tessavin -svc"), spaced + QStringLiteral("/Tessavin"), {QStringLiteral("-svc")}},
        {spaced + QStringLiteral("/Tessavin.exe -svc"), spaced + QStringLiteral("/Tessavin.exe"), {QStringLiteral("-svc")}},
        {QLatin1Char('"') + spaced + QStringLiteral("/Tessavin\" -svc \"a b\""), spaced + QStringLiteral("/Tessavin"),
         {QStringLiteral("-svc"), QStringLiteral("a b")}},
        {QStringLiteral("/no/such/prog -x y"), QStringLiteral("/no/such/prog"), {QStringLiteral("-x"), QStringLiteral("y")}},
    };
    for (const Case& c : cases) {
        QString program;
        QStringList args;
        platform::splitServiceCommandLine(c.line, &program, &args);
        EXPECT_EQ(program, c.program) << c.line.toStdString();
        EXPECT_EQ(args, c.args) << c.line.toStdString();
    }
}

TEST(Commfun, KillProcessByNameOfTheCallersOwnNameEndsTheCaller)
{
    // Under a name of its own: other runs of the test program stay alone.
    QTemporaryDir dir;
    const QString self = dir.filePath(QStringLiteral("killself%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), self));
    QProcess p;
    p.start(self, {QStringLiteral("killself")});
    ASSERT_TRUE(p.waitForFinished(10000));
    // Qt reports CrashExit for a process ended by a signal; returning from main with whatever code
    // would be NormalExit.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(p.readAllStandardOutput().contains("survived"));
}

TEST(Commfun, LocalIPsAreJoinedByOneComma)
{
    const QString ips = GetLocalIPs();
    EXPECT_FALSE(ips.endsWith(QLatin1Char(',')));
    EXPECT_FALSE(ips.startsWith(QLatin1Char(',')));
    EXPECT_FALSE(ips.contains(QStringLiteral(",,")));
    // Splitting an empty string gives one empty part, so the empty case is counted as 0 by hand.
    // Otherwise "a,b" gives 2, which must equal the number of addresses.
    EXPECT_EQ(ips.isEmpty() ? 0 : ips.split(QLatin1Char(',')).size(), platform::localIPv4Addresses().size());
    EXPECT_FALSE(ips.contains(QStringLiteral("127.0.0.1")));
}

TEST(Commfun, DeleteUpgradeTempAndShellFileOperation)
{
    QTemporaryDir dir;
    // RunConfig is shared with the other tests in this process, so its path is saved here and
    // restored at the end.
    const QString savedApp = RunConfig.appPath;
    RunConfig.appPath = dir.path() + QLatin1Char('/');

    // A missing folder counts as success, since there is nothing left to delete.
    EXPECT_TRUE(DeleteUpgradeTemp()) << "no update folder";

    const QString update = dir.filePath(QStringLiteral("update"));
    // The nested folder makes sure that the later removal goes through the whole tree.
    ASSERT_TRUE(QDir().mkpath(update + QStringLiteral("/sub")));
    QFile f(update + QStringLiteral("/Pellucor"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new updater");
    f.close();
    QFile old(dir.filePath(QStringLiteral("Pellucor")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // The delivered updater replaces the old one, then the folder goes.
    EXPECT_TRUE(ShellFileOperation(update + QStringLiteral("/Pellucor"), dir.filePath(QStringLiteral("Pellucor")), 1));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("new updater"));
    old.close();
    EXPECT_TRUE(DeleteUpgradeTemp());
    EXPECT_FALSE(QFileInfo::exists(update));

    // Operation 1 above put a file over an existing target; 2 deletes the source and needs no
    // target.
    EXPECT_TRUE(ShellFileOperation(dir.filePath(QStringLiteral("Pellucor")), QString(), 2));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Pellucor"))));
    EXPECT_FALSE(ShellFileOperation(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("x")), 1));
    // The source exists here, so the refusal comes from the operation number and not from a
    // missing file.
    EXPECT_FALSE(ShellFileOperation(dir.path(), dir.filePath(QStringLiteral("x")), 3));

    RunConfig.appPath = savedApp;
}
