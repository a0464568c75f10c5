// Pellucor against the platform simulator, the scratch database and a
// stand-in Halvora in a temporary program folder: the window in this
// process (offscreen), and the program itself for its single instance and
// the undo of an update that was killed half-way.
#include "PlatformSim.h"
#include "Processes.h"
#include "ReleaseFixture.h"
#include "Services.h"
#include "TestDb.h"
#include "uFoundationVariant.h"
#include "uGlobalVar.h"
#include "uModalScript.h"
#include "uReleaseInstall.h"
#include "uThreadDownLoad.h"
#include "ufrmAutoUpdate.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace updtest;

namespace {

// The texts with which a run ends.
bool EndText(const QString& text)
{
    return text == QString::fromUtf8(TThreadDownLoad::FinishedText)
        || text == QString::fromUtf8(TThreadDownLoad::VerifyFailedText)
        || text == QString::fromUtf8(TThreadDownLoad::DownloadFailedText)
        || text == QString::fromUtf8(TThreadDownLoad::UndoneText)
        || text == QString::fromUtf8(TThreadDownLoad::UndoFailedText);
}

// Polls cond about every 20 ms until it holds or ms milliseconds have passed, and returns whether
// it held. QTest::qWait runs the event loop in between, so the window's signals, timers and queued
// calls are handled while a test waits. cond is tried before the time is looked at, so a condition
// that already holds succeeds at once.
bool WaitFor(const std::function<bool()>& cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// How the simulator offers the release.
struct Offer {
    QByteArray signingKey;   // empty: m_key
    bool unsigned_ = false;
    int forced = 0;
    bool chunked = false;
    // The name announced in the version data. The download address stays /files/r.zip whatever is
    // set here, so a bad name is tested with a package that can still be fetched.
    QString fileName = "r.zip";
    QByteArray servedInstead; // the package served differs from the one described
};

// Fixture that gives each test its own simulator, scratch database, program folder and key pairs.
// A test calls offer() to publish a release, form() to get the window on the program folder and
// update() to run an installation, then compares programFiles(), releaseRows(), started() and
// log() with what it expects.
class AutoUpdate : public ::testing::Test {
protected:
    // The order matters: the simulator must run before its address can go into tb_sys_param, and
    // the scratch database must exist before its name can go into Config.ini. A failed ASSERT ends
    // SetUp and skips the test body, but TearDown still runs, possibly with m_dir empty and m_db
    // null.
    void SetUp() override
    {
        REQUIRE_MYSQL();
        QString error;
        ASSERT_TRUE(m_sim.start({}, &error)) << error.toStdString();
        m_db = std::make_unique<testenv::ScratchDatabase>();
        ASSERT_TRUE(m_db->runScript("CREATE TABLE tb_sys_param (param_id INT AUTO_INCREMENT PRIMARY KEY, "
                                    "param_code VARCHAR(64), param_value VARCHAR(512));\n"
                                    "INSERT INTO tb_sys_param (param_code, param_value) VALUES ('Platform_Server', '"
                                    + m_sim.url() + "');\n"));
        ASSERT_TRUE(m_prog.isValid() && m_work.isValid() && m_runtime.isValid());
        m_dir = m_prog.path();
        const testenv::MySql my = testenv::mysql();
        ASSERT_TRUE(WriteFile(m_dir + "/Config.ini",
                              QString("[ConnSet]\nDBType=MySQL\nServer=%1\nPort=%2\nDBName=%3\nUserName=%4\n"
                                      "PassWord=%5\nMysqlPath=%6\n[PublicSet]\nLogLevel=104\n")
                                  .arg(my.host, QString::number(my.port), m_db->name(), my.user, my.password,
                                       QStandardPaths::findExecutable("mariadb"))
                                  .toUtf8()));
        m_oldHalvora = ReadFile(HALVORA_STUB);
        ASSERT_FALSE(m_oldHalvora.isEmpty());
        m_newHalvora = m_oldHalvora;
        m_newHalvora.replace("<<clinic-file-version:1.0.0.0>>", "<<clinic-file-version:1.3.0.0>>");
        ASSERT_NE(m_newHalvora, m_oldHalvora);
        ASSERT_TRUE(WriteFile(m_dir + "/Halvora", m_oldHalvora));
        QFile::setPermissions(m_dir + "/Halvora", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(WriteFile(m_dir + "/a.txt", "old a"));
        m_key = releasesign::GenerateKeyPair();
        m_otherKey = releasesign::GenerateKeyPair();
        // The program folder gets the public half of m_key, so releases signed with m_key pass and
        // those signed with m_otherKey do not.
        ASSERT_TRUE(WriteFile(m_dir + "/release-key.pem", m_key.publicPem));
        platform::setRegistryDir(m_dir + "/registry");
        m_variant = std::make_unique<TFoundationVariantScope>(UpdaterVariant());
    }

    // The window goes first, while the global state and the variant it was created under still
    // exist.
    void TearDown() override
    {
        m_form.reset();
        FinalizeGlobalVar();
        m_variant.reset();
        platform::setRegistryDir(QString());
        // The stand-ins this test started.
        const QString prefix = QDir::cleanPath(m_dir) + "/";
        // The check for an empty m_dir is vital: if SetUp stopped before setting it, the prefix
        // would be just "/" and match every absolute path, so unrelated processes would be killed.
        // The slash at the end of the prefix keeps a folder such as /tmp/ab out when m_dir is
        // /tmp/a.
        for (const platform::ProcessInfo& p : platform::listProcesses())
            if (!m_dir.isEmpty() && p.exe.startsWith(prefix))
                ::kill(pid_t(p.pid), SIGKILL);
        if (m_db)
            m_db.reset();
    }

    // The release: Halvora 1.3, a file in a new folder, a script, an
    // updater, and the zip offered by the simulator as version 1.3.
    QList<ZipEntry> standardEntries() const
    {
        // The script can run repeatedly, but each run adds a row to t_release, so releaseRows()
        // tells how often it ran.
        return {{"Halvora", m_newHalvora, false, true},
                {"a.txt", "new a"},
                {"sub/new.txt", "in a new folder"},
                {"db/1.sql", "CREATE TABLE IF NOT EXISTS t_release (id INT);\nINSERT INTO t_release VALUES (13);\n"},
                {"Pellucor", "the next updater"}};
    }

    // Builds the package in the work folder, describes and signs it, and makes the simulator
    // announce and serve it. A second call overwrites r.zip and publishes the new state. A failed
    // ASSERT in here leaves only this helper, not the calling test.
    void offer(const QList<ZipEntry>& entries, const Offer& o = {})
    {
        const QString zip = m_work.filePath("r.zip");
        ASSERT_TRUE(MakeZip(zip, entries));
        // unsigned_ wins over signingKey; with neither set, the release is signed with the key
        // whose public half lies in the program folder.
        const QByteArray key = o.unsigned_ ? QByteArray() : (o.signingKey.isEmpty() ? m_key.privatePem : o.signingKey);
        QJsonObject version = releasesign::VersionData(zip, o.fileName, "1.3", m_sim.url() + "/files/r.zip", key,
                                                       o.forced, "修复了若干问题");
        // The version data was made from r.zip above. Serving other bytes from served.zip
        // therefore leaves the announced digest and signature as they were, and only the download
        // differs from them.
        QString served = zip;
        if (!o.servedInstead.isEmpty()) {
            served = m_work.filePath("served.zip");
            ASSERT_TRUE(WriteFile(served, o.servedInstead));
        }
        QJsonObject file{{"path", served}};
        if (o.chunked)
            file["chunked"] = true;
        ASSERT_TRUE(m_sim.setState({{"version", version}, {"files", QJsonObject{{"r.zip", file}}}}));
    }

    // Starts the old Halvora as if a user had it open. Waiting for started.txt proves that the
    // program is really running, and removing the file afterwards means that a later started()
    // shows only what the updater starts.
    void startStub()
    {
        QString error;
        ASSERT_GT(platform::startDetached(m_dir + "/Halvora", {}, m_dir, &error), 0) << error.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !started().isEmpty(); }, 10000));
        QFile::remove(m_dir + "/started.txt");
    }

    QStringList started() const
    {
        return QString::fromUtf8(ReadFile(m_dir + "/started.txt")).split('\n', Qt::SkipEmptyParts);
    }

    // Counts by the path of the executable, so a Halvora of another test's folder is not counted.
    int stubsRunning() const
    {
        int n = 0;
        for (const platform::ProcessInfo& p : platform::listProcesses())
            if (p.exe.startsWith(QDir::cleanPath(m_dir) + "/Halvora"))
                ++n;
        return n;
    }

    // The program folder without the delivery folder and the log.
    QMap<QString, QByteArray> programFiles() const
    {
        QMap<QString, QByteArray> s = Snapshot(m_dir);
        for (auto it = s.begin(); it != s.end();)
            it = it.key().startsWith("update/") || it.key().startsWith("log/") || it.key() == "started.txt"
                ? s.erase(it)
                : std::next(it);
        return s;
    }

    // Creates the window on first use and then returns the same one. After m_form.reset() the next
    // call makes a new window, which is how a test plays a fresh start of the updater.
    TfrmAutoUpdate& form()
    {
        if (!m_form)
            m_form = std::make_unique<TfrmAutoUpdate>(m_dir);
        return *m_form;
    }

    // Clicks "立即更新" and waits until a way out is offered again.
    void update()
    {
        // Without this, the end text of an earlier run would satisfy the wait below before the new
        // run had finished.
        form().lbl_status->clear();
        QTest::qWait(150); // a click within 100 ms of the last one counts as a repeat
        form().btn_update->click();
        // Both conditions are needed: the end text alone does not show that the window has handed
        // its buttons back to the user.
        ASSERT_TRUE(WaitFor([&] { return EndText(form().lbl_status->text()) && form().btn_close->isEnabled(); }))
            << form().lbl_status->text().toStdString();
    }

    // Returns the number of rows in t_release, or -1 if the query fails, as it does while the
    // table has not been created. So -1 means that no release script ran, and 1 that the script of
    // standardEntries() ran once.
    int releaseRows()
    {
        QSqlDatabase c = testenv::openMySql("upd_window", m_db->name());
        QSqlQuery q(c);
        const int n = q.exec("SELECT COUNT(*) FROM t_release") && q.next() ? q.value(0).toInt() : -1;
        // removeDatabase() requires that no query or connection object still uses the connection,
        // so both are replaced by empty ones first. The name can then be used again by the next
        // call.
        q = QSqlQuery();
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("upd_window");
        return n;
    }

    // Joins all log files below the log folder in the order the iterator finds them, so it suits
    // searches for a text but not checks of the order across files.
    QString log() const
    {
        QString all;
        QDirIterator it(m_dir + "/log", {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all += QString::fromUtf8(ReadFile(it.next()));
        return all;
    }

    TPlatformSim m_sim;
    std::unique_ptr<testenv::ScratchDatabase> m_db;
    // m_prog is the program folder. m_work holds the packages outside of it, so they do not show
    // up in programFiles(). m_runtime is the runtime directory given to the processes that Program
    // starts.
    QTemporaryDir m_prog, m_work, m_runtime;
    QString m_dir;
    QByteArray m_oldHalvora, m_newHalvora;
    releasesign::KeyPair m_key, m_otherKey;
    std::unique_ptr<TFoundationVariantScope> m_variant;
    TModalScript m_script;
    // Declared last so that it is destroyed first, before the script, variant and folders above,
    // even if TearDown has not reset it.
    std::unique_ptr<TfrmAutoUpdate> m_form;
};

TEST_F(AutoUpdate, ASignedReleaseIsInstalledAndStartStartsHalvoraWithoutArguments)
{
    offer(standardEntries());
    startStub();
    ASSERT_EQ(stubsRunning(), 1);
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    // The release is offered as "1.3"; the title shows it filled up to four parts.
    EXPECT_EQ(form().lbl_title->text(), "版本提醒 V1.3.0.0");
    EXPECT_TRUE(form().btn_ignore->isEnabled());
    form().show();
    update();

    EXPECT_EQ(form().lbl_status->text(), "升级完成！");
    EXPECT_EQ(form().pb_progress->value(), 100);
    EXPECT_EQ(form().btn_ignore->text(), "启动");
    EXPECT_TRUE(form().btn_ignore->isEnabled());
    EXPECT_FALSE(form().btn_update->isEnabled());
    // The running Halvora was ended before its file was replaced.
    EXPECT_EQ(stubsRunning(), 0);
    const auto files = programFiles();
    EXPECT_EQ(files.value("Halvora"), m_newHalvora);
    EXPECT_EQ(files.value("a.txt"), "new a");
    EXPECT_EQ(files.value("sub/new.txt"), "in a new folder");
    // The package's own Pellucor is not put over the updater in the program folder. It stays in
    // the delivery folder, which programFiles() leaves out, so it is read directly on the next
    // line.
    EXPECT_FALSE(files.contains("Pellucor"));
    EXPECT_EQ(ReadFile(m_dir + "/update/Pellucor"), "the next updater");
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/update-backup"));
    // One row shows that db/1.sql ran, and ran only once.
    EXPECT_EQ(releaseRows(), 1);
    // No sync service was installed: the update went on.
    EXPECT_TRUE(log().contains("sc delete DeVuzuViroZavidivi")) << log().toStdString();

    QTest::qWait(150);
    form().btn_ignore->click();
    ASSERT_TRUE(WaitFor([&] { return !started().isEmpty(); }, 10000));
    // The new version proves that the replaced file was started. Nothing after "args=" means that
    // Halvora got no argument, unlike after an ignored update.
    EXPECT_EQ(started(), QStringList{"version=1.3.0.0 args="});
    EXPECT_FALSE(form().isVisible());
}

TEST_F(AutoUpdate, AReleaseThatFailsItsChecksInstallsNothing)
{
    QByteArray flipped;
    {
        const QString zip = m_work.filePath("orig.zip");
        ASSERT_TRUE(MakeZip(zip, standardEntries()));
        flipped = ReadFile(zip);
        // Changes one bit a third of the way into the archive; the size stays the same, so only
        // the content can give it away.
        flipped[flipped.size() / 3] = char(flipped[flipped.size() / 3] ^ 0x20);
    }
    struct Case {
        const char* what;
        QList<ZipEntry> entries;
        Offer offer;
    };
    QList<Case> cases;
    cases.append({"a flipped byte", standardEntries(), {}});
    cases.last().offer.servedInstead = flipped;
    cases.append({"another key's signature", standardEntries(), {}});
    cases.last().offer.signingKey = m_otherKey.privatePem;
    cases.append({"no signature", standardEntries(), {}});
    cases.last().offer.unsigned_ = true;
    // This package and the next two are correctly signed, so their refusal must come from the
    // check of the entries and not from the signature.
    cases.append({"an entry ../x", standardEntries() << ZipEntry{"../x", "escape"}, {}});
    cases.append({"an absolute entry", standardEntries() << ZipEntry{"/tmp/upd-abs", "absolute"}, {}});
    cases.append({"a link", standardEntries() << ZipEntry{"lnk", "/etc/passwd", true}, {}});
    cases.append({"a file name with a slash", standardEntries(), {}});
    cases.last().offer.fileName = "../r.zip";
    cases.append({"forced and unsigned", standardEntries(), {}});
    cases.last().offer.unsigned_ = true;
    cases.last().offer.forced = 1;

    // Taken once for all cases: as none of them may change a file, every case is compared with the
    // same state.
    const auto before = programFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.entries, c.offer);
        // Each case starts with a new window and fresh global state, so nothing read for the
        // previous offer is carried over.
        m_form.reset();
        FinalizeGlobalVar();
        ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
        update();
        EXPECT_EQ(form().lbl_status->text(), "升级文件校验失败，未安装任何文件！");
        // The user can leave, even a forced release.
        EXPECT_TRUE(form().btn_ignore->isEnabled());
        EXPECT_TRUE(form().btn_close->isEnabled());
        // The button still reads as "ignore" and has not turned into the start button of a
        // finished update.
        EXPECT_EQ(form().btn_ignore->text(), "忽略");
        EXPECT_EQ(programFiles(), before);
        EXPECT_FALSE(QFileInfo::exists(m_dir + "/update/sub"));
        EXPECT_FALSE(QFileInfo::exists(m_work.filePath("x")));
        // -1 means that t_release does not exist, so not even the first script of the package was
        // run.
        EXPECT_EQ(releaseRows(), -1);
        EXPECT_TRUE(log().contains("[ERROR] 升级文件校验失败")) << log().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/upd-abs"));
}

TEST_F(AutoUpdate, AFailingScriptPutsEveryFileBackAndTheWindowSaysSo)
{
    QList<ZipEntry> entries = standardEntries();
    // Follows db/1.sql, so the failure comes when one script has already succeeded.
    entries << ZipEntry{"db/2.sql", "INSERT INTO no_such_table VALUES (1);\n"};
    offer(entries);
    const auto before = programFiles();
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    update();
    EXPECT_EQ(form().lbl_status->text(), "升级失败，已恢复原有文件！");
    EXPECT_EQ(programFiles(), before);
    // Snapshot lists files only, so an empty folder left behind would not show in programFiles()
    // and needs its own check.
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/sub"));
    EXPECT_TRUE(form().btn_ignore->isEnabled());
    EXPECT_TRUE(form().btn_close->isEnabled());
    // The first script's changes stay: release scripts are written to run again.
    EXPECT_EQ(releaseRows(), 1);
}

TEST_F(AutoUpdate, AForcedReleaseCannotBeSkippedUntilItIsInstalled)
{
    Offer o;
    o.forced = 1;
    offer(standardEntries(), o);
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    // Before the installation a forced release offers no way round it; afterwards the same button
    // is enabled again as the start button.
    EXPECT_FALSE(form().btn_ignore->isEnabled());
    update();
    EXPECT_EQ(form().lbl_status->text(), "升级完成！");
    EXPECT_EQ(form().btn_ignore->text(), "启动");
    EXPECT_TRUE(form().btn_ignore->isEnabled());
}

TEST_F(AutoUpdate, TheSameVersionShowsNoWindowAndStartsHalvora)
{
    ASSERT_TRUE(m_sim.setState({{"version", QJsonObject{{"versionNum", "1.0"}, {"fileName", "r.zip"}}}}));
    EXPECT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::HalvoraStarted);
    ASSERT_TRUE(WaitFor([&] { return !started().isEmpty(); }, 10000));
    EXPECT_EQ(started(), QStringList{"version=1.0.0.0 args="});
}

TEST_F(AutoUpdate, IgnoreStartsHalvoraWithNoUpdate)
{
    offer(standardEntries());
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    QTest::qWait(150);
    form().btn_ignore->click();
    ASSERT_TRUE(WaitFor([&] { return !started().isEmpty(); }, 10000));
    // The old version runs, and the argument no-update tells it that the user declined.
    EXPECT_EQ(started(), QStringList{"version=1.0.0.0 args=no-update"});
}

TEST_F(AutoUpdate, AFailedDownloadCanBeTriedAgainAndAChunkedReplyInstalls)
{
    Offer o;
    o.chunked = true;
    offer(standardEntries(), o);
    // Only the first request for the package gets status 500; the second attempt is served
    // normally, without a new offer.
    ASSERT_TRUE(m_sim.setSwitch("/files/r.zip", {{"status", 500}, {"times", 1}}));
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    update();
    EXPECT_EQ(form().lbl_status->text(), "升级文件下载失败，请稍候再试！");
    EXPECT_TRUE(form().btn_update->isEnabled());
    // The thread of the failed run is gone, so the pointer fetched after the next click belongs to
    // the new run.
    EXPECT_EQ(form().ThreadDownLoad(), nullptr);
    EXPECT_EQ(programFiles().value("Halvora"), m_oldHalvora);
    EXPECT_TRUE(log().contains("[ERROR] 下载文件时发生错误")) << log().toStdString();

    // No length announced: no download progress, and the release installs.
    QList<int> values;
    QTest::qWait(150);
    form().lbl_status->clear();
    form().btn_update->click();
    ASSERT_NE(form().ThreadDownLoad(), nullptr);
    QObject::connect(form().ThreadDownLoad(), &TThreadDownLoad::UpdateProgress, [&](int v) { values << v; });
    ASSERT_TRUE(WaitFor([&] { return EndText(form().lbl_status->text()) && form().btn_close->isEnabled(); }));
    EXPECT_EQ(form().lbl_status->text(), "升级完成！");
    ASSERT_FALSE(values.isEmpty());
    // Without an announced length no share of the download can be worked out, so the first value
    // reported is already 80.
    EXPECT_EQ(values.first(), 80);
    EXPECT_EQ(programFiles().value("Halvora"), m_newHalvora);
}

TEST_F(AutoUpdate, TheSyncServiceIsStoppedAndRemovedFirst)
{
    platform::ServiceEntry e;
    e.name = TfrmAutoUpdate::SyncServiceName;
    e.displayName = "sync";
    e.program = "/bin/sleep";
    // The service sleeps for 300 seconds, far longer than the update should take, so its end is
    // the updater's doing and not its own.
    e.arguments = QStringList{"300"};
    e.commandLine = "/bin/sleep 300";
    QString error;
    ASSERT_TRUE(platform::installService(e, &error)) << error.toStdString();
    ASSERT_TRUE(platform::startService(e.name, &error)) << error.toStdString();
    // Noted before the update, because a removed service can no longer be asked for its process.
    const qint64 pid = platform::servicePid(e.name);
    ASSERT_GT(pid, 0);
    offer(standardEntries());
    ASSERT_EQ(form().FormCreate(), TfrmAutoUpdate::TStart::Show);
    update();
    EXPECT_EQ(platform::serviceState(e.name), platform::SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(platform::processAlive(pid));
    EXPECT_EQ(form().lbl_status->text(), "升级完成！");
}

// ---- the program ------------------------------------------------------------

// Runs in a child process on the parent's program folder: the window
// installs with the kill hook set. It makes nothing of its own that a kill
// would leave behind.
TEST(AutoUpdateChild, DISABLED_InstallsAndIsKilled)
{
    // The parent test passes its program folder in the environment. With the DISABLED_ prefix, an
    // ordinary run of the tests skips this one.
    const QString dir = qEnvironmentVariable("CLINIC_TEST_CHILD_PROGRAM_DIR");
    ASSERT_FALSE(dir.isEmpty());
    TFoundationVariantScope variant(UpdaterVariant());
    TModalScript script;
    platform::setRegistryDir(dir + "/registry");
    TfrmAutoUpdate form(dir);
    ASSERT_EQ(form.FormCreate(), TfrmAutoUpdate::TStart::Show);
    form.btn_update->click();
    // The result does not matter: whether a run ended or the time ran out, getting past this line
    // means that the process was not killed, and the test fails.
    WaitFor([&] { return EndText(form.lbl_status->text()); });
    FAIL() << "still alive: " << form.lbl_status->text().toStdString();
}

// Adds real processes to the fixture: the built updater or this test program itself, working on
// the same folder, database and simulator.
class Program : public AutoUpdate {
protected:
    // Starts a program with an environment of its own and returns once it runs. The returned
    // object owns the process: destroying it while the program runs kills the program. EXPECT is
    // used because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<QProcess> run(const QString& program, const QStringList& args, const QStringList& env = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        // All processes of one test share this directory, apart from the one of the user's
        // session.
        e.insert("XDG_RUNTIME_DIR", m_runtime.path());
        e.remove("CLINIC_REGISTRY_DIR");
        // Splits at the first "=" only: "A=b=c" sets A to "b=c".
        for (const QString& kv : env)
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    void installPellucor()
    {
        ASSERT_TRUE(QFile::copy(PELLUCOR, m_dir + "/Pellucor"));
        QFile::setPermissions(m_dir + "/Pellucor", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_F(Program, ASecondStartRestoresTheFirstAndEnds)
{
    installPellucor();
    offer(standardEntries());
    auto first = run(m_dir + "/Pellucor", {});
    // The request to the platform in the log shows that the first instance is well into its start;
    // the short wait after it gives the window time to appear.
    ASSERT_TRUE(WaitFor([&] { return log().contains("queryLastVersionByClientCode"); }, 30000)) << log().toStdString();
    QTest::qWait(500);
    auto second = run(m_dir + "/Pellucor", {});
    // The second instance must end by itself, with code 0, while the first goes on running and
    // logs the request to restore its window.
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return log().contains("MSG=SC_RESTORE"); }, 10000)) << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished();
}

TEST_F(Program, AnUpdaterKilledHalfWayIsUndoneByTheNextStartAndTheOldHalvoraRuns)
{
    installPellucor();
    offer(standardEntries());
    const auto before = programFiles();
    // The window of a child test process installs and is killed after two files.
    auto child = run(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=AutoUpdateChild.DISABLED_InstallsAndIsKilled"},
                     {"PELLUCOR_TEST_KILL_AFTER_FILES=2", "CLINIC_TEST_CHILD_PROGRAM_DIR=" + m_dir});
    ASSERT_TRUE(child->waitForFinished(120000));
    // A process ended by a signal counts as CrashExit, while a failed test in the child would exit
    // normally. This tells the intended kill from an ordinary failure.
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(updater::UnfinishedUpdateExists(m_dir));
    // Halvora was already replaced when the child died, so the undo below really has something to
    // put back.
    EXPECT_EQ(programFiles().value("Halvora"), m_newHalvora);

    // The next start (Halvora runs the updater when it finds the marker):
    // the old files come back first; the platform offers nothing newer now,
    // so the old Halvora is started.
    ASSERT_TRUE(m_sim.setState({{"version", QJsonValue()}}));
    auto next = run(m_dir + "/Pellucor", {});
    ASSERT_TRUE(next->waitForFinished(30000));
    EXPECT_FALSE(updater::UnfinishedUpdateExists(m_dir));
    auto now = programFiles();
    // The updater's own file is left out on both sides; the comparison is about the files of the
    // program it updates.
    now.remove("Pellucor");
    auto expected = before;
    expected.remove("Pellucor");
    EXPECT_EQ(now, expected);
    ASSERT_TRUE(WaitFor([&] { return !started().isEmpty(); }, 10000));
    EXPECT_EQ(started(), QStringList{"version=1.0.0.0 args="});
}

} // namespace
