// The kind converters: their pixel rules, the marks they carry over, the
// ports of both modes, and Complex2Real beside OpenCV's magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "Converters.h"
#include "PluginTestKit.h"
#include "testsupport/OverwritePoison.h"

namespace {

using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;
using namespace UtilityProcessor;

// A one-row image of kind K holding values (channels interleaved).
template <class K, class T>
std::unique_ptr<K> Row(const std::vector<T>& values, unsigned channels = 1) {
    // The width is the value count divided by the channel count, so six bytes with 3 channels make
    // a 2 x 1 RGB row.
    std::unique_ptr<K> image(MakeImage<K>(static_cast<unsigned>(values.size() / channels), 1));
    T* p = nullptr;
    if constexpr (std::is_same<T, unsigned char>::value) p = image->PixelContainer().Bytes();
    if constexpr (std::is_same<T, int>::value) p = image->PixelContainer().Ints();
    if constexpr (std::is_same<T, float>::value) p = image->PixelContainer().Reals();
    for (size_t i = 0; i < values.size(); ++i) p[i] = values[i];
    return image;
}

// Runs converter c on input into a fresh result of the input's size.
template <class C, class In, class Out>
std::unique_ptr<Out> Convert(C& c, In& input) {
    // The result is made at the input's size, as the filter itself would make it. ProcessImage
    // then runs directly, with no thread and no port.
    std::unique_ptr<Out> result(MakeImage<Out>(input.Width(), input.Height()));
    c.ProcessImage(&input, result.get());
    return result;
}

std::vector<int> Bytes(Zel::Image& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    // Covers every byte, so an RGB image contributes three entries for each pixel.
    return std::vector<int>(p, p + image.PixelContainer().ByteCount());
}
// Takes a flat pixel index, which equals x in a one-row image.
bool Marked(Zel::Image& image, int i) { return image.Overlay().Data(i) != 0; }

std::vector<float> Reals(Zel::Image& image) {
    const float* p = image.PixelContainer().Reals();
    return std::vector<float>(p, p + image.PixelContainer().RealCount());
}

TEST(CorviskConverters, RgbRules) {
    auto rgb = Row<Zel::RgbColorImage, unsigned char>({0, 0, 0, 255, 255, 255, 10, 20, 31}, 3);
    Rgb2GrayScale gray;
    // The third pixel (10, 20, 31) sums to 61, and 61 / 3 floors to 20, so it becomes 255 - 20 =
    // 235. Black becomes 255 and white becomes 0.
    EXPECT_EQ(Bytes(*Convert<Rgb2GrayScale, Zel::RgbColorImage, Zel::GrayScaleImage>(gray, *rgb)),
              (std::vector<int>{255, 0, 235}));
    Rgb2Illuminance light;
    const std::vector<float> lit = Reals(*Convert<Rgb2Illuminance, Zel::RgbColorImage, Zel::RealImage>(light, *rgb));
    EXPECT_FLOAT_EQ(lit[0], 255.0f);
    EXPECT_FLOAT_EQ(lit[1], 0.0f);
    EXPECT_FLOAT_EQ(lit[2], static_cast<float>(0.3 * 245 + 0.59 * 235 + 0.11 * 224));
}

TEST(CorviskConverters, GrayAndBinaryRules) {
    auto gray = Row<Zel::GrayScaleImage, unsigned char>({0, 7, 255});
    GrayScale2Real toReal;
    EXPECT_EQ(Reals(*Convert<GrayScale2Real, Zel::GrayScaleImage, Zel::RealImage>(toReal, *gray)),
              (std::vector<float>{0, 7, 255}));
    GrayScale2Complex toComplex;
    EXPECT_EQ(Reals(*Convert<GrayScale2Complex, Zel::GrayScaleImage, Zel::ComplexImage>(toComplex, *gray)),
              (std::vector<float>{0, 0, 7, 0, 255, 0}));
    GrayScale2Integer toInt;
    auto ints = Convert<GrayScale2Integer, Zel::GrayScaleImage, Zel::IntegerImage>(toInt, *gray);
    EXPECT_EQ(std::vector<int>(ints->PixelContainer().Ints(), ints->PixelContainer().Ints() + 3),
              (std::vector<int>{0, 7, 255}));
    auto binary = Row<Zel::BinaryImage, unsigned char>({0, 1, 1, 0});
    Binary2GrayScale fromBinary;
    // Any binary value of 1 or more becomes 255.
    EXPECT_EQ(Bytes(*Convert<Binary2GrayScale, Zel::BinaryImage, Zel::GrayScaleImage>(fromBinary, *binary)),
              (std::vector<int>{0, 255, 255, 0}));
}

TEST(CorviskConverters, ScaledRulesOverTheirOwnRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<int> expected;
    } cases[] = {
        {"three values", {-1.0f, 0.0f, 1.0f}, {0, 127, 255}},
        {"flat", {3.5f, 3.5f, 3.5f}, {0, 0, 0}},
        {"all zero", {0, 0, 0}, {0, 0, 0}},
        {"non-finite", {nan, 2.0f, inf, 4.0f, -inf}, {0, 0, 0, 255, 0}},
        {"only non-finite", {nan, inf}, {0, 0}},
    };
    Real2GrayScale real;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = Row<Zel::RealImage, float>(c.values);
        EXPECT_EQ(Bytes(*Convert<Real2GrayScale, Zel::RealImage, Zel::GrayScaleImage>(real, *input)), c.expected);
    }
    Integer2GrayScale integer;
    // Over -100..INT_MAX, the 200 steps from -100 to 100 are far less than one gray level, so all
    // three give 0.
    auto ints = Row<Zel::IntegerImage, int>({-100, 0, 100, std::numeric_limits<int>::max()});
    EXPECT_EQ(Bytes(*Convert<Integer2GrayScale, Zel::IntegerImage, Zel::GrayScaleImage>(integer, *ints)),
              (std::vector<int>{0, 0, 0, 255}));
    auto flat = Row<Zel::IntegerImage, int>({9, 9});
    EXPECT_EQ(Bytes(*Convert<Integer2GrayScale, Zel::IntegerImage, Zel::GrayScaleImage>(integer, *flat)),
              (std::vector<int>{0, 0}));
}

TEST(CorviskConverters, ComplexMagnitudes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // |3 + 4i| = 5 is the largest; 255 / 5 = 51 exactly.
    auto complex = Row<Zel::ComplexImage, float>({3, 4, 0, 0, 0, -1, -3, 0, nan, 1}, 2);
    Complex2GrayScale gray;
    EXPECT_EQ(Bytes(*Convert<Complex2GrayScale, Zel::ComplexImage, Zel::GrayScaleImage>(gray, *complex)),
              (std::vector<int>{255, 0, 51, 153, 0}));
    auto zero = Row<Zel::ComplexImage, float>({0, 0, 0, 0}, 2);
    EXPECT_EQ(Bytes(*Convert<Complex2GrayScale, Zel::ComplexImage, Zel::GrayScaleImage>(gray, *zero)),
              (std::vector<int>{0, 0}));

    // Complex2Real agrees with OpenCV's magnitude on a field of values.
    const unsigned w = 64, h = 16;
    std::unique_ptr<Zel::ComplexImage> field(MakeImage<Zel::ComplexImage>(w, h));
    float* p = field->PixelContainer().Reals();
    // The values range over both signs and many magnitudes, so OpenCV's magnitude is compared with
    // the converter's across a wide spread.
    for (unsigned i = 0; i < 2 * w * h; ++i) p[i] = std::sin(0.37f * float(i)) * float(i % 97) - 20.0f;
    Complex2Real real;
    auto magnitude = Convert<Complex2Real, Zel::ComplexImage, Zel::RealImage>(real, *field);
    cv::Mat planes[2];
    cv::split(cv::Mat(int(h), int(w), CV_32FC2, p), planes);
    cv::Mat expected;
    cv::magnitude(planes[0], planes[1], expected);
    const float* mine = magnitude->PixelContainer().Reals();
    for (unsigned i = 0; i < w * h; ++i)
        ASSERT_NEAR(mine[i], expected.ptr<float>()[i], 1e-5f * (1.0f + expected.ptr<float>()[i])) << i;
}

TEST(CorviskConverters, OutOfPlaceSendsTheInputAndTheResult) {
    GrayScale2Real toReal;
    // The mode is set before Running starts the processor, so both outputs exist when the image
    // arrives.
    ASSERT_TRUE(toReal.Create(false));
    Running run(toReal);
    auto gray = Row<Zel::GrayScaleImage, unsigned char>({4, 5});
    Zel::Image* sent = gray.release();
    sent->Overlay().DrawPixel(1, 0);
    ASSERT_TRUE(run.Push(0, sent));
    ImagePtr original = run.Pop(0);
    ImagePtr result = run.Pop(1);
    EXPECT_EQ(original.get(), sent);
    ASSERT_NE(dynamic_cast<Zel::RealImage*>(result.get()), nullptr);
    EXPECT_EQ(Reals(*result), (std::vector<float>{4, 5}));
    // DrawPixel(1, 0) marks flat index 1, so the result's marks must match the input's one pixel
    // for pixel.
    EXPECT_TRUE(Marked(*result, 1));
    EXPECT_FALSE(Marked(*result, 0));
    // Another kind passes unchanged, with a copy on the result port.
    Zel::Image* other = MakeImage<Zel::RealImage>(2, 1);
    ASSERT_TRUE(run.Push(0, other));
    EXPECT_EQ(run.Pop(0).get(), other);
    ASSERT_NE(dynamic_cast<Zel::RealImage*>(run.Pop(1).get()), nullptr);
}

TEST(CorviskConverters, MarksSurviveExceptWhereValuesAreRescaled) {
    // Every converter but the two scalers copies the input's marks.
    auto marked = [](Zel::Image* image) {
        image->Overlay().DrawPixel(0, 0);
        return image;
    };
    Rgb2GrayScale gray;
    auto rgb = Row<Zel::RgbColorImage, unsigned char>({1, 2, 3, 4, 5, 6}, 3);
    marked(rgb.get());
    EXPECT_TRUE(Marked(*Convert<Rgb2GrayScale, Zel::RgbColorImage, Zel::GrayScaleImage>(gray, *rgb), 0));
    Real2GrayScale scale;
    auto real = Row<Zel::RealImage, float>({1, 2});
    marked(real.get());
    // Real2GrayScale rescales values and leaves the mark behind.
    EXPECT_FALSE(Marked(*Convert<Real2GrayScale, Zel::RealImage, Zel::GrayScaleImage>(scale, *real), 0));
    // In place, the result replaces the input on the single output.
    Running run(gray);
    Zel::Image* in = marked(Row<Zel::RgbColorImage, unsigned char>({9, 9, 9}, 3).release());
    ASSERT_TRUE(run.Push(0, in));
    ImagePtr out = run.Pop(0);
    ASSERT_NE(dynamic_cast<Zel::GrayScaleImage*>(out.get()), nullptr);
    // 9 + 9 + 9 = 27, and 27 / 3 = 9, so the gray value is 255 - 9 = 246.
    EXPECT_EQ(Bytes(*out), (std::vector<int>{255 - 9}));
    EXPECT_TRUE(Marked(*out, 0));
}


TEST(CorviskConverters, ResultsDoNotDependOnWhatTheirStorageHeldBefore) {
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        using Kind = Zel::Image* (*)();
        const Kind rgb = [] { return static_cast<Zel::Image*>(new Zel::RgbColorImage); };
        const Kind gray = [] { return static_cast<Zel::Image*>(new Zel::GrayScaleImage); };
        const Kind binary = [] { return static_cast<Zel::Image*>(new Zel::BinaryImage); };
        const Kind real = [] { return static_cast<Zel::Image*>(new Zel::RealImage); };
        const Kind ints = [] { return static_cast<Zel::Image*>(new Zel::IntegerImage); };
        const Kind complex = [] { return static_cast<Zel::Image*>(new Zel::ComplexImage); };
        // Marked, varied inputs; flat ones (all 0) too where a rule leaves them alone.
        const struct {
            const char* name;
            Kind kind;
            bool flat;
        } cases[] = {
            {"Rgb2GrayScale", rgb, false},         {"Rgb2Illuminance", rgb, false},
            {"GrayScale2Complex", gray, false},    {"GrayScale2Real", gray, false},
            {"GrayScale2Integer", gray, false},    {"Binary2GrayScale", binary, false},
            {"Real2GrayScale", real, false},       {"Real2GrayScale", real, true},
            {"Integer2GrayScale", ints, false},    {"Integer2GrayScale", ints, true},
            {"Complex2Real", complex, false},      {"Complex2GrayScale", complex, false},
            {"Complex2GrayScale", complex, true},
        };
        for (const auto& c : cases) {
            std::unique_ptr<Zel::Image> in = ZelTest::Varied(c.kind(), 37, 9, 7);
            if (c.flat) {
                EXPECT_TRUE(in->Allocate(37, 9));
            }
            // Every input carries a mark, so whether a converter copies marks is part of the
            // compared results.
            in->Overlay().DrawPixel(3, 4);
            // Each converter is reached by its name in the "Corvisk" library: the macro's #Class
            // for most of them, and the explicit name for Complex2GrayScale.
            const std::vector<std::string> step = PluginTest::OneStep("Corvisk", c.name, {in.release()});
            results.insert(results.end(), step.begin(), step.end());
        }
        return results;
    });
}

}  // namespace
