// The broker connection against a small in-process server: the CONNECT
// handshake, heart-beats both ways and the watchdog, frames as written and
// as read, error frames and failures.
#include "FakeStompServer.h"
#include "StompClient.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs the client over a loopback socket against a scripted server, so that each byte written and
// each reply read can be fixed by the test. The usual path is to set the server's CONNECTED reply,
// build a client with the helpers below, connect, and then either compare what the server received
// or push raw bytes and read them back as frames. The reply and the client's settings must be in
// place before Connect, which performs the whole handshake. Timing tests use short intervals and
// loose bounds, and many of them also check that the server saw the socket close.
const QString kPasscode = QStringLiteral("pw-7Zq!");

// Ends a frame as a broker does, with NUL and a line feed. The client must swallow that line feed
// with the frame and not count it as a heart-beat. The blank line after the headers is up to the
// caller.
QByteArray F(const QByteArray& text) { return text + '\0' + '\n'; }

// A literal with its embedded NULs (not the final one).
template <size_t N>
QByteArray Z(const char (&text)[N])
{
    // N includes the literal's final NUL: "a\0b" has N = 4 and gives 3 bytes. Converting the
    // literal straight to QByteArray would stop at the first NUL and give 1.
    return QByteArray(text, qsizetype(N - 1));
}

QByteArray Connected11(const QByteArray& heartBeat)
{
    QByteArray f = "CONNECTED\nversion:1.1\nsession:s-11\nserver:fake\n";
    // Null and empty differ here: QByteArray() leaves the header out, while an empty but non-null
    // value would write a header without numbers.
    if (!heartBeat.isNull())
        f += "heart-beat:" + heartBeat + "\n";
    // The added line feed is the blank line that closes the headers; the body is empty.
    return F(f + "\n");
}

// Returns the client unconnected, so that a test can still change version, heart-beats or
// time-outs before it calls Connect.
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
    // Has to come before Connect, which blocks until this reply has been read.
    server.setConnectReply(Connected11(brokerBeats));
    IStompClient c = NewClient(server);
    // Beats from the broker are due at the larger of our second number and the broker's first:
    // with "250,0" and in = 100 that is every 250 ms. The client gives up after twice that time.
    c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(out, in);
    c->Connect();
    return c;
}

// LFs the client wrote after its CONNECT frame: its heart-beats.
int BeatsFromClient(const QByteArray& rx)
{
    // The CONNECT frame has line feeds of its own, so counting starts after its NUL; with no NUL
    // yet the count is 0. Once another frame has been written its line feeds would be counted too,
    // so use this only before that.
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
        // Tested before each receive, so a condition that already holds consumes nothing. Frames
        // read here are thrown away; a condition that stays false turns the helper into a plain
        // reading loop of fixed length.
        if (cond())
            return true;
        // Receive raises when the client is not connected, so after a drop the loop only sleeps
        // until the condition or the deadline ends it.
        if (c.Connected())
            c.Receive(50);
        else
            QThread::msleep(20);
    }
    // A last look, for a change brought about by the final receive just as the time ran out.
    return cond();
}

// Makes NULs visible as \0 so that a failed comparison prints the frames in full. Apply it to both
// sides of a comparison.
std::string S(const QByteArray& b)
{
    QByteArray v = b;
    v.replace('\0', "\\0");
    return v.toStdString();
}

} // namespace

TEST(StompClientConnect, ConnectFrameCarriesVersionHeartBeatAndLogin)
{
    // The expected frames are written without their final NUL, which is added at the comparison.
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
             // Replaces the passcode set by NewClient. An empty passcode still gets its header
             // line, unlike the host and client id, which are left out of the other cases, where
             // they are not set.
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
        // Cut just after the first NUL, so that nothing written after the CONNECT frame can
        // disturb the comparison.
        EXPECT_EQ(S(rx.left(rx.indexOf('\0') + 1)), S(k.frame + '\0'));
        EXPECT_EQ(c->GetSession(), "s-1");
        EXPECT_EQ(c->GetServer(), "fake");
        // The version is the one the server answered, not the one requested: the first case asks
        // for 1.1, gets 1.0, and so has no heart-beats either.
        EXPECT_EQ(c->GetProtocolVersion(), "1.0");
        EXPECT_FALSE(c->HeartBeatsActive());
    }
}

TEST(StompClientConnect, HeartBeatNegotiation)
{
    // The two numbers expected are the first and second of the reply's heart-beat header, as the
    // broker stated them and before any negotiation.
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
        // Nothing is read after the handshake, so the watchdog gets no chance to act although the
        // broker stays silent for longer than these intervals allow.
        c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(2000, 100);
        c->Connect();
        EXPECT_EQ(c->ServerIncomingHeartBeats(), k.serverIncoming);
        EXPECT_EQ(c->ServerOutgoingHeartBeats(), k.serverOutgoing);
        // This is about beats we send: it takes a 1.1 answer and a second number above zero. The
        // 1.0 answer has its 100,150 parsed and still starts nothing.
        EXPECT_EQ(c->HeartBeatsActive(), k.active);
        if (k.active) {
            // LFs written by the heart-beat thread while the owner does nothing.
            EXPECT_TRUE(server.waitFor([](const QByteArray& rx) { return BeatsFromClient(rx) >= 3; }, 5000));
        } else {
            // More than two of the 150 ms intervals named in the 1.0 answer, so a sender started
            // by mistake would have written something by now.
            QThread::msleep(400);
            EXPECT_EQ(BeatsFromClient(server.received()), 0);
        }
        c->Disconnect();
    }
}

TEST(StompClientConnect, BadHeartBeatHeaderFailsTheConnect)
{
    FakeStompServer server;
    // The server does answer CONNECTED, but "x" is no number. The failure therefore comes after
    // the socket is open, and Connect has to close it again.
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
    // The error text joins the message header and the body with a colon: "bad" and "x" give "bad:
    // x".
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
    // The lower bound lies a little under the 600 ms set, for coarse timers; the upper one is wide
    // enough for a busy machine.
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
    // Below the 5000 ms time-out, so passing means the connection was refused and not that the
    // wait ran out.
    EXPECT_LT(t.elapsed(), 4000);
    (void)port;
}

// ------------------------------------------------------------- watchdog

TEST(StompClientWatchdog, RegularHeartBeatsKeepTheConnection)
{
    FakeStompServer server;
    IStompClient c = Connect11(server, "500,0", 2000, 100); // dead after 1000 ms of silence
    server.beat(250);
    // The condition is never true, so this reads for the full 2000 ms. About eight beats arrive in
    // that time; the test asks for four.
    ReceiveUntil(*c, 2000, [] { return false; });
    EXPECT_TRUE(c->Connected());
    EXPECT_GE(c->ReceiveHeartBeatCount(), 4);
}

TEST(StompClientWatchdog, LateHeartBeatDropsTheConnectionButNotTheFirst)
{
    // Beats due every 250 ms: silence of 500 ms (twice that) is too long.
    // Nobody reads while the test sleeps, so only the arriving beat can fire.
    FakeStompServer server;
    // Our 100 ms is less than the broker's 250 ms, so 250 counts and the limit is 500 ms. Both
    // sleeps below last 800 ms.
    IStompClient c = Connect11(server, "250,0", 2000, 100);

    // The first beat, however late, is only counted.
    QThread::msleep(800);
    server.send("\n");
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 1; }));
    EXPECT_TRUE(c->Connected());

    // A second beat 500 ms or more after the first closes the connection.
    QThread::msleep(800);
    server.send("\n");
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return !c->Connected(); }));
    // The late beat closes the connection without being counted, so the total stays at the first
    // one.
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 1);
    EXPECT_TRUE(server.waitForClientGone(3000));
    // A dropped connection makes Receive raise at once; it does not look like a wait in which
    // nothing came.
    EXPECT_THROW(c->Receive(50), EStomp);
}

TEST(StompClientWatchdog, BeatThatEndsAWaitIsASignOfLife)
{
    // Beats due every 1000 ms (dead after 2000 ms), sent every 1200 ms, read
    // by waits of 2500 ms: the beat that ends each wait is not counted, yet
    // the gap to the next one is only 1200 ms.
    FakeStompServer server;
    IStompClient c = Connect11(server, "1000,0", 5000, 100);
    server.beat(1200);
    QElapsedTimer t;
    t.start();
    // Each wait is longer than the 2000 ms limit, so a client that counted silence across the wait
    // without noting the beat that ended it would drop the connection. The second condition keeps
    // Receive from being called after a drop.
    while (t.elapsed() < 8000 && c->Connected())
        c->Receive(2500);
    EXPECT_TRUE(c->Connected());
    EXPECT_GE(c->ReceiveHeartBeatCount(), 4);
}

TEST(StompClientWatchdog, SilentConnectionIsDropped)
{
    FakeStompServer server;
    IStompClient c = Connect11(server, "250,0", 5000, 100);  // beats promised every 250 ms
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(ReceiveUntil(*c, 5000, [&] { return !c->Connected(); }));
    // Twice 250 ms is 500 ms, less some slack for the timer.
    EXPECT_GE(t.elapsed(), 450);
    // No beat ever came, so silence is measured from the connect on and needs no first beat to
    // start the clock.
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
        // With the 100 ms asked for here, a watchdog wrongly at work would fire after some 200 ms,
        // well within the 900 ms of silence below.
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
    IStompClient c = Connect11(server, "500,0", 1000, 100); // silent for 1000 ms: dead
    // One counted beat first, so that the next one has a predecessor to be measured against. The
    // gap between the two is over 2000 ms, twice the limit.
    server.send("\n");
    ASSERT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 1; }));

    // Frames, and no heart-beat, for twice the limit; then a heart-beat.
    int frames = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) {
        server.send(F("MESSAGE\ndestination:/topic/more.queue\n\nbusy"));
        // A wait may end empty, so only real frames are counted.
        if (IStompFrame f = c->Receive(150))
            ++frames;
        QThread::msleep(100);
    }
    server.send("\n");
    // The drop is part of the condition so that a failing run ends at once and does not sit out
    // the 3000 ms.
    EXPECT_TRUE(ReceiveUntil(*c, 3000, [&] { return c->ReceiveHeartBeatCount() == 2 || !c->Connected(); }));
    // Makes sure that frames really were read in the gap; without them the next two checks would
    // prove nothing about frames.
    EXPECT_GE(frames, 5);
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 2);
}

TEST(StompClientWatchdog, LimitIsTheNegotiatedIncomingIntervalWithGrace)
{
    // We send every 500 ms and want the broker's beats every 1500 ms; the
    // broker can send every 1000 ms. Its beats are due every 1500 ms, and
    // only silence of twice that (3000 ms) ends the connection.
    {
        SCOPED_TRACE("beats every 1000 ms keep it");
        FakeStompServer server;
        // Our 1500 ms is the larger number this time and sets the interval, giving a limit of 3000
        // ms. The 500 only concerns the beats we send.
        IStompClient c = Connect11(server, "1000,0", 500, 1500);
        server.beat(1000);
        ReceiveUntil(*c, 4500, [&] { return !c->Connected(); });
        EXPECT_TRUE(c->Connected());
        EXPECT_GE(c->ReceiveHeartBeatCount(), 2);
    }
    {
        SCOPED_TRACE("silence ends it after 3000 ms, not before");
        FakeStompServer server;
        IStompClient c = Connect11(server, "1000,0", 500, 1500);
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(ReceiveUntil(*c, 15000, [&] { return !c->Connected(); }));
        // Tells the two candidates apart: a limit taken from the broker's 1000 ms would end the
        // connection after 2000 ms already.
        EXPECT_GE(t.elapsed(), 2950);
        EXPECT_TRUE(server.waitForClientGone(3000));
    }
}

// ------------------------------------------------------------- reading

TEST(StompClientReceive, SplitAndCoalescedReads)
{
    FakeStompServer server;
    // No beats are promised either way, so there is no watchdog to disturb the timing, yet under
    // 1.1 a lone line end still counts as a heart-beat.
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
    // The line feed that arrived 40 ms after the NUL belonged to the frame, even though it came in
    // a separate piece.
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
    // The second body has a NUL in the middle. Its content-length of 3 carries the reader past it
    // to the NUL that really ends the frame.
    EXPECT_EQ(bodies, (QList<QByteArray>{"first", QByteArray("a\0b", 3), "third"}));
    // Only the CR LF between the frames counts; the line feeds that follow each NUL do not.
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 1);
    EXPECT_EQ(c->Receive(100), nullptr);
}

TEST(StompClientReceive, BodiesByCountOrUpToNul)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    // Three characters of three bytes each in UTF-8, hence the content-length of 9: bytes are
    // counted, not characters.
    const QByteArray chinese = QStringLiteral("问诊单").toUtf8();

    server.send(F("MESSAGE\ncontent-type:text/plain;charset=UTF-8\ncontent-length:9\n\n" + chinese));
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBody(), QStringLiteral("问诊单"));
    EXPECT_EQ(f->ContentLength(), 9);

    // With neither a length nor a charset the body runs up to the NUL and is decoded as UTF-8.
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

TEST(StompClientReceive, SlowFrameIsReadWholeAndTheNextFollows)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    // Each piece comes later than the 200 ms a receive waits for a frame.
    std::thread slow([&] {
        server.sendSplit({"MESSAGE\nflag:1\n", "content-length:5\n\nhel", QByteArray("lo\0\n", 4),
                          F("MESSAGE\nflag:2\n\nsecond")},
                         400);
    });
    QList<IStompFrame> frames;
    QElapsedTimer t;
    t.start();
    // An exception must not skip the join below: destroying a std::thread that is still joinable
    // ends the whole program.
    try {
        while (frames.size() < 2 && t.elapsed() < 10000) {
            // The 200 ms only limits the wait for a frame to start. Once its first bytes are there
            // the rest is awaited for longer, so the 400 ms gaps inside the frame do no harm.
            if (IStompFrame f = c->Receive(200))
                frames << f;
        }
    } catch (const EStomp& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    // Must come before the ASSERT, which leaves the function on failure and would destroy the
    // thread unjoined.
    slow.join();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->GetHeaders()->Value("flag"), "1");
    EXPECT_EQ(frames[0]->GetBytesBody(), "hello");
    EXPECT_EQ(frames[1]->GetHeaders()->Value("flag"), "2");
    EXPECT_EQ(frames[1]->GetBytesBody(), "second");
    EXPECT_TRUE(c->Connected());
}

TEST(StompClientReceive, BadContentLengthRaisesAndDropsTheConnection)
{
    // Each bad frame is followed by a good one, which must not be taken for
    // (or swallowed into) the bad frame's body.
    const QByteArray next = F("MESSAGE\nflag:next\n\nok");
    // After the counted bytes the next one must be NUL. A length of 2 leaves "c" there; a length
    // of 5 takes "abc", the NUL and the line feed, and then meets the "M" of the following frame.
    struct Case {
        const char* name;
        QByteArray frame;
        QString error;
    } cases[] = {
        {"negative", F("MESSAGE\ncontent-length:-1\n\nabc"), "'-1' is not a valid content-length"},
        {"shorter than the body", F("MESSAGE\ncontent-length:2\n\nabc"), "frame no ending"},
        {"longer than the body", F("MESSAGE\ncontent-length:5\n\nabc"), "frame no ending"},
        {"zero with a body", F("MESSAGE\ncontent-length:0\n\nabc"), "frame no ending"},
        {"not a number", F("MESSAGE\ncontent-length:abc\n\nabc"), "'abc' is not a valid integer value"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeStompServer server;
        IStompClient c = NewClient(server);
        c->Connect();
        // Sent in one write, so the good frame is probably at hand while the bad one is parsed and
        // could be mistaken for part of it.
        server.send(k.frame + next);
        try {
            IStompFrame f = c->Receive(2000);
            ADD_FAILURE() << "no error; frame " << (f ? S(f->GetBytesBody()) : std::string("none"));
        } catch (const EStomp& e) {
            // The text is the reason, CR LF, and then what had been read of the frame. Only the
            // start is compared, since how far the reader got depends on the case.
            EXPECT_TRUE(e.message().startsWith(k.error + "\r\nMESSAGE\ncontent-length:")) << e.message().toStdString();
        }
        // With a wrong length there is no telling where the next frame starts, so the connection
        // cannot be used any further.
        EXPECT_FALSE(c->Connected());
        EXPECT_TRUE(server.waitForClientGone(3000));
    }

    // The counted body followed at once by NUL is a frame, NULs inside it included.
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    // A length of 0 with the NUL right behind it is a valid empty body, unlike the "zero with a
    // body" case above.
    server.send(F("MESSAGE\ncontent-length:0\n\n") + F(Z("MESSAGE\ncontent-length:3\n\na\0b")) + next);
    QList<QByteArray> bodies;
    for (int i = 0; i < 3; ++i) {
        IStompFrame f = c->Receive(2000);
        ASSERT_NE(f, nullptr) << i;
        bodies << f->GetBytesBody();
    }
    EXPECT_EQ(bodies, (QList<QByteArray>{"", QByteArray("a\0b", 3), "ok"}));
}

TEST(StompClientReceive, TextBodyWithNulOrForeignBytesIsKept)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->Connect();
    const QByteArray gbk("\xce\xca\xd5\xef", 4); // 问诊 in GBK
    server.send(F(Z("MESSAGE\ncontent-type:text/plain\ncontent-length:3\n\nx\0y"))
                + F("MESSAGE\ncontent-type:text/plain\ncontent-length:3\n\n\xff\xfez")
                + F("MESSAGE\ncontent-type:text/plain;charset=GBK\ncontent-length:4\n\n" + gbk));
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetBytesBody(), QByteArray("x\0y", 3));
    // The decoded string keeps its NUL as well, so the expected value needs its length given.
    EXPECT_EQ(f->GetBody(), QString::fromUtf8("x\0y", 3));
    f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    // These bytes are not valid UTF-8, so only the raw body is compared and nothing is said about
    // the decoded text.
    EXPECT_EQ(f->GetBytesBody(), "\xff\xfez");
    f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    // Here the charset of the content-type decides: read as UTF-8, the four bytes would not give
    // these two characters.
    EXPECT_EQ(f->GetBody(), QStringLiteral("问诊"));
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
        // The same form as for an ERROR that answers CONNECT, so a caller can treat both alike.
        EXPECT_EQ(e.message(), "bad: x");
    }
}

TEST(StompClientReceive, FailureInsideAFrameCarriesWhatWasReadAndDropsTheConnection)
{
    FakeStompServer server;
    IStompClient c = NewClient(server);
    c->SetConnectionTimeout(600);
    c->Connect();
    // The headers are not closed by a blank line, so the reader is stuck inside the frame until a
    // time-out ends it.
    server.send("MESSAGE\ndest:x\n");
    QElapsedTimer t;
    t.start();
    try {
        // The 100 ms cover only the wait for the first byte; the error comes after the 600 ms set
        // above.
        c->Receive(100);
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        EXPECT_EQ(e.message(), "Read timed out.\r\nMESSAGE\ndest:x\n");
    }
    // Once the frame had started, the rest was awaited with the connection's time-out.
    EXPECT_GE(t.elapsed(), 550);
    EXPECT_FALSE(c->Connected());
    EXPECT_TRUE(server.waitForClientGone(3000));

    // The same client object can connect again after a drop. The new error text must not contain
    // anything of the first, broken frame.
    c->Connect();
    server.send("MESSAGE\ndest:y\n\nbody-without-end");
    server.closeClient();
    try {
        c->Receive(2000);
        ADD_FAILURE() << "no error";
    } catch (const EStomp& e) {
        // Only the end is fixed, because the words for a closed socket come from elsewhere. The CR
        // LF directly before MESSAGE also shows that no bytes were left from the old connection.
        EXPECT_TRUE(e.message().endsWith("\r\nMESSAGE\ndest:y\n\nbody-without-end")) << e.message().toStdString();
    }
    EXPECT_FALSE(c->Connected());
}

TEST(StompClientReceive, ReceiptChecksCommandAndId)
{
    // An empty error means that RECEIPT has to return without raising.
    struct Case {
        QByteArray frame;
        QString error;
    } cases[] = {
        {F("RECEIPT\nreceipt-id:r1\n\n"), {}},
        {F("RECEIPT\nreceipt-id:r2\n\n"), "Receipt receipt-id error"},
        {F("MESSAGE\n\nx"), "Receipt command error"},
        {{}, {}}, // nothing within the time-out: quiet
    };
    // One connection serves all the cases, so a wrong receipt or command has to consume its frame
    // and leave the connection usable for the next case.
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

// ------------------------------------------------------------- header escaping

TEST(StompClientEscaping, OneOneSessionEscapesHeadersButNotTheHandshake)
{
    FakeStompServer server;
    // The session value holds a backslash and a c. Handshake headers are not unescaped, so it must
    // be reported just so and not as "s:1".
    server.setConnectReply(F("CONNECTED\nversion:1.1\nsession:s\\c1\nheart-beat:0,0\n\n"));
    IStompClient c = NewClient(server);
    c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetPassword("p:w\\x");
    c->Connect();
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    EXPECT_TRUE(server.received().contains("\npasscode:p:w\\x\n")) << S(server.received());
    EXPECT_EQ(c->GetSession(), "s\\c1");

    // Clears away the CONNECT frame, which the wait above has seen arrive complete, so that the
    // exact comparison starts at SEND.
    server.clearReceived();
    IStompHeaders h = StompUtils::Headers();
    h->Add("k", "a:b").Add("path", "C:\\temp\\new").Add("lines", "l1\nl2").Add("na:me", "v");
    c->Send("/queue/q", QStringLiteral("x"), h);
    c->Ack("ID:vm-1:2");
    // Names are escaped like values: "na:me" becomes na\cme. The client writes its frames with a
    // NUL and no line feed after it, so ACK follows directly.
    const QByteArray expected = "SEND\ndestination:/queue/q\nk:a\\cb\npath:C\\c\\\\temp\\\\new\nlines:l1\\nl2\nna\\cme:v\n"
                                "content-length:1\n\nx" + QByteArray(1, '\0')
                                + "ACK\nmessage-id:ID\\cvm-1\\c2\n\n" + QByteArray(1, '\0');
    EXPECT_TRUE(server.waitFor([&](const QByteArray& rx) { return rx.size() >= expected.size(); }, 3000));
    EXPECT_EQ(S(server.received()), S(expected));

    server.send(F("MESSAGE\nmessage-id:ID\\cvm-1\\c2\npath:C\\c\\\\temp\\\\new\nlines:l1\\nl2\nna\\cme:v\n\nbody"));
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->MessageID(), "ID:vm-1:2");
    EXPECT_EQ(f->GetHeaders()->Value("path"), "C:\\temp\\new");
    EXPECT_EQ(f->GetHeaders()->Value("lines"), "l1\nl2");
    EXPECT_EQ(f->GetHeaders()->Value("na:me"), "v");

    // An undefined escape is a protocol error.
    server.send(F("MESSAGE\npath:C:\\temp\n\nbody"));
    EXPECT_THROW(c->Receive(2000), EStomp);
    EXPECT_FALSE(c->Connected());

    // The handshake of the next connection is not escaped either.
    c->Connect();
    // The previous session had escaping switched on; it has to be off again before the new CONNECT
    // is written, or the passcode would arrive changed.
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    EXPECT_TRUE(server.received().contains("\npasscode:p:w\\x\n")) << S(server.received());
}

TEST(StompClientEscaping, OneZeroSessionCarriesHeadersAsTheyAre)
{
    FakeStompServer server; // answers version 1.0
    IStompClient c = NewClient(server);
    c->Connect();
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    server.clearReceived();
    IStompHeaders h = StompUtils::Headers();
    h->Add("k", "a:b").Add("path", "C:\\temp\\new");
    c->Send("/queue/q", QStringLiteral("x"), h);
    const QByteArray expected = "SEND\ndestination:/queue/q\nk:a:b\npath:C:\\temp\\new\ncontent-length:1\n\nx"
                                + QByteArray(1, '\0');
    EXPECT_TRUE(server.waitFor([&](const QByteArray& rx) { return rx.size() >= expected.size(); }, 3000));
    EXPECT_EQ(S(server.received()), S(expected));

    // The id looks like an escaped colon and the path holds the \t that ends a 1.1 session. Under
    // 1.0 both are plain characters and must pass as they are.
    server.send(F("MESSAGE\nmessage-id:ID\\cvm-1\npath:C:\\temp\\x\n\nbody"));
    IStompFrame f = c->Receive(2000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->MessageID(), "ID\\cvm-1");
    EXPECT_EQ(f->GetHeaders()->Value("path"), "C:\\temp\\x");
    EXPECT_TRUE(c->Connected());
}

// ------------------------------------------------------------- writing

TEST(StompClientSend, FramesAsWritten)
{
    FakeStompServer server;
    QStringList before; // outlives the client, whose last frame is its DISCONNECT
    IStompClient c = NewClient(server);
    c->Connect();
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    // Set after Connect, so the handshake frame is not recorded and the total below covers the
    // cases alone.
    c->SetOnBeforeSendFrame([&](TStompClient&, const IStompFrame& f) { before << f->GetCommand(); });

    // Used both by a subscribe and by a send. Since both frames are compared exactly, a client
    // that added its own headers to this object would spoil the later one.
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
    // The order of the cases matters: they share the connection and its open transactions, so
    // "begin" must have opened t1 before "commit" can close it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server.clearReceived();
        k.send();
        // Adds the final NUL that the table leaves out. The abort case writes two frames and
        // therefore has the first one's NUL in its text.
        const QByteArray expected = k.frame + '\0';
        EXPECT_TRUE(server.waitFor([&](const QByteArray& rx) { return rx.size() >= expected.size(); }, 3000));
        EXPECT_EQ(S(server.received()), S(expected));
    }
    // The handler runs once per frame: fourteen cases give fifteen frames, because the abort case
    // sends BEGIN and ABORT.
    EXPECT_EQ(before.size(), int(std::size(cases)) + 1);
    EXPECT_FALSE(c->InTransaction());
}

TEST(StompClientSend, TransactionBookkeeping)
{
    IStompClient c = StompUtils::StompClient(); // not connected: frames are dropped, ids are kept
    // Gives the text of the EStomp raised, or an empty string if there was none, so both outcomes
    // can be compared in one line.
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
    // An id can be open only once; the refused second BEGIN leaves the first one open, and the
    // commit below still finds it.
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
    // Counts the frames offered to the handler. It must stay at 0, since a dropped frame never
    // reaches it.
    c->SetOnBeforeSendFrame([&](TStompClient&, const IStompFrame&) { ++before; });
    EXPECT_NO_THROW(c->Send("/queue/sample.queue", QStringLiteral("{}")));
    EXPECT_NO_THROW(c->Subscribe("/topic/more.queue"));
    EXPECT_NO_THROW(c->Disconnect());
    EXPECT_EQ(before, 0);
    // Sending without a connection is quiet, but reading raises, so a receive loop cannot mistake
    // a lost connection for an idle one.
    EXPECT_THROW(c->Receive(10), EStomp);
}

// ------------------------------------------------------------- life cycle

TEST(StompClientLife, DisconnectThenConnectAgainAndClone)
{
    FakeStompServer server;
    // The broker promises no beats, so there is no watchdog, but it wants ours every 100 ms, which
    // keeps the sending thread at work for the checks below.
    IStompClient c = Connect11(server, "0,100", 5000, 0);
    EXPECT_TRUE(c->HeartBeatsActive());
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return BeatsFromClient(rx) >= 1; }, 3000));

    c->Disconnect();
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->HeartBeatsActive());
    EXPECT_TRUE(server.waitForClientGone(3000));
    const QByteArray rx = server.received();
    // Nothing may follow DISCONNECT, not even a line feed: the heart-beat thread has to stop
    // writing before this frame goes out.
    EXPECT_TRUE(rx.endsWith(QByteArray("DISCONNECT\nreceipt:disconnect-1\n\n") + '\0')) << S(rx);

    c->Connect();
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(c->ReceiveHeartBeatCount(), 0);

    // The clone of a connected client is connected too, over a socket of its own, and its CONNECT
    // repeats the version, heart-beats and login of the original.
    IStompClient d = c->Clone();
    EXPECT_TRUE(d->Connected());
    EXPECT_EQ(server.connections(), 3);
    ASSERT_TRUE(server.waitFor([](const QByteArray& rx) { return rx.contains('\0'); }, 3000));
    EXPECT_TRUE(server.received().startsWith(
        "CONNECT\naccept-version:1.1\nheart-beat:5000,0\nlogin:doctor\npasscode:" + kPasscode.toUtf8() + "\n"));
}

TEST(StompClientLife, DisconnectWaitsForItsReceiptWithinTheConnectionTimeout)
{
    // A delay of -1 stands for a server that never sends the receipt. Disconnect then returns
    // without an error once the time-out is over.
    struct Case {
        const char* name;
        int receiptDelayMs;
        int minMs, maxMs;
    } cases[] = {
        {"receipt after 600 ms", 600, 550, 5000},
        {"no receipt: the connection time-out of 1500 ms", -1, 1450, 6000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeStompServer server;
        server.setDisconnectReceiptDelay(k.receiptDelayMs);
        IStompClient c = NewClient(server);
        c->SetConnectionTimeout(1500);
        c->Connect();
        // Gives Disconnect something to lose: the ACK has to reach the server, and ahead of the
        // DISCONNECT.
        c->Ack("m-1");
        QElapsedTimer t;
        t.start();
        c->Disconnect();
        // The lower bound is the real check, as a client that closed without waiting would be back
        // almost at once.
        EXPECT_GE(t.elapsed(), k.minMs);
        EXPECT_LT(t.elapsed(), k.maxMs);
        EXPECT_FALSE(c->Connected());
        EXPECT_TRUE(server.waitForClientGone(3000));
        EXPECT_TRUE(server.received().endsWith(QByteArray("ACK\nmessage-id:m-1\n\n") + '\0'
                                               + "DISCONNECT\nreceipt:disconnect-1\n\n" + '\0'))
            << S(server.received());
    }
}

TEST(StompClientLife, PasscodeIsNeverLogged)
{
    // Declared outside the block, so that it outlives client and server and also records what they
    // log while being destroyed.
    testenv::CaptureLogger capture;
    {
        FakeStompServer server;
        server.setConnectReply(Connected11("100,100"));
        IStompClient c = NewClient(server);
        // Both sides name 100 ms, so the connection is dropped after about 200 ms of silence and
        // the time-out line gets logged.
        c->SetAcceptVersion(TStompAcceptProtocol::Ver_1_1).SetHeartBeat(400, 100);
        c->Connect();
        server.send("\n" + F("MESSAGE\n\nx"));
        // Two receives, because the line feed ends the first wait as a heart-beat and the MESSAGE
        // is left for the second.
        c->Receive(500);
        c->Receive(500);
        ReceiveUntil(*c, 3000, [&] { return !c->Connected(); }); // the watchdog logs too
        c->Connect();
        c->Disconnect();
    }
    const QStringList lines = capture.lines(LOG_DEBUG);
    // This line and the next show that debug output really was captured; with an empty log the
    // search for the passcode would pass without testing anything.
    EXPECT_TRUE(lines.contains("<<<RECEIVE HeartBeat 1"));
    EXPECT_TRUE(lines.contains("!!! RECEIVE HeartBeat Time out!!!"));
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(kPasscode)) << l.toStdString();
}
