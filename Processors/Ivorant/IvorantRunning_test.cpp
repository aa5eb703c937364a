// zel-test-labels: threads
// Ivorant's operators on their own thread, under the single-processor
// executor, opened from the bundle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BuiltinsTestKit.h"
#include "Image.h"
#include "PluginTestKit.h"

using BuiltinsTest::ImagePtr;

namespace {

using ProcessorPtr = std::unique_ptr<Zel::Processor>;

// Each call builds a new processor from the opened Ivorant library by prototype name.
ProcessorPtr Make(const char* name) { return PluginTest::NewProcessor("Ivorant", name); }

TEST(Ivorant, OperatorsRunOnTheirThread) {
    ProcessorPtr add = Make("Add");
    ProcessorPtr negate = Make("Negate");
    ASSERT_NE(add, nullptr);
    ASSERT_NE(negate, nullptr);
    {
        BuiltinsTest::Running running(*add);
        ASSERT_TRUE(running.Push(0, BuiltinsTest::MakeGray(4, 2, 100)));
        ASSERT_TRUE(running.Push(1, BuiltinsTest::MakeGray(4, 2, 150)));
        ImagePtr sum = running.Pop(0);
        ASSERT_NE(sum, nullptr);
        const unsigned char* v = sum->PixelContainer().Bytes();
        // The sums rise by 2 per pixel from 250 and saturate at 255 from the fourth pixel on.
        EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{250, 252, 254, 255, 255, 255, 255, 255}));
    }
    BuiltinsTest::Running running(*negate);
    ASSERT_TRUE(running.Push(0, BuiltinsTest::MakeGray(2, 1, 0)));
    ImagePtr inverted = running.Pop(0);
    ASSERT_NE(inverted, nullptr);
    // Byte negation is bitwise: 0 becomes 255 and 1 becomes 254.
    EXPECT_EQ(inverted->PixelContainer().Bytes()[0], 255);
    EXPECT_EQ(inverted->PixelContainer().Bytes()[1], 254);
}

}  // namespace
