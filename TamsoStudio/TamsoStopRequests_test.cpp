// The core's stop requests reach the document once, and only for the run
// they were made in: a monitor thread's late request from an earlier run,
// or a second one, is dropped on the main thread.
// zel-test-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TamsoDocumentRules.h"

namespace {

// A document whose main thread is the test's: posted calls wait in a queue.
class QueueDocument : public TamsoDocumentActions {
public:
    QueueDocument() : controller(*this, [this](std::function<void()> call) { Post(std::move(call)); }) {}

    void runPipeline() override { ++runs; }
    void stopPipeline() override {
        ++stops;
        controller.Stops().Stopped();
    }
    void Post(std::function<void()> call) {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(call));
    }
    // Runs what has been posted so far.
    void Drain() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.swap(queue);
        }
        for (auto& call : calls) call();
    }

    GUIController controller;
    int runs = 0, stops = 0;
    std::mutex lock;
    std::deque<std::function<void()>> queue;
};

TEST(TamsoStopRequests, RepeatedAndStaleRequestsAreDropped) {
    QueueDocument document;
    document.controller.Stops().BeginRun();
    std::thread([&] {
        document.controller.RequestStop();
        document.controller.RequestStop();  // a repeat
    }).join();
    document.Drain();
    EXPECT_EQ(document.stops, 1);

    // A request of run 2 still queued when the user stopped and started run 3.
    document.controller.Stops().BeginRun();
    std::thread([&] { document.controller.RequestStop(); }).join();
    document.controller.Stops().BeginRun();
    document.Drain();
    EXPECT_EQ(document.stops, 1);

    // The user stopped run 3 by hand; the monitor's request comes after.
    std::thread([&] { document.controller.RequestStop(); }).join();
    document.controller.Stops().Stopped();
    document.Drain();
    EXPECT_EQ(document.stops, 1);

    // Run 4 asks once and is stopped once.
    document.controller.Stops().BeginRun();
    std::thread([&] { document.controller.RequestStop(); }).join();
    document.Drain();
    EXPECT_EQ(document.stops, 2);

    // RequestRun is posted too; RunMessageLoop does nothing.
    document.controller.RunMessageLoop();
    std::thread([&] { document.controller.RequestRun(); }).join();
    document.Drain();
    EXPECT_EQ(document.runs, 1);
}

TEST(TamsoStopRequests, MonitorsRacingNewRunsStopEachRunAtMostOnce) {
    QueueDocument document;
    std::atomic<bool> done{false};
    std::vector<std::thread> monitors;
    for (int i = 0; i < 4; ++i)
        monitors.emplace_back([&] {
            while (!done) {
                document.controller.RequestStop();
                std::this_thread::yield();
            }
        });
    const int runs = 200;
    for (int run = 1; run <= runs; ++run) {
        document.controller.Stops().BeginRun();
        // Requests of earlier runs still arrive; this run's stops it once.
        while (document.stops < run) {
            document.Drain();
            std::this_thread::yield();
        }
        document.Drain();
        ASSERT_EQ(document.stops, run);
    }
    done = true;
    for (std::thread& monitor : monitors) monitor.join();
    document.Drain();
    EXPECT_EQ(document.stops, runs);
}

}  // namespace
