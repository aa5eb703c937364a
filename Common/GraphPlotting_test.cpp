#include "GraphPlotting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "RecordingCanvas.h"

namespace {

using ZelTest::RecordingCanvas;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Adt::Rectangle<int> R(int l, int t, int r, int b) {
    return Adt::Rectangle<int>(l, t, r, b);
}

std::string Points(GraphPlotting::XyPlot& plot) {
    std::string text;
    for (unsigned i = 0; i < plot.Count(); ++i) {
        const Adt::Point<int> p = plot.PointAt(i), b = plot.BaselineAt(i);
        text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")<-(" + std::to_string(b.x) + "," +
                std::to_string(b.y) + ") ";
    }
    return text;
}

TEST(GraphPlottingFindMinMax, FiniteMinimumAndMaximum) {
    const int ints[] = {3, -2, 7, 0};
    auto i = GraphPlotting::FindMinMax<int>(ints, 4);
    EXPECT_EQ(i.first, -2);
    EXPECT_EQ(i.second, 7);
    const float floats[] = {float(kNaN), 2.5f, -float(kInf), -1.0f};
    auto f = GraphPlotting::FindMinMax<float>(floats, 4);
    EXPECT_EQ(f.first, -1.0f);
    EXPECT_EQ(f.second, 2.5f);
    const double doubles[] = {kNaN, kInf};
    auto d = GraphPlotting::FindMinMax<double>(doubles, 2);
    EXPECT_EQ(d.first, 0.0);
    EXPECT_EQ(d.second, 0.0);
    auto none = GraphPlotting::FindMinMax<double>(nullptr, 3);
    EXPECT_EQ(none.second, 0.0);
}

TEST(GraphPlottingXy, PlacesValuesAndScales) {
    GraphPlotting::SimpleBar plot;
    const int values[] = {0, 5, 10};
    plot.SetData(3, R(0, 0, 30, 20), values);
    EXPECT_DOUBLE_EQ(plot.ScaleX(), 10);
    EXPECT_DOUBLE_EQ(plot.ScaleY(), 2);
    EXPECT_EQ(Points(plot), "(0,20)<-(0,20) (10,10)<-(10,20) (20,0)<-(20,20) ");

    // Shifted by the rectangle's corner; doubles the same way.
    const double doubles[] = {0, 5, 10};
    plot.SetData(3, R(100, 50, 130, 70), doubles);
    EXPECT_EQ(Points(plot), "(100,70)<-(100,70) (110,60)<-(110,70) (120,50)<-(120,70) ");

    GraphPlotting::SimpleBar vertical;
    vertical.m_bVertical = true;
    vertical.SetData(3, R(0, 0, 20, 30), values);
    EXPECT_DOUBLE_EQ(vertical.ScaleX(), 2);
    EXPECT_DOUBLE_EQ(vertical.ScaleY(), 10);
    EXPECT_EQ(Points(vertical), "(20,0)<-(0,0) (10,10)<-(0,10) (0,20)<-(0,20) ");
}

TEST(GraphPlottingXy, GoldenCallListsOfEachKind) {
    const int values[] = {0, 5, 10};
    const std::string background = "SetFillColor 0 0 0\nDrawSolidRectangle 0 0 30 20\nSetDrawColor 0 255 0 1\n";
    GraphPlotting::SimpleScatter scatter;
    GraphPlotting::SimpleLine line;
    GraphPlotting::SimpleBar bar;
    struct Case {
        GraphPlotting::XyPlot* plot;
        std::string expected;
    };
    const Case cases[] = {
        {&scatter, background + "DrawPixel 0 20\nDrawPixel 10 10\nDrawPixel 20 0\n"},
        {&line, background + "DrawLine 0 20 10 10\nDrawLine 10 10 20 0\n"},
        {&bar, background + "DrawLine 0 20 0 20\nDrawLine 10 20 10 10\nDrawLine 20 20 20 0\n"},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        c.plot->SetData(3, R(0, 0, 30, 20), values);
        c.plot->Draw(&canvas);
        EXPECT_EQ(canvas.Log(), c.expected);
    }

    // Colours are public settings.
    RecordingCanvas canvas;
    line.m_BackgroundColor.Set(1, 2, 3);
    line.m_PenColor = 0xffeeddul;
    line.Draw(&canvas);
    EXPECT_EQ(canvas.Calls()[0], "SetFillColor 1 2 3");
    EXPECT_EQ(canvas.Calls()[2], "SetDrawColor 221 238 255 1");
}

TEST(GraphPlottingXy, DegenerateDataDrawsOnlyTheBackground) {
    const std::string background = "SetFillColor 0 0 0\nDrawSolidRectangle 0 0 30 20\nSetDrawColor 0 255 0 1\n";
    const int one[] = {4};
    const double allNaN[] = {kNaN, kNaN};
    struct Case {
        const char* name;
        unsigned n;
        const int* ints;
        const double* doubles;
    };
    const Case cases[] = {
        {"one value", 1, one, nullptr},
        {"no values", 0, one, nullptr},
        {"null values", 3, nullptr, nullptr},
        {"only NaN", 2, nullptr, allNaN},
    };
    for (const Case& c : cases) {
        GraphPlotting::SimpleLine line;
        RecordingCanvas canvas;
        if (c.doubles)
            line.SetData(c.n, R(0, 0, 30, 20), c.doubles);
        else
            line.SetData(c.n, R(0, 0, 30, 20), c.ints);
        line.Draw(&canvas);
        EXPECT_EQ(canvas.Log(), background) << c.name;
    }

    // Data replaced by nothing leaves no stale count behind.
    GraphPlotting::SimpleScatter scatter;
    const int three[] = {1, 2, 3};
    scatter.SetData(3, R(0, 0, 30, 20), three);
    scatter.SetData(0, R(0, 0, 30, 20), three);
    EXPECT_EQ(scatter.Count(), 0u);
}

TEST(GraphPlottingXy, EqualValuesUseARangeOfOne) {
    GraphPlotting::SimpleScatter plot;
    const double values[] = {7, 7};
    plot.SetData(2, R(0, 0, 30, 20), values);
    EXPECT_DOUBLE_EQ(plot.ScaleY(), 20);
    EXPECT_EQ(Points(plot), "(0,0)<-(0,20) (15,0)<-(15,20) ");
}

TEST(GraphPlottingXy, NonFiniteValuesAreSkippedAndLinesBreak) {
    GraphPlotting::SimpleLine line;
    const double values[] = {0, 10, kNaN, 5, kInf, 10};
    line.SetData(6, R(0, 0, 60, 10), values);
    EXPECT_DOUBLE_EQ(line.Minimum(), 0);
    EXPECT_DOUBLE_EQ(line.Maximum(), 10);
    EXPECT_FALSE(line.IsValid(2));
    EXPECT_FALSE(line.IsValid(4));
    RecordingCanvas canvas;
    line.Draw(&canvas);
    const std::vector<std::string> calls = canvas.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3], "DrawLine 0 10 10 0");
}

TEST(GraphPlottingXy, ValuesOutsideAFixedScaleAreClamped) {
    GraphPlotting::SimpleBar bar;
    const int values[] = {0, 10};
    bar.SetData(2, R(0, 0, 20, 10), values);
    const double wild[] = {-1e300, 1e300};
    bar.ScaleData(wild, false);
    EXPECT_EQ(Points(bar), "(0,10)<-(0,10) (10,0)<-(10,10) ");
    bar.m_bVertical = true;
    bar.CalculateScale(0, 10);
    bar.ScaleData(wild, false);
    EXPECT_EQ(Points(bar), "(20,0)<-(0,0) (0,5)<-(0,5) ");
}

TEST(GraphPlottingContour, LevelCountIsAlwaysOdd) {
    GraphPlotting::ContourPlot plot;
    EXPECT_EQ(plot.NumberOfContourLevel(), 5);
    const int cases[][2] = {{10, 11}, {5, 5}, {0, 1}, {-4, 1}, {1 << 30, 1025}};
    for (const auto& c : cases) {
        plot.SetNumberOfContourLevel(c[0]);
        EXPECT_EQ(plot.NumberOfContourLevel(), c[1]) << c[0];
    }
}

TEST(GraphPlottingContour, LevelsCrowdTowardsTheExtremes) {
    const float grid[] = {0, 1, 0.5f, 0.25f};
    GraphPlotting::ContourPlot plot;
    plot.SetNumberOfContourLevel(3);
    plot.SetData(2, 2, R(0, 0, 10, 10), grid);
    EXPECT_DOUBLE_EQ(plot.Level(0), 0.25);
    EXPECT_DOUBLE_EQ(plot.Level(1), 0.5);
    EXPECT_DOUBLE_EQ(plot.Level(2), 0.75);

    plot.SetNumberOfContourLevel(5);  // data set: levels follow at once
    const double expected[] = {0.125, 0.25, 0.5, 0.75, 0.875};
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(plot.Level(k), expected[k]) << k;

    // A flat grid gets ascending levels around its value and no lines.
    const float flat[] = {2, 2, 2, 2};
    plot.SetData(2, 2, R(0, 0, 10, 10), flat);
    EXPECT_DOUBLE_EQ(plot.Level(2), 2);
    for (int k = 1; k < 5; ++k)
        EXPECT_LT(plot.Level(k - 1), plot.Level(k));
    RecordingCanvas canvas;
    plot.Draw(&canvas);
    EXPECT_EQ(canvas.Count(), 0u);
}

// A 3 x 3 grid with a peak of 8 in the middle; 3 levels 2, 4, 6. Every cell
// has three corners at 0, so each level cuts the two triangles next to the
// peak: two segments per cell and level. The lines are in grid coordinates
// (the target rectangle is ignored), truncated to integers.
TEST(GraphPlottingContour, GoldenPeak) {
    const float grid[] = {0, 0, 0, 0, 8, 0, 0, 0, 0};
    GraphPlotting::ContourPlot plot;
    plot.SetNumberOfContourLevel(3);
    plot.SetData(3, 3, R(100, 100, 200, 200), grid);
    RecordingCanvas canvas;
    plot.Draw(&canvas);
    const std::vector<std::string> calls = canvas.Calls();
    EXPECT_EQ(calls.size(), 24u);
    // Worked by hand for cell (0, 0): level 2 has the centre on the level
    // (vertex-to-side cases), from (0.5, 0.5) to (1, 0.25) and to (0.25, 1);
    // level 4 runs from (0.67, 0.67) to (1, 0.5) and from (0.5, 1) back to
    // (0.67, 0.67). Rows run from the last one down, so cell (0, 1) is first.
    EXPECT_EQ(canvas.Log(),
              "DrawLine 0 1 0 1\nDrawLine 0 1 1 1\n"  // cell (0, 1), level 2
              "DrawLine 0 1 0 1\nDrawLine 1 1 0 1\n"  // level 4
              "DrawLine 0 1 0 1\nDrawLine 1 1 0 1\n"  // level 6
              "DrawLine 1 1 1 1\nDrawLine 1 1 1 1\n"  // cell (1, 1)
              "DrawLine 1 1 1 1\nDrawLine 1 1 1 1\n"
              "DrawLine 1 1 1 1\nDrawLine 1 1 1 1\n"
              "DrawLine 0 0 1 0\nDrawLine 0 0 0 1\n"  // cell (0, 0)
              "DrawLine 0 0 1 0\nDrawLine 0 1 0 0\n"
              "DrawLine 0 0 1 0\nDrawLine 0 1 0 0\n"
              "DrawLine 1 0 1 1\nDrawLine 1 0 1 0\n"  // cell (1, 0)
              "DrawLine 1 0 1 1\nDrawLine 1 0 1 0\n"
              "DrawLine 1 0 1 1\nDrawLine 1 0 1 0\n");
}

// A ramp along x from 0 to 40 over 5 columns: levels 5, 10, 20, 30, 35 give
// vertical lines at x = 0.5, 1, 2, 3, 3.5. A level inside a cell cuts two of
// its triangles; a level on a column is that column's edge, drawn once by
// each cell beside it (as CONREC does).
TEST(GraphPlottingContour, GoldenRamp) {
    const float grid[] = {0, 10, 20, 30, 40, 0, 10, 20, 30, 40};
    GraphPlotting::ContourPlot plot;
    plot.SetData(5, 2, R(0, 0, 5, 2), grid);
    RecordingCanvas canvas;
    plot.Draw(&canvas);
    std::string xs;
    for (const std::string& call : canvas.Calls()) {
        int x1, y1, x2, y2;
        ASSERT_EQ(std::sscanf(call.c_str(), "DrawLine %d %d %d %d", &x1, &y1, &x2, &y2), 4) << call;
        EXPECT_EQ(x1, x2) << call;
        xs += std::to_string(x1);
    }
    EXPECT_EQ(xs, "0011223333");
}

TEST(GraphPlottingContour, SkipsCellsOutsideTheLevelsAndNonFiniteCorners) {
    // Left cell all below the lowest level (1.25 of 0..10): nothing from it.
    const float grid[] = {0, 1, 10, 0, 1, 10};
    GraphPlotting::ContourPlot low;
    low.SetNumberOfContourLevel(1);  // only the middle level 5
    low.SetData(3, 2, R(0, 0, 3, 2), grid);
    RecordingCanvas canvas;
    low.Draw(&canvas);
    for (const std::string& call : canvas.Calls())
        EXPECT_EQ(call.rfind("DrawLine 1 ", 0), 0u) << call;  // right cell only
    EXPECT_GT(canvas.Count(), 0u);

    const float holes[] = {0, 1, 10, float(kNaN), 1, 10};
    GraphPlotting::ContourPlot withNaN;
    withNaN.SetNumberOfContourLevel(1);
    withNaN.SetData(3, 2, R(0, 0, 3, 2), holes);
    RecordingCanvas other;
    withNaN.Draw(&other);
    EXPECT_EQ(other.Log(), canvas.Log());

    GraphPlotting::ContourPlot none;
    none.Draw(&other);
    none.SetData(0, 4, R(0, 0, 1, 1), grid);
    none.Draw(&other);
    none.SetData(3, 2, R(0, 0, 1, 1), nullptr);
    none.Draw(&other);
    EXPECT_EQ(other.Log(), canvas.Log());
}

}  // namespace
