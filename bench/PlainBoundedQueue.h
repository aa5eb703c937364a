// The peer of the engine's hand-off in the benchmarks: the textbook bounded
// queue, a std::deque under one std::mutex with two condition variables.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace ZelBench {

template <typename T>
class PlainBoundedQueue {
public:
    explicit PlainBoundedQueue(size_t capacity) : m_capacity(capacity) {}
    void Put(T item) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_items.size() < m_capacity; });
        m_items.push_back(item);
        m_notEmpty.notify_one();
    }
    T Get() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return !m_items.empty(); });
        const T item = m_items.front();
        m_items.pop_front();
        m_notFull.notify_one();
        return item;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    std::deque<T> m_items;
    size_t m_capacity;
};

}  // namespace ZelBench
