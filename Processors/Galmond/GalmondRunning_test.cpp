// zel-test-labels: threads
// The vector operators' cycles on their own threads: processors made by the
// bundle, fed and drained through the single-processor executor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "OpenCvImages.h"
#include "PluginTestKit.h"
#include "VectorKernels.h"
#include "testsupport/BuiltinsTestKit.h"

using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeImage;
using OpenCvImages::GrayOf;
using OpenCvImages::MatOf;
using OpenCvImages::RandomGray;

namespace {

// Gives a named processor of the "Galmond" bundle to PluginTest::RunningProcessor with a timeout
// in milliseconds. The tests reach it through its running member: Push feeds an input port and Pop
// drains an output port.
struct Cycle : PluginTest::RunningProcessor {
    explicit Cycle(const char* name, unsigned long timeoutMs = 2000) : RunningProcessor("Galmond", name, timeoutMs) {}
};

// A fresh Kind image whose pixel memory is overwritten with values, starting at the first byte.
// The bytes of values must not exceed the image's buffer.
template <class Kind, class T>
Kind* Filled(unsigned w, unsigned h, std::vector<T> values) {
    auto* image = MakeImage<Kind>(w, h);
    void* data = image->PixelContainer().MemoryPointer();
    std::memcpy(data, values.data(), values.size() * sizeof(T));
    return image;
}

// The i-th float of the pixel container, read with no bounds check.
float RealAt(const ImagePtr& image, unsigned i) { return image->PixelContainer().Reals()[i]; }

}  // namespace

TEST(GalmondCycles, VectorsMagnitudeFitsOrTracesTheFailedCheck) {
    ZelTest::CaptureTrace trace;
    Cycle magnitude("VectorsMagnitude");
    // Equal pixel counts in other shapes, laid out as x; kinds may differ.
    ASSERT_TRUE(magnitude.running.Push(0, Filled<Zel::GrayScaleImage>(10, 10, std::vector<std::uint8_t>(100, 3))));
    ASSERT_TRUE(magnitude.running.Push(1, Filled<Zel::RealImage>(5, 20, std::vector<float>(100, 4.0f))));
    ImagePtr out = magnitude.running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), 10u);
    EXPECT_EQ(out->Height(), 10u);
    // The comparison marks every pixel that is not exactly 5, so a count of 0 means all 100 pixels
    // are 5.
    EXPECT_EQ(cv::countNonZero(MatOf(dynamic_cast<Zel::RealImage&>(*out)) != 5.0f), 0);

    // Each pair breaks one check: x with three channels, y a complex image, then sizes of 4 x 4
    // against 4 x 5. Each trace text is the exact message the processor must log.
    const struct {
        Zel::Image* x;
        Zel::Image* y;
        const char* trace;
    } misfits[] = {
        {MakeImage<Zel::RgbColorImage>(4, 4), MakeImage<Zel::GrayScaleImage>(4, 4),
         "VectorOperatorProcessor::VectorsMagnitude x_vec's pixel format is more one channel per pixel"},
        {MakeImage<Zel::GrayScaleImage>(4, 4), MakeImage<Zel::ComplexImage>(4, 4),
         "VectorOperatorProcessor::VectorsMagnitude y_vec's pixel format is more one channel per pixel"},
        {MakeImage<Zel::GrayScaleImage>(4, 4), MakeImage<Zel::GrayScaleImage>(4, 5),
         "VectorOperatorProcessor::VectorsMagnitude x_vec and x_vec, size is not equal"},
    };
    for (const auto& m : misfits) {
        SCOPED_TRACE(m.trace);
        // A nonzero byte in x means an all-zero output can only come from the refusal, not from
        // zero inputs.
        m.x->PixelContainer().Bytes()[0] = 9;
        trace.Clear();
        ASSERT_TRUE(magnitude.running.Push(0, m.x));
        ASSERT_TRUE(magnitude.running.Push(1, m.y));
        ImagePtr zeros = magnitude.running.Pop(0);
        ASSERT_NE(zeros, nullptr);
        // The refused pair still yields an image 4 wide, all zeros, on the output port.
        EXPECT_EQ(zeros->Width(), 4u);
        EXPECT_EQ(cv::countNonZero(MatOf(dynamic_cast<Zel::RealImage&>(*zeros))), 0);
        EXPECT_TRUE(trace.Contains(m.trace));
    }
}

TEST(GalmondCycles, IntegralSumsOneChannelAndPassesOthersOn) {
    ZelTest::CaptureTrace trace;
    Cycle integral("Integral");
    // 23 wide, 11 high, seed 4.
    const cv::Mat src = RandomGray(23, 11, 4);
    ASSERT_TRUE(integral.running.Push(0, GrayOf(src).release()));
    ImagePtr out = integral.running.Pop(0);
    ASSERT_NE(dynamic_cast<Zel::RealImage*>(out.get()), nullptr);
    cv::Mat sum;
    cv::integral(src, sum, CV_32F);
    // cv::integral's table has a leading row and column of zeros. Cutting at (1, 1) leaves, for
    // each pixel, the inclusive sum of everything above and to its left.
    EXPECT_EQ(cv::norm(MatOf(dynamic_cast<Zel::RealImage&>(*out)), sum(cv::Rect(1, 1, 23, 11)), cv::NORM_INF), 0.0);

    ASSERT_TRUE(integral.running.Push(0, Filled<Zel::IntegerImage>(3, 2, std::vector<int>{1, 1, 1, 1, 1, 1})));
    out = integral.running.Pop(0);
    ASSERT_NE(out, nullptr);
    // Six ones in 3 x 2: the last element, the bottom-right pixel, sums all six.
    EXPECT_EQ(RealAt(out, 5), 6.0f);

    // Three channels per pixel are refused. The image is passed on unchanged, so byte 7 still
    // reads 70 after the step.
    Zel::RgbColorImage* rgb = MakeImage<Zel::RgbColorImage>(4, 4);
    rgb->PixelContainer().Bytes()[7] = 70;
    ASSERT_TRUE(integral.running.Push(0, rgb));
    out = integral.running.Pop(0);
    ASSERT_NE(dynamic_cast<Zel::RgbColorImage*>(out.get()), nullptr);
    EXPECT_EQ(out->PixelContainer().Bytes()[7], 70);
    EXPECT_TRUE(trace.Contains("VectorOperatorProcessor::Integral can only process 1 channel per pixel image"));
}

TEST(GalmondCycles, GaussianSmoothOfAFlatImage) {
    Cycle smooth("GaussianSmooth");
    ASSERT_TRUE(smooth.running.Push(0, Filled<Zel::GrayScaleImage>(6, 6, std::vector<std::uint8_t>(36, 10))));
    ImagePtr out = smooth.running.Pop(0);
    ASSERT_NE(dynamic_cast<Zel::IntegerImage*>(out.get()), nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // A 6 x 6 image has only x and y in 2..3 at least two pixels from every edge. There a
            // flat 10 gives 40, the outputs are ints, and the 2-pixel border is 0.
            const bool inside = x >= 2 && x <= 3 && y >= 2 && y <= 3;
            EXPECT_EQ(out->PixelContainer().Ints()[y * 6 + x], inside ? 40 : 0) << x << "," << y;
        }
}

TEST(GalmondCycles, NormalizeInItsOwnType) {
    ZelTest::CaptureTrace trace;
    Cycle normalize("Normalize");
    ASSERT_TRUE(normalize.running.Push(0, Filled<Zel::RealImage>(2, 1, std::vector<float>{3.0f, 4.0f})));
    ImagePtr out = normalize.running.Pop(0);
    ASSERT_NE(out, nullptr);
    // The L2 norm of (3, 4) is 5, giving 3/5 and 4/5.
    EXPECT_FLOAT_EQ(RealAt(out, 0), 0.6f);
    EXPECT_FLOAT_EQ(RealAt(out, 1), 0.8f);

    ASSERT_TRUE(normalize.running.Push(0, Filled<Zel::GrayScaleImage>(2, 1, std::vector<std::uint8_t>{3, 4})));
    out = normalize.running.Pop(0);
    ASSERT_NE(out, nullptr);
    // The result stays in the input's byte type, so 0.6 and 0.8 are stored as 0.
    EXPECT_EQ(out->PixelContainer().Bytes()[0], 0);
    EXPECT_EQ(out->PixelContainer().Bytes()[1], 0);

    // No norm: left as it is.
    ASSERT_TRUE(normalize.running.Push(0, Filled<Zel::RealImage>(2, 2, std::vector<float>(4, 0.0f))));
    out = normalize.running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(RealAt(out, 3), 0.0f);

    // A multi-channel image is refused and passed on unchanged, with the trace message below.
    Zel::RgbColorImage* rgb = MakeImage<Zel::RgbColorImage>(2, 2);
    rgb->PixelContainer().Bytes()[0] = 30;
    ASSERT_TRUE(normalize.running.Push(0, rgb));
    out = normalize.running.Pop(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->PixelContainer().Bytes()[0], 30);
    EXPECT_TRUE(trace.Contains("VectorOperatorProcessor::Normalize can't process multi channel image"));
}

TEST(GalmondCycles, MedienPushesTheMedianAsARealImage) {
    const cv::Mat src = RandomGray(17, 9, 8);
    cv::Mat srcFloat, median;
    src.convertTo(srcFloat, CV_32F);
    // The expected median is taken over floats and compared only inside a 1-pixel border.
    cv::medianBlur(srcFloat, median, 3);
    Cycle medien("Medien3x3");
    ASSERT_TRUE(medien.running.Push(0, GrayOf(src).release()));
    ImagePtr out = medien.running.Pop(0);
    ASSERT_NE(dynamic_cast<Zel::RealImage*>(out.get()), nullptr);
    EXPECT_EQ(OpenCvImages::MaxDifference(MatOf(dynamic_cast<Zel::RealImage&>(*out)), median,
                                          OpenCvImages::Inside(src, 1)),
              0.0);
}

TEST(GalmondCycles, NewImagesDoNotDependOnWhatTheirStorageHeldBefore) {
    ZelTest::CaptureTrace trace;  // the refused pair's trace
    // Every step's results go into one list of strings. Per the test's name, no output may depend
    // on what its storage held before; the helper checks that from the list it returns.
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        auto add = [&results](const std::vector<std::string>& more) {
            results.insert(results.end(), more.begin(), more.end());
        };
        // Height 9 for every image. release hands the raw pointer to OneStep's input list.
        auto varied = [](Zel::Image* kind, unsigned w, unsigned seed) {
            return ZelTest::Varied(kind, w, 9, seed).release();
        };
        add(PluginTest::OneStep("Galmond", "VectorsMagnitude",
                                {varied(new Zel::GrayScaleImage, 37, 1), varied(new Zel::RealImage, 37, 2)}));
        // Widths 37 and 36 differ, so the size check refuses this pair.
        add(PluginTest::OneStep("Galmond", "VectorsMagnitude",
                                {varied(new Zel::GrayScaleImage, 37, 1), varied(new Zel::GrayScaleImage, 36, 2)}));
        add(PluginTest::OneStep("Galmond", "Integral", {varied(new Zel::GrayScaleImage, 37, 3)}));
        add(PluginTest::OneStep("Galmond", "Integral", {varied(new Zel::IntegerImage, 37, 4)}));
        // Each reducer runs on a byte kind and on a real kind.
        for (const char* name : {"Mean3x3", "Medien3x3", "Sum3x3", "Max3x3", "Min3x3"}) {
            add(PluginTest::OneStep("Galmond", name, {varied(new Zel::GrayScaleImage, 37, 5)}));
            add(PluginTest::OneStep("Galmond", name, {varied(new Zel::RealImage, 37, 6)}));
        }
        return results;
    });
}
