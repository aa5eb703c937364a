// zel-test-labels: threads
// A processor thread posting frames while the window's thread drains the
// slot: every frame taken is whole, and the last one posted arrives.
#include <gtest/gtest.h>

#include <thread>

#include "Windows.h"

using namespace UserInterfaceProcessor;

TEST(DunmereThreads, FramesCrossWholeAndTheNewestArrives) {
    FrameSlot slot;
    constexpr int kFrames = 10000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<unsigned char> frame;
        for (int i = 1; i <= kFrames; ++i) {
            const int w = 1 + i % 7;
            frame.assign(static_cast<size_t>(w) * 3, static_cast<unsigned char>(i & 0xff));
            slot.Put(frame, w, 1);
        }
        done = true;
    });
    std::vector<unsigned char> frame;
    int w = 0, h = 0, last = -1;
    for (;;) {
        const bool finished = done.load();
        if (slot.Take(frame, w, h)) {
            ASSERT_EQ(frame.size(), static_cast<size_t>(w) * 3);
            for (unsigned char v : frame) ASSERT_EQ(v, frame[0]);
            last = frame[0];
            continue;
        }
        if (finished) break;
    }
    producer.join();
    EXPECT_EQ(last, kFrames & 0xff);
}
