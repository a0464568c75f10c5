// The grab sender against the scratch ActiveMQ and a socket that counts:
// what goes to "/queue/sample.queue", the pace of its passes, a broker that
// is not there, an idle sender, and its owner stopping and freeing it.
#include "StompClient.h"
#include "TestDb.h"
#include "uRunConfigEntity.h"
#include "uTemp_visits_orderDao.h"
#include "uThreadSender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// pointAt stores this as the MQ_PassWord setting, and tests then count it in the captured log and
// expect 0. It has to be text that no other log line would contain.
const QString kPasscode = QStringLiteral("mq-pass-5Xw");

// Atomic because a message can be destroyed on the sender's thread while the test thread polls the
// count.
std::atomic<int> g_freed{0};

// A message that counts its destruction.
class CountedMessage : public TMQEntity {
public:
    // The override compiles only with a virtual destructor in TMQEntity, so a delete through a
    // TMQEntity pointer is counted too.
    ~CountedMessage() override { ++g_freed; }
};

// Returns an owning raw pointer. Once it is pushed, the tests expect the sender to free it: after
// its pass, sent or not, or in the sender's destructor if it is still queued.
TMQEntity* GrabMessage(const QString& orderNo, const QString& accountId = QStringLiteral("U"))
{
    auto* m = new CountedMessage;
    m->VisitsOrder().order_no = orderNo;
    m->VisitsOrder().grab_msg = mqformat::GrabRequest(accountId, orderNo);
    return m;
}

// A fresh value per call, "N-" plus 32 hex digits, lets a test pick its own message out of
// whatever else the broker's queue holds.
QString Marker() { return QStringLiteral("N-") + QUuid::createUuid().toString(QUuid::Id128); }

// Polls until the condition holds or the time is up. The condition is tested before the clock, so
// it runs at least once, and one that turns true during the last sleep still counts. The timeout
// is approximate, since each round can take about 30 ms.
template <typename Cond>
bool WaitFor(Cond cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // The QTcpServer objects in these tests live on this thread and notice connections through
        // its event loop; with a bare sleep they would report none.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

class GrabSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_MYSQL();
        db = std::make_unique<testenv::ClinicDataVisit>();
        ASSERT_TRUE(db->ok()) << db->error();
        RunConfig.InstitutionId = QStringLiteral("INST1");
        RunConfig.NowLoginUserID = QStringLiteral("U");
        RunConfig.DoctorIdNumber = QStringLiteral("DOC-1");
        log = std::make_unique<testenv::CaptureLogger>();
        // The counter is global and outlives each test, so it has to start again from zero here.
        g_freed = 0;
    }
    void TearDown() override
    {
        // Also runs when SetUp ended early; reset on an empty pointer does nothing.
        log.reset();
        db.reset();
    }

    void setting(const QString& code, const QString& value)
    {
        // Delete and insert leave one row per code. The delete may match 0 rows when the code is
        // new, hence >= 0, while the insert must report exactly 1. A failed ASSERT leaves only
        // this helper, not the calling test.
        ASSERT_GE(db->dv()->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_param WHERE param_code = ?"), true, false,
                                       {code}), 0);
        ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_sys_param (param_code, param_value) VALUES (?, ?)"),
                                       true, false, {code, value}), 1);
    }
    void pointAt(const QString& host, int port)
    {
        // Call this before the sender connects. It may be called again for an existing sender:
        // SendReportsAFailedConnectAtOnce expects the next send to use the new address.
        setting("MQ_HostName", host);
        setting("MQ_HostPort", QString::number(port));
        setting("MQ_UserName", "doctor");
        setting("MQ_PassWord", kPasscode);
        log->clear(); // what the test wrote; the sender's lines follow
    }
    // A waiting order in temp_visits_order, as the receiver stores it.
    void offered(const QString& orderNo)
    {
        // grab_msg keeps its default, so storedGrab gives an empty string until the sender stores
        // a request.
        TVisitsOrderEntity o;
        o.visits_order_id = "VO-" + orderNo;
        o.order_no = orderNo;
        ASSERT_TRUE(Ttemp_visits_orderDao().insertByObject(o));
    }
    QString storedGrab(const QString& orderNo)
    {
        // A lookup that yields no object gives "<failed>" instead of an empty string, so it cannot
        // pass for "nothing stored" in a comparison with "".
        auto o = Ttemp_visits_orderDao().selectByOrderNoAndIdNumberToVO(orderNo, "DOC-1");
        return o ? o->grab_msg : QStringLiteral("<failed>");
    }
    int journalRows()
    {
        // Gives -1 when the query fails. Callers compare a count from before with one from after,
        // so rows already in the journal do not matter.
        auto q = db->dv()->OpenQuery(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync"));
        return q && q->next() ? q->value(0).toInt() : -1;
    }

    std::unique_ptr<testenv::ClinicDataVisit> db;
    std::unique_ptr<testenv::CaptureLogger> log;
};

// A consumer of the grab queue on the scratch broker.
class QueueConsumer {
public:
    QueueConsumer()
    {
        m_client = StompUtils::StompClient();
        m_client->SetHost(testenv::stompHost()).SetPort(testenv::stompPort());
        m_client->Connect();
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        IStompHeaders h = StompUtils::Headers();
        // The receipt header asks the broker to confirm the SUBSCRIBE, and RECEIPT below waits for
        // that same id, for at most 10 s. The subscription is therefore in place before a test
        // lets anything be sent.
        h->Add("id", id).Add("receipt", "sub-" + id);
        m_client->Subscribe(mqformat::GRAB_QUEUE, TAckMode::amAuto, h);
        m_client->SetReceiptTimeout(10000);
        m_client->RECEIPT("sub-" + id);
    }
    ~QueueConsumer() { m_client->Disconnect(); }

    // The next MESSAGE whose body holds the marker, with the time it came.
    IStompFrame next(const QString& marker, qint64* at, int timeoutMs = 10000)
    {
        // Frames without the marker are dropped, and with automatic acknowledgement they do not
        // come back, so ask for markers in the order they were pushed. Receiving in 100 ms slices
        // keeps the overall timeout checked.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            IStompFrame f = m_client->Receive(100);
            if (f && f->GetCommand() == "MESSAGE" && f->GetBody().contains(marker)) {
                if (at)
                    *at = clock.elapsed();
                return f;
            }
        }
        return nullptr;
    }
    // The test must start this before it passes a non-null time pointer to next().
    QElapsedTimer clock;

private:
    IStompClient m_client;
};

} // namespace

TEST_F(GrabSender, SendsTheGrabRequestAndStoresIt)
{
    REQUIRE_STOMP();
    pointAt(testenv::stompHost(), testenv::stompPort());
    const QString order = Marker();
    offered(order);
    // Which session writes the grab request: the sender's own thread's, not
    // one of the connections this (the main) thread holds.
    ASSERT_EQ(db->dv()->ExecuteSQL(QStringLiteral("CREATE TRIGGER grab_writer BEFORE UPDATE ON temp_visits_order "
                                                  "FOR EACH ROW SET NEW.record_no = CONNECTION_ID()"),
                                   false, false),
              0);
    // The trigger copies the updating session's connection id into record_no. The two ids gathered
    // here, from OpenQuery and from the long connection, are the ones that must not turn up there.
    QStringList mainSessions;
    {
        auto q = db->dv()->OpenQuery(QStringLiteral("SELECT CONNECTION_ID()"));
        ASSERT_TRUE(q && q->next());
        mainSessions << q->value(0).toString();
        db->dv()->CloseDataSet(q.get());
        QSqlQuery l(db->dv()->GetLongConnection());
        ASSERT_TRUE(l.exec(QStringLiteral("SELECT CONNECTION_ID()")) && l.next());
        mainSessions << l.value(0).toString();
    }
    QueueConsumer consumer;
    consumer.clock.start();

    // With true the thread waits for start(), so the message is queued before the first pass; with
    // false it runs from construction.
    TThreadSender sender(true);
    sender.WaitingSendQueue().Push(GrabMessage(order));
    sender.start();
    IStompFrame f = consumer.next(order, nullptr);
    ASSERT_NE(f, nullptr) << log->lines().join(u'\n').toStdString();
    const QString body = QStringLiteral("{\"accountId\":\"U\",\"orderNo\":\"%1\"}").arg(order);
    EXPECT_EQ(f->GetBody(), body);
    // The length is counted in UTF-8 bytes, not characters. Here the text is plain ASCII: 28
    // characters before the order number, 34 for the number and 2 after it give 64.
    EXPECT_EQ(f->GetHeaders()->Value("content-length"), QString::number(body.toUtf8().size()));
    EXPECT_EQ(f->GetHeaders()->Value("destination"), "/queue/sample.queue");
    EXPECT_EQ(f->GetHeaders()->Value("transformation"), "TEXT");
    // The request is stored after the send, so the frame's arrival does not yet prove the row was
    // written; poll for it.
    ASSERT_TRUE(WaitFor([&] { return storedGrab(order) == body; }, 5000)) << storedGrab(order).toStdString();
    ASSERT_TRUE(WaitFor([] { return g_freed == 1; }, 3000));
    const QString writer = Ttemp_visits_orderDao().selectByOrderNoAndIdNumberToVO(order, "DOC-1")->record_no;
    EXPECT_FALSE(writer.isEmpty());
    EXPECT_FALSE(mainSessions.contains(writer)) << writer.toStdString() << " of " << mainSessions.join(',').toStdString();
    // Once the thread has ended it can add no more lines, so the exact log counts below are
    // stable.
    sender.Stop();
    sender.wait();
    EXPECT_EQ(log->count(QStringLiteral("发送MQ消息成功，发送地址=/queue/sample.queue，发送内容=") + body), 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息：") + body + QStringLiteral("  MQ订阅=/queue/sample.queue")), 1);
    EXPECT_EQ(log->count(kPasscode), 0) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->lines(LOG_ERROR).size(), 0) << log->lines().join(u'\n').toStdString();
}

TEST_F(GrabSender, TwoPushesGoOutInTwoPassesAtLeast500msApart)
{
    REQUIRE_STOMP();
    pointAt(testenv::stompHost(), testenv::stompPort());
    const QString first = Marker(), second = Marker();
    offered(first);
    offered(second);
    QueueConsumer consumer;
    consumer.clock.start();
    TThreadSender sender(false);
    // Two presses in quick succession.
    sender.WaitingSendQueue().Push(GrabMessage(first));
    sender.WaitingSendQueue().Push(GrabMessage(second));
    qint64 at1 = 0, at2 = 0;
    IStompFrame f1 = consumer.next(first, &at1);
    IStompFrame f2 = consumer.next(second, &at2);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    // The broker's own receive times of the two SEND frames.
    const qint64 t1 = f1->GetHeaders()->Value("timestamp").toLongLong();
    const qint64 t2 = f2->GetHeaders()->Value("timestamp").toLongLong();
    // A missing timestamp header would convert to 0 and make the difference below look huge.
    ASSERT_GT(t1, 0);
    // Uses the broker's times because arrival times include this thread's polling delay. Stamps of
    // 1000 and 1510 pass with 510, while 1000 and 1480 fail; at1 and at2 serve only the failure
    // text.
    EXPECT_GE(t2 - t1, 500) << "arrived " << (at2 - at1) << " ms apart";
    ASSERT_TRUE(WaitFor([&] { return !storedGrab(second).isEmpty(); }, 5000));
    EXPECT_FALSE(storedGrab(first).isEmpty());
    // The pass frees its message after storing the grab request.
    EXPECT_TRUE(WaitFor([] { return g_freed == 2; }, 3000)) << g_freed;
}

TEST_F(GrabSender, BrokerThatIsNotThereCostsTheMessageAndWritesNothing)
{
    int port = 0;
    {
        // Listening on port 0 makes the system pick a free port. The server closes at the end of
        // this block, leaving a port number where nothing listens.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    pointAt(QStringLiteral("127.0.0.1"), port);
    const QString order = Marker();
    offered(order);
    // Taken after pointAt and offered, so their own writes are not charged to the sender.
    const int journal = journalRows();
    TThreadSender sender(false);
    sender.WaitingSendQueue().Push(GrabMessage(order));
    ASSERT_TRUE(WaitFor([] { return g_freed == 1; }, 15000)) << log->lines().join(u'\n').toStdString();
    sender.Stop();
    sender.wait();
    // The failed message was freed and not put back for another try.
    EXPECT_EQ(sender.WaitingSendQueue().Size(), 0);
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息时消息服务器连接失败！")), 1) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("发送MQ消息成功")), 0);
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息：")), 0);
    EXPECT_EQ(storedGrab(order), "");
    EXPECT_EQ(journalRows(), journal);
    EXPECT_EQ(log->count(kPasscode), 0);
}

TEST_F(GrabSender, SendReportsAFailedConnectAtOnce)
{
    int port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    pointAt(QStringLiteral("127.0.0.1"), port);
    // The thread is never started; Send_MQ_JSON runs directly on the test's thread and its result
    // is checked there.
    TThreadSender sender(true);
    EXPECT_FALSE(sender.Send_MQ_JSON(QStringLiteral("{}")));
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息：")), 0);
    // The successful half needs a real broker and is left out without one; the failing half runs
    // either way.
    if (testenv::stompPort() > 0) {
        pointAt(testenv::stompHost(), testenv::stompPort());
        EXPECT_TRUE(sender.Send_MQ_JSON(mqformat::GrabRequest("U", Marker())));
    }
}

TEST_F(GrabSender, IdleSenderOpensNoConnection)
{
    QTcpServer counter;
    ASSERT_TRUE(counter.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&counter, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so drain them until null. The slot
        // runs on this thread while WaitFor processes events, so a plain int is enough.
        while (QTcpSocket* s = counter.nextPendingConnection()) {
            ++accepted;
            s->abort(); // no broker here: the connect fails at once
            s->deleteLater();
        }
    });
    pointAt(QStringLiteral("127.0.0.1"), counter.serverPort());
    TThreadSender sender(false);
    // A condition that never holds turns WaitFor into a pause that still processes events; 1600 ms
    // covers three 500 ms passes.
    WaitFor([] { return false; }, 1600); // three idle passes
    EXPECT_EQ(accepted, 0);
    // The socket does count: one message, one connection.
    sender.WaitingSendQueue().Push(GrabMessage(Marker()));
    EXPECT_TRUE(WaitFor([&] { return accepted == 1 && g_freed == 1; }, 10000));
}

TEST_F(GrabSender, StopReturnsWithinOnePass)
{
    // Stopping wakes the sleep between passes: the thread ends well before
    // the pass's 500 ms are up, wherever in its sleep it is.
    for (int delayMs : {0, 150, 700}) {
        // Measured from construction, 150 ms falls in the first sleep and 700 ms about 200 ms into
        // the second.
        SCOPED_TRACE(delayMs);
        auto sender = std::make_unique<TThreadSender>(false);
        QThread::msleep(delayMs);
        QElapsedTimer t;
        t.start();
        sender->Stop();
        EXPECT_TRUE(sender->wait(2000));
        // Sleeping out the pass would take about 500, 350 or 300 ms for the three delays, so each
        // would exceed this limit.
        EXPECT_LT(t.elapsed(), 250);
        EXPECT_TRUE(sender->isFinished());
    }
    // Destroying a running sender stops and waits for it the same way.
    QElapsedTimer t;
    t.start();
    { TThreadSender sender(false); QThread::msleep(50); }
    // Includes the 50 ms sleep above, leaving about 250 ms for the destructor, less than the rest
    // of a pass.
    EXPECT_LT(t.elapsed(), 300);
}

// A stop while the sender connects to a broker that never answers aborts
// that connect: the thread ends within the stop's bound instead of the
// connect's 10 s, the message is not sent, and its grab request is not stored.
TEST_F(GrabSender, StopAbortsAConnectThatNeverGetsAnAnswer)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    pointAt(QStringLiteral("127.0.0.1"), silent.serverPort());
    const QString order = Marker();
    offered(order);
    TThreadSender sender(false);
    sender.WaitingSendQueue().Push(GrabMessage(order));
    ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, 10000));
    // The TCP connection already stands; this gives the sender time to be waiting for the broker's
    // reply when the stop comes.
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    sender.Stop();
    ASSERT_TRUE(sender.wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
    // Needs no polling, since wait() has returned and the thread's work is over.
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息：")), 0);
    EXPECT_EQ(storedGrab(order), "");
}

TEST_F(GrabSender, DestructionFreesWhatTheQueueStillHolds)
{
    {
        // Never started, so only the destructor can free these three messages.
        TThreadSender never(true);
        for (int i = 0; i < 3; ++i)
            never.WaitingSendQueue().Push(GrabMessage(Marker()));
    }
    EXPECT_EQ(g_freed, 3);
    g_freed = 0;
    {
        TThreadSender stopped(true);
        // The stop comes before start and must still hold once the thread runs. The two messages
        // are pushed after it has ended, so they too are left to the destructor.
        stopped.Stop();
        stopped.start(); // ends at its first check: nothing is sent
        stopped.wait();
        stopped.WaitingSendQueue().Push(GrabMessage(Marker()));
        stopped.WaitingSendQueue().Push(GrabMessage(Marker()));
    }
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(log->count(QStringLiteral("发送抢单消息")), 0);
}
