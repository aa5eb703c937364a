// zel-test-labels: threads
// The edge detectors' cycles on their own threads: processors made by the
// bundle, fed and drained through the single-processor executor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "CapturingOutput.h"
#include "EdgeKernels.h"
#include "Eventually.h"
#include "OpenCvImages.h"
#include "PluginTestKit.h"
#include "testsupport/BuiltinsTestKit.h"

using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeImage;
using OpenCvImages::GrayOf;
using OpenCvImages::MatOf;
using OpenCvImages::RandomGray;

namespace {

struct Cycle : PluginTest::RunningProcessor {
    // Each test builds one processor of the "Elvaro" library by name. Tests that expect a Pop to
    // return null pass a shorter timeout of 300.
    explicit Cycle(const char* name, unsigned long timeoutMs = 2000) : RunningProcessor("Elvaro", name, timeoutMs) {}
};

// The comparison is byte-exact, so float results must match the kernel bit for bit, not merely
// approximately.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

template <class Kind>
Kind* As(const ImagePtr& image) {
    // Returns null both for a null image and for another kind, so an ASSERT catches a wrong port
    // kind.
    return dynamic_cast<Kind*>(image.get());
}

Zel::IntegerImage* IntsOf(int w, int h, int value) {
    auto* image = MakeImage<Zel::IntegerImage>(unsigned(w), unsigned(h));
    // Every pixel gets the same value, so any index can be checked against one expected number.
    for (int i = 0; i < w * h; ++i) image->PixelContainer().Ints()[i] = value;
    return image;
}

}  // namespace

// What each gray-image processor pushes is its kernel's result, on the ports
// the library's table names.
TEST(ElvaroCycles, GrayProcessorsPushTheirKernelsResults) {
    using namespace EdgeDetectorProcessor;
    const cv::Mat src = RandomGray(31, 17, 11);
    const int w = src.cols, h = src.rows;
    const size_t n = size_t(w) * h;
    // Kept as a separate reference copy, because each processor deletes the image it pops; every
    // push below makes a fresh GrayOf(src).
    auto reference = GrayOf(src);
    const std::uint8_t* p = reference->PixelContainer().Bytes();

    {
        Cycle laplace("Laplace");
        ASSERT_TRUE(laplace.running.Push(0, GrayOf(src).release()));
        ImagePtr out = laplace.running.Pop(0);
        ASSERT_NE(As<Zel::GrayScaleImage>(out), nullptr);
        // The expected buffers start at zero, matching the zeroed results the processors allocate,
        // so the untouched border compares equal.
        std::vector<std::uint8_t> expected(n, 0);
        LaplaceOf(p, w, h, expected.data());
        EXPECT_TRUE(SameBytes(out->PixelContainer().Bytes(), expected.data(), n));
    }
    {
        Cycle sobel("Sobel-3x3");
        ASSERT_TRUE(sobel.running.Push(0, GrayOf(src).release()));
        ImagePtr dx = sobel.running.Pop(0), dy = sobel.running.Pop(1), mag = sobel.running.Pop(2);
        ASSERT_TRUE(As<Zel::IntegerImage>(dx) && As<Zel::IntegerImage>(dy) && As<Zel::RealImage>(mag));
        std::vector<int> ex(n, 0), ey(n, 0);
        std::vector<float> em(n, 0.0f);
        Sobel3x3Of(p, w, h, ex.data(), ey.data(), em.data());
        EXPECT_TRUE(SameBytes(dx->PixelContainer().Ints(), ex.data(), n * sizeof(int)));
        EXPECT_TRUE(SameBytes(dy->PixelContainer().Ints(), ey.data(), n * sizeof(int)));
        EXPECT_TRUE(SameBytes(mag->PixelContainer().Reals(), em.data(), n * sizeof(float)));
    }
    {
        Cycle canny("Canny");
        ASSERT_TRUE(canny.running.Push(0, GrayOf(src).release()));
        ImagePtr edge = canny.running.Pop(0), gradient = canny.running.Pop(1);
        ASSERT_TRUE(As<Zel::RealImage>(edge) && As<Zel::RealImage>(gradient));
        std::vector<float> ee(n, 0.0f), eg(n, 0.0f);
        CannyOf(p, w, h, ee.data(), eg.data());
        EXPECT_TRUE(SameBytes(edge->PixelContainer().Reals(), ee.data(), n * sizeof(float)));
        EXPECT_TRUE(SameBytes(gradient->PixelContainer().Reals(), eg.data(), n * sizeof(float)));
    }
    {
        Cycle direction("GradientDirection");
        ASSERT_TRUE(direction.running.Push(0, GrayOf(src).release()));
        ImagePtr gx = direction.running.Pop(0), gy = direction.running.Pop(1);
        ASSERT_TRUE(As<Zel::RealImage>(gx) && As<Zel::RealImage>(gy));
        std::vector<float> ex(n, 0.0f), ey(n, 0.0f);
        // eFinite, because a freshly made processor starts with method 0.
        GradientComponentsOf(p, w, h, eFinite, ex.data(), ey.data());
        EXPECT_TRUE(SameBytes(gx->PixelContainer().Reals(), ex.data(), n * sizeof(float)));
        EXPECT_TRUE(SameBytes(gy->PixelContainer().Reals(), ey.data(), n * sizeof(float)));
    }
    {
        // Out of place: the input on ">>", the result beside it.
        Cycle horizontal("HorizontalGradient");
        ASSERT_TRUE(horizontal.running.Push(0, GrayOf(src).release()));
        // A new HorizontalGradient is out of place, so port 0 returns the input unchanged and port
        // 1 returns the result.
        ImagePtr passed = horizontal.running.Pop(0), gx = horizontal.running.Pop(1);
        ASSERT_TRUE(As<Zel::GrayScaleImage>(passed) && As<Zel::IntegerImage>(gx));
        EXPECT_TRUE(SameBytes(passed->PixelContainer().Bytes(), p, n));
        std::vector<int> ex(n, 0);
        GradientXOf(p, w, h, eFinite, ex.data());
        EXPECT_TRUE(SameBytes(gx->PixelContainer().Ints(), ex.data(), n * sizeof(int)));
    }
}

// Laplace and Sobel-3x3 pass another kind on with three lines in its overlay.
TEST(ElvaroCycles, NonGrayImagesPassWithANote) {
    // The expected overlay is drawn on a separate image of the same size, so the processor's
    // overlay can be compared byte for byte over 40 * 30 bytes.
    Zel::RealImage expected;
    expected.Allocate(40, 30);
    expected.Overlay().DrawText(0, 0, "input Image");
    expected.Overlay().DrawText(0, 10, "is not");
    expected.Overlay().DrawText(0, 20, "GrayScaleImage");
    for (const char* name : {"Laplace", "Sobel-3x3"}) {
        SCOPED_TRACE(name);
        Cycle cycle(name);
        Zel::RealImage* real = MakeImage<Zel::RealImage>(40, 30);
        // One marked pixel shows that the same pixels come out, not a converted or cleared image.
        real->PixelContainer().Reals()[5] = 2.5f;
        ASSERT_TRUE(cycle.running.Push(0, real));
        ImagePtr out = cycle.running.Pop(0);
        ASSERT_NE(As<Zel::RealImage>(out), nullptr);
        EXPECT_EQ(out->PixelContainer().Reals()[5], 2.5f);
        EXPECT_TRUE(SameBytes(out->Overlay().Data(), expected.Overlay().Data(), 40 * 30));
    }
}

TEST(ElvaroCycles, GradientMagnitudeSquaresWithoutOverflowAndRefusesUnequalSizes) {
    ZelTest::CaptureTrace trace;
    Cycle magnitude("GradientMagnitude", 300);
    // 10 x 10 and 5 x 20 hold as many pixels: laid out as the first.
    ASSERT_TRUE(magnitude.running.Push(0, IntsOf(10, 10, 3)));
    // 3 and -4 give sqrt(9 + 16) = 5 at every pixel, and the result takes the first input's width
    // of 10.
    ASSERT_TRUE(magnitude.running.Push(1, IntsOf(5, 20, -4)));
    ImagePtr out = magnitude.running.Pop(0);
    ASSERT_NE(As<Zel::RealImage>(out), nullptr);
    EXPECT_EQ(out->Width(), 10u);
    EXPECT_EQ(out->PixelContainer().Reals()[57], 5.0f);

    // 50000 squared is 2.5e9, beyond int's range; in float, sqrt(5e9) is about 70710.68.
    ASSERT_TRUE(magnitude.running.Push(0, IntsOf(4, 4, 50000)));
    ASSERT_TRUE(magnitude.running.Push(1, IntsOf(4, 4, 50000)));
    out = magnitude.running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(out->PixelContainer().Reals()[0], 70710.68f, 0.01f);

    ASSERT_TRUE(magnitude.running.Push(0, IntsOf(4, 4, 1)));
    // 16 pixels against 20 is refused: a trace line and no output.
    ASSERT_TRUE(magnitude.running.Push(1, IntsOf(4, 5, 1)));
    // The trace is written on the processor's thread, so it is polled until it appears.
    EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains("X-Gradient and Y-Gradient, size is not equal"); }));
    EXPECT_EQ(magnitude.running.Pop(0), nullptr);
}

TEST(ElvaroCycles, ZeroCrossingMarksTheStepAndDropsUnequalPairs) {
    ZelTest::CaptureTrace trace;
    Cycle zero("ZeroCrossing", 300);
    const int w = 10, h = 8;
    auto* f = MakeImage<Zel::RealImage>(w, h);
    auto* g = MakeImage<Zel::RealImage>(w, h);
    for (int i = 0; i < w * h; ++i) {
        // f is -1 in columns 0 to 4 and 2 from column 5 on. The pair (4, 5) crosses, and |-1| <
        // |2| marks column 4 on interior rows only, since horizontal pairs skip rows 0 and h - 1.
        // A g of 30 passes both the mean and the floor of 10.
        f->PixelContainer().Reals()[i] = i % w <= 4 ? -1.0f : 2.0f;
        g->PixelContainer().Reals()[i] = 30.0f;
    }
    ASSERT_TRUE(zero.running.Push(0, f));
    ASSERT_TRUE(zero.running.Push(1, g));
    ImagePtr marks = zero.running.Pop(0);
    ASSERT_NE(As<Zel::BinaryImage>(marks), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(marks->PixelContainer().Bytes()[y * w + x], x == 4 && y >= 1 && y < h - 1 ? 1 : 0);

    ASSERT_TRUE(zero.running.Push(0, MakeImage<Zel::RealImage>(6, 6)));
    // 6 x 6 against 5 x 6: the widths differ, so ZeroCross refuses the pair even though the
    // heights agree.
    ASSERT_TRUE(zero.running.Push(1, MakeImage<Zel::RealImage>(5, 6)));
    EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains("ZeroCross input(real) and grad(real), size is not equal"); }));
    EXPECT_EQ(zero.running.Pop(0), nullptr);
}

// A typed pop discards other kinds: nothing comes out of Canny for a real image.
TEST(ElvaroCycles, CannyDiscardsOtherKinds) {
    Cycle canny("Canny", 300);
    // The typed pop discards the real image. The second push shows that the processor still runs
    // and answers gray input.
    ASSERT_TRUE(canny.running.Push(0, MakeImage<Zel::RealImage>(8, 8)));
    EXPECT_EQ(canny.running.Pop(0), nullptr);
    ASSERT_TRUE(canny.running.Push(0, GrayOf(RandomGray(8, 8, 2)).release()));
    EXPECT_NE(canny.running.Pop(0), nullptr);
}

TEST(ElvaroCycles, GradientMagnitudeDoesNotDependOnWhatItsStorageHeldBefore) {
    // GradientMagnitude allocates its result without clearing, so every output byte must come from
    // the loop and not from what the storage held before.
    ZelTest::ExpectNoStaleBytes([] {
        return PluginTest::OneStep("Elvaro", "GradientMagnitude",
                                   {ZelTest::Varied(new Zel::IntegerImage, 37, 9, 1).release(),
                                    ZelTest::Varied(new Zel::IntegerImage, 37, 9, 2).release()});
    });
}
