// The click guard and ending or restarting the program.
#include "uAppControl.h"
#include "uFormBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Checks the guard against double clicks, the steps of a program restart and the placement of a
// borderless dialog. The first two go by real time, with pauses and a clock set against limits of
// 100 ms and one second. The restart runs through hooks that only note their names, so no program
// is really ended or started.
TEST(ClickGuard, ASecondClickWithin100msIsIgnored)
{
    QWidget form;
    auto* b = new QPushButton(&form);
    int runs = 0;
    OnGuardedClick(b, &form, [&]() { ++runs; });
    // Sets the first click well apart from the hook-up; the next two follow without a pause, so
    // the second falls inside the limit.
    QThread::msleep(120);
    b->click();
    b->click();
    EXPECT_EQ(runs, 1);
    QThread::msleep(120);
    b->click();
    EXPECT_EQ(runs, 2);
}

// Each setter returns the hook it replaces, so creating the guard both saves the old hooks and
// clears them. It must exist before a test installs its own.
struct HookGuard {
    std::function<void()> end = SetEndProgramHook({});
    std::function<void()> release = SetReleaseInstanceHook({});
    std::function<bool(const QString&)> launch = SetProcessLauncher({});
    ~HookGuard()
    {
        SetEndProgramHook(end);
        SetReleaseInstanceHook(release);
        SetProcessLauncher(launch);
        ResetProgramEnd();
    }
};

TEST(AppControl, RestartReleasesTheInstanceThenStartsTheProgramAfterOneSecond)
{
    HookGuard g;
    QStringList steps;
    SetEndProgramHook([&]() { steps << "end"; });
    SetReleaseInstanceHook([&]() { steps << "release"; });
    QString started;
    SetProcessLauncher([&](const QString& program) {
        steps << "start";
        started = program;
        return true;
    });
    QElapsedTimer clock;
    clock.start();
    RestartProgram("TfrmConfigParam");
    EXPECT_TRUE(ProgramEndRequested());
    EXPECT_TRUE(RestartPending());
    EXPECT_EQ(steps, QStringList{"end"});   // nothing started while this process runs
    RunPendingRestart();                     // as when the application object goes
    // The clock started before RestartProgram, so the second covers the request and the pending
    // run together.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(steps, (QStringList{"end", "release", "start"}));
    EXPECT_EQ(started, QCoreApplication::applicationFilePath());
    EXPECT_FALSE(RestartPending());
    RunPendingRestart();                     // only once
    EXPECT_EQ(steps.size(), 3);
}

} // namespace

TEST(BorderlessDialog, CentredOnASmallWindowItStaysInsideTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    // A small main window in the top-left corner, and a dialog larger than
    // it: centred on the window, its title would be above the screen.
    QWidget owner;
    // On a 1920x1080 area at 0,0 the window's centre is 160,110, so a centred 960x540 dialog would
    // start at -320,-160.
    owner.setGeometry(avail.left() + 10, avail.top() + 10, 300, 200);
    owner.show();
    struct Case {
        QSize size;
    } cases[] = {{{avail.width() / 2, avail.height() / 2}}, {{avail.width() + 200, avail.height() + 200}}};
    for (const Case& c : cases) {
        TBorderlessDialog dlg(&owner);
        dlg.resize(c.size);
        dlg.show();
        QCoreApplication::processEvents();
        SCOPED_TRACE(c.size.width());
        EXPECT_GE(dlg.x(), avail.left());
        EXPECT_GE(dlg.y(), avail.top());
        // A dialog wider than the screen cannot keep both edges inside, so only its left edge is
        // held. QRect::right() is left + width - 1, hence the + 1.
        if (c.size.width() <= avail.width())
            EXPECT_LE(dlg.x() + dlg.width(), avail.right() + 1);
        if (c.size.height() <= avail.height())
            EXPECT_LE(dlg.y() + dlg.height(), avail.bottom() + 1);
        dlg.hide();
    }
}
