/*
 * Keeps a STOMP subscription to the order topic on its own thread and turns the frames into rows,
 * queue entries and window events. The thread receives a frame and waits while the main thread
 * reads, compares and dispatches it to a handler; a handler that has settled a message calls
 * Accept, which makes it the one that repeats are compared with. At the start and after connection
 * trouble, Recover asks the platform over its web interface for orders instead. Settings are
 * shared as copies under FSettingsLock, FWakeLock guards what Stop needs to interrupt, and FLock
 * is held for a whole pass of the loop.
 */
#include "uThreadReceiver.h"

#include "uOrderPlatform.h"
#include "uDbConnection.h"
#include "uILogger.h"
#include "uRunConfigEntity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

namespace {

// STOMP heart-beats are in milliseconds: 30 s for what this client sends, 10 s for what it expects
// from the broker.
constexpr int kHeartBeatOut = 30000;
constexpr int kHeartBeatIn = 10000;

QString Crlf(QString text)
{
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Letters A to Z compared without regard to case, every other character
// exactly.
bool SameBody(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        // The distance between the two cases is 32: 'a' is 97 and becomes 65, 'A'.
        if (x >= u'a' && x <= u'z')
            x = QChar(x.unicode() - 32);
        if (y >= u'a' && y <= u'z')
            y = QChar(y.unicode() - 32);
        if (x != y)
            return false;
    }
    return true;
}

QString Compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool CodeIsZero(const QJsonObject& reply, bool ignoreCase)
{
    const QString code = orderplatform::JsonValue(reply, QStringLiteral("code"));
    return ignoreCase ? code.compare(QLatin1String("0"), Qt::CaseInsensitive) == 0 : code == QLatin1String("0");
}

// The length is kept. With 3 and 4, "12345678901" becomes "123****8901"; a value of 7 characters
// or fewer becomes stars throughout, because the two kept ends would show it whole. With 0 and 0
// nothing is kept.
QString MaskRest(const QString& v, qsizetype keepLeft, qsizetype keepRight)
{
    if (v.size() <= keepLeft + keepRight)
        return QString(v.size(), u'*');
    return v.left(keepLeft) + QString(v.size() - keepLeft - keepRight, u'*') + v.right(keepRight);
}

} // namespace

// ---- Settings -------------------------------------------------------------------

bool TReceiverSettings::TakingOrdersAllowed() const
{
    // The five conditions must hold together. The comparisons are exact, so an empty or not yet
    // loaded value refuses orders.
    return InstitutionCertificationState == QLatin1String("0") && DoctorCertificationState == QLatin1String("0")
        && supportOnlineVisits == QLatin1String("Y") && OnlineVisitsRight && visits_state == QLatin1String("N");
}

// Picks the switch that belongs to the consultation method. A name that is none of the three
// leaves the pointer null and is refused.
bool TReceiverSettings::ModeAllowed(const QString& ItemMethodCnName) const
{
    const QString* sw = nullptr;
    if (ItemMethodCnName == QStringLiteral("图文问诊"))
        sw = &supportPicTextVisits;
    else if (ItemMethodCnName == QStringLiteral("语音问诊"))
        sw = &supportVoiceVisits;
    else if (ItemMethodCnName == QStringLiteral("视频问诊"))
        sw = &supportVideoVisits;
    return sw && sw->compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

TReceiverSettings TReceiverSettings::FromRunConfig()
{
    // The login, doctor number and server come from one snapshot and so belong together; the other
    // values are read from RunConfig one by one. Recover and ProcessFrame therefore have this done
    // on the main thread.
    TReceiverSettings s;
    const TRunConfigSnapshot shared = RunConfig.Snapshot();
    s.NowLoginUserID = shared.NowLoginUserID;
    s.DoctorIdNumber = shared.DoctorIdNumber;
    s.Platform_server = shared.Platform_server;
    s.InstitutionCertificationState = RunConfig.InstitutionCertificationState;
    s.DoctorCertificationState = RunConfig.DoctorCertificationState;
    s.supportOnlineVisits = RunConfig.supportOnlineVisits;
    s.supportPicTextVisits = RunConfig.supportPicTextVisits;
    s.supportVoiceVisits = RunConfig.supportVoiceVisits;
    s.supportVideoVisits = RunConfig.supportVideoVisits;
    s.visits_state = RunConfig.visits_state;
    s.Doctor_expertLevel = RunConfig.Doctor_expertLevel;
    s.OnlineVisitsRight = orderplatform::HasRight(QStringLiteral("在线问诊"));
    return s;
}

// ---- Masking --------------------------------------------------------------------

namespace {

// The one rule of what is personal: a member or query item named like a
// phone, an identity or card number, a patient's name or an address gets its
// value masked; anything else is kept.
QString MaskedPersonalValue(const QString& Name, const QString& value)
{
    // Lower case lets one test cover the spellings: "patientIdNumber" becomes "patientidnumber"
    // and contains "idnumber". The first matching group decides, so the order of the tests matters
    // for a name that fits two.
    const QString key = Name.toLower();
    if (key.contains(QLatin1String("phone")) || key.contains(QLatin1String("mobile"))
        || key.contains(QLatin1String("tel")))
        return MaskRest(value, 3, 4);
    if (key.contains(QLatin1String("idnumber")) || key.contains(QLatin1String("card"))
        || key.contains(QLatin1String("idno")) || key.contains(QLatin1String("identnum"))) {
        const QString masked = TVisitsOrderEntity::MaskIdNumber(value, 1);
        // If MaskIdNumber gives the value back unchanged and it holds no star, it is masked here
        // except for its ends: "ab12" becomes "a**2". A value that already has stars is left as it
        // is.
        return masked == value && !value.contains(u'*') ? MaskRest(value, 1, 1) : masked;
    }
    if (key.contains(QLatin1String("realname")) || key.contains(QLatin1String("patientname"))
        || key == QLatin1String("name") || key.contains(QLatin1String("patient_name")))
        return TVisitsOrderEntity::MaskName(value, 1);
    if (key.contains(QLatin1String("address")))
        return MaskRest(value, 0, 0);
    return value;
}

} // namespace

// Works in two passes: the string values of JSON pairs first, then the query items in the result
// of the first pass, so an address inside a JSON value is covered too.
QString MaskPersonalData(const QString& Text)
{
    // "key":"value" pairs of a JSON text, also inside a text that is no whole
    // JSON document (a frame, a body that failed).
    static const QRegularExpression pair(QStringLiteral(R"__("([A-Za-z_0-9]+)"(\s*:\s*)"((?:[^"\\]|\\.)*)")__"));
    QString out;
    qsizetype at = 0;
    auto it = pair.globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Group 3 is the value without its quotes. The text since the last value, including name,
        // colon and opening quote, is copied unchanged, so the masked text keeps its shape.
        out += Text.mid(at, m.capturedStart(3) - at);
        out += MaskedPersonalValue(m.captured(1), m.captured(3));
        at = m.capturedEnd(3);
    }
    out += Text.mid(at);
    // The query items of an address ("...?patientIdNumber=...&..."), read
    // decoded and written masked.
    static const QRegularExpression item(QStringLiteral(R"__([?&]([A-Za-z_0-9]+)=([^&\s"#]*))__"));
    QString result;
    at = 0;
    auto items = item.globalMatch(out);
    while (items.hasNext()) {
        const QRegularExpressionMatch m = items.next();
        // Masks count characters, so the value is decoded first: "%E5%BC%A0" is nine characters
        // here but stands for one.
        const QString value = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        const QString masked = MaskedPersonalValue(m.captured(1), value);
        result += out.mid(at, m.capturedStart(2) - at);
        // An unmasked item goes back in its encoded form, so the logged address stays as it was
        // apart from the masked values.
        result += masked == value ? m.captured(2) : masked;
        at = m.capturedEnd(2);
    }
    result += out.mid(at);
    return result;
}

// ---- Life -----------------------------------------------------------------------

TThreadReceiver::TThreadReceiver(bool CreateSuspended, platform::WindowHandle AHandle) : FHandle(AHandle)
{
    setObjectName(QStringLiteral("ThreadReceiver"));
    // Must come before start: run uses the client and the headers made here.
    InitReceiver();
    if (!CreateSuspended)
        start(QThread::HighestPriority);
}

TThreadReceiver::~TThreadReceiver()
{
    // Stop has to come before wait, because the loop in run ends on FStop and wait would otherwise
    // not return.
    Stop();
    wait();
    {
        // The loop's last step is under this lock (see TThreadSender).
        std::lock_guard<std::mutex> g(FLock);
    }
    // The queues hold raw pointers to entities made with new. Whatever nobody has taken out by now
    // is freed here, after the thread, which also pushes, has ended.
    while (TMQEntity* m = FWaitRobberyOrderConfirmQueue.Pop())
        delete m;
    while (TMQEntity* m = FRobberyOrderSuccessQueue.Pop())
        delete m;
}

void TThreadReceiver::InitReceiver()
{
    FStompClient = StompUtils::StompClient();
    // Runs before a frame is sent and logs a masked copy of it.
    FStompClient->SetOnBeforeSendFrame([](TStompClient&, const IStompFrame& Frame) {
        Logger()->Debug(LoggableOutgoingFrame(Frame));
    });
    RefreshSettings();
    // The login is read once, at construction. The same headers object goes into each Subscribe,
    // so a reconnect presents the same clientId and id; a later RefreshSettings does not change
    // them.
    const QString user = Settings().NowLoginUserID;
    FStompHeaders = StompUtils::Headers();
    FStompHeaders->Add(QStringLiteral("clientId"), user);
    FStompHeaders->Add(QStringLiteral("durable"), QStringLiteral("true"));
    FStompHeaders->Add(QStringLiteral("id"), user);
}

// Builds a second frame for the log, so that blanking the passcode and masking cannot alter the
// frame being sent. The passcode header is kept with an empty value, which still shows that it was
// there.
QString TThreadReceiver::LoggableOutgoingFrame(const IStompFrame& Frame)
{
    if (!Frame)
        return QString();
    IStompFrame copy = StompUtils::CreateFrame();
    copy->SetCommand(Frame->GetCommand());
    IStompHeaders headers = StompUtils::Headers();
    const IStompHeaders& from = Frame->GetHeaders();
    for (int i = 0; from && i < from->Count(); ++i) {
        const TKeyValue& kv = from->GetAt(i);
        if (Frame->GetCommand() == QLatin1String("CONNECT") && kv.Key == QLatin1String("passcode"))
            headers->Add(kv.Key, QString());
        else
            headers->Add(kv);
    }
    copy->SetHeaders(headers);
    copy->SetBody(Frame->GetBody());
    return Crlf(MaskPersonalData(copy->Output()));
}

void TThreadReceiver::RefreshSettings()
{
    // Built before the lock is taken; under the lock there is just the move, so a thread calling
    // Settings() waits briefly at most.
    TReceiverSettings s = TReceiverSettings::FromRunConfig();
    std::lock_guard<std::mutex> g(FSettingsLock);
    FSettings = std::move(s);
}

// Hands out a copy. A method that keeps it in a local works with the same values to its end, even
// if RefreshSettings runs meanwhile.
TReceiverSettings TThreadReceiver::Settings() const
{
    std::lock_guard<std::mutex> g(FSettingsLock);
    return FSettings;
}

bool TThreadReceiver::DoctorWorkingStatus() const
{
    return Ftbvo.CheckWorkingOrder(Settings().DoctorIdNumber);
}

void TThreadReceiver::Stop()
{
    // FStop changes under the mutex that Sleep waits with. Otherwise the flag could be set between
    // Sleep's test and its wait, and the notification would be lost until the time ran out.
    std::lock_guard<std::mutex> g(FWakeLock);
    FStop = true;
    // Abort is for a thread that is inside the connect block; FInConnect is set and cleared under
    // this same lock.
    if (FInConnect)
        FStompClient->Abort();
    // A recovery request waiting on the platform: its wait (a local event
    // loop of the thread) runs the cancel, and the request ends at once.
    if (FCanceller)
        QMetaObject::invokeMethod(FCanceller, [] { orderplatform::CancelRequests(); }, Qt::QueuedConnection);
    FWake.notify_all();
}

// True when the full time has passed, false as soon as a stop is requested, also when it was
// requested before the call.
bool TThreadReceiver::Sleep(int Ms)
{
    std::unique_lock<std::mutex> l(FWakeLock);
    return !FWake.wait_for(l, std::chrono::milliseconds(Ms), [this] { return FStop.load(); });
}

namespace {
// Shared between the waiting thread and the queued call. It is held by shared_ptr because the
// waiting side may give up and return before the queued call has run.
struct TSyncCall {
    std::mutex lock;
    std::condition_variable done_cv;
    bool started = false;
    bool done = false;
    bool cancelled = false;
};
} // namespace

bool TThreadReceiver::Synchronize(const std::function<void()>& Work)
{
    QCoreApplication* app = QCoreApplication::instance();
    // On the main thread the work runs directly: queuing it and then waiting would block the very
    // thread that has to run it. Without an application object there is no event loop to post to.
    if (!app || QThread::currentThread() == app->thread()) {
        Work();
        return true;
    }
    auto call = std::make_shared<TSyncCall>();
    // Weak, so that a call still in the event queue does not by itself keep the receiver alive.
    std::weak_ptr<TThreadReceiver> weak = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [call, weak, Work] {
            std::shared_ptr<TThreadReceiver> self = weak.lock();
            {
                std::lock_guard<std::mutex> g(call->lock);
                // Tested under the call's lock: once the waiting side has set cancelled and
                // returned false, the work can no longer start.
                if (call->cancelled || !self)
                    return;
                call->started = true;
            }
            // self keeps the receiver alive while the work runs, also when its
            // owner lets go meanwhile (a box of the window is open).
            Work();
            std::lock_guard<std::mutex> g(call->lock);
            call->done = true;
            call->done_cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> l(call->lock);
    while (!call->done) {
        // A false result does not prove that the work was left out. If it had already begun when
        // the stop came, it goes on running on the main thread while this thread returns.
        if (FStop) {
            call->cancelled = true;
            return false;
        }
        // Stop signals FWake and not this condition, so the wait is cut into steps of 20 ms to
        // notice FStop in between.
        call->done_cv.wait_for(l, std::chrono::milliseconds(20));
    }
    return true;
}

void TThreadReceiver::SendEvent(int Code)
{
    platform::sendMessage(FHandle, platform::WM_ORDER_EVENT, quintptr(Code), 0, nullptr, &FStop);
}

// Called before each connect, so the client is set up from BrokerSettings() again on a reconnect.
// Host and port are also kept in members for the log lines in run.
void TThreadReceiver::ApplySettings()
{
    const mqformat::TBrokerSettings broker = mqformat::BrokerSettings();
    FHost = broker.host;
    FPort = broker.port;
    FStompClient->SetHost(broker.host)
        .SetPort(broker.port)
        .SetUserName(broker.userName)
        .SetPassword(broker.passWord)
        .SetHeartBeat(kHeartBeatOut, kHeartBeatIn)
        .SetAcceptVersion(TStompAcceptProtocol::Ver_1_1);
}

void TThreadReceiver::Disconnect()
{
    if (FStompClient->Connected())
        FStompClient->Disconnect();
}

void TThreadReceiver::Recover()
{
    // A fresh copy of the run configuration first (on the main thread).
    if (!Synchronize([this] { RefreshSettings(); }))
        return;
    // The fetch comes before the check: it may write offered orders to the temporary table, and
    // CheckPendingGrabOrders reads that table to queue them for the doctor.
    FetchDispatchOrders(Settings().NowLoginUserID);
    if (FStop)
        return;
    CheckPendingGrabOrders();
}

// Recovers once, then loops: a pass with a connection reads at most one frame, a pass without one
// tries to connect. Exceptions inside a pass are caught there, so a broken connection leads to
// another attempt and the loop ends on FStop.
void TThreadReceiver::run()
{
    // Created in run so that it belongs to this thread; a call queued to it is then carried out by
    // an event loop of this thread, not of the one calling Stop.
    QObject canceller;
    {
        std::lock_guard<std::mutex> g(FWakeLock);
        FCanceller = &canceller;
    }
    // Declared after canceller and therefore destroyed before it: FCanceller is null again, under
    // the lock, before the object it points to goes away.
    struct TCancellerEnd {
        TThreadReceiver* r;
        ~TCancellerEnd()
        {
            std::lock_guard<std::mutex> g(r->FWakeLock);
            r->FCanceller = nullptr;
        }
    } cancellerEnd{this};
    Recover();
    const QString topic = QLatin1String(mqformat::ORDER_TOPIC);
    while (!FStop) {
        // Held until the end of the pass, including its final Sleep(500).
        std::lock_guard<std::mutex> pass(FLock);
        try {
            const bool connected = FStompClient->Connected();
            Logger()->Debug(QStringLiteral("Connected") + (connected ? QStringLiteral("-1") : QStringLiteral("0")));
            if (connected) {
                try {
                    IStompFrame frame;
                    FStompClient->Receive(frame, 200);
                    // The two waits of 1000 ms and the 500 ms at the end pace the loop: a
                    // connected pass takes at least 2.5 s unless a stop cuts it short.
                    Sleep(1000);
                    // The loop waits here until the frame has been handled, so the next Receive
                    // does not start while ProcessFrame is still working, except after a stop. The
                    // frame is captured by value and outlives this scope.
                    if (frame && !FStop)
                        Synchronize([this, frame] { ProcessFrame(frame); });
                    Sleep(1000);
                } catch (const std::exception& e) {
                    // Has its own try so that a failing disconnect does not skip the log line and
                    // the recovery below.
                    try {
                        Disconnect();
                    } catch (const std::exception&) {
                    }
                    Logger()->ErrorFmt(QStringLiteral("处理MQ消息时发生错误，异常信息=%s,启用补偿机制！"), {ErrorText(e)});
                    // Fetches over the web interface what may have been missed on the topic. The
                    // next pass then finds no connection and connects again.
                    Recover();
                }
            } else {
                try {
                    ApplySettings();
                    {
                        // The test of FStop and the setting of FInConnect are one step under the
                        // lock. Either Stop came first and no connect begins, or Stop sees
                        // FInConnect and aborts the connect.
                        std::lock_guard<std::mutex> g(FWakeLock);
                        if (FStop)
                            break;
                        FInConnect = true;
                    }
                    // Clears the flag on each way out of this block, also when Connect or
                    // Subscribe throws.
                    struct TConnectEnd {
                        TThreadReceiver* r;
                        ~TConnectEnd()
                        {
                            std::lock_guard<std::mutex> g(r->FWakeLock);
                            r->FInConnect = false;
                        }
                    } end{this};
                    FStompClient->Connect();
                    // With automatic acknowledgement the broker counts a message as delivered once
                    // it is sent and does not wait for its handling. A message lost on this side
                    // has to be regained through Recover.
                    FStompClient->Subscribe(topic, TAckMode::amAuto, FStompHeaders);
                    if (FStompClient->Connected()) {
                        Logger()->DebugFmt(QStringLiteral("连接MQ服务器%s,端口号%s 正常"), {FHost, QString::number(FPort)});
                    } else {
                        Disconnect();
                        Logger()->Debug(QStringLiteral("调用消息补偿机制"));
                        Recover();
                    }
                } catch (const std::exception& e) {
                    try {
                        Disconnect();
                    } catch (const std::exception&) {
                    }
                    Logger()->ErrorFmt(QStringLiteral("连接MQ服务器%s,端口号%s时错误，异常信息=%s"),
                                       {FHost, QString::number(FPort), ErrorText(e)});
                }
            }
        } catch (const std::exception& e) {
            // Whatever failed outside the two blocks: the connection is
            // dropped and the next pass connects again; the receiver goes on
            // until its owner stops it.
            try {
                Disconnect();
                Logger()->Debug(QStringLiteral("MQ Error=") + ErrorText(e));
            } catch (const std::exception& e2) {
                Logger()->Debug(QStringLiteral("MQ Disconnect Error=") + ErrorText(e2));
            }
        }
        // Also the pause between failed connection attempts; it ends early on a stop.
        Sleep(500);
    }
    // The owner stops it: leave the topic while the connection is still up.
    try {
        if (FStompClient->Connected() && !FStompClient->Aborted()) {
            FStompClient->Unsubscribe(topic);
            FStompClient->Disconnect();
        }
    } catch (const std::exception&) {
    }
    std::lock_guard<std::mutex> last(FLock);
}

// ---- The frame on the main thread -----------------------------------------------------

void TThreadReceiver::ProcessFrame(const IStompFrame& Frame)
{
    // The handlers decide by these settings, so they are brought up to date for each frame, here
    // on the main thread.
    RefreshSettings();
    Logger()->Debug(QStringLiteral("收到MQ消息服务器的内容=") + Crlf(MaskPersonalData(Frame ? Frame->Output() : QString())));
    try {
        if (!ReadFrameIntoEntity(Frame))
            return;
        if (!ParseMessageBody())
            return;
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("读取MQ 消息内容时发生错误，异常信息=%s"), {ErrorText(e)});
        return;
    }
    // FPrevMQEntity changes in Accept alone. A message whose handling failed was not accepted, so
    // it is not taken for a repeat of itself if it arrives again.
    if (SameBody(FCurrMQEntity.Body, FPrevMQEntity.Body)) {
        Logger()->DebugFmt(QStringLiteral("当前MQ数据包内容=%s, 上一个MQ数据包内容=%s;两包数据相同，不做处理"),
                           {MaskPersonalData(FCurrMQEntity.Body), MaskPersonalData(FPrevMQEntity.Body)});
        return;
    }
    Dispatch();
}

bool TThreadReceiver::ReadFrameIntoEntity(const IStompFrame& Frame)
{
    // Clears the previous message first, so that none of its fields remain when this frame is
    // unusable.
    FCurrMQEntity.Init();
    if (!Frame || !Frame->GetHeaders()) {
        Logger()->Debug(QStringLiteral("FStompFrame 不存在"));
        Logger()->Debug(QStringLiteral("读取MQ消息失败"));
        return false;
    }
    Logger()->Debug(QStringLiteral("FStompFrame 存在"));
    const IStompHeaders& h = Frame->GetHeaders();
    FCurrMQEntity.messageid = h->Value(QLatin1String(stomp::HEADER_MESSAGE_ID));
    Logger()->Debug(QStringLiteral("FCurrMQEntity.messageid") + FCurrMQEntity.messageid);
    // Dispatch chooses the handler by flag and cid; the body is not looked at there.
    FCurrMQEntity.flag = h->Value(QStringLiteral("flag"));
    Logger()->Debug(QStringLiteral("FCurrMQEntity.flag") + FCurrMQEntity.flag);
    FCurrMQEntity.cid = h->Value(QStringLiteral("cid"));
    Logger()->Debug(QStringLiteral("FCurrMQEntity.cid") + FCurrMQEntity.cid);
    FCurrMQEntity.Body = Crlf(Frame->GetBody());
    Logger()->Debug(QStringLiteral("FCurrMQEntity.Body") + MaskPersonalData(FCurrMQEntity.Body));
    Logger()->Debug(QStringLiteral("读取MQ消息成功"));
    return true;
}

bool TThreadReceiver::ParseMessageBody()
{
    // An empty body is not an error; the message goes on with its headers alone.
    if (FCurrMQEntity.Body.isEmpty())
        return true;
    QString auth, error;
    const bool hadAuth = FCurrMQEntity.flag.trimmed() == QLatin1String("3");
    if (!mqformat::ReadMQBody(FCurrMQEntity, &auth, &error)) {
        Logger()->ErrorFmt(QStringLiteral("读取MQ 消息内容时发生错误，异常信息=%s"), {MaskPersonalData(error)});
        return false;
    }
    if (hadAuth)
        RunConfig.visitsRecordAuth = auth;
    return true;
}

// Marks the current message as settled. Handlers call it after their rows are written, or when an
// order is refused for good, and leave it out when a database step failed.
void TThreadReceiver::Accept()
{
    FPrevMQEntity.Assign(&FCurrMQEntity);
}

// A copy is needed because the next frame overwrites FCurrMQEntity. The queue holds the pointer,
// and whoever pops it has to delete it, as the destructor does.
void TThreadReceiver::PushCopy(TCnQueue<TMQEntity>& Queue)
{
    auto* copy = new TMQEntity;
    copy->Assign(&FCurrMQEntity);
    Queue.Push(copy);
}

bool TThreadReceiver::WriteNewOrderMessage(const TVisitsOrderEntity& Order)
{
    return orderplatform::AddOrderMessage(Order.patient_real_name(), Order.order_no);
}

void TThreadReceiver::Dispatch()
{
    const TReceiverSettings s = Settings();
    const QString flag = FCurrMQEntity.flag;
    const QString cid = FCurrMQEntity.cid;
    auto is = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    // A cid of "0" addresses no single doctor; otherwise it is compared with the signed-in
    // doctor's number.
    const bool doctor = is(cid, s.DoctorIdNumber);
    // The order of the tests counts for flag "1": with the doctor's own number the grab is won,
    // and the later test, which looks at the flag alone, takes the remaining ones as lost. Flag
    // "3" applies whatever the cid. A combination not listed does nothing and is not accepted.
    if (is(flag, "0") && is(cid, "0")) {
        // The message is dropped without Accept, so the same body is examined afresh if it comes
        // when the doctor is free.
        if (DoctorWorkingStatus())
            Logger()->Debug(QStringLiteral("当前医生正在忙碌中，不能接受抢单消息"));
        else
            HandleGrabOrder();
    } else if (is(flag, "0") && doctor) {
        HandleDirectedOrder();
    } else if (is(flag, "1") && doctor) {
        HandleGrabWon();
    } else if (is(flag, "1")) {
        HandleRemovedOrder(oeGrabLost, QStringLiteral("处理抢单失败消息时发生错误，异常信息=%s"), false);
    } else if (is(flag, "10") && doctor) {
        HandleRemovedOrder(oeOrderRefused, QStringLiteral("处理服务器拒绝消息时发生错误，异常信息=%s"), false);
    } else if (is(flag, "4") && is(cid, "0")) {
        HandleRemovedOrder(oeOrderCancelled, QStringLiteral("处理服务器取消消息时发生错误，异常信息=%s"), true);
    } else if (is(flag, "3")) {
        HandleAuthorisationUpdate();
    }
}

// ---- Handlers (main thread) -----------------------------------------------------------

void TThreadReceiver::HandleGrabOrder()
{
    try {
        const TReceiverSettings s = Settings();
        TVisitsOrderEntity& order = FCurrMQEntity.VisitsOrder();
        // These conditions can change, such as the doctor's visits_state, so the message is not
        // accepted and can still be taken later. A wrong level below is final for the order and is
        // accepted.
        if (!s.TakingOrdersAllowed() || !s.ModeAllowed(order.item_methodCnName())) {
            Logger()->DebugFmt(QStringLiteral("当前医生身份证号【%s】没有在线问诊的权限或者正在问诊中,不能抢单！"),
                               {s.DoctorIdNumber});
            return;
        }
        // A level of 0 is treated as not given.
        if (order.expert_level == 0) {
            Logger()->Debug(QStringLiteral("订单要求医生等级不能为空"));
            Accept();
            return;
        }
        // Compared as text: 3 becomes "3" and matches a doctor level of "3", but not "03".
        if (QString::number(order.expert_level).compare(s.Doctor_expertLevel, Qt::CaseInsensitive) != 0) {
            Logger()->DebugFmt(QStringLiteral("订单要求医生等级【%d】与当前医生等级【%s】不相符不可以接单"),
                               {order.expert_level, s.Doctor_expertLevel});
            Accept();
            return;
        }
        Logger()->DebugFmt(QStringLiteral("订单要求医生等级【%d】与当前医生等级【%s】相符可以接单"),
                           {order.expert_level, s.Doctor_expertLevel});
        const int taken = Ftbvo.selectByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber);
        if (taken == 1) {
            Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s已经抢过此订单=%s，不做处理！"),
                               {s.DoctorIdNumber, order.visits_order_id});
            Accept();
            return;
        }
        // -1 means that the query failed, so nothing is known about the order; it is neither
        // stored nor accepted.
        if (taken < 0)
            return;
        {
            // The old row goes only together with the new one.
            TDbTransaction tx;
            if (!tx.Active())
                return;
            if (!Ftmpvo.deleteByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber)) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此原先入库的订单=%s删除失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
                return;
            }
            // Commit runs only if the insert succeeded. On a failure the method returns before
            // Accept, the queue and the event.
            if (!Ftmpvo.insertByObject(order) || !tx.Commit()) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
                return;
            }
        }
        Accept();
        Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库成功！"), {s.DoctorIdNumber, order.visits_order_id});
        PushCopy(FWaitRobberyOrderConfirmQueue);
        // The event is sent when the queue goes from empty to one entry. If an order is already
        // waiting, the size is 2 or more and the new one just joins it.
        if (FWaitRobberyOrderConfirmQueue.Size() == 1)
            SendEvent(oeFirstGrabOrder);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("处理抢单消息时发生错误，异常信息=%s"), {ErrorText(e)});
    }
}

void TThreadReceiver::HandleDirectedOrder()
{
    try {
        const TReceiverSettings s = Settings();
        TVisitsOrderEntity& order = FCurrMQEntity.VisitsOrder();
        Logger()->DebugFmt(QStringLiteral("订单要求医生等级【%d】与当前医生等级【%s】指向性订单医生等级不相符可以接单"),
                           {order.expert_level, s.Doctor_expertLevel});
        // Looks for the order under whichever doctor, while HandleGrabOrder asks for this doctor's
        // row. Neither the level nor the permissions are tested here: an order directed at the
        // doctor goes straight into tb_visits_order, without the temporary table or a queue.
        const int rows = Ftbvo.selectByOrderId(order.visits_order_id);
        if (rows == 1) {
            Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s已经抢过此订单=%s，不做处理！"),
                               {s.DoctorIdNumber, order.visits_order_id});
            Accept();
            return;
        }
        if (rows < 0)
            return;
        {
            // The order and its message row together.
            TDbTransaction tx;
            // The chain stops at the first step that fails, so Commit is reached only after the
            // order and its message row are both written.
            if (!tx.Active() || !Ftbvo.insertByObject(order) || !WriteNewOrderMessage(order) || !tx.Commit()) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
                return;
            }
        }
        Accept();
        Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库成功！"), {s.DoctorIdNumber, order.visits_order_id});
        SendEvent(oeDirectedOrder);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("处理派单消息时发生错误，异常信息=%s"), {ErrorText(e)});
    }
}

void TThreadReceiver::HandleGrabWon()
{
    try {
        const TReceiverSettings s = Settings();
        const TVisitsOrderConfirm& confirm = FCurrMQEntity.VisitsOrderConfirm();
        // The confirmation identifies the order by number; the order's own data comes from the row
        // stored when it was offered.
        std::unique_ptr<TVisitsOrderEntity> row = Ftmpvo.selectByOrderNoAndIdNumberToVO(confirm.orderNo, s.DoctorIdNumber);
        // Null means that the read failed, an empty id that there is no such row. In both cases
        // there is nothing to move.
        if (!row || row->visits_order_id.isEmpty())
            return;
        TVisitsOrderEntity& order = FCurrMQEntity.VisitsOrder();
        order.Assign(row.get());
        {
            // Insert, update and delete stand or fall together.
            TDbTransaction tx;
            // The insert must come before the update, which writes the confirmation's data into
            // the row just made. The offered row is deleted last, and it takes a commit to make
            // the move count.
            if (!tx.Active() || !Ftbvo.insertByObject(order) || !Ftbvo.updateByObject(order, confirm)
                || !Ftmpvo.deleteByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber) || !tx.Commit())
                return;
        }
        Accept();
        // Comes after order.Assign, so the queued copy holds the full order and not just the
        // confirmation.
        PushCopy(FRobberyOrderSuccessQueue);
        SendEvent(oeGrabWon);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("处理抢单成功消息时发生错误，异常信息=%s"), {ErrorText(e)});
    }
}

// Shared by lost, refused and cancelled orders, which differ in the event code, the log text and
// the extra test for a cancellation. An order that was not offered to this doctor has no row here
// and ends silently.
void TThreadReceiver::HandleRemovedOrder(int Code, const QString& ErrorTextFmt, bool Cancellation)
{
    try {
        const TReceiverSettings s = Settings();
        const QString orderNo = FCurrMQEntity.VisitsOrderConfirm().orderNo;
        std::unique_ptr<TVisitsOrderEntity> row = Ftmpvo.selectByOrderNoAndIdNumberToVO(orderNo, s.DoctorIdNumber);
        if (!row || row->visits_order_id.isEmpty())
            return;
        // The row was found by the message's order number, so this is empty only if that number
        // was empty too; a cancellation without a number removes nothing.
        if (Cancellation && row->order_no.isEmpty())
            return;
        TVisitsOrderEntity& order = FCurrMQEntity.VisitsOrder();
        order.Assign(row.get());
        if (!Ftmpvo.deleteByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber))
            return;
        // The result is not looked at: with the row gone the order is settled, and the window is
        // told even if no message row was updated.
        Fmsgs.updateByMsgOrderNo(order.order_no);
        Accept();
        SendEvent(Code);
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(ErrorTextFmt, {ErrorText(e)});
    }
}

void TThreadReceiver::HandleAuthorisationUpdate()
{
    try {
        Accept();
        RunConfig.visitsRecordAuth = FCurrMQEntity.Body;
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("处理服务器授权状态的更新消息时发生错误，异常信息=%s"), {ErrorText(e)});
    }
}

// ---- Recovery (receiver thread) ------------------------------------------------------

void TThreadReceiver::FetchDispatchOrders(const QString& AccountId)
{
    // Handles both lists in the reply: orders already assigned go into tb_visits_order as in
    // HandleDirectedOrder, orders open for grabbing into the temporary table. It uses local
    // entities because FCurrMQEntity belongs to the handling on the main thread.
    try {
        const QString account = AccountId.trimmed();
        if (account.isEmpty())
            return;
        const TReceiverSettings s = Settings();
        QJsonObject body;
        body.insert(QStringLiteral("accountId"), account);
        const QString reply = orderplatform::Post(s.Platform_server + QStringLiteral("/visitsOrder/listDispatchOrder"), Compact(body));
        // A stop during the request ends the method here, before anything is written.
        if (reply.isEmpty() || FStop)
            return;
        const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
        if (!CodeIsZero(o, true)) {
            Logger()->Debug(QStringLiteral("获取订单列表信息失败，异常信息：") + orderplatform::JsonValue(o, QStringLiteral("message")));
            return;
        }
        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
        // Dresses a list element as a message with flag "0", so that the same reader as for topic
        // messages fills the order. An element that is not a JSON object is refused before it is
        // parsed.
        auto read = [](const QJsonValue& element, TMQEntity& m) {
            m.flag = QStringLiteral("0");
            m.Body = Compact(element.toObject());
            QString auth, error;
            return element.isObject() && mqformat::ReadMQBody(m, &auth, &error);
        };
        for (const QJsonValue& element : data.value(QStringLiteral("acceptOrderList")).toArray()) {
            TMQEntity m;
            if (!read(element, m))
                continue;
            const TVisitsOrderEntity& order = m.VisitsOrder();
            // An order already here stays as it is: its state, its visit links
            // and its message row.
            const int here = Ftbvo.selectByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber);
            // Anything but 0 skips the order: a positive count means that it is stored, -1 that
            // the query failed and a second row might result.
            if (here != 0) {
                if (here > 0)
                    Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s已经抢过此订单=%s，不做处理！"),
                                       {s.DoctorIdNumber, order.visits_order_id});
                continue;
            }
            bool ok = false;
            {
                // The inner block ends the transaction object before the event is sent and the
                // result logged.
                TDbTransaction tx;
                ok = tx.Active() && Ftbvo.insertByObject(order) && WriteNewOrderMessage(order) && tx.Commit();
            }
            if (ok) {
                SendEvent(oeDirectedOrder);
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库成功！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
            } else {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
            }
            if (FStop)
                return;
        }
        // Asked after the first list on purpose: an order just stored there has state 5 and makes
        // the doctor busy, so the open offers are then left out.
        if (DoctorWorkingStatus()) {
            Logger()->Debug(QStringLiteral("当前医生正在忙碌中，不再获取抢单消息"));
            return;
        }
        if (!s.TakingOrdersAllowed()) {
            Logger()->DebugFmt(QStringLiteral("当前医生身份证号【%s】没有在线问诊的权限或者正在问诊中,不再获取抢单消息！"),
                               {s.DoctorIdNumber});
            return;
        }
        // Rows are only stored here. Queuing them and telling the window is left to
        // CheckPendingGrabOrders, which Recover calls next.
        for (const QJsonValue& element : data.value(QStringLiteral("grabOrderList")).toArray()) {
            TMQEntity m;
            if (!read(element, m))
                continue;
            const TVisitsOrderEntity& order = m.VisitsOrder();
            if (Ftbvo.selectByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber) > 0) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s已经抢过此订单=%s，不做处理！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
                continue;
            }
            // One transaction per order: a failure skips that order and leaves those committed
            // before it in place.
            TDbTransaction tx;
            if (!tx.Active() || !Ftmpvo.deleteByOrderIdAndIdNumber(order.visits_order_id, s.DoctorIdNumber)) {
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此原先入库的订单=%s删除失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
                continue;
            }
            if (Ftmpvo.insertByObject(order) && tx.Commit())
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库成功！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
            else
                Logger()->DebugFmt(QStringLiteral("当前医生身份证号=%s将此订单=%s入库失败！"),
                                   {s.DoctorIdNumber, order.visits_order_id});
        }
    } catch (const std::exception&) {
    }
}

// Goes through the offered rows of the doctor and asks the platform for the present state of each.
// Orders still in state 5 or 6 are queued for confirmation; those in another state are cleared
// away.
void TThreadReceiver::CheckPendingGrabOrders()
{
    const TReceiverSettings s = Settings();
    std::unique_ptr<TVisitsOrderList> rows = Ftmpvo.selectByOrderNoAndIdNumberToVOList(s.DoctorIdNumber);
    if (!rows)
        return;
    try {
        for (const auto& row : *rows) {
            if (FStop)
                return;
            QJsonObject body;
            body.insert(QStringLiteral("orderNo"), row->order_no);
            const QString reply = orderplatform::Post(s.Platform_server + QStringLiteral("/visitsOrder/detail"), Compact(body)).trimmed();
            // No reply, or a reply with another code, says nothing about the order, so its row
            // stays for the next recovery.
            if (reply.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(reply.toUtf8()).object();
            if (!CodeIsZero(o, false))
                continue;
            const QString status = orderplatform::JsonValue(o.value(QStringLiteral("data")), QStringLiteral("orderStatus"));
            if (status == QLatin1String("5") || status == QLatin1String("6")) {
                auto* m = new TMQEntity;
                m->VisitsOrder().Assign(row.get());
                // The request is made anew from the login and the order number, since the stored
                // row may hold an empty grab_msg.
                m->VisitsOrder().grab_msg = mqformat::GrabRequest(s.NowLoginUserID, row->order_no);
                // The queue takes over the pointer; m must not be used after this line, because
                // the consumer may already have freed it.
                FWaitRobberyOrderConfirmQueue.Push(m);
                if (FWaitRobberyOrderConfirmQueue.Size() == 1)
                    SendEvent(oeFirstGrabOrder);
            } else if (Fmsgs.updateByMsgOrderNo(row->order_no)) {
                // Deleted only after the message row was updated. If that update fails, the row
                // remains and the next recovery tries both again.
                Ftmpvo.deleteByOrderNoAndIdNumber(row->order_no, s.DoctorIdNumber);
            }
        }
    } catch (const std::exception& e) {
        Logger()->ErrorFmt(QStringLiteral("处理启动MQ消息线程检查未处理的订单时发生错误，异常信息=%s"), {ErrorText(e)});
    }
}
