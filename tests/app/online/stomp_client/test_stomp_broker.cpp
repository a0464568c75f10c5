// The client against the scratch ActiveMQ broker: the receiver's 1.1
// connection with heart-beats on "/topic/more.queue" and the grab sender's
// 1.0 connections to "/queue/sample.queue".
#include "StompClient.h"
#include "TestDb.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Checks the client end to end against a live broker: a subscriber connection and a separate
// sender connection exchange messages, and the subscriber picks out its own by a fresh UUID in the
// body. The marker is needed because the fixed topic and queue names may carry messages from
// elsewhere; tests that read everything in a queue put a UUID into its name as well. On a topic
// the subscription must be confirmed before anything is sent, while the acknowledgement test fills
// its queue first and subscribes afterwards, since a queue stores its messages.
IStompClient BrokerClient(TStompAcceptProtocol version)
{
    IStompClient c = StompUtils::StompClient();
    c->SetHost(testenv::stompHost()).SetPort(testenv::stompPort()).SetAcceptVersion(version);
    // Offers a beat every 30000 ms and asks for one every 10000 ms. STOMP 1.0 has no heart-beats,
    // so a 1.0 client keeps its defaults.
    if (version == TStompAcceptProtocol::Ver_1_1)
        c->SetHeartBeat(30000, 10000);
    return c;
}

// A UUID without braces is 36 hex digits and hyphens, so it fits unescaped into bodies, queue
// names and header values alike.
QString Marker() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The first MESSAGE whose body contains the marker, skipping others.
IStompFrame ReceiveMarked(TStompClient& c, const QString& marker, int timeoutMs = 10000)
{
    // The limit is tested only between receives, so the call can run over it by the length of the
    // last one.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // Null only means that this short wait brought no frame, so the loop goes on. An EStomp
        // from the client passes straight through to the test.
        IStompFrame f = c.Receive(200);
        // The search is done on the raw bytes, because some bodies hold NULs or bytes that are not
        // valid UTF-8.
        if (f && f->GetCommand() == "MESSAGE" && f->GetBytesBody().contains(marker.toUtf8()))
            return f;
    }
    return nullptr;
}

// Subscribes and waits for the broker's receipt, so that nothing sent
// afterwards to a topic can pass the subscription by.
void SubscribeAndWait(TStompClient& c, const QString& destination, const QString& id)
{
    IStompHeaders h = StompUtils::Headers();
    // The broker echoes the receipt value as receipt-id: the id "topic-x" asks for "sub-topic-x",
    // the same string RECEIPT checks below.
    h->Add("id", id).Add("receipt", "sub-" + id);
    c.Subscribe(destination, TAckMode::amAuto, h);
    c.SetReceiptTimeout(10000);
    // A different frame or a different receipt-id raises EStomp, but a time-out passes quietly; a
    // lost subscription then shows up later as a missing message.
    c.RECEIPT("sub-" + id);
}

} // namespace

TEST(StompBroker, Connect11IsAnsweredWithTheBrokersHeartBeat)
{
    REQUIRE_STOMP();
    IStompClient c = BrokerClient(TStompAcceptProtocol::Ver_1_1);
    c->Connect();
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->GetProtocolVersion(), "1.1");
    EXPECT_TRUE(c->GetServer().startsWith("ActiveMQ")) << c->GetServer().toStdString();
    EXPECT_FALSE(c->GetSession().isEmpty());
    // The broker sends at the pace we asked for and wants ours at the pace we offered.
    EXPECT_EQ(c->ServerIncomingHeartBeats(), 10000);
    // The pair is seen from the broker's side and so comes back mirrored: we offered 30000,10000
    // and it answers 10000,30000.
    EXPECT_EQ(c->ServerOutgoingHeartBeats(), 30000);
    EXPECT_TRUE(c->HeartBeatsActive());
    c->Disconnect();
    EXPECT_FALSE(c->Connected());
}

TEST(StompBroker, TopicSubscriberReceivesWhatAnotherConnectionSends)
{
    REQUIRE_STOMP();
    IStompClient receiver = BrokerClient(TStompAcceptProtocol::Ver_1_1);
    receiver->Connect();
    SubscribeAndWait(*receiver, "/topic/more.queue", "topic-" + Marker());

    const QString marker = Marker();
    // Chinese text inside JSON shows that the body crosses the broker as UTF-8 and is decoded to
    // the same string.
    const QString body = QStringLiteral("{\"orderNo\":\"%1\",\"patientName\":\"张三\",\"desc\":\"头痛，发热三天\"}").arg(marker);
    IStompClient sender = BrokerClient(TStompAcceptProtocol::Ver_1_0);
    sender->Connect();
    IStompHeaders h = StompUtils::Headers();
    h->Add("flag", "0").Add("cid", "7");
    sender->Send("/topic/more.queue", body, h);
    // Disconnect waits for the broker's receipt, so the message has been handed over before the
    // receiver starts looking for it.
    sender->Disconnect();

    IStompFrame f = ReceiveMarked(*receiver, marker);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), body);
    EXPECT_EQ(f->GetHeaders()->Value("destination"), "/topic/more.queue");
    EXPECT_EQ(f->GetHeaders()->Value("flag"), "0");
    EXPECT_EQ(f->GetHeaders()->Value("cid"), "7");
    EXPECT_FALSE(f->MessageID().isEmpty());
    EXPECT_TRUE(receiver->Connected());
}

TEST(StompBroker, QueueMessagesSentOverVersion10ConnectionsArrive)
{
    REQUIRE_STOMP();
    IStompClient subscriber = BrokerClient(TStompAcceptProtocol::Ver_1_0);
    subscriber->Connect();
    SubscribeAndWait(*subscriber, "/queue/sample.queue", "queue-" + Marker());

    const QString marker = Marker();
    const QString text = QStringLiteral("抢单请求 %1 医生李四").arg(marker);
    // The explicit length 3 keeps the leading NUL, at which a plain C string would end. The whole
    // body is 36 + 3 + 3 = 42 bytes, and content-length must say so.
    QByteArray bytes = marker.toUtf8() + QByteArray("\0\x01\xff", 3) + QStringLiteral("中").toUtf8();
    {
        // A fresh connection per message, as the grab sender does.
        IStompClient sender = BrokerClient(TStompAcceptProtocol::Ver_1_0);
        sender->Connect();
        sender->Send("/queue/sample.queue", text);
        sender->Disconnect();
    }
    {
        IStompClient sender = BrokerClient(TStompAcceptProtocol::Ver_1_0);
        sender->Connect();
        sender->Send("/queue/sample.queue", bytes);
    } // released while connected: disconnects itself

    // Both messages carry the same marker, so they are told apart by order alone: the text was
    // sent first and must come out first.
    IStompFrame f = ReceiveMarked(*subscriber, marker);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), text);
    f = ReceiveMarked(*subscriber, marker);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBytesBody(), bytes);
    EXPECT_EQ(f->ContentLength(), bytes.size());
}

TEST(StompBroker, TextBodiesWithNulOrForeignBytesArriveWhole)
{
    REQUIRE_STOMP();
    const QString queue = "/queue/text-" + Marker();
    const QString marker = Marker();
    // Each body is 36 + 3 = 39 bytes. The first needs its length given because of the NUL; the
    // second has none and can be appended as a C string.
    const QList<QByteArray> bodies = {marker.toUtf8() + QByteArray("x\0y", 3), marker.toUtf8() + "\xff\xfez"};
    for (TStompAcceptProtocol version : {TStompAcceptProtocol::Ver_1_1, TStompAcceptProtocol::Ver_1_0}) {
        SCOPED_TRACE(version == TStompAcceptProtocol::Ver_1_1 ? "1.1" : "1.0");
        IStompClient subscriber = BrokerClient(version);
        subscriber->Connect();
        SubscribeAndWait(*subscriber, queue, "text-" + Marker());
        IStompClient sender = BrokerClient(version);
        sender->Connect();
        IStompHeaders h = StompUtils::Headers();
        // Marks the body as text although it holds a NUL or invalid UTF-8, so that any decoding by
        // the client must leave the raw bytes untouched.
        h->Add("content-type", "text/plain");
        for (const QByteArray& body : bodies)
            sender->Send(queue, body, h);
        sender->Disconnect();
        for (const QByteArray& body : bodies) {
            IStompFrame f = ReceiveMarked(*subscriber, marker);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->GetHeaders()->Value("content-type"), "text/plain");
            EXPECT_EQ(f->GetBytesBody(), body);
            EXPECT_EQ(f->ContentLength(), body.size());
        }
        // Both rounds share one queue, and a queue gives each message to a single consumer. A
        // subscriber left over from 1.1 could take the messages of the 1.0 round.
        subscriber->Disconnect();
    }
}

TEST(StompBroker, HeaderValuesSurviveTheBroker)
{
    REQUIRE_STOMP();
    // On 1.1 the broker escapes what it sends; the client undoes it and
    // escapes what it sends in turn, so every value comes back unchanged.
    const QString queue = "/queue/headers-" + Marker();
    IStompClient subscriber = BrokerClient(TStompAcceptProtocol::Ver_1_1);
    subscriber->Connect();
    SubscribeAndWait(*subscriber, queue, "headers-" + Marker());
    // Each value needs an escape on the wire: "a:b" travels as a\cb, a backslash is doubled and a
    // line feed becomes \n. The last one mixes multi-byte text with a colon and a final backslash.
    const QList<TKeyValue> values = {
        {"colon", "a:b"}, {"path", "C:\\temp\\new"}, {"lines", "l1\nl2"}, {"text", QStringLiteral("中文:值\\")}};
    const QString marker = Marker();
    IStompClient sender = BrokerClient(TStompAcceptProtocol::Ver_1_1);
    sender->Connect();
    IStompHeaders h = StompUtils::Headers();
    for (const TKeyValue& kv : values)
        h->Add(kv);
    sender->Send(queue, marker, h);
    sender->Disconnect();

    IStompFrame f = ReceiveMarked(*subscriber, marker);
    ASSERT_NE(f, nullptr);
    for (const TKeyValue& kv : values)
        EXPECT_EQ(f->GetHeaders()->Value(kv.Key), kv.Value) << kv.Key.toStdString();
    // The broker's own ids hold colons too, so this start is seen only if headers the broker wrote
    // itself are unescaped as well.
    EXPECT_TRUE(f->MessageID().startsWith("ID:")) << f->MessageID().toStdString();
    EXPECT_TRUE(f->GetHeaders()->Value("destination") == queue);
}

TEST(StompBroker, AcknowledgementsBeforeDisconnectAreKept)
{
    REQUIRE_STOMP();
    // Each message acknowledged one by one, then the connection closed at
    // once: none of them may come again to the next subscriber. The client
    // closes only after the broker confirmed the DISCONNECT by its receipt.
    const QString queue = "/queue/acks-" + Marker();
    const QString marker = Marker();
    const int count = 200;
    {
        IStompClient sender = BrokerClient(TStompAcceptProtocol::Ver_1_0);
        sender->Connect();
        for (int i = 0; i < count; ++i)
            sender->Send(queue, marker + QString::number(i));
        sender->Disconnect();
    }
    // Round 0 takes and acknowledges all the messages; round 1 subscribes anew and must find the
    // queue empty.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        IStompClient subscriber = BrokerClient(TStompAcceptProtocol::Ver_1_1);
        subscriber->Connect();
        const QString id = "acks-" + Marker();
        IStompHeaders h = StompUtils::Headers();
        h->Add("id", id);
        // In this mode an ACK covers just one message, so each one that got lost would leave its
        // message in the queue for round 1.
        subscriber->Subscribe(queue, TAckMode::amClientIndividual, h);
        int received = 0;
        if (round == 0) {
            while (received < count) {
                IStompFrame f = ReceiveMarked(*subscriber, marker);
                ASSERT_NE(f, nullptr) << received;
                subscriber->Ack(f->MessageID(), id);
                ++received;
            }
            testenv::CaptureLogger capture;
            subscriber->Disconnect();
            // Proves that the broker's receipt was read before the socket closed, and not merely
            // that Disconnect returned.
            EXPECT_TRUE(capture.lines(LOG_DEBUG).contains("<<<RECEIVE RECEIPT disconnect-1"));
        } else {
            // Success uses up the whole wait here, hence 2000 ms in place of the default 10000.
            EXPECT_EQ(ReceiveMarked(*subscriber, marker, 2000), nullptr);
        }
    }
}
