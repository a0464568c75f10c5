// Requests of several threads at once: each has its own client, the run mode
// and the tokens they write are guarded (run under ThreadSanitizer too).
#include "NetTestEnv.h"
#include "TestEnv.h"
#include "commfun.h"
#include "uRunConfigEntity.h"

#include <QJsonDocument>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace nettest;

namespace {

// QThread::wait() is invisible to ThreadSanitizer (Qt is not built with it):
// run() holds a lock that the destructor takes after waiting, which shows it
// that the thread is done before its function goes.
class Worker : public QThread {
public:
    explicit Worker(std::function<void()> fn) : m_fn(std::move(fn)) {}
    ~Worker() override
    {
        wait();
        std::lock_guard<std::mutex> g(m_running);
    }
    void run() override
    {
        std::lock_guard<std::mutex> g(m_running);
        m_fn();
    }
private:
    std::function<void()> m_fn;
    std::mutex m_running;
};

int CodeOf(const QString& reply)
{
    return QJsonDocument::fromJson(reply.toUtf8()).object().value("code").toVariant().toInt();
}

class ConcurrentTest : public NetTest {};

TEST_F(ConcurrentTest, ManyThreadsRequestAtOnce)
{
    std::unique_ptr<AccountDb> db;
    if (testenv::mysql().available()) {
        db = std::make_unique<AccountDb>();
        ASSERT_TRUE(db->ok());
        db->addOperator("U1001", "zhangsan", "13800138000",
                        "8D969EEF6ECAD3C29A3A629280E686CF0C3F5D5A86AFF3CA12020C923ADC6C92");
        // Some requests meet an expired token and sign in again on their thread.
        ASSERT_TRUE(sim().setSwitch("/sys/version/queryLastVersionByClientCode", {{"unauthorized", true}, {"times", 3}}));
    }
    const QString base = sim().url();
    const QString dead = deadUrl();
    std::atomic<int> good{0}, bad{0}, empty{0};
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < 6; ++t) {
        workers.push_back(std::make_unique<Worker>([&, t] {
            for (int i = 0; i < 8; ++i) {
                if (t == 5 && i % 4 == 0) {
                    const bool none = GetJson(dead + "/sys/x", RunConfig.Token.get(), "500", 0).isEmpty();
                    (none ? empty : bad)++;
                } else if ((t + i) % 2 == 0) {
                    const QString r = GetJson(base + "/sys/version/queryLastVersionByClientCode?clientCode=1",
                                              RunConfig.Token.get());
                    (CodeOf(r) == 0 ? good : bad)++;
                } else {
                    const QString r = PostJson(base + "/dapp/queryDappUserExits", RunConfig.Token.get(),
                                               "{\"idNo\":\"110101199003071234\"}");
                    (CodeOf(r) == 200 ? good : bad)++;
                }
            }
        }));
    }
    for (auto& w : workers)
        w->start();
    // The user-interface thread keeps requesting meanwhile.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CodeOf(GetJson(base + "/sys/version/queryLastVersionByClientCode", RunConfig.Token.get())), 0);
    for (auto& w : workers)
        ASSERT_TRUE(w->wait(120000));
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(empty.load(), 2);
    EXPECT_EQ(good.load(), 46);
    EXPECT_EQ(offlineNotices(), 2);
    if (db) {
        EXPECT_EQ(sim().requests("/account/login").size(), 3);
    }
}

// The window thread signs in (account and institution assigned together)
// while workers send requests: a worker sees the signed-in user whole, never
// one account's id with another's institution, and never a half-written text.
TEST_F(ConcurrentTest, WorkersSeeTheSignedInUserWhole)
{
    auto consistent = [](const QString& user, const QString& inst, const QString& login) {
        const QString n = user.mid(1);
        return user == "U" + n && inst == "JG" + n && login == "user" + n;
    };
    const QString oldUser = RunConfig.NowLoginUserID, oldInst = RunConfig.InstitutionCode,
                  oldLogin = RunConfig.NowDoctor_loginName;
    {
        TRunConfigUpdate update;
        RunConfig.NowLoginUserID = "U0";
        RunConfig.InstitutionCode = "JG0";
        RunConfig.NowDoctor_loginName = "user0";
    }
    std::atomic<bool> stop{false};
    std::atomic<int> snapshots{0}, mixed{0};
    Worker reader([&] {
        while (!stop.load()) {
            const TRunConfigSnapshot s = RunConfig.Snapshot();
            ++snapshots;
            if (!consistent(s.NowLoginUserID, s.InstitutionCode, s.NowDoctor_loginName))
                ++mixed;
        }
    });
    const QString url = sim().url() + "/dapp/queryDappUserExits";
    Worker poster([&] {
        for (int i = 0; i < 20; ++i)
            PostJson(url, RunConfig.Token.get(), "{\"idNo\":\"1\"}", "", 3);
    });
    reader.start();
    poster.start();
    for (int n = 1; !poster.isFinished(); ++n) {
        TRunConfigUpdate update;
        RunConfig.NowLoginUserID = QString("U%1").arg(n);
        RunConfig.InstitutionCode = QString("JG%1").arg(n);
        RunConfig.NowDoctor_loginName = QString("user%1").arg(n);
        QThread::usleep(50);
    }
    stop = true;
    ASSERT_TRUE(reader.wait(60000));
    ASSERT_TRUE(poster.wait(60000));
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    const QJsonArray reqs = sim().requests("/dapp/queryDappUserExits");
    ASSERT_EQ(reqs.size(), 20);
    for (const QJsonValue& r : reqs) {
        const QJsonObject h = r.toObject().value("headers").toObject();
        EXPECT_TRUE(consistent(h.value("requserid").toString(), h.value("reqinstitutioncode").toString(),
                               h.value("requsername").toString()))
            << QJsonDocument(h).toJson().toStdString();
    }
    TRunConfigUpdate update;
    RunConfig.NowLoginUserID = oldUser;
    RunConfig.InstitutionCode = oldInst;
    RunConfig.NowDoctor_loginName = oldLogin;
}

} // namespace
