#include "Overlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Zel::OverlayOfAnImage;

// The plane as rows of "#" and ".".
std::string Plane(const OverlayOfAnImage& o) {
    std::string s;
    for (int y = 0; y < o.Height(); ++y) {
        for (int x = 0; x < o.Width(); ++x) s += o.GetPixel(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

TEST(Overlay, CreateClearsAndNegativeSizesAreZero) {
    OverlayOfAnImage o;
    EXPECT_EQ(o.Data(), nullptr);
    EXPECT_EQ(o.DrawingColor(), Graphics2D::Color(0, 255, 0));
    ASSERT_TRUE(o.Create(3, 2));
    EXPECT_EQ(Plane(o), Rows({"...", "..."}));
    ASSERT_TRUE(o.Create(-4, 5));
    EXPECT_EQ(o.Width(), 0);
    EXPECT_EQ(o.MarkCount(), 0u);
    o.DrawPixel(0, 0);  // nothing to mark, nothing to crash
    EXPECT_EQ(o.GetPixel(0, 0), 0);
}

TEST(Overlay, LinearIndexRuleWrapsRowsAndDropsTheRest) {
    struct Case {
        int x, y;
        int markedIndex;  // -1: nothing marked
    };
    const Case cases[] = {
        {4, 0, 4},            // width 4, height 3: (4, 0) is (0, 1)
        {-1, 0, -1},          // before the plane
        {0, 3, -1},           // below the plane
        {-1, 1, 3},           // end of the previous row
        {11, 0, 11},          // last mark
        {INT_MAX, INT_MAX, -1},
        {INT_MIN, 1, -1},
        {-8, 3, 4},           // 3 * 4 - 8
    };
    for (const Case& c : cases) {
        OverlayOfAnImage o;
        o.Create(4, 3);
        o.DrawPixel(c.x, c.y);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(o.Data(i), i == c.markedIndex ? 1 : 0) << c.x << "," << c.y << " index " << i;
    }
    OverlayOfAnImage o;
    o.Create(4, 3);
    o.DrawPixel(1, 1);
    EXPECT_EQ(o.Data(-1), 0);
    EXPECT_EQ(o.Data(12), 0);
    o.ErasePixel(1, 1);
    EXPECT_EQ(o.GetPixel(1, 1), 0);
}

TEST(Overlay, LinesStopOneStepShortOfTheEnd) {
    OverlayOfAnImage o;
    o.Create(5, 4);
    o.DrawLine(0, 0, 3, 0);
    EXPECT_EQ(Plane(o), Rows({"###..", ".....", ".....", "....."}));
    o.Clear();
    o.DrawLine(0, 0, 3, 3);
    EXPECT_EQ(Plane(o), Rows({"#....", ".#...", "..#..", "....."}));
    o.Clear();
    o.DrawLine(4, 0, 0, 2);  // n = 4: (4,0) twice, then x steps every time, y every other
    EXPECT_EQ(Plane(o), Rows({"...##", ".##..", ".....", "....."}));
    o.Clear();
    o.DrawLine(2, 2, 2, 2);  // a point
    EXPECT_EQ(o.GetPixel(2, 2), 1);
}

// The line as the stepping rule draws it, point by point, for comparison.
void ReferenceLine(OverlayOfAnImage& o, long long x1, long long y1, long long x2, long long y2) {
    long long dx = std::llabs(x1 - x2), dy = std::llabs(y1 - y2), n = std::max(dx, dy);
    int sx = x1 < x2 ? 1 : (x1 == x2 ? 0 : -1), sy = y1 < y2 ? 1 : (y1 == y2 ? 0 : -1);
    long long x = x1, y = y1, ex = 0, ey = 0;
    const long long count = (long long)o.Width() * o.Height();
    for (long long i = 0; i <= n; ++i) {
        long long index = y * o.Width() + x;
        if (index >= 0 && index < count) o.Data()[index] = 1;
        ex += dx;
        ey += dy;
        if (ex > n) ex -= n, x += sx;
        if (ey > n) ey -= n, y += sy;
    }
}

TEST(Overlay, LinesFarOutsideMatchTheSteppingRuleAndStayCheap) {
    std::uint64_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % (2 * range + 1)) - range;
    };
    for (int k = 0; k < 3000; ++k) {
        int range = k < 2000 ? 40 : 2000;
        int x1 = next(range), y1 = next(range), x2 = next(range), y2 = next(range);
        OverlayOfAnImage o, e;
        o.Create(7, 5);
        e.Create(7, 5);
        o.DrawLine(x1, y1, x2, y2);
        ReferenceLine(e, x1, y1, x2, y2);
        ASSERT_EQ(Plane(o), Plane(e)) << x1 << "," << y1 << " -> " << x2 << "," << y2;
    }
    // Lines across the whole int range finish at once; a row through the
    // plane wraps over every mark, one far below marks nothing.
    OverlayOfAnImage o;
    o.Create(6, 4);
    o.DrawLine(INT_MIN, 1, INT_MAX, 1);
    EXPECT_EQ(Plane(o), Rows({"######", "######", "######", "######"}));
    o.Clear();
    o.DrawLine(INT_MIN, INT_MAX, INT_MAX, INT_MAX);
    o.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    o.DrawLine(INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    o.DrawMarkX(0, 0, INT_MAX);
    // diagonals x = y (indices 0, 7, 14, 21), x + y = -1 (4, 9, 14, 19) and
    // x + y = 0 (0, 5, 10, 15, 20); the row at INT_MAX lies far below
    EXPECT_EQ(Plane(o), Rows({"#...##", ".#.##.", "..##..", ".###.."}));
}

TEST(Overlay, ShapesGolden) {
    OverlayOfAnImage o;
    o.Create(7, 6);
    o.DrawRectangle(1, 1, 4, 3);
    EXPECT_EQ(Plane(o), Rows({".......", ".####..", ".#..#..", ".####..", ".......", "......."}));

    o.Clear();
    o.DrawRectangleAt(3, 2, 1, 1);
    EXPECT_EQ(Plane(o), Rows({".......", "..###..", "..#.#..", "..###..", ".......", "......."}));

    o.Clear();
    o.DrawCrossHair(3, 2, 2);
    EXPECT_EQ(Plane(o), Rows({"...#...", "...#...", ".#####.", "...#...", "...#...", "......."}));

    o.Clear();
    o.DrawCrossHairAt(3, 3, 1, 2);
    EXPECT_EQ(Plane(o), Rows({".......", "...#...", "...#...", "..###..", "...#...", "...#..."}));

    o.Clear();
    o.DrawMarkX(3, 2, 2);  // both diagonals stop short of (5, 4) and (1, 4)
    EXPECT_EQ(Plane(o), Rows({".#...#.", "..#.#..", "...#...", "..#.#..", ".......", "......."}));

    Adt::Rectangle<int> r(0, 0, 2, 1);
    o.Clear();
    o.DrawRectangle(r);
    EXPECT_EQ(Plane(o), Rows({"###....", "###....", ".......", ".......", ".......", "......."}));
}

TEST(Overlay, EllipseGoldenAndThinOnesAreRectangles) {
    OverlayOfAnImage o;
    o.Create(9, 7);
    o.DrawEllipse(0, 0, 8, 6);
    EXPECT_EQ(Plane(o), Rows({"..#####..", ".#.....#.", "#.......#", "#.......#", "#.......#", ".#.....#.",
                              "..#####.."}));

    o.Clear();
    o.DrawEllipseAt(4, 3, 1, 3);  // a = 1, b = 3
    EXPECT_EQ(Plane(o), Rows({"....#....", "...#.#...", "...#.#...", "...#.#...", "...#.#...", "...#.#...",
                              "....#...."}));

    // right - left < 2: the outline of the rectangle instead
    o.Clear();
    o.DrawEllipse(2, 1, 3, 4);
    OverlayOfAnImage r;
    r.Create(9, 7);
    r.DrawRectangle(2, 1, 3, 4);
    EXPECT_EQ(Plane(o), Plane(r));
    o.Clear();
    o.DrawEllipse(1, 2, 6, 3);
    r.Clear();
    r.DrawRectangle(1, 2, 6, 3);
    EXPECT_EQ(Plane(o), Plane(r));
}

// The marks glyph g leaves at (x, y), as (x + col, y + row) pairs.
std::vector<std::pair<int, int>> GlyphDots(int g, int x, int y) {
    std::vector<std::pair<int, int>> dots;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (Zel::g_OverlayFont[g].pattern[row * 5 + col] == '#') dots.emplace_back(x + col, y + row);
    return dots;
}

TEST(Overlay, FontTableAsGiven) {
    ASSERT_EQ(Zel::kOverlayGlyphCount, 38);
    const char order[] = ".0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int g = 1; g < 38; ++g) EXPECT_EQ(Zel::g_OverlayFont[g].character, order[g - 1]);
    // a few rows checked against the hex table: "1" = 0C 14 04 04 04 04 1F,
    // "M" row 3 = 15, "Q" row 6 = 0F
    EXPECT_EQ(std::string(Zel::g_OverlayFont[3].pattern, 10), ".##..#.#..");
    EXPECT_EQ(std::string(Zel::g_OverlayFont[3].pattern + 30, 5), "#####");
    EXPECT_EQ(std::string(Zel::g_OverlayFont[24].pattern + 15, 5), "#.#.#");
    EXPECT_EQ(std::string(Zel::g_OverlayFont[28].pattern + 30, 5), ".####");
    EXPECT_EQ(std::string(Zel::g_OverlayFont[0].pattern), std::string(35, '#'));
}

TEST(Overlay, TextPlacesGlyphsOnASixByEightGrid) {
    OverlayOfAnImage o;
    o.Create(40, 20);
    o.DrawText(10, 10, "a.1");
    OverlayOfAnImage e;
    e.Create(40, 20);
    for (auto [g, x] : {std::pair<int, int>{12, 10}, {1, 16}, {3, 22}})
        for (auto d : GlyphDots(g, x, 10)) e.DrawPixel(d.first, d.second);
    EXPECT_EQ(Plane(o), Plane(e));
    EXPECT_EQ(o.GetPixel(12, 10), 1);  // apex of the A
    EXPECT_EQ(o.GetPixel(10, 10), 0);

    // Unknown characters print as the solid block; blanks only move the pen.
    o.Clear();
    o.DrawText(0, 0, "+ +");
    int marked = 0;
    for (int i = 0; i < 40 * 20; ++i) marked += o.Data(i);
    EXPECT_EQ(marked, 70);
    EXPECT_EQ(o.GetPixel(12, 6), 1);
    EXPECT_EQ(o.GetPixel(6, 0), 0);

    // A line feed goes back to column 0, not to the start x.
    o.Clear();
    o.DrawText(20, 0, "AB\nC");
    e.Clear();
    for (auto [g, x, y] : {std::tuple<int, int, int>{12, 20, 0}, {13, 26, 0}, {14, 0, 8}})
        for (auto d : GlyphDots(g, x, y)) e.DrawPixel(d.first, d.second);
    EXPECT_EQ(Plane(o), Plane(e));

    // Text past the right edge wraps through the linear index; far away it
    // is dropped.
    o.Clear();
    o.DrawText(38, 0, "I");
    EXPECT_EQ(o.GetPixel(0, 1), 1);  // column 40 of row 0 is column 0 of row 1
    o.Clear();
    o.DrawText(INT_MAX - 2, INT_MAX - 2, "WWW");
    o.DrawText(INT_MIN, INT_MIN, "WWW");
    for (int i = 0; i < 40 * 20; ++i) ASSERT_EQ(o.Data(i), 0);
}

TEST(Overlay, ExtremeCoordinatesStayInsideThePlane) {
    OverlayOfAnImage o;
    o.Create(6, 4);
    o.DrawVertialLine(2, INT_MIN, INT_MAX);
    o.DrawHorizontalLine(1, INT_MIN, INT_MAX);
    o.DrawRectangleAt(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    o.DrawCrossHair(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    o.DrawEllipse(INT_MIN, INT_MIN, INT_MIN + 4, INT_MIN + 4);
    o.DrawEllipseAt(INT_MAX, INT_MAX, INT_MAX, 1000);  // far below: returns at once
    // the vertical line covers its column; the horizontal one row 1 entirely
    for (int y = 0; y < 4; ++y) EXPECT_EQ(o.GetPixel(2, y), 1);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(o.GetPixel(x, 1), 1);
}

TEST(Overlay, CopyTakesSizeAndMarksButNotColour) {
    OverlayOfAnImage a, b;
    a.Create(3, 2);
    a.DrawPixel(2, 1);
    a.SetDrawingColor(Graphics2D::Color(1, 2, 3));
    b.Create(10, 10);
    ASSERT_TRUE(b.Copy(a));
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(Plane(b), Rows({"...", "..#"}));
    EXPECT_EQ(b.DrawingColor(), Graphics2D::Color(0, 255, 0));
}

// Overlays sharing a plane each behave as if they held their own marks:
// whatever one of them does, the others keep reading what was shared.
TEST(Overlay, SharedMarksStayEachOverlaysOwnWhateverOneOfThemDoes) {
    const std::string shared = Rows({"#...", ".#..", "...."});
    struct Case {
        const char* what;
        void (*change)(OverlayOfAnImage&, OverlayOfAnImage& other);
        std::string after;  // the changed one's marks
    };
    const Case cases[] = {
        {"draw", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.DrawHorizontalLine(2, 0, 3); },
         Rows({"#...", ".#..", "####"})},
        {"erase", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.ErasePixel(0, 0); }, Rows({"....", ".#..", "...."})},
        {"write through Data", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.Data()[3] = 1; },
         Rows({"#..#", ".#..", "...."})},
        {"clear", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.Clear(); }, Rows({"....", "....", "...."})},
        {"create clear", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.Create(4, 3); }, Rows({"....", "....", "...."})},
        {"create to overwrite", [](OverlayOfAnImage& o, OverlayOfAnImage&) {
             o.Create(4, 3, false);
             std::memset(o.Data(), 1, 12);
         }, Rows({"####", "####", "####"})},
        {"copy another", [](OverlayOfAnImage& o, OverlayOfAnImage& other) { o.Copy(other); }, Rows({"...#", "....", "...."})},
        {"share another", [](OverlayOfAnImage& o, OverlayOfAnImage& other) { o.Share(other); }, Rows({"...#", "....", "...."})},
        {"free", [](OverlayOfAnImage& o, OverlayOfAnImage&) { o.Free(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayOfAnImage other;
        other.Create(4, 3);
        other.DrawPixel(3, 0);
        auto first = std::make_unique<OverlayOfAnImage>();
        first->Create(4, 3);
        first->DrawPixel(0, 0);
        first->DrawPixel(1, 1);
        OverlayOfAnImage second, third;
        second.Create(9, 9);
        second.DrawPixel(8, 8);  // a plane of its own, let go by sharing
        second.Share(*first);
        third.Share(second);
        ASSERT_EQ(second.MarksIfAny(), first->MarksIfAny());  // one plane, not a copy
        ASSERT_EQ(third.MarksIfAny(), first->MarksIfAny());
        c.change(second, other);
        EXPECT_EQ(Plane(second), c.after);
        EXPECT_EQ(Plane(*first), shared);
        EXPECT_EQ(Plane(third), shared);
        EXPECT_EQ(Plane(other), Rows({"...#", "....", "...."}));
        first.reset();  // the last holders keep the plane
        EXPECT_EQ(Plane(third), shared);
        third.DrawPixel(2, 2);
        EXPECT_EQ(Plane(third), Rows({"#...", ".#..", "..#."}));
        EXPECT_EQ(Plane(second), c.after);
    }
    // Marking what is marked already and sharing with itself change nothing.
    OverlayOfAnImage a, b;
    a.Create(2, 2);
    a.DrawPixel(1, 1);
    b.Share(a);
    b.DrawPixel(1, 1);
    b.ErasePixel(0, 0);
    b.Share(b);
    EXPECT_EQ(b.MarksIfAny(), a.MarksIfAny());
    // An unmarked overlay shares a clear plane of its size.
    OverlayOfAnImage clear, c;
    clear.Create(5, 1);
    c.Share(clear);
    EXPECT_EQ(c.MarksIfAny(), nullptr);
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(Plane(c), Rows({"....."}));
}

}  // namespace
