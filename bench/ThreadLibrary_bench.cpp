// Items per second from one producer thread to one consumer thread through
// the blocking container, beside a plain std::mutex + condition_variable
// deque of the same capacity.
#include <benchmark/benchmark.h>

#include <thread>

#include "PlainBoundedQueue.h"
#include "RatioReporter.h"
#include "ThreadLibrary.h"

namespace {

// SetItemsProcessed multiplies the iteration count by this figure.
constexpr int kItemsPerIteration = 20000;

void BM_LockableLinearContainer(benchmark::State& state) {
    // The benchmark argument (2, 20 or 1000) sets the container's capacity.
    const unsigned capacity = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        // Each iteration builds a fresh container and thread, so their set-up falls inside the
        // timed loop.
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
        // DoNotOptimize keeps the sum alive, so the consumer loop cannot be dropped.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItemsPerIteration);
}


void BM_MutexConditionDeque(benchmark::State& state) {
    // The deque gets the same capacity, so each pair of runs differs only in the container type.
    const size_t capacity = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        ZelBench::PlainBoundedQueue<int> queue(capacity);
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
    // Each pair joins a container run with the deque run of the same capacity, named as Google
    // Benchmark names them: function/argument/real_time.
    const ZelBench::Pairs pairs = {
        {"BM_LockableLinearContainer/2/real_time", "BM_MutexConditionDeque/2/real_time"},
        {"BM_LockableLinearContainer/20/real_time", "BM_MutexConditionDeque/20/real_time"},
        {"BM_LockableLinearContainer/1000/real_time", "BM_MutexConditionDeque/1000/real_time"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "container / deque");
}

