// Halvora's start-up as processes: one instance, the update check, the
// updater, and the replacement of a delivered updater.
#include "PlatformSim.h"
#include "TestDb.h"
#include "uHalvoraStart.h"
#include "uRunConfigEntity.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns void because ASSERT_TRUE needs a void function. A failed open leaves just this helper
// and marks the test as failed, but the calling test runs on. Missing parent folders are made
// first, so a test can write "update/Pellucor" straight into an empty program folder.
void WriteFile(const QString& path, const QByteArray& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // The shell scripts that stand for the updater need the execute bit, otherwise the program
    // could not start them. The bit is added to the rights the file already has.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A missing file and an empty one both give an empty string. The event helpers rely on this,
// because they may read before the probe has written its file.
QString ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One installation: a program folder with Config.ini on a fresh clinic
// database, a runtime folder of its own for the single-instance marks.
class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDatabase>();
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        // The address is a loopback one, so a start that asks the platform stays on this machine.
        // The test with the simulator replaces this row before its first start.
        ASSERT_TRUE(db->runScript(QStringLiteral(
            "INSERT INTO tb_sys_param (param_code, param_name, param_value) "
            "VALUES ('Platform_Server', 'Platform_Server', 'http://127.0.0.1:9');\n")));
        const testenv::MySql my = testenv::mysql();
        // Server and port go in one after the other, the last three values in a single arg call.
        // That call replaces its markers in one pass, so a password containing text such as "%3"
        // is not taken for another marker.
        WriteFile(dir.filePath(QStringLiteral("Config.ini")),
                  QStringLiteral("[ConnSet]\nDBType=MySQL\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\nPassWord=%5\n"
                                 "[PublicSet]\nLogLevel=100\n")
                      .arg(my.host)
                      .arg(my.port)
                      .arg(db->name(), my.user, my.password)
                      .toUtf8());
        QDir().mkpath(runtime.path());
    }

    // Starts the probe with the given name (its event file) and environment.
    std::unique_ptr<QProcess> Start(const QString& name, const QStringList& args, const QStringList& env)
    {
        // The test owns the process. If an ASSERT leaves the test early, the QProcess destructor
        // kills a probe that is still running.
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With a runtime folder of its own, a start meets the marks of this test's processes and
        // not those of another Halvora run by the same user.
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        e.insert(QStringLiteral("PROBE_DIR"), dir.path());
        e.insert(QStringLiteral("PROBE_EVENTS"), Events(name));
        // Split at the first '=' only: "PROBE_SIGNIN=window" gives the name PROBE_SIGNIN and the
        // value window, and a value may contain further '=' signs. These entries go in last, so a
        // test can override the settings above.
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(e);
        // The current folder differs from the program folder on purpose. The tests put the updater
        // to be run here and the delivered one under "update" in the program folder, so the two
        // cannot be confused.
        p->setWorkingDirectory(work.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(HALVORA_PROBE), args);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The process object is returned even when the start failed.
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Processes of one test need different names, since two starts with the same name would share
    // one event file.
    QString Events(const QString& name) const { return work.filePath(name + QStringLiteral(".events")); }
    // SkipEmptyParts drops the empty piece after the last line break. Before the probe has written
    // something the list is empty.
    QStringList EventLines(const QString& name) const
    {
        return ReadFile(Events(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Reads the whole event file again about every 50 ms until a line begins with the prefix, and
    // gives false once the time is up. The match is on the beginning of the line, so "2028" also
    // finds "2028 0 1".
    bool WaitForEvent(const QString& name, const QString& prefix, int ms = 20000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const QString& l : EventLines(name))
                if (l.startsWith(prefix))
                    return true;
            QTest::qWait(50);
        }
        return false;
    }
    // Looks once, without waiting. A false answer proves something only after the process has
    // ended, so the tests call Finish before they check that an event is missing.
    bool HasEvent(const QString& name, const QString& prefix) const
    {
        for (const QString& l : EventLines(name))
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    // Every log line the processes of this installation wrote.
    QString Log() const
    {
        // QDirIterator promises no order of files, so the joined text may mix the processes' logs.
        // Tests should count or search for lines in it and not rely on their sequence.
        QString all;
        QDirIterator it(dir.filePath(QStringLiteral("log")), {QStringLiteral("*.log")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all += ReadFile(it.next());
        return all;
    }
    // Call it once per process: waitForFinished also gives false for a process already known to
    // have ended, and that would be reported as a hang. The exit code is not looked at.
    static void Finish(QProcess& p)
    {
        if (!p.waitForFinished(20000)) {
            // Killing the hung probe keeps it from outliving the test and holding its
            // single-instance mark. ADD_FAILURE does not stop the test, so the checks after Finish
            // still run and show how far the probe came.
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the probe did not end";
        }
    }

    // Empty until SetUp fills it, which lets a failed creation be reported with ASSERT. GoogleTest
    // builds a new fixture object for each test, so database and folders are not shared between
    // tests.
    std::unique_ptr<testenv::ClinicDatabase> db;
    QTemporaryDir dir;      // program folder
    QTemporaryDir work;     // current folder and event files
    QTemporaryDir runtime;  // single-instance marks
};

} // namespace

TEST_F(StartupFixture, SecondStartRestoresTheSignInWindowAndEnds)
{
    auto first = Start(QStringLiteral("first"), {}, {QStringLiteral("PROBE_SIGNIN=window")});
    // The second start must come after this event; earlier there might be no window to restore
    // yet.
    ASSERT_TRUE(WaitForEvent(QStringLiteral("first"), QStringLiteral("login-shown")));
    auto second = Start(QStringLiteral("second"), {}, {QStringLiteral("PROBE_SIGNIN=window")});
    Finish(*second);
    EXPECT_FALSE(HasEvent(QStringLiteral("second"), QStringLiteral("checked")));
    EXPECT_FALSE(HasEvent(QStringLiteral("second"), QStringLiteral("signin-called")));
    // The end of the second process does not prove that the first has already handled its message,
    // so this waits instead of looking once.
    ASSERT_TRUE(WaitForEvent(QStringLiteral("first"), QStringLiteral("2028")));
    EXPECT_TRUE(HasEvent(QStringLiteral("first"), QStringLiteral("2028 0 1")));
    Finish(*first); // nobody signed in: the first ends too
    const QString log = Log();
    // With the debug log on, each start names the first process of its program file.
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("进程ID=[1-9]"))), 2) << log.toStdString();
    // These log texts say that the program is already running, that the main window handle is 0
    // because nobody has signed in, and that a window is being activated.
    EXPECT_TRUE(log.contains(QStringLiteral("程序已在运行中")));
    EXPECT_TRUE(log.contains(QStringLiteral("MAIN窗口句柄=0")));
    EXPECT_TRUE(log.contains(QStringLiteral("激活窗口，句柄=")));
}

TEST_F(StartupFixture, SecondStartRestoresTheMainWindowAndEnds)
{
    // The sign-in succeeds here, so the first process goes on to its main window and the second
    // must find that one instead of the sign-in window.
    auto first = Start(QStringLiteral("first"), {QStringLiteral("no-update")}, {QStringLiteral("PROBE_SIGNIN=ok")});
    ASSERT_TRUE(WaitForEvent(QStringLiteral("first"), QStringLiteral("main")));
    auto second = Start(QStringLiteral("second"), {}, {QStringLiteral("PROBE_SIGNIN=ok")});
    Finish(*second);
    EXPECT_FALSE(HasEvent(QStringLiteral("second"), QStringLiteral("signin-called")));
    QElapsedTimer t;
    t.start();
    // Polls the log, since the line may be written after the second process has ended. The loop
    // also stops after 10 seconds, so the check is repeated below to tell success from a timeout.
    while (!Log().contains(QStringLiteral("MSG=USER_ACTIVE_MAIN_FROM")) && t.elapsed() < 10000)
        QTest::qWait(50);
    EXPECT_TRUE(Log().contains(QStringLiteral("MSG=USER_ACTIVE_MAIN_FROM")));
    // The first process keeps running with its main window open until this file appears in the
    // program folder. Without it Finish would wait its 20 seconds and kill the probe.
    WriteFile(dir.filePath(QStringLiteral("quit")), "");
    Finish(*first);
    EXPECT_TRUE(HasEvent(QStringLiteral("first"), QStringLiteral("end")));
}

TEST_F(StartupFixture, UpdateCheckFollowsTheFirstParameter)
{
    struct Case {
        QStringList args;
        bool checked;
    };
    // The check is skipped just for the exact text "no-update" in first place. Capital letters do
    // not count, and neither does the same text as second parameter.
    const Case cases[] = {
        {{}, true},
        {{QStringLiteral("no-update")}, false},
        {{QStringLiteral("NO-UPDATE")}, true},
        {{QStringLiteral("other"), QStringLiteral("no-update")}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The names run0 to run3 keep the event files apart. The name is also the content of the
        // delivered updater, so the comparison below proves that this round's delivery was copied
        // and not an earlier one.
        const QString name = QStringLiteral("run%1").arg(n++);
        // A delivered updater replaces the old one at every start.
        WriteFile(dir.filePath(QStringLiteral("Pellucor")), "old");
        WriteFile(dir.filePath(QStringLiteral("update/Pellucor")), name.toUtf8());
        // Equal versions let the check run and the start still go on to the sign-in. A newer
        // server version would end the program before that.
        auto p = Start(name, c.args, {QStringLiteral("PROBE_SERVER_VER=101102103104"),
                                      QStringLiteral("PROBE_LOCAL_VER=101102103104")});
        Finish(*p);
        EXPECT_EQ(HasEvent(name, QStringLiteral("checked")), c.checked) << c.args.join(' ').toStdString();
        EXPECT_TRUE(HasEvent(name, QStringLiteral("signin-called")));
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("Pellucor"))), name);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("update"))));
    }
}

TEST_F(StartupFixture, NewerVersionRunsTheUpdaterAndEnds)
{
    const QString marker = work.filePath(QStringLiteral("updater-ran"));
    // The script lies in the current folder, from where the program starts it. It sleeps 0.3
    // seconds before it writes the marker, so a program that ended without waiting would be gone
    // before the file exists.
    WriteFile(work.filePath(QStringLiteral("Pellucor")),
              QStringLiteral("#!/bin/sh\nsleep 0.3\necho ran > '%1'\n").arg(marker).toUtf8(), true);
    WriteFile(dir.filePath(QStringLiteral("update/Pellucor")), "new");
    // The server's number 101103100100 is greater than the local 101102100100, which makes the
    // update due. The sign-in is set to succeed, so its absence below comes from the update alone.
    auto p = Start(QStringLiteral("newer"), {}, {QStringLiteral("PROBE_SERVER_VER=101103100100"),
                                                  QStringLiteral("PROBE_LOCAL_VER=101102100100"),
                                                  QStringLiteral("PROBE_SIGNIN=ok")});
    Finish(*p);
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the updater was not waited for";
    EXPECT_TRUE(HasEvent(QStringLiteral("newer"), QStringLiteral("checked")));
    EXPECT_FALSE(HasEvent(QStringLiteral("newer"), QStringLiteral("signin-called")));
    // No later step ran: the delivered updater is still waiting.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("update/Pellucor"))));

    // Without an updater to start the program ends all the same.
    QFile::remove(work.filePath(QStringLiteral("Pellucor")));
    // The server version is still the newer one. The program must not fall back to the sign-in
    // with outdated files just because the updater is missing.
    auto q = Start(QStringLiteral("missing"), {}, {QStringLiteral("PROBE_SERVER_VER=101103100100"),
                                                    QStringLiteral("PROBE_LOCAL_VER=101102100100")});
    Finish(*q);
    // The marker is not checked here, since it is left over from the first run.
    EXPECT_FALSE(HasEvent(QStringLiteral("missing"), QStringLiteral("signin-called")));
}

TEST_F(StartupFixture, AnUnfinishedUpdateRunsTheUpdaterFirstAndEnds)
{
    // The marker of an update the updater could not finish, with "no-update"
    // too: the updater runs (it puts the old files back) and this start ends.
    const QString ran = work.filePath(QStringLiteral("updater-ran"));
    WriteFile(work.filePath(QStringLiteral("Pellucor")),
              QStringLiteral("#!/bin/sh\nsleep 0.3\necho ran > '%1'\n").arg(ran).toUtf8(), true);
    WriteFile(dir.filePath(QStringLiteral("update-backup/UNFINISHED")), "pellucor-journal 1\n");
    WriteFile(dir.filePath(QStringLiteral("update/Pellucor")), "new");
    // "no-update" alone would lead straight to the sign-in, so the missing sign-in below shows
    // that the unfinished update is looked at regardless of this parameter.
    auto p = Start(QStringLiteral("unfinished"), {QStringLiteral("no-update")}, {QStringLiteral("PROBE_SIGNIN=ok")});
    Finish(*p);
    EXPECT_TRUE(QFileInfo::exists(ran)) << "the updater was not waited for";
    EXPECT_FALSE(HasEvent(QStringLiteral("unfinished"), QStringLiteral("signin-called")));
    // Nothing the undo needs is removed: the backup and the delivery stay.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("update-backup/UNFINISHED"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("update/Pellucor"))));
    // The log says that the last upgrade was not finished.
    EXPECT_TRUE(Log().contains(QStringLiteral("上次升级未完成"))) << Log().toStdString();

    // Without the marker the start goes on as always.
    QFile::remove(ran);
    // Just the marker file goes, while the folder "update-backup" stays. The next start therefore
    // shows that the file decides and not the folder.
    QFile::remove(dir.filePath(QStringLiteral("update-backup/UNFINISHED")));
    // The updater script is still in the current folder, so the missing file below means it was
    // not started, not that it could not be found.
    auto q = Start(QStringLiteral("finished"), {QStringLiteral("no-update")}, {});
    Finish(*q);
    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_TRUE(HasEvent(QStringLiteral("finished"), QStringLiteral("signin-called")));
}

TEST_F(StartupFixture, PlatformsNewerReleaseRunsTheUpdater)
{
    TPlatformSim sim;
    QString error;
    // A simulator that cannot start skips the test, because that says nothing about the program.
    if (!sim.start({}, &error))
        GTEST_SKIP() << error.toStdString();
    // Must happen before the probe starts, since the program takes the platform's address from
    // this row.
    ASSERT_TRUE(db->runScript(QStringLiteral("UPDATE tb_sys_param SET param_value = '%1' "
                                             "WHERE param_code = 'Platform_Server';\n").arg(sim.url())));
    const QString marker = work.filePath(QStringLiteral("updater-ran"));
    WriteFile(work.filePath(QStringLiteral("Pellucor")),
              QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(marker).toUtf8(), true);
    // The simulator offers 1.3; the installed program is 1.2.
    WriteFile(dir.filePath(QStringLiteral("Halvora")), "\n<<clinic-file-version:1.2.0.0>>\n");
    // No version numbers are passed in, so the server side comes from the simulator and the local
    // side from the mark in the Halvora file written above.
    auto p = Start(QStringLiteral("older"), {}, {QStringLiteral("PROBE_VERSION=platform")});
    Finish(*p);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(HasEvent(QStringLiteral("older"), QStringLiteral("signin-called")));
    // One start asks the platform exactly once. The count is taken before the second start, which
    // would add its own request.
    EXPECT_EQ(sim.requests(QStringLiteral("/sys/version/queryLastVersionByClientCode")).size(), 1);

    // The same version: no updater, the sign-in follows.
    QFile::remove(marker);
    WriteFile(dir.filePath(QStringLiteral("Halvora")), "\n<<clinic-file-version:1.3.0.0>>\n");
    auto q = Start(QStringLiteral("same"), {}, {QStringLiteral("PROBE_VERSION=platform")});
    Finish(*q);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(HasEvent(QStringLiteral("same"), QStringLiteral("signin-called")));
}

// Calls ReplaceUpdater in the test process itself, so neither the probe nor a database is needed.
// RunConfig is shared by the whole process, so appPath is set here and cleared again at the end
// for the tests that follow.
TEST(ReplaceUpdater, CopiesTheDeliveryAndRemovesTheFolder)
{
    QTemporaryDir dir;
    RunConfig.appPath = dir.path() + QLatin1Char('/');
    // No folder: nothing happens.
    WriteFile(dir.filePath(QStringLiteral("Pellucor")), "old");
    ReplaceUpdater(dir.path());
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("Pellucor"))), QStringLiteral("old"));

    // A delivery with the Windows name.
    WriteFile(dir.filePath(QStringLiteral("update/Pellucor.exe")), "new");
    // A second file in the delivery shows that the whole folder is removed, not just the updater
    // taken from it.
    WriteFile(dir.filePath(QStringLiteral("update/other.dll")), "x");
    ReplaceUpdater(dir.path());
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("Pellucor.exe"))), QStringLiteral("new"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("update"))));

    // A copy that fails keeps the delivery.
    WriteFile(dir.filePath(QStringLiteral("update/Pellucor")), "newer");
    // The old updater has to go first, because a folder cannot be created under the name of an
    // existing file. The folder made next is not empty, so a plain remove cannot clear it out of
    // the way either.
    QFile::remove(dir.filePath(QStringLiteral("Pellucor")));
    QDir().mkpath(dir.filePath(QStringLiteral("Pellucor/Pellucor"))); // the copy cannot land
    ReplaceUpdater(dir.path());
    // The delivery is the sole copy of the new updater at this point. Removing it after a failed
    // copy would lose it.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("update/Pellucor"))));
    RunConfig.appPath.clear();
}
