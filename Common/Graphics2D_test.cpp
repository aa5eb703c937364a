/*
 * Checks the 2D graphics layer through its public behaviour: value rules for Color, the base
 * Canvas defaults that only write a trace, and the helpers built on Canvas primitives, which are
 * read back from a RecordingCanvas log. It also covers the BeginDraw/EndDraw bracket kept by
 * CanvasUser, Bitmap's rules for reusing, zeroing and owning its pixel block, the Bitmap archive
 * format and its round trip, and the bottom-up pixel addressing of Image. Each CaptureTrace
 * collects the trace lines written while it is in scope, so every case asserts on its own output.
 */
#include "Graphics2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "Debug.h"
#include "RecordingCanvas.h"
#include "StorageLibrary.h"

namespace {

using Graphics2D::Bitmap;
using Graphics2D::Color;
using ZelTest::CaptureTrace;
using ZelTest::RecordingCanvas;

Adt::Point<int> P(int x, int y) {
    return Adt::Point<int>(x, y);
}

Adt::Rectangle<int> R(int l, int t, int r, int b) {
    return Adt::Rectangle<int>(l, t, r, b);
}

TEST(Graphics2DColor, ConstructionChannelsAndPackedAssignment) {
    Color black;
    EXPECT_EQ(black, Color(0, 0, 0));
    Color c(1, 2, 3);
    c.Green() = 200;  // channels are writable references
    EXPECT_EQ(c, Color(1, 200, 3));
    c.Set(9, 8, 7);
    EXPECT_EQ(c, Color(9, 8, 7));
    // The packed value holds red in the low byte, green in the next and blue in the third, so 64,
    // 128 and 255 come back out; the 0x7f in the top byte has no effect on any channel.
    c = 64ul | 128ul << 8 | 255ul << 16 | 0x7f000000ul;  // bits above 23 ignored
    EXPECT_EQ(c.Red(), 64);
    EXPECT_EQ(c.Green(), 128);
    EXPECT_EQ(c.Blue(), 255);
    Color d;
    d = c;
    EXPECT_EQ(d, c);
}

TEST(Graphics2DCanvas, DefaultPrimitivesTraceTheirNames) {
    Graphics2D::DummyCanvas canvas;
    Graphics2D::Bitmap bitmap;
    Graphics2D::Image image(&bitmap);
    Adt::Rectangle<int> rect = R(0, 0, 4, 4);
    const Color color;
    struct Case {
        std::function<void()> call;
        const char* name;
    };
    // Each default primitive must write exactly one trace line naming the Canvas method. The
    // expected name is taken from the table as written rather than from the call.
    const std::vector<Case> cases = {
        {[&] { canvas.SetDrawColor(color, 1); }, "Graphics2D::Canvas::SetDrawColor"},
        {[&] { canvas.SetFillColor(color); }, "Graphics2D::Canvas::SetFillColor"},
        {[&] { canvas.SetFont("Arial", 6, 10, color); }, "Graphics2D::Canvas::SetFont"},
        {[&] { canvas.SetClipping(rect); }, "Graphics2D::Canvas::SetClipping"},
        {[&] { canvas.ResetClipping(); }, "Graphics2D::Canvas::ResetClipping"},
        {[&] { canvas.DrawPixel(P(1, 1)); }, "Graphics2D::Canvas::DrawPixel"},
        {[&] { canvas.DrawLine(P(0, 0), P(1, 1)); }, "Graphics2D::Canvas::DrawLine"},
        {[&] { canvas.Draw4PointsSpline(P(0, 0), P(1, 1), P(2, 2), P(3, 3)); }, "Graphics2D::Canvas::Draw3PointsSpline"},
        {[&] { canvas.DrawFrameRectangle(rect); }, "Graphics2D::Canvas::DrawFrameRectangle"},
        {[&] { canvas.DrawFrameRoundedRectangle(rect, 2); }, "Graphics2D::Canvas::DrawFrameRoundedRectangle"},
        {[&] { canvas.DrawSolidRectangle(rect); }, "Graphics2D::Canvas::DrawSolidRectangle"},
        {[&] { canvas.DrawFrameEllipse(rect); }, "Graphics2D::Canvas::DrawFrameEllipse"},
        {[&] { canvas.DrawSolidEllipse(rect); }, "Graphics2D::Canvas::DrawSolidEllipse"},
        {[&] { canvas.DrawTextString(P(0, 0), "t"); }, "Graphics2D::Canvas::DrawTextString"},
        {[&] { canvas.DrawImage(rect, image, true); }, "Graphics2D::Canvas::DrawImage"},
        {[&] { canvas.DrawSelf(&canvas); }, "Graphics2D::Canvas::DrawSelf"},
    };
    // A fresh CaptureTrace for each case keeps a line from one call out of the next case's check.
    for (const Case& c : cases) {
        CaptureTrace capture;
        c.call();
        EXPECT_EQ(capture.Text(), std::string("Trace -> ") + c.name + "(...) is not overidden\n");
    }

    CaptureTrace capture;
    // TextSize still returns a fallback size (18 by 10 for "abc") while it traces, so callers get
    // a usable value from a canvas that does not override it.
    const Adt::Size<int> size = canvas.TextSize("abc");
    EXPECT_EQ(size.first, 18);
    EXPECT_EQ(size.second, 10);
    EXPECT_EQ(capture.Text(), "Trace -> Graphics2D::Canvas::TextSize(...) is not overidden\n");
    capture.Clear();
    EXPECT_EQ(canvas.ContainerHandle(), nullptr);
    EXPECT_EQ(capture.Text(), "Trace -> Canvas::ContainerHandle(void) is not overidden\n");

    // The traces follow the trace switch.
    capture.Clear();
    // With tracing off, the defaults still run and return their fallback values, here a width of 0
    // for a null string, but they write nothing.
    Debug::EnableTrace(false);
    canvas.DrawLine(P(0, 0), P(1, 1));
    EXPECT_EQ(canvas.TextSize(nullptr).first, 0);
    EXPECT_EQ(capture.Text(), "");
}

TEST(Graphics2DCanvas, TwoPointSplineBuildsInnerPoints) {
    struct Case {
        Adt::Point<int> from, to;
        const char* expected;
    };
    // The inner points sit at a quarter and three quarters of one span. From (0,0) to (100,40) the
    // x span is 100, which gives x values of 25 and 75, and y stays at each end. From (100,0) to
    // (0,40) the y span is 40, which gives 10 and 30, and x stays at each end.
    const Case cases[] = {
        // Left to right leaves and enters horizontally.
        {P(0, 0), P(100, 40), "Draw4PointsSpline 0 0 25 0 75 40 100 40\n"},
        // Right to left (and straight down) leaves and enters vertically.
        {P(100, 0), P(0, 40), "Draw4PointsSpline 100 0 100 10 0 30 0 40\n"},
        {P(5, 0), P(5, 8), "Draw4PointsSpline 5 0 5 2 5 6 5 8\n"},
        // Upwards and leftwards: midpoints use the smaller coordinate.
        {P(10, 40), P(0, 0), "Draw4PointsSpline 10 40 10 30 0 10 0 0\n"},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        canvas.Draw4PointsSpline(c.from, c.to);
        EXPECT_EQ(canvas.Log(), c.expected);
    }
}

TEST(Graphics2DCanvas, CrossHairs) {
    RecordingCanvas canvas;
    // The centre of (10,10,30,20) is (20,15). The horizontal line crosses the full width at y 15,
    // and the vertical line crosses the full height at x 20.
    Adt::Rectangle<int> rect = R(10, 10, 30, 20);
    canvas.DrawCrossHair(rect);
    EXPECT_EQ(canvas.Log(), "DrawLine 10 15 30 15\nDrawLine 20 10 20 20\n");
    EXPECT_EQ(rect.Center().x, 20);
    EXPECT_EQ(rect.Center().y, 15);

    canvas.Clear();
    // With a point and two half lengths, the lines run from x-3 to x+3 and from y-2 to y+2 around
    // (0,0).
    canvas.DrawCrossHair(P(0, 0), 3, 2);
    EXPECT_EQ(canvas.Log(), "DrawLine -3 0 3 0\nDrawLine 0 -2 0 2\n");
}

TEST(Graphics2DCanvas, CanvasUserBracketsAndRefuses) {
    RecordingCanvas canvas;
    {
        // The constructor calls BeginDraw(0) and the destructor calls EndDraw, so leaving the
        // scope closes the bracket.
        Graphics2D::CanvasUser user(&canvas);
        canvas.DrawPixel(P(1, 2));
    }
    EXPECT_EQ(canvas.Log(), "BeginDraw 0\nDrawPixel 1 2\nEndDraw\n");

    canvas.Clear();
    // If BeginDraw refuses, the constructor throws an ErrorReport. The destructor never runs, so
    // the log has no EndDraw.
    canvas.SetRefuseBeginDraw(true);
    try {
        Graphics2D::CanvasUser user(&canvas);
        FAIL() << "a refused BeginDraw must throw";
    } catch (const Debug::ErrorReport& report) {
        EXPECT_NE(std::strstr(report.Text(), "Graphics2D::CanvasUser fail to lock canvas"), nullptr) << report.Text();
        EXPECT_NE(std::strstr(report.Text(), "not specify"), nullptr) << report.Text();
    }
    EXPECT_EQ(canvas.Log(), "BeginDraw 0\n");  // no EndDraw for a refused sequence

    // A null canvas also throws, while a DummyCanvas accepts BeginDraw and throws nothing.
    EXPECT_THROW(Graphics2D::CanvasUser(nullptr), Debug::ErrorReport);
    Graphics2D::DummyCanvas dummy;
    EXPECT_NO_THROW(Graphics2D::CanvasUser{&dummy});
}

TEST(Graphics2DBitmap, AllocateReusesOnlySamePixelCountAndZeroes) {
    Bitmap bitmap;
    EXPECT_EQ(bitmap.Data(), nullptr);
    // Pixels take 3 bytes: 6x2 is 12 pixels, or 36 bytes. Since 4x3 is also 12 pixels, the same
    // block is kept and zeroed, and byte 35 is its last.
    ASSERT_TRUE(bitmap.Allocate(6, 2));
    std::memset(bitmap.Data(), 0xab, bitmap.ByteSize());
    unsigned char* block = bitmap.Data();
    ASSERT_TRUE(bitmap.Allocate(4, 3));  // same pixel count: same block
    EXPECT_EQ(bitmap.Data(), block);
    EXPECT_EQ(bitmap.Width(), 4u);
    EXPECT_EQ(bitmap.Height(), 3u);
    EXPECT_EQ(bitmap.Data()[0], 0);
    EXPECT_EQ(bitmap.Data()[35], 0);
    // 4x4 is 16 pixels, or 48 bytes. This is a new block, and every byte of it must also start at
    // zero.
    ASSERT_TRUE(bitmap.Allocate(4, 4));
    EXPECT_EQ(bitmap.ByteSize(), 48u);
    for (std::size_t i = 0; i < bitmap.ByteSize(); ++i)
        ASSERT_EQ(bitmap.Data()[i], 0) << i;

    bitmap.Free();
    EXPECT_EQ(bitmap.Data(), nullptr);
    EXPECT_EQ(bitmap.Width(), 0u);
    bitmap.Free();  // nothing to free: no effect
    // A zero dimension counts as success but leaves no block.
    EXPECT_TRUE(bitmap.Allocate(0, 5));
    EXPECT_EQ(bitmap.Data(), nullptr);
}

// For painting, which writes every pixel: the same rules of reuse, no clearing.
TEST(Graphics2DBitmap, AllocateForOverwriteKeepsTheBytesOfAReusedBlock) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.AllocateForOverwrite(6, 2));
    ASSERT_NE(bitmap.Data(), nullptr);
    std::memset(bitmap.Data(), 0xab, bitmap.ByteSize());
    unsigned char* block = bitmap.Data();
    // 3x4 is 12 pixels, the same count as 6x2, so the block is reused and keeps its 0xab bytes,
    // because this call does not clear.
    ASSERT_TRUE(bitmap.AllocateForOverwrite(3, 4));
    EXPECT_EQ(bitmap.Data(), block);
    EXPECT_EQ(bitmap.Width(), 3u);
    EXPECT_EQ(bitmap.Height(), 4u);
    for (std::size_t i = 0; i < bitmap.ByteSize(); ++i) ASSERT_EQ(bitmap.Data()[i], 0xab) << i;
    // 5x5 needs 75 bytes. Filling all of them shows the new block has the full size.
    ASSERT_TRUE(bitmap.AllocateForOverwrite(5, 5));
    EXPECT_EQ(bitmap.ByteSize(), 75u);
    std::memset(bitmap.Data(), 1, bitmap.ByteSize());  // the new block is whole
    // A negative size fails and leaves the bitmap with no block.
    EXPECT_FALSE(bitmap.AllocateForOverwrite(-1, 5));
    EXPECT_EQ(bitmap.Data(), nullptr);

    ASSERT_TRUE(bitmap.AllocateForOverwrite(2, 2));
    unsigned char* borrowed = bitmap.Data();
    bitmap.SetDontFreeBuffer(true);
    // Even with the same 2x2 pixel count, a block marked not to free is not reused. The test then
    // releases it with std::free itself.
    ASSERT_TRUE(bitmap.AllocateForOverwrite(2, 2));
    EXPECT_NE(bitmap.Data(), borrowed);
    std::free(borrowed);
}

TEST(Graphics2DBitmap, AllocateRefusesBadSizes) {
    // Negative sizes fail, and so do products too large to allocate: 2^16 by 2^14 is 2^30 pixels,
    // over 3 GB at 3 bytes each. 0x7fffffff squared is also refused. Each failure leaves the
    // bitmap fully empty.
    const int cases[][2] = {{-1, 2}, {2, -1}, {1 << 16, 1 << 14}, {0x7fffffff, 0x7fffffff}};
    for (const auto& c : cases) {
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(2, 2));
        EXPECT_FALSE(bitmap.Allocate(c[0], c[1])) << c[0] << "x" << c[1];
        EXPECT_EQ(bitmap.Data(), nullptr);
        EXPECT_EQ(bitmap.Width(), 0u);
        EXPECT_EQ(bitmap.Height(), 0u);
    }
}

TEST(Graphics2DBitmap, BlockMarkedNotToFreeIsNeverReusedOrFreed) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 2));
    unsigned char* borrowed = bitmap.Data();
    bitmap.SetDontFreeBuffer(true);
    ASSERT_TRUE(bitmap.Allocate(2, 2));
    // The released block must still be writable and freeable by its new owner.
    EXPECT_NE(bitmap.Data(), borrowed);  // a fresh block of its own
    borrowed[0] = 1;                     // still alive: the bitmap let it go
    std::free(borrowed);

    bitmap.SetDontFreeBuffer(true);
    unsigned char* kept = bitmap.Data();
    // Free drops the pointer but leaves a block marked not to free alone, so the caller must free
    // it.
    bitmap.Free();
    EXPECT_EQ(bitmap.Data(), nullptr);
    std::free(kept);  // Free left it alone
}

TEST(Graphics2DBitmap, CopyDuplicatesPixels) {
    Bitmap source;
    ASSERT_TRUE(source.Allocate(2, 3));
    for (std::size_t i = 0; i < source.ByteSize(); ++i)
        source.Data()[i] = static_cast<unsigned char>(i * 7);
    Bitmap copy;
    // 2x3 is 18 bytes, copied into a block of its own. Copying onto itself succeeds, and copying
    // an empty bitmap leaves the target empty.
    ASSERT_TRUE(copy.Copy(source));
    EXPECT_EQ(copy.Width(), 2u);
    EXPECT_EQ(copy.Height(), 3u);
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(std::memcmp(copy.Data(), source.Data(), source.ByteSize()), 0);
    EXPECT_TRUE(copy.Copy(copy));

    Bitmap empty;
    EXPECT_TRUE(copy.Copy(empty));
    EXPECT_EQ(copy.Data(), nullptr);
}

// Writes the bitmap into a fresh archive named "Test" and returns the whole text, so tests can
// compare it exactly.
std::string WriteBitmap(Bitmap& bitmap) {
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    writer.Open(out, "Test");
    bitmap.WriteSelf(writer);
    writer.Close();
    return out.str();
}

// Fails if the text cannot be opened as an archive; otherwise returns what ReadSelf returns.
bool ReadBitmap(const std::string& text, Bitmap& bitmap) {
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(text.data(), unsigned(text.size())))
        return false;
    return bitmap.ReadSelf(reader);
}

TEST(Graphics2DBitmapArchive, WritesTheSectionThenTheValuesAtTheCallersLevel) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 2));
    for (int i = 0; i < 12; ++i)
        bitmap.Data()[i] = static_cast<unsigned char>(i * 20);
    const std::string text = WriteBitmap(bitmap);
    // The section element opens and closes at once, and Width, Height and Data follow it at the
    // same level. The 12 data bytes become 16 encoded characters, 4 for every 3 bytes.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?>\n"
              "<Archive Name=\"Test\">\n"
              " <Graphic2D.Bitmap>\n"
              " </Graphic2D.Bitmap>\n"
              " <Width>2</Width>\n"
              " <Height>2</Height>\n"
              " <Data>\n"
              "  <ActualLength>12</ActualLength>\n"
              "  <EncodedLength>16</EncodedLength>\n"
              "  <Data>ABQoPFBkeIygtMjc</Data>\n"
              " </Data>\n"
              "</Archive>\n");
    Bitmap back;
    ASSERT_TRUE(ReadBitmap(text, back));
    EXPECT_EQ(back.Width(), 2u);
    EXPECT_EQ(back.Height(), 2u);
    ASSERT_NE(back.Data(), nullptr);
    EXPECT_EQ(std::memcmp(back.Data(), bitmap.Data(), 12), 0);
}

TEST(Graphics2DBitmapArchive, EmptyBitmapStaysEmpty) {
    Bitmap empty;
    const std::string text = WriteBitmap(empty);
    // An empty bitmap writes -1 for width, height and data. Reading that text empties a bitmap
    // that had a block and still succeeds.
    EXPECT_NE(text.find(" <Width>-1</Width>\n <Height>-1</Height>\n <Data>-1</Data>\n"), std::string::npos) << text;
    Bitmap back;
    ASSERT_TRUE(back.Allocate(3, 3));
    EXPECT_TRUE(ReadBitmap(text, back));
    EXPECT_EQ(back.Data(), nullptr);
    EXPECT_EQ(back.Width(), 0u);
}

TEST(Graphics2DBitmapArchive, FailedReadLeavesTheBitmapEmpty) {
    const std::string head = "<?xml version=\"1.0\"?>\n<Archive Name=\"Test\">\n";
    const std::string section = " <Graphic2D.Bitmap>\n </Graphic2D.Bitmap>\n";
    auto block = [](unsigned actual, unsigned encoded, const char* data) {
        return " <Data>\n  <ActualLength>" + std::to_string(actual) + "</ActualLength>\n  <EncodedLength>" +
               std::to_string(encoded) + "</EncodedLength>\n  <Data>" + data + "</Data>\n </Data>\n";
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // Each case fails for its own reason. One has no section. The next gives a 2x2 image needing
    // 12 bytes but only 3. Another gives 1x1 needing 3 bytes but holding 6. One has no data block,
    // and the last has a size too large to allocate. Every case must leave a bitmap that held a
    // block empty and produce the same trace line.
    const Case cases[] = {
        {"no section", head + " <Width>1</Width>\n <Height>1</Height>\n" + block(3, 4, "AAAA") + "</Archive>\n"},
        {"short data", head + section + " <Width>2</Width>\n <Height>2</Height>\n" + block(3, 4, "AAAA") + "</Archive>\n"},
        {"too much data", head + section + " <Width>1</Width>\n <Height>1</Height>\n" + block(6, 8, "AAAAAAAA") + "</Archive>\n"},
        {"no data", head + section + " <Width>1</Width>\n <Height>1</Height>\n</Archive>\n"},
        {"huge", head + section + " <Width>100000</Width>\n <Height>100000</Height>\n" + block(3, 4, "AAAA") + "</Archive>\n"},
    };
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(4, 4));
        EXPECT_FALSE(ReadBitmap(c.text, bitmap)) << c.name;
        EXPECT_EQ(bitmap.Data(), nullptr) << c.name;
        EXPECT_EQ(bitmap.Width(), 0u) << c.name;
        EXPECT_TRUE(capture.Contains("Trace -> Graphics2D::Bitmap::ReadSelf  Fail to enter section Graphic2D.Bitmap\n"))
            << c.name;
    }
}

// Row y is stored at memory row height-1-y. For 3x2, (0,0) starts at (2-1-0)*3*3 = byte 9, and the
// channels follow low byte first.
TEST(Graphics2DImage, PixelsAreStoredBottomUp) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(3, 2));
    Graphics2D::Image image(&bitmap);
    const unsigned long v = 64ul | 128ul << 8 | 255ul << 16;
    image.SetPixel(0, 0, v);
    EXPECT_EQ(bitmap.Data()[9], 64);
    EXPECT_EQ(bitmap.Data()[10], 128);
    EXPECT_EQ(bitmap.Data()[11], 255);
    EXPECT_EQ(image.GetPixel(0, 0), v);
    EXPECT_EQ(image.GetPixel(0), v);

    // The single index counts row by row, 4 = 1*3+1, so it names (1,1). Row 1 is memory row 0, so
    // its column 1 starts at byte 3. Index 0 is (0,0).
    image.SetPixel(4, 0x030201ul);  // (1, 1): first memory row, column 1
    EXPECT_EQ(bitmap.Data()[3], 1);
    EXPECT_EQ(bitmap.Data()[4], 2);
    EXPECT_EQ(bitmap.Data()[5], 3);
    EXPECT_EQ(image.GetPixel(1, 1), 0x030201ul);

    Bitmap other;
    image.Attach(&other);
    EXPECT_EQ(image.GetBitmap(), &other);
    // After attaching a bitmap with no block, Draw must return without touching pixels.
    image.Draw(R(0, 0, 10, 10), true);  // no block: draws nothing, no crash
}

}  // namespace
