// A small program that the platform tests start as a service or a child.
//   serve            run until SIGTERM, then exit 0
//   ignore-term      run until killed
//   flood <bytes>    write that many bytes to standard output (and a line to
//                    standard error), then exit 0
//   exit <code>      exit with that code at once
//   instance <identity>
//                    the first start shows a "用户登录" window and waits (up
//                    to 10 s) for message 2028 with LParam 1, printing
//                    "restored"; a later start posts that message to the
//                    first one and prints "handed"
//   lock <name>      hold the named lock: prints "locked" and runs until
//                    killed, or prints "busy" and exits 1
//   killself         end every process of this program's name, itself too;
//                    prints "survived" when it is still there afterwards
//   listen <socket> <ms> [<ms2>]
//                    after ms milliseconds listen on the local socket, after
//                    ms2 more greet every connection ("hello"), until
//                    SIGTERM (exit 0)
#include "SingleInstance.h"
#include "commfun.h"

#include <QCoreApplication>
#include <QTimer>

#include <QFileInfo>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t g_stop = 0;
void onTerm(int) { g_stop = 1; }
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "serve";
    if (std::strcmp(mode, "serve") == 0) {
        std::signal(SIGTERM, onTerm);
        while (!g_stop)
            pause();
        return 0;
    }
    if (std::strcmp(mode, "ignore-term") == 0) {
        std::signal(SIGTERM, SIG_IGN);
        for (;;)
            pause();
    }
    if (std::strcmp(mode, "flood") == 0) {
        long long left = argc > 2 ? std::atoll(argv[2]) : 0;
        static char block[65536];
        std::memset(block, 'x', sizeof block);
        std::fputs("to stderr\n", stderr);
        while (left > 0) {
            const size_t n = left < (long long)sizeof block ? size_t(left) : sizeof block;
            const ssize_t w = write(1, block, n);
            if (w <= 0)
                return 1;
            left -= w;
        }
        return 0;
    }
    if (std::strcmp(mode, "killself") == 0) {
        KillProcessByName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() + QStringLiteral(".exe"));
        std::puts("survived");
        return 0;
    }
    if (std::strcmp(mode, "instance") == 0 && argc > 2) {
        QCoreApplication app(argc, argv);
        platform::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        if (!instance.acquire()) {
            const platform::WindowHandle h = instance.findWindow(QStringLiteral("用户登录"));
            const bool ok = h && instance.postMessage(h, platform::USER_ACTIVE_LOGIN_FROM, 0, 1);
            std::printf("%s\n", ok ? "handed" : "not handed");
            return ok ? 0 : 1;
        }
        QObject login;
        login.setProperty("windowTitle", QStringLiteral("用户登录"));
        platform::WindowRegistration reg(&login, [](const platform::WindowMessage& m) -> qintptr {
            if (m.msg == platform::USER_ACTIVE_LOGIN_FROM && m.lParam == 1) {
                std::printf("restored\n");
                QCoreApplication::exit(0);
            }
            return 0;
        });
        std::printf("first\n");
        std::fflush(stdout);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
        return app.exec();
    }
    if (std::strcmp(mode, "lock") == 0 && argc > 2) {
        platform::ProcessLock lock(QString::fromLocal8Bit(argv[2]));
        if (!lock.tryLock()) {
            std::printf("busy\n");
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (std::strcmp(mode, "listen") == 0 && argc > 3) {
        std::signal(SIGTERM, onTerm);
        usleep(useconds_t(std::atoi(argv[3])) * 1000);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, argv[2], sizeof a.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 5) != 0)
            return 1;
        // Listening, not yet serving: connections wait in the backlog.
        usleep(useconds_t(argc > 4 ? std::atoi(argv[4]) : 0) * 1000);
        while (!g_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                const int c = accept(fd, nullptr, nullptr);
                if (c >= 0) {
                    (void)!send(c, "hello\n", 6, MSG_NOSIGNAL);
                    close(c);
                }
            }
        }
        unlink(argv[2]);
        return 0;
    }
    if (std::strcmp(mode, "exit") == 0)
        return argc > 2 ? std::atoi(argv[2]) : 0;
    return 2;
}
