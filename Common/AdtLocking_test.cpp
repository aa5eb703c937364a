// zel-test-labels: threads
#include "Adt.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The first Lock() creates the mutex; racing first callers must end up
// sharing one mutex, so the counter sees every increment.
TEST(DataStructure, FirstLockFromManyThreadsCreatesOneMutex) {
    for (int round = 0; round < 20; ++round) {
        Adt::Pair<int, int> shared(0, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&shared] {
                for (int i = 0; i < 500; ++i) {
                    shared.Lock();
                    ++shared.first;
                    shared.Unlock();
                }
            });
        }
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(3000, shared.first);
    }
}

}  // namespace
