/*
 * Delivers numbered messages to registered QObjects through Qt's event queue. A mutex-guarded
 * registry maps each handle to its window, handler and waiting sends. Posting and sending from
 * another thread queue a lambda on the window's thread, which looks the handler up again by handle
 * at delivery, so an ended registration takes no more messages. A sender blocks on its own
 * PendingSend until the handler has run, the window is unregistered or a stop is asked. Handlers
 * are run with the registry lock released, since they may call back into these functions.
 */
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// One send waiting for its answer.
struct PendingSend {
    // Guards the three fields below, which the sending thread and the window's thread both touch.
    // At most one of done and gone becomes true.
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;   // the handler ran
    bool gone = false;   // the window went away first
    qintptr result = 0;

    // The first outcome wins: when the sender has already given up and set gone, a handler result
    // that arrives later is dropped.
    void finish(bool handled, qintptr value)
    {
        {
            std::lock_guard<std::mutex> l(lock);
            if (done || gone)
                return;
            done = handled;
            gone = !handled;
            result = value;
        }
        cv.notify_all();
    }
};

struct Entry {
    QObject* window = nullptr;
    MessageHandler handler;
    QMetaObject::Connection destroyedConnection;
    // Weak, because the waiting sender and the queued lambda own the send; an expired entry means
    // both are finished with it.
    std::vector<std::weak_ptr<PendingSend>> pending;
};

struct Registry {
    std::mutex lock;
    QHash<WindowHandle, std::shared_ptr<Entry>> windows;
    // Counted up before use, so the first handle is 1 and 0 stays free to mean "no window".
    WindowHandle lastHandle = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The handler of a registered window, empty when the handle is gone.
MessageHandler handlerOf(WindowHandle handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    // The handler is returned as a copy, so it can run after the lock is released and even if the
    // entry is removed meanwhile.
    auto it = r.windows.constFind(handle);
    return it == r.windows.constEnd() ? MessageHandler() : (*it)->handler;
}

bool stopAsked(const std::atomic<bool>* stop)
{
    if (stop && stop->load())
        return true;
    if (QThread* t = QThread::currentThread(); t && t->isInterruptionRequested())
        return true;
    return QCoreApplication::closingDown();
}

} // namespace

WindowHandle registerWindow(QObject* window, MessageHandler handler)
{
    if (!window || !handler)
        return 0;
    Registry& r = registry();
    auto entry = std::make_shared<Entry>();
    entry->window = window;
    entry->handler = std::move(handler);
    WindowHandle handle;
    {
        std::lock_guard<std::mutex> l(r.lock);
        handle = ++r.lastHandle;
        r.windows.insert(handle, entry);
    }
    // Direct connection: runs inside the object's destructor, on its thread,
    // before Qt drops the events still queued for it.
    entry->destroyedConnection = QObject::connect(window, &QObject::destroyed, [handle]() {
        unregisterWindow(handle);
    });
    return handle;
}

void unregisterWindow(WindowHandle handle)
{
    // Taken out under the lock but finished and destroyed after it. The mutex is not recursive, so
    // anything the handler's captures do on destruction must not meet it locked.
    std::shared_ptr<Entry> entry;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> l(r.lock);
        entry = r.windows.take(handle);
    }
    if (!entry)
        return;
    QObject::disconnect(entry->destroyedConnection);
    for (auto& w : entry->pending)
        if (auto p = w.lock())
            p->finish(false, 0);
}

bool isWindow(WindowHandle handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    return r.windows.contains(handle);
}

WindowHandle findWindow(const QString& caption)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    WindowHandle found = 0;
    // QHash has no useful order, so every entry is looked at; handles only count up, which makes
    // the smallest match the earliest.
    for (auto it = r.windows.constBegin(); it != r.windows.constEnd(); ++it) {
        const QVariant title = (*it)->window->property("windowTitle");
        // The earliest registered of several windows with the same caption.
        if (title.isValid() && title.toString() == caption && (found == 0 || it.key() < found))
            found = it.key();
    }
    return found;
}

bool postMessage(WindowHandle handle, unsigned msg, quintptr wParam, qintptr lParam)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    auto it = r.windows.constFind(handle);
    if (it == r.windows.constEnd())
        return false;
    const WindowMessage m{msg, wParam, lParam};
    // Posted while the registry is locked: the window cannot be destroyed in
    // between, and its destructor drops the event if it is not delivered.
    return QMetaObject::invokeMethod((*it)->window, [handle, m]() {
        if (MessageHandler h = handlerOf(handle))
            h(m);
    }, Qt::QueuedConnection);
}

bool sendMessage(WindowHandle handle, unsigned msg, quintptr wParam, qintptr lParam,
                 qintptr* result, const std::atomic<bool>* stop)
{
    const WindowMessage m{msg, wParam, lParam};
    auto pending = std::make_shared<PendingSend>();
    {
        Registry& r = registry();
        std::unique_lock<std::mutex> l(r.lock);
        auto it = r.windows.constFind(handle);
        if (it == r.windows.constEnd())
            return false;
        Entry& e = **it;
        // On the window's own thread a queued call could not be delivered while this function
        // waits, so the handler is called directly. The stop flag is not consulted on this path.
        if (e.window->thread() == QThread::currentThread()) {
            MessageHandler h = e.handler;
            // Run outside the lock: the handler may post, send or close.
            l.unlock();
            const qintptr value = h(m);
            if (result)
                *result = value;
            return true;
        }
        if (stopAsked(stop))
            return false;
        // Drop the bookkeeping of sends that have finished.
        std::erase_if(e.pending, [](const std::weak_ptr<PendingSend>& w) { return w.expired(); });
        // Added under the same lock as the lookup: unregisterWindow either finds this send in the
        // list and wakes it, or has already removed the handle and the lookup failed.
        e.pending.push_back(pending);
        const bool queued = QMetaObject::invokeMethod(e.window, [handle, m, pending]() {
            MessageHandler h = handlerOf(handle);
            if (!h) {
                pending->finish(false, 0);
                return;
            }
            pending->finish(true, h(m));
        }, Qt::QueuedConnection);
        if (!queued)
            return false;
    }

    std::unique_lock<std::mutex> l(pending->lock);
    while (!pending->done && !pending->gone) {
        if (stopAsked(stop)) {
            pending->gone = true; // a late delivery no longer counts
            return false;
        }
        // Nothing signals the condition variable when a stop is asked, so the wait ends every 10
        // ms to check again. wait_for releases the lock meanwhile, which lets finish() get in.
        pending->cv.wait_for(l, std::chrono::milliseconds(10));
    }
    if (pending->done && result)
        *result = pending->result;
    return pending->done;
}

WindowRegistration::WindowRegistration(QObject* window, MessageHandler handler)
    : m_handle(registerWindow(window, std::move(handler)))
{
}

WindowRegistration::~WindowRegistration()
{
    release();
}

void WindowRegistration::reset(QObject* window, MessageHandler handler)
{
    // The old handle ends before the new one exists. If the new window or handler is empty,
    // m_handle becomes 0 and nothing stays registered.
    release();
    m_handle = registerWindow(window, std::move(handler));
}

void WindowRegistration::release()
{
    if (m_handle)
        unregisterWindow(m_handle);
    m_handle = 0;
}

} // namespace platform
