// Items per second from one producer thread to one consumer thread through
// the blocking container, beside a plain std::mutex + condition_variable
// deque of the same capacity.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "RatioReporter.h"
#include "ThreadLibrary.h"

namespace {

constexpr int kItemsPerIteration = 20000;

void BM_LockableLinearContainer(benchmark::State& state) {
    const unsigned capacity = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        ThreadLibrary::LockableLinearContainer<int> container(capacity);
        std::thread producer([&] {
            for (int i = 0; i < kItemsPerIteration; ++i) container.DoPut(i, 1, 0);
        });
        long long sum = 0;
        for (int i = 0; i < kItemsPerIteration; ++i) {
            int item = 0;
            container.DoGet(item, 0, 0);
            sum += item;
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerIteration);
}

// The peer: the textbook bounded queue.
class PlainBoundedQueue {
public:
    explicit PlainBoundedQueue(size_t capacity) : m_capacity(capacity) {}
    void Put(int item) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_items.size() < m_capacity; });
        m_items.push_back(item);
        m_notEmpty.notify_one();
    }
    int Get() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return !m_items.empty(); });
        const int item = m_items.front();
        m_items.pop_front();
        m_notFull.notify_one();
        return item;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    std::deque<int> m_items;
    size_t m_capacity;
};

void BM_MutexConditionDeque(benchmark::State& state) {
    const size_t capacity = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        PlainBoundedQueue queue(capacity);
        std::thread producer([&] {
            for (int i = 0; i < kItemsPerIteration; ++i) queue.Put(i);
        });
        long long sum = 0;
        for (int i = 0; i < kItemsPerIteration; ++i) sum += queue.Get();
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerIteration);
}

// Capacity 2 and 20 are the link sizes the engine uses; 1000 shows the
// uncontended cost.
BENCHMARK(BM_LockableLinearContainer)->Arg(2)->Arg(20)->Arg(1000)->UseRealTime();
BENCHMARK(BM_MutexConditionDeque)->Arg(2)->Arg(20)->Arg(1000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const ZelBench::Pairs pairs = {
        {"BM_LockableLinearContainer/2/real_time", "BM_MutexConditionDeque/2/real_time"},
        {"BM_LockableLinearContainer/20/real_time", "BM_MutexConditionDeque/20/real_time"},
        {"BM_LockableLinearContainer/1000/real_time", "BM_MutexConditionDeque/1000/real_time"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "container / deque");
}

