// The broker connection against a small in-process server: the CONNECT
// handshake, heart-beats both ways and the watchdog, frames as written and
// as read, error frames and failures.
#include "FakeStompServer.h"
#include "StompClient.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kPasscode = QStringLiteral("pw-7Zq!");

QByteArray F(const QByteArray& text) { return text + '\0' + '\n'; }

QByteArray Connected11(const QByteArray& heartBeat)
{
    QByteArray f = "CONNECTED\nversion:1.1\nsession:s-11\nserver:fake\n";
    if (!heartBeat.isNull())
        f += "heart-beat:" + heartBeat + "\n";
    return F(f + "\n");
}

IStompClient NewClient(const FakeStompServer& server)
{
    IStompClient c = StompUtils::StompClient();
    c->SetHost("127.0.0.1").SetPort(server.port()).SetUserName("doctor").SetPassword(kPasscode);
    return c;
}

// A 1.1 client with the heart-beat pair (out, in), connected to the server,
// which answers with the given heart-beat header.
IStompClient Connect11(FakeStompServer& server, const QByteArray& brokerBeats, int64_t out, int64_t in)
{
    server.setConnectReply(Connected11(brokerBeats));
    IStompClient c = NewClient(server);
    c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(out, in);
    c->Connect();
    return c;
}

// LFs the client wrote after its CONNECT frame: its heart-beats.
int BeatsFromClient(const QByteArray& rx)
{
    const qsizetype end = rx.indexOf('\0');
    return end < 0 ? 0 : int(rx.mid(end + 1).count('\n'));
}

// Receives in short waits until the condition holds or the time is up.
template <typename Cond>
bool ReceiveUntil(TStompClient& c, int timeoutMs, Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (cond())
            return true;
        if (c.Connected())
            c.Receive(50);
        else
            QThread::msleep(20);
    }
    return cond();
}

std::string S(const QByteArray& b)
{
    QByteArray v = b;
    v.replace('\0', "\\0");
    return v.toStdString();
}

} // namespace

TEST(StompClientConnect, ConnectFrameCarriesVersionHeartBeatAndLogin)
{
    struct Case {
        const char* name;
        std::function<void(TStompClient&)> setup;
        QByteArray frame;
    } cases[] = {
        {"1.1 with heart-beats", [](TStompClient& c) {
             c.SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(30000, 10000);
         },
         "CONNECT\naccept-version:1.1\nheart-beat:30000,10000\nlogin:doctor\npasscode:" + kPasscode.toUtf8() + "\n\n"},
        {"default 1.0: no heart-beat header", [](TStompClient&) {},
         "CONNECT\naccept-version:1.0\nlogin:doctor\npasscode:" + kPasscode.toUtf8() + "\n\n"},
        {"virtual host, client id, empty passcode", [](TStompClient& c) {
             c.SetVirtualHost("vh").SetClientId("u-1").SetPassword("");
         },
         "CONNECT\naccept-version:1.0\nhost:vh\nlogin:doctor\npasscode:\nclient-id:u-1\n\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeStompServer server;
        IStompClient c = NewClient(server);
        k.setup(*c);
        c->Connect();
        EXPECT_TRUE(c->Connected());
        ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
        const QByteArray rx = server.received();
        EXPECT_EQ(S(rx.left(rx.indexOf('\0') + 1)), S(k.frame + '\0'));
        EXPECT_EQ(c->GetSession(), "s-1");
        EXPECT_EQ(c->GetServer(), "fake");
        EXPECT_EQ(c->GetProtocolVersion(), "1.0");
        EXPECT_FALSE(c->HeartBeatsActive());
    }
}

TEST(StompClientConnect, HeartBeatNegotiation)
{
    struct Case {
        const char* name;
        QByteArray reply;
        int64_t serverIncoming, serverOutgoing;
        bool active;
    } cases[] = {
        {"1.1, broker wants beats every 150 ms", Connected11("100,150"), 100, 150, true},
        {"header trimmed", Connected11(" 100,150 "), 100, 150, true},
        {"1.0 answer: none", F("CONNECTED\nversion:1.0\nheart-beat:100,150\n\n"), 100, 150, false},
        {"broker wants none", Connected11("100,0"), 100, 0, false},
        {"no heart-beat header", Connected11(QByteArray()), 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeStompServer server;
        server.setConnectReply(k.reply);
        IStompClient c = NewClient(server);
        c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(2000, 100);
        c->Connect();
        EXPECT_EQ(c->ServerIncomingHeartBeats(), k.serverIncoming);
        EXPECT_EQ(c->ServerOutgoingHeartBeats(), k.serverOutgoing);
        EXPECT_EQ(c->HeartBeatsActive(), k.active);
        if (k.active) {
            // LFs written by the heart-beat thread while the owner does nothing.
            EXPECT_TRUE(server.waitFor([](const QByteArray& rx) { return BeatsFromClient(rx) >= 3; }, 5000));
        } else {
            QThread::msleep(400);
            EXPECT_EQ(BeatsFromClient(server.received()), 0);
        }
        c->Disconnect();
    }
}

TEST(StompClientConnect, BadHeartBeatHeaderFailsTheConnect)
{
    FakeStompServer server;
    server.setConnectReply(Connected11("x,5"));
    IStompClient c = NewClient(server);
    c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1);
    EXPECT_THROW(c->Connect(), EStomp);
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(server.waitForClientGone(3000));
}

TEST(StompClientConnect, ErrorAnswerFailsTheConnect)
{
    FakeStompServer server;
    server.setConnectReply(F("ERROR\nmessage:bad\ncontent-length:1\n\nx"));
    IStompClient c = NewClient(server);
    try {
        c->Connect();
        ADD_FAILURE() << "connected";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "bad: x");
    }
    EXPECT_FALSE(c->Connected());
}

TEST(StompClientConnect, WaitForTheAnswerIsBounded)
{
    FakeStompServer server;
    server.setConnectReply(QByteArray()); // accepts the socket, never answers
    IStompClient c = NewClient(server);
    c->SetConnectionTimeout(600);
    QElapsedTimer t;
    t.start();
    try {
        c->Connect();
        ADD_FAILURE() << "connected";
    } catch (const EStomp& e) {
        EXPECT_TRUE(e.message().startsWith("No answer to CONNECT")) << e.message().toStdString();
    }
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(server.waitForClientGone(3000));

    // Nobody listening: refused at once, not after the time-out.
    const quint16 port = server.port();
    IStompClient d = StompUtils::StompClient();
    d->SetHost("127.0.0.1").SetPort(1).SetConnectionTimeout(5000);
    t.restart();
    EXPECT_THROW(d->Connect(), EStomp);
    EXPECT_LT(t.elapsed(), 4000);
    (void)port;
}

// ------------------------------------------------------------- watchdog

TEST(StompClientWatchdog, RegularHeartBeatsKeepTheConnection)
{
    FakeStompServer server;
    IStompClient c = Connect11(server, "100,0", 2000, 100);
    server.beat(100);
    ReceiveUntil(*c, 1500, [] { return false; });
    EXPECT_TRUE(c->Connected());
    EXPECT_GE(c->ReceiveHeartBeatCount(), 4);
}

TEST(StompClientWatchdog, LateHeartBeatDropsTheConnectionButNotTheFirst)
{
    // The broker asked for no beats: only a late arriving beat can fire.
    FakeStompServer server;
    IStompClient c = Connect11(server, "0,0", 500, 100);

    // The first beat, however late, is only counted.
    QThread::msleep(800);
    server.send("\n");
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 1; }));
    EXPECT_TRUE(c->Connected());

    // A second beat 500 ms or more after the first closes the connection.
    QThread::msleep(800);
    server.send("\n");
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return !c->Connected(); }));
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 1);
    EXPECT_TRUE(server.waitForClientGone(3000));
    EXPECT_THROW(c->Receive(50), EStomp);
}

TEST(StompClientWatchdog, SilentConnectionIsDropped)
{
    FakeStompServer server;
    IStompClient c = Connect11(server, "100,0", 500, 100);  // beats promised every 100 ms
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(ReceiveUntil(*c, 5000, [&] { return !c->Connected(); }));
    EXPECT_GE(t.elapsed(), 450);
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 0);
    EXPECT_TRUE(server.waitForClientGone(3000));
}

TEST(StompClientWatchdog, SilenceIsNormalWithoutHeartBeats)
{
    struct Case {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"1.0", F("CONNECTED\nversion:1.0\n\n")},
        {"1.1, broker sends none", Connected11("0,100")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeStompServer server;
        server.setConnectReply(k.reply);
        IStompClient c = NewClient(server);
        c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(300, 100);
        c->Connect();
        ReceiveUntil(*c, 900, [] { return false; });
        EXPECT_TRUE(c->Connected());
    }
}

TEST(StompClientWatchdog, FramesCountAsSignsOfLife)
{
    // A broker sends heart-beats only while it has nothing else to send.
    FakeStompServer server;
    IStompClient c = Connect11(server, "100,0", 1000, 100);
    server.send("\n");
    ASSERT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 1; }));

    // Frames, and no heart-beat, for twice the limit; then a heart-beat.
    int frames = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) {
        server.send(F("MESSAGE\ndestination:/topic/more.queue\n\nbusy"));
        if (IStompFrame f = c->Receive(150))
            ++frames;
        QThread::msleep(100);
    }
    server.send("\n");
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 2 || !c->Connected(); }));
    EXPECT_GE(frames, 5);
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 2);
}

// ------------------------------------------------------------- reading

TEST(StompClientReceive, SplitAndCoalescedReads)
{
    FakeStompServer server;
    server.setConnectReply(Connected11("0,0"));
    IStompClient c = NewClient(server);
    c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1);
    c->Connect();

    // One frame in pieces, cut inside the command, a header, the body and
    // between its NUL and LF.
    server.sendSplit({"MESS", "AGE\ndesti", "nation:/topic/more.queue\ncontent-le", "ngth:5\n\nhe", "llo",
                      QByteArray(1, '\0'), "\n"},
                     40);
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetHeaders()->Value("destination"), "/topic/more.queue");
    EXPECT_EQ(f->GetBytesBody(), "hello");
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 0);

    // Three frames and a heart-beat in one write come out one by one; the
    // heart-beat and the last frame end their lines with CR LF.
    server.send(F("MESSAGE\nflag:1\n\nfirst") + "\r\n" + F(QByteArray("MESSAGE\nflag:2\ncontent-length:3\n\na\0b", 36))
                + F("MESSAGE\r\nflag:3\r\n\r\nthird"));
    QStringList flags;
    QList<QByteArray> bodies;
    for (int i = 0; i < 3; ++i) {
        IStompFrame g = c->Receive(2000);
        ASSERT_NE(g, nullptr) << i;
        flags << g->GetHeaders()->Value("flag");
        bodies << g->GetBytesBody();
    }
    EXPECT_EQ(flags, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(bodies, (QList<QByteArray>{"first", QByteArray("a\0b", 3), "third"}));
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 1);
    EXPECT_EQ(c->Receive(100), nullptr);
}

TEST(StompClientReceive, BodiesByCountOrUpToNul)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    const QByteArray chinese = QStringLiteral("问诊单").toUtf8();

    server.send(F("MESSAGE\ncontent-type:text/plain;charset=UTF-8\ncontent-length:9\n\n" + chinese));
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), QStringLiteral("问诊单"));
    EXPECT_EQ(f->ContentLength(), 9);

    server.send(F("MESSAGE\ncontent-type:text/plain\n\n" + chinese));
    f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), QStringLiteral("问诊单"));

    // An empty line under 1.0 is not a heart-beat: the wait ends without a frame.
    server.send("\n" + F("MESSAGE\n\nnext"));
    EXPECT_EQ(c->Receive(2000), nullptr);
    f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), "next");
}

TEST(StompClientReceive, ErrorFrameRaisesItsMessageAndBody)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    server.send(F("ERROR\nmessage:bad\n\nx"));
    try {
        c->Receive(2000);
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "bad: x");
    }
}

TEST(StompClientReceive, FailureInsideAFrameCarriesWhatWasRead)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    server.send("MESSAGE\ndest:x\n");
    try {
        c->Receive(1000);
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "Read timed out.\r\nMESSAGE\ndest:x\n");
    }

    server.send("MESSAGE\ndest:y\n\nbody-without-end");
    server.closeClient();
    try {
        c->Receive(2000);
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_TRUE(e.message().endsWith("\r\nMESSAGE\ndest:y\n\nbody-without-end")) << e.message().toStdString();
    }
    EXPECT_FALSE(c->Connected());
}

TEST(StompClientReceive, ReceiptChecksCommandAndId)
{
    struct Case {
        QByteArray frame;
        QString error;
    } cases[] = {
        {F("RECEIPT\nreceipt-id:r1\n\n"), {}},
        {F("RECEIPT\nreceipt-id:r2\n\n"), "Receipt receipt-id error"},
        {F("MESSAGE\n\nx"), "Receipt command error"},
        {{}, {}}, // nothing within the time-out: quiet
    };
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    c->SetReceiptTimeout(1500);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame.toStdString());
        if (!k.frame.isEmpty())
            server.send(k.frame);
        try {
            c->RECEIPT("r1");
            EXPECT_TRUE(k.error.isEmpty());
        } catch (const EStomp& e) {
            EXPECT_EQ(e.message(), k.error);
        }
    }
}

// ------------------------------------------------------------- writing

TEST(StompClientSend, FramesAsWritten)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    QStringList before;
    c->SetOnBeforeSendFrame([&](TStompClient&, const IStompFrame& f) { before << f->GetCommand(); });

    IStompHeaders extra = StompUtils::Headers();
    extra->Add("clientId", "u-1").Add("durable", "true").Add("id", "u-1");
    const QByteArray chinese = QStringLiteral("问诊单").toUtf8();
    struct Case {
        const char* name;
        std::function<void()> send;
        QByteArray frame;
    } cases[] = {
        {"subscribe", [&] { c->Subscribe("/topic/more.queue", TAckMode::amAuto, extra); },
         "SUBSCRIBE\ndestination:/topic/more.queue\nack:auto\nclientId:u-1\ndurable:true\nid:u-1\n\n"},
        {"subscribe client-individual", [&] { c->Subscribe("/queue/q", TAckMode::amClientIndividual); },
         "SUBSCRIBE\ndestination:/queue/q\nack:client-individual\n\n"},
        {"unsubscribe", [&] { c->Unsubscribe("/topic/more.queue", "u-1"); },
         "UNSUBSCRIBE\ndestination:/topic/more.queue\nid:u-1\n\n"},
        {"unsubscribe without id", [&] { c->Unsubscribe("/topic/more.queue"); },
         "UNSUBSCRIBE\ndestination:/topic/more.queue\n\n"},
        {"send empty: no content-length", [&] { c->Send("/queue/sample.queue", QString()); },
         "SEND\ndestination:/queue/sample.queue\n\n"},
        {"send {}", [&] { c->Send("/queue/sample.queue", QStringLiteral("{}")); },
         "SEND\ndestination:/queue/sample.queue\ncontent-length:2\n\n{}"},
        {"send Chinese: bytes counted", [&] { c->Send("/queue/sample.queue", QStringLiteral("问诊单")); },
         "SEND\ndestination:/queue/sample.queue\ncontent-length:9\n\n" + chinese},
        {"send in a transaction with headers",
         [&] { c->Send("/queue/q", QStringLiteral("x"), QStringLiteral("t1"), extra); },
         "SEND\ndestination:/queue/q\ntransaction:t1\nclientId:u-1\ndurable:true\nid:u-1\ncontent-length:1\n\nx"},
        {"send bytes", [&] { c->Send("/queue/q", QByteArray("a\0\xff", 3)); },
         "SEND\ndestination:/queue/q\ncontent-length:3\n\n" + QByteArray("a\0\xff", 3)},
        {"ack", [&] { c->Ack("m-1", "s-1", "t-1"); }, "ACK\nmessage-id:m-1\nsubscription:s-1\ntransaction:t-1\n\n"},
        {"nack", [&] { c->Nack("m-1"); }, "NACK\nmessage-id:m-1\n\n"},
        {"begin", [&] { c->BeginTransaction("t1"); }, "BEGIN\ntransaction:t1\n\n"},
        {"commit", [&] { c->CommitTransaction("t1"); }, "COMMIT\ntransaction:t1\n\n"},
        {"abort", [&] { c->BeginTransaction("t2"); c->AbortTransaction("t2"); },
         "BEGIN\ntransaction:t2\n\n" + QByteArray(1, '\0') + "ABORT\ntransaction:t2\n\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server.clearReceived();
        k.send();
        const QByteArray expected = k.frame + '\0';
        EXPECT_TRUE(server.waitFor([&](const QByteArray& rx) { return rx.size() >= expected.size(); }, 3000));
        EXPECT_EQ(S(server.received()), S(expected));
    }
    EXPECT_EQ(before.size(), int(std::size(cases)) + 1);
    EXPECT_FALSE(c->InTransaction());
}

TEST(StompClientSend, TransactionBookkeeping)
{
    IStompClient c = StompUtils::StompClient(); // not connected: frames are dropped, ids are kept
    const auto message = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const EStomp& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { c->CommitTransaction("t1"); }), "Commit Transaction Error. Transaction [t1] not found");
    EXPECT_EQ(message([&] { c->AbortTransaction("t1"); }), "Abort Transaction Error. Transaction [t1] not found");
    EXPECT_EQ(message([&] { c->BeginTransaction("t1"); }), "");
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(message([&] { c->BeginTransaction("t1"); }), "Begin Transaction Error. Transaction [t1] still open");
    EXPECT_EQ(message([&] { c->CommitTransaction("t1"); }), "");
    EXPECT_FALSE(c->InTransaction());
    EXPECT_TRUE(c->Transactions().isEmpty());
}

TEST(StompClientSend, NotConnectedDropsFramesSilently)
{
    IStompClient c = StompUtils::StompClient();
    EXPECT_FALSE(c->Connected());
    int before = 0;
    c->SetOnBeforeSendFrame([&](TStompClient&, const IStompFrame&) { ++before; });
    EXPECT_NO_THROW(c->Send("/queue/sample.queue", QStringLiteral("{}")));
    EXPECT_NO_THROW(c->Subscribe("/topic/more.queue"));
    EXPECT_NO_THROW(c->Disconnect());
    EXPECT_EQ(before, 0);
    EXPECT_THROW(c->Receive(10), EStomp);
}

// ------------------------------------------------------------- life cycle

TEST(StompClientLife, DisconnectThenConnectAgainAndClone)
{
    FakeStompServer server;
    IStompClient c = Connect11(server, "0,100", 5000, 0);
    EXPECT_TRUE(c->HeartBeatsActive());
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return BeatsFromClient(rx) >= 1; }, 3000));

    c->Disconnect();
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->HeartBeatsActive());
    EXPECT_TRUE(server.waitForClientGone(3000));
    const QByteArray rx = server.received();
    EXPECT_TRUE(rx.endsWith(QByteArray("DISCONNECT\n\n\n", 13) + '\0')) << S(rx);

    c->Connect();
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 0);

    IStompClient d = c->Clone();
    EXPECT_TRUE(d->Connected());
    EXPECT_EQ(server.connections(), 3);
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    EXPECT_TRUE(server.received().startsWith(
        "CONNECT\naccept-version:1.1\nheart-beat:5000,0\nlogin:doctor\npasscode:" + kPasscode.toUtf8() + "\n"));
}

TEST(StompClientLife, PasscodeIsNeverLogged)
{
    testenv::CaptureLogger capture;
    {
        FakeStompServer server;
        server.setConnectReply(Connected11("100,100"));
        IStompClient c = NewClient(server);
        c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(400, 100);
        c->Connect();
        server.send("\n" + F("MESSAGE\n\nx"));
        c->Receive(500);
        c->Receive(500);
        ReceiveUntil(*c, 3000, [&] { return !c->Connected(); }); // the watchdog logs too
        c->Connect();
        c->Disconnect();
    }
    const QStringList lines = capture.lines(LOG_DEBUG);
    EXPECT_TRUE(lines.contains("<<<RECEIVE HeartBeat 1"));
    EXPECT_TRUE(lines.contains("!!! RECEIVE HeartBeat Time out!!!"));
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(kPasscode)) << l.toStdString();
}
