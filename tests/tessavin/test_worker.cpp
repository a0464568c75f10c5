// The worker in this process: its interval (0 or less: every minute), and
// a cooperative pause that holds it between pages, outside any transaction.
#include "TessavinEnv.h"

#include "uThreadDataSync.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

using namespace tsvtest;

namespace {

class WorkerTest : public TessavinTest {
protected:
    void TearDown() override
    {
        TThreadDataSync::SetMinuteMs(60000);
        TessavinTest::TearDown();
    }
    int Delivered() { return count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status=2")); }
    // Open transactions of connections to this test's database.
    int OpenTransactions()
    {
        return count(localDb(), QStringLiteral("SELECT COUNT(*) FROM information_schema.innodb_trx t JOIN "
                                               "information_schema.processlist p ON p.ID = t.trx_mysql_thread_id "
                                               "WHERE p.DB = '%1'")
                                    .arg(db->name()));
    }
};

TEST_F(WorkerTest, AnIntervalOfZeroOrLessRunsEveryMinute)
{
    TThreadDataSync::SetMinuteMs(1000);
    controlRow(QStringLiteral("1"), 0);
    for (const int interval : {0, -3}) {
        QSqlQuery q(localDb());
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE tb_data_sync_config SET cfg_sync_interval=%1").arg(interval)));
        testenv::CaptureLogger log;
        {
            TThreadDataSync worker(false);
            QThread::msleep(3200);
        } // stopped, waited for and deleted by its owner
        const int runs = log.count(QStringLiteral("DataSync线程 开始！"));
        // At 0 s, after one minute and after two (a run takes a moment).
        EXPECT_GE(runs, 2) << interval;
        EXPECT_LE(runs, 5) << interval;
    }
}

TEST_F(WorkerTest, APauseHoldsTheWorkerBetweenPagesWithNoTransactionOpen)
{
    journalRows(90);
    controlRow(QStringLiteral("1"), 30);
    ASSERT_TRUE(sim().setSwitch(QStringLiteral("/diagnosisSync/pushSqlData"), {{"delayMs", 500}}));
    ASSERT_TRUE(sim().clearRequests());
    TThreadDataSync worker(false);
    ASSERT_TRUE(waitFor([this] { return Delivered() >= 30; }, 30000));
    worker.Suspend();
    ASSERT_TRUE(waitFor([&] { return worker.Holding(); }, 5000)) << "held at the next page boundary";
    const int held = Delivered();
    const int sent = pushRequests(30);
    EXPECT_EQ(held % 30, 0);
    EXPECT_EQ(sent, held / 30);
    EXPECT_EQ(OpenTransactions(), 0);
    QThread::msleep(1500);
    EXPECT_TRUE(worker.Holding());
    EXPECT_EQ(pushRequests(30), sent) << "nothing is sent while paused";
    EXPECT_EQ(Delivered(), held);

    worker.Resume();
    ASSERT_TRUE(waitFor([this] { return Delivered() == 90; }, 30000));
    ASSERT_TRUE(waitFor([this] {
        return count(localDb(), QStringLiteral("SELECT cfg_sync_progress FROM tb_data_sync_config")) == 100;
    }, 30000));

    // Paused in its sleep, a stop still ends it at once.
    worker.Suspend();
    QElapsedTimer t;
    t.start();
    worker.Terminate();
    EXPECT_TRUE(worker.wait(3000));
    EXPECT_LT(t.elapsed(), 3000);
}

} // namespace
