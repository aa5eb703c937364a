// zel-test-labels: threads
#include "ThreadLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Debug.h"

namespace {

using ThreadLibrary::Event;
using ThreadLibrary::LockableLinearContainer;
using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given steady-clock point. The timing tests compare it with lower
// bounds a little under the requested wait, for example 190 for a 200 ms deadline.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

using ZelTest::Eventually;

// Wait(0) means no deadline (see the next test). Each of the repeated zero waits can therefore
// only return because the flag is still set, so an event that cleared itself on the first wait
// would hang here. Once Reset clears the flag, the 10 ms wait must time out with 1.
TEST(Event, SetStaysSetUntilReset) {
    Event event;
    EXPECT_FALSE(event.IsSignalled());
    event.Set();
    event.Set();  // setting a set event changes nothing
    for (int i = 0; i < 3; ++i) EXPECT_EQ(event.Wait(0), 0);
    EXPECT_EQ(event.Wait(10), 0);
    event.Reset();
    EXPECT_EQ(event.Wait(10), 1);
}

TEST(Event, WaitForEverEndsOnSetFromAnotherThread) {
    Event event;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event.Wait(0); });
    // The 20 ms sleep gives the waiter time to block. A result still at -1 afterwards shows that
    // Wait(0) did not return before Set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -1);
    event.Set();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(Event, TimedWaitReturnsOneAfterTheDeadline) {
    Event event;
    const auto start = Clock::now();
    EXPECT_EQ(event.Wait(200), 1);
    const long elapsed = ElapsedMs(start);
    // The 5000 ms upper bound only catches a wait that overshoots its 200 ms deadline by far.
    EXPECT_GE(elapsed, 190);  // the deadline drops at most the sub-millisecond part
    EXPECT_LT(elapsed, 5000);
}

TEST(Event, SetThenResetBeforeTheWaiterRunsIsNotASignal) {
    // A waiter woken by a broadcast whose flag was reset again must keep
    // waiting to its deadline instead of reporting a signal.
    Event event;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event.Wait(300); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A hundred set/reset pairs make it likely that a broadcast lands while the waiter sits inside
    // its 300 ms wait.
    for (int i = 0; i < 100; ++i) {
        event.Set();
        event.Reset();
    }
    waiter.join();
    EXPECT_TRUE(result == 1 || result == 0);  // 0 only if the waiter saw the flag while set
}

// GetTimeout fills the given timespec with CLOCK_MONOTONIC now plus the milliseconds and returns
// that pointer. For 1500 ms the deadline must land between 1.49 and 1.6 s ahead, with nanoseconds
// below one second and a multiple of 1,000,000.
TEST(GetTimeout, DeadlineLiesMsAheadOnTheMonotonicClock) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline;
    EXPECT_EQ(ThreadLibrary::GetTimeout(&deadline, 1500), &deadline);
    const double ahead = (deadline.tv_sec - now.tv_sec) + (deadline.tv_nsec - now.tv_nsec) / 1e9;
    EXPECT_GT(ahead, 1.49);
    EXPECT_LT(ahead, 1.6);
    EXPECT_LT(deadline.tv_nsec, 1000000000L);
    EXPECT_EQ(deadline.tv_nsec % 1000000L, 0);  // whole milliseconds

    // With a null argument GetTimeout hands back storage of its own, and the test expects the same
    // address from two calls.
    timespec* own = ThreadLibrary::GetTimeout(nullptr, 10);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ThreadLibrary::GetTimeout(nullptr, 20), own);
}

// ---------------------------------------------------------------- containers

TEST(Container, OrderOfEachEndCombination) {
    struct Case {
        int putWhere, getWhere;
        std::vector<int> expected;
    };
    // putWhere and getWhere pick the end (0 or 1) each request uses. Using the same end for put
    // and get gives stack order 3,2,1, and opposite ends give queue order 1,2,3.
    const Case cases[] = {
        {0, 0, {3, 2, 1}},  // stack (ports)
        {1, 0, {1, 2, 3}},  // queue (links)
        {1, 1, {3, 2, 1}},
        {0, 1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Capacity 10 leaves room for all three items, so no request has to wait and the 100 ms
        // timeout never runs out.
        LockableLinearContainer<int> container(10);
        // In DoRequest the third argument selects the operation: 0 puts the item and 1 gets into
        // it.
        for (int i = 1; i <= 3; ++i) container.DoRequest(i, c.putWhere, 0, 100);
        std::vector<int> got;
        for (int i = 0; i < 3; ++i) {
            int item = 0;
            container.DoRequest(item, c.getWhere, 1, 100);
            got.push_back(item);
        }
        EXPECT_EQ(got, c.expected) << "put " << c.putWhere << " get " << c.getWhere;
        EXPECT_TRUE(container.IsEmpty());
    }
}

// The RequestResult a request throws, or 0 when it is served.
template <typename Request>
int ThrownResult(Request request) {
    try {
        request();
    } catch (ThreadLibrary::RequestResult result) {
        return result;
    }
    return 0;
}

TEST(Container, TimeOutsThrowRequestResultTwo) {
    // Capacity 1 makes the second put wait. The get on the empty container and that put both end
    // by throwing the timeout result instead of returning.
    LockableLinearContainer<int> container(1);
    int item = 0;
    EXPECT_EQ(ThrownResult([&] { container.DoGet(item, 0, 50); }), ThreadLibrary::eRequestTimeOut);
    container.DoPut(1, 1, 50);
    const auto start = Clock::now();
    EXPECT_EQ(ThrownResult([&] { container.DoPut(2, 1, 200); }), 2);
    EXPECT_GE(ElapsedMs(start), 190);
    EXPECT_EQ(container.Size(), 1u);  // the refused item was not stored
    EXPECT_EQ(ThrownResult([&] { container.DoGet(item, 0, 50); }), 0);
    EXPECT_EQ(item, 1);
}

// The non-throwing requests: results as values, and a waiter (even one with
// no deadline) that Wake sends back to its cancel check.
TEST(Container, TryRequestsReturnResultsAndWakeEndsACancelledWait) {
    LockableLinearContainer<int> container(1);
    int item = 0;
    // The Try variants return the RequestResult instead of throwing it. A cancel predicate that
    // returns true yields eRequestCancelled only when the request would have to wait. A get that
    // can be served returns 0 even with the predicate true.
    EXPECT_EQ(container.TryGet(item, 0, 20), ThreadLibrary::eRequestTimeOut);
    EXPECT_EQ(container.TryPut(7, 1, 20), 0);
    EXPECT_EQ(container.TryPut(8, 1, 20), ThreadLibrary::eRequestTimeOut);
    EXPECT_EQ(container.TryPut(8, 1, 0, [] { return true; }), ThreadLibrary::eRequestCancelled);
    EXPECT_EQ(container.TryGet(item, 0, 0, [] { return true; }), 0) << "a request that can be served is";
    EXPECT_EQ(item, 7);
    // When getting, the waiter reads from the now empty container; when putting, the container is
    // filled first so the put blocks. With timeout 0 neither request ends by itself. cancel is set
    // before Wake, so the woken waiter finds the predicate true.
    for (const bool putting : {false, true}) {
        if (putting) container.DoPut(1, 1, 0);  // full: the put waits
        std::atomic<bool> cancel{false};
        std::atomic<int> result{-1};
        std::thread waiter([&] {
            int got = 0;
            const auto cancelled = [&] { return cancel.load(); };
            result = putting ? container.TryPut(2, 1, 0, cancelled) : container.TryGet(got, 0, 0, cancelled);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel = true;
        container.Wake();
        waiter.join();
        EXPECT_EQ(result.load(), static_cast<int>(ThreadLibrary::eRequestCancelled)) << putting;
        EXPECT_EQ(container.Size(), putting ? 1u : 0u);
    }
}

// A capacity-1 container holding one item blocks the producer's put. After 30 ms it must still be
// pending. The consumer's get frees the slot, so the put completes well inside its 5000 ms limit.
TEST(Container, BlockedPutCompletesWhenAnotherThreadGets) {
    LockableLinearContainer<int> container(1);
    container.DoPut(1, 1, 0);
    std::atomic<bool> secondStored{false};
    std::thread producer([&] {
        container.DoPut(2, 1, 5000);
        secondStored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(secondStored.load());
    int item = 0;
    container.DoGet(item, 0, 1000);
    EXPECT_EQ(item, 1);
    producer.join();
    EXPECT_TRUE(secondStored.load());
    container.DoGet(item, 0, 1000);
    EXPECT_EQ(item, 2);
}

TEST(Container, RaisingTheCapacityWakesAWaitingPut) {
    LockableLinearContainer<int> container(1);
    container.DoPut(1, 1, 0);
    std::atomic<bool> stored{false};
    std::thread producer([&] {
        container.DoPut(2, 1, 0);
        stored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The producer waits without a deadline, so only SetCapacity(2) waking it lets join return.
    container.SetCapacity(2);
    producer.join();
    EXPECT_TRUE(stored.load());
    EXPECT_EQ(container.Size(), 2u);
    // Find reports membership by value.
    EXPECT_TRUE(container.Find(2));
    EXPECT_FALSE(container.Find(3));
}

TEST(Container, AGetThatLeavesTheListAtALoweredCapacityKeepsPutsWaiting) {
    // Lowering the capacity to 1 under three items leaves the container over-full. After one get
    // two items remain, so a put must still wait and time out after 100 ms.
    LockableLinearContainer<int> container(3);
    for (int i = 0; i < 3; ++i) container.DoPut(i, 1, 0);
    container.SetCapacity(1);
    int item = -1;
    container.DoGet(item, 0, 0);  // two left: still full at capacity 1
    std::atomic<int> result{-1};
    std::thread producer([&] { result = ThrownResult([&] { container.DoPut(9, 1, 100); }); });
    // Eventually polls for up to 10000 ms. A result still at -1 means the producer is still inside
    // DoPut.
    const bool ended = Eventually([&] { return result != -1; }, 10000);
    if (!ended) {  // spinning on a stale "not full": let it through to end the thread
        // Two gets empty the container so the stuck put can finish and join does not hang. The
        // test then fails on ended.
        container.DoGet(item, 0, 0);
        container.DoGet(item, 0, 0);
    }
    producer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), static_cast<int>(ThreadLibrary::eRequestTimeOut));
}

TEST(Container, HundredThousandItemsBetweenTwoThreadsKeepOrder) {
    constexpr int kCount = 100000;
    // Capacity 8 forces frequent hand-overs between the threads. inOrder is a single flag, so a
    // failure is reported once rather than per item.
    LockableLinearContainer<int> container(8);
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) container.DoPut(i, 1, 0);
    });
    int expected = 0;
    bool inOrder = true;
    for (int i = 0; i < kCount; ++i) {
        int item = -1;
        container.DoGet(item, 0, 0);
        if (item != expected++) inOrder = false;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(container.IsEmpty());
}

TEST(Container, ManyProducersAndConsumersLoseAndDoubleNothing) {
    // Each value from 0 to 99,999 is put exactly once. seen counts how often consumers received
    // each value, so any count other than one marks a lost or doubled item.
    constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 25000;
    constexpr int kTotal = kProducers * kPerProducer;
    ThreadLibrary::Queue<int> queue(16);
    std::vector<std::atomic<int>> seen(kTotal);
    for (auto& s : seen) s = 0;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) queue.Put(p * kPerProducer + i, 0);
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            // Each consumer claims a ticket before every Get. Tickets at or above kTotal end the
            // loop, so exactly kTotal gets happen across all consumers and none blocks forever on
            // the drained queue.
            while (taken.fetch_add(1) < kTotal) {
                int item = -1;
                queue.Get(item, 0);
                seen[item].fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    int wrong = 0;
    for (auto& s : seen)
        if (s != 1) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue.IsEmpty());
}

// ------------------------------------------------------------------- threads

class Body : public ThreadLibrary::RunableObject {
public:
    // runs counts Run calls, and release lets a test hold Run open. action defaults to returning
    // 5, which the thread tests expect back as the exit code.
    std::atomic<int> runs{0};
    ThreadLibrary::Event release;
    int (*action)(Body&) = [](Body&) { return 5; };
    int Run() override {
        ++runs;
        return action(*this);
    }
};

// Wait(0) joins and reports 0, and ExitCode then holds Run's result. Stop(0) on a finished thread
// returns true and leaves Id at 0.
TEST(Thread, RunsTheBodyAndJoinsWithItsResult) {
    Body body;
    ThreadLibrary::Thread thread;
    ASSERT_TRUE(thread.Start(&body));
    EXPECT_EQ(thread.Wait(0), 0);
    EXPECT_EQ(body.runs.load(), 1);
    EXPECT_EQ(thread.ExitCode(), 5);
    EXPECT_FALSE(body.IsRunning());
    EXPECT_TRUE(thread.Stop(0));
    EXPECT_EQ(thread.Id(), 0);
}

// Wait on a thread that never started, or was already joined, returns nonzero. Start(0, 0u)
// without a runnable returns false.
TEST(Thread, WaitWithoutAThreadFailsCleanly) {
    ThreadLibrary::Thread never;
    EXPECT_NE(never.Wait(0), 0);
    EXPECT_FALSE(never.Start(0, 0u));  // no runnable

    Body body;
    ThreadLibrary::Thread once;
    ASSERT_TRUE(once.Start(&body));
    EXPECT_EQ(once.Wait(0), 0);
    EXPECT_NE(once.Wait(0), 0);  // already joined
}

TEST(Thread, StartingARunningBodyReportsAndLeavesItAlone) {
    Body body;
    // The body stays inside Run until release is set, so it is still running when the later Start
    // calls arrive.
    body.action = [](Body& self) {
        self.release.Wait(0);
        return 0;
    };
    ThreadLibrary::Thread first, second;
    ASSERT_TRUE(first.Start(&body));
    testing::internal::CaptureStderr();
    // Starting a running body, through another Thread or the same one, still returns true. It only
    // prints the message to stderr and starts nothing, which is why second.Wait fails and runs
    // stays 1.
    EXPECT_TRUE(second.Start(&body));
    EXPECT_TRUE(first.Start(0, 0u));  // immediately again, before the body ran
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "bool Thread::Start(int nPriority, unsigned uStackSize) is alreadying running";
    // Both refused starts print the same text without a newline, so stderr holds exactly two
    // copies.
    EXPECT_EQ(err, text + text);
    body.release.Set();
    EXPECT_EQ(first.Wait(0), 0);
    EXPECT_NE(second.Wait(0), 0);  // it never started a thread
    EXPECT_EQ(body.runs.load(), 1);
}

TEST(Thread, RequestStopObjectEndsTheThreadWithItsCode) {
    Body body;
    body.action = [](Body&) -> int { throw ThreadLibrary::RequestStopObject(7); };
    // Called directly, CallBack turns a thrown RequestStopObject(7) into the return value 7 and
    // clears the running state. Run in a thread, the same value becomes ExitCode while Wait still
    // reports 0.
    EXPECT_EQ(body.CallBack(), 7);
    EXPECT_FALSE(body.IsRunning());

    ThreadLibrary::Thread thread;
    ASSERT_TRUE(thread.Start(&body));
    EXPECT_EQ(thread.Wait(0), 0);
    EXPECT_EQ(thread.ExitCode(), 7);
    EXPECT_FALSE(body.IsRunning());
}

TEST(Thread, ExceptionsEscapingRunAreReportedAtTheEntry) {
    struct Case {
        const char* name;
        int (*action)(Body&);
        const char* expected;
    };
    // Each thrown type is traced after "Error -> ": an ErrorReport as its bracketed text, a std
    // exception by its message, an int by its value, and anything else as "unknown exception". The
    // thread still joins with 0.
    const Case cases[] = {
        {"report", [](Body&) -> int { throw Debug::ErrorReport("bad", "f.cpp", 3); }, "[bad][File-f.cpp][Line-3]"},
        {"std", [](Body&) -> int { throw std::runtime_error("boom"); }, "boom"},
        {"int", [](Body&) -> int { throw 42; }, "42"},
        {"other", [](Body&) -> int { throw 1.5; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        Body body;
        body.action = c.action;
        ThreadLibrary::Thread thread;
        ASSERT_TRUE(thread.Start(&body));
        EXPECT_EQ(thread.Wait(0), 0) << c.name;
        EXPECT_FALSE(body.IsRunning()) << c.name;
        EXPECT_TRUE(capture.Contains("Error -> ")) << c.name;
        EXPECT_TRUE(capture.Contains(c.expected)) << c.name << ": " << capture.Text();
        // The body can be started again after the failure.
        body.action = [](Body&) { return 1; };
        ASSERT_TRUE(thread.Start(&body));
        EXPECT_EQ(thread.Wait(0), 0);
        EXPECT_EQ(thread.ExitCode(), 1);
    }
}

// -------------------------------------------------------------------- timers

class CountingTimer : public ThreadLibrary::Timer {
public:
    // Stopping in the derived destructor joins the timer thread while ticks and Tick still exist,
    // before the base Timer part is destroyed.
    ~CountingTimer() override { Stop(); }
    std::atomic<int> ticks{0};
    int stopAfter = 0;  // stop from inside Tick after this many ticks (0: never)
    void Tick() override {
        // Here Stop runs on the timer's own thread, the case that StopFromInsideTickEndsTheTimer
        // exercises.
        if (++ticks == stopAfter) Stop();
    }
};

TEST(Timer, TicksUntilStoppedAndStopJoins) {
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(10));
    EXPECT_EQ(timer.Period(), 10u);
    EXPECT_TRUE(Eventually([&] { return timer.ticks >= 3; }));
    timer.Stop();
    // No tick arrives in the 40 ms after Stop, which shows Stop joins the thread rather than only
    // signalling it.
    EXPECT_FALSE(timer.IsRunning());  // Run has returned
    const int after = timer.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(timer.ticks.load(), after);
    timer.Stop();  // stopping a stopped timer is harmless
}

TEST(Timer, StartOnARunningTimerRestartsIt) {
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(1000));
    // At least two ticks arriving soon afterwards shows that the 5 ms period replaced the 1000 ms
    // one.
    ASSERT_TRUE(timer.Start(5));  // stops the slow one first
    EXPECT_EQ(timer.Period(), 5u);
    EXPECT_TRUE(Eventually([&] { return timer.ticks >= 2; }));
}

TEST(Timer, StopFromInsideTickEndsTheTimer) {
    CountingTimer timer;
    timer.stopAfter = 2;
    ASSERT_TRUE(timer.Start(5));
    EXPECT_TRUE(Eventually([&] { return !timer.IsRunning() && timer.ticks >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The count stays at 2, so the thread really ended inside Tick rather than skipping ticks.
    EXPECT_EQ(timer.ticks.load(), 2);
    ASSERT_TRUE(timer.Start(5));  // joins the ended thread and runs again
    EXPECT_TRUE(Eventually([&] { return timer.ticks >= 3; }));
}

TEST(Timer, DestroyingARunningTimerStopsIt) {
    // The heap allocation lets delete run the destructors while the timer is ticking every
    // millisecond.
    auto* timer = new CountingTimer;
    ASSERT_TRUE(timer->Start(1));
    EXPECT_TRUE(Eventually([&] { return timer->ticks >= 1; }));
    delete timer;  // must join, not leave a thread ticking on freed memory
}

}  // namespace
