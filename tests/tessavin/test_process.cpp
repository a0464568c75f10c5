// Tessavin as a process: its forms by switch, the single-instance lock, the
// silent end without Config.ini, the cycle of an empty institution, and how
// fast and where a stop ends the service.
#include "TessavinEnv.h"

#include "ServicesControl.h"
#include "Services.h"
#include "uModalScript.h"
#include "uTessavinStart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <csignal>

using namespace tsvtest;
using tessavin::TRunForm;

namespace {

// kService is constant-initialised, so it is set before this string is built even though it lives
// in another source file.
const QString kName = QString::fromLatin1(kService);

// Counts lines that contain the fragment, case-sensitively, over everything logged since the last
// clearSynclog(). A shorter fragment matches more: "DataSync线程" also counts the "ok" and "结束！"
// lines.
int Lines(const QString& fragment)
{
    return int(synclog().filter(fragment).size());
}

TEST(TessavinSwitches, AWordAfterADashOrASlashInAnyLetterCaseChoosesTheForm)
{
    // Exactly one dash or slash is accepted and the whole word must match: "svc", "--svc" and
    // "-svcx" all fall back to the window. The last case shows that an unknown switch is passed
    // over and the search goes on to the next argument.
    const struct {
        QStringList args;
        TRunForm form;
    } cases[] = {
        {{"-svc"}, TRunForm::Service},          {{"/SVC"}, TRunForm::Service},
        {{"-Svc"}, TRunForm::Service},          {{"-Install"}, TRunForm::Install},
        {{"/install"}, TRunForm::Install},      {{"/uninstall"}, TRunForm::Uninstall},
        {{"-UNINSTALL"}, TRunForm::Uninstall},  {{}, TRunForm::Window},
        {{"svc"}, TRunForm::Window},            {{"--svc"}, TRunForm::Window},
        {{"-svcx"}, TRunForm::Window},          {{"-x", "/install"}, TRunForm::Install},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(tessavin::ParseRunForm(c.args)), int(c.form)) << c.args.join(' ').toStdString();
}

TEST(TessavinRefusals, TheWindowShowsTheHouseBoxTheServiceFormsOnlyLog)
{
    TModalScript script;
    testenv::CaptureLogger log;
    tessavin::ReportStartRefusal(TRunForm::Window, QStringLiteral("程序或服务已经运行！"), QStringLiteral("运行提示"));
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_EQ(script.Messages.first().Msg, QStringLiteral("程序或服务已经运行！"));
    EXPECT_EQ(script.Messages.first().Caption, QStringLiteral("运行提示"));
    // Three forms give three error lines and no further box, so the box count stays at the 1 from
    // the window call. That call used another text, so it cannot add to the lines counted here.
    for (const TRunForm form : {TRunForm::Service, TRunForm::Install, TRunForm::Uninstall})
        tessavin::ReportStartRefusal(form, QStringLiteral("连接服务器时发生错误，请检查网络设置！"),
                                     QStringLiteral("操作提示"));
    EXPECT_EQ(script.Messages.size(), 1) << "no box without a window";
    EXPECT_EQ(log.lines(LOG_ERROR).filter(QStringLiteral("连接服务器时发生错误")).size(), 3);
}

class ProcessTest : public TessavinTest {};

TEST_F(ProcessTest, EachSwitchRunsItsFormAndUninstallOnlyLogs)
{
    controlRow(QStringLiteral("1"), 30);
    // "-Install": the worker starts, the entry is written, the process ends.
    auto install = startProgram({QStringLiteral("-Install")});
    ASSERT_TRUE(install->waitForFinished(30000));
    EXPECT_EQ(install->exitCode(), 0) << install->readAll().toStdString();
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(kName, &e));
    // The path is quoted so that a space in it would not split the command line; the entry's
    // program and arguments are checked below as the two parts of this string.
    const QString image = QLatin1Char('"') + program() + QStringLiteral("\" -svc");
    EXPECT_EQ(e.commandLine, image);
    EXPECT_EQ(e.program, program());
    EXPECT_EQ(e.arguments, QStringList{QStringLiteral("-svc")});
    EXPECT_EQ(e.displayName, QStringLiteral("Qirun健康-智慧云诊所数据同步服务程序"));
    EXPECT_EQ(e.description,
              QStringLiteral("Qirun云医疗数据同步服务程序，如果禁用此服务，则Qirun云医疗的某些功能无法正常使用。"));
    EXPECT_EQ(e.startType, platform::SERVICE_AUTO_START);

    // "/uninstall": a log line, and the entry stays.
    auto uninstall = startProgram({QStringLiteral("/uninstall")});
    ASSERT_TRUE(uninstall->waitForFinished(30000));
    EXPECT_EQ(uninstall->exitCode(), 0);
    // The switch was given with a slash, yet the logged word carries a dash.
    EXPECT_EQ(Lines(QStringLiteral("-uninstall")), 1);
    // Stopped rather than not installed: the entry survived, and "-Install" had only written it
    // without starting the service.
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_STOPPED);

    // "/SVC" runs the service form until it is told to stop.
    clearSynclog();
    // The log was cleared first because the worker of the "-Install" run may have written the same
    // line, which would end the wait below too early.
    auto svc = startProgram({QStringLiteral("/SVC")});
    ASSERT_TRUE(waitFor([] { return Lines(QStringLiteral("DataSync线程 ok")) >= 1; }, 30000))
        << synclog().join('\n').toStdString();
    EXPECT_EQ(svc->state(), QProcess::Running);
    ::kill(pid_t(svc->processId()), SIGTERM);
    // This process has to be gone before the entry is started below, since a second service
    // instance is refused while the first holds the lock.
    ASSERT_TRUE(svc->waitForFinished(3000));
    // A process that died of the signal itself would report CrashExit; NormalExit shows that
    // SIGTERM was handled and the program returned by itself.
    EXPECT_EQ(svc->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(svc->exitCode(), 0);

    // The entry starts "-svc" through the layer.
    ASSERT_TRUE(StartServiceByName(kName, true));
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_RUNNING);
    ASSERT_TRUE(platform::stopService(kName, 10000));

    // No switch: the window (offscreen here) stays until it is closed.
    auto window = startProgram({});
    // False means the window was still open after 1.5 seconds. It is then killed outright, so its
    // exit code says nothing and is not checked.
    EXPECT_FALSE(window->waitForFinished(1500)) << window->readAll().toStdString();
    window->kill();
    window->waitForFinished(3000);
}

TEST_F(ProcessTest, ASecondInstanceIsRefusedAndTheLockIsOwnerOnly)
{
    controlRow(QStringLiteral("1"), 30);
    auto first = startProgram({QStringLiteral("-svc")});
    // Waiting for the first instance's log line settles which of the two owns the lock; started
    // back to back, either could win.
    ASSERT_TRUE(waitFor([] { return Lines(QStringLiteral("DataSync线程")) >= 1; }, 30000));
    auto second = startProgram({QStringLiteral("-svc")});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), int(tessavin::ExitAlreadyRunning));
    const QStringList refused = synclog().filter(QStringLiteral("程序或服务已经运行！"));
    // Both processes write to the same Synclog, so one match in total means that only the second
    // was refused.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains(QStringLiteral("ERROR"))) << refused.first().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // The lock file: owner-only, in an owner-only folder.
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/clinic");
    const QStringList locks = QDir(dir).entryList({QStringLiteral("service_Global_Services_*.lock")});
    ASSERT_EQ(locks.size(), 1) << QDir(dir).entryList().join(' ').toStdString();
    // The mask holds all six group and other bits. Mode 0600 leaves nothing after the "&" and
    // passes; 0644 would leave ReadGroup and ReadOther and fail.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(dir + QLatin1Char('/') + locks.first()) & others);
    EXPECT_FALSE(QFile::permissions(dir) & others);

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(3000));
    // Its lock went with it.
    auto third = startProgram({QStringLiteral("-svc")});
    // Still running after 1.5 seconds means that it got the lock; a refused instance would have
    // ended by itself, as the second did.
    EXPECT_FALSE(third->waitForFinished(1500));
    ::kill(pid_t(third->processId()), SIGTERM);
    EXPECT_TRUE(third->waitForFinished(3000));
}

TEST_F(ProcessTest, WithoutConfigIniTheProgramEndsSilently)
{
    removeConfigIni();
    for (const QStringList& args : {QStringList{QStringLiteral("-svc")}, QStringList{QStringLiteral("-install")},
                                    QStringList{}}) {
        auto p = startProgram(args);
        ASSERT_TRUE(p->waitForFinished(10000)) << args.join(' ').toStdString();
        EXPECT_EQ(p->exitCode(), 0);
        // The channels are merged, so this covers error output as well.
        EXPECT_TRUE(p->readAll().trimmed().isEmpty());
    }
    // SetUp removed the folder, so its absence shows that none of the three runs logged anything;
    // the next check shows that "-install" wrote no entry either.
    EXPECT_FALSE(QFileInfo::exists(programDir() + QStringLiteral("Synclog")));
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_NOT_INSTALLED);
}

TEST_F(ProcessTest, AnUnreachableDatabaseEndsTheServiceWithItsStatusAndALogLine)
{
    // Only the database name is wrong; server, port and login stay those of the working setup, so
    // the failure comes from opening the database.
    writeConfigIni(QStringLiteral("no_such_clinic_db"));
    auto p = startProgram({QStringLiteral("-svc")});
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), int(tessavin::ExitNoDatabase));
    EXPECT_EQ(synclog().filter(QStringLiteral("连接服务器时发生错误，请检查网络设置！")).size(), 1);
}

TEST_F(ProcessTest, AnEmptyInstitutionIsLookedAtEveryCycleAndNeverRun)
{
    // The empty institution is the point of this test; the interval of 0 and the shortened minute
    // below let five cycles fit into the 20-second wait.
    controlRow(QStringLiteral("1"), 0, QString());
    ASSERT_TRUE(sim().clearRequests());
    auto p = startProgram({QStringLiteral("-svc")}, {QStringLiteral("CLINIC_SYNC_MINUTE_MS=200")});
    ASSERT_TRUE(waitFor([] { return Lines(QStringLiteral("DataSync线程 结束！")) >= 5; }, 20000));
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(3000));
    // The end line appears at every cycle, the start line only when an institution is really run.
    // The two differ in one word, so the fragments must be spelled out in full.
    EXPECT_EQ(Lines(QStringLiteral("DataSync线程 开始！")), 0);
    EXPECT_EQ(sim().requests(QStringLiteral("/diagnosisSync/pullSqlData")).size(), 0);
    EXPECT_EQ(sim().requests(QStringLiteral("/diagnosisSync/pushSqlData")).size(), 0);
}

// The service as Halvora starts it: the entry "Tessavin.exe -svc" of the
// program folder, through the layer.
class ServiceStopTest : public TessavinTest {
protected:
    void Install()
    {
        // The copied file is called Tessavin without ".exe", so the layer has to map the entry's
        // name to it. A failed assertion leaves only this helper, and the test continues.
        ASSERT_TRUE(InstallService(kName, QStringLiteral("Qirun智慧云医疗数据同步服务程序"),
                                   programDir() + QStringLiteral("Tessavin.exe -svc")));
        ASSERT_TRUE(StartServiceByName(kName, true));
    }
    int Delivered()
    {
        // journalRows() writes status 1, and a delivered row is marked 2. A failed query gives -1,
        // which never satisfies a wait for 30 rows.
        return count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status=2"));
    }
    // The layer's stop, waiting up to 10 s before it would kill; the time it took.
    qint64 Stop()
    {
        QElapsedTimer t;
        t.start();
        // The 10-second limit lies well above the 3 seconds the tests allow, so a service that had
        // to be killed fails their time check. EXPECT is used because ASSERT cannot return from a
        // function with a result.
        EXPECT_TRUE(platform::stopService(kName, 10000));
        const qint64 ms = t.elapsed();
        EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_STOPPED);
        return ms;
    }
};

TEST_F(ServiceStopTest, AStopDuringAThirtyMinuteSleepEndsTheServiceWithinThreeSeconds)
{
    controlRow(QStringLiteral("1"), 30);
    Install();
    // The end line closes the first cycle; the short pause after it gives the worker time to reach
    // its sleep.
    ASSERT_TRUE(waitFor([] { return Lines(QStringLiteral("DataSync线程 结束！")) >= 1; }, 30000))
        << synclog().join('\n').toStdString();
    QThread::msleep(300); // asleep now, for 30 minutes
    EXPECT_LT(Stop(), 3000);
    // Still one end line: the stop broke off the sleep without another cycle being run.
    EXPECT_EQ(Lines(QStringLiteral("DataSync线程 结束！")), 1);
}

TEST_F(ServiceStopTest, AStopInThePushEndsAtThePageBoundaryAndTheRestartSendsTheRestOnce)
{
    // 90 rows make three pages of 30.
    journalRows(90);
    controlRow(QStringLiteral("1"), 30);
    // Holding back each answer by 700 ms stretches the push to more than two seconds, which leaves
    // time to stop between the first and the last page.
    ASSERT_TRUE(sim().setSwitch(QStringLiteral("/diagnosisSync/pushSqlData"), {{"delayMs", 700}}));
    ASSERT_TRUE(sim().clearRequests());
    Install();
    ASSERT_TRUE(waitFor([this] { return Delivered() >= 30; }, 30000)) << synclog().join('\n').toStdString();
    EXPECT_LT(Stop(), 3000);
    const int delivered = Delivered();
    // A page already under way when the stop arrives is finished, so one or two pages may be done.
    // 90 would mean that the stop did not cut the push short.
    EXPECT_TRUE(delivered == 30 || delivered == 60) << delivered;
    // Every page sent was answered and marked; none was half done.
    EXPECT_EQ(pushRequests(30), delivered / 30);
    EXPECT_EQ(count(localDb(), QStringLiteral("SELECT cfg_sync_progress FROM tb_data_sync_config")) < 100, true);

    ASSERT_TRUE(sim().clearSwitch(QStringLiteral("/diagnosisSync/pushSqlData")));
    ASSERT_TRUE(StartServiceByName(kName, true));
    ASSERT_TRUE(waitFor([this] {
        return count(localDb(), QStringLiteral("SELECT cfg_sync_progress FROM tb_data_sync_config")) == 100;
    }, 30000)) << synclog().join('\n').toStdString();
    EXPECT_EQ(Delivered(), 90);
    // The recorded requests were not cleared at the restart, so this counts both runs: 1 + 2 pages
    // after a stop at 30, 2 + 1 after a stop at 60.
    EXPECT_EQ(pushRequests(30), 3) << "each page went once";
    // The ids 5000 to 5089 are those journalRows(90) gave its statements, so 90 rows here mean
    // that each statement also took effect in the store.
    EXPECT_EQ(storeColumn(QStringLiteral("SELECT COUNT(*) FROM tb_sys_param WHERE param_id BETWEEN 5000 AND 5089")),
              QStringList{QStringLiteral("90")});
}

} // namespace
