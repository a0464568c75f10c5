// The broker receiver: the dispatch of frames to the seven handlers on the
// main thread (scratch MariaDB), the recovery against the platform
// simulator, and the thread on the scratch ActiveMQ: offers that reach the
// window, a broker of its own restarted and frozen, a processing failure
// (in-process server), and its owner's stop during a sleep, a pending
// hand-over, a connect that never gets an answer and a recovery request the
// platform does not answer.
#include "FakeStompServer.h"
#include "PlatformSim.h"
#include "StompClient.h"
#include "TestDb.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"
#include "uThreadReceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

#include <csignal>
#include <sys/types.h>

namespace {

const QString kDoctor = QStringLiteral("110101198001010011");
// PointAt stores this as the broker password, and OffersThroughTheBrokerReachTheWindow searches
// the log lines for it. It has to stay distinctive, or an unrelated log line could contain it by
// chance.
const QString kPasscode = QStringLiteral("mq-pass-7Qz");

// One simulator serves all tests of the program. SimEnvironment owns it, and the fixture's SetUp
// resets it, so a test has to set the orders and switches it needs itself.
TPlatformSim* g_sim = nullptr;

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sim = new TPlatformSim;
        QString error;
        ASSERT_TRUE(g_sim->start({}, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        delete g_sim;
        g_sim = nullptr;
    }
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// Polls a condition on the main thread while its events keep running. The condition is tested
// before the time is, so one that already holds returns at once, and it is tested again after the
// last sleep. A condition that is always false turns the call into a pause with a live event loop.
template <typename Cond>
bool WaitFor(Cond cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // The receiver's thread hands work over to the main thread, so without this call a test
        // would wait for something it blocks itself. It returns early when no event is pending,
        // and the short sleep after it keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Builds the body of an offer. The defaults pass the settings made by Allow(): level 2 matches the
// doctor's level "2". Method 2 depends on the voice switch and method 3 on the video switch. The
// id is the order number with "VO-" in front, so a test can predict it.
QJsonObject Order(const QString& orderNo, int method = 1, const QJsonValue& level = 2)
{
    return QJsonObject{{"hasEmr", false},
                       {"orderNo", orderNo},
                       {"visitsOrderId", "VO-" + orderNo},
                       {"patientRealName", QStringLiteral("欧阳明华")},
                       {"patientIdNumber", "110101199003071234"},
                       {"patientPhone", "13812345678"},
                       {"isAnonymous", 0},
                       {"itemMethod", method},
                       {"expertLevel", level},
                       {"amountDoctorObtain", 12.5}};
}

// QJsonObject keeps its keys sorted, so equal orders give identical text. The tests on repeated
// bodies rely on this.
QString Json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Builds a frame as the broker would deliver it, with the kind of event in "flag" and the
// addressee in "cid". Each frame gets a fresh message-id, so a repeat in these tests can be
// recognised by its content but not by its id.
IStompFrame Frame(const QString& flag, const QString& cid, const QString& body)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand(QStringLiteral("MESSAGE"));
    IStompHeaders h = StompUtils::Headers();
    h->Add(QStringLiteral("message-id"), QUuid::createUuid().toString(QUuid::Id128));
    h->Add(QStringLiteral("flag"), flag);
    h->Add(QStringLiteral("cid"), cid);
    f->SetHeaders(h);
    f->SetBody(body);
    return f;
}

// The body that confirms an order. The start time is text holding milliseconds since 1970:
// 1766023200000 is 02:00 UTC, which WonLostCancelledRefused reads back as 10:00, eight hours
// ahead. The "VR-" and "RN-" prefixes keep the two record numbers apart in the checks.
QString Confirm(const QString& orderNo)
{
    return Json({{"orderNo", orderNo}, {"visitsRecordId", "VR-" + orderNo}, {"recordNo", "RN-" + orderNo},
                 {"visitsStartTime", "1766023200000"}, {"interrogationAccessDuration", 30}});
}

// An ActiveMQ of the test's own on a fixed loopback port, so that it can be
// stopped, started again at the same address, frozen and thawed.
class OwnBroker {
public:
    // If the helper fails or prints no number, the port stays 0 and start() then returns false, so
    // the failure shows up in the test's own assertion.
    OwnBroker()
    {
        QByteArray out;
        if (TPlatformSim::run(testenv::sourceDir() + "/testing/freeport", {},
                              QProcessEnvironment::systemEnvironment(), 10000, &out) == 0)
            m_port = QString::fromUtf8(out).trimmed().toInt();
    }
    // The thaw comes first because a process halted by SIGSTOP cannot act on a stop command. The
    // member m_state is destroyed after this body, so its directory still exists while the stop
    // runs.
    ~OwnBroker()
    {
        thaw();
        if (m_started)
            run("stop");
    }
    int port() const { return m_port; }
    // The conditions are tested from left to right, so the script runs only with a port and a
    // valid directory. A failed start leaves m_started false and the destructor then has nothing
    // to stop. The port is kept between starts, so a receiver pointed at it can come back.
    bool start() { return m_started = m_port > 0 && m_state.isValid() && run("start"); }
    // m_started is cleared before the command runs, so the destructor does not stop the broker a
    // second time, even when this command fails.
    bool stop()
    {
        thaw();
        m_started = false;
        return run("stop");
    }
    // SIGSTOP: the broker's connections stay open and fall silent.
    bool freeze()
    {
        // The process id is read from the state directory at each freeze, because a restarted
        // broker has a new one.
        QFile f(m_state.filePath("activemq.pid"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // Text that is not a number gives 0. The test for a positive id matters: kill() with 0
        // would signal the whole process group, including this test program.
        m_frozen = f.readAll().trimmed().toLongLong();
        return m_frozen > 0 && ::kill(pid_t(m_frozen), SIGSTOP) == 0;
    }
    // Can be called at any time, since it does nothing when no process is frozen. Setting the id
    // back to 0 prevents a later call from signalling a process that has since received the same
    // number.
    void thaw()
    {
        if (m_frozen > 0)
            ::kill(pid_t(m_frozen), SIGCONT);
        m_frozen = 0;
    }

private:
    // Through the simulator client's runner, which ThreadSanitizer follows.
    bool run(const QString& cmd)
    {
        // The script learns the port from the environment and its directory from the last
        // argument. Start and stop must pass the same two values to mean the same broker.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CLINIC_ACTIVEMQ_STOMP_PORT", QString::number(m_port));
        return TPlatformSim::run("/bin/bash", {testenv::sourceDir() + "/testing/activemq", cmd, m_state.path()}, env,
                                 120000) == 0;
    }
    QTemporaryDir m_state;
    int m_port = 0;
    bool m_started = false;
    // The process id of the halted broker, or 0 while none is halted.
    qint64 m_frozen = 0;
};

// A logger that fails once on the first line that starts with a text.
class FailingLogger final : public ILogger {
public:
    // The inner logger is not owned and must outlive this object. Everything except the one
    // failing line goes through to it, so counts taken on the inner logger stay valid.
    explicit FailingLogger(ILogger* inner, QString prefix) : m_inner(inner), m_prefix(std::move(prefix)) {}
    void Debug(const QString& Log) override
    {
        // The prefix is tested first, so other lines do not use up the single failure. The atomic
        // exchange lets just one thread throw, even if two log a matching line together. The
        // failing line itself does not reach the inner logger; the next matching one does.
        if (Log.startsWith(m_prefix) && !m_failed.exchange(true))
            throw std::runtime_error("logger failure");
        m_inner->Debug(Log);
    }
    void DebugFmt(const QString& Log, const QVariantList& Params) override { m_inner->DebugFmt(Log, Params); }
    void Error(const QString& Log) override { m_inner->Error(Log); }
    void ErrorFmt(const QString& Log, const QVariantList& Params) override { m_inner->ErrorFmt(Log, Params); }
    void Fatal(const QString& Log) override { m_inner->Fatal(Log); }
    void FatalFmt(const QString& Log, const QVariantList& Params) override { m_inner->FatalFmt(Log, Params); }
    void Info(const QString& Log) override { m_inner->Info(Log); }
    void InfoFmt(const QString& Log, const QVariantList& Params) override { m_inner->InfoFmt(Log, Params); }
    void Warn(const QString& Log) override { m_inner->Warn(Log); }
    void WarnFmt(const QString& Log, const QVariantList& Params) override { m_inner->WarnFmt(Log, Params); }
    // These answers are fixed and the setters do nothing, so code that asks for the state or level
    // before logging is told that debug lines are wanted.
    bool GetEnabled() const override { return true; }
    TWindowHandle GetFormHandle() const override { return 0; }
    QString GetLogFileDir() const override { return {}; }
    int GetLogerLevel() const override { return LOG_DEBUG; }
    TWindowHandle GetLogShowerHandle() const override { return 0; }
    void SetEnabled(bool) override {}
    void SetFormHandle(TWindowHandle) override {}
    void SetLogFileDir(const QString&) override {}
    void SetLogerLevel(int) override {}
    void SetLogShowerHandle(TWindowHandle) override {}
    bool failed() const { return m_failed; }

private:
    ILogger* m_inner;
    QString m_prefix;
    std::atomic<bool> m_failed{false};
};

// Counts boxes asked from any thread.
class BoxCounter final : public IModalHost {
public:
    // Takes the place of the current modal host and puts it back on destruction, so nested hosts
    // have to end in reverse order. Boxes are answered at once, which keeps an unexpected one from
    // blocking the test before it can be counted.
    BoxCounter() { m_previous = SetModalHost(this); }
    ~BoxCounter() override { SetModalHost(m_previous); }
    int MsgBox(const QString&, const QString&, int, int) override { ++boxes; return mrOk; }
    int ExecDialog(QDialog*) override { ++boxes; return mrCancel; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::atomic<int> boxes{0};
private:
    IModalHost* m_previous = nullptr;
};

// Gives each test a scratch database, a capturing logger, a known run configuration and a window
// that records order events. Dispatch tests call the receiver directly on the main thread through
// Feed(); thread tests start it and watch the log, the tables and the recorded codes through
// WaitFor().
class Receiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        ASSERT_TRUE(g_sim->reset());
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        // The run configuration is global, so values left by an earlier test are cleared before
        // this test's own are set.
        RunConfig.Clear();
        RunConfig.RunMode = 1;
        RunConfig.InstitutionId = QStringLiteral("I1");
        RunConfig.InstitutionCode = QStringLiteral("JG01");
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        RunConfig.NowDoctor_loginName = QStringLiteral("zhangsan");
        RunConfig.DoctorIdNumber = kDoctor;
        RunConfig.Platform_server = g_sim->url();
        RunConfig.Token.set(QStringLiteral("TOKEN-1"));
        Allow();
        log = std::make_unique<testenv::CaptureLogger>();
        window = std::make_unique<QObject>();
        // Stands in for the window that listens to the receiver. Only the event code in wParam is
        // kept, in order of arrival. The tests show 1 for an offer into an empty queue, 2 won, 3
        // directed to the doctor, 4 lost, 5 cancelled and 6 refused.
        registration.reset(window.get(), [this](const platform::WindowMessage& m) -> qintptr {
            if (m.msg == platform::WM_ORDER_EVENT)
                codes << int(m.wParam);
            return 0;
        });
    }
    void TearDown() override
    {
        // The receiver goes first because it works with the window handle, the logger and the
        // database, which are released after it.
        receiver.reset();
        registration.release();
        log.reset();
        db.reset();
    }
    // Sets the state in which an offer to all doctors passes the checks. A test then spoils one
    // setting at a time, so a refusal can be put down to that setting.
    // DispatchByFlagCidAndTheDoctorsState calls it again for each case to undo the previous
    // change.
    static void Allow()
    {
        RunConfig.InstitutionCertificationState = QStringLiteral("0");
        RunConfig.DoctorCertificationState = QStringLiteral("0");
        RunConfig.supportOnlineVisits = QStringLiteral("Y");
        RunConfig.supportPicTextVisits = QStringLiteral("Y");
        RunConfig.supportVoiceVisits = QStringLiteral("Y");
        RunConfig.supportVideoVisits = QStringLiteral("Y");
        RunConfig.visits_state = QStringLiteral("N");
        RunConfig.Doctor_expertLevel = QStringLiteral("2");
        RunConfig.authority.insert(QStringLiteral("在线问诊"), true);
    }
    // Creates the receiver without starting its thread. Tests of the thread call start()
    // themselves, after the broker's address is in the database.
    void Make() { receiver = std::make_shared<TThreadReceiver>(true, registration.handle()); }
    // Runs the handler on the calling thread, so tables, queues and codes can be checked as soon
    // as it returns.
    void Feed(const QString& flag, const QString& cid, const QString& body) { receiver->ProcessFrame(Frame(flag, cid, body)); }

    // Returns -1 when the query fails or gives no row, so a check that expects 0 cannot pass
    // because of a broken statement.
    int Count(const QString& sql, const QVariantList& params = {})
    {
        auto q = db->dv()->OpenQuery(sql, 0, params);
        return q && q->next() ? q->value(0).toInt() : -1;
    }
    int TempRows() { return Count(QStringLiteral("SELECT COUNT(*) FROM temp_visits_order")); }
    int OwnRows() { return Count(QStringLiteral("SELECT COUNT(*) FROM tb_visits_order")); }
    // A negative state counts the messages of all states; 0 and above select one state.
    int Messages(int state = -1)
    {
        return state < 0 ? Count(QStringLiteral("SELECT COUNT(*) FROM tb_messages"))
                         : Count(QStringLiteral("SELECT COUNT(*) FROM tb_messages WHERE msg_state = ?"), {state});
    }
    // Zero affected rows is fine, as when an empty table is cleared. A failed assertion leaves
    // only this helper: the calling test is marked as failed but goes on.
    void Exec(const QString& sql) { ASSERT_GE(db->dv()->ExecuteSQL(sql, false, false), 0) << sql.toStdString(); }
    // Writes the broker's address and login where the receiver looks them up, so it has to be
    // called before start().
    void PointAt(const QString& host, int port)
    {
        for (const auto& [code, value] : {std::pair<QString, QString>{"MQ_HostName", host},
                                          {"MQ_HostPort", QString::number(port)},
                                          {"MQ_UserName", "doctor"},
                                          {"MQ_PassWord", kPasscode}}) {
            // Deleting first leaves one row for each code, even when a value was there already.
            db->dv()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_param WHERE param_code = ?"), true, false, {code});
            ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)"),
                                           true, false, {code, value}), 1);
        }
        log->clear(); // the test's own statements; the receiver's lines follow
    }
    // Sends through a connection of its own to the shared broker, independent of the receiver's.
    // Flag and cid travel as headers, just as Frame() sets them for direct calls.
    void Publish(const QString& flag, const QString& cid, const QString& body)
    {
        IStompClient c = StompUtils::StompClient();
        c->SetHost(testenv::stompHost()).SetPort(testenv::stompPort());
        c->Connect();
        IStompHeaders h = StompUtils::Headers();
        h->Add(QStringLiteral("flag"), flag);
        h->Add(QStringLiteral("cid"), cid);
        c->Send(QLatin1String(mqformat::ORDER_TOPIC), body, h);
        c->Disconnect();
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
    std::unique_ptr<QObject> window;
    platform::WindowRegistration registration;
    std::shared_ptr<TThreadReceiver> receiver;
    QList<int> codes;
};

// ---- Dispatch -------------------------------------------------------------------

TEST_F(Receiver, DispatchByFlagCidAndTheDoctorsState)
{
    struct Case {
        const char* what;
        QString flag, cid;
        QJsonObject order;
        std::function<void()> prepare;
        // The expected row counts after the frame include what prepare inserted. In "busy doctor"
        // the single own row is the prepared order W; the offer itself adds nothing.
        int temp, own, messages;
        QList<int> codes;
    };
    const QString lower = kDoctor.toLower();
    // Flag 0 with cid 0 is an offer to all and must pass the checks. With the doctor's number as
    // cid it is a directed order, which is stored even while visits_state is "Y". The level is
    // compared as text: a 2 in the order matches "2" but neither "02" nor " 2".
    const std::vector<Case> cases = {
        {"offer to all", "0", "0", Order("A"), {}, 1, 0, 0, {1}},
        {"busy doctor", "0", "0", Order("A"),
         [this] { Exec("INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, order_status, institution_id)"
                       " VALUES ('VO-W', 'W', '" + kDoctor + "', 6, 'I1')"); }, 0, 1, 0, {}},
        {"institution not certified", "0", "0", Order("A"), [] { RunConfig.InstitutionCertificationState = "1"; }, 0, 0, 0, {}},
        {"doctor not certified", "0", "0", Order("A"), [] { RunConfig.DoctorCertificationState = "1"; }, 0, 0, 0, {}},
        {"online visits off", "0", "0", Order("A"), [] { RunConfig.supportOnlineVisits = "N"; }, 0, 0, 0, {}},
        {"without the right", "0", "0", Order("A"), [] { RunConfig.authority.clear(); }, 0, 0, 0, {}},
        {"in a consultation", "0", "0", Order("A"), [] { RunConfig.visits_state = "Y"; }, 0, 0, 0, {}},
        {"voice switched off", "0", "0", Order("A", 2), [] { RunConfig.supportVoiceVisits = "n"; }, 0, 0, 0, {}},
        {"video switched on (any case)", "0", "0", Order("A", 3), [] { RunConfig.supportVideoVisits = "y"; }, 1, 0, 0, {1}},
        {"other mode", "0", "0", Order("A", 9), {}, 0, 0, 0, {}},
        {"level 2 matches 2", "0", "0", Order("A", 1, 2), {}, 1, 0, 0, {1}},
        {"level 02 does not", "0", "0", Order("A", 1, 2), [] { RunConfig.Doctor_expertLevel = "02"; }, 0, 0, 0, {}},
        {"level ' 2' does not", "0", "0", Order("A", 1, 2), [] { RunConfig.Doctor_expertLevel = " 2"; }, 0, 0, 0, {}},
        {"level 3 does not", "0", "0", Order("A", 1, 3), {}, 0, 0, 0, {}},
        {"no level", "0", "0", Order("A", 1, 0), {}, 0, 0, 0, {}},
        {"directed to the doctor (case)", "0", lower, Order("A"), [] { RunConfig.visits_state = "Y"; }, 0, 1, 1, {3}},
        {"directed to another", "0", "X1", Order("A"), {}, 0, 0, 0, {}},
        {"unknown flag", "9", "0", Order("A"), {}, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM temp_visits_order");
        Exec("DELETE FROM tb_visits_order");
        Exec("DELETE FROM tb_messages");
        // The permissions are restored before prepare changes one of them. The other way round,
        // the change would be overwritten and the case would test nothing.
        Allow();
        if (c.prepare)
            c.prepare();
        codes.clear();
        // A fresh receiver is needed for each case. Most cases send the same body, which a
        // receiver that had accepted it would ignore as a repeat, and code 1 is sent only when the
        // queue was empty.
        Make();
        Feed(c.flag, c.cid, Json(c.order));
        EXPECT_EQ(TempRows(), c.temp);
        EXPECT_EQ(OwnRows(), c.own + 0);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(codes, c.codes);
        receiver.reset();
    }
}

TEST_F(Receiver, RepeatsAreIgnoredOffersQueueOldestFirst)
{
    Make();
    Feed("0", "0", Json(Order("A")));
    Feed("0", "0", Json(Order("A"))); // the same body again
    Feed("0", "0", Json(Order("B")));
    // Three frames give two rows, because the second A is dropped. A finds the queue empty and
    // raises code 1; B finds A waiting and raises none.
    EXPECT_EQ(TempRows(), 2);
    EXPECT_EQ(codes, QList<int>{1}); // only the first order of an empty queue
    const QList<TMQEntity*> waiting = receiver->WaitRobberyOrderConfirmQueue().ArrayList();
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_EQ(waiting[0]->VisitsOrder().order_no, "A");
    EXPECT_EQ(log->count(QStringLiteral("两包数据相同，不做处理")), 1);

    // A refused offer is not accepted: its repeat is examined again.
    RunConfig.supportVoiceVisits = "N";
    Feed("0", "0", Json(Order("V", 2)));
    Feed("0", "0", Json(Order("V", 2)));
    // Two refusal lines show that the second V went through the checks again. Had the refused body
    // been remembered, it would have been dropped as a repeat.
    EXPECT_EQ(log->count(QStringLiteral("没有在线问诊的权限或者正在问诊中,不能抢单")), 2);

    // A directed order twice: one row, one message, one event.
    codes.clear();
    Feed("0", kDoctor, Json(Order("D")));
    // X comes between the two D orders, so the second D is not simply a repeat of the frame just
    // before it.
    Feed("0", kDoctor, Json(Order("X")));
    Feed("0", kDoctor, Json(Order("D")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_visits_order WHERE order_no = 'D'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_messages WHERE msg_order_no = 'D'"), 1);
    // One code 3 for D and one for X; the repeated D raises none.
    EXPECT_EQ(codes, (QList<int>{3, 3}));
}

TEST_F(Receiver, WonLostCancelledRefused)
{
    Make();
    for (const char* no : {"A", "B", "C", "E"})
        Feed("0", "0", Json(Order(no)));
    ASSERT_EQ(TempRows(), 4);
    // Orders B, C and E each get a message in state 0, so the lost, cancelled and refused events
    // have one to deal with. None may be left in state 0 at the end.
    Exec("INSERT INTO tb_messages (msg_id, msg_state, msg_order_no, institution_id, msg_doctor) VALUES "
         "('M1', 0, 'B', 'I1', 'zhangsan'), ('M2', 0, 'C', 'I1', 'zhangsan'), ('M3', 0, 'E', 'I1', 'zhangsan')");
    codes.clear();

    // A confirmation with the doctor's own number as cid means the order is won. It leaves the
    // temporary table, gets its record numbers in tb_visits_order with state 5, and joins the
    // success queue.
    Feed("1", kDoctor, Confirm("A"));
    EXPECT_EQ(codes, QList<int>{2});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM temp_visits_order WHERE order_no = 'A'"), 0);
    auto q = db->dv()->OpenQuery(QStringLiteral("SELECT visits_record_id, record_no, interrogation_access_duration, "
                                                "visits_start_time, order_status FROM tb_visits_order WHERE order_no = 'A'"));
    ASSERT_TRUE(q && q->next());
    EXPECT_EQ(q->value(0).toString(), "VR-A");
    EXPECT_EQ(q->value(1).toString(), "RN-A");
    EXPECT_EQ(q->value(2).toInt(), 30);
    EXPECT_EQ(q->value(3).toDateTime().toString("yyyy-MM-dd hh:mm:ss"), "2025-12-18 10:00:00");
    EXPECT_EQ(q->value(4).toInt(), 5);
    EXPECT_EQ(receiver->RobberyOrderSuccessQueue().Size(), 1);

    // The same flag 1 with another cid means that someone else won B. Flag 4 cancels C, for which
    // the order number is enough, and flag 10 refuses E. The codes 4, 5 and 6 follow the 2 from
    // before.
    Feed("1", "SOMEONE-ELSE", Confirm("B"));
    Feed("4", "0", Json({{"orderNo", "C"}}));
    Feed("10", kDoctor, Confirm("E"));
    EXPECT_EQ(codes, (QList<int>{2, 4, 5, 6}));
    EXPECT_EQ(TempRows(), 0);
    EXPECT_EQ(Messages(0), 0);
    EXPECT_EQ(receiver->CurrMQEntity().VisitsOrder().visits_order_id, "VO-E"); // left for the window

    // Events for orders never held change nothing.
    codes.clear();
    // Neither Z nor Y was offered before, so there is no held order to move or remove, and the
    // window must not be told of one.
    Feed("1", kDoctor, Confirm("Z"));
    Feed("1", "OTHER", Confirm("Y"));
    EXPECT_TRUE(codes.isEmpty());
}

// A failed write leaves both tables as they were: the won order is not in
// tb_visits_order without its temp row gone, and a re-offered order keeps its
// old temp row when the new one cannot be written.
TEST_F(Receiver, WritesThatBelongTogetherStandOrFallTogether)
{
    Make();
    Feed("0", "0", Json(Order("A")));
    ASSERT_EQ(TempRows(), 1);
    codes.clear();
    // The trigger refuses only updates, so an insert into the same table before it would succeed.
    // Finding no own row and the temporary row still there shows that nothing was half done.
    Exec("CREATE TRIGGER no_update BEFORE UPDATE ON tb_visits_order FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    Feed("1", kDoctor, Confirm("A"));
    EXPECT_EQ(OwnRows(), 0);
    EXPECT_EQ(TempRows(), 1);
    // The window and the success queue must not hear of a win that was not stored.
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(receiver->RobberyOrderSuccessQueue().Size(), 0);
    Exec("DROP TRIGGER no_update");

    Exec("CREATE TRIGGER no_insert BEFORE INSERT ON temp_visits_order FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    QJsonObject again = Order("A");
    // The changed body gets past the check for repeats, so the stored offer really is due for
    // replacement. One remaining row after the refused insert means that the old one was not lost.
    again.insert("orderAmount", 99); // another body for the same order
    Feed("0", "0", Json(again));
    EXPECT_EQ(TempRows(), 1);
    Exec("DROP TRIGGER no_insert");

    Exec("CREATE TRIGGER no_message BEFORE INSERT ON tb_messages FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    // A directed order needs both its own row and a message. With the message refused, the order
    // row must not remain alone.
    Feed("0", kDoctor, Json(Order("D")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_visits_order WHERE order_no = 'D'"), 0);
    Exec("DROP TRIGGER no_message");
}

TEST_F(Receiver, LogLinesMaskPatientsAtEveryLevel)
{
    Make();
    Feed("0", "0", Json(Order("A")));
    Feed("0", "0", Json(Order("A")));
    QJsonObject bad = Order("B");
    // A level that is not a number takes the body off the normal path, so the masking is checked
    // there as well.
    bad.insert("expertLevel", "x");
    Feed("0", "0", Json(bad));
    // The database layer's own statement lines are not the receiver's.
    QStringList lines = log->lines();
    lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("执行SQL语句")); });
    const QString all = lines.join('\n');
    // Shows first that the received content was logged at all; on an empty log the searches for
    // clear text below would pass without proving anything.
    EXPECT_TRUE(all.contains("收到MQ消息服务器的内容")) << all.toStdString();
    for (const char* clear : {"欧阳明华", "110101199003071234", "13812345678"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(clear))) << clear << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("欧***"))) << all.toStdString();
    // The identity number keeps its first six and last four characters and the phone number its
    // first three and last four. Each hidden character becomes one star, so the length stays the
    // same: 6 + 8 + 4 = 18 and 3 + 4 + 4 = 11.
    EXPECT_EQ(MaskPersonalData(R"({"patientIdNumber":"110101199003071234","patientPhone":"13812345678"})"),
              R"({"patientIdNumber":"110101********1234","patientPhone":"138****5678"})");
}

// ---- Recovery ---------------------------------------------------------------------

TEST_F(Receiver, RecoveryKeepsAssignedOrdersAndChecksOffers)
{
    // The local row of OLD carries an outpatient number, record numbers and state 6, none of which
    // the platform's copy contains. Recovery must not overwrite them with the poorer copy.
    Exec("INSERT INTO tb_visits_order (visits_order_id, order_no, doctor_id_number, order_status, outpatient_no,"
         " visits_record_id, record_no, institution_id) VALUES ('VO-OLD', 'OLD', '" + kDoctor + "', 6, 'MZ1', 'VR1', 'RN1', 'I1')");
    Exec("INSERT INTO tb_messages (msg_id, msg_state, msg_order_no, institution_id, msg_doctor) VALUES "
         "('M1', 1, 'OLD', 'I1', 'zhangsan')");
    QJsonObject old = Order("OLD");
    // The simulator keeps its lists by user id: assigned orders in acceptOrderList and open offers
    // in grabOrderList. OLD is known locally and NEW is not.
    ASSERT_TRUE(g_sim->setState({{"dispatchOrders",
                                  QJsonObject{{"U1", QJsonObject{{"acceptOrderList", QJsonArray{old, Order("NEW")}},
                                                                 {"grabOrderList", QJsonArray{Order("G")}}}}}}}));
    Make();
    // The spaces around the id are deliberate: the simulator has an entry for "U1", so the orders
    // are found only if the id is trimmed.
    receiver->FetchDispatchOrders(QStringLiteral(" U1 "));
    auto q = db->dv()->OpenQuery(QStringLiteral("SELECT order_status, outpatient_no, visits_record_id, record_no "
                                                "FROM tb_visits_order WHERE order_no = 'OLD'"));
    ASSERT_TRUE(q && q->next());
    EXPECT_EQ(q->value(0).toInt(), 6);
    EXPECT_EQ(q->value(1).toString(), "MZ1");
    EXPECT_EQ(q->value(2).toString(), "VR1");
    EXPECT_EQ(q->value(3).toString(), "RN1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_messages WHERE msg_order_no = 'OLD'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_visits_order WHERE order_no = 'NEW' AND order_status = 5"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_messages WHERE msg_order_no = 'NEW'"), 1);
    // The single code 3 belongs to NEW. OLD already has its row and message, so it raises no
    // second event.
    EXPECT_EQ(codes, QList<int>{3});
    // The doctor is in a consultation (state 6): no offers are fetched.
    EXPECT_EQ(TempRows(), 0);

    // Without the row in state 6 the doctor is free again, so this time the offer G is fetched.
    Exec("DELETE FROM tb_visits_order");
    ASSERT_TRUE(g_sim->setState(
        {{"dispatchOrders", QJsonObject{{"U1", QJsonObject{{"grabOrderList", QJsonArray{Order("G")}}}}}}}));
    codes.clear();
    receiver->FetchDispatchOrders(QStringLiteral("U1"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM temp_visits_order WHERE order_no = 'G'"), 1);

    // Pending offers: still open (5 or 6) queued with code 1, others removed.
    Feed("0", "0", Json(Order("H")));
    // Pop() hands the entity over to the caller, hence the delete. With the queue empty but both
    // temporary rows kept, whatever is queued afterwards must come from CheckPendingGrabOrders().
    while (TMQEntity* m = receiver->WaitRobberyOrderConfirmQueue().Pop())
        delete m;
    codes.clear();
    ASSERT_TRUE(g_sim->setState({{"orders", QJsonObject{{"G", QJsonObject{{"orderStatus", "5"}}},
                                                         {"H", QJsonObject{{"orderStatus", "2"}}}}}}));
    receiver->CheckPendingGrabOrders();
    EXPECT_EQ(codes, QList<int>{1});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM temp_visits_order"), 1);
    const QList<TMQEntity*> waiting = receiver->WaitRobberyOrderConfirmQueue().ArrayList();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0]->VisitsOrder().order_no, "G");
    // The queued entity also carries the request needed to grab the order, built from the user and
    // order numbers.
    EXPECT_EQ(waiting[0]->VisitsOrder().grab_msg, mqformat::GrabRequest("U1", "G"));
}

// ---- The thread ---------------------------------------------------------------------

TEST_F(Receiver, OffersThroughTheBrokerReachTheWindow)
{
    REQUIRE_STOMP();
    PointAt(testenv::stompHost(), testenv::stompPort());
    BoxCounter boxes;
    Make();
    receiver->start();
    // The main thread keeps changing the run configuration meanwhile: the
    // thread reads only its guarded copy (ThreadSanitizer run).
    ASSERT_TRUE(WaitFor([this] {
        RunConfig.visits_state = QStringLiteral("N");
        RunConfig.supportOnlineVisits = QStringLiteral("Y");
        return log->count(QStringLiteral(" 正常")) >= 1;
    }, 15000));
    // "正常" is logged once connected; the subscription to the topic may
    // reach the broker a moment later, and a topic keeps nothing for a
    // subscriber still on its way: the offer is sent again each second (a
    // repeat is ignored by the receiver).
    QElapsedTimer sent;
    sent.start();
    Publish("0", "0", Json(Order("T1")));
    ASSERT_TRUE(WaitFor([&] {
        if (sent.elapsed() > 1000) {
            Publish("0", "0", Json(Order("T1")));
            sent.restart();
        }
        return codes.contains(1);
    }, 15000));
    // The offer may have been published several times by now, yet it is stored once.
    EXPECT_EQ(TempRows(), 1);
    QElapsedTimer t;
    t.start();
    receiver->Stop();
    // While the main thread is blocked here it runs no events, so the receiver has to finish
    // without its help.
    receiver->wait();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(boxes.boxes, 0);
    for (const QString& line : log->lines())
        EXPECT_FALSE(line.contains(kPasscode)) << line.toStdString();
    // Proves that connect frames do reach the log, without which the search for the password would
    // say nothing.
    EXPECT_GE(log->count(QStringLiteral("CONNECT")), 1);
}

TEST_F(Receiver, StopReleasesAPendingHandOver)
{
    REQUIRE_STOMP();
    PointAt(testenv::stompHost(), testenv::stompPort());
    Make();
    receiver->start();
    ASSERT_TRUE(WaitFor([this] { return log->count(QStringLiteral(" 正常")) >= 1; }, 15000));
    Publish("0", "0", Json(Order("P1")));
    // The main thread does not look at its events: the hand-over waits.
    QThread::msleep(3500);
    QElapsedTimer t;
    t.start();
    receiver->Stop();
    // If Stop() did not release the hand-over, both threads would wait for each other; the limit
    // turns that into a failed test rather than a hang.
    ASSERT_TRUE(receiver->wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
    QCoreApplication::processEvents();
    EXPECT_EQ(TempRows(), 0); // the released hand-over did not run
    receiver.reset();
    // An event left over from the hand-over may still be queued. Running the queue once more after
    // the receiver is gone checks that such an event does no harm.
    QCoreApplication::processEvents();
}

TEST_F(Receiver, StopAbortsAConnectThatNeverGetsAnAnswer)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PointAt(QStringLiteral("127.0.0.1"), silent.serverPort());
    Make();
    receiver->start();
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, 10000));
    // The connection exists at this point; the short sleep gives the receiver time to be waiting
    // for the reply when the stop arrives.
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    receiver->Stop();
    ASSERT_TRUE(receiver->wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
}

// A failure outside the guarded blocks of a pass no longer ends the
// receiver: the next pass connects.
TEST_F(Receiver, AFailureOutsideTheGuardedBlocksDoesNotEndIt)
{
    REQUIRE_STOMP();
    PointAt(testenv::stompHost(), testenv::stompPort());
    FailingLogger failing(log.get(), QStringLiteral("Connected"));
    // Set before the thread starts, so that its first "Connected" line meets the failing logger.
    SetLogger(&failing);
    Make();
    receiver->start();
    // The result is kept and checked with EXPECT because an early return would skip the last line
    // and leave the global logger pointing at a destroyed local object.
    const bool connected = WaitFor([this] { return log->count(QStringLiteral(" 正常")) >= 1; }, 15000);
    EXPECT_TRUE(failing.failed());
    EXPECT_TRUE(connected);
    EXPECT_TRUE(receiver->isRunning());
    EXPECT_EQ(log->count(QStringLiteral("MQ Error=logger failure")), 1);
    receiver->Stop();
    receiver->wait();
    // The logger is put back only after the thread has ended, since the thread may use it until
    // then.
    SetLogger(log.get());
}

// A broker of the test's own, stopped and started again at the same port:
// every pass meanwhile logs its connect error; afterwards the receiver
// subscribes again and an offer published then reaches the window.
TEST_F(Receiver, SurvivesARestartOfItsBroker)
{
    REQUIRE_STOMP(); // ActiveMQ is installed
    OwnBroker broker;
    ASSERT_TRUE(broker.start());
    PointAt(QStringLiteral("127.0.0.1"), broker.port());
    Make();
    receiver->start();
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral(" 正常")) == 1; }, 20000));
    ASSERT_TRUE(broker.stop());
    // Two connect errors, not one, show that the receiver goes on trying after a failed pass.
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral("时错误，异常信息=")) >= 2; }, 30000));
    ASSERT_TRUE(broker.start());
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral(" 正常")) == 2; }, 40000));
    WaitFor([] { return false; }, 1500); // the broker has taken the subscription (no receipt is asked)
    // Publish() would send to the shared broker, so this message needs a client pointed at the
    // test's own port.
    IStompClient c = StompUtils::StompClient();
    c->SetHost(QStringLiteral("127.0.0.1")).SetPort(broker.port());
    c->Connect();
    IStompHeaders h = StompUtils::Headers();
    h->Add(QStringLiteral("flag"), QStringLiteral("0")).Add(QStringLiteral("cid"), QStringLiteral("0"));
    c->Send(QLatin1String(mqformat::ORDER_TOPIC), Json(Order("R1")), h);
    c->Disconnect();
    EXPECT_TRUE(WaitFor([this] { return codes.contains(1); }, 20000));
    receiver->Stop();
    receiver->wait();
}

// A frozen broker (SIGSTOP) keeps the connection open and falls silent: the
// watchdog drops it once the broker's heart-beats are overdue, the connects
// meanwhile get no answer, and none of this asks the platform for missed
// orders; thawed, the broker takes the receiver back.
TEST_F(Receiver, AFrozenBrokerIsDroppedWithoutARecoveryRequest)
{
    REQUIRE_STOMP();
    OwnBroker broker;
    ASSERT_TRUE(broker.start());
    PointAt(QStringLiteral("127.0.0.1"), broker.port());
    Make();
    receiver->start();
    ASSERT_TRUE(WaitFor([this] { return log->count(QStringLiteral(" 正常")) == 1; }, 20000));
    const QString recovery = QStringLiteral("/visitsOrder/listDispatchOrder");
    ASSERT_EQ(g_sim->requests(recovery).size(), 1); // the one of the start
    ASSERT_TRUE(broker.freeze());
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral("RECEIVE HeartBeat Time out")) >= 1; }, 60000));
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral("时错误，异常信息=")) >= 1; }, 30000));
    // This text marks the request for missed orders. Its absence, together with the unchanged
    // request count below, shows that silence and failed connects do not trigger one.
    EXPECT_EQ(log->count(QStringLiteral("启用补偿机制")), 0);
    broker.thaw();
    EXPECT_TRUE(WaitFor([this] { return log->count(QStringLiteral(" 正常")) == 2; }, 40000));
    EXPECT_EQ(g_sim->requests(recovery).size(), 1);
    EXPECT_TRUE(receiver->isRunning());
    QElapsedTimer t;
    t.start();
    receiver->Stop();
    ASSERT_TRUE(receiver->wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
}

// A frame that cannot be read ends the pass: the connection is dropped, the
// platform is asked once for what may have been missed, and the next pass
// connects again (an in-process server sends the broken frame once).
TEST_F(Receiver, AProcessingFailureMakesOneRecoveryRequest)
{
    FakeStompServer server;
    // The terminating zero byte is appended separately because a QByteArray built from a literal
    // ends at the first zero. The reply names no heart-beat, which in STOMP means that none is
    // promised, so the server's silence is no fault.
    server.setConnectReply(QByteArray("CONNECTED\nversion:1.1\nsession:s-1\n\n") + '\0' + '\n');
    PointAt(QStringLiteral("127.0.0.1"), server.port());
    Make();
    receiver->start();
    // Waiting for the SUBSCRIBE frame as well ensures that the broken message arrives at a fully
    // set up connection.
    ASSERT_TRUE(WaitFor([&] {
        return log->count(QStringLiteral(" 正常")) == 1 && server.received().contains("SUBSCRIBE\n");
    }, 15000));
    const QString recovery = QStringLiteral("/visitsOrder/listDispatchOrder");
    ASSERT_EQ(g_sim->requests(recovery).size(), 1); // the one of the start
    // A content-length that is not a number makes the frame unreadable although its flag and cid
    // are ordinary.
    server.send(QByteArray("MESSAGE\ncontent-length:many\nflag:0\ncid:0\n\n{}") + '\0' + '\n');
    EXPECT_TRUE(WaitFor([&] { return log->count(QStringLiteral(" 正常")) == 2 && server.connections() == 2; }, 15000));
    WaitFor([] { return false; }, 1500); // a second request would come now
    EXPECT_EQ(log->count(QStringLiteral("启用补偿机制")), 1);
    // One request from the start and one after the failure make two.
    EXPECT_EQ(g_sim->requests(recovery).size(), 2);
    receiver->Stop();
    receiver->wait();
}

// A stop while the start's recovery request waits on the platform ends that
// request at once: no second attempt, no switch to offline mode.
TEST_F(Receiver, StopCancelsARecoveryRequestThePlatformDoesNotAnswer)
{
    const QString recovery = QStringLiteral("/visitsOrder/listDispatchOrder");
    // The delay is far longer than the three seconds allowed below, so the thread can end in time
    // only if the request is really cut off.
    ASSERT_TRUE(g_sim->setSwitch(recovery, {{"delayMs", 20000}}));
    Make();
    receiver->start();
    ASSERT_TRUE(WaitFor([&] { return g_sim->requests(recovery).size() == 1; }, 10000));
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    receiver->Stop();
    ASSERT_TRUE(receiver->wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
    // A request that fails because of the stop must not count as an unreachable platform, so the
    // mode stays 1.
    EXPECT_EQ(RunConfig.RunMode, 1);
    EXPECT_EQ(g_sim->requests(recovery).size(), 1);
}

} // namespace
