// zel-test-labels: threads
// The Marquell bundle through the roster: the colour adjuster clears the
// third channel once all three inputs have arrived, and discards images of
// the wrong class with a warning.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Image.h"
#include "PluginTestKit.h"
#include "Port.h"

using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::Running;

namespace {

std::unique_ptr<Zel::Processor> MakeAdjuster() { return PluginTest::NewProcessor("Marquell", "ColorAdjuster"); }

// Builds a one-row colour image from interleaved RGB bytes, so six bytes give a 2 x 1 image; the
// allocation is checked with a non-fatal expectation.
Zel::Image* Color(std::vector<unsigned char> rgb) {
    auto* image = new Zel::RgbColorImage;
    EXPECT_TRUE(image->Allocate(static_cast<unsigned>(rgb.size() / 3), 1));
    std::copy(rgb.begin(), rgb.end(), image->PixelContainer().Bytes());
    return image;
}

// Widens each byte to int so results compare against int vector literals and print as numbers on
// failure.
std::vector<int> Bytes(Zel::Image& image) {
    const unsigned char* v = image.PixelContainer().Bytes();
    return std::vector<int>(v, v + image.PixelContainer().ByteCount());
}

TEST(Marquell, RegistersTheColorAdjuster) {
    PluginTest::ExpectPrototypes("Marquell", {{"ColorAdjuster", 3, 1, false, true}});
    auto p = MakeAdjuster();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->InputPortNumber(0)->Name(), "RGB(fluor)");
    EXPECT_EQ(p->InputPortNumber(1)->Name(), "Gain(1..10)");
    EXPECT_EQ(p->InputPortNumber(2)->Name(), "Norm(1..2)");
    EXPECT_EQ(p->OutputPortNumber(0)->Name(), ">");
}

TEST(Marquell, ClearsTheThirdChannelOnceAllInputsHaveArrived) {
    auto p = MakeAdjuster();
    ASSERT_NE(p, nullptr);
    Running running(*p, 300);
    ASSERT_TRUE(running.Push(0, Color({10, 20, 30, 1, 2, 3})));
    ASSERT_TRUE(running.Push(1, MakeGray(2, 2, 7)));
    // With only two of the three inputs pushed, nothing comes out; the normalisation image's 1 x 1
    // size also differs from the gain's 2 x 2, so sizes are not compared.
    EXPECT_EQ(running.Pop(0), nullptr);  // waits for the normalisation image
    ASSERT_TRUE(running.Push(2, MakeGray(1, 1, 9)));
    ImagePtr out = running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), (std::vector<int>{10, 20, 0, 1, 2, 0}));

    // Control images are not read: empty ones pass as well.
    ASSERT_TRUE(running.Push(0, Color({40, 50, 60})));
    // Default-constructed grey-scale images hold no pixels; they pass because the processor
    // deletes them unread.
    ASSERT_TRUE(running.Push(1, new Zel::GrayScaleImage));
    ASSERT_TRUE(running.Push(2, new Zel::GrayScaleImage));
    out = running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), (std::vector<int>{40, 50, 0}));
}

TEST(Marquell, DiscardsAGrayImageAtTheColorInputWithAWarning) {
    ZelTest::CaptureTrace trace;
    auto p = MakeAdjuster();
    ASSERT_NE(p, nullptr);
    Running running(*p);
    // The port discards this grey-scale image, so the colour image pushed next is the one the
    // cycle uses, and the output is of the colour class with its third byte cleared.
    ASSERT_TRUE(running.Push(0, MakeGray(3, 1, 10)));
    ASSERT_TRUE(running.Push(0, Color({10, 20, 30})));
    ASSERT_TRUE(running.Push(1, MakeGray(1, 1)));
    ASSERT_TRUE(running.Push(2, MakeGray(1, 1)));
    ImagePtr out = running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(dynamic_cast<Zel::RgbColorImage*>(out.get()), nullptr);
    EXPECT_EQ(Bytes(*out), (std::vector<int>{10, 20, 0}));
    // Streams the captured trace on failure, so the actual warning wording shows up.
    EXPECT_TRUE(trace.Contains("InputPort 0 of Processor ColorAdjuster has wrong image type")) << trace.Text();
}

}  // namespace
