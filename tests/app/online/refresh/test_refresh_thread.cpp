// The order list's refresh thread against the scratch MariaDB and the
// platform simulator, with shortened intervals: a consultation ended once
// its countdown is over, a video call never started never ended, a waiting
// order the platform withdrew cancelled here, and a stop that returns at
// once while the platform holds a request.
#include "../../outpatient/VisitFixture.h"

#include "PlatformSim.h"
#include "uOnlineClinic.h"
#include "uRefreshVisitOrderThread.h"
#include "uTb_visits_orderDao.h"
#include "uVisitsOrderService.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

using namespace visittest;

namespace {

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
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

const QString kDoctorId = QStringLiteral("DOC-ID-1");

} // namespace

class RefreshThread : public VisitDbTest {
protected:
    void SetUp() override
    {
        VisitDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(g_sim->reset());
        ResetPostedEndRecords();
        RunConfig.Platform_server = g_sim->url();
        RunConfig.Token.set(QStringLiteral("TOKEN-1"));
        RunConfig.RunMode = 1;
        RunConfig.NowLoginUserID = QStringLiteral("ACC1");
        RunConfig.DoctorIdNumber = kDoctorId;
        RunConfig.visits_state = QStringLiteral("Y");
        adminExec(QStringLiteral("INSERT INTO tb_dict_operator (user_id, institution_id, visits_state) "
                                 "VALUES ('ACC1', 'INST1', 'Y')"));
    }

    // An order of the signed-in doctor for visit `no`.
    void addOrder(const QString& no, int state, int method, bool callStarted)
    {
        ASSERT_TRUE(AddVisit(no, QStringLiteral("INST1")));
        TVisitsOrderEntity o;
        o.visits_order_id = QStringLiteral("VO-") + no;
        o.order_no = no;
        o.outpatient_no = no;
        o.record_no = QStringLiteral("RN-") + no;
        o.patient_id_number2 = QStringLiteral("110101199003071234");
        o.patient_real_name2 = QStringLiteral("张三丰");
        o.interrogation_access_duration = 15;
        o.item_type = 2;
        o.item_method = method;
        o.institution_id = QStringLiteral("INST1");
        ASSERT_TRUE(Ttb_visits_orderDao().insertByObject(o));
        adminExec(QStringLiteral("UPDATE tb_visits_order SET order_status = %1, video_voice_begin_time = %2 "
                                 "WHERE order_no = '%3'")
                      .arg(state)
                      .arg(callStarted ? QStringLiteral("NOW()") : QStringLiteral("NULL"), no));
    }
    void platformOrders(const QJsonObject& orders) { ASSERT_TRUE(g_sim->setState({{"orders", orders}})); }
    int orderState(const QString& no)
    {
        return scalar(QStringLiteral("SELECT order_status FROM tb_visits_order WHERE order_no = '%1'").arg(no)).toInt();
    }
    int endRecords(const QString& no)
    {
        int n = 0;
        for (const QJsonValue& r : g_sim->requests(QStringLiteral("/visitsRecord/endRecord")))
            if (QJsonDocument::fromJson(r.toObject().value(QStringLiteral("body")).toString().toUtf8())
                    .object().value(QStringLiteral("orderNo")).toString() == no)
                ++n;
        return n;
    }
};

// Text order A (3 s left, ticks of 100 ms) ends after its countdown and the
// page hears of it; video order B whose call never started is never ended,
// though the platform says its time is up; waiting order C, cancelled on the
// platform, turns 2; waiting order D, still open there, stays 5; order E of
// another doctor of the clinic, whose head is signed in, is not watched.
TEST_F(RefreshThread, EndsWhatIsDueAndCancelsWhatThePlatformWithdrew)
{
    addOrder(QStringLiteral("A"), 6, 1, false);
    addOrder(QStringLiteral("B"), 6, 3, false);
    addOrder(QStringLiteral("C"), 5, 1, false);
    addOrder(QStringLiteral("D"), 5, 1, false);
    addOrder(QStringLiteral("E"), 6, 1, true);
    adminExec(QStringLiteral("UPDATE tb_visits_order SET doctor_id_number = 'DOC-ID-2' WHERE order_no = 'E'"));
    RunConfig.legal_account = RunConfig.NowDoctor_loginName;
    platformOrders({{"A", QJsonObject{{"orderNo", "A"}, {"orderStatus", "6"}, {"remainingDuration", 3}}},
                    {"B", QJsonObject{{"orderNo", "B"}, {"orderStatus", "6"}, {"remainingDuration", 0}}},
                    {"C", QJsonObject{{"orderNo", "C"}, {"orderStatus", "2"}, {"hasEmr", "false"}}},
                    {"D", QJsonObject{{"orderNo", "D"}, {"orderStatus", "5"}, {"hasEmr", "false"}}},
                    {"E", QJsonObject{{"orderNo", "E"}, {"orderStatus", "6"}, {"remainingDuration", 0}}}});

    QObject page;
    int refreshes = 0;
    TRefreshVisitOrderThread t(QStringLiteral("5,6"), QStringLiteral("2099-01-01 23:59:59"),
                               QStringLiteral("2000-01-01 00:00:00"), {/*PassMs*/ 150, /*TickMs*/ 100});
    QObject::connect(&t, &TRefreshVisitOrderThread::RefreshVisitOrder, &page, [&] { ++refreshes; },
                     Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    t.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return orderState(QStringLiteral("C")) == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.RemainingTime(QStringLiteral("A")) >= 0; }, 5000));
    EXPECT_EQ(orderState(QStringLiteral("A")), 6) << "ended before its countdown";
    ASSERT_TRUE(QTest::qWaitFor([&] { return orderState(QStringLiteral("A")) == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 300) << "three ticks of 100 ms at least";
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes >= 2; }, 2000)) << "the cancel and the end each refresh";
    EXPECT_EQ(t.RemainingTime(QStringLiteral("A")), -1) << "an ended order leaves the countdown";
    EXPECT_EQ(endRecords(QStringLiteral("A")), 1);

    // Many more passes: the video call that never started stays open and is
    // asked about again every pass; D stays waiting.
    const int passes = t.Passes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Passes() >= passes + 5; }, 5000));
    EXPECT_EQ(orderState(QStringLiteral("B")), 6);
    EXPECT_EQ(t.RemainingTime(QStringLiteral("B")), -1);
    EXPECT_EQ(endRecords(QStringLiteral("B")), 0);
    EXPECT_EQ(orderState(QStringLiteral("D")), 5);
    EXPECT_EQ(orderState(QStringLiteral("A")), 1);
    EXPECT_EQ(endRecords(QStringLiteral("A")), 1) << "ended once";
    EXPECT_EQ(orderState(QStringLiteral("E")), 6) << "another doctor's order";

    // Once its call started, B is ended at the next passes (0 s left).
    adminExec(QStringLiteral("UPDATE tb_visits_order SET video_voice_begin_time = NOW() WHERE order_no = 'B'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return orderState(QStringLiteral("B")) == 1; }, 5000));
    t.Stop();
    t.wait();
}

// The platform holds the time-left request for 30 s: the stop ends the
// waiting request and the join returns within a second; nothing reaches the
// page afterwards.
TEST_F(RefreshThread, AStopDuringAHeldRequestReturnsWithinASecond)
{
    addOrder(QStringLiteral("A"), 6, 1, false);
    platformOrders({{"A", QJsonObject{{"orderNo", "A"}, {"orderStatus", "6"}, {"remainingDuration", 0}}}});
    ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/visitsOrder/getRemainingDuration"), {{"delayMs", 30000}}));

    auto page = std::make_unique<QObject>();
    int refreshes = 0;
    auto t = std::make_unique<TRefreshVisitOrderThread>(QStringLiteral("5,6"), QStringLiteral("2099-01-01 23:59:59"),
                                                        QStringLiteral("2000-01-01 00:00:00"),
                                                        TRefreshIntervals{150, 100});
    QObject::connect(t.get(), &TRefreshVisitOrderThread::RefreshVisitOrder, page.get(), [&] { ++refreshes; },
                     Qt::QueuedConnection);
    t->start();
    QTest::qWait(800); // the first pass is waiting for the platform
    EXPECT_EQ(t->Passes(), 0);
    QElapsedTimer clock;
    clock.start();
    t->Stop();
    ASSERT_TRUE(t->wait(3000));
    EXPECT_LT(clock.elapsed(), 1000);
    t.reset();
    page.reset();
    QTest::qWait(100);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(orderState(QStringLiteral("A")), 6) << "a left request ends nothing";
    EXPECT_EQ(RunConfig.RunMode, 1) << "a left request is no reason to go offline";
    g_sim->clearSwitch(QStringLiteral("/visitsOrder/getRemainingDuration"));
}

// The page is closed while its thread waits 30 s for the platform: the
// page goes within a second (its thread stopped and joined), and nothing
// reaches it afterwards (the sanitizer runs watch the memory and the
// threads).
TEST_F(RefreshThread, ClosingThePageDuringAHeldPassReturnsWithinASecond)
{
    addOrder(QStringLiteral("H1"), 6, 1, false);
    adminExec(QStringLiteral("UPDATE tb_visits_order SET visits_time = NOW() WHERE order_no = 'H1'"));
    platformOrders({{"H1", QJsonObject{{"orderNo", "H1"}, {"orderStatus", "6"}, {"remainingDuration", 0}}}});
    ASSERT_TRUE(g_sim->setSwitch(QStringLiteral("/visitsOrder/getRemainingDuration"), {{"delayMs", 30000}}));
    TfrmOnlineClinic::RefreshIntervals() = {150, 100};
    RunConfig.legal_account = QStringLiteral("boss"); // a doctor, who lists his own orders
    QPointer<TfrmOnlineClinic> page = new TfrmOnlineClinic;
    page->show();
    ASSERT_EQ(page->fdqry_list->rowCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_sim->requests(QStringLiteral("/visitsOrder/getRemainingDuration")).size() >= 1; }, 5000));
    QTest::qWait(200); // the pass waits for the platform
    QElapsedTimer clock;
    clock.start();
    page->close();
    page->deleteLater();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 3000));
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(300);
    EXPECT_EQ(orderState(QStringLiteral("H1")), 6) << "a left request ends nothing";
    EXPECT_EQ(RunConfig.RunMode, 1);
    g_sim->clearSwitch(QStringLiteral("/visitsOrder/getRemainingDuration"));
    TfrmOnlineClinic::RefreshIntervals() = {};
}

// The countdown thread: ticks until stopped; a stop during its sleep
// returns at once.
TEST(ThreadTimer, TicksUntilStoppedAndStopsAtOnce)
{
    std::atomic<int> ticks{0};
    TThreadTimer timer([&] { ++ticks; }, 50);
    timer.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.load() >= 3; }, 3000));
    TThreadTimer slow([&] { ++ticks; }, 60000);
    slow.start();
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    slow.Stop();
    ASSERT_TRUE(slow.wait(3000));
    EXPECT_LT(clock.elapsed(), 500);
}
