// The browser's media policy and the end of the program.
#include "Processes.h"
#include "uAppControl.h"
#include "uBrowserRuntime.h"
#include "TestDb.h"

#ifdef CLINIC_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

// Checks which pages may use the camera and microphone, where the browser keeps its data, and that
// ending the program releases the waits inside it. Capture is decided by comparing the asking
// origin with the configured consultation address, and pages from NewBrowserPage() apply that
// decision to their permission requests. CreateGlobalCEFApp() only notes the program folder; the
// profile and its engine come with the first request for them. The origin, the module file and the
// termination flag are shared by the whole process, so tests put back what later ones could trip
// over.
TEST(BrowserMedia, OnlyTheConsultationOriginCaptures)
{
    struct Case {
        const char* consultation; // configured page address, "" for none
        const char* origin;       // the asking page's origin
        bool allowed;
    };
    // Scheme, host and port must all agree, while path, query and letter case of the host do not
    // count. Port 443 is the default of https and therefore equals no port, but 8443 differs; a
    // host that merely begins with the right name is refused. An empty address on either side
    // allows nothing.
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
    // Without this, the last configured address would carry over into later tests.
    SetConsultationOrigin(QUrl());
}

TEST(BrowserMedia, EveryPageComesWithThePolicy)
{
#ifndef CLINIC_HAVE_WEBENGINE
    GTEST_SKIP() << "no browser in this build";
#else
    PrepareBrowserEnvironment();
    testenv::CaptureLogger log;
    // A module that cannot be loaded gives no page and says why; the next
    // page tries the module named then.
    SetBrowserModuleFile(QStringLiteral("/nonexistent/libHalvoraBrowser.so"));
    // A failed load yields null and one log line, and is not remembered as final: the next call
    // succeeds once a valid module is named.
    EXPECT_EQ(NewBrowserPage(), nullptr);
    EXPECT_FALSE(BrowserModuleLoaded());
    EXPECT_EQ(log.count("BrowserModule: "), 1);
    SetBrowserModuleFile(QStringLiteral(HALVORA_BROWSER_MODULE));
    SetConsultationOrigin(QUrl(QStringLiteral("https://visit.clinic.test/room/")));
    std::unique_ptr<QWebEnginePage> page(NewBrowserPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(BrowserModuleLoaded());
    // Emitting the page's own signal stands in for a web page asking, so no site has to be loaded;
    // the refusal is then read from the log.
    emit page->featurePermissionRequested(QUrl(QStringLiteral("https://evil.test")), QWebEnginePage::MediaVideoCapture);
    emit page->featurePermissionRequested(QUrl(QStringLiteral("https://visit.clinic.test")),
                                          QWebEnginePage::MediaAudioCapture);
    EXPECT_EQ(log.count("browser media capture refused: https://evil.test"), 1);
    EXPECT_EQ(log.count("browser media capture refused: https://visit.clinic.test"), 0);
    page.reset();
    SetConsultationOrigin(QUrl());
#endif
}

TEST(BrowserRuntime, StorageUnderTheProgramsCefFolder)
{
    // Given once with a trailing slash and once without; neither may double or lose the separator.
    EXPECT_EQ(BrowserStoragePath(QStringLiteral("/opt/halvora/")), QStringLiteral("/opt/halvora/cef/User Data"));
    EXPECT_EQ(BrowserCachePath(QStringLiteral("/opt/halvora")), QStringLiteral("/opt/halvora/cef/cache"));
}

TEST(BrowserRuntime, TheProfileKeepsItsDataUnderTheProgramFolder)
{
#ifndef CLINIC_HAVE_WEBENGINE
    GTEST_SKIP() << "no browser in this build";
#else
    PrepareBrowserEnvironment();
    SetBrowserModuleFile(QStringLiteral(HALVORA_BROWSER_MODULE));
    QTemporaryDir program;
    CreateGlobalCEFApp(program.path());
    // The first call starts the engine; later calls must return the same profile, or pages would
    // not share cookies and cache.
    QWebEngineProfile* profile = BrowserProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(BrowserStarted());
    EXPECT_EQ(BrowserProfile(), profile);
    EXPECT_EQ(profile->persistentStoragePath(), BrowserStoragePath(program.path()));
    EXPECT_EQ(profile->cachePath(), BrowserCachePath(program.path()));
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    EXPECT_EQ(profile->httpAcceptLanguage(), QStringLiteral("zh-CN"));
    EXPECT_FALSE(profile->isOffTheRecord());
    // Pages are made on the program's profile.
    std::unique_ptr<QWebEnginePage> page(NewBrowserPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->profile(), profile);
    // Qt WebEngine requires pages to be deleted before their profile, so the page goes before the
    // shutdown.
    page.reset();
    DestroyGlobalCEFApp();
    EXPECT_FALSE(BrowserStarted());
#endif
}

TEST(BrowserRuntime, PreparingTheBrowserAtStartDoesNotStartTheEngine)
{
    QTemporaryDir program;
    CreateGlobalCEFApp(program.path());
    // No helper processes, no storage folders, no profile until a page asks.
    EXPECT_FALSE(BrowserStarted());
    // Creating the folder is left to the first use, so a run without any page leaves no trace on
    // disk.
    EXPECT_FALSE(QDir(program.filePath(QStringLiteral("cef"))).exists());
    // Shutting down must also work when the engine was never started.
    DestroyGlobalCEFApp();
    EXPECT_FALSE(BrowserStarted());
}

TEST(ProgramEnd, StopsTheWaitsThatKeepTheEventLoopRunning)
{
    int ended = 0;
    // The hook takes the place of the real ending, so the test process survives and the call can
    // be counted.
    auto previous = SetEndProgramHook([&] { ++ended; });
    // The flag is process-wide; if it were already set, the checks after EndProgram() would prove
    // nothing.
    ASSERT_FALSE(platform::terminationRequested());
    EndProgram();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_TRUE(platform::terminationRequested());
    // Left set, the flag would end the waits of later tests at once.
    ResetProgramEnd();
    EXPECT_FALSE(platform::terminationRequested());
    // The lambda refers to the local counter, so it must be replaced before this function returns.
    SetEndProgramHook(previous);
}
