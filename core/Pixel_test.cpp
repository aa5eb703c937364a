/*
 * Exercises Zel::Pixel through concrete image kinds. The tests cover value conversions on write
 * and read, range and count refusals, comparison and assignment across kinds, neighbour lookup
 * with wrap-around, raw byte writes, and user-defined storage behind an adapter. Refusals are
 * expected as a thrown int -1, checked by ExpectThrowsMinusOne. Their messages are looked up in a
 * CaptureTrace that collects the Debug trace. Each test allocates its own small images, so no test
 * depends on another.
 */
#include "Pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CapturingOutput.h"
#include "Image.h"

namespace {

using ZelTest::CaptureTrace;
// Used as input in several cases; every conversion tested maps it to 0.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs f, which must throw the int -1.
template <typename F>
void ExpectThrowsMinusOne(F f, const char* what) {
    // A missing throw adds a non-fatal failure and a thrown int other than -1 fails EXPECT_EQ. An
    // exception of any other type is not caught here.
    try {
        f();
        ADD_FAILURE() << what << " did not throw";
    } catch (int code) {
        EXPECT_EQ(code, -1) << what;
    }
}

TEST(Pixel, ConversionsThroughTheCursor) {
    struct Case {
        const char* kind;
        double in;
        double out;
    };
    // Expected values traced through the header's helpers. For gray, 256.7 truncates to 256, whose
    // low byte is 0; 1e30 saturates to the int64 maximum, low byte 255, and -1e30 saturates to the
    // minimum, low byte 0. Binary stores 1 only above 0. Real passes through float, hence
    // double(0.1f) rather than 0.1.
    const Case cases[] = {
        {"gray", 300, 44},       {"gray", -1.5, 255},  {"gray", 256.7, 0},       {"gray", 0.9, 0},
        {"gray", kNaN, 0},       {"gray", 1e30, 255},  {"gray", -1e30, 0},       {"binary", 0.5, 1},
        {"binary", 0, 0},        {"binary", -2, 0},    {"binary", kNaN, 0},      {"integer", 3.9, 3},
        {"integer", -3.9, -3},   {"integer", kNaN, 0}, {"integer", 1e20, 2147483647},
        {"integer", -1e20, -2147483648.0},               {"real", 0.1, double(0.1f)},
    };
    Zel::GrayScaleImage gray;
    Zel::BinaryImage binary;
    Zel::IntegerImage integer;
    Zel::RealImage real;
    gray.Allocate(2, 2);
    binary.Allocate(2, 2);
    integer.Allocate(2, 2);
    real.Allocate(2, 2);
    for (const Case& c : cases) {
        std::string kind = c.kind;
        // Every case uses pixel (1, 1) of its kind's image, so each read sees the value its own
        // write just stored.
        Zel::Image& image = kind == "gray" ? static_cast<Zel::Image&>(gray)
                            : kind == "binary" ? static_cast<Zel::Image&>(binary)
                            : kind == "integer" ? static_cast<Zel::Image&>(integer)
                                                : static_cast<Zel::Image&>(real);
        image.PixelAt(1, 1).SetAt(0u, c.in);
        // -99 is not an expected output, so a read that left v untouched would fail the check.
        double v = -99;
        image.PixelAt(1, 1).GetAt(0u, &v);
        EXPECT_EQ(v, c.out) << c.kind << " " << c.in;
    }
    // int access truncates and saturates the same way
    real.PixelAt(0, 0).SetAt(0u, -7.75);
    int i = 0;
    // The int overload converts the stored -7.75 with DoubleToInt, truncating toward zero to -7.
    real.PixelAt(0, 0).GetAt(0u, &i);
    EXPECT_EQ(i, -7);
    real.PixelAt(0, 0).SetAt(0u, kNaN);
    real.PixelAt(0, 0).GetAt(0u, &i);
    EXPECT_EQ(i, 0);
}

TEST(Pixel, RangeChecksTraceAndThrow) {
    CaptureTrace capture;
    Zel::GrayScaleImage gray;
    gray.Allocate(3, 2);
    double v = 0;
    // A one-channel gray pixel has upper bound 0, so channel 1 is refused with the range message
    // before -1 is thrown.
    ExpectThrowsMinusOne([&] { gray.PixelAt(0, 0).GetAt(1u, &v); }, "GetAt(1)");
    EXPECT_TRUE(capture.Contains(
        "Trace -> Range Check fail valueToCheck(1) > upperBound(0) at Zel::Pixel::GetAt(unsigned int iWhichChannel, "
        "double* v)\n"));
    capture.Clear();
    // Width 3 makes x 3 one past the last column, and PixelAt refuses it with a check on x.
    ExpectThrowsMinusOne([&] { gray.PixelAt(3, 0); }, "PixelAt(3, 0)");
    EXPECT_TRUE(capture.Contains(
        "Range Check fail valueToCheck(3) > upperBound(2) at Zel::Pixel& Zel::Image::PixelAt(unsigned int x, unsigned "
        "int y) checking x"));
    ExpectThrowsMinusOne([&] { gray.PixelAt(0, 2); }, "PixelAt(0, 2)");
    // Linear indexes run from 0 to w * h - 1 = 5. Index 6 is refused, and index 5 maps to (5 % 3,
    // 5 / 3) = (2, 1), as the next line checks.
    ExpectThrowsMinusOne([&] { gray.PixelAt(6u); }, "PixelAt(w * h)");
    EXPECT_EQ(gray.PixelAt(5u).Position(), Adt::Point<unsigned int>(2, 1));
    int i = 0;
    ExpectThrowsMinusOne([&] { gray.PixelAt(0, 0).SetAt(1u, 5); }, "SetAt(1, int)");
    ExpectThrowsMinusOne([&] { gray.PixelAt(0, 0).GetAt(7u, &i); }, "GetAt(7, int)");

    // An empty image refuses every position, (0, 0) included.
    Zel::GrayScaleImage empty;
    ExpectThrowsMinusOne([&] { empty.PixelAt(0, 0); }, "empty PixelAt(0, 0)");
    ExpectThrowsMinusOne([&] { empty.PixelAt(0u); }, "empty PixelAt(0)");
    ExpectThrowsMinusOne([&] { empty.NeighborOfPixelAt(0, 0, Zel::eRight); }, "empty neighbour");

    // A cursor that was never set up throws instead of calling nothing.
    Zel::Pixel loose;
    // Default-constructed, so m_uUsable is 0 and channel 0 is refused by the inline check before
    // any container is reached.
    ExpectThrowsMinusOne([&] { loose.GetAt(0u, &v); }, "unset GetAt");
    ExpectThrowsMinusOne([&] { loose.SetAt(0u, 1.0); }, "unset SetAt");
}

TEST(Pixel, VariadicAccessChecksTheCount) {
    Zel::RgbColorImage rgb;
    rgb.Allocate(2, 1);
    // The int values are widened to doubles and written through SetAt one channel at a time,
    // channel 0 first.
    rgb.PixelAt(1, 0).Set(255, 128, 7);
    int r = 0, g = 0, b = 0;
    rgb.PixelAt(1, 0).Get(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 7);
    // Byte storage converts each double: 1.5 truncates to 1, 300 keeps its low byte 44, and -1.0
    // becomes 255.
    rgb.PixelAt(0, 0).Set(1.5, 300.0, -1.0);
    double d[3];
    rgb.PixelAt(0, 0).Get(&d[0], &d[1], &d[2]);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 44);
    EXPECT_EQ(d[2], 255);

    CaptureTrace capture;
    // CheckCount compares the number of arguments with the channel count and throws before the
    // loop, for too few and for too many alike.
    ExpectThrowsMinusOne([&] { rgb.PixelAt(0, 0).Set(1, 2); }, "two values for three channels");
    ExpectThrowsMinusOne([&] { rgb.PixelAt(0, 0).Get(&r, &g, &b, &r); }, "four pointers");
    // nothing was written by the refused call
    rgb.PixelAt(0, 0).Get(&r, &g, &b);
    EXPECT_EQ(r, 1);

    // A two-channel kind, so Set and Get take exactly two arguments each.
    Zel::ComplexImage complex;
    complex.Allocate(1, 1);
    complex.PixelAt(0, 0).Set(0.25, -0.5);
    complex.PixelAt(0, 0).Get(&d[0], &d[1]);
    EXPECT_EQ(d[0], 0.25);
    EXPECT_EQ(d[1], -0.5);
}

TEST(Pixel, ComparisonAndAssignmentAcrossKinds) {
    CaptureTrace capture;
    Zel::GrayScaleImage gray, gray2;
    Zel::RgbColorImage rgb;
    gray.Allocate(2, 2);
    gray2.Allocate(2, 2);
    rgb.Allocate(2, 2);
    rgb.PixelAt(0, 0).Set(9, 8, 7);
    // The channel counts differ, so == is false without reading any channel, and != is its
    // negation.
    EXPECT_FALSE(gray.PixelAt(0, 0) == rgb.PixelAt(0, 0));
    EXPECT_TRUE(gray.PixelAt(0, 0) != rgb.PixelAt(0, 0));

    // Assignment reports the count mismatch and goes on, filling the target's one channel from the
    // source's channel 0, which holds 9.
    gray.PixelAt(1, 1) = rgb.PixelAt(0, 0);  // reports, copies channel 0
    EXPECT_TRUE(capture.Contains(
        "Assert -> Zel::Pixel& Zel::Pixel::operator=(Zel::Pixel& p) p.NumberOfChannel() != this->NumberOfChannel()"));
    double v = 0;
    gray.PixelAt(1, 1).GetAt(0u, &v);
    EXPECT_EQ(v, 9);

    capture.Clear();
    // The RGB target loops over three channels. Reading channel 1 of the gray source is refused,
    // and -1 escapes the assignment.
    ExpectThrowsMinusOne([&] { rgb.PixelAt(1, 1) = gray.PixelAt(1, 1); }, "rgb = gray");
    EXPECT_TRUE(capture.Contains("p.NumberOfChannel() != this->NumberOfChannel()"));

    gray2.PixelAt(0, 1).SetAt(0u, 9.0);
    // Only values are compared, not positions or images: both pixels hold 9, at different places
    // in different images.
    EXPECT_TRUE(gray.PixelAt(1, 1) == gray2.PixelAt(0, 1));

    Zel::RealImage real;
    real.Allocate(1, 1);
    real.PixelAt(0, 0).SetAt(0u, kNaN);
    EXPECT_FALSE(real.PixelAt(0, 0) == real.PixelAt(0, 0));  // NaN is never equal
}

TEST(Pixel, NeighboursWrapAroundTheEdges) {
    Zel::IntegerImage image;
    image.Allocate(4, 3);
    // Each pixel holds its own linear index y * 4 + x, so a neighbour's value names its position.
    for (unsigned int i = 0; i < 12; ++i) image.PixelAt(i).SetAt(0u, int(i));
    struct Case {
        unsigned int x, y;
        Zel::TypeOfNeighbor n;
        int value;
    };
    // Neighbours wrap in both axes. Right of (3, 1) is (0, 1), value 4; above (0, 0) is (0, 2),
    // value 8; upper-left of (0, 0) is (3, 2), value 11; lower-right of (3, 2) is (0, 0), value 0.
    const Case cases[] = {
        {3, 1, Zel::eRight, 4},      {0, 0, Zel::eUpper, 8},      {0, 0, Zel::eUpperLeft, 11},
        {3, 2, Zel::eLowerRight, 0}, {1, 1, Zel::eLowerLeft, 8},  {1, 1, Zel::eLeft, 4},
        {1, 1, Zel::eUpperRight, 2}, {2, 2, Zel::eLower, 2},
    };
    for (const Case& c : cases) {
        int v = -1;
        image.NeighborOfPixelAt(c.x, c.y, c.n).GetAt(0u, &v);
        EXPECT_EQ(v, c.value) << c.x << "," << c.y << " n " << c.n;
    }
    int v = -1;
    // NeighborAt on the cursor gives the same answer as NeighborOfPixelAt on the image at the
    // cursor's position, wrap included.
    image.PixelAt(3, 1).NeighborAt(Zel::eRight).GetAt(0u, &v);
    EXPECT_EQ(v, 4);
    CaptureTrace capture;
    // 15 is not a TypeOfNeighbor value and is refused. On the next line, x 4 is one past the last
    // column of width 4.
    ExpectThrowsMinusOne([&] { image.NeighborOfPixelAt(0, 0, static_cast<Zel::TypeOfNeighbor>(15)); }, "bad n");
    ExpectThrowsMinusOne([&] { image.NeighborOfPixelAt(4, 0, Zel::eRight); }, "x out");
}

TEST(Pixel, SetWithVectorOfBYTEChecksN) {
    Zel::RgbColorImage rgb;
    rgb.Allocate(2, 1);
    unsigned char bytes[4] = {10, 20, 30, 40};
    // Only two bytes go to three channels, so red and green are set and blue keeps its earlier
    // value, 0 here.
    rgb.PixelAt(1, 0).SetWithVectorOfBYTE(bytes, 2);
    int r, g, b;
    rgb.PixelAt(1, 0).Get(&r, &g, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 0);
    CaptureTrace capture;
    ExpectThrowsMinusOne([&] { rgb.PixelAt(1, 0).SetWithVectorOfBYTE(bytes, 4); }, "n > channels");
    Zel::RealImage real;
    real.Allocate(1, 1);
    // The pixel is not of byte storage, so the raw write is refused even for a single byte.
    ExpectThrowsMinusOne([&] { real.PixelAt(0, 0).SetWithVectorOfBYTE(bytes, 1); }, "not bytes");
}

// Storage outside the image's buffers, reached through the adapter.
class MapAdapter : public Zel::PixelAccessAdapter {
public:
    // Indexed [y][x][c] with no bounds checks, sized for a 2 by 2 single-channel image, so callers
    // keep x and y below 2.
    void SetValue(unsigned int x, unsigned int y, unsigned int c, double v) override { cells[y][x][c] = v; }
    double Value(unsigned int x, unsigned int y, unsigned int c) override { return cells[y][x][c]; }
    double cells[2][2][1] = {};
};

class AdaptedImage : public Zel::Image {
public:
    AdaptedImage() { SetTypeName("Test.AdaptedImage"); }
    // Sets the base fields directly and binds the cursor with the adapter, so the eUserDefined
    // type routes every channel access through MapAdapter.
    bool Allocate(unsigned int w, unsigned int h) override {
        m_uWidth = w;
        m_uHeight = h;
        m_uChannelPerPixel = 1;
        m_PixelType = Zel::eUserDefined;
        m_Overlay.Create(int(w), int(h));
        m_Pixel.Setup(this, &adapter);
        return true;
    }
    Zel::Image* New(unsigned int w, unsigned int h) override {
        auto* p = new AdaptedImage;
        // A zero width or height leaves the new image unallocated.
        if (w && h) p->Allocate(w, h);
        return p;
    }
    MapAdapter adapter;
};

TEST(Pixel, UserDefinedStorageGoesThroughTheAdapter) {
    AdaptedImage image;
    image.Allocate(2, 2);
    // Pixel (1, 0) lands in cells[0][1], because MapAdapter stores row first.
    image.PixelAt(1, 0).SetAt(0u, 2.5);
    EXPECT_EQ(image.adapter.cells[0][1][0], 2.5);
    image.adapter.cells[1][0][0] = -4;
    double v = 0;
    image.PixelAt(0, 1).GetAt(0u, &v);
    EXPECT_EQ(v, -4);

    // Copies of such images go through the cursors.
    Zel::Image* clone = image.Clone(nullptr);
    ASSERT_NE(clone, nullptr);
    // The clone holds its own MapAdapter, so 2.5 can appear there only if the copy was written
    // through the clone's cursor.
    EXPECT_EQ(static_cast<AdaptedImage*>(clone)->adapter.cells[0][1][0], 2.5);
    delete clone;

    CaptureTrace capture;
    Zel::Pixel p;
    // Binding a user-defined image without an adapter traces the assert and leaves the accessors
    // unset, so channel 0 is refused.
    p.Setup(&image, nullptr);
    EXPECT_TRUE(capture.Contains("Assert -> Pixel::SetUp PixelAdapter is NULL"));
    ExpectThrowsMinusOne([&] { p.GetAt(0u, &v); }, "adapterless cursor");
}

}  // namespace
