// The browser's media policy and the end of the program.
#include "Processes.h"
#include "uAppControl.h"
#include "uBrowserRuntime.h"

#include <QUrl>
#include <gtest/gtest.h>

TEST(BrowserMedia, OnlyTheConsultationOriginCaptures)
{
    struct Case {
        const char* consultation; // configured page address, "" for none
        const char* origin;       // the asking page's origin
        bool allowed;
    };
    const Case cases[] = {
        {"https://visit.clinic.test/room/index.html?x=1", "https://visit.clinic.test", true},
        {"https://visit.clinic.test/room/", "https://VISIT.clinic.test:443/", true},
        {"https://visit.clinic.test/room/", "http://visit.clinic.test", false},
        {"https://visit.clinic.test/room/", "https://visit.clinic.test:8443", false},
        {"https://visit.clinic.test/room/", "https://evil.test", false},
        {"https://visit.clinic.test/room/", "https://visit.clinic.test.evil.test", false},
        {"https://visit.clinic.test/room/", "", false},
        {"", "https://visit.clinic.test", false},
    };
    for (const Case& c : cases) {
        SetConsultationOrigin(QUrl(QString::fromUtf8(c.consultation)));
        EXPECT_EQ(MediaCaptureAllowed(QUrl(QString::fromUtf8(c.origin))), c.allowed)
            << c.consultation << " / " << c.origin;
    }
    SetConsultationOrigin(QUrl());
}

TEST(BrowserRuntime, StorageUnderTheProgramsCefFolder)
{
    EXPECT_EQ(BrowserStoragePath(QStringLiteral("/opt/halvora/")), QStringLiteral("/opt/halvora/cef/User Data"));
    EXPECT_EQ(BrowserCachePath(QStringLiteral("/opt/halvora")), QStringLiteral("/opt/halvora/cef/cache"));
}

TEST(ProgramEnd, StopsTheWaitsThatKeepTheEventLoopRunning)
{
    int ended = 0;
    auto previous = SetEndProgramHook([&] { ++ended; });
    ASSERT_FALSE(platform::terminationRequested());
    EndProgram();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_TRUE(platform::terminationRequested());
    ResetProgramEnd();
    EXPECT_FALSE(platform::terminationRequested());
    SetEndProgramHook(previous);
}
