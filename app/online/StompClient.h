#pragma once
// STOMP 1.0/1.1 for the order messaging: frames and their header lists, the
// parser of received frames, and the broker connection with its heart-beats.
//
// Wire format: lines end with LF (a CR before the LF is tolerated on
// reading), a frame ends with NUL. The frame layer writes and reads header
// names and values as they are; on a 1.1 session the client escapes them
// (backslash, LF, colon) in every frame but CONNECT and CONNECTED, on a 1.0
// session they travel unchanged.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// An exception that carries its message as text.
class EMessageError : public std::runtime_error {
public:
    explicit EMessageError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }
private:
    QString m_message;
};

// The failures of this unit.
class EStomp : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// A text that was expected to be an integer and is not.
class EConvertError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

namespace stomp {
inline constexpr char LINE_END = '\n';
inline constexpr char COMMAND_END = '\0';
inline constexpr const char* HEADER_MESSAGE_ID = "message-id";
inline constexpr const char* HEADER_REPLY_TO = "reply-to";
inline constexpr const char* HEADER_CONTENT_LENGTH = "content-length";
inline constexpr const char* HEADER_CONTENT_TYPE = "content-type";
} // namespace stomp

struct TKeyValue {
    QString Key;
    QString Value;
    bool operator==(const TKeyValue&) const = default;
};

// An ordered list of header lines. The same name may occur more than once;
// names compare exactly. Positions outside the list raise std::out_of_range.
class TStompHeaders {
public:
    TStompHeaders& Add(const QString& Key, const QString& Value);
    TStompHeaders& Add(const TKeyValue& HeaderItem);
    // The value of the first header of that name, or the empty text.
    QString Value(const QString& Key) const;
    // Deletes the first header of that name; the name must be present.
    TStompHeaders& Remove(const QString& Key);
    int IndexOf(const QString& Key) const;
    int Count() const { return int(m_items.size()); }
    const TKeyValue& GetAt(int Index) const;
    // "Key:Value" LF per header, in order; a single LF for an empty list.
    QString Output() const;
private:
    QList<TKeyValue> m_items;
};
using IStompHeaders = std::shared_ptr<TStompHeaders>;

// One frame: a command, its headers and a body held as bytes (the text view
// is the body's UTF-8 decoding).
class TStompFrame {
public:
    TStompFrame();

    // Command LF headers LF body NUL, the body as text.
    QString Output() const;
    // The same as UTF-8 bytes with the body bytes unchanged.
    QByteArray OutputBytes() const;

    void SetHeaders(const IStompHeaders& Value) { FHeaders = Value; }
    const IStompHeaders& GetHeaders() const { return FHeaders; }
    QString GetCommand() const { return FCommand; }
    void SetCommand(const QString& Value) { FCommand = Value; }
    QString GetBody() const { return QString::fromUtf8(FBody); }
    void SetBody(const QString& Value) { SetBytesBody(Value.toUtf8()); }
    const QByteArray& GetBytesBody() const { return FBody; }
    void SetBytesBody(const QByteArray& Value)
    {
        FBody = Value;
        FContentLength = int(FBody.size());
    }
    QString MessageID() const { return FHeaders->Value(QLatin1String(stomp::HEADER_MESSAGE_ID)); }
    int ContentLength() const { return FContentLength; }
    QString ReplyTo() const { return FHeaders->Value(QLatin1String(stomp::HEADER_REPLY_TO)); }

private:
    QString FCommand;
    QByteArray FBody;
    int FContentLength = 0;
    IStompHeaders FHeaders;
};
using IStompFrame = std::shared_ptr<TStompFrame>;

enum class TAckMode { amAuto, amClient, amClientIndividual };
enum class TStompAcceptProtocol { Ver_1_0, Ver_1_1 };

class TStompClient;
using IStompClient = std::shared_ptr<TStompClient>;

class StompUtils {
public:
    StompUtils() = delete;
    static IStompClient StompClient();
    static IStompFrame CreateFrame();
    static IStompHeaders Headers();
    // Parse one received frame. Nothing when the buffer holds no complete
    // frame; EStomp for a header line without ':' or a content-length that
    // is not an integer.
    static IStompFrame CreateFrameWithBuffer(const QString& Buf);
    static IStompFrame CreateFrameWithBuffer(const QByteArray& Buf);
    static QString AckModeToStr(TAckMode AckMode);
    // The text before the first NUL; EStomp "frame no ending" without one.
    static QString StripLastChar(const QString& Buf);
    // Milliseconds since 1970-01-01 00:00:00 as a date-time without any
    // time-zone shift (returned as UTC). EConvertError for a non-integer.
    static QDateTime TimestampAsDateTime(const QString& HeaderValue);
};

class TStompTransport;
class THeartBeatThread;

// The broker connection. One thread (the owner's) connects, sends and
// receives; the heart-beat thread only writes, and every write goes through
// one send lock.
class TStompClient {
public:
    using TConnectEvent = std::function<void(TStompClient& Client, const IStompFrame& Frame)>;
    using TSendFrameEvent = std::function<void(TStompClient& Client, const IStompFrame& Frame)>;
    using THeartBeatErrorEvent = std::function<void(TStompClient& Client, const QString& Error)>;

    TStompClient();
    virtual ~TStompClient();
    TStompClient(const TStompClient&) = delete;
    TStompClient& operator=(const TStompClient&) = delete;

    // Waits up to ATimeout ms for the start of a frame (no frame in time is
    // not a failure); a frame that has started is read whole, each read
    // waiting up to the connection time-out. A failure inside a frame (a
    // time-out, a content-length that does not end at the frame's NUL)
    // raises EStomp and drops the connection.
    virtual bool Receive(IStompFrame& StompFrame, int ATimeout);
    virtual IStompFrame Receive();
    virtual IStompFrame Receive(int ATimeout);
    virtual void RECEIPT(const QString& ReceiptID);

    TStompClient& SetHost(const QString& Host);
    TStompClient& SetPort(int Port);
    TStompClient& SetVirtualHost(const QString& VirtualHost);
    TStompClient& SetClientId(const QString& ClientId);
    TStompClient& SetAcceptVersion(TStompAcceptProtocol AcceptVersion);

    virtual void Connect();
    IStompClient Clone();
    // Sends DISCONNECT with a receipt and waits for the receipt (or the
    // broker's close) up to the connection time-out before closing.
    virtual void Disconnect();

    // From any thread: drops the connection at once, so that a connect, a
    // receive or a wait for a receipt of the owner's thread returns with a
    // failure; every later Connect fails. For an owner that must stop within
    // a bound.
    void Abort();
    bool Aborted() const { return FAborted; }

    virtual void Subscribe(const QString& QueueOrTopicName, TAckMode Ack = TAckMode::amAuto,
                           const IStompHeaders& Headers = {});
    virtual void Unsubscribe(const QString& Queue, const QString& subscriptionId = {});

    virtual void Send(const QString& QueueOrTopicName, const QString& TextMessage,
                      const IStompHeaders& Headers = {});
    virtual void Send(const QString& QueueOrTopicName, const QString& TextMessage,
                      const QString& TransactionIdentifier, const IStompHeaders& Headers);
    virtual void Send(const QString& QueueOrTopicName, const QByteArray& ByteMessage,
                      const IStompHeaders& Headers = {});
    virtual void Send(const QString& QueueOrTopicName, const QByteArray& ByteMessage,
                      const QString& TransactionIdentifier, const IStompHeaders& Headers);

    virtual void Ack(const QString& MessageID, const QString& subscriptionId = {},
                     const QString& TransactionIdentifier = {});
    virtual void Nack(const QString& MessageID, const QString& subscriptionId = {},
                      const QString& TransactionIdentifier = {});
    virtual void BeginTransaction(const QString& TransactionIdentifier);
    virtual void CommitTransaction(const QString& TransactionIdentifier);
    virtual void AbortTransaction(const QString& TransactionIdentifier);

    TStompClient& SetUseSSL(bool boUseSSL, const QString& KeyFile = {}, const QString& CertFile = {},
                            const QString& PassPhrase = {});
    TStompClient& SetPassword(const QString& Value);
    TStompClient& SetUserName(const QString& Value);
    TStompClient& SetReceiveTimeout(int AMilliSeconds);
    TStompClient& SetHeartBeat(int64_t OutgoingHeartBeats, int64_t IncomingHeartBeats);

    virtual bool Connected() const;
    QString GetProtocolVersion() const { return FServerProtocolVersion; }
    QString GetServer() const { return FServer; }
    QString GetSession() const { return FSession; }

    TStompClient& SetConnectionTimeout(int Value);
    TStompClient& SetOnBeforeSendFrame(TSendFrameEvent Value);
    TStompClient& SetOnAfterSendFrame(TSendFrameEvent Value);
    TStompClient& SetOnHeartBeatError(THeartBeatErrorEvent Value);
    const TConnectEvent& GetOnConnect() const { return FOnConnect; }
    void SetOnConnect(TConnectEvent Value);

    int ReceiptTimeout() const { return FReceiptTimeout; }
    void SetReceiptTimeout(int Value) { FReceiptTimeout = Value; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    QStringList Transactions() const { return FTransactions; }
    bool InTransaction() const { return FInTransaction; }
    QDateTime ReceiveHeartBeatLastTime() const { return FReceiveHeartBeatLastTime; }
    int ReceiveHeartBeatCount() const { return FReceiveHeartBeatCount; }
    // The two numbers of the broker's heart-beat header (0 when absent).
    int64_t ServerIncomingHeartBeats() const { return FServerIncomingHeartBeats; }
    int64_t ServerOutgoingHeartBeats() const { return FServerOutgoingHeartBeats; }
    // Whether a heart-beat thread is writing heart-beats to the broker.
    bool HeartBeatsActive() const { return FHeartBeatThread != nullptr; }

private:
    friend class THeartBeatThread;

    IStompFrame NewFrame(const QString& Command) const;
    void WriteFrame(const IStompFrame& Frame, bool AsBytes);
    bool SendHeartBeat(); // false when a write failed
    void StopHeartBeatThread();
    void CloseConnection(); // close, and put an unconnected client in place
    void DropConnection();  // the watchdog's CloseConnection
    bool HeartBeatsExpected() const;
    int64_t HeartBeatLimit() const;
    bool HeartBeatOverdue() const;
    bool EscapesHeaders() const;
    void AwaitReceipt(const QString& ReceiptID, int TimeoutMs);
    int64_t MsSinceLastSignOfLife() const;
    void NoteSignOfLife();
    IStompFrame ReadFrame(const QByteArray& FirstLine, int ATimeout);
    void EndTransaction(const QString& Command, const QString& Operation, const QString& TransactionIdentifier);
    void SendBody(const QString& Destination, const QByteArray& Body, const QString* Transaction,
                  const IStompHeaders& Headers, bool AsBytes);

    std::unique_ptr<TStompTransport> FTCP;
    TConnectEvent FOnConnect;
    IStompHeaders FHeaders;
    QString FPassword; // set by the owner from its settings; no built-in default
    QString FUserName;
    int FTimeout = 200;
    QString FSession;
    bool FInTransaction = false;
    QStringList FTransactions;
    int FReceiptTimeout = 200;
    QString FServerProtocolVersion;
    TStompAcceptProtocol FClientAcceptProtocolVersion = TStompAcceptProtocol::Ver_1_0;
    QString FServer;
    TSendFrameEvent FOnBeforeSendFrame;
    TSendFrameEvent FOnAfterSendFrame;
    QString FHost = QStringLiteral("127.0.0.1");
    int FPort = 61613;
    QString FVirtualHost;
    QString FClientID;
    bool FUseSSL = false;
    QString FsslKeyFile;
    QString FsslCertFile;
    QString FsslKeyPass;
    TStompAcceptProtocol FAcceptVersion = TStompAcceptProtocol::Ver_1_0;
    int FConnectionTimeout = 10000;
    int64_t FOutgoingHeartBeats = 10000;
    int64_t FIncomingHeartBeats = 10000;
    mutable std::recursive_mutex FLock;
    std::unique_ptr<THeartBeatThread> FHeartBeatThread;
    int64_t FServerIncomingHeartBeats = 0;
    int64_t FServerOutgoingHeartBeats = 0;
    THeartBeatErrorEvent FOnHeartBeatError;
    QDateTime FReceiveHeartBeatLastTime;
    int FReceiveHeartBeatCount = 0;
    // Monotonic times (ms) of the last heart-beat and of the last frame.
    int64_t FLastHeartBeatTick = 0;
    int64_t FLastFrameTick = 0;
    std::atomic<bool> FAborted{false};
    int FDisconnectCount = 0; // numbers the receipts of DISCONNECT frames
};
