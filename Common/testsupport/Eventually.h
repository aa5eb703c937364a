// Waiting in tests for something another thread does: a generous bound,
// never a timing assertion.
#pragma once

#include <chrono>
#include <thread>

namespace ZelTest {

// Polls condition every pollMs until it holds (true) or ms milliseconds have
// passed (false). A condition that asks a server (the X server) polls less
// often, so a loaded machine's server is not flooded with connections.
template <typename Condition>
bool Eventually(Condition condition, long ms = 10000, long pollMs = 1) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

}  // namespace ZelTest
