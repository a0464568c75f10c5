#pragma once
// A first-in-first-out queue of object pointers shared between threads: the
// broker receiver, the main window and the grab sender pass broker messages
// through it.
//
// The queue never frees an item. Whoever pops an item owns it and frees it;
// the owner of a queue pops and frees what is left before destroying it.
// Every operation holds the queue's lock for its duration and none waits for
// items: Pop on an empty queue gives nothing.
#include <QList>

#include <deque>
#include <mutex>

template <typename T>
class TCnQueue {
public:
    TCnQueue() = default;
    // Frees the queue's own storage, never the items.
    ~TCnQueue() = default;
    TCnQueue(const TCnQueue&) = delete;
    TCnQueue& operator=(const TCnQueue&) = delete;

    // Appends the item at the tail; a missing item (nullptr) is ignored.
    void Push(T* Data)
    {
        if (!Data)
            return;
        std::lock_guard<std::mutex> g(FLock);
        FItems.push_back(Data);
    }

    // Takes the head item, or nullptr when the queue is empty.
    T* Pop()
    {
        std::lock_guard<std::mutex> g(FLock);
        if (FItems.empty())
            return nullptr;
        T* data = FItems.front();
        FItems.pop_front();
        return data;
    }

    int Size() const
    {
        std::lock_guard<std::mutex> g(FLock);
        return int(FItems.size());
    }

    // The queued items in queue order (index 0 = head), copied under the
    // lock: a snapshot that later pushes and pops do not change. Readers only
    // look at the items; they never change the queue through it.
    QList<T*> ArrayList() const
    {
        std::lock_guard<std::mutex> g(FLock);
        return QList<T*>(FItems.begin(), FItems.end());
    }

private:
    mutable std::mutex FLock;
    std::deque<T*> FItems; // head at the front
};
