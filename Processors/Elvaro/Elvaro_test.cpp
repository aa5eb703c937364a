// The edge detectors' pixel rules against OpenCV and sums of our own, their
// registration, captions, files and dialogs; processors come from the bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "EdgeDetectors.h"
#include "EdgeKernels.h"
#include "OpenCvImages.h"
#include "PluginTestKit.h"
#include "Port.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "testsupport/BuiltinsTestKit.h"

using namespace EdgeDetectorProcessor;
using OpenCvImages::GrayOf;
using OpenCvImages::Inside;
using OpenCvImages::MatOf;
using OpenCvImages::MaxDifference;
using OpenCvImages::RandomGray;

namespace {

using PluginTest::PortNames;

// Builds an image of the requested kind and sizes it with Allocate. A failed Allocate is only
// recorded as a test failure, and the image is returned anyway. Later checks compare pixels the
// detectors never write against 0, so they rely on a freshly allocated buffer reading 0.
template <class Kind>
std::unique_ptr<Kind> Zeroed(int w, int h) {
    auto image = std::make_unique<Kind>();
    EXPECT_TRUE(image->Allocate(unsigned(w), unsigned(h)));
    return image;
}

// A gray image of w x h whose pixel (x, y) is value(x, y).
std::unique_ptr<Zel::GrayScaleImage> GrayFrom(int w, int h, const std::function<int(int, int)>& value) {
    // Fills the image row-major at index y * w + x. Each value is cast to std::uint8_t, so a
    // result outside 0..255 wraps modulo 256 instead of clamping.
    auto image = Zeroed<Zel::GrayScaleImage>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->PixelContainer().Bytes()[y * w + x] = std::uint8_t(value(x, y));
    return image;
}

// 0 left of column 5, 100 from it on.
std::unique_ptr<Zel::GrayScaleImage> Step(int w = 10, int h = 8) {
    // With the default 10 x 8 image, columns 0..4 hold 0 and columns 5..9 hold 100, so every row
    // is identical and any vertical difference is 0.
    return GrayFrom(w, h, [](int x, int) { return x < 5 ? 0 : 100; });
}

// Only the int and float specialisations below are defined, so any other T fails at link time.
// There is no bounds check, and the index uses the image's own width.
template <class T>
T At(Zel::Image& image, int x, int y);
template <>
int At<int>(Zel::Image& image, int x, int y) {
    return image.PixelContainer().Ints()[y * int(image.Width()) + x];
}
template <>
float At<float>(Zel::Image& image, int x, int y) {
    return image.PixelContainer().Reals()[y * int(image.Width()) + x];
}

bool Interior(Zel::Image& image, int x, int y) {
    return x >= 1 && y >= 1 && x <= int(image.Width()) - 2 && y <= int(image.Height()) - 2;
}

// The two components of each method, written out from the operator table.
struct Components {
    // gx is the horizontal component (right minus left) and gy the vertical one (bottom minus
    // top). Both can be negative.
    int gx, gy;
};
// Methods 0..3 are the rows "Default|Roberts|Sobel|Cubic" that the operator dialog lists. 0 takes
// backward differences, 1 takes the two diagonal differences of a 2 x 2 block, 2 uses 1-2-1
// weights over 8, and 3 uses 1-4-1 weights over 12. Every index of 4 or more falls to the 1-4-1
// branch, so callers pass only 0..3.
Components Operator(const cv::Mat& p, int method, int x, int y) {
    // cv::Mat::at takes (row, column), hence (yy, xx). Nothing is clamped, so x and y must be
    // interior for methods 2 and 3, which read x + 1 and y + 1.
    auto v = [&](int xx, int yy) { return int(p.at<std::uint8_t>(yy, xx)); };
    // sx is the right column minus the left column, with the middle pair weighted by w; sy is the
    // bottom row minus the top row. On the step image at column 4, method 2 gives sx = (100 + 200
    // + 100) - 0 = 400, and 400 / 8 = 50.
    auto weighted = [&](int w, double d) {
        const int sx = v(x + 1, y - 1) + w * v(x + 1, y) + v(x + 1, y + 1) - v(x - 1, y - 1) - w * v(x - 1, y) -
                       v(x - 1, y + 1);
        const int sy = v(x - 1, y + 1) + w * v(x, y + 1) + v(x + 1, y + 1) - v(x - 1, y - 1) - w * v(x, y - 1) -
                       v(x + 1, y - 1);
        // std::trunc rounds toward zero, so -7 / 8 gives 0 and not -1. The negative outputs
        // checked below depend on this rule.
        return Components{int(std::trunc(sx / d)), int(std::trunc(sy / d))};
    };
    switch (method) {
        case 0: return {v(x, y) - v(x - 1, y), v(x, y) - v(x, y - 1)};
        case 1: return {v(x, y) - v(x - 1, y - 1), v(x, y - 1) - v(x - 1, y)};
        case 2: return weighted(2, 8.0);
        default: return weighted(4, 12.0);
    }
}

// Fixture that makes bundle processors by name and hands them back as their concrete type.
struct BundleProcessors : ::testing::Test {
    template <class P>
    std::unique_ptr<P> Make(const char* name) {
        std::unique_ptr<Zel::Processor> p = PluginTest::NewProcessor("Elvaro", name);
        // A null result means the bundle made no processor of type P. In that case the failure is
        // recorded and p still deletes the object on return.
        auto* typed = dynamic_cast<P*>(p.get());
        EXPECT_NE(typed, nullptr) << name;
        if (!typed) return nullptr;
        // Ownership moves to the typed pointer only after the cast has succeeded, so the object
        // has exactly one owner and is deleted exactly once.
        p.release();
        return std::unique_ptr<P>(typed);
    }
};

}  // namespace

TEST(ElvaroLibrary, RegistersItsNineProcessorsInOrderWithTheirPorts) {
    // Each entry's two numbers match the lengths of the input and output name lists checked just
    // below. For example, ZeroCrossing has 2 inputs and 1 output.
    PluginTest::ExpectPrototypes("Elvaro", {{"ZeroCrossing", 2, 1, false, true},
                                            {"Canny", 1, 2, false, true},
                                            {"Laplace", 1, 1, false, true},
                                            {"Sobel-3x3", 1, 3, false, true},
                                            {"GradientEdge", 1, 2, true, true},
                                            {"VerticalGradient", 1, 2, true, true},
                                            {"HorizontalGradient", 1, 2, true, true},
                                            {"GradientMagnitude", 2, 1, false, true},
                                            {"GradientDirection", 1, 2, true, true}});
    // The three filters that list ">>" as their first output have two outputs, matching the counts
    // above.
    PluginTest::ExpectPortNames("Elvaro", {{"ZeroCrossing", {"input(real)", "grad(real)"}, {"bin"}},
                                           {"Canny", {"grayscale"}, {"canny(real)", "gradient(real)"}},
                                           {"Laplace", {"in0"}, {"out0"}},
                                           {"Sobel-3x3", {"gray"}, {"dx(int)", "dy(int)", "mag(real)"}},
                                           {"GradientEdge", {"GrayScale"}, {">>", "Edge(real)"}},
                                           {"VerticalGradient", {"GrayScale"}, {">>", "DY(int)"}},
                                           {"HorizontalGradient", {"GrayScale"}, {">>", "DX(int)"}},
                                           {"GradientMagnitude", {"DX(int)", "DY(int)"}, {"Mag(Real)"}},
                                           {"GradientDirection", {"grayscale"}, {"Gx(real)", "Gy(real)"}}});
    // Captions of freshly made processors. A new filter's operator row is 0, as the dialog tests
    // show, yet the caption reads ":finite" and not the list label; Laplace has an empty caption.
    const std::pair<const char*, const char*> captions[] = {{"Canny", "CannyEdgeDetector"},
                                                            {"Laplace", ""},
                                                            {"GradientEdge", "GradientEdge:finite"},
                                                            {"VerticalGradient", "DY-Gradient:finite"},
                                                            {"HorizontalGradient", "DX-Gradient:finite"},
                                                            {"GradientDirection", "GradientDirection:finite"}};
    for (const auto& c : captions) {
        std::unique_ptr<Zel::Processor> p = PluginTest::NewProcessor("Elvaro", c.first);
        ASSERT_NE(p, nullptr);
        // The processor name is streamed so a failure shows which entry mismatched.
        EXPECT_EQ(p->VisualRepresentation().Caption(), c.second) << c.first;
    }
}

// Sobel-3x3 and Laplace inside the image equal OpenCV's Sobel and Laplacian.
TEST(ElvaroPixels, SobelAndLaplaceEqualOpenCvInside) {
    // 3 x 3 has a single interior pixel, and 64 x 5 is a wide strip. The seed depends on the area,
    // so each size gets different data.
    for (const cv::Size size : {cv::Size(37, 23), cv::Size(3, 3), cv::Size(64, 5)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const cv::Mat src = RandomGray(size.width, size.height, 19 + size.area());
        auto gray = GrayOf(src);
        // The outputs start at zero, so the border rows that Sobel3x3Of leaves alone can be
        // checked against 0.
        auto dx = Zeroed<Zel::IntegerImage>(src.cols, src.rows);
        auto dy = Zeroed<Zel::IntegerImage>(src.cols, src.rows);
        auto mag = Zeroed<Zel::RealImage>(src.cols, src.rows);
        auto lap = Zeroed<Zel::GrayScaleImage>(src.cols, src.rows);
        Sobel3x3Of(gray->PixelContainer().Bytes(), src.cols, src.rows, dx->PixelContainer().Ints(),
                   dy->PixelContainer().Ints(), mag->PixelContainer().Reals());
        LaplaceOf(gray->PixelContainer().Bytes(), src.cols, src.rows, lap->PixelContainer().Bytes());

        cv::Mat cvDx, cvDy, cvLap, cvLapAbs;
        // CV_16S keeps signed results, and ksize 3 gives the 1-2-1 Sobel kernel. OpenCV's border
        // handling does not matter because only the inside is compared.
        cv::Sobel(src, cvDx, CV_16S, 1, 0, 3);
        cv::Sobel(src, cvDy, CV_16S, 0, 1, 3);
        // With ksize 1, cv::Laplacian uses the four-neighbour kernel, centre -4.
        cv::Laplacian(src, cvLap, CV_16S, 1);
        // convertScaleAbs takes absolute values and saturates at 255. LaplaceOf's byte output must
        // therefore be |laplacian| clipped to 0..255.
        cv::convertScaleAbs(cvLap, cvLapAbs);
        const cv::Rect inside = Inside(src, 1);
        EXPECT_EQ(MaxDifference(MatOf(*dx), cvDx, inside), 0.0);
        EXPECT_EQ(MaxDifference(MatOf(*dy), cvDy, inside), 0.0);
        EXPECT_EQ(MaxDifference(MatOf(*lap), cvLapAbs, inside), 0.0);
        // The expected magnitude is (|dx| + |dy|) / 3 as float. For example, dx = 400 and dy = 0
        // give 133.33. The 1e-4 bound allows for float rounding.
        cv::Mat expectedMag = (cv::abs(cvDx) + cv::abs(cvDy));
        expectedMag.convertTo(expectedMag, CV_32F, 1.0 / 3.0);
        EXPECT_LT(MaxDifference(MatOf(*mag), expectedMag, inside), 1e-4);
        // Rows 0 and height - 1 are never written.
        for (int x = 0; x < src.cols; ++x) {
            EXPECT_EQ(At<int>(*dx, x, 0), 0);
            EXPECT_EQ(At<int>(*dy, x, src.rows - 1), 0);
        }
    }
}

// Sobel-3x3's first and last linear positions read 0 for the neighbour that
// lies outside the image; Laplace's edge columns take the rows around.
TEST(ElvaroPixels, LinearEdgesOfSobelAndLaplace) {
    // With every pixel at 255, any nonzero output can only come from a neighbour that reads as 0.
    auto white = GrayFrom(3, 3, [](int, int) { return 255; });
    auto dx = Zeroed<Zel::IntegerImage>(3, 3), dy = Zeroed<Zel::IntegerImage>(3, 3);
    auto mag = Zeroed<Zel::RealImage>(3, 3);
    Sobel3x3Of(white->PixelContainer().Bytes(), 3, 3, dx->PixelContainer().Ints(), dy->PixelContainer().Ints(),
               mag->PixelContainer().Reals());
    // Row 1 column 0 misses its north-west neighbour, row 1 column 2 its
    // south-east one; the middle pixel sees a flat image.
    EXPECT_EQ(At<int>(*dx, 0, 1), 255);
    // At linear index 3 the north-west neighbour is index -1, which reads 0. So dx = (255 + 510 +
    // 255) - (0 + 510 + 255) = 255, and dy follows the same sum.
    EXPECT_EQ(At<int>(*dy, 0, 1), 255);
    EXPECT_EQ(At<int>(*dx, 1, 1), 0);
    // At linear index 5 the south-east neighbour is index 9, past the end of the 3 x 3 image. This
    // gives -255 in both components.
    EXPECT_EQ(At<int>(*dx, 2, 1), -255);
    EXPECT_EQ(At<int>(*dy, 2, 1), -255);
    // (|-255| + |-255|) / 3 = 170.
    EXPECT_FLOAT_EQ(At<float>(*mag, 2, 1), 170.0f);

    // A bright pixel at the end of row 1 is the left neighbour of row 2's
    // first pixel.
    auto gray = GrayFrom(4, 4, [](int x, int y) { return x == 3 && y == 1 ? 100 : 0; });
    auto lap = Zeroed<Zel::GrayScaleImage>(4, 4);
    LaplaceOf(gray->PixelContainer().Bytes(), 4, 4, lap->PixelContainer().Bytes());
    // 100 - 4 * 0 = 100.
    EXPECT_EQ(lap->PixelContainer().Bytes()[2 * 4 + 0], 100);
}

TEST(ElvaroPixels, LaplaceOfOneBrightPixel) {
    // A lone 100 in a 7 x 7 zero field, with the four-neighbour Laplacian applied to it.
    auto gray = GrayFrom(7, 7, [](int x, int y) { return x == 3 && y == 3 ? 100 : 0; });
    auto lap = Zeroed<Zel::GrayScaleImage>(7, 7);
    LaplaceOf(gray->PixelContainer().Bytes(), 7, 7, lap->PixelContainer().Bytes());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int d = std::abs(x - 3) + std::abs(y - 3);
            // The centre gives |-400|, which saturates to 255. The four direct neighbours give
            // 100. Diagonals and farther pixels have no nonzero term, since the kernel has no
            // diagonal weights.
            const int expected = d == 0 ? 255 : d == 1 ? 100 : 0;
            EXPECT_EQ(lap->PixelContainer().Bytes()[y * 7 + x], expected) << x << "," << y;
        }
}

// The four operators of both filters and GradientEdge against the table,
// computed here pixel by pixel; a method outside 0..3 writes nothing.
TEST_F(BundleProcessors, OperatorsEqualTheirSums) {
    auto horizontal = Make<HorizontalGradient>("HorizontalGradient");
    auto vertical = Make<VerticalGradient>("VerticalGradient");
    auto edge = Make<GradientEdge>("GradientEdge");
    ASSERT_TRUE(horizontal && vertical && edge);
    // 23 x 17 random gray with seed 7.
    const cv::Mat src = RandomGray(23, 17, 7);
    auto gray = GrayOf(src);
    bool negatives = false;
    // Method 4 lies outside the table and must leave every output untouched.
    for (int method = 0; method < 5; ++method) {
        SCOPED_TRACE(method);
        horizontal->SetMethod(method);
        vertical->SetMethod(method);
        edge->SetMethod(method);
        // New zeroed outputs for each method, so method 4's all-zero result shows nothing was
        // written rather than leftovers.
        auto gx = Zeroed<Zel::IntegerImage>(23, 17), gy = Zeroed<Zel::IntegerImage>(23, 17);
        auto magnitude = Zeroed<Zel::RealImage>(23, 17);
        auto rx = Zeroed<Zel::RealImage>(23, 17), ry = Zeroed<Zel::RealImage>(23, 17);
        horizontal->ProcessImage(gray.get(), gx.get());
        vertical->ProcessImage(gray.get(), gy.get());
        edge->ProcessImage(gray.get(), magnitude.get());
        // GradientComponentsOf is the real-valued pair; it must hold the same integers as the two
        // integer filters.
        GradientComponentsOf(gray->PixelContainer().Bytes(), 23, 17, method, rx->PixelContainer().Reals(),
                             ry->PixelContainer().Reals());
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                // The expected value is 0 on the one-pixel border and for method 4; Operator is
                // called only for interior pixels and methods 0..3.
                const Components c = Interior(*gray, x, y) && method < 4 ? Operator(src, method, x, y) : Components{0, 0};
                // Proves the random image produced negative components, so the sign and truncation
                // rules were actually exercised.
                negatives = negatives || c.gx < 0 || c.gy < 0;
                ASSERT_EQ(At<int>(*gx, x, y), c.gx) << x << "," << y;
                ASSERT_EQ(At<int>(*gy, x, y), c.gy) << x << "," << y;
                // Compared with exact equality, so GradientEdge must store the float of the double
                // square root of the integer sum, computed exactly this way.
                ASSERT_EQ(At<float>(*magnitude, x, y), float(std::sqrt(double(c.gx * c.gx + c.gy * c.gy))));
                ASSERT_EQ(At<float>(*rx, x, y), float(c.gx));
                ASSERT_EQ(At<float>(*ry, x, y), float(c.gy));
            }
    }
    EXPECT_TRUE(negatives);
}

TEST_F(BundleProcessors, StepAndFlatImagesThroughTheOperators) {
    auto horizontal = Make<HorizontalGradient>("HorizontalGradient");
    auto vertical = Make<VerticalGradient>("VerticalGradient");
    ASSERT_TRUE(horizontal && vertical);
    auto step = Step();
    // column4 and column5 are the expected gx values at those columns on interior rows.
    const struct {
        int method;
        int column4, column5;
    } cases[] = {{0, 0, 100}, {2, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        horizontal->SetMethod(c.method);
        vertical->SetMethod(c.method);
        auto gx = Zeroed<Zel::IntegerImage>(10, 8), gy = Zeroed<Zel::IntegerImage>(10, 8);
        horizontal->ProcessImage(step.get(), gx.get());
        vertical->ProcessImage(step.get(), gy.get());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // Rows 0 and 7 are border rows and must stay 0.
                const bool inner = y >= 1 && y <= 6;
                const int expected = inner && x == 4 ? c.column4 : inner && x == 5 ? c.column5 : 0;
                EXPECT_EQ(At<int>(*gx, x, y), expected) << x << "," << y;
                // Every row of the step is identical, so every vertical component is 0.
                EXPECT_EQ(At<int>(*gy, x, y), 0) << x << "," << y;
            }
    }
    // A flat image gives 0 for every method and every detector.
    auto flat = GrayFrom(9, 6, [](int, int) { return 77; });
    const unsigned char* p = flat->PixelContainer().Bytes();
    // Methods 0..3 only; method 4 is covered above.
    for (int method = 0; method < 4; ++method) {
        auto gx = Zeroed<Zel::IntegerImage>(9, 6);
        auto e = Zeroed<Zel::RealImage>(9, 6);
        GradientXOf(p, 9, 6, method, gx->PixelContainer().Ints());
        GradientEdgeOf(p, 9, 6, method, e->PixelContainer().Reals());
        EXPECT_EQ(cv::countNonZero(MatOf(*gx)), 0);
        EXPECT_EQ(cv::countNonZero(MatOf(*e)), 0);
    }
    auto dx = Zeroed<Zel::IntegerImage>(9, 6), dy = Zeroed<Zel::IntegerImage>(9, 6);
    // A single flat input feeds Sobel3x3Of, CannyOf and LaplaceOf.
    auto mag = Zeroed<Zel::RealImage>(9, 6), canny = Zeroed<Zel::RealImage>(9, 6), grad = Zeroed<Zel::RealImage>(9, 6);
    auto lap = Zeroed<Zel::GrayScaleImage>(9, 6);
    Sobel3x3Of(p, 9, 6, dx->PixelContainer().Ints(), dy->PixelContainer().Ints(), mag->PixelContainer().Reals());
    CannyOf(p, 9, 6, canny->PixelContainer().Reals(), grad->PixelContainer().Reals());
    LaplaceOf(p, 9, 6, lap->PixelContainer().Bytes());
    for (const cv::Mat& m : {MatOf(*canny), MatOf(*grad), MatOf(*lap)}) EXPECT_EQ(cv::countNonZero(m), 0);
    // Sobel-3x3 too, but for its first and last linear positions, where the
    // neighbour outside the image reads 0.
    for (const cv::Mat& m : {MatOf(*dx), MatOf(*dy), MatOf(*mag)}) {
        // The two nonzeros are at linear positions w = 9, which is row 1 column 0, and w * h - w -
        // 1 = 44, which is row 4 column 8.
        EXPECT_EQ(cv::countNonZero(m), 2);
        EXPECT_NE(m.at<int>(1, 0), 0);
        EXPECT_NE(m.at<int>(4, 8), 0);
    }
}

// Columns 4 and 5 each see 0 on the left and 100 on the right: dx = 100 + 200 + 100 = 400, dy = 0,
// and the magnitude is 400 / 3.
TEST(ElvaroPixels, SobelStepGives400AndAThirdOfItsMagnitude) {
    auto step = Step();
    auto dx = Zeroed<Zel::IntegerImage>(10, 8), dy = Zeroed<Zel::IntegerImage>(10, 8);
    auto mag = Zeroed<Zel::RealImage>(10, 8);
    Sobel3x3Of(step->PixelContainer().Bytes(), 10, 8, dx->PixelContainer().Ints(), dy->PixelContainer().Ints(),
               mag->PixelContainer().Reals());
    for (int y = 1; y <= 6; ++y)
        for (int x : {4, 5}) {
            EXPECT_EQ(At<int>(*dx, x, y), 400);
            EXPECT_EQ(At<int>(*dy, x, y), 0);
            EXPECT_NEAR(At<float>(*mag, x, y), 133.33f, 0.01f);
        }
}

// Images under 3 pixels wide or high give all-zero results, and nothing is
// read outside them (AddressSanitizer watches).
TEST(ElvaroPixels, TinyImagesGiveZeros) {
    // One dimension under 3 means no pixel has all its neighbours. 1 x 1 is the smallest case.
    for (const cv::Size size : {cv::Size(2, 9), cv::Size(9, 2), cv::Size(1, 1), cv::Size(1, 5), cv::Size(5, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const int w = size.width, h = size.height;
        auto gray = GrayOf(RandomGray(w, h, 3));
        const unsigned char* p = gray->PixelContainer().Bytes();
        // The output images are shared by several detectors, so every call must leave them
        // all-zero for the final count to pass.
        auto ints = Zeroed<Zel::IntegerImage>(w, h), ints2 = Zeroed<Zel::IntegerImage>(w, h);
        auto reals = Zeroed<Zel::RealImage>(w, h), reals2 = Zeroed<Zel::RealImage>(w, h);
        auto bytes = Zeroed<Zel::GrayScaleImage>(w, h);
        Sobel3x3Of(p, w, h, ints->PixelContainer().Ints(), ints2->PixelContainer().Ints(), reals->PixelContainer().Reals());
        LaplaceOf(p, w, h, bytes->PixelContainer().Bytes());
        // All four operators write into the same two images.
        for (int method = 0; method < 4; ++method) {
            GradientXOf(p, w, h, method, ints->PixelContainer().Ints());
            GradientEdgeOf(p, w, h, method, reals->PixelContainer().Reals());
        }
        CannyOf(p, w, h, reals->PixelContainer().Reals(), reals2->PixelContainer().Reals());
        // Signs that change everywhere, with a strong gradient.
        auto f = Zeroed<Zel::RealImage>(w, h), g = Zeroed<Zel::RealImage>(w, h);
        // The signs alternate -2, 1, -2, … at every step, with g = 100 everywhere, which is above
        // the 20 that marks in the test below. Any crossing rule that reached these images would
        // leave marks.
        for (int i = 0; i < w * h; ++i) {
            f->PixelContainer().Reals()[i] = (i % 2) ? 1.0f : -2.0f;
            g->PixelContainer().Reals()[i] = 100.0f;
        }
        ZeroCrossingOf(f->PixelContainer().Reals(), g->PixelContainer().Reals(), w, h, bytes->PixelContainer().Bytes());
        // All five outputs must still hold no nonzero pixel.
        for (const cv::Mat& m : {MatOf(*ints), MatOf(*ints2), MatOf(*reals), MatOf(*reals2), MatOf(*bytes)})
            EXPECT_EQ(cv::countNonZero(m), 0);
    }
}

TEST(ElvaroPixels, CannyFillsTheEdgeBorderFromInsideAndMatchesSobelGradients) {
    // 12 x 9 random gray with seed 5.
    const cv::Mat src = RandomGray(12, 9, 5);
    auto gray = GrayOf(src);
    auto edge = Zeroed<Zel::RealImage>(12, 9), gradient = Zeroed<Zel::RealImage>(12, 9);
    CannyOf(gray->PixelContainer().Bytes(), 12, 9, edge->PixelContainer().Reals(), gradient->PixelContainer().Reals());
    for (int x = 0; x < 12; ++x) {
        // Clamps x to 1..10, so the corners copy the diagonal interior pixel and the other border
        // pixels copy the adjacent interior one.
        const int inner = std::min(std::max(x, 1), 10);
        EXPECT_EQ(At<float>(*edge, x, 0), At<float>(*edge, inner, 1)) << x;
        EXPECT_EQ(At<float>(*edge, x, 8), At<float>(*edge, inner, 7)) << x;
        // The gradient border stays 0 while the edge border is filled.
        EXPECT_EQ(At<float>(*gradient, x, 0), 0.0f);
        EXPECT_EQ(At<float>(*gradient, x, 8), 0.0f);
    }
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(At<float>(*edge, 0, y), At<float>(*edge, 1, y)) << y;
        EXPECT_EQ(At<float>(*edge, 11, y), At<float>(*edge, 10, y)) << y;
        EXPECT_EQ(At<float>(*gradient, 0, y), 0.0f);
        EXPECT_EQ(At<float>(*gradient, 11, y), 0.0f);
    }
    cv::Mat sx, sy, magnitude;
    // A scale of 0.125 divides the 1-2-1 Sobel sums by 8 without truncation. Together with
    // cv::magnitude this is the untruncated method-2 gradient that CannyOf must reproduce inside.
    cv::Sobel(src, sx, CV_32F, 1, 0, 3, 0.125);
    cv::Sobel(src, sy, CV_32F, 0, 1, 3, 0.125);
    cv::magnitude(sx, sy, magnitude);
    EXPECT_LT(MaxDifference(MatOf(*gradient), magnitude, Inside(src, 1)), 1e-3);
    // Inside, the measure follows its formula on one hand-worked pixel:
    // a ramp p = 10 x gives gx = 10, no second derivatives, measure 0.
    auto ramp = GrayFrom(5, 5, [](int x, int) { return 10 * x; });
    // Reassigning frees the 12 x 9 images and gives 5 x 5 ones.
    edge = Zeroed<Zel::RealImage>(5, 5);
    gradient = Zeroed<Zel::RealImage>(5, 5);
    CannyOf(ramp->PixelContainer().Bytes(), 5, 5, edge->PixelContainer().Reals(), gradient->PixelContainer().Reals());
    // At (2, 2) the right column is 30 and the left is 10, so gx = (30 + 60 + 30 - 10 - 20 - 10) /
    // 8 = 10, and gy = 0.
    EXPECT_FLOAT_EQ(At<float>(*gradient, 2, 2), 10.0f);
    EXPECT_FLOAT_EQ(At<float>(*edge, 2, 2), 0.0f);
}

TEST(ElvaroPixels, ZeroCrossingMarksTheSideNearerZeroWhereTheGradientIsStrong) {
    const int w = 10, h = 8;
    // The same f is paired once with a strong gradient (20) and once with a weak one (9.5).
    auto f = Zeroed<Zel::RealImage>(w, h), strong = Zeroed<Zel::RealImage>(w, h), weak = Zeroed<Zel::RealImage>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The sign changes between columns 4 and 5. |-1| < |2|, so column 4 is the side nearer
            // zero.
            f->PixelContainer().Reals()[y * w + x] = x <= 4 ? -1.0f : 2.0f;
            strong->PixelContainer().Reals()[y * w + x] = 20.0f;
            weak->PixelContainer().Reals()[y * w + x] = 9.5f;
        }
    auto marks = Zeroed<Zel::BinaryImage>(w, h);
    ZeroCrossingOf(f->PixelContainer().Reals(), strong->PixelContainer().Reals(), w, h, marks->PixelContainer().Bytes());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(marks->PixelContainer().Bytes()[y * w + x], x == 4 && y >= 1 && y <= h - 2 ? 1 : 0) << x << "," << y;
    auto none = Zeroed<Zel::BinaryImage>(w, h);
    ZeroCrossingOf(f->PixelContainer().Reals(), weak->PixelContainer().Reals(), w, h, none->PixelContainer().Bytes());
    // g = 9.5 everywhere marks nothing, while 20 marked.
    EXPECT_EQ(cv::countNonZero(MatOf(*none)), 0);

    // Ties mark the non-negative side; a mark whose g is below its 3 x 3 mean
    // goes; vertical pairs count from row 0.
    auto tie = Zeroed<Zel::RealImage>(5, 5), g = Zeroed<Zel::RealImage>(5, 5);
    for (int i = 0; i < 25; ++i) {
        // Rows 0 and 1 hold -3 and rows 2..4 hold 3, so the crossing lies between rows 1 and 2,
        // with equal magnitudes on each side.
        tie->PixelContainer().Reals()[i] = i / 5 <= 1 ? -3.0f : 3.0f;
        g->PixelContainer().Reals()[i] = 50.0f;
    }
    // The 3 x 3 mean around (3, 2) is (8 * 50 + 49) / 9 ≈ 49.89, above 49, so that mark is
    // dropped.
    g->PixelContainer().Reals()[2 * 5 + 3] = 49.0f;
    auto tieMarks = Zeroed<Zel::BinaryImage>(5, 5);
    ZeroCrossingOf(tie->PixelContainer().Reals(), g->PixelContainer().Reals(), 5, 5, tieMarks->PixelContainer().Bytes());
    const std::uint8_t* m = tieMarks->PixelContainer().Bytes();
    EXPECT_EQ(m[2 * 5 + 1], 1);
    EXPECT_EQ(m[2 * 5 + 2], 1);
    EXPECT_EQ(m[2 * 5 + 3], 0);  // below its mean
    // Row 1 is the negative side of the tie and is never marked.
    EXPECT_EQ(m[1 * 5 + 2], 0);
    // Columns 0 and 4 of row 2 stay unmarked, which leaves only (1, 2) and (2, 2).
    EXPECT_EQ(cv::countNonZero(MatOf(*tieMarks)), 2);
}

// ---------------------------------------------------------------- captions, files, dialogs

TEST_F(BundleProcessors, MethodsSurviveSaveAndReloadAndShowInCaptions) {
    // key is the element name expected in the saved text, and caption is what a reloaded copy
    // shows for method 2.
    const struct {
        const char* name;
        const char* key;
        const char* caption;
    } cases[] = {
        {"HorizontalGradient", "HorizontalGradientMethod", "DX-Gradient:Sobel"},
        {"VerticalGradient", "VerticalGradientMethod", "DY-Gradient:Sobel"},
        {"GradientEdge", "GradientMagnitudMethod", "GradientEdge:Sobel"},
        {"GradientDirection", "GradientDirection", "GradientDirection:Sobel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Zel::Processor> from = PluginTest::NewProcessor("Elvaro", c.name);
        std::unique_ptr<Zel::Processor> to = PluginTest::NewProcessor("Elvaro", c.name);
        ASSERT_TRUE(from && to);
        // Only the cast matching the processor's type succeeds, and each one sets method 2, the
        // "Sobel" row.
        if (auto* filter = dynamic_cast<HorizontalGradient*>(from.get())) filter->SetMethod(2);
        if (auto* filter = dynamic_cast<VerticalGradient*>(from.get())) filter->SetMethod(2);
        if (auto* filter = dynamic_cast<GradientEdge*>(from.get())) filter->SetMethod(2);
        if (auto* direction = dynamic_cast<GradientDirection*>(from.get())) direction->SetMethod(2);
        // Saves from, loads the text into to, and returns that text.
        const std::string saved = BuiltinsTest::RoundTrip(*from, *to);
        // Looks for the element form <key>2<.
        EXPECT_NE(saved.find(std::string("<") + c.key + ">2<"), std::string::npos) << saved;
        EXPECT_EQ(to->VisualRepresentation().Caption(), c.caption);
        EXPECT_EQ(PortNames(*to, false), PortNames(*from, false));
    }
}

// Method 7 lies outside rows 0..3 of the operator list.
TEST_F(BundleProcessors, AnEditedMethodOutsideTheTableShowsAQuestionMarkAndComputesNothing) {
    auto horizontal = Make<HorizontalGradient>("HorizontalGradient");
    auto saved = Make<HorizontalGradient>("HorizontalGradient");
    ASSERT_TRUE(horizontal && saved);
    saved->SetMethod(7);
    BuiltinsTest::RoundTrip(*saved, *horizontal);
    // The reload keeps 7 as it is, without clamping it into the table.
    EXPECT_EQ(horizontal->Method(), 7);
    EXPECT_EQ(horizontal->VisualRepresentation().Caption(), "DX-Gradient:?");
    auto gray = GrayOf(RandomGray(8, 8, 1));
    auto out = Zeroed<Zel::IntegerImage>(8, 8);
    horizontal->ProcessImage(gray.get(), out.get());
    // An out-of-table method writes nothing into the zeroed output.
    EXPECT_EQ(cv::countNonZero(MatOf(*out)), 0);
}

TEST_F(BundleProcessors, InPlaceModeAndPortNamesSurviveSaveAndReload) {
    auto edge = Make<GradientEdge>("GradientEdge");
    auto reloaded = Make<GradientEdge>("GradientEdge");
    ASSERT_TRUE(edge && reloaded);
    // Create(true) makes the in-place form, which has a single output.
    edge->Create(true);
    edge->OutputPortNumber(0)->SetName("Edge(real)");
    BuiltinsTest::RoundTrip(*edge, *reloaded);
    // Both the in-place mode and the renamed output must come back from the saved text.
    EXPECT_TRUE(reloaded->IsInPlace());
    EXPECT_EQ(PortNames(*reloaded, false), std::vector<std::string>{"Edge(real)"});
}

// Fixture that gives each dialog test a temporary home and the shared dialog script.
struct ElvaroDialogs : BundleProcessors {
    // The script is shared, so it is cleared on entry and again on exit. Queued answers and
    // records from one test would otherwise feed the next.
    ElvaroDialogs() : home("elvaro-dialogs"), script(ScriptedDialogs::Use()) { script.Clear(); }
    ~ElvaroDialogs() override { script.Clear(); }
    // Declared before script, so the temporary home exists before the script is obtained, matching
    // the initialiser order.
    ZelTest::TemporaryHome home;
    ScriptedDialogs::Script& script;
};

TEST_F(ElvaroDialogs, FiltersAskTheModeThenTheOperator) {
    const struct {
        const char* name;
        const char* dialog;
        const char* info;
        const char* result;
        // dialog and info are the operator dialog's title and text. result is the single in-place
        // output name, and caption is the caption after row 3, "Cubic", is chosen.
        const char* caption;
    } cases[] = {
        {"GradientEdge", "GradientMagnitude", "Please Select GradientMagnitude Operator", "Edge(real)",
         "GradientEdge:Cubic"},
        {"VerticalGradient", "VerticalGradient", "Please Select VerticalGradient Operator", "DY(int)",
         "DY-Gradient:Cubic"},
        {"HorizontalGradient", "HorizontalGradient", "Please Select HorizontalGradient Operator", "DX(int)",
         "DX-Gradient:Cubic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.Clear();
        std::unique_ptr<Zel::Processor> p = PluginTest::NewProcessor("Elvaro", c.name);
        ASSERT_NE(p, nullptr);
        // The operator dialog's record number must equal this id (checked below).
        p->Id() = 42;
        // Answers are consumed in order: the first goes to the mode dialog, the second to the
        // operator dialog.
        script.Accept({{"Value", "0"}});  // in place
        script.Accept({{"Value", "3"}});
        EXPECT_TRUE(p->ConfigureSelf());
        // In place leaves only the result output, with no ">>".
        EXPECT_EQ(PortNames(*p, false), std::vector<std::string>{c.result});
        EXPECT_EQ(p->VisualRepresentation().Caption(), c.caption);
        const std::vector<ScriptedDialogs::Record> records = script.Records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].dialog, "ListSelectorDialog");
        EXPECT_EQ(records[0].title, "Select Filter Method");
        EXPECT_EQ(records[0].Control("Value"), "1");  // out of place: the second row
        EXPECT_EQ(records[0].Control("TheList"), "In Place Filter|Out Of Place Filter");
        EXPECT_EQ(records[1].dialog, "ListSelectorDialog");
        EXPECT_EQ(records[1].title, c.dialog);
        EXPECT_EQ(records[1].number, 42);
        // A new filter's method is row 0, so the operator dialog is sent "0".
        EXPECT_EQ(records[1].Control("Value"), "0");
        EXPECT_EQ(records[1].Control("Info"), c.info);
        EXPECT_EQ(records[1].Control("TheList"), "Default|Roberts|Sobel|Cubic");

        // Back out of place: both outputs named again; a cancelled operator
        // dialog keeps the method.
        script.Clear();
        script.Accept({{"Value", "1"}});
        script.Cancel();
        p->ConfigureSelf();
        EXPECT_EQ(PortNames(*p, false), (std::vector<std::string>{">>", c.result}));
        EXPECT_EQ(p->VisualRepresentation().Caption(), c.caption);
    }
}

// Each list dialog is sent the row of the current choice ("Value", counted
// from 0): the mode's (in place 0, out of place 1) and the operator's. OK at
// once answers that row and changes nothing.
TEST_F(ElvaroDialogs, ListDialogsAreSentTheCurrentChoiceAndOkAtOnceKeepsIt) {
    // Takes each processor by value, so the lambda owns it and deletes it on return. Two cancels
    // make it possible to read what each dialog was sent.
    const auto check = [this](auto p, bool inPlace, int method) {
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(p->Name() + (inPlace ? " in place, method " : " out of place, method ") + std::to_string(method));
        p->Create(inPlace);
        p->SetMethod(method);
        script.Clear();
        script.Cancel();
        script.Cancel();
        p->ConfigureSelf();
        const std::vector<ScriptedDialogs::Record> sent = script.Records();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].Control("Value"), inPlace ? "0" : "1");
        // The operator dialog's row equals the method number.
        EXPECT_EQ(sent[1].Control("Value"), std::to_string(method));

        script.Clear();
        // Echoes the rows each dialog was sent. Mode and method must come out unchanged.
        script.Accept({{"Value", sent[0].Control("Value")}});
        script.Accept({{"Value", sent[1].Control("Value")}});
        p->ConfigureSelf();
        EXPECT_EQ(p->IsInPlace(), inPlace);
        // In place means one output and out of place means two, ">>" and the result.
        EXPECT_EQ(p->NumberOfOutput(), inPlace ? 1u : 2u);
        EXPECT_EQ(p->Method(), method);
    };
    for (bool inPlace : {true, false}) {
        // Method 2 is the row used by the save tests.
        for (int method : {0, 1, 3}) {
            check(Make<GradientEdge>("GradientEdge"), inPlace, method);
            check(Make<VerticalGradient>("VerticalGradient"), inPlace, method);
            check(Make<HorizontalGradient>("HorizontalGradient"), inPlace, method);
        }
    }
    for (int method : {0, 2, 3}) {
        auto p = Make<GradientDirection>("GradientDirection");
        ASSERT_NE(p, nullptr);
        p->SetMethod(method);
        script.Clear();
        // GradientDirection has no mode dialog, so a single cancel covers the only dialog it
        // opens.
        script.Cancel();
        p->ConfigureSelf();
        ASSERT_EQ(script.Records().size(), 1u);
        const std::string sent = script.Records()[0].Control("Value");
        EXPECT_EQ(sent, std::to_string(method));
        script.Clear();
        script.Accept({{"Value", sent}});
        p->ConfigureSelf();
        EXPECT_EQ(p->Method(), method);
    }
}

TEST_F(ElvaroDialogs, ACancelledModeDialogStillAsksTheOperator) {
    auto p = Make<HorizontalGradient>("HorizontalGradient");
    ASSERT_NE(p, nullptr);
    // The first dialog, the mode choice, is cancelled, and the processor stays out of place as
    // made.
    script.Cancel();
    script.Accept({{"Value", "1"}});
    p->ConfigureSelf();
    EXPECT_EQ(script.Records().size(), 2u);
    EXPECT_FALSE(p->IsInPlace());
    // Row 1 of the operator list is "Roberts", as the caption confirms.
    EXPECT_EQ(p->Method(), 1);
    EXPECT_EQ(p->VisualRepresentation().Caption(), "DX-Gradient:Roberts");
}

TEST_F(ElvaroDialogs, GradientDirectionAsksOnlyTheOperator) {
    auto p = Make<GradientDirection>("GradientDirection");
    ASSERT_NE(p, nullptr);
    p->SetMethod(1);
    script.Accept({{"Value", "2"}});
    p->ConfigureSelf();
    const std::vector<ScriptedDialogs::Record> records = script.Records();
    ASSERT_EQ(records.size(), 1u);
    // GradientDirection's operator dialog is titled "GradientMagnitude" and uses the same info
    // text as GradientEdge's.
    EXPECT_EQ(records[0].title, "GradientMagnitude");
    EXPECT_EQ(records[0].Control("Value"), "1");
    EXPECT_EQ(records[0].Control("Info"), "Please Select GradientMagnitude Operator");
    EXPECT_EQ(p->Method(), 2);
    EXPECT_EQ(p->VisualRepresentation().Caption(), "GradientDirection:Sobel");
    // A cancelled operator dialog leaves method 2 in place.
    script.Cancel();
    p->ConfigureSelf();
    EXPECT_EQ(p->Method(), 2);
}
