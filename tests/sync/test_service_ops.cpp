// The service programs' process and service operations: capture of a long
// output, the wait for the database server, and where install and removal
// failures are reported.
#include "SyncTestEnv.h"

#include "Services.h"
#include "ServicesControl.h"
#include "TestEnv.h"
#include "TestDb.h"
#include "uDataVisit.h"
#include "uGlobalVar.h"
#include "uModalHost.h"
#include "uModalScript.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

#include <atomic>

using namespace synctest;

namespace {

// Tries the process, service and start-up helpers of the service programs on child processes,
// closed ports, temporary folders and, where a test asks for it, a MySQL server. Messages meant
// for the user are caught by a TModalScript and log lines are read back through synclogLines,
// which shows where a failure was reported. Tests that redirect the registry end the redirection
// themselves. Each LoadGlobalVar is followed by FinalizeGlobalVar and reinstallLogger, so that the
// next part logs to the test's own log again.
class ServiceOpsTest : public SyncTest {};

TEST_F(ServiceOpsTest, RunAndCaptureReturnsTenMegabytesOfOutput)
{
    const int size = 10 * 1024 * 1024; // 1 048 576 lines of ten bytes
    // Far more than a pipe holds: a caller that waited for the child's end before reading would
    // block for good. The last line goes to the error stream, so both streams must be captured.
    const QString out =
        RunAndCapture(QStringLiteral("/bin/sh -c \"yes 123456789 | head -c %1; echo fin >&2\"").arg(size));
    // The four extra characters are "fin" and its line feed. The size is a multiple of ten, so the
    // last line before them is whole.
    ASSERT_EQ(out.size(), size + 4);
    EXPECT_EQ(out.count(QStringLiteral("123456789\n")), size / 10);
    EXPECT_TRUE(out.endsWith(QStringLiteral("fin\n")));
    // A program that cannot be started throws instead of returning empty output, and so does an
    // empty command.
    EXPECT_THROW(RunAndCapture(QStringLiteral("/no/such/program --x")), EOSError);
    EXPECT_THROW(RunAndCapture(QString()), EOSError);
}

TEST_F(ServiceOpsTest, WaitForTheDatabaseEndsOnAStopRequestAndLogsRarely)
{
    QTcpServer s;
    // Port 0 lets the system pick a free port. Once it is closed again, connecting to it is
    // refused quickly instead of running into a timeout.
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close(); // nothing listens there
    TDbSettings dead{QStringLiteral("MySQL"), QStringLiteral("127.0.0.1"), QString::number(port),
                     QStringLiteral("x"), QStringLiteral("u"), QString()};
    QElapsedTimer t;
    t.start();
    // The stop request turns true after 700 ms; at 50 ms a try that makes about fourteen tries
    // before the wait gives up.
    EXPECT_FALSE(WaitForMySqlService(dead, [&] { return t.elapsed() > 700; }, 50, 60000));
    EXPECT_LT(t.elapsed(), 3000);
    int waiting = 0;
    for (const QString& l : synclogLines())
        waiting += l.contains(QStringLiteral("尚未接受连接")) ? 1 : 0;
    EXPECT_EQ(waiting, 1); // some fourteen tries, one line

    REQUIRE_MYSQL();
    const testenv::MySql my = testenv::mysql();
    // The database name stays empty: the wait asks for the server, not for a certain database.
    TDbSettings live{QStringLiteral("MySQL"), my.host, QString::number(my.port), QString(), my.user, my.password};
    // The stop request never comes here, so only a server that answers can end the wait with true.
    EXPECT_TRUE(WaitForMySqlService(live, [] { return false; }));
    EXPECT_GE(synclogLines().filter(QStringLiteral("CheckMysqlSvc end")).size(), 1);
}

TEST_F(ServiceOpsTest, RemovalFailuresGoToTheBoxInTheWindowAndToTheLogInTheService)
{
    QTemporaryDir dir;
    // Service entries go into a temporary folder, so the test neither sees nor changes those of
    // the machine.
    platform::setRegistryDir(dir.filePath(QStringLiteral("registry")));
    TModalScript host; // installed while it lives
    EXPECT_EQ(GetServiceState(QStringLiteral("NoSuchService")), 0);
    EXPECT_EQ(GetServiceStatusText(QStringLiteral("NoSuchService")), QStringLiteral("未安装"));
    EXPECT_FALSE(UninstallService(QStringLiteral("NoSuchService")));
    // This call ran on the test's main thread, which counts as the window's, so the failure is
    // shown in a box.
    EXPECT_EQ(host.MessageTexts().size(), 1);
    // Written by the worker and read here. It starts as true, so the false below must come from
    // the call.
    std::atomic<bool> result{true};
    QThread* worker = QThread::create([&] { result = UninstallService(QStringLiteral("NoSuchService")); });
    worker->start();
    // The result may be read and the thread object deleted only after the worker has ended.
    worker->wait();
    delete worker;
    EXPECT_FALSE(result);
    // Still one message: off the window's thread no box may open, since nobody could close it in a
    // service.
    EXPECT_EQ(host.MessageTexts().size(), 1);
    // Both failures are in the log, the one shown in a box as well.
    EXPECT_EQ(synclogLines().filter(QStringLiteral("ServicesControl.UninstallService error:")).size(), 2);
    platform::setRegistryDir(QString());
}

TEST_F(ServiceOpsTest, InstallWritesTheServicesDescriptionAndReportsFailuresWhereItRuns)
{
    QTemporaryDir dir;
    platform::setRegistryDir(dir.filePath(QStringLiteral("registry")));
    TModalScript host;
    const QString name = QStringLiteral("DeVuzuViroZavidivi");
    // The program path stands in quotes, with the switch after it, so a folder name with blanks
    // would not split it.
    const QString command = QStringLiteral("\"%1\" -svc").arg(dir.filePath(QStringLiteral("Tessavin")));
    // An empty program path: False at once, nothing written, nothing said.
    EXPECT_FALSE(InstallService(name, QStringLiteral("Qirun云医疗数据同步服务程序"), QStringLiteral("  ")));
    EXPECT_EQ(GetServiceState(name), 0);
    ASSERT_TRUE(InstallService(name, QStringLiteral("Qirun云医疗数据同步服务程序"), command));
    // State 1 is installed but stopped; installing does not start the service.
    EXPECT_EQ(GetServiceState(name), 1);
    EXPECT_EQ(GetServiceStatusText(name), QStringLiteral("停止"));
    // The description starts with the display name given to InstallService, followed by a fixed
    // sentence.
    const QString description =
        QStringLiteral("Qirun云医疗数据同步服务程序，如果禁用此服务，则Qirun云医疗的某些功能无法正常使用。");
    EXPECT_EQ(platform::readRegString(QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + name,
                                      QStringLiteral("Description")),
              description);
    EXPECT_TRUE(host.MessageTexts().isEmpty());
    // Installing again fails: in the window the box shows the reason, in the
    // service (no window thread) only the log has it.
    EXPECT_FALSE(InstallService(name, QStringLiteral("x"), command));
    EXPECT_EQ(host.MessageTexts(), QStringList{QStringLiteral("指定的服务已存在。")});
    std::atomic<bool> result{true};
    QThread* worker = QThread::create([&] { result = InstallService(name, QStringLiteral("x"), command); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(result);
    EXPECT_EQ(host.MessageTexts().size(), 1);
    // One line for each of the two failed attempts, from the window's thread and from the worker.
    EXPECT_EQ(synclogLines().filter(QStringLiteral("ServicesControl.InstallService error:指定的服务已存在。")).size(), 2);
    EXPECT_TRUE(UninstallService(name));
    EXPECT_EQ(GetServiceState(name), 0);
    platform::setRegistryDir(QString());
}

TEST_F(ServiceOpsTest, TheServiceOpensItsDatabaseFromConfigIniWithoutJournalOrBuiltInPassword)
{
    QTemporaryDir dir;
    // Truncates, so the second configuration replaces the first completely and no old key remains.
    const auto writeIni = [&](const QString& text) {
        QFile ini(dir.filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
    };
    TGlobalVarOptions options;
    options.programDir = dir.path();

    // No PassWord key: the password is empty, nothing built in.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    writeIni(QStringLiteral("[ConnSet]\nServer=127.0.0.1\nPort=%1\nUserName=root\n").arg(port));
    // Loading succeeds although nothing listens on the port, so a service can start before its
    // database does.
    ASSERT_TRUE(LoadGlobalVar(options));
    EXPECT_EQ(ConnSettings().PassWord, QString());
    EXPECT_EQ(DataVisit()->GetPassWord(), QString());
    EXPECT_EQ(DataVisit()->GetPoolName(), QStringLiteral("MySQL_Pooled"));
    FinalizeGlobalVar();
    reinstallLogger();

    // The configured server: display and work connections open, and a
    // journaled change writes no journal row.
    REQUIRE_MYSQL();
    testenv::ClinicDatabase db;
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    const testenv::MySql my = testenv::mysql();
    // The last three values are filled in by one arg call, so a percent sign in the name or
    // password is not taken for a placeholder.
    writeIni(QStringLiteral("[ConnSet]\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\nPassWord=%5\n")
                 .arg(my.host)
                 .arg(my.port)
                 .arg(db.name(), my.user, my.password));
    ASSERT_TRUE(LoadGlobalVar(options));
    EXPECT_EQ(DataVisit()->GetPoolName(), QStringLiteral("MySQL_Pooled"));
    EXPECT_TRUE(DataVisit()->CheckConnectionStatus());
    EXPECT_TRUE(DataVisit()->GetLongConnection().isOpen());
    EXPECT_TRUE(DataVisit()->GetFnConnection().isOpen());
    // Asks for a journal row in the same way as a clinic program does; the count of tb_data_sync
    // below has to stay 0 all the same.
    EXPECT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code) VALUES (?)"), true, true,
                                      {QStringLiteral("CI1")}),
              1);
    auto q = DataVisit()->OpenQuery(QStringLiteral("SELECT (SELECT COUNT(*) FROM tb_sys_param WHERE param_code='CI1'), "
                                                   "(SELECT COUNT(*) FROM tb_data_sync)"));
    ASSERT_TRUE(q && q->next());
    EXPECT_EQ(q->value(0).toInt(), 1);
    EXPECT_EQ(q->value(1).toInt(), 0);
    // The query belongs to a connection that FinalizeGlobalVar ends, so it has to go first.
    q.reset();
    FinalizeGlobalVar();
    reinstallLogger();
}

TEST_F(ServiceOpsTest, TheServicesStartLogsIntoSynclog)
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    QTemporaryDir dir;
    {
        // The inner block closes the file, so its text is on disk before LoadGlobalVar reads it.
        QFile ini(dir.filePath(QStringLiteral("Config.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ConnSet]\nServer=127.0.0.1\nPort=%1\n[PublicSet]\nLogLevel=100\n").arg(port).toUtf8());
    }
    TGlobalVarOptions options;
    options.programDir = dir.path();
    EXPECT_EQ(options.logFolder, QStringLiteral("Synclog"));
    ASSERT_TRUE(LoadGlobalVar(options));
    Logger()->Debug(QStringLiteral("probe-line-5a1"));
    // Ends the logger before its files are read, so the probe line is not still waiting to be
    // written.
    FinalizeGlobalVar();
    reinstallLogger();
    // <program folder>/Synclog/<yyyy-MM-dd>/<hh>.log
    QByteArray text;
    QStringList files;
    QDirIterator it(dir.filePath(QStringLiteral("Synclog")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Kept relative to the program folder, so the pattern below can check the whole path, such
        // as Synclog/2024-01-05/08.log.
        files << QDir(dir.path()).relativeFilePath(f);
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Synclog/\\d{4}-\\d{2}-\\d{2}/\\d{2}\\.log$")).match(f).hasMatch())
            << f.toStdString();
    EXPECT_TRUE(text.contains("[DEBUG] probe-line-5a1"));
    // The service logs only into its own folder; one named log must not appear beside it.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("log"))).exists());
}

} // namespace
