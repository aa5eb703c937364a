// Pixel probes of the wx canvases on a wxBitmap.
#include "TamsoCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
#include "TamsoFontMetrics.h"
#include "TamsoImageCanvas.h"
#include "TamsoImmediateCanvas.h"

namespace {

using Rect = Adt::Rectangle<int>;
const Graphics2D::Color kWhite(255, 255, 255), kBlack(0, 0, 0), kRed(255, 0, 0), kBlue(0, 0, 255);

class CanvasProbe : public ::testing::Test {
protected:
    CanvasProbe() : bitmap(100, 100, 24) {}

    // Clears to white and runs draw inside a bracket.
    template <typename Draw>
    void Paint(Draw draw) {
        TamsoImageCanvas canvas(bitmap);
        ASSERT_TRUE(canvas.BeginDraw(false));
        canvas.SetFillColor(kWhite);
        canvas.DrawSolidRectangle(Rect(0, 0, 100, 100));
        draw(canvas);
        canvas.EndDraw();
        image = bitmap.ConvertToImage();
        if (getenv("TAMSO_PROBE_DUMP")) image.SaveFile(wxString(getenv("TAMSO_PROBE_DUMP")) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", wxBITMAP_TYPE_PNG);
    }
    bool Is(int x, int y, const Graphics2D::Color& c) const {
        return image.GetRed(x, y) == c.Red() && image.GetGreen(x, y) == c.Green() && image.GetBlue(x, y) == c.Blue();
    }
    bool IsDark(int x, int y) const { return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300; }
    bool Inked(int x, int y) const { return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 700; }

    wxBitmap bitmap;
    wxImage image;
};

}  // namespace

TEST_F(CanvasProbe, RoundedRectangleRadiusIsClampedToHalfTheShorterSide) {
    // 10 wide, 40 high, radius 20: drawn as radius 5.
    Paint([](TamsoCanvas& canvas) {
        canvas.SetDrawColor(kBlack, 1);
        canvas.DrawFrameRoundedRectangle(Rect(20, 20, 30, 60), 20);
    });
    // A stroke on a pixel edge inks the pixels on both sides of it.
    auto ink = [&](int x, int y) { return Inked(x - 1, y) || Inked(x, y); };
    // Radius 5: the sides are straight from y 25 to 55 ...
    for (int y : {26, 40, 54}) {
        EXPECT_TRUE(ink(20, y)) << y;
        EXPECT_TRUE(ink(30, y)) << y;
    }
    // ... the ends are half circles, touching the edges only in their middle.
    EXPECT_TRUE(ink(25, 20) || Inked(25, 19));
    EXPECT_TRUE(ink(25, 60) || Inked(25, 59));
    // Outside the sides, next to the corners, nothing (a smaller radius
    // would ink these).
    for (int y : {19, 20, 21, 59, 60}) {
        EXPECT_FALSE(Inked(19, y)) << y;
        EXPECT_FALSE(Inked(30, y)) << y;
    }
}

TEST_F(CanvasProbe, FramesArePaintedInTheFillColourWhateverThePen) {
    Paint([](TamsoCanvas& canvas) {
        canvas.SetDrawColor(kRed, 5);
        canvas.SetFillColor(kBlack);
        canvas.DrawFrameRectangle(Rect(10, 10, 50, 40));
        canvas.SetFillColor(kBlue);
        canvas.DrawSolidRectangle(Rect(60, 60, 70, 70));
        canvas.DrawPixel(Adt::Point<int>(80, 80));
    });
    EXPECT_TRUE(Is(10, 10, kBlack));
    EXPECT_TRUE(Is(49, 39, kBlack));
    EXPECT_TRUE(Is(30, 10, kBlack));
    EXPECT_TRUE(Is(11, 11, kWhite));  // one unit wide, inside the rectangle
    EXPECT_TRUE(Is(50, 40, kWhite));
    EXPECT_TRUE(Is(9, 9, kWhite));
    EXPECT_TRUE(Is(65, 65, kBlue));
    EXPECT_TRUE(Is(70, 70, kWhite));
    EXPECT_TRUE(Is(80, 80, kBlue));
    EXPECT_TRUE(Is(81, 81, kWhite));
}

TEST_F(CanvasProbe, TextIsBlackArialAtTheFontHeightWhateverIsAskedFor) {
    Adt::Size<int> empty, measured, courier;
    Paint([&](TamsoCanvas& canvas) {
        canvas.SetFont("Arial", 20, 20, kBlack);
        empty = canvas.TextSize("");
        measured = canvas.TextSize("Wide");
        canvas.SetFont("Courier", 20, 20, kRed);
        courier = canvas.TextSize("Wide");
        canvas.DrawTextString(Adt::Point<int>(10, 10), "Wide");
        canvas.DrawTextString(Adt::Point<int>(10, 50), "gr\xfc\xdf");  // Latin-1
    });
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_GT(empty.Height(), 10);
    EXPECT_EQ(measured.Width(), courier.Width());
    EXPECT_EQ(measured.Height(), empty.Height());
    // Ink only black (or grey antialiasing), never red; inside the measured box.
    bool ink = false, red = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r != g || g != b) red = true;
            if (r < 128 && y < 45) {
                ink = true;
                EXPECT_GE(x, 10);
                EXPECT_LE(x, 10 + measured.Width() + 1);
            }
        }
    EXPECT_TRUE(ink);
    EXPECT_FALSE(red);
    // The Latin-1 line drew something too.
    bool second = false;
    for (int y = 50; y < 75; ++y)
        for (int x = 10; x < 60; ++x) second = second || IsDark(x, y);
    EXPECT_TRUE(second);
}

TEST_F(CanvasProbe, PicturesAndTheImmediateLayerLandWhereDrawn) {
    Graphics2D::Bitmap pixels;
    pixels.Allocate(2, 1);
    Graphics2D::Image picture(&pixels);
    picture.SetPixel(0, 0, 0x0000ff);  // red
    picture.SetPixel(1, 0, 0xff0000);  // blue
    TamsoImmediateCanvas layer;
    {
        Graphics2D::CanvasUser user(&layer);
        layer.DrawImage(Rect(50, 50, 90, 60), picture, true);
    }
    Paint([&](TamsoCanvas& canvas) {
        canvas.DrawImage(Rect(10, 10, 30, 20), picture, true);
        // A box drawn inside an open bracket does not hang.
        ASSERT_TRUE(canvas.BeginDraw(false));
        canvas.SetFillColor(kBlack);
        canvas.DrawSolidRectangle(Rect(10, 80, 20, 90));
        canvas.EndDraw();
        layer.Composite(canvas, canvas);
    });
    EXPECT_TRUE(Is(12, 15, kRed));
    EXPECT_TRUE(Is(27, 15, kBlue));
    EXPECT_TRUE(Is(15, 85, kBlack));
    EXPECT_TRUE(Is(55, 55, kRed));
    EXPECT_TRUE(Is(85, 55, kBlue));
    EXPECT_TRUE(Is(85, 65, kWhite));
}

// The font tables each height gets when first measured, against the
// toolkit's own measure of its pixel-height font, as the editor once
// tabled every height at start: equal, glyph for glyph.
TEST(TamsoArialTables, EqualTheToolkitsMeasureOfEveryHeight) {
    wxBitmap bitmap(8, 8, 24);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
    ASSERT_TRUE(context);
    wxString run;
    std::vector<int> codes;
    for (int c = 32; c < TamsoFontMetrics::kGlyphs; ++c) {
        if (c >= 127 && c < 160) continue;
        run += wxUniChar(static_cast<unsigned>(c));
        codes.push_back(c);
    }
    TamsoFontMetrics::Source source = TamsoArialSource();
    TamsoFontMetrics eager, lazy(TamsoArialSource());
    for (int height = 1; height <= TamsoFontMetrics::kMaxHeight; ++height) {
        context->SetFont(wxFont(wxFontInfo(wxSize(0, height)).FaceName("Arial")), *wxBLACK);
        wxArrayDouble extents;
        context->GetPartialTextExtents(run, extents);
        ASSERT_EQ(extents.size(), codes.size());
        float toolkit[TamsoFontMetrics::kGlyphs] = {};
        double previous = 0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            toolkit[codes[i]] = static_cast<float>(extents[i] - previous);
            previous = extents[i];
        }
        wxDouble w = 0, h = 0, descent = 0, leading = 0;
        context->GetTextExtent("Xg", &w, &h, &descent, &leading);
        eager.SetTable(height, toolkit, static_cast<int>(h));

        float tabled[TamsoFontMetrics::kGlyphs] = {};
        int lineHeight = -1;
        ASSERT_TRUE(source(height, tabled, lineHeight)) << height;
        EXPECT_EQ(lineHeight, static_cast<int>(h)) << height;
        for (int c = 0; c < TamsoFontMetrics::kGlyphs; ++c) EXPECT_EQ(tabled[c], toolkit[c]) << height << " " << c;
    }
    // The same through measuring, a height at a time.
    const std::string whole = static_cast<const char*>(run.utf8_str());
    for (int height = 1; height <= TamsoFontMetrics::kMaxHeight + 4; ++height) {
        for (int c : codes) {
            const std::string one = static_cast<const char*>(wxString(wxUniChar(static_cast<unsigned>(c))).utf8_str());
            EXPECT_EQ(lazy.Measure(one.c_str(), height).Width(), eager.Measure(one.c_str(), height).Width());
        }
        EXPECT_EQ(lazy.Measure(whole.c_str(), height).Width(), eager.Measure(whole.c_str(), height).Width());
        EXPECT_EQ(lazy.Measure("", height).Height(), eager.Measure("", height).Height()) << height;
    }
}
