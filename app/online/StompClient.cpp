/*
 * Speaks STOMP to a broker over a TStompTransport: it builds frames, writes them, reads them back
 * and watches the link through heart-beats. Connect opens the transport, exchanges CONNECT and
 * CONNECTED and keeps the broker's version and intervals, which then decide header escaping and
 * beats. Outgoing calls build a frame and end in WriteFrame; incoming bytes go from Receive to
 * ReadFrame and on to the parser in StompUtils. FLock guards the transport pointer and the writes,
 * because a heart-beat thread writes beside the caller. Reads run without that lock, so Abort can
 * get in while a read waits.
 */
#include "StompClient.h"

#include "StompTransport.h"
#include "uILogger.h"

#include <QHash>
#include <QStringDecoder>
#include <QThread>

#include <chrono>
#include <climits>
#include <stdexcept>

namespace {

// The QString form of the name, for lookups in parsed headers and for SendBody; ReadFrame looks in
// raw bytes and uses the constant from the stomp namespace.
const QString kContentLength = QStringLiteral("content-length");

// How many negotiated incoming intervals the broker may stay silent before
// the connection counts as dead.
constexpr int64_t kHeartBeatGrace = 2;

// A header line without ':'; leaves the parser as EStomp "header line error".
struct EHeaderLine : std::runtime_error {
    // Not an EStomp on purpose of the catch order in Guarded: an EStomp there becomes an empty
    // result, while this one must reach the caller as an error.
    EHeaderLine() : std::runtime_error("header line error") {}
};

// Milliseconds of a steady clock. Only differences between two values mean anything, and a change
// of the system time moves no deadline or silence measurement.
int64_t Tick()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Strict conversion: text that is not wholly a number, the empty text included, raises
// EConvertError. Connect relies on this to refuse a heart-beat header without a comma.
int64_t StrToInt64(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToInt(const QString& text)
{
    const int64_t v = StrToInt64(text);
    // Checked before the cast, so 2147483648 raises an error instead of wrapping to a negative
    // number. Negative values pass; ReadFrame refuses them itself.
    if (v < INT_MIN || v > INT_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(v);
}

// Lines end with LF; a CR before it (CRLF line ends) is dropped.
template <typename Line>
Line ChompCr(Line line)
{
    // At most one CR goes, so a line that ends in two keeps the first as data.
    if (!line.isEmpty() && line.back() == '\r')
        line.chop(1);
    return line;
}

// Returns the text from Pos up to the next LF, without it, and moves Pos behind it: for "A", LF,
// "B", LF and Pos 0 it gives "A" and leaves Pos at 2. Both failures mean that the buffer ends too
// early, and Guarded turns them into nullptr.
QString ReadFrameLine(const QString& Buf, qsizetype& Pos)
{
    if (Pos >= Buf.size())
        throw EStomp(QStringLiteral("From out of bound."));
    const qsizetype at = Buf.indexOf(QChar(stomp::LINE_END), Pos);
    if (at < 0)
        throw EStomp(QStringLiteral("End of Line not found."));
    QString line = Buf.mid(Pos, at - Pos);
    Pos = at + 1;
    return line;
}

// The same for bytes. Splitting before decoding is sound for UTF-8, where the LF byte never occurs
// inside a multi-byte character.
QByteArray ReadFrameLine(const QByteArray& Buf, qsizetype& Pos)
{
    if (Pos >= Buf.size())
        throw EStomp(QStringLiteral("From out of bound."));
    const qsizetype at = Buf.indexOf(stomp::LINE_END, Pos);
    if (at < 0)
        throw EStomp(QStringLiteral("End of Line not found."));
    QByteArray line = Buf.mid(Pos, at - Pos);
    Pos = at + 1;
    return line;
}

// This pair lets ParseHead serve both buffer kinds: text passes through, a byte line is decoded as
// UTF-8.
QString AsText(const QString& s) { return s; }
QString AsText(const QByteArray& b) { return QString::fromUtf8(b); }

// Command and header lines of either buffer; returns the position after the
// empty line that ends the headers.
template <typename Buffer>
qsizetype ParseHead(const Buffer& Buf, TStompFrame& Frame)
{
    qsizetype pos = 0;
    Frame.SetCommand(AsText(ChompCr(ReadFrameLine(Buf, pos))));
    for (;;) {
        const QString line = AsText(ChompCr(ReadFrameLine(Buf, pos)));
        if (line.isEmpty())
            break;
        // The first colon splits the line, so "a:b:c" gives the key "a" and the value "b:c".
        // Spaces stay part of the value, and escape sequences stay as they came; ReadFrame
        // resolves them later.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw EHeaderLine();
        Frame.GetHeaders()->Add(line.left(colon), line.mid(colon + 1));
    }
    // Counted in the buffer's own units, characters for a QString and bytes for a QByteArray, so
    // the caller must cut the same buffer with it.
    return pos;
}

// Runs a parse: the failures that mean "no complete frame" give nothing, the
// others leave as EStomp.
template <typename Parse>
IStompFrame Guarded(Parse parse)
{
    try {
        return parse();
    } catch (const EStomp&) {
        // This also takes in a missing NUL and a body that disagrees with content-length, so the
        // callers of CreateFrameWithBuffer must test for nullptr.
        return nullptr;
    } catch (const EHeaderLine& e) {
        throw EStomp(QString::fromLatin1(e.what()));
    } catch (const EConvertError& e) {
        throw EStomp(e.message());
    }
}

// Header escaping of STOMP 1.1 and later: backslash, LF and colon (and CR
// from 1.2 on) travel as two-character sequences.
QString EscapeHeader(const QString& text, bool cr)
{
    QString out;
    out.reserve(text.size());
    // One pass over the source, so a backslash written for one character is never escaped again.
    // "a:b" becomes "a", backslash, "c", "b".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case ':': out += QLatin1String("\\c"); break;
        case '\r':
            // STOMP 1.1 defines no sequence for CR, so without cr the character falls through and
            // travels unchanged.
            if (cr) {
                out += QLatin1String("\\r");
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

// The reverse; an undefined sequence (or a backslash at the end) is a
// protocol error and raises EStomp.
QString UnescapeHeader(const QString& text, bool cr)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // Behind a backslash at the end of the text there is no character; the null QChar matches
        // none of the branches below, and the text is refused.
        const QChar n = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('c'))
            out += QLatin1Char(':');
        else if (cr && n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            throw EStomp(QStringLiteral("Undefined escape sequence in header: ") + text);
        // Skips the second character of the sequence. In "a", backslash, "c", "b" the backslash is
        // at 1; this step moves to 2, the loop moves to 3, and reading goes on at "b".
        ++i;
    }
    return out;
}

QString FormatTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace

// ---------------------------------------------------------------- headers

TStompHeaders& TStompHeaders::Add(const QString& Key, const QString& Value)
{
    // Appends without looking for the key. A repeated key is kept, but the lookups by name find
    // the earlier entry.
    m_items.append(TKeyValue{Key, Value});
    return *this;
}

TStompHeaders& TStompHeaders::Add(const TKeyValue& HeaderItem)
{
    m_items.append(HeaderItem);
    return *this;
}

// A missing key and a key with an empty value look alike to callers that test isEmpty; IndexOf
// tells them apart.
QString TStompHeaders::Value(const QString& Key) const
{
    const int i = IndexOf(Key);
    return i < 0 ? QString() : m_items.at(i).Value;
}

// Takes out the first entry with this key only; a later duplicate then becomes visible to Value.
// An absent key is an error, so check with IndexOf first when in doubt.
TStompHeaders& TStompHeaders::Remove(const QString& Key)
{
    const int i = IndexOf(Key);
    if (i < 0)
        throw std::out_of_range("List index out of bounds (-1)");
    m_items.removeAt(i);
    return *this;
}

// Exact, case-sensitive search from the front. Returning the first match follows the STOMP rule
// that the first of repeated headers counts.
int TStompHeaders::IndexOf(const QString& Key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).Key == Key)
            return i;
    return -1;
}

// The reference points into the list and must not be held across an Add or Remove.
const TKeyValue& TStompHeaders::GetAt(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return m_items.at(Index);
}

QString TStompHeaders::Output() const
{
    if (m_items.isEmpty())
        return QString(QChar(stomp::LINE_END));
    QString out;
    // Keys and values go out as they stand. Escaping is WriteFrame's job, done on a copy of the
    // headers, so doing it here too would escape twice.
    for (const TKeyValue& kv : m_items)
        out += kv.Key + QLatin1Char(':') + kv.Value + QChar(stomp::LINE_END);
    return out;
}

// ---------------------------------------------------------------- frame

TStompFrame::TStompFrame() : FHeaders(std::make_shared<TStompHeaders>()) {}

// The frame as one text; WriteFrame encodes it as UTF-8 afterwards. It suits text bodies, while
// OutputBytes is for bodies that must not pass through a text conversion.
QString TStompFrame::Output() const
{
    return FCommand + QChar(stomp::LINE_END) + FHeaders->Output() + QChar(stomp::LINE_END) + GetBody()
           + QChar(stomp::COMMAND_END);
}

// Only the command and headers are encoded; the body bytes are appended untouched, so binary data
// reaches the wire unchanged.
QByteArray TStompFrame::OutputBytes() const
{
    QByteArray out = (FCommand + QChar(stomp::LINE_END) + FHeaders->Output() + QChar(stomp::LINE_END)).toUtf8();
    out += FBody;
    out += stomp::COMMAND_END;
    return out;
}

// ---------------------------------------------------------------- utils

IStompClient StompUtils::StompClient() { return std::make_shared<TStompClient>(); }
IStompFrame StompUtils::CreateFrame() { return std::make_shared<TStompFrame>(); }
IStompHeaders StompUtils::Headers() { return std::make_shared<TStompHeaders>(); }

// Parses a frame held as text. The body ends at the first NUL, so a body that itself contains NULs
// needs the byte overload.
IStompFrame StompUtils::CreateFrameWithBuffer(const QString& Buf)
{
    return Guarded([&] {
        IStompFrame frame = CreateFrame();
        // ParseHead fills the frame's command and headers while working out where the body begins,
        // so the header lookup below must come after this line.
        const QString rest = Buf.mid(ParseHead(Buf, *frame));
        const QString length = frame->GetHeaders()->Value(kContentLength);
        if (!length.isEmpty()) {
            if (rest.isEmpty() || rest.back() != QChar(stomp::COMMAND_END))
                throw EStomp(QStringLiteral("frame no ending"));
            const int expected = StrToInt(length);
            const QString body = rest.left(rest.indexOf(QChar(stomp::COMMAND_END)));
            // content-length counts bytes, not characters: a body of one "é" has one character but
            // needs a length of 2.
            if (body.toUtf8().size() != expected)
                throw EStomp(QStringLiteral("frame too short"));
            frame->SetBody(body);
        } else {
            frame->SetBody(StripLastChar(rest));
        }
        return frame;
    });
}

// Parses a frame held as bytes. Only the final byte is cut off, so NULs inside the body survive:
// "a", NUL, "b", NUL with content-length 3 gives a three-byte body.
IStompFrame StompUtils::CreateFrameWithBuffer(const QByteArray& Buf)
{
    return Guarded([&] {
        IStompFrame frame = CreateFrame();
        const QByteArray rest = Buf.mid(ParseHead(Buf, *frame));
        const QString length = frame->GetHeaders()->Value(kContentLength);
        if (!length.isEmpty()) {
            // With a stated length the last byte has to be the NUL; a buffer that ends otherwise
            // counts as incomplete and gives nullptr.
            if (rest.isEmpty() || rest.back() != stomp::COMMAND_END)
                throw EStomp(QStringLiteral("frame no ending"));
            const int expected = StrToInt(length);
            const QByteArray body = rest.chopped(1);
            if (body.size() != expected)
                throw EStomp(QStringLiteral("frame too short"));
            frame->SetBytesBody(body);
        } else {
            // The last byte is the frame's end, whatever it is.
            frame->SetBytesBody(rest.isEmpty() ? rest : rest.chopped(1));
        }
        return frame;
    });
}

QString StompUtils::AckModeToStr(TAckMode AckMode)
{
    switch (AckMode) {
    case TAckMode::amAuto: return QStringLiteral("auto");
    case TAckMode::amClient: return QStringLiteral("client");
    case TAckMode::amClientIndividual: return QStringLiteral("client-individual");
    }
    // Reached by a mode value that the switch does not list, so no SUBSCRIBE goes out with an
    // empty ack header.
    throw EStomp(QStringLiteral("Unknown AckMode"));
}

// Cuts at the first NUL rather than at the last character: "ab", NUL, "c" gives "ab". Text without
// a NUL raises EStomp, which the parser reports as an incomplete frame.
QString StompUtils::StripLastChar(const QString& Buf)
{
    const qsizetype at = Buf.indexOf(QChar(stomp::COMMAND_END));
    if (at < 0)
        throw EStomp(QStringLiteral("frame no ending"));
    return Buf.left(at);
}

// Takes milliseconds since 1970-01-01 UTC and returns a UTC time: "86400000" gives 1970-01-02
// 00:00:00. Text that is no number leaves as EConvertError, because no Guarded wraps this call.
QDateTime StompUtils::TimestampAsDateTime(const QString& HeaderValue)
{
    const int64_t ms = StrToInt64(HeaderValue);
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

// ---------------------------------------------------------------- heart-beats

// Writes one LF to the broker every interval until it is stopped.
class THeartBeatThread : public QThread {
public:
    // Keeps a plain pointer to the client, which must outlive the thread; the client sees to that
    // by stopping the thread in Disconnect, which its destructor calls.
    THeartBeatThread(TStompClient* StompClient, int64_t OutgoingHeartBeatTimeout)
        : FStompClient(StompClient), FOutgoingHeatBeatTimeout(OutgoingHeartBeatTimeout)
    {
        setObjectName(QStringLiteral("THeartBeatThread"));
    }
    // The thread must have ended before the QThread base and the members used by run are
    // destroyed.
    ~THeartBeatThread() override { Stop(); }

    // Returns only after run has ended. Never call it with the client's FLock held: run may be
    // waiting for that lock in SendHeartBeat, and the two would wait for each other.
    void Stop()
    {
        {
            // Setting the flag under the mutex keeps run from missing it between its test of the
            // flag and its sleep.
            std::lock_guard<std::mutex> g(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        wait();
    }

protected:
    void run() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // True means stop, false means that the interval passed without one. The predicate
            // also absorbs spurious wake-ups, so none of them causes an early beat.
            if (m_cond.wait_for(lock, std::chrono::milliseconds(FOutgoingHeatBeatTimeout), [this] { return m_stop; }))
                return;
            // The write may block on FLock or on the socket. Releasing the mutex meanwhile lets
            // Stop set its flag, which the next wait_for sees at once.
            lock.unlock();
            const bool written = FStompClient->SendHeartBeat();
            lock.lock();
            if (!written)
                return; // a failed write ends the heart-beats; the watchdog notices the rest
        }
    }

private:
    // Not owned.
    TStompClient* FStompClient;
    // In milliseconds, counted from the end of one write to the start of the next.
    int64_t FOutgoingHeatBeatTimeout;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = false;
};

// ---------------------------------------------------------------- client

TStompClient::TStompClient() : FHeaders(StompUtils::Headers()) {}

TStompClient::~TStompClient()
{
    // An exception that left a destructor would end the program. Destroying a connected client can
    // take a while, since Disconnect waits for the broker's receipt.
    try {
        Disconnect();
    } catch (...) {
    }
}

// The setters only store values and return the client for chaining. Host, login, version and TLS
// values take effect at the next Connect; an open connection keeps what it was opened with.
TStompClient& TStompClient::SetHost(const QString& Host) { FHost = Host; return *this; }
TStompClient& TStompClient::SetPort(int Port) { FPort = Port; return *this; }
TStompClient& TStompClient::SetVirtualHost(const QString& VirtualHost) { FVirtualHost = VirtualHost; return *this; }
TStompClient& TStompClient::SetClientId(const QString& ClientId) { FClientID = ClientId; return *this; }
TStompClient& TStompClient::SetAcceptVersion(TStompAcceptProtocol AcceptVersion) { FAcceptVersion = AcceptVersion; return *this; }
TStompClient& TStompClient::SetPassword(const QString& Value) { FPassword = Value; return *this; }
TStompClient& TStompClient::SetUserName(const QString& Value) { FUserName = Value; return *this; }
// The wait of Receive without an argument, and the length of one polling step while Connect waits
// for the broker's answer.
TStompClient& TStompClient::SetReceiveTimeout(int AMilliSeconds) { FTimeout = AMilliSeconds; return *this; }
// Covers more than opening the socket: Connect also waits this long for the broker's answer,
// ReadFrame for the rest of a started frame, and Disconnect for its receipt.
TStompClient& TStompClient::SetConnectionTimeout(int Value) { FConnectionTimeout = Value; return *this; }
TStompClient& TStompClient::SetOnBeforeSendFrame(TSendFrameEvent Value) { FOnBeforeSendFrame = std::move(Value); return *this; }
TStompClient& TStompClient::SetOnAfterSendFrame(TSendFrameEvent Value) { FOnAfterSendFrame = std::move(Value); return *this; }
TStompClient& TStompClient::SetOnHeartBeatError(THeartBeatErrorEvent Value) { FOnHeartBeatError = std::move(Value); return *this; }
void TStompClient::SetOnConnect(TConnectEvent Value) { FOnConnect = std::move(Value); }

TStompClient& TStompClient::SetUseSSL(bool boUseSSL, const QString& KeyFile, const QString& CertFile,
                                      const QString& PassPhrase)
{
    FUseSSL = boUseSSL;
    FsslKeyFile = KeyFile;
    FsslCertFile = CertFile;
    FsslKeyPass = PassPhrase;
    return *this;
}

// Both in milliseconds. They are announced only when version 1.1 is requested, and the incoming
// one also enters the silence limit in HeartBeatLimit.
TStompClient& TStompClient::SetHeartBeat(int64_t OutgoingHeartBeats, int64_t IncomingHeartBeats)
{
    FOutgoingHeartBeats = OutgoingHeartBeats;
    FIncomingHeartBeats = IncomingHeartBeats;
    return *this;
}

bool TStompClient::Connected() const
{
    // The mutex is recursive because WriteFrame and SendHeartBeat call this while they already
    // hold it. FTCP is null before the first Connect and after Disconnect.
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FTCP && FTCP->IsConnected();
}

IStompFrame TStompClient::NewFrame(const QString& Command) const
{
    IStompFrame frame = StompUtils::CreateFrame();
    frame->SetCommand(Command);
    return frame;
}

// A 1.1 (or later) session escapes header names and values; a 1.0 session
// carries them as they are. The handshake (CONNECT and CONNECTED) is never
// escaped: it runs before the session's version is known.
bool TStompClient::EscapesHeaders() const
{
    return FServerProtocolVersion == QLatin1String("1.1") || FServerProtocolVersion == QLatin1String("1.2");
}

// The one way out for frames. The lock is held through the callback and the write, so a beat from
// the other thread cannot land inside a frame. Without a connection the frame is dropped silently;
// callers that need to know must ask Connected.
void TStompClient::WriteFrame(const IStompFrame& Frame, bool AsBytes)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (!Connected())
        return;
    // The callback sees the caller's frame with plain headers, before escaping, and changes it
    // makes to the frame are sent. It runs under FLock, so it should be brief.
    if (FOnBeforeSendFrame)
        FOnBeforeSendFrame(*this, Frame);
    IStompFrame wire = Frame;
    if (EscapesHeaders()) {
        const bool cr = FServerProtocolVersion != QLatin1String("1.1");
        // Escaping works on a copy, so the caller's frame keeps its plain values and can be sent
        // again without being escaped twice.
        wire = NewFrame(Frame->GetCommand());
        wire->SetBytesBody(Frame->GetBytesBody());
        for (int i = 0; i < Frame->GetHeaders()->Count(); ++i) {
            const TKeyValue& kv = Frame->GetHeaders()->GetAt(i);
            wire->GetHeaders()->Add(EscapeHeader(kv.Key, cr), EscapeHeader(kv.Value, cr));
        }
    }
    FTCP->Write(AsBytes ? wire->OutputBytes() : wire->Output().toUtf8());
}

// Called on the heart-beat thread. No connection counts as success, so the thread keeps running;
// only a failed write returns false and ends it.
bool TStompClient::SendHeartBeat()
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (!Connected())
        return true;
    if (!FTCP->Write(QByteArray(1, stomp::LINE_END)))
        return false;
    Logger()->Debug(QStringLiteral(">>>SEND HeartBeat"));
    return true;
}

// Takes the thread out under FLock but stops it after the lock is released, because its current
// beat may still need that lock. With no thread running this does nothing, so it can be called
// repeatedly.
void TStompClient::StopHeartBeatThread()
{
    std::unique_ptr<THeartBeatThread> thread;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        thread.swap(FHeartBeatThread);
    }
    if (thread)
        thread->Stop();
}

void TStompClient::Connect()
{
    // The thread of an earlier connection must be gone before the transport is replaced, or it
    // would write its beats into the new handshake.
    StopHeartBeatThread();
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        FTCP = std::make_unique<TStompTransport>();
        // Transactions belong to a connection; identifiers left from the previous one would make
        // BeginTransaction refuse their reuse.
        FTransactions.clear();
        if (FAborted)
            FTCP->Abort();
    }
    FInTransaction = false;
    FSession.clear();
    // An empty version keeps EscapesHeaders and HeartBeatsExpected false during the handshake, on
    // a reconnect as well.
    FServerProtocolVersion.clear();
    FServer.clear();
    FServerIncomingHeartBeats = 0;
    FServerOutgoingHeartBeats = 0;

    try {
        TStompTlsOptions tls;
        tls.Enabled = FUseSSL;
        tls.KeyFile = FsslKeyFile;
        tls.CertFile = FsslCertFile;
        tls.PassPhrase = FsslKeyPass;
        FTCP->Open(FHost, quint16(FPort), FConnectionTimeout, tls);

        IStompFrame frame = NewFrame(QStringLiteral("CONNECT"));
        TStompHeaders& h = *frame->GetHeaders();
        if (FAcceptVersion == TStompAcceptProtocol::Ver_1_1) {
            h.Add(QStringLiteral("accept-version"), QStringLiteral("1.1"));
            // Our two intervals, outgoing first: values of 10000 and 5000 are sent as
            // "10000,5000".
            h.Add(QStringLiteral("heart-beat"),
                  QString::number(FOutgoingHeartBeats) + QLatin1Char(',') + QString::number(FIncomingHeartBeats));
        } else {
            h.Add(QStringLiteral("accept-version"), QStringLiteral("1.0"));
        }
        if (!FVirtualHost.isEmpty())
            h.Add(QStringLiteral("host"), FVirtualHost);
        h.Add(QStringLiteral("login"), FUserName);
        h.Add(QStringLiteral("passcode"), FPassword);
        if (!FClientID.isEmpty())
            h.Add(QStringLiteral("client-id"), FClientID);
        FClientAcceptProtocolVersion = FAcceptVersion;
        WriteFrame(frame, false);

        // The broker's answer, within the connection time-out: a broker that
        // accepts the socket and never answers does not hold the caller.
        const int64_t deadline = Tick() + FConnectionTimeout;
        IStompFrame answer;
        // Receive also returns nothing for a timed-out step or a stray empty line, hence the loop.
        // The deadline is tested between steps, so the last step can overrun it: with a limit of
        // 10000 ms and steps of 3000 ms a silent broker fails after about 12000 ms.
        while (!(answer = Receive(FTimeout))) {
            if (Tick() >= deadline)
                throw EStomp(QStringLiteral("No answer to CONNECT within %1 ms").arg(FConnectionTimeout));
        }

        const IStompHeaders& ah = answer->GetHeaders();
        if (answer->GetCommand() == QLatin1String("ERROR"))
            throw EStomp(ah->Value(QStringLiteral("message")) + QStringLiteral(": ") + answer->GetBody());
        if (answer->GetCommand() == QLatin1String("CONNECTED")) {
            FSession = ah->Value(QStringLiteral("session"));
            // A CONNECTED frame without a version leaves this empty, and the session then runs as
            // 1.0 does: no escaping and no heart-beats.
            FServerProtocolVersion = ah->Value(QStringLiteral("version"));
            FServer = ah->Value(QStringLiteral("server"));
            const QString beats = ah->Value(QStringLiteral("heart-beat")).trimmed();
            if (!beats.isEmpty()) {
                // The broker's numbers are stored from the client's point of view: "4000,5000"
                // means that beats come in every 4000 ms and that the broker wants ours every 5000
                // ms. Without a comma the first part is empty text and the conversion fails.
                const qsizetype comma = beats.indexOf(QLatin1Char(','));
                FServerIncomingHeartBeats = StrToInt64(comma < 0 ? QString() : beats.left(comma));
                FServerOutgoingHeartBeats = StrToInt64(comma < 0 ? beats : beats.mid(comma + 1));
            }
        }

        FReceiveHeartBeatLastTime = QDateTime::currentDateTime();
        FReceiveHeartBeatCount = 0;
        // Silence is measured from here. Ticks left over from an earlier connection could make the
        // new one look overdue at its first quiet read.
        FLastHeartBeatTick = FLastFrameTick = Tick();

        // Starts only after CONNECTED has been read, so no beat disturbs the handshake. A second
        // number of 0 means that the broker wants no beats, and no thread is made.
        if (FServerProtocolVersion == QLatin1String("1.1") && FServerOutgoingHeartBeats > 0) {
            std::lock_guard<std::recursive_mutex> g(FLock);
            FHeartBeatThread = std::make_unique<THeartBeatThread>(this, FServerOutgoingHeartBeats);
            FHeartBeatThread->start(QThread::HighestPriority);
        }

        // Still inside the try: an exception from the callback closes the new connection and makes
        // Connect fail.
        if (FOnConnect)
            FOnConnect(*this, answer);
    } catch (...) {
        // Stop the thread first and without FLock, then close under the lock, so that no beat is
        // written to a transport being closed.
        StopHeartBeatThread();
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            FTCP->Close(false);
        }
        // Rethrown only to sort it by type: an EStomp passes unchanged, and other standard
        // exceptions become EStomp, so callers have one type to catch.
        try {
            throw;
        } catch (const EStomp&) {
            throw;
        } catch (const EConvertError& e) {
            throw EStomp(e.message());
        } catch (const std::exception& e) {
            throw EStomp(QString::fromLocal8Bit(e.what()));
        }
    }
}

// Gives a separate client with its own connection, already connected on return. Session data and
// open transactions are not shared, and a failed Connect leaves as EStomp.
IStompClient TStompClient::Clone()
{
    IStompClient c = StompUtils::StompClient();
    c->SetUserName(FUserName)
        .SetPassword(FPassword)
        .SetConnectionTimeout(FConnectionTimeout)
        .SetHeartBeat(FOutgoingHeartBeats, FIncomingHeartBeats)
        .SetHost(FHost)
        .SetPort(FPort)
        .SetVirtualHost(FVirtualHost)
        .SetClientId(FClientID)
        .SetAcceptVersion(FAcceptVersion);
    c->Connect();
    return c;
}

void TStompClient::Abort()
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    // Remembered as well as passed on, so that an Abort which arrives before Connect has created
    // its transport still reaches it.
    FAborted = true;
    if (FTCP)
        FTCP->Abort();
}

// Each step has its own catch, so a failure in one is logged and the later ones still run. The
// heart-beat thread goes first, since nothing but DISCONNECT should be written from here on.
void TStompClient::Disconnect()
{
    try {
        StopHeartBeatThread();
    } catch (const std::exception& e) {
        Logger()->Debug(QStringLiteral("HeartBeatThread Terminate Error=") + QString::fromLocal8Bit(e.what()));
    }
    if (Connected()) {
        // The broker answers the receipt once it has handled every frame
        // before it (acknowledgements included); closing earlier can lose them.
        const QString receipt = QStringLiteral("disconnect-%1").arg(++FDisconnectCount);
        try {
            IStompFrame frame = NewFrame(QStringLiteral("DISCONNECT"));
            frame->GetHeaders()->Add(QStringLiteral("receipt"), receipt);
            WriteFrame(frame, false);
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("SEND DISCONNECT Frame Error=") + QString::fromLocal8Bit(e.what()));
        }
        try {
            // Frames that arrive during this wait are discarded, so messages still wanted must be
            // received before Disconnect.
            AwaitReceipt(receipt, FConnectionTimeout);
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("DISCONNECT RECEIPT Error=") + QString::fromLocal8Bit(e.what()));
        }
        try {
            std::lock_guard<std::recursive_mutex> g(FLock);
            // FTCP is set even when the wait above dropped the connection, because CloseConnection
            // puts a fresh transport in its place.
            FTCP->Close(true);
        } catch (const std::exception& e) {
            Logger()->Debug(QStringLiteral("TCP DISCONNECT Error=") + QString::fromLocal8Bit(e.what()));
        }
    }
    // The transport is taken out under the lock and destroyed at the end of the function, after
    // the lock is released. From then on FTCP is null and Receive raises "Not connected."
    std::unique_ptr<TStompTransport> old;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        old.swap(FTCP);
        FTransactions.clear();
    }
}

// Reads (and drops) frames until the RECEIPT of that id, the connection
// ends, or TimeoutMs has passed.
void TStompClient::AwaitReceipt(const QString& ReceiptID, int TimeoutMs)
{
    const int64_t deadline = Tick() + TimeoutMs;
    while (Connected()) {
        // The remaining time is worked out anew for each read, so unrelated frames do not extend
        // the wait: with 5000 ms and another frame after 2000 ms, the next read gets 3000. Only a
        // frame already begun may overrun, as ReadFrame has its own wait.
        const int64_t left = deadline - Tick();
        if (left <= 0) {
            Logger()->Debug(QStringLiteral("RECEIPT ") + ReceiptID + QStringLiteral(" not received within ")
                            + QString::number(TimeoutMs) + QStringLiteral(" ms"));
            return;
        }
        const IStompFrame f = Receive(int(left));
        if (f && f->GetCommand() == QLatin1String("RECEIPT")
            && f->GetHeaders()->Value(QStringLiteral("receipt-id")) == ReceiptID) {
            Logger()->Debug(QStringLiteral("<<<RECEIVE RECEIPT ") + ReceiptID);
            return;
        }
    }
}

// Heart-beats from the broker are due when both sides asked for them.
bool TStompClient::HeartBeatsExpected() const
{
    return FServerProtocolVersion == QLatin1String("1.1") && FIncomingHeartBeats > 0
           && FServerIncomingHeartBeats > 0;
}

// The longest silence of the broker that is still normal: the negotiated
// incoming interval (the larger of what we asked for and what the broker
// offers) with a grace factor for network and load; 0 when none is due.
int64_t TStompClient::HeartBeatLimit() const
{
    if (!HeartBeatsExpected())
        return 0;
    // With 5000 ms asked for and 10000 ms offered, the larger is 10000 and the limit is 20000 ms.
    return qMax(FIncomingHeartBeats, FServerIncomingHeartBeats) * kHeartBeatGrace;
}

bool TStompClient::HeartBeatOverdue() const
{
    const int64_t limit = HeartBeatLimit();
    // A limit of 0 means that no beats were agreed; without the first test every silent connection
    // would count as overdue.
    return limit > 0 && MsSinceLastSignOfLife() >= limit;
}

int64_t TStompClient::MsSinceLastSignOfLife() const
{
    // A complete frame proves life as well as a beat does, so the later of the two counts. A
    // broker busy sending messages is not dropped for missing beats.
    return Tick() - qMax(FLastHeartBeatTick, FLastFrameTick);
}

// Ends the connection without a DISCONNECT frame. A fresh, unopened transport takes the old one's
// place, so code that still uses FTCP after a drop finds an object and not a null pointer.
void TStompClient::CloseConnection()
{
    StopHeartBeatThread();
    std::unique_ptr<TStompTransport> old;
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        old.swap(FTCP);
        FTCP = std::make_unique<TStompTransport>();
    }
    // Closed outside FLock, so a slow close does not hold up other threads.
    if (old)
        old->Close(false);
}

// Raises nothing: Receive returns nullptr afterwards, and the caller learns of the loss through
// Connected.
void TStompClient::DropConnection()
{
    Logger()->Debug(QStringLiteral("FReceiveHeartBeatLastTime=") + FormatTime(FReceiveHeartBeatLastTime));
    Logger()->Debug(QStringLiteral("HeartBeatLimit=") + QString::number(HeartBeatLimit()));
    Logger()->Debug(QStringLiteral("!!! RECEIVE HeartBeat Time out!!!"));
    CloseConnection();
}

// False means that no frame came; connection and protocol errors still leave as exceptions.
bool TStompClient::Receive(IStompFrame& StompFrame, int ATimeout)
{
    StompFrame = Receive(ATimeout);
    return StompFrame != nullptr;
}

IStompFrame TStompClient::Receive() { return Receive(FTimeout); }

// Waits for the next frame and passes over heart-beats on the way. nullptr means none came, which
// includes the case where the silent connection was just dropped; a closed connection and an ERROR
// frame raise EStomp.
IStompFrame TStompClient::Receive(int ATimeout)
{
    if (!FTCP)
        throw EStomp(QStringLiteral("Not connected."));
    const int64_t start = Tick();
    for (;;) {
        QByteArray line;
        switch (FTCP->ReadLine(line, ATimeout)) {
        case TStompTransport::TRead::Closed:
            throw EStomp(FTCP->LastError());
        case TStompTransport::TRead::TimedOut:
            // Nothing at all within the wait: a connection whose heart-beats
            // are overdue is taken as dead (a half-open connection stays
            // silent without ever failing a read).
            if (HeartBeatOverdue())
                DropConnection();
            return nullptr;
        case TStompTransport::TRead::Ok:
            break;
        }
        line = ChompCr(line);
        // The first line with content is a frame's command, and ReadFrame takes over from there.
        if (!line.isEmpty())
            return ReadFrame(line, ATimeout);
        // Outside 1.1 an empty line is no beat, and the call ends early with nothing. Callers must
        // therefore not take nullptr as proof that the whole wait has passed.
        if (FServerProtocolVersion != QLatin1String("1.1"))
            return nullptr;
        // A beat that comes after the limit does not rescue the connection. The first beat after
        // Connect is exempt and is accepted however late it is.
        if (FReceiveHeartBeatCount > 0 && HeartBeatOverdue()) {
            DropConnection();
            return nullptr;
        }
        // A beat that ends the wait is not counted, but it is a sign of life.
        FLastHeartBeatTick = Tick();
        // Keeps a steady stream of beats from holding the caller. With a wait of 1000 ms a beat at
        // 400 goes on waiting and one at 1100 returns. Each read gets the full wait again, so a
        // beat at 900 followed by silence returns at about 1900.
        if (FLastHeartBeatTick - start >= ATimeout)
            return nullptr;
        // Wall-clock time, for the log only; the overdue test uses the steady ticks.
        FReceiveHeartBeatLastTime = QDateTime::currentDateTime();
        ++FReceiveHeartBeatCount;
        Logger()->Debug(QStringLiteral("<<<RECEIVE HeartBeat ") + QString::number(FReceiveHeartBeatCount));
    }
}

// The rest of a frame whose first line has arrived. The frame's bytes may
// come slower than the caller's wait for a frame, so from here on each read
// waits up to the connection time-out. A failure inside the frame (time-out,
// closed connection, a content-length that is not a count or does not end at
// the frame's NUL) leaves the stream at an unknown place: the connection is
// dropped and EStomp raised with what was read.
IStompFrame TStompClient::ReadFrame(const QByteArray& FirstLine, int ATimeout)
{
    const int wait = qMax(FConnectionTimeout, ATimeout);
    // Holds the frame as received so far, for the parser at the end and for the error text if the
    // reading fails.
    QByteArray collected = FirstLine + stomp::LINE_END;
    // Returns the exception instead of throwing it, so that each use reads as a throw. It closes
    // the connection first, and a text taken from FTCP must be fetched before the call, as failed
    // does, because closing replaces the transport.
    auto fail = [&](const QString& why) {
        Logger()->Debug(QStringLiteral("StompClient.Receive frame error=") + why);
        CloseConnection();
        return EStomp(why + QStringLiteral("\r\n") + QString::fromUtf8(collected));
    };
    auto failed = [&](TStompTransport::TRead r) {
        return fail(r == TStompTransport::TRead::TimedOut ? QStringLiteral("Read timed out.") : FTCP->LastError());
    };

    // Only a preview, to learn how the body has to be read; the frame's real headers come from the
    // parser below.
    QHash<QByteArray, QByteArray> first; // the first occurrence of a name wins
    for (;;) {
        QByteArray line;
        const auto r = FTCP->ReadLine(line, wait);
        if (r != TStompTransport::TRead::Ok) {
            collected += line;
            throw failed(r);
        }
        collected += line + stomp::LINE_END;
        line = ChompCr(line);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon is passed over here and refused by the parser later. By then the
        // whole frame has been read, so that error leaves the stream at a frame boundary and the
        // connection open.
        if (colon >= 0 && !first.contains(line.left(colon)))
            first.insert(line.left(colon), line.mid(colon + 1));
    }

    // -1 stands for no usable content-length, and the body then runs to the first NUL. 0 is a real
    // count: an empty body directly followed by the NUL.
    int length = -1;
    const QByteArray lengthText = first.value(stomp::HEADER_CONTENT_LENGTH);
    if (!lengthText.isEmpty()) {
        try {
            length = StrToInt(QString::fromUtf8(lengthText));
        } catch (const EConvertError& e) {
            throw fail(e.message());
        }
        // A negative count would otherwise pass for the missing one and silently switch to reading
        // up to the NUL.
        if (length < 0)
            throw fail(QStringLiteral("'%1' is not a valid content-length").arg(QString::fromUtf8(lengthText)));
    }
    bool text = false;
    QByteArray charset = "utf-8";
    if (first.contains(stomp::HEADER_CONTENT_TYPE)) {
        const QList<QByteArray> parts = first.value(stomp::HEADER_CONTENT_TYPE).split(';');
        // For "text/plain; charset=ISO-8859-1" the part before the slash gives text, and the loop
        // below finds the charset name behind the eight characters of "charset=".
        text = parts.first().trimmed().toLower().split('/').first() == "text";
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = parts.at(i).trimmed();
            if (p.toLower().startsWith("charset="))
                charset = p.mid(8).trimmed();
        }
    }

    QByteArray body;
    // Reading by count is what allows NULs inside a body; the other branch would end at the first
    // of them.
    if (length >= 0) {
        // The counted bytes, then the frame's NUL at once.
        const auto r = FTCP->ReadExactly(length, body, wait);
        if (r != TStompTransport::TRead::Ok) {
            collected += body;
            throw failed(r);
        }
        collected += body;
        QByteArray end;
        const auto e = FTCP->ReadExactly(1, end, wait);
        if (e != TStompTransport::TRead::Ok)
            throw failed(e);
        // Some other byte here means that the count does not fit the body, and where the next
        // frame begins is unknown.
        if (end.at(0) != stomp::COMMAND_END)
            throw fail(QStringLiteral("frame no ending"));
        collected += stomp::COMMAND_END;
    } else {
        const auto r = FTCP->ReadUntil(stomp::COMMAND_END, body, wait);
        if (r != TStompTransport::TRead::Ok) {
            collected += body;
            throw failed(r);
        }
        collected += body + stomp::COMMAND_END;
    }
    // A line end may follow the NUL. Left in the stream, it would meet the next Receive as an
    // empty line and pass for a heart-beat, or for nothing received outside 1.1.
    FTCP->SkipIf(stomp::LINE_END, ATimeout);
    // Set once the frame is complete, so the time a long frame took to arrive does not count as
    // silence.
    FLastFrameTick = Tick();
    Logger()->Debug(QStringLiteral("MQ RECEIVE end"));

    // Parsed as bytes whatever the content type: a text body may hold NULs
    // or bytes of another encoding, and is decoded only afterwards.
    IStompFrame frame = StompUtils::CreateFrameWithBuffer(collected);
    if (!frame)
        return nullptr;
    if (text) {
        const QByteArray cs = charset.toLower();
        if (cs != "utf-8" && cs != "utf8") {
            // A text body in another character set is held as UTF-8 like every other.
            QStringDecoder decode(charset.constData());
            // An unknown character set name leaves the body bytes as they came.
            if (decode.isValid())
                frame->SetBody(decode(frame->GetBytesBody()));
        }
    }
    // CONNECTED passes here while the version is still empty, so it is not unescaped. Names and
    // values are resolved only after parsing, since an unescaped LF or colon would change how the
    // lines split.
    if (EscapesHeaders()) {
        const bool cr = FServerProtocolVersion != QLatin1String("1.1");
        IStompHeaders plain = StompUtils::Headers();
        try {
            for (int i = 0; i < frame->GetHeaders()->Count(); ++i) {
                const TKeyValue& kv = frame->GetHeaders()->GetAt(i);
                plain->Add(UnescapeHeader(kv.Key, cr), UnescapeHeader(kv.Value, cr));
            }
        } catch (const EStomp& e) {
            // A bad sequence drops the connection too, although the frame itself was read to its
            // end.
            throw fail(e.message());
        }
        frame->SetHeaders(plain);
    }
    // Tested after unescaping, so the message is readable. The frame is raised rather than
    // returned, and the connection is not closed here.
    if (frame->GetCommand() == QLatin1String("ERROR"))
        throw EStomp(frame->GetHeaders()->Value(QStringLiteral("message")) + QStringLiteral(": ")
                     + frame->GetBody());
    return frame;
}

// The next frame has to be the expected receipt; another command or id raises EStomp. If nothing
// arrives in time the method returns quietly, so a normal return does not prove that the broker
// confirmed.
void TStompClient::RECEIPT(const QString& ReceiptID)
{
    IStompFrame frame = Receive(FReceiptTimeout);
    if (!frame)
        return;
    if (frame->GetCommand() != QLatin1String("RECEIPT"))
        throw EStomp(QStringLiteral("Receipt command error"));
    if (frame->GetHeaders()->Value(QStringLiteral("receipt-id")) != ReceiptID)
        throw EStomp(QStringLiteral("Receipt receipt-id error"));
}

void TStompClient::Subscribe(const QString& QueueOrTopicName, TAckMode Ack, const IStompHeaders& Headers)
{
    IStompFrame frame = NewFrame(QStringLiteral("SUBSCRIBE"));
    TStompHeaders& h = *frame->GetHeaders();
    h.Add(QStringLiteral("destination"), QueueOrTopicName);
    h.Add(QStringLiteral("ack"), StompUtils::AckModeToStr(Ack));
    // Extra headers come last, so they cannot override destination or ack, as the first of
    // repeated headers counts. The subscription id that STOMP 1.1 demands has to be passed here.
    if (Headers)
        for (int i = 0; i < Headers->Count(); ++i)
            h.Add(Headers->GetAt(i));
    WriteFrame(frame, false);
}

void TStompClient::Unsubscribe(const QString& Queue, const QString& subscriptionId)
{
    IStompFrame frame = NewFrame(QStringLiteral("UNSUBSCRIBE"));
    frame->GetHeaders()->Add(QStringLiteral("destination"), Queue);
    // STOMP 1.1 identifies a subscription by its id, which must equal the one given in SUBSCRIBE;
    // 1.0 can do with the destination.
    if (!subscriptionId.isEmpty())
        frame->GetHeaders()->Add(QStringLiteral("id"), subscriptionId);
    WriteFrame(frame, false);
}

// Common end of the Send overloads. A null Transaction means none, while a pointer to an empty
// text still writes the header. AsBytes keeps the body out of any text conversion.
void TStompClient::SendBody(const QString& Destination, const QByteArray& Body, const QString* Transaction,
                            const IStompHeaders& Headers, bool AsBytes)
{
    IStompFrame frame = NewFrame(QStringLiteral("SEND"));
    TStompHeaders& h = *frame->GetHeaders();
    h.Add(QStringLiteral("destination"), Destination);
    if (Transaction)
        h.Add(QStringLiteral("transaction"), *Transaction);
    if (Headers)
        for (int i = 0; i < Headers->Count(); ++i)
            h.Add(Headers->GetAt(i));
    // Counts the encoded bytes, so a text of one "é" gives 2. It follows the caller's headers, and
    // a content-length among those would win at the reader, so callers must not pass one.
    if (!Body.isEmpty())
        h.Add(kContentLength, QString::number(Body.size()));
    frame->SetBytesBody(Body);
    WriteFrame(frame, AsBytes);
}

void TStompClient::Send(const QString& QueueOrTopicName, const QString& TextMessage, const IStompHeaders& Headers)
{
    SendBody(QueueOrTopicName, TextMessage.toUtf8(), nullptr, Headers, false);
}

// The identifier should belong to a transaction opened with BeginTransaction; this is not checked
// here against the list of open ones.
void TStompClient::Send(const QString& QueueOrTopicName, const QString& TextMessage,
                        const QString& TransactionIdentifier, const IStompHeaders& Headers)
{
    SendBody(QueueOrTopicName, TextMessage.toUtf8(), &TransactionIdentifier, Headers, false);
}

void TStompClient::Send(const QString& QueueOrTopicName, const QByteArray& ByteMessage, const IStompHeaders& Headers)
{
    SendBody(QueueOrTopicName, ByteMessage, nullptr, Headers, true);
}

void TStompClient::Send(const QString& QueueOrTopicName, const QByteArray& ByteMessage,
                        const QString& TransactionIdentifier, const IStompHeaders& Headers)
{
    SendBody(QueueOrTopicName, ByteMessage, &TransactionIdentifier, Headers, true);
}

namespace {
// ACK and NACK carry the same headers. Empty optional values are left out; a 1.1 session needs the
// subscription as well as the message id.
void AddAckHeaders(TStompHeaders& h, const QString& MessageID, const QString& subscriptionId,
                   const QString& TransactionIdentifier)
{
    h.Add(QStringLiteral("message-id"), MessageID);
    if (!subscriptionId.isEmpty())
        h.Add(QStringLiteral("subscription"), subscriptionId);
    if (!TransactionIdentifier.isEmpty())
        h.Add(QStringLiteral("transaction"), TransactionIdentifier);
}
} // namespace

void TStompClient::Ack(const QString& MessageID, const QString& subscriptionId, const QString& TransactionIdentifier)
{
    IStompFrame frame = NewFrame(QStringLiteral("ACK"));
    AddAckHeaders(*frame->GetHeaders(), MessageID, subscriptionId, TransactionIdentifier);
    WriteFrame(frame, false);
}

// NACK belongs to the protocol from version 1.1 on, so the session must have negotiated it.
void TStompClient::Nack(const QString& MessageID, const QString& subscriptionId, const QString& TransactionIdentifier)
{
    IStompFrame frame = NewFrame(QStringLiteral("NACK"));
    AddAckHeaders(*frame->GetHeaders(), MessageID, subscriptionId, TransactionIdentifier);
    WriteFrame(frame, false);
}

void TStompClient::BeginTransaction(const QString& TransactionIdentifier)
{
    if (FTransactions.contains(TransactionIdentifier))
        throw EStomp(QStringLiteral("Begin Transaction Error. Transaction [%1] still open").arg(TransactionIdentifier));
    IStompFrame frame = NewFrame(QStringLiteral("BEGIN"));
    frame->GetHeaders()->Add(QStringLiteral("transaction"), TransactionIdentifier);
    WriteFrame(frame, false);
    FInTransaction = true;
    // Recorded only after the write, so an exception from WriteFrame leaves the identifier free
    // for another try.
    FTransactions.append(TransactionIdentifier);
}

void TStompClient::CommitTransaction(const QString& TransactionIdentifier)
{
    EndTransaction(QStringLiteral("COMMIT"), QStringLiteral("Commit"), TransactionIdentifier);
}

void TStompClient::AbortTransaction(const QString& TransactionIdentifier)
{
    EndTransaction(QStringLiteral("ABORT"), QStringLiteral("Abort"), TransactionIdentifier);
}

// Command is the word sent to the broker, while Operation only words the error. An identifier that
// was not begun on this connection, or has already ended, is refused before anything is sent.
void TStompClient::EndTransaction(const QString& Command, const QString& Operation,
                                  const QString& TransactionIdentifier)
{
    if (!FTransactions.contains(TransactionIdentifier))
        throw EStomp(QStringLiteral("%1 Transaction Error. Transaction [%2] not found")
                         .arg(Operation, TransactionIdentifier));
    IStompFrame frame = NewFrame(Command);
    frame->GetHeaders()->Add(QStringLiteral("transaction"), TransactionIdentifier);
    WriteFrame(frame, false);
    FInTransaction = false;
    // Removed after the write, so a transaction whose COMMIT or ABORT raised an exception stays
    // listed and can be ended again.
    FTransactions.removeOne(TransactionIdentifier);
}
