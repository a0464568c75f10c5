// The server identifier of Config.ini: written back under the lock shared
// with the sync service, never while that lock is held elsewhere, and always
// by replacing the whole file.
#include "uGlobalVar.h"
#include "uIniFile.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ServerIdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        path = tmp.filePath(QStringLiteral("Config.ini"));
    }
    void put(const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray content() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir tmp;
    QString path;
};

TEST_F(ServerIdTest, WhileAnotherProgramHoldsTheLockTheFileIsNotWritten)
{
    const QByteArray before("[ConnSet]\nServer=127.0.0.1\n[SyncSvc]\nDBServerId=\n");
    put(before);
    QLockFile other(path + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));

    const QString id = EnsureDBServerId(path, 50);
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(content(), before);

    // The other program writes its identifier while this one waits: that one
    // is taken, and still nothing is written.
    const QByteArray theirs("[ConnSet]\nServer=127.0.0.1\n[SyncSvc]\nDBServerId=0123456789ABCDEF0123456789ABCDEF\n");
    std::thread writer([&] {
        QThread::msleep(50);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(theirs);
    });
    EXPECT_EQ(EnsureDBServerId(path, 400), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    writer.join();
    EXPECT_EQ(content(), theirs);

    // Once the lock is free the identifier is written and kept.
    other.unlock();
    put(before);
    const QString written = EnsureDBServerId(path, 50);
    EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId"), {}), written);
    EXPECT_EQ(EnsureDBServerId(path, 50), written);
}

// A reader (the sync service starting) never sees half a Config.ini while the
// identifier is written back: the new file replaces the old one at once.
TEST_F(ServerIdTest, AConcurrentReaderSeesTheWholeOldOrTheWholeNewFile)
{
    QByteArray big("[ConnSet]\nServer=127.0.0.1\nPort=3306\n");
    for (int i = 0; i < 40000; ++i)
        big += "; comment line " + QByteArray::number(i) + " kept by every write\n";
    big += "[SyncSvc]\nDBServerId=\n[Tail]\nEnd=yes\n";
    put(big);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const TIniFile ini(path);
            ++reads;
            if (ini.ReadString(QStringLiteral("Tail"), QStringLiteral("End"), {}) != QStringLiteral("yes")
                || ini.ReadString(QStringLiteral("ConnSet"), QStringLiteral("Port"), {}) != QStringLiteral("3306"))
                ++torn;
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(EnsureDBServerId(path, 1000).size(), 32);
        ASSERT_TRUE(TIniFile(path).WriteString(QStringLiteral("SyncSvc"), QStringLiteral("DBServerId"), QString()));
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

} // namespace
