/*
 * Checks that a later start of a program finds the first one, hands it a message and ends, and
 * that a named lock is held by one owner at a time. Some tests run the test program as separate
 * processes and follow them by their output and exit codes; the filter test keeps both instances
 * in this process and moves the later one's requests to a worker thread. The first instance must
 * have reported itself before the second is started, or their roles could swap.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace platform;

namespace {

// The random part, 32 hexadecimal digits, keeps test runs going on side by side from meeting in
// the same lock or socket.
QString uniqueName(const char* what)
{
    return QStringLiteral("clinic-test-%1-%2").arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128));
}

bool waitForLine(QProcess& p, const QByteArray& line, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    // Output may arrive in pieces, such as "fir" and then "st", so it is collected before
    // searching. What is read here is gone for a later readAllStandardOutput.
    QByteArray seen;
    while (t.elapsed() < ms) {
        p.waitForReadyRead(50);
        seen += p.readAllStandardOutput();
        if (seen.contains(line))
            return true;
        // Checked after reading, so the last words of a process that has just ended still count.
        if (p.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Runs the later start's requests on a worker so that this (first)
// process's event loop can answer them.
template <typename F>
auto fromWorker(F f)
{
    // The result type must have a default value, since the worker fills it in later.
    decltype(f()) result{};
    std::unique_ptr<QThread> t(QThread::create([&] { result = f(); }));
    t->start();
    while (!t->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joins the worker before its result is read and the thread object is destroyed.
    t->wait();
    return result;
}

} // namespace

TEST(SingleInstance, TheSecondStartHandsItsMessageToTheFirstAndEnds)
{
    const QString identity = uniqueName("program");
    QProcess first;
    first.start(QStringLiteral(TESTPROG), {QStringLiteral("instance"), identity});
    ASSERT_TRUE(waitForLine(first, "first"));

    QProcess second;
    second.start(QStringLiteral(TESTPROG), {QStringLiteral("instance"), identity});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("handed"));

    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << "the first instance got 2028 with LParam 1";
    EXPECT_TRUE(first.readAllStandardOutput().contains("restored"));

    // With the first gone, the next start is the first again.
    SingleInstance again(identity);
    EXPECT_TRUE(again.acquire());
}

TEST(SingleInstance, OnlyRestoreMessagesAreAcceptedFromALaterStart)
{
    const QString identity = uniqueName("filter");
    SingleInstance first(identity);
    ASSERT_TRUE(first.acquire());
    std::vector<WindowMessage> got;
    // A plain object is enough as a window, because the search goes by its windowTitle property.
    QObject main;
    main.setProperty("windowTitle", QStringLiteral("Qirun云医疗 Ver 1.0.0.0"));
    WindowRegistration reg(&main, [&](const WindowMessage& m) -> qintptr {
        got.push_back(m);
        return 0;
    });

    SingleInstance later(identity);
    EXPECT_FALSE(later.acquire());
    const WindowHandle h = fromWorker([&] { return later.findWindow(QStringLiteral("Qirun云医疗 Ver 1.0.0.0")); });
    EXPECT_EQ(h, reg.handle());
    // The whole caption must match; another version number finds nothing.
    EXPECT_EQ(fromWorker([&] { return later.findWindow(QStringLiteral("Qirun云医疗 Ver 9.9.9.9")); }), 0u);
    EXPECT_FALSE(fromWorker([&] { return later.postMessage(h, USER_ONLINE_RUN_MODE, 0, 2); }));
    EXPECT_TRUE(fromWorker([&] { return later.postMessage(h, USER_ACTIVE_MAIN_FROM, 0, 1); }));
    QCoreApplication::processEvents();
    // Exactly one message also proves that the refused one never reached the handler.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, 2027u);
    EXPECT_EQ(got[0].lParam, 1);

    // A program that starts itself again releases first: the new process
    // becomes the first at once.
    first.release();
    EXPECT_TRUE(later.acquire());
    EXPECT_FALSE(first.acquire());
}

TEST(ProcessLock, HeldByOneProcessUntilItEnds)
{
    // The slash and the blank belong to the name; the lock must cope with characters that do not
    // fit a plain file name.
    const QString name = QStringLiteral("Global/Services_Application_Mutex ") + uniqueName("mutex");
    QProcess holder;
    holder.start(QStringLiteral(TESTPROG), {QStringLiteral("lock"), name});
    ASSERT_TRUE(waitForLine(holder, "locked"));

    ProcessLock mine(name);
    EXPECT_FALSE(mine.tryLock());
    QProcess other;
    other.start(QStringLiteral(TESTPROG), {QStringLiteral("lock"), name});
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_EQ(other.exitCode(), 1);

    // The holder ends without unlocking: the lock is free again.
    holder.kill();
    // The lock is freed by the end of the process, so that end must be awaited before trying
    // again.
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_TRUE(mine.tryLock());
    ProcessLock second(name);
    EXPECT_FALSE(second.tryLock()) << "also within one process";
    mine.unlock();
    EXPECT_TRUE(second.tryLock());
}

TEST(SingleInstance, ALongTemporaryFolderStillLetsTheSecondStartReachTheFirst)
{
    // Beneath a folder this deep the plain socket name would pass the
    // 107-byte limit of a local socket's path.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString deep = base.path() + QStringLiteral("/a-temporary-folder-with-a-long-name-given-by-a-test-runner");
    ASSERT_TRUE(QDir().mkpath(deep));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runtime folder is removed so that TMPDIR decides the place. Both starts get the same
    // environment, or they would look for each other in different folders.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), deep);

    // This identity has 24 + 32 = 56 characters and the deep folder adds 59 to the base path: 115
    // together, already more than 107.
    const QString identity = uniqueName("long-folder");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(TESTPROG), {QStringLiteral("instance"), identity});
    ASSERT_TRUE(waitForLine(first, "first"));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TESTPROG), {QStringLiteral("instance"), identity});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_TRUE(second.readAllStandardOutput().contains("handed"));
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(first.readAllStandardOutput().contains("restored"));
}
