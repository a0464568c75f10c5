// The journal loses nothing and duplicates nothing while the clinic writes:
// four writers through Halvora's DataVisit (inserts, updates, deletes,
// document numbers; the last one also holds a transaction open across a
// whole run and commits after it) while the engine runs cycle after cycle,
// with a fault injected at each page in turn. After the writers stop and one
// clean run, the institution's rows on the cloud equal the local ones, every
// journal row is delivered, and every statement was applied on the cloud
// exactly once more than the times it went in a page the cloud applied
// without the service hearing its answer.
#include "SyncTestEnv.h"

#include "commfun.h"
#include "uDataSyncController.h"
#include "uDataVisit.h"
#include "uDbConnection.h"
#include "uFoundationVariant.h"
#include "uRunConfigEntity.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <QElapsedTimer>

#include <atomic>
#include <memory>

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace synctest;

namespace {

const QString kInst = QStringLiteral("I1");
const QString kPush = QStringLiteral("/diagnosisSync/pushSqlData");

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

// Every row of the institution's parameters, each value as its bytes.
QStringList ParamRows(QSqlDatabase db)
{
    return Column(db, QStringLiteral(
                          "SELECT CONCAT_WS('|', param_id, HEX(param_code), HEX(param_name), HEX(param_value), "
                          "HEX(param_ramark), is_usable, HEX(Institution_Code), HEX(institution_id), "
                          "IFNULL(create_time, 'NULL'), IFNULL(update_time, 'NULL')) FROM tb_sys_param "
                          "WHERE institution_id='I1' ORDER BY param_id"));
}

struct Fault {
    const char* name;
    QJsonObject sw;
    bool applied; // the cloud ran the page although the service heard no "0"
};

const Fault kFaults[] = {
    {"refused", QJsonObject{{"refuse", true}}, false},
    {"error code", QJsonObject{{"reply", QJsonObject{{"code", "1"}, {"message", "拒绝"}}}}, false},
    {"no JSON", QJsonObject{{"nonJson", true}}, false},
    {"applied then closed", QJsonObject{{"applyThenClose", true}}, true},
};
constexpr int kFaultKinds = 4;
constexpr int kPagesInTurn = 4; // the fault goes to page 1, 2, 3, 4 of a run in turn

class LossTest : public SyncDbTest {
protected:
    void SetUp() override
    {
        SyncDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RunConfig.InstitutionId = kInst;
        RunConfig.DBServerId = QStringLiteral("S-A");
        for (const char* t : {"tb_sys_param", "tb_data_sync", "tb_data_sync_record"})
            ASSERT_TRUE(storeExec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t)));
        ASSERT_TRUE(local->dv()->ExecuteSQL(
                        QStringLiteral("INSERT INTO tb_data_sync_config (cfg_id, cfg_institution_id, cfg_sync_flag, "
                                       "cfg_last_sync_time, cfg_sync_interval, cfg_sync_days, cfg_sync_progress) "
                                       "VALUES ('C1', 'I1', '1', NULL, 1, 90, 0)"),
                        false, false) >= 0);
    }
    void TearDown() override
    {
        SetDataVisit(local ? local->dv() : nullptr);
        SyncDbTest::TearDown();
    }
    static std::unique_ptr<TDataVisit> Writer(const QString& database)
    {
        TFoundationVariantScope halvora(HalvoraVariant());
        return testenv::makeDataVisit(database);
    }
    QSqlDatabase localDb() { return local->dv()->GetLongConnection(); }
};

// What the writers share: the committed parameter rows the updater and the
// deleter pick from, the engine's run counters and the stop flag.
struct Shared {
    QMutex lock;
    QList<int> committed;
    std::atomic<bool> stop{false};
    std::atomic<int> runsStarted{0};
    std::atomic<int> runsEnded{0};
    std::atomic<int> lateCommits{0};
    std::atomic<int> writes{0};
    std::atomic<int> failures{0};
    QStringList errors;

    void fail(const QString& why)
    {
        ++failures;
        QMutexLocker l(&lock);
        if (errors.size() < 10)
            errors << why;
    }
    int pick(bool remove)
    {
        QMutexLocker l(&lock);
        if (committed.isEmpty())
            return 0;
        const int k = int(QRandomGenerator::global()->bounded(int(committed.size())));
        return remove ? committed.takeAt(k) : committed.at(k);
    }
};

// A short pause that keeps the writers from outrunning the engine.
void Pace() { QThread::msleep(5); }

TEST_F(LossTest, FourWritersDuringRunsWithAFaultAtEachPageInTurnLoseAndDuplicateNothing)
{
    auto inserter = Writer(local->name());
    auto updater = Writer(local->name());
    auto deleter = Writer(local->name());
    auto numberer = Writer(local->name());
    // Document numbers are drawn through DataVisit(), as the clinic's forms
    // draw them.
    SetDataVisit(numberer.get());
    ASSERT_TRUE(numberer->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_name, "
                                                    "param_value, institution_id, update_time) VALUES "
                                                    "(900000, 'LOSS_NO', 'LS', '0', ?, ?)"),
                                     false, true, {kInst, QStringLiteral("2000-01-01 00:00:00")}) >= 0);

    Shared shared;
    const QString stamp = QStringLiteral("2026-01-02 03:04:05");
    QList<QThread*> threads;
    threads << QThread::create([&] {
        for (int id = 1; !shared.stop; ++id) {
            if (inserter->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, param_name, "
                                                    "param_value, institution_id, create_time) VALUES (?, ?, ?, ?, ?, ?)"),
                                     false, true,
                                     {id, QStringLiteral("P%1").arg(id), QStringLiteral("参数 it's \\%1").arg(id),
                                      QStringLiteral("new %1").arg(id), kInst, stamp}) < 0) {
                shared.fail(QStringLiteral("insert"));
                continue;
            }
            ++shared.writes;
            {
                QMutexLocker l(&shared.lock);
                shared.committed << id;
            }
            Pace();
        }
    });
    threads << QThread::create([&] {
        for (int n = 1; !shared.stop; ++n) {
            const int id = shared.pick(false);
            if (id && updater->ExecuteSQL(QStringLiteral("UPDATE tb_sys_param SET param_value=?, update_time=? WHERE "
                                                         "param_id=?"),
                                          false, true, {QStringLiteral("changed %1 '%2'").arg(id).arg(n), stamp, id}) < 0)
                shared.fail(QStringLiteral("update"));
            else if (id)
                ++shared.writes;
            Pace();
        }
    });
    threads << QThread::create([&] {
        while (!shared.stop) {
            // Every third row goes again.
            if (QRandomGenerator::global()->bounded(3) == 0) {
                const int id = shared.pick(true);
                if (id && deleter->ExecuteSQL(QStringLiteral("DELETE FROM tb_sys_param WHERE param_id=?"), false, true,
                                              {id}) < 0)
                    shared.fail(QStringLiteral("delete"));
                else if (id)
                    ++shared.writes;
            }
            Pace();
        }
    });
    threads << QThread::create([&] {
        for (int n = 1; !shared.stop; ++n) {
            if (n % 20 != 0) {
                if (GetSerialNo(QStringLiteral("LOSS_NO")).isEmpty())
                    shared.fail(QStringLiteral("number"));
                else
                    ++shared.writes;
                Pace();
                continue;
            }
            // A transaction held open across a whole run: its journal rows
            // carry times before the run, it commits after the run ended.
            TDbTransaction tx(numberer->GetFnConnection());
            if (!tx.Active()) {
                shared.fail(QStringLiteral("begin"));
                continue;
            }
            const int started = shared.runsStarted;
            const bool wrote = !GetSerialNo(QStringLiteral("LOSS_NO")).isEmpty() &&
                               numberer->ExecuteSQL(QStringLiteral("REPLACE INTO tb_sys_param (param_id, param_code, "
                                                                   "param_value, institution_id) VALUES (?, ?, ?, ?)"),
                                                    false, true,
                                                    {800000 + n, QStringLiteral("L%1").arg(n),
                                                     QStringLiteral("late %1").arg(n), kInst}) >= 0;
            // A run that starts after these rows were written has to end
            // before the commit.
            while (!shared.stop && shared.runsEnded <= started + 1)
                QThread::msleep(5);
            if (!wrote || !tx.Commit()) {
                shared.fail(QStringLiteral("late commit"));
                continue;
            }
            ++shared.lateCommits;
            shared.writes += 2;
        }
    });
    for (QThread* t : threads)
        t->start();

    // The engine, cycle after cycle. Run i puts fault i % 4 at page
    // (i / 4) % 4 + 1; in the first 16 runs every attempt at that page fails
    // (the run fails there), in the next 16 only the first (the service's
    // own second attempt gets through). What each push request carried and
    // whether the cloud applied it is recorded for the count at the end.
    TDataSyncController engine(QString(), local->dv());
    QHash<QString, int> applied;    // push element -> times the cloud ran it
    QHash<QString, int> swallowed;  // push element -> pages applied whose answer was lost
    constexpr int kCombos = kFaultKinds * kPagesInTurn * 2;
    int hits[kCombos] = {};
    int pagesAppliedTwice = 0;
    int combosHit = 0;
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; combosHit < kCombos || shared.lateCommits < 3; ++run) {
        // Stops a stalled test well before the test's time-out.
        if (clock.elapsed() > 120000)
            break;
        const int combo = run % kCombos;
        const Fault& fault = kFaults[combo % kFaultKinds];
        const int page = (combo / kFaultKinds) % kPagesInTurn;
        const bool everyAttempt = combo < kFaultKinds * kPagesInTurn;
        // Let enough rows wait for the faulty page to exist.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 3000 &&
               Column(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status=1")).value(0).toInt() <=
                   30 * (page + 1))
            QThread::msleep(20);
        QJsonObject sw = fault.sw;
        sw[QStringLiteral("skip")] = page;
        sw[QStringLiteral("times")] = everyAttempt ? -1 : 1;
        ASSERT_TRUE(sim().clearRequests());
        ASSERT_TRUE(sim().setSwitch(kPush, sw));
        ++shared.runsStarted;
        const bool ok = engine.MainSync();
        ++shared.runsEnded;
        ++runs;
        ASSERT_TRUE(sim().clearSwitch(kPush));
        const QJsonArray requests = sim().requests(kPush);
        for (int j = 0; j < requests.size(); ++j) {
            const QJsonArray elements = QJsonDocument::fromJson(requests.at(j).toObject().value("body").toString().toUtf8())
                                            .object()
                                            .value("sqlList")
                                            .toArray();
            const bool faulted = everyAttempt ? j >= page : j == page;
            const bool journalPage =
                !elements.isEmpty() && !Base64DecodeStr(elements.first().toString()).contains("tb_data_sync_record");
            if (j == page && journalPage) {
                if (everyAttempt)
                    EXPECT_FALSE(ok) << "a run whose page failed does not succeed";
                if (hits[combo]++ == 0)
                    ++combosHit;
            }
            if (faulted && !fault.applied)
                continue;
            if (faulted && journalPage)
                ++pagesAppliedTwice; // and once more: again in this run, or with the next
            for (const QJsonValue& e : elements) {
                ++applied[e.toString()];
                if (faulted)
                    ++swallowed[e.toString()];
            }
        }
    }
    shared.stop = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(shared.failures.load(), 0) << shared.errors.join(u',').toStdString();
    EXPECT_EQ(combosHit, kCombos) << "every fault at every page of the turn";
    EXPECT_GE(shared.lateCommits.load(), 3);

    // One clean run after the writers stopped.
    ASSERT_TRUE(sim().clearRequests());
    ASSERT_TRUE(engine.MainSync());
    for (const QJsonValue& r : sim().requests(kPush))
        for (const QJsonValue& e : QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8())
                                       .object()
                                       .value("sqlList")
                                       .toArray())
            ++applied[e.toString()];

    EXPECT_EQ(Column(localDb(), QStringLiteral("SELECT COUNT(*) FROM tb_data_sync WHERE ds_status<>2")).value(0), "0");
    EXPECT_EQ(Column(localDb(), QStringLiteral("SELECT CONCAT(cfg_sync_flag, '|', cfg_sync_progress) FROM "
                                               "tb_data_sync_config")).value(0),
              "1|100");
    const QStringList localRows = ParamRows(localDb());
    EXPECT_GT(localRows.size(), 50);
    EXPECT_EQ(ParamRows(storeDb()), localRows);

    // Each journal statement reached the cloud once, plus once for every
    // page that held it and was applied without its answer arriving.
    const QStringList journal = Column(localDb(), QStringLiteral("SELECT ds_sql FROM tb_data_sync"));
    QSet<QString> elements;
    int lost = 0, duplicated = 0, twice = 0;
    for (const QString& dsSql : journal) {
        const QString e = JournalPushElement(dsSql);
        elements.insert(e);
        const int n = applied.value(e);
        if (n == 0)
            ++lost;
        else if (n != 1 + swallowed.value(e))
            ++duplicated;
        else if (n > 1)
            ++twice;
    }
    ASSERT_EQ(elements.size(), journal.size()) << "every journal statement is distinct, so each can be counted";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(twice > 0, pagesAppliedTwice > 0);
    std::printf("loss test: %d runs in %lld ms, %d writes, %d journal rows, %d late commits, %d pages applied "
                "without their answer (%d statements applied more than once)\n",
                runs, static_cast<long long>(clock.elapsed()), shared.writes.load(), int(journal.size()),
                shared.lateCommits.load(), pagesAppliedTwice, twice);
}

} // namespace
