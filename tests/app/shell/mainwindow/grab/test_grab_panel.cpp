// The main window's end of the order messaging, offscreen on a scratch
// clinic database: the grab panel, its button and the unread badge driven by
// the receiver's events, the consultation opened for won grabs, and the
// window closed while an event of the receiver has a box open. With the
// scratch ActiveMQ the whole road runs through the broker: offers published
// on the order topic, the grab request read from the grab queue.
#include "TestDb.h"
#include "uIDataVisit.h"
#include "uModalHost.h"
#include "uRunConfigEntity.h"

#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include "PlatformSim.h"
#include "StompClient.h"
#include "uMainLifecycle.h"
#include "uOrderMessagingThreads.h"
#include "uThreadReceiver.h"
#include "uThreadSender.h"
#include "ufrmMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>

namespace {

// SetUp makes this the doctor's id number. A confirmation whose "cid" header equals it is a won
// grab; one with any other value, such as "OTHER", is a lost one.
const QString kDoctor = QStringLiteral("110101198001010011");

// Polls a condition while pumping events, because results of the messaging threads reach the
// window through this thread's event loop; a plain sleep would hold them up. The condition is
// tested before the time, so one that already holds returns true without waiting.
template <typename Cond>
bool WaitFor(Cond cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short pause keeps the loop from using a whole processor core while nothing arrives.
        QThread::msleep(10);
    }
    return true;
}

// Builds the body of an offer. The other ids derive from the order number, so "A" gives "VO-A".
// The expert level 2 equals the one SetUp gives the doctor, and name and amount turn up again in
// the banner text.
QString Offer(const QString& orderNo, const QString& name)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"hasEmr", false},
                                                       {"orderNo", orderNo},
                                                       {"visitsOrderId", "VO-" + orderNo},
                                                       {"patientRealName", name},
                                                       {"isAnonymous", 0},
                                                       {"itemMethod", 1},
                                                       {"expertLevel", 2},
                                                       {"amountDoctorObtain", 12.5}})
                                 .toJson(QJsonDocument::Compact));
}

// The body does not say who won; that is in the "cid" header of the frame, so the same body serves
// for won and lost grabs.
QString Confirm(const QString& orderNo)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"orderNo", orderNo}, {"visitsRecordId", "VR-" + orderNo},
                                                       {"recordNo", "RN-" + orderNo},
                                                       {"visitsStartTime", "1766023200000"},
                                                       {"interrogationAccessDuration", 30}})
                                 .toJson(QJsonDocument::Compact));
}

// Builds the frame as a broker would deliver it, with the kind of event in "flag". The tests feed
// "0" for an offer, "1" for a confirmation and "4" for an order that is to leave the banner.
IStompFrame Frame(const QString& flag, const QString& cid, const QString& body)
{
    IStompFrame f = StompUtils::CreateFrame();
    f->SetCommand(QStringLiteral("MESSAGE"));
    IStompHeaders h = StompUtils::Headers();
    h->Add(QStringLiteral("flag"), flag);
    h->Add(QStringLiteral("cid"), cid);
    f->SetHeaders(h);
    f->SetBody(body);
    return f;
}

// Threads that are never started: the receiver's frames are fed by the test.
class FedThreads : public IOrderMessagingThreads {
public:
    // out points at the test's own receiver pointer, which has to outlive this object.
    explicit FedThreads(std::shared_ptr<TThreadReceiver>* out) : m_out(out) {}
    // Creates the receiver once; a second Start keeps the first one. The copy in *m_out lets the
    // test feed frames to the object the window uses.
    void Start(platform::WindowHandle target) override
    {
        if (!m_receiver)
            m_receiver = std::make_shared<TThreadReceiver>(true, target);
        *m_out = m_receiver;
    }
    // Gives up this object's share only. The receiver lives on as long as the test holds its copy.
    void StopReceiver() override { m_receiver.reset(); }
    void StopSender() override {}
    std::shared_ptr<TThreadReceiver> Receiver() const override { return m_receiver; }
    // There is no sender, so a grab click in these tests sends nothing and its effect shows in the
    // panel and the queue.
    TThreadSender* Sender() const override { return nullptr; }
private:
    std::shared_ptr<TThreadReceiver>* m_out;
    std::shared_ptr<TThreadReceiver> m_receiver;
};

// A message box that runs a step while it is "open".
class BoxHost final : public IModalHost {
public:
    // Remembers the host in place, and the destructor puts it back. Hosts must therefore go in the
    // reverse order of their creation, which local variables do by themselves.
    BoxHost() { m_previous = SetModalHost(this); }
    ~BoxHost() override { SetModalHost(m_previous); }
    int MsgBox(const QString& Msg, const QString&, int, int) override
    {
        // Recorded before the step runs, so the text is kept even if the step closes the window.
        texts << Msg;
        // The step runs inside the MsgBox call, so the code that raised the box is still on the
        // stack and continues afterwards.
        if (whileOpen)
            whileOpen();
        return mrOk;
    }
    // Dialogs are cancelled and the file questions below answered with nothing; only message boxes
    // matter here.
    int ExecDialog(QDialog*) override { return mrCancel; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QStringList texts;
    std::function<void()> whileOpen;
private:
    IModalHost* m_previous = nullptr;
};

// Signs in a doctor who may take online orders and replaces the windows that events would open by
// lists of order numbers. Tests with fed threads run on one thread; the broker test brings its own
// factory.
class GrabPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.Clear();
        RunConfig.NowLoginUserID = QStringLiteral("U1");
        // AddMessages writes its rows for this login name.
        RunConfig.NowDoctor_loginName = QStringLiteral("doctor1");
        RunConfig.InstitutionId = QStringLiteral("I1");
        RunConfig.RunMode = 1;
        RunConfig.InstitutionCertificationState = RunConfig.DoctorCertificationState = QStringLiteral("0");
        RunConfig.DoctorIdNumber = kDoctor;
        RunConfig.InstitutionCode = QStringLiteral("JG01");
        RunConfig.supportOnlineVisits = RunConfig.supportPicTextVisits = QStringLiteral("Y");
        RunConfig.supportVoiceVisits = RunConfig.supportVideoVisits = QStringLiteral("Y");
        // "N" means that no consultation is under way; with "Y" a won order waits in the queue.
        RunConfig.visits_state = QStringLiteral("N");
        RunConfig.Doctor_expertLevel = QStringLiteral("2");
        RunConfig.authority.insert(QStringLiteral("在线问诊"), true);
        // The seams are global and capture this fixture, so TearDown has to reset them before the
        // fixture goes.
        MainLifeSeams().OpenConsultation = [this](const QString& no) { consulted << no; };
        MainLifeSeams().ShowTakeOrderWnd = [this](const QString& no, const QString&) { notices << no; };
    }
    void TearDown() override
    {
        // The window goes first, while the receiver, the seams and the database it works with
        // still exist.
        form.reset();
        receiver.reset();
        MainLifeSeams() = {};
        db.reset();
        RunConfig.Clear();
    }
    void OpenFed()
    {
        // The factory has to be in place before StartThreadSenderAndReceiver, which asks it for
        // the threads.
        MainLifeSeams().CreateMessagingThreads = [this] { return std::make_unique<FedThreads>(&receiver); };
        form = std::make_unique<TfrmMain>();
        RunConfig.authority.insert(QStringLiteral("在线问诊"), true); // the window loaded the rows' rights
        form->Life()->StartThreadSenderAndReceiver();
        // Set by FedThreads::Start through the pointer given to the factory.
        ASSERT_TRUE(receiver);
    }
    // ProcessFrame runs on the test's thread, so its effects on panel, queues and boxes can be
    // checked as soon as it returns.
    void Feed(const QString& flag, const QString& cid, const QString& body) { receiver->ProcessFrame(Frame(flag, cid, body)); }
    // Adds n unread messages N0, N1 and so on, one second apart, so N0 is the oldest. The index is
    // the seconds part, padded to two digits: 3 gives 10:00:03 and 11 gives 10:00:11. n must not
    // exceed 60.
    void AddMessages(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_GE(DataVisit()->ExecuteSQL(
                          QStringLiteral("INSERT INTO tb_messages (msg_id, msg_state, msg_order_no, msg_content, "
                                         "msg_time, institution_code, institution_id, msg_doctor) VALUES "
                                         "(?, 0, ?, 'c', ?, '0', 'I1', 'doctor1')"),
                          false, false, {QUuid::createUuid().toString(QUuid::Id128), QStringLiteral("N%1").arg(i),
                                         QStringLiteral("2026-01-01 10:00:%1").arg(i, 2, 10, QLatin1Char('0'))}),
                      0);
    }
    // An empty string stands for a hidden badge. isHidden() is asked because isVisible() would be
    // false in a window that is never shown.
    QString Badge() const { return form->lbl_mailBadge->isHidden() ? QString() : form->lbl_mailBadge->text(); }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<TfrmMain> form;
    std::shared_ptr<TThreadReceiver> receiver;
    QStringList consulted, notices;
};

TEST_F(GrabPanel, OffersShowTheOldestAndTheGrabShowsTheNext)
{
    OpenFed();
    EXPECT_TRUE(form->pnl_roborder->isHidden());
    Feed("0", "0", Offer("A", QStringLiteral("甲病人")));
    Feed("0", "0", Offer("B", QStringLiteral("乙病人")));
    EXPECT_FALSE(form->pnl_roborder->isHidden());
    EXPECT_TRUE(form->Life()->tmr_RobOrder->isActive());
    // A came first, so it stays in the banner although B arrived after it.
    EXPECT_EQ(form->lbl_RobOrderInfo->text(), QStringLiteral("用户甲病人通过Qirun健康DAPP正在寻找医生进行【图文问诊】费用12.5元"));

    BoxHost boxes;
    form->Life()->btn_RobOrderClick();
    // The click took A out of the queue, and the banner moved on to B at once, without waiting for
    // an answer to the grab.
    EXPECT_EQ(form->lbl_RobOrderInfo->text().left(6), QStringLiteral("用户乙病人通"));
    EXPECT_TRUE(form->btn_RobOrder->isEnabled());
    EXPECT_TRUE(form->Life()->tmr_RobOrder->isActive()); // B still waits
    EXPECT_EQ(receiver->WaitRobberyOrderConfirmQueue().Size(), 1);

    // Event 5 for an order never asked for: no box, it leaves the banner.
    Feed("4", "0", QStringLiteral(R"({"orderNo":"B"})"));
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(receiver->WaitRobberyOrderConfirmQueue().Size(), 0);
    // B was the last offer waiting, so the panel hides and its timer stops.
    EXPECT_TRUE(form->pnl_roborder->isHidden());
    EXPECT_FALSE(form->Life()->tmr_RobOrder->isActive());

    // A doctor with an order to handle may not grab.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_visits_order (visits_order_id, order_no, "
                                                     "doctor_id_number, order_status, institution_id) VALUES "
                                                     "('VO-W', 'W', ?, 5, 'I1')"), false, false, {kDoctor}), 0);
    // No offer is left at this point; the check for unhandled orders answers the click first.
    form->Life()->btn_RobOrderClick();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("你还有未处理的订单，请处理完以后再抢单！")});
}

TEST_F(GrabPanel, WonGrabsOpenTheConsultationUnlessOneIsUnderWay)
{
    OpenFed();
    Feed("0", "0", Offer("A", QStringLiteral("甲")));
    Feed("0", "0", Offer("B", QStringLiteral("乙")));
    RunConfig.visits_state = QStringLiteral("Y");
    Feed("1", kDoctor, Confirm("A"));
    EXPECT_TRUE(consulted.isEmpty());
    // The win is not lost while a consultation is under way; it waits for a later event.
    EXPECT_EQ(receiver->RobberyOrderSuccessQueue().Size(), 1); // stays queued
    RunConfig.visits_state = QStringLiteral("N");
    Feed("1", kDoctor, Confirm("B"));
    // B's confirmation works through the whole success queue, so A, held back before, is opened
    // first and B after it.
    EXPECT_EQ(consulted, (QStringList{"A", "B"})); // once per won order
    EXPECT_EQ(receiver->RobberyOrderSuccessQueue().Size(), 0);

    // Lost after asking to grab: "抢单失败！" and the order leaves the banner.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("DELETE FROM tb_visits_order"), false, false), 0); // handled
    // Pop() hands the entity over to the caller, who deletes it, and returns null when the queue
    // is empty, which ends the loop. Emptying it lets the size check below speak for C alone.
    while (TMQEntity* m = receiver->WaitRobberyOrderConfirmQueue().Pop())
        delete m;
    BoxHost boxes;
    Feed("0", "0", Offer("C", QStringLiteral("丙")));
    // A filled grab_msg marks C as an order this doctor asked for. B in the test above had none,
    // and its event raised no box.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_visits_order SET grab_msg = 'g' WHERE order_no = 'C'"),
                                      false, false), 0);
    Feed("1", "OTHER", Confirm("C"));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("抢单失败！")});
    EXPECT_EQ(receiver->WaitRobberyOrderConfirmQueue().Size(), 0);
}

TEST_F(GrabPanel, BadgeAndNotice)
{
    OpenFed();
    AddMessages(12);
    form->Life()->ShowMsgWnd();
    // Twelve unread messages are more than one digit can show, so the badge stops at "9+".
    EXPECT_EQ(Badge(), "9+");
    EXPECT_EQ(notices, QStringList{"N0"}); // the oldest
    // The notice is open: a 2025 changes nothing.
    RunConfig.TakeOrderWndIsOpen = true;
    // Leaves N0 as the one unread message. A recount would give "1", so the "9+" below proves that
    // no recount took place.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_messages SET msg_state = 1 WHERE msg_order_no <> 'N0'"),
                                      false, false), 0);
    // sendMessage returns after the window has handled the message, so the badge can be read
    // without waiting.
    platform::sendMessage(form->Handle(), platform::USER_NEW_MSG_WARN, 0, 1);
    EXPECT_EQ(Badge(), "9+");
    EXPECT_EQ(notices.size(), 1);
    RunConfig.TakeOrderWndIsOpen = false;
    platform::sendMessage(form->Handle(), platform::USER_NEW_MSG_WARN, 0, 1);
    EXPECT_EQ(Badge(), "1");
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("UPDATE tb_messages SET msg_state = 1"), false, false), 0);
    form->Life()->ShowMsgWnd();
    // With nothing unread the badge is hidden, which Badge() gives as an empty string.
    EXPECT_EQ(Badge(), QString());
}

// The window closes while an event of the receiver has its box open: the
// threads go, and nothing touches them or the window's panel afterwards.
TEST_F(GrabPanel, ClosingWhileAnEventHasItsBoxOpen)
{
    OpenFed();
    Feed("0", "0", Offer("C", QStringLiteral("丙")));
    // Makes the lost confirmation below raise its box, which is the moment at which the window is
    // shut down.
    ASSERT_GE(DataVisit()->ExecuteSQL(QStringLiteral("UPDATE temp_visits_order SET grab_msg = 'g' WHERE order_no = 'C'"),
                                      false, false), 0);
    BoxHost boxes;
    // Watches the receiver without keeping it alive, so that the end of the test can tell whether
    // the last owner let go.
    std::weak_ptr<TThreadReceiver> weak = receiver;
    boxes.whileOpen = [this] {
        // The fixture's share goes first and Shutdown drops the window's. Only feeding is left
        // then, which keeps the object alive until ProcessFrame has returned.
        receiver.reset();
        form->Life()->Shutdown();
        EXPECT_FALSE(form->Life()->HasMessagingThreads());
    };
    std::shared_ptr<TThreadReceiver> feeding = receiver;
    feeding->ProcessFrame(Frame("5", "0", QString())); // nothing
    feeding->ProcessFrame(Frame("1", "OTHER", Confirm("C")));
    // One box in all: the frame with flag "5" raised none, and nothing else followed the shutdown.
    EXPECT_EQ(boxes.texts.size(), 1);
    feeding.reset();
    // Shows that neither the window nor a pending event kept a share of the receiver.
    EXPECT_TRUE(weak.expired());
}

// The road through the broker: two offers, a grab click whose request goes
// to the grab queue, then the window closes with both threads running.
TEST_F(GrabPanel, ThroughTheBroker)
{
    REQUIRE_STOMP();
    TPlatformSim sim;
    QString error;
    ASSERT_TRUE(sim.start({}, &error)) << error.toStdString();
    RunConfig.Platform_server = sim.url();
    // The broker's address and login are read from tb_sys_param, so these rows have to be there
    // before the threads start.
    for (const auto& [code, value] : {std::pair<QString, QString>{"MQ_HostName", testenv::stompHost()},
                                      {"MQ_HostPort", QString::number(testenv::stompPort())},
                                      {"MQ_UserName", "doctor"},
                                      {"MQ_PassWord", "pw"}})
        ASSERT_EQ(DataVisit()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)"),
                                          true, false, {code, value}), 1);
    // Installed before the threads start, because the test waits for a line that they log.
    testenv::CaptureLogger log;
    MainLifeSeams().CreateMessagingThreads = [] { return std::make_unique<TOrderMessagingThreads>(); };
    form = std::make_unique<TfrmMain>();
    RunConfig.authority.insert(QStringLiteral("在线问诊"), true);
    form->Life()->StartThreadSenderAndReceiver();
    // A topic delivers to those subscribed at the time of sending, so offers published before the
    // receiver is ready would be lost.
    ASSERT_TRUE(WaitFor([&] { return log.count(QStringLiteral(" 正常")) >= 1; }, 20000));

    IStompClient queue = StompUtils::StompClient();
    queue->SetHost(testenv::stompHost()).SetPort(testenv::stompPort());
    queue->Connect();
    IStompHeaders sub = StompUtils::Headers();
    sub->Add("id", "grab-reader");
    // A second client reads the grab queue as the platform would. With automatic acknowledgement a
    // message read here is used up.
    queue->Subscribe(mqformat::GRAB_QUEUE, TAckMode::amAuto, sub);

    IStompClient pub = StompUtils::StompClient();
    pub->SetHost(testenv::stompHost()).SetPort(testenv::stompPort());
    pub->Connect();
    for (const auto& [no, name] : {std::pair<QString, QString>{"BA", QStringLiteral("甲")}, {"BB", QStringLiteral("乙")}}) {
        IStompHeaders h = StompUtils::Headers();
        h->Add("flag", "0").Add("cid", "0");
        pub->Send(mqformat::ORDER_TOPIC, Offer(no, name), h);
    }
    pub->Disconnect();
    std::shared_ptr<TThreadReceiver> r = form->Life()->MessagingThreads()->Receiver();
    // Both offers must be in before the banner is checked, as they arrive on another thread.
    ASSERT_TRUE(WaitFor([&] { return r->WaitRobberyOrderConfirmQueue().Size() == 2; }, 20000));
    EXPECT_EQ(form->lbl_RobOrderInfo->text().left(3), QStringLiteral("用户甲"));
    // Gives up the test's share, so that it does not keep the receiver alive when the window
    // closes.
    r.reset();

    // A real click on the button, which also checks that it is connected; the fed tests call the
    // handler directly.
    QTest::mouseClick(form->btn_RobOrder, Qt::LeftButton);
    EXPECT_EQ(form->lbl_RobOrderInfo->text().left(3), QStringLiteral("用户乙"));
    IStompFrame grab;
    QElapsedTimer t;
    t.start();
    // Each turn waits up to 100 ms for a frame and handles window events in between, for ten
    // seconds at most.
    while (!grab && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        grab = queue->Receive(100);
        // Other tests' requests may still wait in the queue: ours names BA.
        if (grab && (grab->GetCommand() != "MESSAGE" || !grab->GetBody().contains("\"BA\"")))
            grab.reset();
    }
    ASSERT_TRUE(grab);
    // BA was published first, so it was the order in the banner when the button was clicked.
    EXPECT_EQ(grab->GetBody(), mqformat::GrabRequest("U1", "BA"));
    queue->Disconnect();

    t.restart();
    form->close();
    form.reset();
    // Closing has to stop both running threads, and must not sit out a long network wait to do so.
    EXPECT_LT(t.elapsed(), 3000);
    // MQ_PassWord is "pw" above, so a connect frame logged in full would show up as this text.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("passcode:pw"))) << line.toStdString();
}

} // namespace
