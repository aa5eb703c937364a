// Histogram plots, equalisation and matching on images in hand.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "GraphPlotting.h"
#include "HistogramBands.h"
#include "HistogramProcessors.h"
#include "Image.h"
#include "MetaData.h"

namespace {

using BuiltinsTest::ImagePtr;
using HistogramOperationProcessor::HistogramEqualization;
using HistogramOperationProcessor::HistogramGenerator;
using HistogramOperationProcessor::HistogramMaper;

// The values fill the image in row-major order and must hold w * h bytes. A failed Allocate is
// recorded as a failure without stopping the test.
std::unique_ptr<Zel::GrayScaleImage> Gray(unsigned w, unsigned h, const std::vector<unsigned char>& values) {
    std::unique_ptr<Zel::GrayScaleImage> image(new Zel::GrayScaleImage);
    EXPECT_TRUE(image->Allocate(w, h));
    std::copy(values.begin(), values.end(), image->PixelContainer().Bytes());
    return image;
}

// Copies LinearSize bytes, which is one per pixel for grayscale images.
std::vector<unsigned char> Pixels(Zel::Image& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    return std::vector<unsigned char>(p, p + image.LinearSize());
}

// Reads one float per pixel, the form of the mapper's real results.
std::vector<float> Reals(Zel::Image& image) {
    const float* p = image.PixelContainer().Reals();
    return std::vector<float>(p, p + image.LinearSize());
}

// The rows of column x of an RGB picture where channel c is 255 and the
// other two 0.
std::vector<unsigned> RowsInColour(Zel::Image& picture, unsigned x, unsigned c) {
    std::vector<unsigned> rows;
    const unsigned char* p = picture.PixelContainer().Bytes();
    for (unsigned y = 0; y < picture.Height(); ++y) {
        // Pixels are 3 bytes, so column x of row y starts at (y * width + x) * 3. A pure red match
        // with c = 0 needs bytes 255, 0, 0.
        const unsigned char* px = p + (y * picture.Width() + x) * 3;
        if (px[c] == 255 && px[(c + 1) % 3] == 0 && px[(c + 2) % 3] == 0) rows.push_back(y);
    }
    return rows;
}

std::vector<unsigned> Range(unsigned from, unsigned to) {  // from .. to - 1
    std::vector<unsigned> r;
    for (unsigned i = from; i < to; ++i) r.push_back(i);
    return r;
}

unsigned LitPixels(Zel::Image& picture) {
    unsigned lit = 0;
    const unsigned char* p = picture.PixelContainer().Bytes();
    // A pixel counts as lit when any of its three bytes is non-zero, so black background is not
    // counted.
    for (unsigned i = 0; i < picture.LinearSize(); ++i) lit += (p[3 * i] | p[3 * i + 1] | p[3 * i + 2]) != 0;
    return lit;
}

// The bar of value v sits at column trunc(v * width / 256).
unsigned Column(unsigned v, unsigned width) { return static_cast<unsigned>(v * (width / 256.0)); }

TEST(HestrelPlot, ColourImagesPlotThreeBandsOfSixtySixRows) {
    HistogramGenerator generator;
    ImagePtr rgb(BuiltinsTest::MakeImage<Zel::RgbColorImage>(4, 3));
    unsigned char* p = rgb->PixelContainer().Bytes();
    // All 12 pixels are (10, 100, 200), so each channel has a single full bin of 12.
    for (unsigned i = 0; i < 12; ++i) p[3 * i] = 10, p[3 * i + 1] = 100, p[3 * i + 2] = 200;
    ImagePtr plot(generator.ProcessImage(rgb.get()));
    ASSERT_TRUE(plot && typeid(*plot) == typeid(Zel::RgbColorImage));
    ASSERT_EQ(plot->Width(), 300u);
    ASSERT_EQ(plot->Height(), 200u);
    // A full bar rises from its band's bottom edge (the next band's first
    // row) to one row below the band's top.
    EXPECT_EQ(RowsInColour(*plot, Column(10, 300), 0), Range(1, 67));
    // The 200 rows split into bands of 66 rows. Each full bar sits one row below its band: red
    // covers rows 1..66, green 67..132, blue 133..198. Column(100, 300) is trunc(117.19) = 117.
    EXPECT_EQ(RowsInColour(*plot, Column(100, 300), 1), Range(67, 133));
    EXPECT_EQ(RowsInColour(*plot, Column(200, 300), 2), Range(133, 199));
    // ProcessImage leaves its histogram in the input's metadata, one channel per colour, and each
    // filled bin counts all 12 pixels.
    auto* histogram = rgb->MetaDataContainer().Get<Zel::HistogramData>();
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->NumberOfChannels(), 3u);
    EXPECT_EQ(histogram->GetValue(10, 0), 12);
    EXPECT_EQ(histogram->GetValue(100, 1), 12);
    EXPECT_EQ(histogram->GetValue(200, 2), 12);
}

TEST(HestrelPlot, GreyImagesPlotOneWhiteChartOverTheWholePicture) {
    HistogramGenerator generator;
    // A 3 x 3 image all at 50 has one full bin, charted in white as a single band over the whole
    // picture.
    std::unique_ptr<Zel::GrayScaleImage> gray = Gray(3, 3, std::vector<unsigned char>(9, 50));
    ImagePtr plot(generator.ProcessImage(gray.get()));
    ASSERT_TRUE(plot);
    const unsigned x = Column(50, 300);
    std::vector<unsigned> white;
    const unsigned char* p = plot->PixelContainer().Bytes();
    for (unsigned y = 0; y < 200; ++y)
        if (p[(y * 300 + x) * 3] == 255 && p[(y * 300 + x) * 3 + 1] == 255 && p[(y * 300 + x) * 3 + 2] == 255)
            white.push_back(y);
    // Rows 1..199 are white: the single chart is offset one row down, just as each colour band is.
    EXPECT_EQ(white, Range(1, 200));
    // Only the 199 pixels of that bar are lit, so no other bin draws anything.
    EXPECT_EQ(LitPixels(*plot), 199u);  // empty bins have no bar
    ASSERT_NE(gray->MetaDataContainer().Get<Zel::HistogramData>(), nullptr);
    EXPECT_EQ(gray->MetaDataContainer().Get<Zel::HistogramData>()->NumberOfChannels(), 1u);
}

// A plug-in kind without a histogram of its own.
class PlainKind : public Zel::Image {
public:
    // One byte channel per pixel through the base Allocate; New returns another PlainKind of the
    // asked size.
    bool Allocate(unsigned w, unsigned h) override { return Zel::Image::Allocate(w, h, Zel::eByte, 1); }
    Zel::Image* New(unsigned w, unsigned h) override {
        auto* image = new PlainKind;
        image->Allocate(w, h);
        return image;
    }
};

TEST(HestrelPlot, HistogramsWithoutChannelsAndEmptyImagesAreHandled) {
    // Traces are captured for the whole test so they do not reach the output.
    ZelTest::CaptureTrace quiet;
    HistogramGenerator generator;
    PlainKind plain;
    plain.Allocate(2, 2);
    ImagePtr plot(generator.ProcessImage(&plain));
    ASSERT_TRUE(plot);
    EXPECT_EQ(LitPixels(*plot), 0u);  // the background only
    // A histogram is still stored, with zero channels, and no bar is drawn.
    ASSERT_NE(plain.MetaDataContainer().Get<Zel::HistogramData>(), nullptr);
    EXPECT_EQ(plain.MetaDataContainer().Get<Zel::HistogramData>()->NumberOfChannels(), 0u);

    // A 0 x 0 image still yields a full 300-pixel-wide picture.
    std::unique_ptr<Zel::GrayScaleImage> empty = Gray(0, 0, {});
    ImagePtr emptyPlot(generator.ProcessImage(empty.get()));
    ASSERT_TRUE(emptyPlot);
    EXPECT_EQ(emptyPlot->Width(), 300u);
}

TEST(HestrelPlot, TheSharedBandsFitAnyPictureSize) {
    // Smaller pictures cut their own bands: 80 rows in three bands of 26;
    // the rows past the last band belong to none.
    Zel::HistogramData histogram;
    ASSERT_TRUE(histogram.Allocate(3));
    // Channel c has one bin, 64 * (c + 1), so in a 256-wide picture the bars stand at columns 64,
    // 128 and 192.
    for (unsigned c = 0; c < 3; ++c) histogram.Counts(c)[64 * (c + 1)] = 5;
    histogram.Color(0) = Graphics2D::Color(255, 0, 0);
    histogram.Color(1) = Graphics2D::Color(0, 255, 0);
    histogram.Color(2) = Graphics2D::Color(0, 0, 255);
    Zel::RgbColorImage picture;
    ASSERT_TRUE(picture.Allocate(256, 80));
    GraphPlotting::SimpleBar bars;
    ProcessorShared::DrawHistogramBands(picture, histogram, bars);
    // With 80 rows the bands are 26 rows each, so the bars fill rows 1..26, 27..52 and 53..78.
    EXPECT_EQ(RowsInColour(picture, 64, 0), Range(1, 27));
    EXPECT_EQ(RowsInColour(picture, 128, 1), Range(27, 53));
    EXPECT_EQ(RowsInColour(picture, 192, 2), Range(53, 79));
    // Row 79 lies past the three bands (3 * 26 = 78 rows), so its blue byte stays 0 in every
    // column.
    for (unsigned x = 0; x < 256; ++x) EXPECT_EQ(picture.PixelContainer().Bytes()[(79 * 256 + x) * 3 + 2], 0) << x;
}

TEST(HestrelEqualize, SpreadsTheOccupiedRangeByRank) {
    HistogramEqualization equalizer;
    struct Case {
        const char* name;
        std::vector<unsigned char> in, out;
    } cases[] = {
        {"10 and 20, half each", {10, 20, 10, 20}, {15, 20, 15, 20}},
        {"flat", {42, 42, 42, 42}, {42, 42, 42, 42}},
        {"one of each", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"skewed", {0, 0, 0, 255}, {191, 191, 191, 255}},
    };
    // Traced for the first case: lo 10, hi 20, s 25.5, so 10 lands in bin 0 and 20 in bin 255. The
    // running counts are 2 and 4. 10 maps to 10 * 2 / 4 + 10 = 15 and 20 to 20. In the skewed
    // case, 255 * 3 / 4 truncates to 191.
    for (const Case& c : cases) {
        std::unique_ptr<Zel::GrayScaleImage> image = Gray(2, 2, c.in);
        equalizer.Equalize(*image);
        EXPECT_EQ(Pixels(*image), c.out) << c.name;
    }
    // A 0 x 0 image must go through Equalize and stay empty.
    std::unique_ptr<Zel::GrayScaleImage> empty = Gray(0, 0, {});
    equalizer.Equalize(*empty);
    EXPECT_EQ(empty->LinearSize(), 0u);
}

// The equaliser's steps as they read, one pixel at a time in floats.
std::vector<unsigned char> EqualizedByTheSteps(std::vector<unsigned char> v) {
    // In a flat image hi equals lo, so s is 0. Every pixel then lands in bin 0 and maps back to
    // lo.
    const int lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
    const float s = hi > lo ? 255.0f / static_cast<float>(hi - lo) : 0.0f;
    float bins[256] = {};
    // p - lo never exceeds hi - lo, so (p - lo) * s stays within 0..255 and indexes the 256 bins.
    for (unsigned char p : v) bins[static_cast<int>(static_cast<float>(p - lo) * s)] += 1;
    for (int i = 1; i < 256; ++i) bins[i] += bins[i - 1];
    // Each running count becomes lo plus the span times the share of pixels at or below it, so the
    // last bin maps to hi.
    for (float& b : bins) b = static_cast<float>(hi - lo) * b / static_cast<float>(v.size()) + static_cast<float>(lo);
    for (unsigned char& p : v) p = static_cast<unsigned char>(bins[static_cast<int>(static_cast<float>(p - lo) * s)]);
    return v;
}

TEST(HestrelEqualize, FollowsTheStepsOnRandomImages) {
    // The fixed seed keeps the 20 rounds repeatable. Sizes run from 1 x 1 to 40 x 30, and values
    // stay within lo..lo + span, at most 119 + 135 = 254.
    std::mt19937 random(21);
    HistogramEqualization equalizer;
    for (int round = 0; round < 20; ++round) {
        const unsigned w = 1 + random() % 40, h = 1 + random() % 30;
        const int lo = random() % 120, span = random() % 136;
        std::vector<unsigned char> values(w * h);
        for (unsigned char& v : values) v = static_cast<unsigned char>(lo + random() % (span + 1));
        std::unique_ptr<Zel::GrayScaleImage> image = Gray(w, h, values);
        equalizer.Equalize(*image);
        EXPECT_EQ(Pixels(*image), EqualizedByTheSteps(values)) << round;
    }
}

TEST(HestrelMap, AnImageMappedOntoItselfKeepsItsQuantisedLevels) {
    HistogramMaper maper;
    std::vector<unsigned char> values;
    // The values are 20, 23, ..., 218 and then 220. Mapped onto itself, each value returns its
    // quantised level: with s = 255 / 200, level = trunc((v - 20) * s). For v = 23, level is
    // trunc(3.825) = 3, giving 3 / s + 20 = 22.35.
    for (int v = 20; v <= 220; v += 3) values.push_back(static_cast<unsigned char>(v));
    values.push_back(220);
    std::unique_ptr<Zel::GrayScaleImage> image = Gray(static_cast<unsigned>(values.size()), 1, values);
    std::unique_ptr<Zel::RealImage> result(maper.Map(*image, *image));
    ASSERT_TRUE(result);
    const std::vector<float> mapped = Reals(*result);
    const float s = 255.0f / 200.0f;
    for (size_t i = 0; i < values.size(); ++i) {
        const float level = static_cast<float>(static_cast<int>(static_cast<float>(values[i] - 20) * s));
        EXPECT_FLOAT_EQ(mapped[i], level / s + 20.0f) << int(values[i]);
    }
    // The ends come back whole: 20 is level 0 and maps to 20, and 220 is level 255 and maps back
    // to 220.
    EXPECT_EQ(mapped.front(), 20.0f);
    EXPECT_FLOAT_EQ(mapped.back(), 220.0f);
}

TEST(HestrelMap, ComparesRanksWhateverTheSizes) {
    HistogramMaper maper;
    struct Case {
        const char* name;
        unsigned refWidth;
        std::vector<unsigned char> reference;
        unsigned width;
        std::vector<unsigned char> image;
        std::vector<float> out;
    } cases[] = {
        // Three quarters dark against half: rank 3/4 lies in the reference's
        // top bin (raw counts would run past it, to 256).
        {"larger image", 2, {0, 255}, 4, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"smaller image", 4, {0, 0, 0, 255}, 2, {0, 255}, {0, 255}},
        {"equal sizes", 2, {100, 200}, 2, {7, 9}, {100, 200}},
        {"flat reference", 3, {77, 77, 77}, 2, {1, 250}, {77, 77}},
        {"flat image", 2, {0, 255}, 3, {9, 9, 9}, {255, 255, 255}},
        {"empty reference", 0, {}, 2, {1, 250}, {0, 0}},
        {"empty image", 2, {0, 255}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Empty cases are built 0 x 0. The result always takes the image's width, so an empty
        // reference gives zeros and an empty image gives an empty result.
        std::unique_ptr<Zel::GrayScaleImage> reference = Gray(c.refWidth, c.refWidth ? 1 : 0, c.reference);
        std::unique_ptr<Zel::GrayScaleImage> image = Gray(c.width, c.width ? 1 : 0, c.image);
        std::unique_ptr<Zel::RealImage> result(maper.Map(*reference, *image));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->Width(), c.width) << c.name;
        EXPECT_EQ(Reals(*result), c.out) << c.name;
    }
}

}  // namespace
