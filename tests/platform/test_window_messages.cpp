#include "WindowMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace platform;

namespace {

struct Recorder {
    std::vector<WindowMessage> got;
    MessageHandler handler(qintptr answer = 0)
    {
        return [this, answer](const WindowMessage& m) {
            got.push_back(m);
            return answer;
        };
    }
};

// A window that, like the main window, waits for its worker thread while it
// is being destroyed.
class WindowWithWorker : public QObject {
public:
    explicit WindowWithWorker(Recorder& rec) : reg(this, rec.handler(7)) {}
    ~WindowWithWorker() override
    {
        reg.release();
        if (worker)
            joined = worker->wait(5000);
    }
    WindowRegistration reg;
    QThread* worker = nullptr;
    bool joined = false;
};

} // namespace

TEST(WindowMessages, PostIsQueuedAndCarriesItsParameters)
{
    Recorder rec;
    QObject window;
    WindowRegistration reg(&window, rec.handler());
    ASSERT_NE(reg.handle(), 0u);

    EXPECT_TRUE(postMessage(reg.handle(), USER_ONLINE_RUN_MODE, 0, 2));
    EXPECT_TRUE(rec.got.empty()) << "a posted message waits for the event loop";
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].msg, 2026u);
    EXPECT_EQ(rec.got[0].wParam, 0u);
    EXPECT_EQ(rec.got[0].lParam, 2);
}

TEST(WindowMessages, GoneWindowsRefuseAndHandlesAreNotReused)
{
    Recorder rec;
    WindowHandle first;
    {
        QObject window;
        first = registerWindow(&window, rec.handler());
        EXPECT_TRUE(isWindow(first));
        // Queued before the window goes: dropped with it.
        EXPECT_TRUE(postMessage(first, USER_NEW_MSG_WARN, 0, 1));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.got.empty());
    EXPECT_FALSE(isWindow(first));
    EXPECT_FALSE(postMessage(first, USER_NEW_MSG_WARN));
    EXPECT_FALSE(sendMessage(first, USER_NEW_MSG_WARN));
    EXPECT_FALSE(postMessage(0, USER_NEW_MSG_WARN));

    QObject other;
    WindowRegistration reg(&other, rec.handler());
    EXPECT_NE(reg.handle(), first);
    EXPECT_FALSE(postMessage(first, USER_NEW_MSG_WARN));

    // A message posted and then unregistered before delivery is dropped too.
    EXPECT_TRUE(postMessage(reg.handle(), USER_NEW_MSG_WARN));
    reg.release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.got.empty());
}

TEST(WindowMessages, SendOnTheWindowThreadRunsTheHandlerAtOnce)
{
    Recorder rec;
    QObject window;
    WindowRegistration reg(&window, rec.handler(42));
    qintptr result = 0;
    EXPECT_TRUE(sendMessage(reg.handle(), USER_ADD_DELETE_EXAMINATION_MSG, 1, 0, &result));
    EXPECT_EQ(result, 42);
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].wParam, 1u);
}

TEST(WindowMessages, SendFromAWorkerWaitsForTheWindowThread)
{
    Recorder rec;
    QObject window;
    WindowRegistration reg(&window, rec.handler(5));
    std::atomic<bool> ok{false};
    std::atomic<qintptr> result{0};
    const WindowHandle h = reg.handle();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        qintptr r = 0;
        ok = sendMessage(h, WM_ORDER_EVENT, 3, 0, &r);
        result = r;
    }));
    worker->start();
    QElapsedTimer t;
    t.start();
    while (!worker->isFinished() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_TRUE(ok);
    EXPECT_EQ(result, 5);
    ASSERT_EQ(rec.got.size(), 1u);
    EXPECT_EQ(rec.got[0].msg, 1025u);
    EXPECT_EQ(rec.got[0].wParam, 3u);
}

TEST(WindowMessages, SendToAWindowBeingDestroyedReturnsAtOnce)
{
    Recorder rec;
    auto* window = new WindowWithWorker(rec);
    const WindowHandle h = window->reg.handle();
    std::atomic<int> outcome{-1};
    std::atomic<bool> sending{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        sending = true;
        outcome = sendMessage(h, WM_ORDER_EVENT, 1, 0) ? 1 : 0;
    }));
    window->worker = worker.get();
    worker->start();
    while (!sending)
        QThread::msleep(1);
    QThread::msleep(30); // the worker is waiting inside the send now
    // The window thread never returns to its event loop: it destroys the
    // window, which waits for the worker.
    QElapsedTimer t;
    t.start();
    delete window;
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(rec.got.empty());
}

TEST(WindowMessages, AskedStopEndsAWaitingSend)
{
    Recorder rec;
    QObject window; // its thread (this one) is busy and never handles it
    WindowRegistration reg(&window, rec.handler());
    const WindowHandle h = reg.handle();

    // Sends from a worker while this thread is busy; `ask` asks the stop.
    auto sendAndStop = [h](const std::atomic<bool>* flag, const std::function<void(QThread*)>& ask) {
        std::atomic<int> outcome{-1};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            outcome = sendMessage(h, WM_ORDER_EVENT, 2, 0, nullptr, flag) ? 1 : 0;
        }));
        worker->start();
        QThread::msleep(30);
        ask(worker.get());
        EXPECT_TRUE(worker->wait(2000));
        return outcome.load();
    };
    // Through the thread's interruption flag, through the caller's own flag,
    // and with the flag set before the call.
    EXPECT_EQ(sendAndStop(nullptr, [](QThread* t) { t->requestInterruption(); }), 0);
    std::atomic<bool> stop{false};
    EXPECT_EQ(sendAndStop(&stop, [&](QThread*) { stop = true; }), 0);
    std::atomic<bool> already{true};
    EXPECT_EQ(sendAndStop(&already, [](QThread*) {}), 0);
    // The refused messages may still reach the window later; nobody waits.
    QCoreApplication::processEvents();
}

TEST(WindowMessages, FindWindowByCaption)
{
    Recorder rec;
    QObject login, main, untitled;
    login.setProperty("windowTitle", QStringLiteral("用户登录"));
    main.setProperty("windowTitle", QStringLiteral("Qirun云医疗 Ver 1.0.0.0"));
    WindowRegistration a(&login, rec.handler()), b(&main, rec.handler()), c(&untitled, rec.handler());
    EXPECT_EQ(findWindow(QStringLiteral("用户登录")), a.handle());
    EXPECT_EQ(findWindow(QStringLiteral("Qirun云医疗 Ver 1.0.0.0")), b.handle());
    EXPECT_EQ(findWindow(QStringLiteral("Qirun云医疗 Ver 1.0.0.1")), 0u);
    EXPECT_EQ(findWindow(QString()), 0u);
}
