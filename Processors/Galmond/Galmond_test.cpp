// The vector and neighbourhood operators' pixel rules against OpenCV, their
// registration and the reducers' typed loops against ProcessNeightbor;
// processors come from the bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenCvImages.h"
#include "PluginTestKit.h"
#include "Port.h"
#include "VectorKernels.h"
#include "VectorOperators.h"

using namespace VectorOperatorProcessor;
using OpenCvImages::GrayOf;
using OpenCvImages::Inside;
using OpenCvImages::MatOf;
using OpenCvImages::MaxDifference;
using OpenCvImages::RandomGray;

namespace {

std::unique_ptr<Zel::NeighborhoodProcessor> Reducer(const char* name) {
    // The processor is made by name from the bundle.
    std::unique_ptr<Zel::Processor> p = PluginTest::NewProcessor("Galmond", name);
    auto* reducer = dynamic_cast<Zel::NeighborhoodProcessor*>(p.get());
    EXPECT_NE(reducer, nullptr) << name;
    // Ownership moves to the result only when the cast succeeds. Otherwise p deletes the processor
    // on return and the caller gets null, while EXPECT_NE has already recorded the failure.
    if (reducer) p.release();
    return std::unique_ptr<Zel::NeighborhoodProcessor>(reducer);
}

// The reducer's result for in, through its typed loops.
std::unique_ptr<Zel::RealImage> Reduced(Zel::NeighborhoodProcessor& p, Zel::Image& in) {
    auto out = std::make_unique<Zel::RealImage>();
    // A virtual call, so it reaches the processor's own override with its typed loops.
    p.ProcessImage(in, *out);
    return out;
}

// ... and through ProcessNeightbor, pixel by pixel.
std::unique_ptr<Zel::RealImage> ReducedPerPixel(Zel::NeighborhoodProcessor& p, Zel::Image& in) {
    auto out = std::make_unique<Zel::RealImage>();
    // The qualified name bypasses virtual dispatch and runs the base class's ProcessImage.
    p.Zel::NeighborhoodProcessor::ProcessImage(in, *out);
    return out;
}

bool SameReals(Zel::RealImage& a, Zel::RealImage& b) {
    // memcmp compares bits, so 0.0 against -0.0, or two different NaN patterns, count as
    // different. This is stricter than comparing values.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.PixelContainer().Reals(), b.PixelContainer().Reals(), a.LinearSize() * sizeof(float)) == 0;
}

// The five neighbourhood reducers, in registration order.
const char* const kReducers[] = {"Mean3x3", "Medien3x3", "Sum3x3", "Max3x3", "Min3x3"};

}  // namespace

TEST(GalmondLibrary, RegistersItsNineProcessorsInOrderWithTheirPorts) {
    // The entries must come in the order the processors register, as the test's name requires.
    PluginTest::ExpectPrototypes("Galmond", {{"VectorsMagnitude", 2, 1, false, true},
                                             {"Integral", 1, 1, false, true},
                                             {"GaussianSmooth", 1, 1, false, true},
                                             {"Normalize", 1, 1, false, true},
                                             {"Mean3x3", 1, 1, false, true},
                                             {"Medien3x3", 1, 1, false, true},
                                             {"Sum3x3", 1, 1, false, true},
                                             {"Max3x3", 1, 1, false, true},
                                             {"Min3x3", 1, 1, false, true}});
    PluginTest::ExpectPortNames("Galmond", {{"VectorsMagnitude", {"x_vec", "y_vec"}, {">real"}},
                                            {"Integral", {">>"}, {"real"}},
                                            {"GaussianSmooth", {"grayscale"}, {">>(int)"}},
                                            {"Normalize", {">"}, {">"}},
                                            {"Mean3x3", {"in0"}, {"real"}},
                                            {"Medien3x3", {"in0"}, {"real"}},
                                            {"Sum3x3", {"in0"}, {"real"}},
                                            {"Max3x3", {"in0"}, {"real"}},
                                            {"Min3x3", {"in0"}, {"real"}}});
    for (const char* name : kReducers) {
        auto reducer = Reducer(name);
        ASSERT_NE(reducer, nullptr);
        // All five use a 3 x 3 neighbourhood.
        EXPECT_EQ(reducer->NeighborSize(), 3) << name;
    }
}

TEST(GalmondReducers, OneNeighbourVector) {
    const struct {
        const char* name;
        float expected;
    } cases[] = {{"Mean3x3", 3.0f}, {"Sum3x3", 9.0f}, {"Min3x3", 1.0f}, {"Max3x3", 5.0f}, {"Medien3x3", 3.0f}};
    Zel::NeighborVector v;
    ASSERT_TRUE(v.SetSize(3));
    for (const auto& c : cases) {
        // v is refilled for each case, so every reducer sees the same three values whatever the
        // last one left in it.
        v.At(0) = 5.0f;
        v.At(1) = 1.0f;
        v.At(2) = 3.0f;
        auto p = Reducer(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ProcessNeightbor(v), c.expected) << c.name;
    }
}

// On random gray images: box filter, dilation and erosion with a 0 border
// over the whole image; the median inside.
TEST(GalmondReducers, EqualOpenCvOnGrayImages) {
    // A full 3 x 3 rectangle makes dilation the 3 x 3 maximum and erosion the minimum.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    // 1 x 1 and the thin sizes put every pixel on the border, where the zero padding decides the
    // result.
    for (const cv::Size size : {cv::Size(37, 23), cv::Size(1, 1), cv::Size(2, 7), cv::Size(64, 3)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // The seed differs per size.
        const cv::Mat src = RandomGray(size.width, size.height, 3 + size.area());
        auto gray = GrayOf(src);
        cv::Mat mean, sum, max, min, srcFloat, median;
        // BORDER_CONSTANT pads with 0, like the reducers: a corner's mean is its four real pixels
        // over 9.
        cv::boxFilter(src, mean, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
        cv::boxFilter(src, sum, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
        cv::dilate(src, max, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        // With bytes and a 0 border, every border pixel's minimum is 0.
        cv::erode(src, min, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        src.convertTo(srcFloat, CV_32F);
        // medianBlur does not pad with 0, so the median is compared only inside a 1-pixel border.
        cv::medianBlur(srcFloat, median, 3);
        const cv::Rect whole(0, 0, src.cols, src.rows);
        const struct {
            const char* name;
            cv::Mat expected;
            cv::Rect where;
            double tolerance;
        } cases[] = {{"Mean3x3", mean, whole, 1e-4},
                     {"Sum3x3", sum, whole, 0.0},
                     {"Max3x3", max, whole, 0.0},
                     {"Min3x3", min, whole, 0.0},
                     {"Medien3x3", median, Inside(src, 1), 0.0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto p = Reducer(c.name);
            ASSERT_NE(p, nullptr);
            auto out = Reduced(*p, *gray);
            ASSERT_EQ(out->Width(), unsigned(src.cols));
            ASSERT_EQ(out->Height(), unsigned(src.rows));
            // A comparison whose region has no area is skipped, as for the inside of a 1 x 1
            // image.
            if (c.where.area() > 0) {
                EXPECT_LE(MaxDifference(MatOf(*out), c.expected, c.where), c.tolerance);
            }
        }
    }
}

// The typed loops give what ProcessNeightbor gives, bit for bit, for every
// kind with a typed buffer, a second channel included; and a flat image's
// mean is c inside, 2c/3 on the edges and 4c/9 at the corners.
TEST(GalmondReducers, TypedLoopsEqualTheNeighbourVectorPath) {
    const int w = 19, h = 13;
    cv::RNG rng(5);
    Zel::IntegerImage ints;
    Zel::RealImage reals;
    Zel::BinaryImage bits;
    Zel::ComplexImage complex;
    ASSERT_TRUE(ints.Allocate(w, h) && reals.Allocate(w, h) && bits.Allocate(w, h) && complex.Allocate(w, h));
    for (int i = 0; i < w * h; ++i) {
        // Nine values of at most 100000 in size sum below 2^24, so every integer sum is exact in
        // float.
        ints.PixelContainer().Ints()[i] = rng.uniform(-100000, 100000);
        reals.PixelContainer().Reals()[i] = float(rng.uniform(-1000.0, 1000.0));
        // Binary pixels are 0 or 1.
        bits.PixelContainer().Bytes()[i] = std::uint8_t(rng.uniform(0, 2));
    }
    for (unsigned i = 0; i < complex.PixelContainer().RealCount(); ++i)
        complex.PixelContainer().Reals()[i] = float(rng.uniform(-5.0, 5.0));
    auto gray = GrayOf(RandomGray(w, h, 9));
    Zel::Image* images[] = {gray.get(), &ints, &reals, &bits, &complex};
    for (const char* name : kReducers) {
        auto p = Reducer(name);
        ASSERT_NE(p, nullptr);
        for (Zel::Image* image : images) {
            SCOPED_TRACE(testing::Message() << name << " " << image->TypeName());
            // The override and the ProcessNeightbor path must give the same bits on every kind.
            EXPECT_TRUE(SameReals(*Reduced(*p, *image), *ReducedPerPixel(*p, *image)));
        }
    }
    // A flat 90 in 5 x 4: inner pixels see nine 90s, edge pixels six (6/9 x 90 = 60) and corners
    // four (4/9 x 90 = 40).
    auto flat = GrayOf(cv::Mat(4, 5, CV_8UC1, cv::Scalar(90)));
    auto mean = Reducer("Mean3x3");
    ASSERT_NE(mean, nullptr);
    auto out = Reduced(*mean, *flat);
    const float* m = out->PixelContainer().Reals();
    EXPECT_FLOAT_EQ(m[1 * 5 + 2], 90.0f);
    EXPECT_FLOAT_EQ(m[0 * 5 + 2], 60.0f);
    EXPECT_FLOAT_EQ(m[2 * 5 + 0], 60.0f);
    EXPECT_FLOAT_EQ(m[0], 40.0f);
    EXPECT_FLOAT_EQ(m[3 * 5 + 4], 40.0f);
}

TEST(GalmondPixels, IntegralEqualsOpenCvShiftedByOne) {
    for (const cv::Size size : {cv::Size(41, 29), cv::Size(1, 6), cv::Size(6, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const cv::Mat src = RandomGray(size.width, size.height, 13);
        // -1 marks any cell IntegralOf fails to write.
        std::vector<float> result(size_t(src.total()), -1.0f);
        // Stride 1 over packed bytes, the SSE2 row path where it is compiled in.
        IntegralOf(src.ptr<std::uint8_t>(), 1, src.cols, src.rows, result.data());
        cv::Mat sum;
        cv::integral(src, sum, CV_32F);
        const cv::Mat ours(src.rows, src.cols, CV_32F, result.data());
        EXPECT_EQ(MaxDifference(ours, sum(cv::Rect(1, 1, src.cols, src.rows)), cv::Rect(0, 0, src.cols, src.rows)), 0.0);
    }
    // Ones give (x + 1)(y + 1), read from any channel-0 layout.
    std::vector<int> ones(7 * 5 * 2, 1);
    std::vector<float> result(7 * 5, 0.0f);
    // Stride 2 reads channel 0 of each pixel pair: at (6, 4), the seven by five ones give 7 x 5 =
    // 35.
    IntegralOf(ones.data(), 2, 7, 5, result.data());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(result[size_t(y) * 7 + x], float((x + 1) * (y + 1)));
}

TEST(GalmondPixels, SmoothingEqualsTheCrossFilterInsideItsBorder) {
    const cv::Mat src = RandomGray(33, 21, 17);
    std::vector<int> result(src.total(), 0);
    DoSmooth(src.ptr<std::uint8_t>(), result.data(), src.cols, src.rows);
    cv::Mat kernel = cv::Mat::zeros(5, 5, CV_32F);
    // Both passes weight the centre by 6, so the combined cross has 12 at its middle.
    const float arm[5] = {1, 4, 12, 4, 1};
    for (int i = 0; i < 5; ++i) {
        kernel.at<float>(2, i) = arm[i];
        kernel.at<float>(i, 2) = arm[i];
    }
    cv::Mat filtered, expected;
    // The kernel is symmetric, so filter2D's correlation equals the convolution.
    cv::filter2D(src, filtered, CV_32F, kernel);
    filtered /= 8.0;
    cv::Mat floored(filtered.size(), CV_32S);
    for (int y = 0; y < filtered.rows; ++y)
        for (int x = 0; x < filtered.cols; ++x) floored.at<int>(y, x) = int(std::floor(filtered.at<float>(y, x)));
    const cv::Mat ours(src.rows, src.cols, CV_32S, result.data());
    EXPECT_EQ(MaxDifference(ours, floored, Inside(src, 2)), 0.0);
    // DoSmooth never writes the 2-pixel border, so the zeros put in result stay there.
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            if (x < 2 || y < 2 || x >= src.cols - 2 || y >= src.rows - 2) {
                ASSERT_EQ(ours.at<int>(y, x), 0);
            }

    // A flat 10 gives 40 (the two passes are added); under 5 pixels, zeros.
    const cv::Mat flat(6, 7, CV_8UC1, cv::Scalar(10));
    std::vector<int> smooth(flat.total(), 0);
    DoSmooth(flat.ptr<std::uint8_t>(), smooth.data(), 7, 6);
    EXPECT_EQ(smooth[2 * 7 + 2], 40);
    EXPECT_EQ(smooth[3 * 7 + 4], 40);
    // Row 1 lies in the border of a 6-high image.
    EXPECT_EQ(smooth[1 * 7 + 3], 0);
    for (const cv::Size size : {cv::Size(4, 9), cv::Size(9, 4)}) {
        const cv::Mat small(size, CV_8UC1, cv::Scalar(10));
        std::vector<int> none(small.total(), 0);
        // A side under 5 makes DoSmooth return at once, leaving every cell 0.
        DoSmooth(small.ptr<std::uint8_t>(), none.data(), size.width, size.height);
        EXPECT_EQ(std::count(none.begin(), none.end(), 0), long(none.size()));
    }
}
