// zel-test-labels: threads
// Jasmer's out-of-place processors on their own thread, under the
// single-processor executor, opened from the bundle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinsTestKit.h"
#include "Image.h"
#include "PluginTestKit.h"

using BuiltinsTest::ImagePtr;

namespace {

using ProcessorPtr = std::unique_ptr<Zel::Processor>;

// Creates a processor from the Jasmer bundle by name through the plug-in kit. Each test checks the
// result for null before using it.
ProcessorPtr Make(const char* name) { return PluginTest::NewProcessor("Jasmer", name); }

TEST(Jasmer, RotateRunsOnItsThread) {
    ProcessorPtr rotate = Make("Rotate90Degree");
    ASSERT_NE(rotate, nullptr);
    // Running puts the processor on its own thread. Push feeds input port 0; Pop(0) returns the
    // passed-on input and Pop(1) the new transposed image.
    BuiltinsTest::Running running(*rotate);
    ASSERT_TRUE(running.Push(0, BuiltinsTest::MakeGray(4, 2)));
    ImagePtr original = running.Pop(0), rotated = running.Pop(1);
    ASSERT_TRUE(original && rotated);
    EXPECT_EQ(original->Width(), 4u);
    // A 4 x 2 input becomes 2 x 4.
    EXPECT_EQ(rotated->Width(), 2u);
    EXPECT_EQ(rotated->Height(), 4u);
    // Pixel (1, 3) of the result is pixel (3, 1) of the input.
    EXPECT_EQ(rotated->PixelContainer().Bytes()[3 * 2 + 1], original->PixelContainer().Bytes()[1 * 4 + 3]);
}


TEST(Jasmer, RotatedImagesDoNotDependOnWhatTheirStorageHeldBefore) {
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        // The unary plus turns each captureless lambda into a plain function pointer, so the
        // braced list has a single element type.
        for (Zel::Image* (*kind)() : {+[]() -> Zel::Image* { return new Zel::GrayScaleImage; },
                                      +[]() -> Zel::Image* { return new Zel::RgbColorImage; },
                                      +[]() -> Zel::Image* { return new Zel::ComplexImage; }}) {
            const std::vector<std::string> step =
                PluginTest::OneStep("Jasmer", "Rotate90Degree", {ZelTest::Varied(kind(), 37, 9, 1).release()});
            results.insert(results.end(), step.begin(), step.end());
        }
        return results;
    });
}

}  // namespace
