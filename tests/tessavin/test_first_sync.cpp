// The road of a new installation: Halvora's first cloud sign-in creates the
// control row, installs and starts the real Tessavin through the layer and
// waits for its first synchronisation; afterwards a change saved in Halvora
// reaches the cloud store within two intervals.
#include "TessavinEnv.h"

#include "Services.h"
#include "uDataVisit.h"
#include "uFirstSyncController.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include "Processes.h"

using namespace tsvtest;

namespace {

class FirstSyncTest : public TessavinTest {
protected:
    void SetUp() override
    {
        TessavinTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Halvora's own database access (its journal on).
        TFoundationVariantScope halvora(HalvoraVariant());
        halvoraDb = testenv::makeDataVisit(db->name());
        previous = DataVisit();
        SetDataVisit(halvoraDb.get());
        qputenv("CLINIC_SYNC_MINUTE_MS", QByteArray::number(kMinuteMs));
        RunConfig.DBServerIP = QStringLiteral("127.0.0.1");
        RunConfig.InstitutionId = QString::fromLatin1(kInst);
    }
    void TearDown() override
    {
        qunsetenv("CLINIC_SYNC_MINUTE_MS");
        if (halvoraDb) {
            SetDataVisit(previous);
            halvoraDb.reset();
        }
        TessavinTest::TearDown();
    }
    static constexpr int kMinuteMs = 3000;
    std::unique_ptr<TDataVisit> halvoraDb;
    IDataVisit* previous = nullptr;
};

TEST_F(FirstSyncTest, TheSignInStartsTheRealServiceWhichRunsTheFirstSynchronisationAndThenTheJournal)
{
    // The cloud holds the institution's settings row: the first
    // synchronisation brings it down (no operator here yet: a pull).
    ASSERT_TRUE(storeExec(QStringLiteral("INSERT INTO tb_sys_param (param_id, param_code, param_value, institution_id, "
                                         "create_time) VALUES (4000, 'FROM_CLOUD', 'c', 'I1', NOW())")));
    TFirstSyncController first;
    QString refusal;
    int flag = -1;
    ASSERT_TRUE(first.UpdateSyncConfig(QString::fromLatin1(kInst), refusal, flag));
    EXPECT_EQ(flag, 2);
    EXPECT_TRUE(first.LoadingSyncServices());
    EXPECT_EQ(platform::serviceState(QString::fromLatin1(kService)), platform::SERVICE_RUNNING);
    platform::ServiceEntry e;
    ASSERT_TRUE(platform::queryService(QString::fromLatin1(kService), &e));
    EXPECT_EQ(QFileInfo(platform::resolveProgram(e.program)).canonicalFilePath(), QFileInfo(program()).canonicalFilePath());

    // The sign-in's wait.
    ASSERT_TRUE(waitFor([&] { return first.ReadProgress(QString::fromLatin1(kInst)) >= 100; }, 120000))
        << synclog().join('\n').toStdString();
    EXPECT_EQ(column(localDb(), QStringLiteral("SELECT cfg_sync_flag FROM tb_data_sync_config")), QStringList{"1"});
    EXPECT_EQ(column(localDb(), QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_id=4000")),
              QStringList{"c"});
    EXPECT_EQ(storeColumn(QStringLiteral("SELECT COUNT(*) FROM tb_data_sync_record")), QStringList{"1"});

    // A change saved in Halvora afterwards is in the cloud within two intervals.
    QElapsedTimer t;
    t.start();
    ASSERT_GE(halvoraDb->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_value, "
                                                   "institution_id, create_time) VALUES (4001, 'SAVED', ?, 'I1', NOW())"),
                                    false, true, {QStringLiteral("在Halvora保存")}),
              0);
    ASSERT_TRUE(waitFor([] {
        return storeColumn(QStringLiteral("SELECT param_value FROM tb_sys_param WHERE param_id=4001"))
               == QStringList{QStringLiteral("在Halvora保存")};
    }, 2 * kMinuteMs)) << synclog().join('\n').toStdString();
    EXPECT_LT(t.elapsed(), 2 * kMinuteMs);
}

} // namespace
