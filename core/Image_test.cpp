/*
 * Checks the Zel image kinds: how each draws into an RGB bitmap, its histogram, allocation and its
 * size cap, and creation by type name. It also covers what Clone, Resize, Embed and Copy carry
 * along (pixels, overlay marks, io port number, metadata) and the archive round trip. The helpers
 * turn an image into plain vectors: Display gives top-down RGB rows, ResizedColumns gives the
 * source column picked for each result column, and RoundTrip writes an image and reads it into
 * another. Fill lays values out channel by channel across pixels, so each expected vector can be
 * read off directly.
 */
#include "Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "CapturingOutput.h"

namespace {

using ZelTest::CaptureTrace;
using Rgb = std::vector<unsigned char>;  // display rows from the top, 3 bytes a pixel
// NaN is the one float for which p == p is false. The tests use this to keep it out of the min and
// max.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Draws the image into a bitmap of its size and returns the display rows
// from the top (the bitmap itself is bottom-up).
Rgb Display(Zel::Image& image) {
    // The bitmap must be exactly the image's size, because Draw refuses any other size.
    Graphics2D::Bitmap bitmap;
    bitmap.Allocate(int(image.Width()), int(image.Height()));
    // The 0xAB filler shows up in the result wherever Draw leaves a byte unwritten.
    std::fill(bitmap.Data(), bitmap.Data() + bitmap.ByteSize(), 0xAB);
    Zel::DisplayBuffer buffer(&bitmap);
    image.Draw(buffer);
    Rgb rows;
    for (unsigned int y = 0; y < image.Height(); ++y) {
        // The bitmap is bottom-up, so display row y is bitmap row Height-1-y. For a 2x2 image,
        // display row 0 starts at byte 2*3 = 6.
        const unsigned char* row = bitmap.Data() + std::size_t(image.Height() - 1 - y) * image.Width() * 3;
        rows.insert(rows.end(), row, row + image.Width() * 3);
    }
    return rows;
}

// Values go in channel-interleaved order. For RGB, value index 4 lands in pixel 4/3 = 1, channel
// 4%3 = 1.
template <typename T>
void Fill(Zel::Image& image, std::initializer_list<T> values) {
    unsigned int i = 0;
    for (T v : values) {
        Zel::Pixel& p = image.PixelAt(i / image.ChannelPerPixel());
        p.SetAt(i % image.ChannelPerPixel(), double(v));
        ++i;
    }
}

TEST(ImageDraw, GoldenBuffersOfEachKind) {
    Zel::GrayScaleImage gray;
    gray.Allocate(2, 2);
    Fill(gray, {0, 255, 10, 20});
    gray.Overlay().DrawPixel(1, 1);
    // Gray is shown inverted as 255 - v: 0 gives white, 255 gives black and 10 gives 245. Pixel
    // (1,1) is overlaid in the default green.
    EXPECT_EQ(Display(gray), (Rgb{255, 255, 255, 0, 0, 0, 245, 245, 245, 0, 255, 0}));

    Zel::BinaryImage binary;
    binary.Allocate(3, 1);
    Fill(binary, {1, 0, 1});
    // A stored 1 draws black and 0 draws white.
    EXPECT_EQ(Display(binary), (Rgb{0, 0, 0, 255, 255, 255, 0, 0, 0}));

    Zel::RgbColorImage rgb;
    rgb.Allocate(2, 1);
    Fill(rgb, {1, 2, 3, 4, 5, 6});
    rgb.Overlay().SetDrawingColor(Graphics2D::Color(9, 8, 7));
    rgb.Overlay().DrawPixel(0, 0);
    // RGB channels are shown as stored. The overlay colour 9,8,7 replaces pixel 0 completely.
    EXPECT_EQ(Display(rgb), (Rgb{9, 8, 7, 4, 5, 6}));

    // scale 255 / 20 = 12.75: offsets 0, 10, 20 give s 0, 127, 255; blue 255 - s
    Zel::IntegerImage integer;
    integer.Allocate(3, 1);
    Fill(integer, {-10, 0, 10});
    // -10, 0 and 10 give s 0, 127 and 255, so blue is 255, 128 and 0.
    EXPECT_EQ(Display(integer), (Rgb{0, 0, 255, 0, 0, 128, 0, 0, 0}));

    // NaN shows as s = 0 and is left out of min and max
    Zel::RealImage real;
    real.Allocate(4, 1);
    Fill(real, {0.0f, 0.5f, 1.0f, kNaN});
    // Green is 255 - s. 0.0, 0.5 and 1.0 give s 0, 127 and 255, and NaN gives s 0, so green is
    // 255.
    EXPECT_EQ(Display(real), (Rgb{0, 255, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0}));
}

TEST(ImageDraw, WideRealRowsMatchTheFormula) {
    // wide enough for the four-lane paths, NaN first and scattered
    Zel::RealImage real;
    real.Allocate(37, 3);
    float* p = real.PixelContainer().Reals();
    // Every eleventh value is NaN, starting at index 0. The others spread over about -50 to 320,
    // so the row crosses lane boundaries with mixed values.
    for (unsigned int i = 0; i < real.LinearSize(); ++i) p[i] = (i % 11 == 0) ? kNaN : float((i * 7919) % 1000) * 0.37f - 50.0f;
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (unsigned int i = 0; i < real.LinearSize(); ++i)
        if (p[i] == p[i]) lo = std::min(lo, p[i]), hi = std::max(hi, p[i]);
    const float scale = 255.0f / (hi - lo);
    Rgb d = Display(real);
    for (unsigned int i = 0; i < real.LinearSize(); ++i) {
        float t = (p[i] - lo) * scale;
        // int(t) truncates. A NaN t fails t >= 0, so it maps to s 0, the same as the drawing does.
        int s = t >= 0.0f ? int(t) : 0;
        ASSERT_EQ(d[i * 3 + 1], (unsigned char)(255 - s)) << i;
        // Only green carries the value for real images. Red and blue must both be 0.
        ASSERT_EQ(d[i * 3] + d[i * 3 + 2], 0);
    }
    // NaN counts in bin 0 beside the values within one bin of the minimum
    Zel::HistogramData h;
    real.ComputeHistogram(h);
    int low = 0, total = 0;
    // Counts the pixels expected in bin 0: every NaN, plus every value whose scaled offset is
    // below 1.
    for (unsigned int i = 0; i < real.LinearSize(); ++i) low += !(p[i] == p[i]) || (p[i] - lo) * scale < 1.0f;
    for (int b = 0; b < 256; ++b) total += h.GetValue(b, 0);
    EXPECT_EQ(h.GetValue(0, 0), low);
    EXPECT_EQ(total, int(real.LinearSize()));
}

TEST(ImageDraw, ConstantAndNonFiniteRangesShowFullColour) {
    Zel::IntegerImage integer;
    integer.Allocate(2, 1);
    Fill(integer, {7, 7});
    // Two equal values give a zero range, so every pixel gets s 0 and shows full blue.
    EXPECT_EQ(Display(integer), (Rgb{0, 0, 255, 0, 0, 255}));

    Zel::RealImage real;
    real.Allocate(3, 1);
    Fill(real, {1.0f, std::numeric_limits<float>::infinity(), 2.0f});
    // An infinite value makes the range non-finite, so every pixel shows full green.
    EXPECT_EQ(Display(real), (Rgb{0, 255, 0, 0, 255, 0, 0, 255, 0}));

    Zel::RealImage nans;
    nans.Allocate(2, 1);
    Fill(nans, {kNaN, kNaN});
    // With only NaNs there is no min or max, and both pixels show full green.
    EXPECT_EQ(Display(nans), (Rgb{0, 255, 0, 0, 255, 0}));

    // the full int range does not overflow
    Zel::IntegerImage wide;
    wide.Allocate(2, 1);
    Fill(wide, {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
    // INT_MIN maps to full blue and INT_MAX to none, although their difference does not fit in an
    // int.
    Rgb d = Display(wide);
    EXPECT_EQ(d[2], 255);
    EXPECT_EQ(d[5], 0);
}

TEST(ImageDraw, ComplexIsACentredLogSpectrumEvenWithOddWidth) {
    // width 3: display columns show source columns 1, 0, 1 (width / 2 = 1)
    Zel::ComplexImage complex;
    complex.Allocate(3, 2);
    Fill(complex, {0.0f, 0.0f, 3.0f, 4.0f, 1.0f, 0.0f,  // row 0: magnitudes 0, 5, 1
                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    complex.Overlay().DrawPixel(2, 1);
    // Magnitudes are shown on a log10 scale. The +0.1 keeps a zero magnitude finite.
    auto m = [](double mag) { return float(std::log10(mag + 0.1)); };
    // The row-0 magnitudes are 0, 5 and 1, so 0 and 5 set the range.
    const float lo = m(0), hi = m(5);
    const float scale = 255.0f / (hi - lo);
    auto s = [&](double mag) { return (unsigned char)(int)((m(mag) - lo) * scale); };
    // rows swap too (height / 2 = 1): display row 0 shows source row 1
    Rgb expected = {0, s(0), s(0), 0, s(0), s(0), 0, s(0), s(0),  // source row 1: all zero
                    0, s(5), s(5), 0, s(0), s(0), 0, 255, 0};      // source row 0, marked (2, 1)
    EXPECT_EQ(Display(complex), expected);
    EXPECT_EQ(s(5), 255);
}

TEST(ImageDraw, RefusesABitmapOfAnotherSize) {
    CaptureTrace capture;
    Zel::GrayScaleImage gray;
    gray.Allocate(4, 4);
    Graphics2D::Bitmap bitmap;
    bitmap.Allocate(3, 4);
    // The 3x4 bitmap does not match the 4x4 image. Every byte must still be 7 afterwards, proving
    // Draw wrote nothing.
    std::fill(bitmap.Data(), bitmap.Data() + bitmap.ByteSize(), 7);
    Zel::DisplayBuffer buffer(&bitmap);
    gray.Draw(buffer);
    for (std::size_t i = 0; i < bitmap.ByteSize(); ++i) ASSERT_EQ(bitmap.Data()[i], 7);
    EXPECT_TRUE(capture.Contains("does not match the image size"));
    Zel::DisplayBuffer none;
    gray.Draw(none);  // no bitmap: nothing happens
}

TEST(ImageHistogram, EachKind) {
    Zel::HistogramData h;
    Zel::GrayScaleImage gray;
    gray.Allocate(5, 1);
    Fill(gray, {3, 3, 255, 0, 3});
    // Gray bins by the stored byte: three 3s, one 255 and one 0.
    gray.ComputeHistogram(h);
    ASSERT_EQ(h.NumberOfChannels(), 1u);
    EXPECT_EQ(h.GetValue(3, 0), 3);
    EXPECT_EQ(h.GetValue(255, 0), 1);
    EXPECT_EQ(h.GetValue(0, 0), 1);
    // A one-channel histogram draws its curve in white.
    EXPECT_EQ(h.Color(0), Graphics2D::Color(255, 255, 255));

    Zel::BinaryImage binary;
    binary.Allocate(3, 1);
    Fill(binary, {1, 1, 0});
    binary.ComputeHistogram(h);
    EXPECT_EQ(h.GetValue(0, 0), 2);  // a stored 1 counts in bin 0
    EXPECT_EQ(h.GetValue(1, 0), 1);

    Zel::RgbColorImage rgb;
    rgb.Allocate(2, 1);
    Fill(rgb, {10, 20, 30, 10, 21, 31});
    // RGB keeps one histogram per channel, drawn in red, green and blue in that order.
    rgb.ComputeHistogram(h);
    ASSERT_EQ(h.NumberOfChannels(), 3u);
    EXPECT_EQ(h.GetValue(10, 0), 2);
    EXPECT_EQ(h.GetValue(20, 1), 1);
    EXPECT_EQ(h.GetValue(31, 2), 1);
    EXPECT_EQ(h.Color(0), Graphics2D::Color(255, 0, 0));
    EXPECT_EQ(h.Color(1), Graphics2D::Color(0, 255, 0));
    EXPECT_EQ(h.Color(2), Graphics2D::Color(0, 0, 255));

    Zel::IntegerImage integer;
    integer.Allocate(3, 1);
    Fill(integer, {-10, 0, 10});
    // Integer values are binned on the display scale: -10, 0 and 10 fall into bins 0, 127 and 255.
    integer.ComputeHistogram(h);
    EXPECT_EQ(h.GetValue(0, 0), 1);
    EXPECT_EQ(h.GetValue(127, 0), 1);
    EXPECT_EQ(h.GetValue(255, 0), 1);

    Zel::RealImage constant;  // zero range: every pixel in bin 0
    constant.Allocate(4, 1);
    Fill(constant, {2.0f, 2.0f, 2.0f, 2.0f});
    constant.ComputeHistogram(h);
    EXPECT_EQ(h.GetValue(0, 0), 4);

    Zel::ComplexImage complex;
    complex.Allocate(2, 1);
    Fill(complex, {0.0f, -1.0f, 1.0f, -1.0f});  // real 0..1, imaginary constant
    // Real and imaginary parts are binned separately, each over its own range. The real parts 0
    // and 1 go to bins 0 and 255. Both imaginary parts are -1, a zero range, so both land in bin
    // 0.
    complex.ComputeHistogram(h);
    ASSERT_EQ(h.NumberOfChannels(), 2u);
    EXPECT_EQ(h.GetValue(0, 0), 1);
    EXPECT_EQ(h.GetValue(255, 0), 1);
    EXPECT_EQ(h.GetValue(0, 1), 2);
    EXPECT_EQ(h.Color(0), Graphics2D::Color(255, 0, 0));
    EXPECT_EQ(h.Color(1), Graphics2D::Color(0, 255, 0));
}

TEST(ImageLifecycle, NewAllocateAndTheCap) {
    Zel::GrayScaleImage gray;
    // A zero width gives an empty image, with height 0 as well.
    std::unique_ptr<Zel::Image> empty(gray.New(0, 5));
    EXPECT_EQ(empty->Width(), 0u);
    EXPECT_EQ(empty->Height(), 0u);
    EXPECT_EQ(empty->TypeName(), "Zel.GrayScaleImage");
    std::unique_ptr<Zel::Image> made(gray.New(3, 2));
    EXPECT_EQ(made->LinearSize(), 6u);
    EXPECT_EQ(made->Size().Width(), 3u);
    EXPECT_EQ(made->Overlay().Width(), 3);

    CaptureTrace capture;
    Zel::RgbColorImage rgb;
    ASSERT_TRUE(rgb.Allocate(4, 4));
    rgb.MetaDataContainer().Put(new Zel::StringData("kept"));
    // 65536 x 65536 RGB pixels is 2^32 pixels at 3 bytes each, which is over the cap. A failed
    // Allocate leaves width, height and channels at 0 but keeps the metadata.
    EXPECT_FALSE(rgb.Allocate(1u << 16, 1u << 16));  // 2^32 pixels x 3
    EXPECT_EQ(rgb.Width(), 0u);
    EXPECT_EQ(rgb.Height(), 0u);
    EXPECT_EQ(rgb.ChannelPerPixel(), 0u);
    EXPECT_EQ(rgb.MetaDataContainer().Count(), 1u);
    EXPECT_FALSE(rgb.Allocate(0xFFFFFFFFu, 1));
    // With no pixels, PixelAt throws an int.
    EXPECT_THROW(rgb.PixelAt(0, 0), int);

    Zel::ContainerOfPixel pixels;
    // Only eByte, eInteger, eReal and eComplex can be allocated. After a refusal the container
    // stays empty, and MemoryPointer traces and returns null.
    EXPECT_FALSE(pixels.Allocate(Zel::eUserDefined, 4, 1));
    EXPECT_TRUE(capture.Contains(
        "Zel::ContainerOfPixel::Allocate(Zel::TypeOfPixel p, unsigned int iSize, unsigned int nChannel) p is not one "
        "of eByte, eInteger, eReal or eComplex"));
    EXPECT_EQ(pixels.Size(), 0u);
    EXPECT_EQ(pixels.MemoryPointer(), nullptr);
    EXPECT_TRUE(capture.Contains("Zel::ContainerOfPixel::MemoryPointer PixelType is not one of"));

    ASSERT_TRUE(pixels.Allocate(Zel::eReal, 3, 2));
    EXPECT_EQ(pixels.Size(), 6u);
    // 3 pixels x 2 channels is 6 elements, and at 4 bytes per float that is 24 raw bytes.
    EXPECT_EQ(pixels.RawSize(), 24u);
}

TEST(ImageFactory, CreatesEveryKindByName) {
    const char* names[] = {"Zel.BinaryImage",  "Zel.GrayScaleImage", "Zel.RgbColorImage",
                           "Zel.IntegerImage", "Zel.RealImage",      "Zel.ComplexImage"};
    // The factory holds the six kinds in the order of names, and each one it creates starts empty.
    ASSERT_EQ(Zel::GlobalFactoryOfImage().Count(), 6u);
    for (unsigned int i = 0; i < 6; ++i) {
        EXPECT_EQ(Zel::GlobalFactoryOfImage().At(i)->TypeName(), names[i]);
        std::unique_ptr<Zel::Image> image(Zel::GlobalFactoryOfImage().Create(names[i]));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->TypeName(), names[i]);
        EXPECT_EQ(image->LinearSize(), 0u);
    }
    // "Zel.Image" is not one of the registered kinds, so Create returns null.
    EXPECT_EQ(Zel::GlobalFactoryOfImage().Create("Zel.Image"), nullptr);
}

TEST(ImageClone, RectangleBoundsAndWhatTravels) {
    Zel::IntegerImage image;
    image.Allocate(4, 3);
    // Each pixel holds its own linear index, so pixel (x,y) holds y*4+x.
    for (unsigned int i = 0; i < 12; ++i) image.PixelAt(i).SetAt(0u, int(i));
    image.Overlay().DrawPixel(2, 1);
    image.SetIoPortNo(3);
    image.MetaDataContainer().Put(new Zel::StringData("s"));

    CaptureTrace capture;
    struct Case {
        unsigned int l, t, r, b;
        bool ok;
    };
    // Right and bottom are exclusive, so right 4 and bottom 3 still fit the 4x3 image while 5 or 4
    // do not. Swapped corners are put in order, and a zero-area rectangle is accepted. A left of
    // 0xFFFFFFFF is refused.
    const Case cases[] = {
        {1, 1, 4, 3, true},  {0, 0, 4, 3, true},  {1, 1, 5, 3, false}, {0, 0, 4, 4, false},
        {4, 3, 1, 1, true},  // corners swapped: ordered first
        {2, 2, 2, 2, true},  // empty
        {0xFFFFFFFFu, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        // The constructor may put the corners in order itself. The corners are set again below so
        // Clone sees them exactly as listed.
        Adt::Rectangle<unsigned int> rect(c.l, c.t, c.r, c.b);
        // set the corners as given, bypassing the rectangle's own ordering
        rect.TopLeft().x = c.l;
        rect.TopLeft().y = c.t;
        rect.BottomRight().x = c.r;
        rect.BottomRight().y = c.b;
        std::unique_ptr<Zel::Image> clone(image.Clone(&rect));
        EXPECT_EQ(clone != nullptr, c.ok) << c.l << "," << c.t << "," << c.r << "," << c.b;
    }
    EXPECT_TRUE(capture.Contains(
        "Zel::Image* Image::Clone(Adt::Rectangle<unsigned int>* pCloneRect) pClone Rect does not fit in this Image"));

    Adt::Rectangle<unsigned int> rect(1, 1, 4, 3);
    std::unique_ptr<Zel::Image> clone(image.Clone(&rect));
    ASSERT_EQ(clone->Width(), 3u);
    ASSERT_EQ(clone->Height(), 2u);
    int v = 0;
    clone->PixelAt(0, 0).GetAt(0u, &v);
    // Clone pixel (0,0) is source (1,1) = 1*4+1 = 5, and (2,1) is source (3,2) = 2*4+3 = 11. The
    // overlay mark at (2,1) moves to (1,0).
    EXPECT_EQ(v, 5);
    clone->PixelAt(2, 1).GetAt(0u, &v);
    EXPECT_EQ(v, 11);
    EXPECT_EQ(clone->Overlay().GetPixel(1, 0), 1);
    EXPECT_EQ(clone->IoPortNo(), 3);
    ASSERT_NE(clone->MetaDataContainer().Get<Zel::StringData>(), nullptr);
    EXPECT_EQ(clone->MetaDataContainer().Get<Zel::StringData>()->String(), "s");

    std::unique_ptr<Zel::Image> whole(image.Clone());
    ASSERT_EQ(whole->LinearSize(), 12u);
    whole->PixelAt(11u).GetAt(0u, &v);
    EXPECT_EQ(v, 11);
    EXPECT_EQ(whole->Overlay().GetPixel(2, 1), 1);
    EXPECT_EQ(whole->IoPortNo(), 3);
    EXPECT_NE(whole->MetaDataContainer().Get<Zel::StringData>(), nullptr);
    // The clone gets its own metadata object, not the source's pointer.
    EXPECT_NE(whole->MetaDataContainer().Get<Zel::StringData>(), image.MetaDataContainer().Get<Zel::StringData>());
}

// The source column of each result column, for a one-row gray image.
std::vector<int> ResizedColumns(unsigned int from, unsigned int to) {
    Zel::GrayScaleImage row;
    row.Allocate(from, 1);
    // Each pixel stores its column number, so a result value names the source column it came from.
    for (unsigned int x = 0; x < from; ++x) row.PixelAt(x, 0).SetAt(0u, int(x));
    std::unique_ptr<Zel::Image> r(row.Resize(to, 1));
    std::vector<int> cols;
    for (unsigned int x = 0; x < r->Width(); ++x) {
        int v;
        r->PixelAt(x, 0).GetAt(0u, &v);
        cols.push_back(v);
    }
    return cols;
}

TEST(ImageResize, NearestNeighbourPicksTheNextSourceColumn) {
    // The rule is source column floor(x*from/to)+1, clamped to from-1. For 4 to 2 the ratio is 2,
    // so columns 0 and 1 take source 1 and 3. For 3 to 6 the ratio is 0.5, giving 1,1,2,2,2,2
    // after clamping 3 down to 2. Equal sizes skip the +1.
    EXPECT_EQ(ResizedColumns(4, 2), (std::vector<int>{1, 3}));
    EXPECT_EQ(ResizedColumns(2, 4), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(ResizedColumns(5, 5), (std::vector<int>{0, 1, 2, 3, 4}));  // same size: a clone
    EXPECT_EQ(ResizedColumns(3, 6), (std::vector<int>{1, 1, 2, 2, 2, 2}));

    // rows the same way, channels kept together; nothing else travels
    Zel::RgbColorImage rgb;
    rgb.Allocate(2, 4);
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 2; ++x) rgb.PixelAt(x, y).Set(int(x), int(y), 100 + int(y * 2 + x));
    rgb.Overlay().DrawPixel(0, 0);
    rgb.SetIoPortNo(2);
    rgb.MetaDataContainer().Put(new Zel::StringData("x"));
    std::unique_ptr<Zel::Image> r(rgb.Resize(1, 2));
    ASSERT_EQ(r->Width(), 1u);
    ASSERT_EQ(r->Height(), 2u);
    int a, b, c;
    // With ratios 2 and 2, output (0,1) takes source (0+1, 2+1) = (1,3), which holds 1, 3 and
    // 100+7 = 107.
    r->PixelAt(0, 1).Get(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 107);
    EXPECT_EQ(r->Overlay().GetPixel(0, 0), 0);
    EXPECT_EQ(r->IoPortNo(), 0);
    EXPECT_EQ(r->MetaDataContainer().Count(), 0u);

    // from or to nothing: an image of the asked size, zero
    Zel::RealImage empty;
    std::unique_ptr<Zel::Image> grown(empty.Resize(3, 2));
    EXPECT_EQ(grown->LinearSize(), 6u);
    std::unique_ptr<Zel::Image> gone(rgb.Resize(0, 3));
    EXPECT_EQ(gone->LinearSize(), 0u);
}

TEST(ImageResize, RgbMatchesTheTwoPassRule) {
    Zel::RgbColorImage rgb;
    rgb.Allocate(5, 3);
    // Fills every byte with a value that varies from channel to channel, so a wrong pixel or a
    // swapped channel shows.
    for (unsigned int i = 0; i < 15 * 3; ++i) rgb.PixelContainer().Bytes()[i] = (unsigned char)(i * 37 + 1);
    for (auto [w, h] : {std::pair<unsigned, unsigned>{7, 4}, {2, 2}, {5, 1}, {16, 9}, {3, 3}}) {
        std::unique_ptr<Zel::Image> r(rgb.Resize(w, h));
        ASSERT_EQ(r->Width(), w);
        // The column ratio is computed in double and the row ratio in float, then widened. Every
        // output pixel must match the source pixel picked by the +1-and-clamp rule.
        double rx = 5.0 / w, ry = double(float(3) / float(h));
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x) {
                unsigned int sx = unsigned(x * rx), sy = unsigned(y * ry);
                sx = sx + 1 < 5 ? sx + 1 : sx;
                sy = sy + 1 < 3 ? sy + 1 : sy;
                int a[3], b[3];
                r->PixelAt(x, y).Get(&a[0], &a[1], &a[2]);
                rgb.PixelAt(sx, sy).Get(&b[0], &b[1], &b[2]);
                ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

TEST(ImageEmbed, FitsKindAndMarks) {
    CaptureTrace capture;
    Zel::GrayScaleImage big, small;
    big.Allocate(4, 3);
    small.Allocate(2, 2);
    Fill(small, {1, 2, 3, 4});
    small.Overlay().DrawPixel(1, 1);
    big.Overlay().DrawPixel(0, 0);
    big.MetaDataContainer().Put(new Zel::StringData("big"));
    big.SetIoPortNo(5);
    // Placing the 2x2 image at (2,1) maps small (0,0) to big (2,1) and small (1,1) to big (3,2).
    // Its mark lands at (3,2). Big's own mark, io port and metadata stay as they were.
    ASSERT_TRUE(big.Embed(&small, 2, 1));
    int v;
    big.PixelAt(3, 2).GetAt(0u, &v);
    EXPECT_EQ(v, 4);
    big.PixelAt(2, 1).GetAt(0u, &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(big.Overlay().GetPixel(3, 2), 1);
    EXPECT_EQ(big.Overlay().GetPixel(0, 0), 1);  // marks already there stay
    EXPECT_EQ(big.IoPortNo(), 5);
    EXPECT_EQ(big.MetaDataContainer().Count(), 1u);

    // x 3 plus width 2 goes past width 4, and y 2 plus height 2 goes past height 3. An offset of
    // 0xFFFFFFFF is refused as well.
    EXPECT_FALSE(big.Embed(&small, 3, 1));
    EXPECT_FALSE(big.Embed(&small, 0xFFFFFFFFu, 0));
    EXPECT_FALSE(big.Embed(&small, 0, 2));
    EXPECT_TRUE(capture.Contains("Zel::Image::Embed fail, because size is overflow"));

    Zel::BinaryImage other;
    other.Allocate(1, 1);
    Fill(other, {1});
    // A different kind is refused before any pixel is written, so big (0,0) is still 0.
    EXPECT_FALSE(big.Embed(&other, 0, 0));
    EXPECT_TRUE(capture.Contains("Zel::Image::Embed fail because typeid(*pImage) != typeid(*this)"));
    big.PixelAt(0, 0).GetAt(0u, &v);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(big.Embed(nullptr, 0, 0));
    EXPECT_TRUE(big.Embed(&big, 0, 0));  // itself: nothing changes
    big.PixelAt(3, 2).GetAt(0u, &v);
    EXPECT_EQ(v, 4);
}

TEST(ImageCopy, KindSelfAndContent) {
    CaptureTrace capture;
    Zel::RealImage a, b;
    a.Allocate(2, 2);
    Fill(a, {1.5f, 2.5f, 3.5f, 4.5f});
    a.Overlay().DrawPixel(1, 0);
    a.SetIoPortNo(7);
    a.MetaDataContainer().Put(new Zel::StringData("a"));
    // Copy carries size, pixels, overlay marks, io port and metadata.
    ASSERT_TRUE(b.Copy(a));
    EXPECT_EQ(b.Width(), 2u);
    double v;
    b.PixelAt(1, 1).GetAt(0u, &v);
    EXPECT_EQ(v, 4.5);
    EXPECT_EQ(b.Overlay().GetPixel(1, 0), 1);
    EXPECT_EQ(b.IoPortNo(), 7);
    EXPECT_EQ(b.MetaDataContainer().Get<Zel::StringData>()->String(), "a");

    ASSERT_TRUE(a.Copy(a));
    a.PixelAt(0, 0).GetAt(0u, &v);
    EXPECT_EQ(v, 1.5);

    Zel::IntegerImage other;
    // A different kind is refused, and the target stays empty.
    EXPECT_FALSE(other.Copy(a));
    EXPECT_TRUE(capture.Contains("Zel::Image::Copy fail, typeid is not the same"));
    EXPECT_EQ(other.LinearSize(), 0u);

    // Free drops the pixels and channels but keeps the metadata.
    a.Free();
    EXPECT_EQ(a.Width(), 0u);
    EXPECT_EQ(a.ChannelPerPixel(), 0u);
    EXPECT_EQ(a.MetaDataContainer().Count(), 1u);
    EXPECT_THROW(a.PixelAt(0, 0), int);
}

}  // namespace

namespace {

// The image written into an in-memory archive and read back into target.
bool RoundTrip(Zel::Image& source, Zel::Image& target, std::string* text = nullptr) {
    // The archive is built in memory under a "ZelImageFile" header. The same text is then parsed
    // back, so nothing touches disk.
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    writer.Open(out, "ZelImageFile");
    source.WriteSelf(writer);
    writer.Close();
    std::string archive = out.str();
    if (text) *text = archive;
    StorageLibrary::ArchiveReader reader;
    // A reader that cannot parse the archive makes the round trip fail before ReadSelf runs.
    if (!reader.Open(archive.c_str(), unsigned(archive.size()))) return false;
    return target.ReadSelf(reader);
}

TEST(ImageArchive, ComplexRoundTripWithOverlayAndMetaData) {
    Zel::ComplexImage image;
    image.Allocate(3, 2);
    Fill(image, {1.5f, -2.0f, 0.0f, 3.25f, 7.0f, 8.0f, -1.0f, 0.5f, 2.0f, 2.0f, 9.0f, -9.0f});
    image.Overlay().DrawPixel(2, 1);
    image.SetIoPortNo(4);
    image.MetaDataContainer().Put(new Zel::StringData("note"));
    Zel::ComplexImage back;
    std::string text;
    ASSERT_TRUE(RoundTrip(image, back, &text));
    EXPECT_NE(text.find("<PixelType>2</PixelType>"), std::string::npos);
    EXPECT_NE(text.find("<ChannelPerPixel>2</ChannelPerPixel>"), std::string::npos);
    // 3x2 pixels x 2 channels x 4 bytes per float gives 48 bytes of pixel data.
    EXPECT_NE(text.find("<ActualLength>48</ActualLength>"), std::string::npos);
    ASSERT_EQ(back.Width(), 3u);
    ASSERT_EQ(back.Height(), 2u);
    for (unsigned int i = 0; i < 12; ++i) EXPECT_EQ(back.PixelContainer().Reals()[i], image.PixelContainer().Reals()[i]);
    EXPECT_EQ(back.Overlay().GetPixel(2, 1), 1);
    EXPECT_EQ(back.IoPortNo(), 4);
    ASSERT_NE(back.MetaDataContainer().Get<Zel::StringData>(), nullptr);
    EXPECT_EQ(back.MetaDataContainer().Get<Zel::StringData>()->String(), "note");
}

TEST(ImageArchive, MismatchedSectionsFailCleanly) {
    CaptureTrace capture;
    Zel::GrayScaleImage gray;
    gray.Allocate(2, 2);
    Zel::RgbColorImage rgb;
    // A gray section read into an RGB image fails on the type name.
    EXPECT_FALSE(RoundTrip(gray, rgb));
    EXPECT_TRUE(capture.Contains("Error -> Image::ReadSelf(...) typeid being read does not match with *this"));

    // A gray image whose section claims three channels is refused, empty.
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    writer.Open(out, "ZelImageFile");
    writer.BeginSection("ZelImage");
    writer.Write("TypeName", "Zel.GrayScaleImage");
    writer.Write("Width", 2u);
    writer.Write("Height", 2u);
    // Three channels do not fit a gray image. ReadSelf refuses the section and leaves the target
    // with no pixels.
    writer.Write("ChannelPerPixel", 3u);
    writer.Write("PixelType", 0);
    writer.EndSection();
    writer.Close();
    std::string text = out.str();
    StorageLibrary::ArchiveReader reader;
    ASSERT_TRUE(reader.Open(text.c_str(), unsigned(text.size())));
    Zel::GrayScaleImage target;
    EXPECT_FALSE(target.ReadSelf(reader));
    EXPECT_EQ(target.LinearSize(), 0u);
}

TEST(ImageClone, StorageUnlikeTheKindIsCopiedSafely) {
    // A gray image allocated by hand with float storage: its clone is a
    // normal gray image holding the converted values.
    Zel::GrayScaleImage odd;
    // Allocates a gray image by hand with one float channel, a storage type that the kind does not
    // normally use.
    ASSERT_TRUE(odd.Allocate(2, 1, Zel::eReal, 1));
    odd.PixelAt(1, 0).SetAt(0u, 300.0);
    std::unique_ptr<Zel::Image> clone(odd.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->PixelType(), Zel::eByte);
    int v;
    clone->PixelAt(1, 0).GetAt(0u, &v);
    // 300 becomes 44 (300 - 256) when the float storage is turned into bytes. Clone and Copy give
    // the same value.
    EXPECT_EQ(v, 44);
    Zel::GrayScaleImage copy;
    ASSERT_TRUE(copy.Copy(odd));
    copy.PixelAt(1, 0).GetAt(0u, &v);
    EXPECT_EQ(v, 44);
    std::unique_ptr<Zel::Image> resized(odd.Resize(4, 1));
    EXPECT_EQ(resized->LinearSize(), 4u);
}

}  // namespace
