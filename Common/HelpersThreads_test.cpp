// zel-test-labels: threads
// The string and path helpers are called from many threads at once; each
// call must produce its own result.
#include "Executable.h"
#include "OsAPI.h"
#include "Tolvek.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Six threads each format 2000 pairs of strings and record mismatches in their own slot of bad, so
// no slot is written by two threads. Every thread must also see the same executable path.
TEST(Helpers, ConcurrentCallsKeepTheirOwnResult) {
    std::vector<std::thread> threads;
    std::vector<int> bad(6, 0);
    std::vector<std::string> paths(6), uuids(6);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &bad, &paths, &uuids] {
            paths[t] = std::string(Executable::SelfPath()) + "|" + Executable::SelfPathWithName();
            OsAPI::Uuid uuid;
            if (uuid.Generate()) uuids[t] = uuid.Text();
            for (int i = 0; i < 2000; ++i) {
                std::string expected = std::to_string(t) + "-" + std::to_string(i);
                if (Tolvek::FormatString("%d-%d", t, i) != expected) ++bad[t];
                if (Tolvek::IntegerToString(i) != std::to_string(i)) ++bad[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(0, bad[t]);
        EXPECT_EQ(paths[0], paths[t]);
    }
    // All six UUIDs must differ. A failed Generate leaves an empty string, so two failures would
    // make the set smaller.
    EXPECT_EQ(6u, std::set<std::string>(uuids.begin(), uuids.end()).size());
}

}  // namespace
