/*
 * Tests CanvasOnImage on several cases: pixels and lines painted into an RGB image, points outside
 * the image dropped, and the order of a line's points checked against a reference stepping rule.
 * It also checks the overlay notice written on a gray image and that a null image is ignored. A
 * subclass records the points DrawLine hands to DrawPixel, so the line test compares coordinates
 * without reading pixels.
 */
#include "CanvasOnImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Image.h"

namespace {

TEST(CanvasOnImage, PaintsRgbPixelsAndLines) {
    Zel::RgbColorImage image;
    image.Allocate(6, 3);
    Zel::CanvasOnImage canvas(&image);
    EXPECT_TRUE(canvas.BeginDraw(false));
    // A new canvas starts with black as its drawing colour.
    EXPECT_EQ(canvas.DrawColor(), Graphics2D::Color(0, 0, 0));
    canvas.SetDrawColor(Graphics2D::Color(255, 0, 0), 4);
    // Traced with the reference rule of the next test: n = 4 gives five points, (0,0) twice and
    // then x 1, 2 and 3. An axis advances only once its error passes n, so the end point x 4 is
    // never painted.
    canvas.DrawLine(Adt::Point<int>(0, 0), Adt::Point<int>(4, 0));
    int r, g, b;
    for (unsigned int x = 0; x < 4; ++x) {
        image.PixelAt(x, 0).Get(&r, &g, &b);
        EXPECT_EQ(r, 255) << x;
    }
    image.PixelAt(4, 0).Get(&r, &g, &b);
    EXPECT_EQ(r, 0);  // one step short of the end

    canvas.SetDrawColor(Graphics2D::Color(1, 2, 3), 1);
    canvas.DrawPixel(Adt::Point<int>(5, 2));
    image.PixelAt(5, 2).Get(&r, &g, &b);
    // Packs the three channels into one number so one check covers all of them: 1, 2, 3 gives
    // 10203.
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203);

    // outside the image: dropped, negative coordinates included
    canvas.DrawLine(Adt::Point<int>(-3, -3), Adt::Point<int>(-10, 50));
    canvas.DrawPixel(Adt::Point<int>(6, 0));
    canvas.DrawPixel(Adt::Point<int>(0, 3));
    canvas.DrawSolidRectangle(Adt::Rectangle<int>(0, 0, 5, 2));  // does nothing
    canvas.EndDraw();
    int painted = 0;
    for (unsigned int i = 0; i < image.LinearSize(); ++i) {
        image.PixelAt(i).Get(&r, &g, &b);
        painted += (r || g || b);
    }
    // Counts five painted pixels: four red ones from the line and the one at (5,2). The outside
    // points and the rectangle add none, and all 18 overlay bytes (6 x 3) stay clear.
    EXPECT_EQ(painted, 5);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(image.Overlay().Data(i), 0);
}

// Records the points DrawLine hands to DrawPixel.
class RecordingCanvas : public Zel::CanvasOnImage {
public:
    using Zel::CanvasOnImage::CanvasOnImage;
    // Overriding DrawPixel lets the test observe how DrawLine clips and steps, without painting
    // anything.
    void DrawPixel(const Adt::Point<int>& p) override { points.push_back(p); }
    std::vector<Adt::Point<int>> points;
};

TEST(CanvasOnImage, LinesVisitTheirVisiblePointsInOrder) {
    Zel::RgbColorImage image;
    image.Allocate(9, 6);
    std::uint64_t seed = 99;
    // Gives deterministic pseudo-random coordinates in -range..range from a fixed seed, so any
    // failing case repeats exactly.
    auto next = [&](int range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % (2 * range + 1)) - range;
    };
    for (int k = 0; k < 2000; ++k) {
        // The first 1500 lines stay near the 9 x 6 image. The rest reach far beyond it and
        // exercise the clipped run that DrawLine walks.
        int range = k < 1500 ? 15 : 3000;
        Adt::Point<int> a(next(range), next(range)), b(next(range), next(range));
        RecordingCanvas canvas(&image);
        canvas.DrawLine(a, b);
        // the stepping rule, keeping the points inside the image
        std::vector<Adt::Point<int>> expected;
        // The reference rule: there are n steps, n being the longer extent. Each axis' error grows
        // by that axis' own extent, and its coordinate steps once the error exceeds n. Working in
        // long long keeps the differences of far points from overflowing.
        long long dx = std::llabs((long long)a.x - b.x), dy = std::llabs((long long)a.y - b.y), n = std::max(dx, dy);
        int sx = a.x < b.x ? 1 : (a.x == b.x ? 0 : -1), sy = a.y < b.y ? 1 : (a.y == b.y ? 0 : -1);
        long long x = a.x, y = a.y, ex = 0, ey = 0;
        for (long long i = 0; i <= n; ++i) {
            // The reference walks every step and filters the outside points here, while DrawLine
            // visits only the inside run. Equal lists show that both give the same points in the
            // same order.
            if (x >= 0 && x < 9 && y >= 0 && y < 6) expected.emplace_back(int(x), int(y));
            ex += dx;
            ey += dy;
            if (ex > n) ex -= n, x += sx;
            if (ey > n) ey -= n, y += sy;
        }
        ASSERT_EQ(canvas.points, expected) << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    }
    RecordingCanvas canvas(&image);
    // The difference of these two x values overflows int, yet only the 9 visible points come back,
    // starting at x 0.
    canvas.DrawLine(Adt::Point<int>(INT_MIN, 2), Adt::Point<int>(INT_MAX, 2));
    ASSERT_EQ(canvas.points.size(), 9u);
    EXPECT_EQ(canvas.points[0], Adt::Point<int>(0, 2));
}

TEST(CanvasOnImage, GrayImageGetsTheOverlayTextInstead) {
    Zel::GrayScaleImage gray;
    gray.Allocate(200, 10);
    Zel::CanvasOnImage canvas(&gray);
    canvas.SetDrawColor(Graphics2D::Color(255, 255, 255), 1);
    canvas.DrawPixel(Adt::Point<int>(1, 1));
    for (unsigned int i = 0; i < gray.LinearSize(); ++i) {
        int v;
        gray.PixelAt(i).GetAt(0u, &v);
        ASSERT_EQ(v, 0);
    }
    Zel::OverlayOfAnImage expected;
    expected.Create(200, 10);
    expected.DrawText(0, 0, "CanvasOnImage needs RGB buffer");
    // Compares the whole 200 x 10 overlay, one byte per pixel, with the notice drawn on a fresh
    // overlay.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(gray.Overlay().Data(i), expected.Data(i)) << i;
    EXPECT_EQ(gray.Overlay().GetPixel(1, 0), 1);  // the top row of "C" is .###.
    EXPECT_EQ(gray.Overlay().GetPixel(0, 0), 0);
}

TEST(CanvasOnImage, NullImageIsIgnored) {
    // Both calls must return without touching an image.
    Zel::CanvasOnImage canvas(nullptr);
    canvas.DrawPixel(Adt::Point<int>(0, 0));
    canvas.DrawLine(Adt::Point<int>(0, 0), Adt::Point<int>(3, 3));
}

}  // namespace
