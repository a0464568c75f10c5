// A small program that the platform tests start as a service or a child.
//   serve            run until SIGTERM, then exit 0
//   ignore-term      run until killed
//   flood <bytes>    write that many bytes to standard output (and a line to
//                    standard error), then exit 0
//   exit <code>      exit with that code at once
//   killself         end every process of this program's name, itself too;
//                    prints "survived" when it is still there afterwards
#include "commfun.h"

#include <QFileInfo>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (std::strcmp(mode, "exit") == 0)
        return argc > 2 ? std::atoi(argv[2]) : 0;
    return 2;
}
