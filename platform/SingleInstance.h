#pragma once
// One running instance per user: the first process of a program holds a
// lock and answers later starts on a local socket; a later start asks it to
// find its windows and posts them a message (to restore them), then ends.
// Plus named locks between processes, held for a process's life.
#include "WindowMessages.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

// The folder of this user's locks and sockets: $XDG_RUNTIME_DIR, else a
// folder of the user's own in the temporary folder (created owner-only).
QString runtimeDir();

// A lock named across the processes of one user. Taken by tryLock, given
// back by unlock, by destruction and when the holding process ends. Its file
// is owner-only in this user's owner-only folder: no other account can take
// or block it.
class ProcessLock {
public:
    explicit ProcessLock(const QString& name);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // False when another holder (this process or another) has it.
    bool tryLock();
    void unlock();
    bool isLocked() const;

    // The lock's file.
    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `identity` names the program (and what makes two starts "the same").
    explicit SingleInstance(const QString& identity, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it now holds the lock and answers
    // later starts from its event loop. False when another process has it.
    bool acquire();
    // Gives up the lock and the socket, as a program does right before it
    // starts itself again.
    void release();
    bool isFirst() const { return m_first; }

    // Messages that a later start may post to this process's windows;
    // by default the two restore messages.
    void setAllowedMessages(const QList<unsigned>& messages) { m_allowed = messages; }

    // In a later start: the first process's window with that caption
    // (0 when it has none or does not answer in time) ...
    WindowHandle findWindow(const QString& caption, int timeoutMs = 3000);
    // ... and a message posted to it; true when the first process queued it.
    bool postMessage(WindowHandle handle, unsigned msg, quintptr wParam, qintptr lParam, int timeoutMs = 3000);

private:
    QByteArray ask(const QByteArray& request, int timeoutMs);
    void onConnection();

    QString m_key;
    std::unique_ptr<ProcessLock> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_first = false;
    QList<unsigned> m_allowed{USER_ACTIVE_MAIN_FROM, USER_ACTIVE_LOGIN_FROM};
};

} // namespace platform
