#include "Processes.h"
#include "SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;

TEST(Processes, KillAndFindByNameEndOnlyTheNamedChild)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Killing goes by name across the machine, so the process id in the name keeps runs side by
    // side from ending each other's children. The name is also long: Linux keeps only 15
    // characters as a process's short name, and clinicVictim12345 has 17.
    const QString name = QStringLiteral("clinicVictim%1").arg(::getpid());
    const QString path = dir.filePath(name);
    // The copy gives the program its own name; QFile::copy carries the execute permission along.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTPROG), path));

    QProcess a, b;
    a.start(path, {QStringLiteral("serve")});
    b.start(path, {QStringLiteral("serve")});
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());

    // Found by its exact name, with or without ".exe"; letter case counts.
    EXPECT_EQ(findProcessID(name), std::min(a.processId(), b.processId()));
    // Two processes match, and the smaller process id is the answer.
    EXPECT_EQ(findProcessID(name + QStringLiteral(".exe")), std::min(a.processId(), b.processId()));
    EXPECT_EQ(findProcessID(name.toUpper()), 0);
    // The beginning of a name is not a match.
    EXPECT_EQ(findProcessID(QStringLiteral("clinicVictim")), 0);

    // Killed whatever the letter case, both of them, and nobody else.
    EXPECT_TRUE(killProcessByName(name.toUpper() + QStringLiteral(".EXE")));
    // Waiting also collects the dead child. Until then it stays in the process table as a zombie,
    // so this comes before the search that must find nothing.
    EXPECT_TRUE(a.waitForFinished(5000));
    EXPECT_TRUE(b.waitForFinished(5000));
    // QProcess reports an end by signal as a crash.
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(findProcessID(name), 0);
    EXPECT_FALSE(killProcessByName(name));
    EXPECT_TRUE(processAlive(QCoreApplication::applicationPid()));
}

TEST(Processes, CaptureOfALargeOutputFinishes)
{
    // Far more than a pipe holds: the child would block for good if its output were read only
    // after it had ended.
    const qint64 size = 10 * 1024 * 1024;
    QElapsedTimer t;
    t.start();
    const CaptureResult r = runAndCapture(QStringLiteral(TESTPROG), {QStringLiteral("flood"), QString::number(size)});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // Standard error lands in the same output. "to stderr\n" is 10 bytes, and sizeof counts the
    // closing NUL too, hence the - 1.
    EXPECT_EQ(r.output.size(), size + qint64(sizeof("to stderr\n") - 1));
    EXPECT_TRUE(r.output.contains("to stderr\n"));
    EXPECT_LT(t.elapsed(), 30000);

    const CaptureResult quiet = runAndCapture(QStringLiteral(TESTPROG), {QStringLiteral("exit"), QStringLiteral("3")});
    // A nonzero exit code is still a finished run; callers must look at both.
    EXPECT_TRUE(quiet.finished);
    EXPECT_EQ(quiet.exitCode, 3);
    EXPECT_TRUE(quiet.output.isEmpty());

    // Arguments are passed as they are, never through a shell.
    const CaptureResult literal = runAndCapture(QStringLiteral("/bin/echo"), {QStringLiteral("$HOME;`id`")});
    EXPECT_EQ(literal.output, QByteArray("$HOME;`id`\n"));

    const CaptureResult missing = runAndCapture(QStringLiteral("/no/such/program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(Processes, RunAndWaitKeepsTheEventLoopRunning)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QTemporaryDir dir;
    const QString sleeper = dir.filePath(QStringLiteral("sleep.sh"));
    {
        // The inner block closes the file before it is run: the text is flushed, and Linux refuses
        // to execute a file that is still open for writing.
        QFile f(sleeper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nsleep 0.4\nexit 4\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    int code = -1;
    QElapsedTimer t;
    t.start();
    // Named as the programs name it: the ".exe" falls away when only the
    // bare file exists.
    EXPECT_TRUE(runAndWait(sleeper + QStringLiteral(".exe"), {}, &code));
    // The script sleeps 400 ms; the lower limit allows for inexact clocks. In that time the 20 ms
    // timer could fire about 20 times, and two are enough to show that events ran.
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_EQ(code, 4);
    EXPECT_GE(ticks, 2) << "events were processed while waiting";

    QString error;
    // The exit code pointer may be null, and a program that is not there gives false with a
    // reason.
    EXPECT_FALSE(runAndWait(dir.filePath(QStringLiteral("missing.exe")), {}, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Processes, RequestedTerminationEndsTheWait)
{
    // The timer fires only if the wait runs the event loop, so the test rests on that too. The
    // child would sleep 3 seconds; a return within 2 shows that the request cut the wait short,
    // and the result is still true.
    QTimer::singleShot(100, [] { requestTermination(); });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(runAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("3")}));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(terminationRequested());
    // The request stays set until it is withdrawn, and would otherwise reach later tests.
    requestTermination(false);
}

TEST(SystemInfo, NameAndAddresses)
{
    EXPECT_FALSE(computerName().isEmpty());
    // A machine without a network gives an empty list, which passes.
    for (const QString& ip : localIPv4Addresses()) {
        QHostAddress a(ip);
        EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol) << ip.toStdString();
        EXPECT_FALSE(a.isLoopback());
    }
}

TEST(SystemInfo, FolderHelpers)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("update"));
    // Builds the same tree anew after each clearing: a file with an extension, one without, a
    // hidden one, and two in sub-folders, so a pattern such as *.* would miss some.
    auto make = [&] {
        QDir().mkpath(root + QStringLiteral("/sub/deeper"));
        for (const char* f : {"/a.txt", "/noext", "/.hidden", "/sub/b.dll", "/sub/deeper/c"}) {
            QFile file(root + QLatin1String(f));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    };
    make();
    // Files only: sub-folders stay.
    EXPECT_TRUE(clearDirectory(root, false, false));
    // Hidden entries are listed as well, or a forgotten ".hidden" would go unnoticed.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"sub"});
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/sub/b.dll")));
    // The second argument takes the sub-folders too; the folder itself stays, only emptied.
    EXPECT_TRUE(clearDirectory(root, true, false));
    EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(clearDirectory(dir.filePath(QStringLiteral("missing")), true, false));

    // To the trash: the items leave the folder for the user's trash.
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // The user's trash lies under this folder, so the test's files go to a trash inside the
    // temporary folder and not to the real one.
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    make();
    EXPECT_TRUE(clearDirectory(root, true, true));
    EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Trash/files/a.txt")));
    // A null value means the variable was not set at all, which differs from being set to nothing,
    // so it is removed again instead of being set empty.
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);

    make();
    const QString copy = dir.filePath(QStringLiteral("copy"));
    EXPECT_TRUE(copyPath(root, copy));
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral("/sub/deeper/c")));
    // A folder copied into itself would keep finding its own copy, so this is refused.
    EXPECT_FALSE(copyPath(root, root + QStringLiteral("/sub")));
    // A file over an existing one, and into an existing folder.
    QFile newer(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
    newer.write("newer");
    newer.close();
    EXPECT_TRUE(copyPath(newer.fileName(), copy + QStringLiteral("/a.txt")));
    EXPECT_TRUE(copyPath(newer.fileName(), copy + QStringLiteral("/sub")));
    for (const QString& f : {copy + QStringLiteral("/a.txt"), copy + QStringLiteral("/sub/a.txt")}) {
        QFile g(f);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), QByteArray("newer"));
    }

    // Unlike clearDirectory this removes the folder itself, so a second call has nothing to delete
    // and returns false.
    EXPECT_TRUE(deleteDirectory(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(deleteDirectory(root));
}

TEST(Processes, CaptureWithGivenInputAndEnvironment)
{
    // Input and output of several megabytes at once: the input is written
    // while the output is read, so neither fills its pipe and stalls.
    QByteArray big(6 * 1024 * 1024, 'a');
    // A digit at the head of each 4096-byte block, 0 to 9 in turn, makes a lost or swapped block
    // show in the comparison.
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char('0' + (i / 4096) % 10);
    CaptureInput in;
    in.bytes = big;
    const CaptureResult echoed = runAndCapture(QStringLiteral("/bin/cat"), {}, in);
    EXPECT_TRUE(echoed.finished);
    EXPECT_EQ(echoed.exitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
    EXPECT_TRUE(echoed.output == big);

    // No bytes: the child reads an input that ends at once, never the caller's.
    const CaptureResult none = runAndCapture(QStringLiteral("/bin/cat"), {}, CaptureInput{});
    EXPECT_TRUE(none.finished);
    EXPECT_TRUE(none.output.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("input.sql")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 1;\n");
    f.close();
    // One set of input, folder and environment serves the next three runs; env and pwd simply do
    // not read the input.
    CaptureInput fromFile;
    fromFile.file = f.fileName();
    fromFile.workDir = dir.path();
    fromFile.environment = {QStringLiteral("ONLY=this")};
    EXPECT_EQ(runAndCapture(QStringLiteral("/bin/cat"), {}, fromFile).output, QByteArray("select 1;\n"));
    // The given environment is the whole of it; the working folder is set.
    EXPECT_EQ(runAndCapture(QStringLiteral("/usr/bin/env"), {}, fromFile).output, QByteArray("ONLY=this\n"));
    // The child reports its folder with links resolved, so the expected path is resolved too; the
    // temporary folder may be reached through a link.
    EXPECT_EQ(runAndCapture(QStringLiteral("/bin/pwd"), {}, fromFile).output,
              QDir(dir.path()).canonicalPath().toLocal8Bit() + '\n');
}

TEST(Processes, PortInUseByAListenerOnAnyAddress)
{
    struct Case {
        const char* what;
        QHostAddress address;
    };
    const Case cases[] = {
        {"IPv4 loopback", QHostAddress(QHostAddress::LocalHost)},
        {"IPv4 any", QHostAddress(QHostAddress::AnyIPv4)},
        {"IPv6 loopback", QHostAddress(QHostAddress::LocalHostIPv6)},
    };
    for (const Case& c : cases) {
        QTcpServer server;
        // Port 0 lets the system pick a free port. Only the IPv6 case may fail to listen; for IPv4
        // a failure counts against the test.
        if (!server.listen(c.address, 0)) {
            EXPECT_NE(c.address.protocol(), QAbstractSocket::IPv4Protocol) << c.what;
            continue; // a machine without IPv6
        }
        const quint16 port = server.serverPort();
        EXPECT_TRUE(isPortInUse(port)) << c.what;
        server.close();
        // Nobody connected, so the port is free again as soon as the listener closes.
        EXPECT_FALSE(isPortInUse(port)) << c.what;
    }
}

TEST(Processes, DelayProcessesEvents)
{
    bool fired = false;
    QTimer::singleShot(20, [&fired] { fired = true; });
    QElapsedTimer t;
    t.start();
    delay(150);
    EXPECT_TRUE(fired);
    // Slightly under the 150 asked for, to allow for timer rounding.
    EXPECT_GE(t.elapsed(), 140);
}
