#pragma once
// Numbered messages between the windows of one process. A window registers
// itself and gets a handle; other code (any thread) posts a message to the
// handle (queued, returns at once) or sends it (returns the handler's result
// once the window has handled it). Handles are never reused, so a message to
// a window that is gone is refused instead of reaching another window.
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

namespace platform {

using WindowHandle = quintptr;

// Message numbers shared by the programs.
enum : unsigned {
    WM_CLOSE = 0x0010,
    WM_USER = 0x0400,
    WM_APP = 0x8000,

    // Order events from the broker receiver to the main window (event code
    // in the first parameter).
    WM_ORDER_EVENT = WM_USER + 1,
    // A log line for the log-viewer window.
    WM_LOG_SHOW = WM_USER + 999, // 2023

    USER_NEW_MSG_WARN = 2025,
    USER_ONLINE_RUN_MODE = 2026,
    USER_ACTIVE_MAIN_FROM = 2027,
    USER_ACTIVE_LOGIN_FROM = 2028,
    USER_MSG_WND_ACCEPT_ORDER = 2029,
    USER_ADD_DELETE_EXAMINATION_MSG = 2030,

    USER_BROWSER_CREATED = WM_APP + 0x100, // $8100
    USER_RESET_CAN_CLOSE = WM_APP + 0x101, // $8101
};

struct WindowMessage {
    unsigned msg = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

// Runs on the window's own thread; the result is what a send returns.
using MessageHandler = std::function<qintptr(const WindowMessage&)>;

// Registers `window` (which lives on its own thread) and returns its new
// handle. The registration ends with unregisterWindow or when the object is
// destroyed. A window that waits for other threads while it is being
// destroyed unregisters first, so that their sends return instead of
// waiting for it.
WindowHandle registerWindow(QObject* window, MessageHandler handler);
void unregisterWindow(WindowHandle handle);
bool isWindow(WindowHandle handle);

// The registered window whose object has the property "windowTitle" equal
// to `caption` (top-level windows carry it); 0 when none. Called on the
// windows' thread, since it reads their properties.
WindowHandle findWindow(const QString& caption);

// Queues the message for the window; false when the handle is not a window.
// A message still queued when the window goes is dropped.
bool postMessage(WindowHandle handle, unsigned msg, quintptr wParam = 0, qintptr lParam = 0);

// Delivers the message and waits for the handler's result. On the window's
// own thread the handler runs at once. From another thread the call waits;
// it returns false without a result when the window is not registered, when
// it goes away before handling the message, or when a stop is asked: the
// calling QThread's interruption was requested, or `stop` (when given) was
// set. Stopping is checked every few milliseconds while waiting.
bool sendMessage(WindowHandle handle, unsigned msg, quintptr wParam = 0, qintptr lParam = 0,
                 qintptr* result = nullptr, const std::atomic<bool>* stop = nullptr);

// Keeps a window registered for its life: registers in the constructor (or
// with reset) and unregisters in release and in the destructor.
class WindowRegistration {
public:
    WindowRegistration() = default;
    WindowRegistration(QObject* window, MessageHandler handler);
    ~WindowRegistration();
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    void reset(QObject* window, MessageHandler handler);
    void release();
    WindowHandle handle() const { return m_handle; }

private:
    WindowHandle m_handle = 0;
};

} // namespace platform
