// The order queue: first in, first out, shared between threads; it never
// frees an item. The stress test also runs in the ThreadSanitizer build.
#include "CnQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Item {
    explicit Item(int p = 0, int s = 0, std::atomic<int>* freed = nullptr) : producer(p), seq(s), freedCount(freed) {}
    ~Item()
    {
        if (freedCount)
            ++*freedCount;
    }
    int producer;
    int seq;
    std::atomic<int>* freedCount;
};

} // namespace

TEST(CnQueue, FirstInFirstOutWithSnapshot)
{
    TCnQueue<Item> q;
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.Size(), 0);

    Item a(0, 1), b(0, 2), c(0, 3);
    q.Push(&a);
    q.Push(nullptr);
    q.Push(&b);
    q.Push(&c);
    EXPECT_EQ(q.Size(), 3);
    EXPECT_EQ(q.ArrayList(), (QList<Item*>{&a, &b, &c}));

    const QList<Item*> before = q.ArrayList();
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.Size(), 2);
    EXPECT_EQ(q.ArrayList(), (QList<Item*>{&b, &c}));
    // A snapshot taken earlier is not changed by the pop.
    EXPECT_EQ(before, (QList<Item*>{&a, &b, &c}));

    EXPECT_EQ(q.Pop(), &b);
    EXPECT_EQ(q.Pop(), &c);
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_EQ(q.Size(), 0);
    EXPECT_TRUE(q.ArrayList().isEmpty());
}

TEST(CnQueue, DestroyingAQueueFreesNoItem)
{
    std::atomic<int> freed{0};
    std::vector<std::unique_ptr<Item>> owned;
    {
        TCnQueue<Item> q;
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<Item>(0, i, &freed));
            q.Push(owned.back().get());
        }
    }
    EXPECT_EQ(freed.load(), 0);
    owned.clear();
    EXPECT_EQ(freed.load(), 3);
}

// Producers push numbered items, consumers pop them, a reader keeps taking
// snapshots and reads the items in them. Every item comes out exactly once,
// each producer's items in the order pushed, and every snapshot holds each
// producer's items in that order. Popped items are freed at the end, so the
// reader never looks at a freed item.
TEST(CnQueue, ProducersConsumersAndSnapshotReaders)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 5000;
    TCnQueue<Item> q;
    std::atomic<int> producersLeft{kProducers};
    std::atomic<int> snapshots{0};
    std::atomic<bool> snapshotOutOfOrder{false};

    std::vector<std::vector<Item*>> popped(kConsumers);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int s = 0; s < kPerProducer; ++s)
                q.Push(new Item(p, s));
            --producersLeft;
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&, c] {
            for (;;) {
                Item* it = q.Pop();
                if (it) {
                    popped[c].push_back(it);
                } else if (producersLeft.load() == 0 && q.Size() == 0) {
                    return;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    threads.emplace_back([&] {
        while (producersLeft.load() > 0 || q.Size() > 0) {
            std::vector<int> last(kProducers, -1);
            for (const Item* it : q.ArrayList()) {
                if (it->seq <= last[it->producer])
                    snapshotOutOfOrder = true;
                last[it->producer] = it->seq;
            }
            ++snapshots;
        }
    });
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE(snapshotOutOfOrder.load());
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_EQ(q.Size(), 0);
    std::vector<std::vector<bool>> got(kProducers, std::vector<bool>(kPerProducer, false));
    for (int c = 0; c < kConsumers; ++c) {
        std::vector<int> last(kProducers, -1);
        for (Item* it : popped[c]) {
            EXPECT_GT(it->seq, last[it->producer]) << "consumer " << c << " producer " << it->producer;
            last[it->producer] = it->seq;
            EXPECT_FALSE(got[it->producer][it->seq]) << "popped twice";
            got[it->producer][it->seq] = true;
            delete it;
        }
    }
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(std::count(got[p].begin(), got[p].end(), true), kPerProducer) << "producer " << p;
}
