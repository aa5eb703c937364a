// zel-test-labels: threads
// A processor thread posting frames while the window's thread drains the
// slot: every frame taken is whole, and the last one posted arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Windows.h"

using namespace UserInterfaceProcessor;

TEST(DunmereThreads, FramesCrossWholeAndTheNewestArrives) {
    FrameSlot slot;
    constexpr int kFrames = 10000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        Frame frame = std::make_unique<Graphics2D::Bitmap>();
        for (int i = 1; i <= kFrames; ++i) {
            const int w = 1 + i % 7;
            ASSERT_NE(frame, nullptr);  // the slot always gives one back
            ASSERT_TRUE(frame->AllocateForOverwrite(w, 1));
            std::fill(frame->Data(), frame->Data() + frame->ByteSize(), static_cast<unsigned char>(i & 0xff));
            slot.Put(frame);
        }
        done = true;
    });
    Frame frame;
    int last = -1;
    for (;;) {
        const bool finished = done.load();
        if (slot.Take(frame)) {
            ASSERT_EQ(frame->Height(), 1u);
            const unsigned char* p = frame->Data();
            for (std::size_t i = 0; i < frame->ByteSize(); ++i) ASSERT_EQ(p[i], p[0]);
            last = p[0];
            continue;
        }
        if (finished) break;
    }
    producer.join();
    EXPECT_EQ(last, kFrames & 0xff);
}
