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
#include <vector>

using namespace nettest;

namespace {

class Worker : public QThread {
public:
    explicit Worker(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void run() override { m_fn(); }
private:
    std::function<void()> m_fn;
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

} // namespace
