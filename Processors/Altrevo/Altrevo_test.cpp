// Altrevo through its bundle and its classes: transforms against OpenCV's
// DFT, the four masks, the dialogs and files, Hough and the wavelets.
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "FftwWrapper.h"
#include "FrequencyProcessors.h"
#include "HoughAndWavelet.h"
#include "PluginTestKit.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "testsupport/OverwritePoison.h"

using namespace ImageTransformProcessor;
using BuiltinsTest::MakeImage;

namespace {

// Fills all 2 * w * h floats of a new complex image with uniform values in [-1, 1) from an mt19937
// seeded with seed, so one seed always gives the same image; the caller owns the result (wrapped
// in unique_ptr at its use).
Zel::ComplexImage* RandomComplex(int w, int h, unsigned seed) {
    auto* image = MakeImage<Zel::ComplexImage>(static_cast<unsigned>(w), static_cast<unsigned>(h));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float* p = image->PixelContainer().Reals();
    // Reals() holds each complex pixel as an interleaved real and imaginary float, so 64 x 48
    // fills 6144 floats.
    for (int i = 0; i < 2 * w * h; ++i) p[i] = value(random);
    return image;
}

// Views the pixels as Height rows of Width CV_32FC2 pairs; clone copies them, so the Mat stays
// valid and unchanged after ProcessImage overwrites the image in place.
cv::Mat MatOf(Zel::ComplexImage& image) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_32FC2,
                   image.PixelContainer().Reals())
        .clone();
}

// The processors' normalisation applied to OpenCV's result.
void Normalize(cv::Mat& m) {
    // Splits into real and imaginary planes and divides each by its own max minus min, with no
    // offset subtracted; the planes are merged back into m.
    std::vector<cv::Mat> parts;
    cv::split(m, parts);
    for (cv::Mat& part : parts) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(part, &lo, &hi);
        double range = hi - lo;
        // A flat plane, such as the imaginary part of a real impulse's spectrum, would otherwise
        // divide by zero; dividing by 1 keeps it as it is.
        if (range == 0) range = 1;
        part /= range;
    }
    cv::merge(parts, m);
}

}  // namespace

TEST(Altrevo, RegistersItsProcessorsInOrder) {
    PluginTest::ExpectPrototypes("Altrevo", {{"ForwardFFT", 1, 1, false, true},
                                             {"InverseFFT", 1, 1, false, true},
                                             {"LowPassFilter", 1, 1, true, true},
                                             {"HighPassFilter", 1, 1, true, true},
                                             {"BandPassFilter", 1, 1, true, true},
                                             {"BandStopFilter", 1, 1, true, true},
                                             {"HoughTransform", 1, 2, false, true},
                                             {"HaarWeveletForward", 1, 1, false, true},
                                             {"HaarWeveletBackward", 1, 1, false, true}});
    // Index 4 of the list above is BandPassFilter, the mask checked here, and index 6 is
    // HoughTransform, whose second output (index 1) is checked.
    Zel::Processor* mask = PluginTest::OpenedLibrary("Altrevo")->Factory().ProtoTypeVectorAtIndex(4);
    EXPECT_EQ(mask->InputPortNumber(0)->Name(), "complex");
    EXPECT_EQ(mask->OutputPortNumber(0)->Name(), ">>");
    Zel::Processor* hough = PluginTest::OpenedLibrary("Altrevo")->Factory().ProtoTypeVectorAtIndex(6);
    EXPECT_EQ(hough->InputPortNumber(0)->Name(), "binary");
    EXPECT_EQ(hough->OutputPortNumber(1)->Name(), "grayscale");
}

// Square, non-square and odd sizes against cv::dft (same sign, unscaled),
// both directions.
TEST(Altrevo, TransformsEqualOpenCvsDft) {
    // Width by height: square, non-square, and both sides odd.
    const int sizes[][2] = {{64, 64}, {64, 48}, {63, 47}};
    for (const auto& size : sizes) {
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + (inverse ? " inverse" : " forward"));
            std::unique_ptr<Zel::ComplexImage> image(RandomComplex(size[0], size[1], 7));
            cv::Mat expected;
            // Without DFT_SCALE the inverse is unscaled too, so both directions compare unscaled
            // sums after the same Normalize; seed 7 gives the processor and OpenCV the same input.
            cv::dft(MatOf(*image), expected, inverse ? cv::DFT_INVERSE | cv::DFT_COMPLEX_OUTPUT : cv::DFT_COMPLEX_OUTPUT);
            Normalize(expected);
            // The cast gives the conditional operator a common pointer type.
            std::unique_ptr<FourierTransform> transform(inverse ? static_cast<FourierTransform*>(new InverseFFT)
                                                                : new ForwardFFT);
            transform->ProcessImage(image.get());
            // NORM_INF: the largest difference of any real or imaginary value must be under 1e-4.
            EXPECT_LT(cv::norm(MatOf(*image), expected, cv::NORM_INF), 1e-4);
        }
    }
}

TEST(Altrevo, PlanIsReusedForEqualSizesAndRemadeOnAChange) {
    fftw::Vector buffer;
    fftw::InplaceTransformer transformer;
    // Allocate returns early, keeping the block, when data exists and the value count is
    // unchanged, so the second 16 x 8 call keeps the alignment and Transform sees no change.
    ASSERT_TRUE(buffer.Allocate(16, 8));
    EXPECT_TRUE(transformer.Transform(buffer, FFTW_FORWARD));
    EXPECT_TRUE(buffer.Allocate(16, 8));
    EXPECT_TRUE(transformer.Transform(buffer, FFTW_FORWARD));
    // PlansMade counts set-ups, one per change of width, height, sign or alignment, not one per
    // frame.
    EXPECT_EQ(transformer.PlansMade(), 1);
    // 8 x 16 holds the same 128 values, so the block is kept, yet width and height swap, which
    // Transform counts as a change: the count becomes 2.
    ASSERT_TRUE(buffer.Allocate(8, 16));
    EXPECT_TRUE(transformer.Transform(buffer, FFTW_FORWARD));
    EXPECT_EQ(transformer.PlansMade(), 2);
}

TEST(Altrevo, AnImpulseNormalisesWithoutInfinities) {
    // An 8 x 8 image with only the real part of pixel (0, 0) set to 1: its spectrum is 1 in every
    // real part and 0 in every imaginary part.
    std::unique_ptr<Zel::ComplexImage> image(MakeImage<Zel::ComplexImage>(8, 8));
    image->PixelContainer().Reals()[0] = 1.0f;
    ForwardFFT forward;
    forward.ProcessImage(image.get());
    const float* p = image->PixelContainer().Reals();
    // 128 floats are the 64 complex values; both planes are flat, so each range is 0 and must be
    // replaced rather than divided by.
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(std::isfinite(p[i])) << i;
    // Index 18 is the real part of pixel (1, 1), 2 * (1 * 8 + 1).
    EXPECT_FLOAT_EQ(p[2 * 9], 1.0f);  // a flat real spectrum of 1, range 0 divides by 1
}

TEST(Altrevo, TransformsTraceAndPassOtherKinds) {
    ZelTest::CaptureTrace capture;
    // A grayscale image is refused with a trace, and byte 0 must still read 9 afterwards.
    std::unique_ptr<Zel::GrayScaleImage> gray(BuiltinsTest::MakeGray(4, 4, 9));
    InverseFFT inverse;
    inverse.ProcessImage(gray.get());
    EXPECT_TRUE(capture.Output().Contains(
        "void InverseFFT::ProcessImage(Zel::Image* pImage) FAIL because pImage is not Zel::ComplexImage"));
    EXPECT_EQ(gray->PixelContainer().Bytes()[0], 9);
}

// Which pixels each mask keeps, on even and odd sizes.
TEST(Altrevo, MasksZeroByTheWrappedRadius) {
    // radius and delta go to the mask, w by h is the image, (x, y) the pixel looked at, kept
    // whether it must stay 2.0.
    struct Case {
        const char* what;
        FrequencyMask* mask;
        double radius, delta;
        int w, h, x, y;
        bool kept;
    };
    // As the labels count r, x wraps to x - w past the middle and is divided by half the side: on
    // 20 wide, x = 14 becomes -6, 6 / 10 = 0.6, and x = 19 becomes -1.
    const Case cases[] = {
        {"low 1.0 keeps (n, 0)", new LowPassFilter, 1.0, 0, 20, 20, 10, 0, true},
        {"low 1.0 zeroes (n, n)", new LowPassFilter, 1.0, 0, 20, 20, 10, 10, false},
        {"low 1.0 keeps a corner's neighbour", new LowPassFilter, 1.0, 0, 20, 20, 19, 19, true},
        {"high 0.5 zeroes zero frequency", new HighPassFilter, 0.5, 0, 20, 20, 0, 0, false},
        {"high 0.5 keeps r = 0.5", new HighPassFilter, 0.5, 0, 20, 20, 5, 0, true},
        {"band pass keeps r = 0.5", new BandPassFilter, 0.5, 0.2, 20, 20, 0, 5, true},
        {"band pass keeps r = 0.6", new BandPassFilter, 0.5, 0.2, 20, 20, 14, 0, true},
        {"band pass zeroes r = 0.7", new BandPassFilter, 0.5, 0.2, 20, 20, 13, 0, false},
        {"band pass zeroes r = 0.3", new BandPassFilter, 0.5, 0.2, 20, 20, 3, 0, false},
        {"band stop zeroes r = 0.5", new BandStopFilter, 0.5, 0.2, 20, 20, 5, 0, false},
        {"band stop keeps r = 0.7", new BandStopFilter, 0.5, 0.2, 20, 20, 7, 0, true},
        // Odd: 21 wide wraps x = 20 to -1 (x - w), so its mirror 1 matches.
        {"odd low keeps (20, 0) like (1, 0)", new LowPassFilter, 0.1, 0, 21, 21, 20, 0, true},
        {"odd low zeroes (19, 0) like (2, 0)", new LowPassFilter, 0.1, 0, 21, 21, 19, 0, false},
    };
    // Each case's mask is owned here; every float starts at 2.0, so a kept pixel reads 2.0 and a
    // zeroed one 0.0 in both parts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FrequencyMask> mask(c.mask);
        mask->SetRadius(c.radius);
        mask->SetDelta(c.delta);
        std::unique_ptr<Zel::ComplexImage> image(MakeImage<Zel::ComplexImage>(static_cast<unsigned>(c.w),
                                                                              static_cast<unsigned>(c.h)));
        float* p = image->PixelContainer().Reals();
        std::fill(p, p + 2 * c.w * c.h, 2.0f);
        mask->ProcessImage(image.get());
        // The real part of pixel (x, y), row-major at two floats per pixel; (14, 0) on 20 wide is
        // 28.
        const size_t at = 2 * (static_cast<size_t>(c.y) * c.w + c.x);
        EXPECT_EQ(p[at], c.kept ? 2.0f : 0.0f);
        EXPECT_EQ(p[at + 1], c.kept ? 2.0f : 0.0f);
    }
}

// Each refusal must trace and leave every float at 3.0.
TEST(Altrevo, MasksRefuseWhatTheyCannotMask) {
    ZelTest::CaptureTrace capture;
    struct Case {
        const char* what;
        FrequencyMask* mask;
        double radius, delta;
        unsigned w, h;
        const char* trace;
    };
    // Radius 0.05 with delta 0.2 puts the band's lower edge below 0, and 0.95 its upper edge above
    // 1; a one-pixel-wide image is refused with its own message.
    const Case cases[] = {
        {"r1 below 0", new BandPassFilter, 0.05, 0.2, 8, 8,
         "void BandPassFilter::ProcessImage(Zel::Image* pImage) FAIL because r1 < 0.0 || r2 > 1.0"},
        {"r2 above 1", new BandStopFilter, 0.95, 0.2, 8, 8,
         "void BandStopFilter::ProcessImage(Zel::Image* pImage) FAIL because r1 < 0.0 || r2 > 1.0"},
        {"one pixel wide", new LowPassFilter, 0.5, 0, 1, 8, "LowPassFilter::ProcessImage 1 x 8 has no radius"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FrequencyMask> mask(c.mask);
        mask->SetRadius(c.radius);
        mask->SetDelta(c.delta);
        std::unique_ptr<Zel::ComplexImage> image(MakeImage<Zel::ComplexImage>(c.w, c.h));
        float* p = image->PixelContainer().Reals();
        std::fill(p, p + 2 * c.w * c.h, 3.0f);
        mask->ProcessImage(image.get());
        // ASSERT stops at the first changed value, so one refusal that writes is reported once.
        for (unsigned i = 0; i < 2 * c.w * c.h; ++i) ASSERT_EQ(p[i], 3.0f);
        EXPECT_TRUE(capture.Output().Contains(c.trace));
    }
    // Masks take only complex images; a grayscale one is traced and left alone.
    std::unique_ptr<Zel::GrayScaleImage> gray(BuiltinsTest::MakeGray(4, 4));
    HighPassFilter high;
    high.ProcessImage(gray.get());
    EXPECT_TRUE(capture.Output().Contains(
        "void HighPassFilter::ProcessImage(Zel::Image* pImage) FAIL because pImage is not Zel::ComplexImage"));
}

TEST(Altrevo, MaskDialogsAndFiles) {
    ZelTest::TemporaryHome home("altrevo-dialogs");
    // Accept queues the reply to the next dialog and Cancel a refusal; Records keeps each dialog
    // shown, with what it showed.
    ScriptedDialogs::Script& script = ScriptedDialogs::Use();
    script.Clear();

    BandPassFilter band;
    band.Id() = 12;
    script.Accept({{"Value", "0.3, 0.1"}});
    band.ConfigureSelf();
    EXPECT_DOUBLE_EQ(band.Radius(), 0.3);
    EXPECT_DOUBLE_EQ(band.Delta(), 0.1);
    // The band filters read two numbers split at a comma.
    script.Accept({{"Value", "0.7"}});  // no comma: nothing changes
    band.ConfigureSelf();
    EXPECT_DOUBLE_EQ(band.Radius(), 0.3);
    script.Cancel();
    band.ConfigureSelf();
    EXPECT_DOUBLE_EQ(band.Delta(), 0.1);
    std::vector<ScriptedDialogs::Record> records = script.Records();
    // Three dialogs: the two accepts and the cancel.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].dialog, "ParametersEnterDialog");
    EXPECT_EQ(records[0].title, "BandPassFilter Config");
    EXPECT_EQ(records[0].number, 12);
    // The first dialog shows the defaults, radius 0.5 and delta 0.2, to four decimals; the second
    // shows what the first accept set.
    EXPECT_EQ(records[0].Control("Value"), "0.5000, 0.2000");
    EXPECT_EQ(records[1].Control("Value"), "0.3000, 0.1000");
    EXPECT_EQ(records[0].Control("Info"),
              "enter Radius and Delta of Filter(floating point number between 0.0 and 1.0), separate the two number by "
              "comma");

    LowPassFilter low;
    // LowPassFilter reads one number, and its Info text names no Delta.
    script.Accept({{"Value", "0.25"}});
    low.ConfigureSelf();
    EXPECT_DOUBLE_EQ(low.Radius(), 0.25);
    EXPECT_EQ(script.Records().back().Control("Info"), "enter Radius of Filter(floating point number between 0.0 and 1.0");

    // Save and reload every mask with its own values.
    std::vector<std::unique_ptr<FrequencyMask>> masks;
    masks.emplace_back(new LowPassFilter);
    masks.emplace_back(new HighPassFilter);
    masks.emplace_back(new BandPassFilter);
    masks.emplace_back(new BandStopFilter);
    for (auto& mask : masks) {
        SCOPED_TRACE(mask->Name());
        // 0.125 and 0.0625 are exact in binary and short in decimal, so values written out and
        // read back can compare equal.
        mask->SetRadius(0.125);
        mask->SetDelta(0.0625);
        std::unique_ptr<Zel::Processor> copy(mask->New());
        // New() returns a Processor; the cast relies on it being the same mask kind as mask.
        auto& loaded = static_cast<FrequencyMask&>(*copy);
        const std::string text = BuiltinsTest::RoundTrip(*mask, loaded);
        EXPECT_DOUBLE_EQ(loaded.Radius(), 0.125);
        // Only the two band filters write a <Delta> element; the others must not.
        const bool band = text.find("<Delta>") != std::string::npos;
        EXPECT_EQ(band, mask->Name() == "BandPassFilter" || mask->Name() == "BandStopFilter");
        if (band) {
            EXPECT_DOUBLE_EQ(loaded.Delta(), 0.0625);
        }
    }
}

TEST(Altrevo, HoughFindsTheDominantLine) {
    HoughTransform hough;
    {
        SCOPED_TRACE("a centre pixel");
        // An 11 x 11 binary image with one set pixel at (5, 5), the centre.
        std::unique_ptr<Zel::BinaryImage> image(MakeImage<Zel::BinaryImage>(11, 11));
        image->PixelContainer().Bytes()[5 * 11 + 5] = 1;
        std::unique_ptr<Zel::Image> result(hough.ProcessImage(image.get()));
        // sqrt((121 + 121) * 0.5) is exactly 11, so rmax = 11 and the result is 23 columns by 360
        // rows.
        const int rmax = static_cast<int>(std::sqrt((121.0 + 121.0) * 0.5));
        ASSERT_EQ(result->Width(), static_cast<unsigned>(2 * rmax + 1));
        ASSERT_EQ(result->Height(), 360u);
        const unsigned char* p = result->PixelContainer().Bytes();
        for (int t = 0; t < 360; ++t)
            for (int c = 0; c <= 2 * rmax; ++c) ASSERT_EQ(p[t * (2 * rmax + 1) + c], c == rmax ? 1 : 0) << t << "," << c;
    }
    for (int length : {100, 400}) {
        SCOPED_TRACE("a horizontal line of " + std::to_string(length));
        std::unique_ptr<Zel::BinaryImage> image(MakeImage<Zel::BinaryImage>(static_cast<unsigned>(length),
                                                                            static_cast<unsigned>(length)));
        unsigned char* p = image->PixelContainer().Bytes();
        // Sets every pixel of row length / 2, a horizontal line.
        for (int x = 0; x < length; ++x) p[static_cast<size_t>(length / 2) * length + x] = 1;
        std::unique_ptr<Zel::Image> result(hough.ProcessImage(image.get()));
        // The overlay carries "theta 90" and nothing else.
        Zel::GrayScaleImage reference;
        ASSERT_TRUE(reference.Allocate(result->Width(), result->Height()));
        reference.Overlay().DrawText(0, 0, "theta 90");
        // A reference with no marks would make the comparison below prove nothing.
        ASSERT_GT(reference.Overlay().MarkCount(), 0u);
        // The overlay must match byte for byte one holding only "theta 90" drawn at (0, 0).
        EXPECT_EQ(std::memcmp(result->Overlay().Data(), reference.Overlay().Data(),
                              static_cast<size_t>(result->Width()) * result->Height()),
                  0);
        const unsigned columns = result->Width();
        const unsigned char* votes = result->PixelContainer().Bytes();
        unsigned char best = 0;
        // Row 90 holds the line's votes; its highest count is the line's length clipped to a byte,
        // so 100 gives 100 and 400 gives 255.
        for (unsigned c = 0; c < columns; ++c) best = std::max(best, votes[90 * columns + c]);
        EXPECT_EQ(best, length > 255 ? 255 : length);
    }
    ZelTest::CaptureTrace capture;
    std::unique_ptr<Zel::GrayScaleImage> gray(BuiltinsTest::MakeGray(8, 8));
    std::unique_ptr<Zel::Image> small(hough.ProcessImage(gray.get()));
    // A non-binary input still yields an image, a 5 x 5 GrayScaleImage, besides the trace.
    EXPECT_EQ(small->Width(), 5u);
    EXPECT_EQ(small->Height(), 5u);
    EXPECT_NE(dynamic_cast<Zel::GrayScaleImage*>(small.get()), nullptr);
    EXPECT_TRUE(capture.Output().Contains("HoughTransform::ProcessImage(Zel::Image* pImageIn) pImageIn is not Zel::BinaryImage"));
}

TEST(Altrevo, TheAccumulatorDoesNotDependOnWhatItsStorageHeldBefore) {
    // The vote bytes for a Varied binary image must come out the same whatever the memory they
    // land in held before.
    ZelTest::ExpectNoStaleBytes([] {
        HoughTransform hough;
        std::unique_ptr<Zel::Image> edges = ZelTest::Varied(new Zel::BinaryImage, 37, 23, 9);
        std::unique_ptr<Zel::Image> votes(hough.ProcessImage(edges.get()));
        return std::vector<std::string>{ZelTest::BytesOf(votes.get())};
    });
}

TEST(Altrevo, WaveletsRunBothWaysThroughTheirPorts) {
    HaarWeveletForward forward;
    HaarWeveletBackward backward;
    const float row[] = {8, 6, 2, 4};
    // The numbers fit halved sums and differences of pairs, repeated on the sums: (8, 6) and (2,
    // 4) give sums 7 and 3 and differences 1 and -1, then (7, 3) gives 5 and 2, so the row becomes
    // 5, 2, 1, -1.
    const float transformed[] = {5, 2, 1, -1};
    {
        BuiltinsTest::Running running(forward);
        auto* image = MakeImage<Zel::RealImage>(4, 1);
        std::copy(row, row + 4, image->PixelContainer().Reals());
        ASSERT_TRUE(running.Push(0, image));
        BuiltinsTest::ImagePtr out = running.Pop(0);
        ASSERT_TRUE(out);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out->PixelContainer().Reals()[i], transformed[i]) << i;
    }
    {
        // The backward transform must restore the row exactly from those four values.
        BuiltinsTest::Running running(backward);
        auto* image = MakeImage<Zel::RealImage>(4, 1);
        std::copy(transformed, transformed + 4, image->PixelContainer().Reals());
        ASSERT_TRUE(running.Push(0, image));
        BuiltinsTest::ImagePtr out = running.Pop(0);
        ASSERT_TRUE(out);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out->PixelContainer().Reals()[i], row[i]) << i;
    }
}

TEST(Altrevo, WaveletRoundTripAndTails) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    {
        SCOPED_TRACE("8 x 8 round trip");
        auto* image = MakeImage<Zel::RealImage>(8, 8);
        float* p = image->PixelContainer().Reals();
        std::vector<float> original(64);
        for (float& v : original) v = value(random);
        std::copy(original.begin(), original.end(), p);
        HaarWeveletForward forward;
        HaarWeveletBackward backward;
        BuiltinsTest::Running f(forward), b(backward);
        ASSERT_TRUE(f.Push(0, image));
        BuiltinsTest::ImagePtr once = f.Pop(0);
        ASSERT_TRUE(once);
        // release hands the forward output to the backward processor without a copy.
        ASSERT_TRUE(b.Push(0, once.release()));
        BuiltinsTest::ImagePtr back = b.Pop(0);
        ASSERT_TRUE(back);
        // 1e-3 allows for float rounding across both directions on values up to 100.
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(back->PixelContainer().Reals()[i], original[i], 1e-3) << i;
    }
    {
        SCOPED_TRACE("a 5-column row keeps its tail");
        auto* image = MakeImage<Zel::RealImage>(5, 1);
        float* p = image->PixelContainer().Reals();
        // The fifth value has no partner in a pair, so it must come out unchanged at index 4.
        const float row[] = {8, 6, 2, 4, 42};
        std::copy(row, row + 5, p);
        HaarWeveletForward forward;
        BuiltinsTest::Running f(forward);
        ASSERT_TRUE(f.Push(0, image));
        BuiltinsTest::ImagePtr out = f.Pop(0);
        ASSERT_TRUE(out);
        EXPECT_FLOAT_EQ(out->PixelContainer().Reals()[4], 42.0f);
    }
}
