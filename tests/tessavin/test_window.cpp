// Tessavin's window offscreen: installing and removing the service entry
// from each state, and the worker it runs in this process.
#include "TessavinEnv.h"

#include "Main.h"
#include "Processes.h"
#include "Services.h"
#include "ServicesControl.h"
#include "uModalScript.h"
#include "uThreadDataSync.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace tsvtest;

namespace {

const QString kName = QString::fromLatin1(kService);
const QString kInstalled = QStringLiteral("Qirun云医疗数据同步服务安装成功！");
const QString kRemoved = QStringLiteral("Qirun云医疗数据同步服务卸载成功！");

// The window is built after the base SetUp and destroyed before the base TearDown, because the
// worker it runs depends on the settings and the database those create and remove. The script
// belongs to the fixture and so records message boxes during the whole test.
class WindowTest : public TessavinTest {
protected:
    void SetUp() override
    {
        TessavinTest::SetUp();
        // The base SetUp returns here even after a skip or a failed assertion; the window must not
        // be built on a half-made setup.
        if (IsSkipped() || HasFatalFailure())
            return;
        form = std::make_unique<Main::TfrmMain>();
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        TessavinTest::TearDown();
    }
    QString Memo() const { return form->mmo_msg->toPlainText(); }
    void ClickTitle()
    {
        QTest::mouseClick(form->lbl_title, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    TModalScript script;
    std::unique_ptr<Main::TfrmMain> form;
};

TEST_F(WindowTest, LayoutAndTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Qirun智慧云诊所数据同步服务"));
    EXPECT_EQ(form->size(), QSize(651, 289));
    EXPECT_EQ(form->lbl_title->text(), QStringLiteral("Qirun健康-智慧云诊所 数据同步服务"));
    EXPECT_EQ(form->pnlrzpnl2->height(), 33);
    EXPECT_EQ(Memo(), QStringLiteral("欢迎使用 Qirun健康-智慧云诊所 数据同步服务"));
    EXPECT_FALSE(form->mmo_msg->isEnabled());
    const struct {
        QPushButton* b;
        const char* text;
        QRect place;
    } buttons[] = {{form->btn_install, "安装服务", {172, 142, 130, 33}},
                   {form->btn_uninstallsvc, "卸载服务", {332, 142, 130, 33}},
                   {form->btn_start, "开始同步", {172, 206, 130, 33}},
                   {form->btn_stop, "停止同步", {332, 206, 130, 33}}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.b->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(b.b->geometry(), b.place) << b.text;
    }
    EXPECT_EQ(form->mmo_msg->geometry(), QRect(137, 63, 361, 73));
}

TEST_F(WindowTest, InstallWhenNotInstalledWhenStoppedAndWhenRunningEndsWithTheServiceRunning)
{
    form->btn_install->click();
    EXPECT_EQ(Memo(), kInstalled);
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(kName, &e));
    // The window writes a quoted path to the copied program, unlike the bare "Tessavin.exe -svc"
    // entry used in the service stop tests.
    EXPECT_EQ(e.commandLine, QLatin1Char('"') + program() + QStringLiteral("\" -svc"));
    EXPECT_EQ(e.displayName, QStringLiteral("Qirun云医疗数据同步服务程序"));
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_RUNNING);
    // The process id tells a service left alone from one started anew, since the state reads
    // "running" in both cases.
    const qint64 pid = platform::servicePid(kName);

    // Running: nothing to do, and it is installed and running.
    form->mmo_msg->clear();
    form->btn_install->click();
    EXPECT_EQ(Memo(), kInstalled);
    EXPECT_EQ(platform::servicePid(kName), pid);

    // Installed and stopped: only the start runs.
    ASSERT_TRUE(platform::stopService(kName, 5000));
    form->btn_install->click();
    EXPECT_EQ(Memo(), kInstalled);
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_RUNNING);
    // A new id proves that the click really started the service after the stop.
    EXPECT_NE(platform::servicePid(kName), pid);
    EXPECT_TRUE(script.MessageTexts().isEmpty());
}

TEST_F(WindowTest, RemoveWhenRunningAndWhenStoppedLeavesNoEntryAndShowsTheDelete)
{
    form->btn_install->click();
    ASSERT_EQ(platform::serviceState(kName), platform::SERVICE_RUNNING);
    // Read before the removal, because afterwards there is no entry left to ask for it.
    const qint64 pid = platform::servicePid(kName);
    form->btn_uninstallsvc->click();
    // Other output precedes the success message in the memo, so only its end is compared.
    EXPECT_TRUE(Memo().endsWith(kRemoved)) << Memo().toStdString();
    EXPECT_TRUE(Memo().contains(QStringLiteral("DeleteService"))) << Memo().toStdString();
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(platform::processAlive(pid)) << "stopped before it was removed";

    // Installed and stopped: the stop fails, the layer's delete removes it.
    ASSERT_TRUE(InstallService(kName, QStringLiteral("x"), QLatin1Char('"') + program() + QStringLiteral("\" -svc")));
    form->btn_uninstallsvc->click();
    EXPECT_TRUE(Memo().endsWith(kRemoved)) << Memo().toStdString();
    EXPECT_EQ(platform::serviceState(kName), platform::SERVICE_NOT_INSTALLED);
}

TEST_F(WindowTest, StartRunsOneWorkerAndBothStopAndTheTitleStopIt)
{
    controlRow(QStringLiteral("1"), 30);
    form->btn_start->click();
    TThreadDataSync* worker = form->Worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->isRunning());
    form->btn_start->click();
    // Comparing the pointers shows that the second click neither replaced the worker nor added
    // another.
    EXPECT_EQ(form->Worker(), worker) << "a second start changes nothing";
    EXPECT_TRUE(worker->isRunning());
    // The first run must be complete before the stop below, so that the journal rows added later
    // are left to the second worker.
    ASSERT_TRUE(waitFor([this] {
        return count(localDb(), QStringLiteral("SELECT cfg_sync_progress FROM tb_data_sync_config")) == 100;
    }, 30000));

    form->btn_stop->click();
    // No wait is needed here: the button's click returns only once the worker is gone. The title's
    // click further down is followed by a wait instead.
    EXPECT_EQ(form->Worker(), nullptr);

    // The title stops it too; while the run ends its page, the window
    // answers (a timer of the window's thread fires during the wait).
    journalRows(60);
    // The 60 rows make two pages, and an answer held back for 800 ms keeps the worker busy while
    // the title is clicked.
    ASSERT_TRUE(sim().setSwitch(QStringLiteral("/diagnosisSync/pushSqlData"), {{"delayMs", 800}}));
    ASSERT_TRUE(sim().clearRequests());
    form->btn_start->click();
    ASSERT_TRUE(waitFor([] { return pushRequests(30) >= 1; }, 30000));
    bool ticked = false;
    // Due after 100 ms, well inside the 800 ms delay, and bound to the form so that it cannot fire
    // after the window is destroyed.
    QTimer::singleShot(100, form.get(), [&] { ticked = true; });
    QElapsedTimer t;
    t.start();
    ClickTitle();
    ASSERT_TRUE(waitFor([this] { return form->Worker() == nullptr; }, 5000));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(ticked);
    // Whole pages only: 0, 30 or 60 leave no remainder, while a page marked in part, say 17 rows,
    // would. A failed query gives -1 and fails as well.
    EXPECT_EQ(count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status=2")) % 30, 0);
}

} // namespace
