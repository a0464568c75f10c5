// The life of the main window against the platform simulator and a fresh
// clinic schema, with the timers shortened.
#include "PlatformSim.h"
#include "TestDb.h"
#include "WindowMessages.h"
#include "commfun.h"
#include "uAppControl.h"
#include "uFormRegistry.h"
#include "uIniFile.h"
#include "uMainLifecycle.h"
#include "uModalScript.h"
#include "uRunConfigEntity.h"
#include "ufrmMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QPointer>
#include <QScreen>
#include <QSqlError>
#include <QTest>
#include <QTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// One simulator serves the whole test program. It is null outside the environment's SetUp and
// TearDown, and what it holds passes from test to test until the fixture calls reset().
TPlatformSim* g_sim = nullptr;

class LifeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sim = new TPlatformSim;
        QString error;
        // A fatal failure here makes googletest skip the tests, so no test meets a simulator that
        // did not start.
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
// The initialiser runs before main, which registers the environment in time for the test run.
// Googletest takes ownership and deletes the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LifeEnvironment);

// All values are milliseconds. RunModeStart and RunModeOffline are both 150, so a check on the
// interval alone cannot tell the start state from the offline one; RunModeOnline at 4000 stands
// clearly apart.
TMainLifeIntervals ShortIntervals()
{
    TMainLifeIntervals i;
    i.UpdateTime = 50;
    i.ConnState = 100;
    i.RunModeStart = 150;
    i.RunModeOnline = 4000;
    i.RunModeOffline = 150;
    i.LoginState = 200;
    i.RobOrder = 50;
    return i;
}

// Processes events until the condition holds or the time is up.
template <class F>
bool WaitFor(F cond, int ms)
{
    // The condition is tested before the deadline, so one that already holds passes without an
    // event being processed. A condition that always returns false turns this into a plain wait of
    // ms milliseconds with timers and posted messages still running, which several tests use to
    // show that nothing happens.
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The window as the life sees it: it records what it was asked to do and
// runs the close request and the close the way a closing window does.
class FakeView : public IMainLifeView {
public:
    // Not owned. The life takes the view in its constructor, so this pointer can only be filled in
    // afterwards; CloseWindow dereferences it and needs it set.
    TMainLife* life = nullptr;
    int menuLoads = 0, grabHidden = 0, closes = 0, restores = 0, msgWnds = 0;
    QStringList connStates, accepted;
    QString doctor, institution, server, portrait;

    void ShowConnState(const QString& Text, bool) override { connStates << Text; }
    void ShowSignedInUser(const QString& d, const QString& i, const QString& s) override
    {
        doctor = d;
        institution = i;
        server = s;
    }
    void ShowPortrait(const QString& f) override { portrait = f; }
    void LoadSysMenu() override { ++menuLoads; }
    void HideGrabPanel() override { ++grabHidden; }
    void ShowMsgWnd() override { ++msgWnds; }
    void AcceptOrder(const QString& o) override { accepted << o; }
    void RestoreApplication() override { ++restores; }
    void CloseWindow() override
    {
        ++closes;
        // This calls back into the life while the life is still inside the call that asked for the
        // close. The argument false marks a close that the program itself wants, and the life has
        // to allow it.
        EXPECT_TRUE(life->CloseEvent(false));
    }
};

// Threads that record being started and stopped.
struct FakeThreads : IOrderMessagingThreads {
    // The counters are static because the life owns the instances and destroys them; a test can
    // still read the numbers afterwards. The fixture zeroes starts and stops, while alive balances
    // itself through the constructor and destructor.
    static inline std::atomic<int> starts{0}, stops{0}, alive{0};
    FakeThreads() { ++alive; }
    ~FakeThreads() override { --alive; }
    void Start(platform::WindowHandle) override { ++starts; }
    void StopReceiver() override { ++stops; }
    // Throws on every stop, so each test that ends the threads also takes the failure path. The
    // life has to catch it and still destroy the object.
    void StopSender() override { throw std::runtime_error("sender gone"); }
};

// Gives each test a seeded database, a temporary Config.ini, a message handle and a life on a
// FakeView. The life is constructed but FormCreate is left to the test, since some tests need to
// change the data or the simulator first.
class MainLifeTest : public ::testing::Test {
protected:
    // Some tests call TearDown and SetUp by hand to get a second window, so everything a test may
    // have changed has to be set again here. The script member is not renewed and keeps its
    // recorded texts.
    void SetUp() override
    {
        REQUIRE_MYSQL();
        ASSERT_TRUE(g_sim->reset());
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // The switches are seeded with a mix of NULL, '', 'N' and 'Y' so that one sign-in covers
        // both the filled-in defaults and the values that must stay. The lower-case id_number
        // shows the conversion to upper case.
        ASSERT_TRUE(db->database().runScript(QStringLiteral(
            "INSERT INTO tb_dict_institution (institution_id) VALUES ('I1');\n"
            "INSERT INTO tb_dict_operator (user_id, login_name, institution_id, institution_code, id_number,"
            " support_online_visits, support_pic_text_visits, support_private_doctor, support_video_visits,"
            " support_voice_visits, visits_state)"
            " VALUES ('U1001', 'zhangsan', 'I1', 'JG0001', 'abc123', NULL, 'N', '', 'Y', NULL, NULL);\n"
            "INSERT INTO tb_dict_doctor (doctor_id, user_id) VALUES ('D77', 'U1001');\n")));
        // RunConfig is global to the process, so it is emptied before being filled; otherwise a
        // value from an earlier test could carry over. RunMode 1 is online and 2 is offline.
        RunConfig.Clear();
        RunConfig.isLogin = true;
        RunConfig.RunMode = 1;
        RunConfig.NowLoginUserID = QStringLiteral("U1001");
        RunConfig.NowDoctor_loginName = QStringLiteral("zhangsan");
        RunConfig.InstitutionId = QStringLiteral("I1");
        RunConfig.InstitutionCode = QStringLiteral("JG0001");
        RunConfig.DBServerIP = QStringLiteral("10.0.0.5");
        RunConfig.DBServerPort = QStringLiteral("3306");
        RunConfig.Platform_server = g_sim->url();
        RunConfig.Token.set(QStringLiteral("TOKEN-1"));
        RunConfig.authority.insert(QStringLiteral("首页"), true);

        ASSERT_TRUE(ini.isValid());
        iniPath = ini.filePath(QStringLiteral("Config.ini"));
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 9 is a marker that no tested path writes: a forced close writes 0, exit writes 1 and
        // logout writes 2. Reading 9 back therefore means that the file was left alone. Opening
        // with WriteOnly truncates, so a second SetUp restores the marker.
        f.write("[Login]\nLoginType=9\n");
        f.close();

        window = std::make_unique<QObject>();
        // The handle exists before the life does and outlives it, so the handler looks at the
        // member on each message and answers 0 while there is no life.
        registration.reset(window.get(), [this](const platform::WindowMessage& m) -> qintptr {
            qintptr r = 0;
            if (life)
                life->HandleMessage(m, &r);
            return r;
        });
        // Clears the counts of an earlier window. It must come before the life is built and before
        // view.life is set, because the assignment also resets that pointer.
        view = FakeView();
        life = std::make_unique<TMainLife>(&view, registration.handle(), nullptr, ShortIntervals());
        life->SetConfigIniPath(iniPath);
        view.life = life.get();

        FakeThreads::starts = FakeThreads::stops = 0;
        // Must be in place before FormCreate, which starts the messaging threads; the fake then
        // stands in for them.
        MainLifeSeams().CreateMessagingThreads = [] { return std::make_unique<FakeThreads>(); };
        restarts = ends = 0;
        // The hooks count restarts and program ends instead of carrying them out, which would take
        // the test process down. The previous hooks are kept so that TearDown can put them back.
        oldRestart = SetRestartProgramHook([this](const QString&) { ++restarts; });
        oldEnd = SetEndProgramHook([this] { ++ends; });
    }

    void TearDown() override
    {
        // The life goes first, while the view, the message handle, the database and the hooks it
        // may use are still there. The hooks capture this fixture, so they have to be replaced
        // before it is destroyed.
        life.reset();
        registration.release();
        db.reset();
        MainLifeSeams() = {};
        SetRestartProgramHook(oldRestart);
        SetEndProgramHook(oldEnd);
        ResetProgramEnd();
        RunConfig.Clear();
    }

    QString Operator(const QString& column)
    {
        QSqlQuery q(db->dv()->GetFnConnection());
        // A column name cannot be bound as a parameter, so it is put into the text. Callers pass
        // fixed names only.
        q.prepare(QStringLiteral("SELECT %1 FROM tb_dict_operator WHERE user_id = 'U1001'").arg(column));
        if (!q.exec() || !q.next())
            return QStringLiteral("<none>");
        // NULL, a missing row and an empty string give three different results, so a test can tell
        // a column that was never written from one that was emptied.
        return q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString();
    }
    // The default of -1 differs from the marker 9, so a missing key is not mistaken for an
    // untouched file.
    int LoginType() { return TIniFile(iniPath).ReadInteger(QStringLiteral("Login"), QStringLiteral("LoginType"), -1); }
    int Requests(const QString& path) { return g_sim->requests(path).size(); }
    // Sets the computer name that the platform's getNows answer gives for account U1001. An empty
    // name stands for an answer with an empty message.
    void SetHolder(const QString& name)
    {
        ASSERT_TRUE(g_sim->setState({{"nows", QJsonObject{{"U1001", name}}}}));
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    QTemporaryDir ini;
    QString iniPath;
    // The texts of the message boxes add up over the whole test, also across a manual TearDown and
    // SetUp. Tests that need only the later ones remember the count first and compare mid(boxes).
    TModalScript script;
    FakeView view;
    std::unique_ptr<QObject> window;
    platform::WindowRegistration registration;
    // Declared after the view, window and registration it works with, so it is destroyed before
    // them even when TearDown has not released it.
    std::unique_ptr<TMainLife> life;
    int restarts = 0, ends = 0;
    std::function<void(const QString&)> oldRestart;
    std::function<void()> oldEnd;
};

TEST_F(MainLifeTest, CreationStampsTheSignInAndGivesEmptySwitchesTheirDefaults)
{
    life->FormCreate();

    // Empty switches (NULL or '') become "Y", an empty visits state "N";
    // what was set stays.
    const struct { const char* column; const char* value; } rows[] = {
        {"support_online_visits", "Y"}, {"is_online", "Y"},
        {"support_pic_text_visits", "N"}, {"support_private_doctor", "Y"},
        {"support_video_visits", "Y"}, {"support_voice_visits", "Y"},
        {"visits_state", "N"},
    };
    // For example, support_online_visits was NULL and support_private_doctor was '', and both read
    // Y; support_pic_text_visits was N and stays N; visits_state was NULL and reads N.
    for (const auto& r : rows)
        EXPECT_EQ(Operator(QString::fromLatin1(r.column)), QString::fromLatin1(r.value)) << r.column;
    // The defaults must reach RunConfig as well as the row, or the running program would work with
    // other switches than the database shows.
    EXPECT_EQ(RunConfig.supportPicTextVisits, "N");
    EXPECT_EQ(RunConfig.supportVoiceVisits, "Y");
    EXPECT_EQ(RunConfig.visits_state, "N");

    EXPECT_EQ(Operator("login_pcname"), GetComputerNameStr());
    EXPECT_NE(Operator("login_time"), "<null>");
    EXPECT_EQ(RunConfig.NowLoginDoctorID, "D77");
    EXPECT_EQ(RunConfig.DoctorIdNumber, "ABC123");
    EXPECT_EQ(RunConfig.DoctorCertificationState, "1"); // empty counts as not certified
    EXPECT_EQ(RunConfig.MainWindowHandle.load(), registration.handle());

    EXPECT_EQ(view.doctor, "zhangsan");
    // The seeded institution row has only an id and no name, so the fallback text is shown.
    EXPECT_EQ(view.institution, "暂无机构");
    EXPECT_EQ(view.server, "　　本地服务器：10.0.0.5:3306");
    EXPECT_TRUE(view.portrait.endsWith("data/nohead.png")) << view.portrait.toStdString();

    EXPECT_EQ(FakeThreads::starts.load(), 1);
    EXPECT_TRUE(life->HasMessagingThreads());
    for (QTimer* t : {life->tmr_updatetime, life->tmr_ConnState, life->tmr_RunModeCheck, life->tmr_loginState,
                      life->tmr_RobOrder})
        EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
    EXPECT_EQ(life->tmr_RunModeCheck->interval(), ShortIntervals().RunModeStart);
}

TEST_F(MainLifeTest, DefaultIntervalsAreTheProgramsOwn)
{
    // The other tests run on shortened intervals, so this is the one place that pins the real
    // ones. Online, for instance, the run mode is checked every 300000 ms, which is five minutes,
    // and offline every ten seconds.
    const TMainLifeIntervals d;
    EXPECT_EQ(d.UpdateTime, 1000);
    EXPECT_EQ(d.ConnState, 5000);
    EXPECT_EQ(d.RunModeStart, 10000);
    EXPECT_EQ(d.RunModeOnline, 300000);
    EXPECT_EQ(d.RunModeOffline, 10000);
    EXPECT_EQ(d.LoginState, 300000);
    EXPECT_EQ(d.RobOrder, 500);
}

TEST_F(MainLifeTest, GetNowsNamingAnotherComputerForcesTheClose)
{
    QString otherCase;
    // Swaps the case of every letter, so PC-a1 becomes pc-A1. The comparison must ignore case, or
    // a computer could force out its own session.
    for (QChar c : GetComputerNameStr())
        otherCase += c.isUpper() ? c.toLower() : c.toUpper();
    const struct { const char* name; QString holder; bool forced; } cases[] = {
        {"same name, other case", otherCase, false},
        {"empty message", QString(), false},
        {"another computer", QStringLiteral("OTHER-PC-42"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Googletest has already run SetUp once, so each round takes that window down before
        // building the next. The last SetUp is matched by the TearDown that googletest runs
        // itself.
        TearDown(); // a fresh window per case
        SetUp();
        // A failed ASSERT inside SetUp returns only from SetUp, so the loop has to ask before it
        // uses a half-built fixture.
        if (HasFatalFailure())
            return;
        life->FormCreate();
        SetHolder(c.holder);
        // Drops the requests made so far, so that the count of one below belongs to the tick
        // alone.
        ASSERT_TRUE(g_sim->clearRequests());
        const int boxes = script.MessageTexts().size();

        // The slot is called directly, which gives exactly one check at a known moment. No events
        // are processed between FormCreate and this call by the test itself, so a tick of the real
        // timer does not add to the count.
        life->tmr_RunModeCheckTimer();

        EXPECT_EQ(Requests("/account/getNows"), 1);
        EXPECT_EQ(g_sim->requests("/account/getNows").at(0).toObject().value("query").toString(),
                  "accountId=U1001");
        EXPECT_EQ(life->ForceQuit, c.forced ? 1 : 0);
        EXPECT_EQ(restarts, c.forced ? 1 : 0);
        EXPECT_EQ(view.closes, c.forced ? 1 : 0);
        EXPECT_EQ(life->tmr_RunModeCheck->isActive(), !c.forced);
        if (c.forced) {
            EXPECT_EQ(script.MessageTexts().mid(boxes), QStringList{"您的账号已在其它计算机上登录！"});
            EXPECT_EQ(Requests("/account/logout"), 0); // the other computer keeps its session
            EXPECT_EQ(LoginType(), 0);
            EXPECT_FALSE(life->HasMessagingThreads());
            EXPECT_FALSE(life->tmr_updatetime->isActive());
            EXPECT_FALSE(life->tmr_loginState->isActive());
            // The run-mode timer stays off.
            WaitFor([] { return false; }, 3 * ShortIntervals().RunModeStart);
            // Three start intervals, 450 ms, have passed without a second request.
            EXPECT_EQ(Requests("/account/getNows"), 1);
        } else {
            EXPECT_TRUE(script.MessageTexts().mid(boxes).isEmpty());
        }
    }
}

TEST_F(MainLifeTest, ExitAndLogoutWriteTheirLoginType)
{
    life->FormCreate();
    script.Answer(mrNo);
    life->btn_closeClick(); // answered no: nothing happens
    EXPECT_EQ(view.closes, 0);
    // The marker is still there, so the refused exit wrote nothing.
    EXPECT_EQ(LoginType(), 9);

    script.Answer(mrYes);
    life->btn_closeClick();
    EXPECT_EQ(LoginType(), 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(life->tmr_RunModeCheck->isActive());
    // Online and not forced: the platform is told.
    const QJsonArray logouts = g_sim->requests("/account/logout");
    ASSERT_EQ(logouts.size(), 1);
    EXPECT_EQ(logouts.at(0).toObject().value("query").toString(), "accountId=U1001");
    // The fixture put one entry in, so an empty map shows that the close cleared it.
    EXPECT_EQ(RunConfig.authority.size(), 0);

    // Logout on a fresh window.
    TearDown();
    SetUp();
    life->FormCreate();
    QThread::msleep(120); // past the repeat-click guard
    script.Answer(mrYes);
    life->btn_quitClick();
    EXPECT_EQ(LoginType(), 2);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(view.closes, 1);
}

TEST_F(MainLifeTest, LogoutRestartsOnlyAfterTheInstanceLockIsReleased)
{
    // An empty hook gives control back to the program's own restart, so the fixture's restarts
    // counter plays no part in this test.
    SetRestartProgramHook({}); // the program's own restart
    QStringList steps;
    // Both hooks only note their step, so no process is launched and the order can be compared as
    // a list.
    auto oldRelease = SetReleaseInstanceHook([&] { steps << "release"; });
    auto oldLauncher = SetProcessLauncher([&](const QString&) {
        steps << "launch";
        return true;
    });
    life->FormCreate();
    QThread::msleep(120); // past the repeat-click guard
    script.Answer(mrYes);
    life->btn_quitClick();
    EXPECT_TRUE(RestartPending());
    EXPECT_TRUE(steps.isEmpty()); // nothing starts while this instance still runs
    RunPendingRestart();          // as when the application object goes
    EXPECT_EQ(steps, (QStringList{"release", "launch"}));
    EXPECT_EQ(LoginType(), 2);
    // The two lambdas refer to the local steps list, so they must be replaced before the test
    // returns.
    SetReleaseInstanceHook(oldRelease);
    SetProcessLauncher(oldLauncher);
}

TEST_F(MainLifeTest, ACloseFromTheSystemRunsTheExitButton)
{
    life->FormCreate();
    const int boxes = script.MessageTexts().size();
    script.Answer(mrNo);
    // False refuses the system's close. The exit question can come later from the event loop,
    // which is why the test waits for the message box before it looks at the text.
    EXPECT_FALSE(life->CloseEvent(true));
    ASSERT_TRUE(WaitFor([&] { return script.MessageTexts().size() > boxes; }, 2000));
    EXPECT_EQ(script.MessageTexts().mid(boxes), QStringList{"确定要退出系统吗？"});
    EXPECT_EQ(view.closes, 0);
    EXPECT_EQ(LoginType(), 9);
}

TEST_F(MainLifeTest, TheMainWindowRunsItsLife)
{
    RegisterShellForms();
    // The real window brings its own life, separate from the fixture's, and its constructor runs
    // the creation steps: the handle and the sign-in stamp are checked below without a call to
    // FormCreate.
    TfrmMain w;
    ASSERT_NE(w.Life(), nullptr);
    // Without this the exit at the end would write its LoginType somewhere other than the
    // temporary file that LoginType() reads.
    w.Life()->SetConfigIniPath(iniPath);
    EXPECT_EQ(RunConfig.MainWindowHandle.load(), w.Handle());
    EXPECT_EQ(Operator("login_pcname"), GetComputerNameStr());
    ASSERT_NE(w.findChild<QToolButton*>("btn_quit"), nullptr);
    EXPECT_EQ(w.findChild<QLabel*>("lbl_doctor")->text(), "zhangsan");
    EXPECT_EQ(w.findChild<QLabel*>("lbl_DBServer")->text(), "　　本地服务器：10.0.0.5:3306");
    EXPECT_TRUE(w.Life()->tmr_ConnState->isActive());

    // The request helpers' offline notice reaches the window's life.
    RunConfig.RunMode = 2;
    // A posted message is handled only when events are processed, so the next line waits. An
    // lParam of 2 asks for the offline mode.
    platform::postMessage(w.Handle(), platform::USER_ONLINE_RUN_MODE, 0, 2);
    ASSERT_TRUE(WaitFor([&] { return !w.Life()->tmr_ConnState->isActive(); }, 2000));
    EXPECT_TRUE(w.findChild<QLabel*>("lbl_ConnState")->text().startsWith("数据库已连接 [本地模式]"));

    // The window's close button is the exit button.
    w.show();
    script.Answer(mrYes);
    w.btn_close->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(LoginType(), 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(MainLifeTest, StoppingTheThreadsWaitsForBothAndLogsAFailure)
{
    // Has to exist before the threads are stopped, or the logged failure would not be captured.
    testenv::CaptureLogger log;
    life->FormCreate();
    ASSERT_EQ(FakeThreads::alive.load(), 1);
    life->StopReceiverMQ();
    EXPECT_EQ(FakeThreads::stops.load(), 1);
    // StopSender has thrown by now, yet the object is gone: the failure is logged and does not
    // keep the threads object alive.
    EXPECT_EQ(FakeThreads::alive.load(), 0);
    EXPECT_FALSE(life->tmr_ConnState->isActive());
    EXPECT_EQ(log.count(QStringLiteral("结束发送MQ消息线程时发生错误，异常信息=sender gone")), 1);
    // Started again on demand.
    life->StartThreadSenderAndReceiver();
    // One start came from FormCreate and one from this call.
    EXPECT_EQ(FakeThreads::starts.load(), 2);
}

TEST_F(MainLifeTest, RunModeTimerGoesOfflineWhileRefusedAndBackOnlineWhenAnswered)
{
    life->FormCreate();
    // The holder is this computer, so once the platform answers again the answer leads back online
    // and not to a forced close.
    SetHolder(GetComputerNameStr());
    ASSERT_TRUE(g_sim->setSwitch("/account/getNows", {{"refuse", true}}));

    // The first tick fails: offline, probing at the offline interval.
    ASSERT_TRUE(WaitFor([] { return RunConfig.RunMode == 2; }, 5000));
    // RunMode can change before the window has followed the switch, so the view is waited for
    // separately.
    ASSERT_TRUE(WaitFor([this] { return view.grabHidden > 0; }, 2000));
    EXPECT_EQ(life->tmr_RunModeCheck->interval(), ShortIntervals().RunModeOffline);
    EXPECT_TRUE(life->tmr_RunModeCheck->isActive());
    EXPECT_FALSE(life->tmr_ConnState->isActive());
    EXPECT_GE(view.menuLoads, 1);
    EXPECT_TRUE(view.connStates.last().contains("[本地模式]")) << view.connStates.last().toStdString();
    const int probes = Requests("/account/getNows");
    // Asks for at least two further requests. With one probe so far it waits for the third, which
    // shows that the timer keeps running after a failed probe and does not fire just once.
    ASSERT_TRUE(WaitFor([&] { return Requests("/account/getNows") > probes + 1; }, 5000));
    EXPECT_EQ(RunConfig.RunMode, 2);

    // The platform answers again: online, probing at the online interval.
    const int loads = view.menuLoads;
    ASSERT_TRUE(g_sim->clearSwitch("/account/getNows"));
    ASSERT_TRUE(WaitFor([] { return RunConfig.RunMode == 1; }, 5000));
    // Waits for the interval too, since RunMode may read 1 before the life has finished switching.
    ASSERT_TRUE(WaitFor([this] { return life->tmr_RunModeCheck->interval() == ShortIntervals().RunModeOnline; },
                        2000));
    EXPECT_TRUE(life->tmr_RunModeCheck->isActive());
    EXPECT_TRUE(life->tmr_ConnState->isActive());
    EXPECT_GT(view.menuLoads, loads);
    EXPECT_GE(Requests("/account/login"), 1); // signed in again
    EXPECT_EQ(life->ForceQuit, 0);
    EXPECT_EQ(restarts, 0);
}

TEST_F(MainLifeTest, MessagesReachTheirHandlers)
{
    life->RobPatientOrderNo = QStringLiteral("ORD-9");
    // FormCreate is not called here, so the view starts with no menu loads. The first two messages
    // are sent with one value that acts and one that must do nothing, which is why their counts
    // below are 1 and not 2.
    const struct { unsigned msg; qintptr lParam; } sent[] = {
        {platform::USER_NEW_MSG_WARN, 1}, {platform::USER_NEW_MSG_WARN, 0},
        {platform::USER_ACTIVE_MAIN_FROM, 1}, {platform::USER_ACTIVE_MAIN_FROM, 2},
        {platform::USER_MSG_WND_ACCEPT_ORDER, 0}, {platform::USER_RESET_CAN_CLOSE, 0},
        {platform::USER_ONLINE_RUN_MODE, 7},
    };
    for (const auto& s : sent)
        EXPECT_TRUE(platform::sendMessage(registration.handle(), s.msg, 0, s.lParam));
    EXPECT_EQ(view.msgWnds, 1);
    EXPECT_EQ(view.restores, 1);
    EXPECT_EQ(view.accepted, QStringList{"ORD-9"});
    EXPECT_EQ(view.menuLoads, 0); // 2026 with another value is ignored

    qintptr r = 0;
    // The life leaves WM_CLOSE alone and reports it as not handled, so the window's ordinary close
    // handling stays in charge.
    EXPECT_FALSE(life->HandleMessage({platform::WM_CLOSE, 0, 0}, &r));

    platform::postMessage(registration.handle(), platform::USER_ONLINE_RUN_MODE, 0, 2);
    ASSERT_TRUE(WaitFor([this] { return view.grabHidden == 1; }, 2000));
    EXPECT_EQ(life->tmr_RunModeCheck->interval(), ShortIntervals().RunModeOffline);

    // A closing window follows no switch, also not the one its own logout
    // request sends when the platform is gone.
    RunConfig.Platform_server = QStringLiteral("http://127.0.0.1:9");
    // The logout cannot reach that server, which itself leads to a posted offline notice. It is
    // delivered by processEvents below, after the close has begun.
    life->FormCloseQuery();
    EXPECT_EQ(RunConfig.RunMode, 2);
    // The message still counts as handled, but the switch is ignored: menuLoads stays at the 1
    // from the earlier change to offline.
    EXPECT_TRUE(platform::sendMessage(registration.handle(), platform::USER_ONLINE_RUN_MODE, 0, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.menuLoads, 1);
    EXPECT_FALSE(life->tmr_RunModeCheck->isActive());
}

TEST_F(MainLifeTest, SignInStateClosesWhenAnotherWorkstationTookTheAccount)
{
    life->FormCreate();
    ASSERT_TRUE(life->tmr_loginState->isActive());
    // Still this computer's stamp: the one check finds the row, the timer stays off.
    ASSERT_TRUE(WaitFor([this] { return !life->tmr_loginState->isActive(); }, 3000));
    EXPECT_EQ(view.closes, 0);

    ASSERT_TRUE(db->database().runScript(QStringLiteral(
        "UPDATE tb_dict_operator SET login_pcname = 'OTHER-PC', login_ipaddr = '10.9.9.9' WHERE user_id = 'U1001';\n")));
    // The timer has switched itself off after its one successful check, so the second check is
    // called by hand.
    life->tmr_loginStateTimer();
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(restarts, 1);
    // As with a forced close from getNows, the platform is not told to log out, because the
    // account now belongs to the other workstation.
    EXPECT_EQ(Requests("/account/logout"), 0);
    EXPECT_EQ(LoginType(), 0);
}

} // namespace

namespace {

TEST_F(MainLifeTest, ClosingTheWindowDuringTheRunModeRequestDropsItsAnswer)
{
    RegisterShellForms();
    // QPointer becomes null when the window is deleted, which lets the test tell a closed window
    // from a deleted one.
    QPointer<TfrmMain> w = new TfrmMain;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->Life()->SetConfigIniPath(iniPath);
    w->show();
    // The platform answers late, naming another computer: a forced close
    // with a restart, were the answer still wanted.
    SetHolder(QStringLiteral("OTHER-PC-42"));
    // The click comes after 150 ms and the answer after 600 ms, so the close happens while the
    // request is still waiting inside the slot called below.
    ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/account/getNows"), QJsonObject{{"delayMs", 600}}));
    script.Answer(mrYes); // 确定要退出系统吗？
    QTimer::singleShot(150, [w] {
        if (w)
            w->btn_close->click();
    });
    // Returns only when the request is over. Deleting the window during that time would destroy
    // the life whose method is still running, so the deletion has to wait.
    w->Life()->tmr_RunModeCheckTimer();
    // The request has returned: the window is still there, closed.
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(WaitFor(
        [&] {
            // Qt's processEvents does not carry out a deferred delete that was posted outside a
            // running event loop, so these events are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        },
        3000))
        << "the closed window is deleted afterwards";
    EXPECT_EQ(ends, 1);
    // The late answer named another computer, which would have restarted the program; zero
    // restarts shows it was dropped.
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(script.MessageTexts(), QStringList{"确定要退出系统吗？"});
    EXPECT_EQ(LoginType(), 1);
    g_sim->clearSwitch(QStringLiteral("/account/getNows"));
}

TEST_F(MainLifeTest, AFailedSignInStampDefersTheSignInStateCheck)
{
    // The row names another workstation, and every change of it is refused.
    QSqlQuery q(db->dv()->GetFnConnection());
    ASSERT_TRUE(q.exec("UPDATE tb_dict_operator SET login_pcname = 'OTHER-PC-42', login_ipaddr = '192.0.2.99' "
                       "WHERE user_id = 'U1001'"));
    // Created after the UPDATE above, which it would otherwise refuse too. Reading the row still
    // works, so a sign-in check could see the other workstation's name and wrongly close the
    // window.
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse_operator BEFORE UPDATE ON tb_dict_operator FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"))
        << q.lastError().text().toStdString();
    life->FormCreate();
    // Four intervals of 200 ms leave time for several ticks of the sign-in check.
    WaitFor([] { return false; }, 4 * ShortIntervals().LoginState);
    EXPECT_EQ(view.closes, 0);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(Operator("login_pcname"), "OTHER-PC-42");
    // After a completed check this timer goes off, as the previous sign-in test shows. Still being
    // active means that the check is put off, not done.
    EXPECT_TRUE(life->tmr_loginState->isActive());

    // Once the stamp is written, the check compares with this sign-in's own.
    ASSERT_TRUE(q.exec("DROP TRIGGER refuse_operator"));
    // The test does not write the stamp itself; the life has to try again on its own once the row
    // accepts changes.
    ASSERT_TRUE(WaitFor([&] { return Operator("login_pcname") == GetComputerNameStr(); }, 3000));
    WaitFor([] { return false; }, 3 * ShortIntervals().LoginState);
    EXPECT_EQ(view.closes, 0);
    EXPECT_EQ(restarts, 0);
}

TEST_F(MainLifeTest, TheWindowStopsItsTimersAndThreadsBeforeItsPagesGo)
{
    RegisterShellForms();
    auto* w = new TfrmMain;
    ASSERT_TRUE(w->Life()->HasMessagingThreads());
    ASSERT_FALSE(w->OpenWndList().isEmpty());
    QWidget* home = w->OpenWndList().at(0)->Aform;
    ASSERT_NE(home, nullptr);
    // Both start values would fail the checks at the end, so the test cannot pass if the handler
    // below never runs.
    int stopsSeen = -1;
    bool timerSeenActive = true;
    TMainLife* life = w->Life();
    // Runs inside the delete of the window, at the moment the first page is destroyed. It reads
    // the life there, so the life must still exist at that point, with its timers and threads
    // already stopped.
    QObject::connect(home, &QObject::destroyed, [&, life] {
        stopsSeen = FakeThreads::stops;
        timerSeenActive = life->tmr_updatetime->isActive() || life->tmr_RobOrder->isActive();
    });
    ASSERT_TRUE(life->tmr_updatetime->isActive());
    delete w;
    // Only the real window's life has started threads, as the fixture's own life was never created
    // with FormCreate, so the single stop is the window's.
    EXPECT_EQ(stopsSeen, 1);
    EXPECT_FALSE(timerSeenActive);
}

TEST_F(MainLifeTest, TheTitleTogglesMaximisedAndOnlySmallScreensStartMaximised)
{
    const struct { int width; bool maximised; } screens[] = {{1024, true}, {1366, true}, {1440, true},
                                                              {1441, false}, {1920, false}};
    // The limit is inclusive: 1440 starts maximised and 1441 does not.
    for (const auto& s : screens)
        EXPECT_EQ(TfrmMain::MaximisedAtStart(s.width), s.maximised) << s.width;

    RegisterShellForms();
    TfrmMain w;
    w.show();
    ASSERT_FALSE(w.isMaximized());
    // The label and the panel behind it must both react, so one is used to maximise and the other
    // to restore.
    QTest::mouseDClick(w.lbl_title, Qt::LeftButton);
    EXPECT_TRUE(w.isMaximized());
    QTest::mouseDClick(w.pnl_title, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_FALSE(w.isMaximized());
    w.hide();
    // The test screen is narrower than 1440.
    ASSERT_LE(w.screen()->geometry().width(), 1440);
    // ShowAtStart applies the width rule to the screen the window is on, whereas the plain show()
    // above left it at normal size. The check before it guards the expectation against a wider
    // test screen.
    w.ShowAtStart();
    EXPECT_TRUE(w.isMaximized());
}

} // namespace
