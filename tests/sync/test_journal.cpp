// The journal goes to the cloud by acknowledgement and loses nothing: pages
// of the 30 oldest undelivered rows, marked delivered only when the cloud
// answered; a late commit goes with the next run; a failed page holds back
// the rows after it and the next run resumes there; a page applied whose
// answer was lost goes again and replays to the same rows. Mode "3": the
// other servers' rows are pulled once, never one's own back.
#include "SyncTestEnv.h"

#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QThread>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace synctest;

namespace {

const QString kInst = QStringLiteral("I1");
const QString kPush = QStringLiteral("/diagnosisSync/pushSqlData");

int Count(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

QStringList Column(QSqlDatabase db, const QString& sql)
{
    QStringList out;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {QStringLiteral("query failed")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A local clinic database with a writer as the clinic's programs have it
// (journal on), next to the service's own access (journal off).
class JournalTest : public SyncDbTest {
protected:
    void SetUp() override
    {
        SyncDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.InstitutionId = kInst;
        RunConfig.DBServerId = QStringLiteral("S-A");
        writer = Writer(local->name());
        for (const char* t : {"tb_sys_param", "tb_data_sync", "tb_data_sync_record"})
            ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t)));
        engine = std::make_unique<TDataSyncController>(QString(), local->dv());
        engine->SetInstitution_Id(kInst);
    }
    void TearDown() override
    {
        engine.reset();
        writer.reset();
        SyncDbTest::TearDown();
    }
    static std::unique_ptr<TDataVisit> Writer(const QString& database)
    {
        TFoundationVariantScope halvora(HalvoraVariant());
        return testenv::makeDataVisit(database);
    }
    static bool Write(TDataVisit* w, int id, const QString& value)
    {
        return w->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_value, "
                                            "institution_id) VALUES (?, ?, ?, ?)"),
                             false, true, {id, QStringLiteral("P%1").arg(id), value, kInst}) >= 0;
    }
    QSqlDatabase localDb() { return local->dv()->GetLongConnection(); }
    int Undelivered() { return Count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status<>2")); }
    int Journal() { return Count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")); }
    QStringList LocalParams()
    {
        return Column(localDb(), QStringLiteral("SELECT CONCAT(param_id, '=', param_value) FROM tb_sys_param "
                                                "WHERE institution_id='I1' ORDER BY param_id"));
    }
    QStringList StoreParams()
    {
        return Column(storeDb(), QStringLiteral("SELECT CONCAT(param_id, '=', param_value) FROM tb_sys_param "
                                                "WHERE institution_id='I1' ORDER BY param_id"));
    }
    bool Run() { return engine->PushData(Now(), QDateTime()); }
    QDateTime Now() { return QDateTime::currentDateTime().addSecs(1); }
    std::unique_ptr<TDataVisit> writer;
    std::unique_ptr<TDataSyncController> engine;
};

TEST_F(JournalTest, PendingRowsGoInPagesOfThirtyAndAreMarkedDeliveredWhenAnswered)
{
    struct Case {
        int pending;
        int pages;
    };
    int written = 0;
    for (const Case c : {Case{0, 0}, Case{30, 1}, Case{31, 2}}) {
        SCOPED_TRACE(c.pending);
        for (int i = 0; i < c.pending; ++i) {
            // Workstations share one journal: rows of every server go.
            RunConfig.DBServerId = i % 2 ? QStringLiteral("S-A") : QStringLiteral("S-B");
            ++written;
            ASSERT_TRUE(Write(writer.get(), written, QStringLiteral("v%1").arg(written)));
        }
        ASSERT_TRUE(sim().clearRequests());
        EXPECT_TRUE(Run());
        EXPECT_EQ(engine->PagesPushed(), c.pages);
        EXPECT_EQ(sim().requests(kPush).size(), c.pages);
        EXPECT_EQ(Undelivered(), 0);
        EXPECT_EQ(StoreParams(), LocalParams());
    }
    // Nothing left: a further run sends nothing.
    ASSERT_TRUE(sim().clearRequests());
    EXPECT_TRUE(Run());
    EXPECT_EQ(sim().requests(kPush).size(), 0);
}

TEST_F(JournalTest, ATransactionThatCommitsAfterTheRunIsSentByTheNextRun)
{
    ASSERT_TRUE(Write(writer.get(), 1, QStringLiteral("before")));
    // A second writer opens its transaction and journals a row (its
    // ds_datetime is now), but commits only after the run.
    auto late = Writer(local->name());
    {
        TDbTransaction tx(late->GetFnConnection());
        ASSERT_TRUE(tx.Active());
        ASSERT_TRUE(Write(late.get(), 2, QStringLiteral("late")));
        QThread::msleep(1100);
        ASSERT_TRUE(Write(writer.get(), 3, QStringLiteral("after")));
        EXPECT_TRUE(Run());
        EXPECT_EQ(StoreParams(), (QStringList{"1=before", "3=after"}));
        ASSERT_TRUE(tx.Commit());
    }
    EXPECT_EQ(Undelivered(), 1);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Undelivered(), 0);
    EXPECT_EQ(StoreParams(), (QStringList{"1=before", "2=late", "3=after"}));
}

TEST_F(JournalTest, ATransactionTheClinicHoldsOpenDoesNotHoldUpTheMarksOfARun)
{
    for (int id = 1; id <= 5; ++id)
        ASSERT_TRUE(Write(writer.get(), id, QStringLiteral("v%1").arg(id)));
    // The engine waits a second for a lock, not the server's fifty.
    for (QSqlDatabase db : {local->dv()->GetFnConnection(), local->dv()->GetLongConnection()})
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1")));
    auto open = Writer(local->name());
    TDbTransaction tx(open->GetFnConnection());
    ASSERT_TRUE(tx.Active());
    ASSERT_TRUE(Write(open.get(), 6, QStringLiteral("open")));
    // The page is marked by its rows alone: the open transaction's journal
    // row is neither waited for nor touched.
    EXPECT_TRUE(Run());
    EXPECT_EQ(Count(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status=2")), 5);
    ASSERT_TRUE(tx.Commit());
    EXPECT_TRUE(Run());
    EXPECT_EQ(Undelivered(), 0);
    EXPECT_EQ(StoreParams(), LocalParams());
}

TEST_F(JournalTest, AFailedPageHoldsBackTheRowsAfterItAndTheNextRunResumesThere)
{
    struct Fault {
        const char* name;
        QJsonObject sw;
        bool applied; // the cloud ran the page although the service heard no "0"
    };
    const Fault faults[] = {
        {"refused", QJsonObject{{"refuse", true}}, false},
        {"error code", QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "拒绝"}}}}, false},
        {"no JSON", QJsonObject{{"nonJson", true}}, false},
        {"applied then closed", QJsonObject{{"applyThenClose", true}}, true},
    };
    int written = 0;
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        for (int i = 0; i < 65; ++i) {
            ++written;
            ASSERT_TRUE(Write(writer.get(), written, QStringLiteral("v%1-%2").arg(written).arg(f.name)));
        }
        const QStringList secondPage =
            Column(localDb(), QStringLiteral("SELECT ds_id FROM tb_data_sync WHERE ds_status=1 "
                                             "ORDER BY ds_datetime, ds_id LIMIT 30, 1"));
        ASSERT_EQ(secondPage.size(), 1);
        QJsonObject sw = f.sw;
        sw[QStringLiteral("skip")] = 1; // the first page passes
        ASSERT_TRUE(sim().setSwitch(kPush, sw));
        EXPECT_FALSE(Run());
        ASSERT_TRUE(sim().clearSwitch(kPush));
        EXPECT_EQ(Undelivered(), 35);
        // Nothing after the failed page went.
        EXPECT_EQ(Count(storeDb(), QStringLiteral("SELECT COUNT(*) FROM tb_sys_param")),
                  written - (f.applied ? 5 : 35));
        bool logged = false;
        for (const QString& line : synclogLines())
            logged = logged || (line.contains(QStringLiteral("ERROR")) && line.contains(secondPage.first()));
        EXPECT_TRUE(logged) << "the first ds_id of the failed page is logged at ERROR";
        EXPECT_TRUE(Run());
        EXPECT_EQ(Undelivered(), 0);
        EXPECT_EQ(StoreParams(), LocalParams());
    }
}

TEST_F(JournalTest, AStatementStoredAsPlainTextIsEncodedBeforeItIsPushed)
{
    ASSERT_TRUE(local->dv()->ExecuteSQL(QStringLiteral("INSERT INTO tb_data_sync (ds_id, ds_sql, ds_datetime, "
                                                       "ds_institution_id, ds_status) VALUES ('plain', ?, now(6), ?, 1)"),
                                        false, false,
                                        {QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_value, "
                                                        "institution_id) VALUES (7, 'P7', 'plain', 'I1')"),
                                         kInst}) >= 0);
    EXPECT_TRUE(Run());
    EXPECT_EQ(StoreParams(), QStringList{"7=plain"});
    EXPECT_EQ(JournalPushElement(QStringLiteral("QUJD\r\nREVG")), QStringLiteral("QUJDREVG"));
}

TEST(SyncValuesTuples, TuplesAreReadAsQuotedLiteralsNotSplitAtParenthesisComma)
{
    QList<QStringList> rows;
    QStringList columns;
    ASSERT_TRUE(ParseValuesTuples(QStringLiteral("REPLACE INTO `tb_data_sync` (`ds_id`,`ds_sql`) VALUES "
                                                 "('a),(b','x\\'y'),('c''d', 'back\\\\'),(NULL,X'e4bda0')"),
                                  &rows, &columns));
    EXPECT_EQ(columns, (QStringList{"ds_id", "ds_sql"}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"a),(b", "x'y"}));
    EXPECT_EQ(rows[1], (QStringList{"c'd", "back\\"}));
    EXPECT_TRUE(rows[2][0].isNull());
    EXPECT_EQ(rows[2][1], QStringLiteral("你"));
    EXPECT_FALSE(ParseValuesTuples(QStringLiteral("VALUES ('open"), &rows));
    EXPECT_FALSE(ParseValuesTuples(QStringLiteral("VALUES ('a') trailing"), &rows));
}

// Two clinic databases of one institution in mode "3" through one cloud.
TEST_F(JournalTest, ModeThreeEachServerGetsTheOthersRowsOnceAndNeverItsOwnBack)
{
    testenv::ClinicDataVisit otherDb; // installs itself as DataVisit(); the engines use their own objects
    ASSERT_TRUE(otherDb.ok()) << otherDb.error();
    auto otherWriter = Writer(otherDb.name());
    TDataSyncController other(QString(), otherDb.dv());
    other.SetInstitution_Id(kInst);
    const auto asServer = [&](const char* id) { RunConfig.DBServerId = QString::fromLatin1(id); };

    asServer("S-A");
    ASSERT_TRUE(Write(writer.get(), 1, QStringLiteral("from A")));
    ASSERT_TRUE(Write(writer.get(), 2, QStringLiteral("it's \\ A")));
    asServer("S-B");
    ASSERT_TRUE(Write(otherWriter.get(), 3, QStringLiteral("from B")));

    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    const QDateTime now = QDateTime::currentDateTime().addSecs(300); // the pull lags 120 s behind
    asServer("S-A");
    EXPECT_TRUE(engine->PushLocalDataSyncRecord64(now, start));
    asServer("S-B");
    EXPECT_TRUE(other.PushLocalDataSyncRecord64(now, start));
    EXPECT_EQ(Count(storeDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync")), 3);

    // Each pulls twice (overlapping windows: the boundary rows come again).
    for (int round = 0; round < 2; ++round) {
        asServer("S-A");
        EXPECT_TRUE(engine->PullNotLocalHostData64(now, start));
        asServer("S-B");
        EXPECT_TRUE(other.PullNotLocalHostData64(now, start));
    }
    const QStringList all{"1=from A", "2=it's \\ A", "3=from B"};
    EXPECT_EQ(LocalParams(), all);
    EXPECT_EQ(Column(otherDb.dv()->GetLongConnection(),
                     QStringLiteral("SELECT CONCAT(param_id, '=', param_value) FROM tb_sys_param ORDER BY param_id")),
              all);
    // Each journal holds every row once: its own as written, the other's as
    // delivered.
    EXPECT_EQ(Column(localDb(), QStringLiteral("SELECT CONCAT(db_server_id, ds_status) FROM tb_data_sync "
                                               "ORDER BY db_server_id")),
              (QStringList{"S-A2", "S-A2", "S-B2"}));
    EXPECT_EQ(Column(otherDb.dv()->GetLongConnection(),
                     QStringLiteral("SELECT CONCAT(db_server_id, ds_status) FROM tb_data_sync ORDER BY db_server_id")),
              (QStringList{"S-A2", "S-A2", "S-B2"}));
    // A pulled row that is here already is not run again: a local change
    // made since stays.
    ASSERT_TRUE(local->dv()->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value='changed' WHERE param_id=3"),
                                        false, false) >= 0);
    asServer("S-A");
    EXPECT_TRUE(engine->PullNotLocalHostData64(now, start));
    EXPECT_EQ(LocalParams().last(), QStringLiteral("3=changed"));
    otherWriter.reset();
    SetDataVisit(local->dv());
}

} // namespace
