// One contour plot of a 640 x 480 grid per iteration, as a display frame
// draws one, onto a recording canvas; beside it OpenCV tracing the outlines
// of the same five levels on the same grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GraphPlotting.h"
#include "RecordingCanvas.h"

namespace {

// Grid size in cells; the grid is row-major, cell (i, j) at j * kWidth + i.
constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 480;

// Two smooth hills and a ripple: contours of every shape and length.
std::vector<float> Terrain() {
    std::vector<float> grid(kWidth * kHeight);
    for (unsigned j = 0; j < kHeight; ++j)
        for (unsigned i = 0; i < kWidth; ++i) {
            // Coordinates are scaled to 0..1 across the grid.
            const double x = double(i) / kWidth, y = double(j) / kHeight;
            // Hill a has height 1 at (0.3, 0.4) and falls off faster than hill b, which has height
            // 0.8 at (0.7, 0.6). The ripple adds at most 0.05, so values stay near -0.05..1.05.
            const double a = std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.4) * (y - 0.4)) * 20);
            const double b = std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.6) * (y - 0.6)) * 12);
            grid[j * kWidth + i] = float(a + 0.8 * b + 0.05 * std::sin(x * 40) * std::cos(y * 30));
        }
    return grid;
}

void BM_ContourPlot640x480(benchmark::State& state) {
    // The grid is built once, outside the timing.
    const std::vector<float> grid = Terrain();
    GraphPlotting::ContourPlot plot;
    const Adt::Rectangle<int> rect(0, 0, int(kWidth), int(kHeight));
    std::size_t segments = 0;
    for (auto _ : state) {
        // A new canvas each iteration, so Count holds the segments of one plot only.
        ZelTest::RecordingCanvas canvas;
        // The data is set every iteration, so each timed plot includes its setup, as each frame
        // would.
        plot.SetData(kWidth, kHeight, rect, grid.data());
        plot.Draw(&canvas);
        segments = canvas.Count();
        benchmark::DoNotOptimize(segments);
    }
    // Reports the segment count of the last plot.
    state.counters["segments"] = double(segments);
}
BENCHMARK(BM_ContourPlot640x480)->Unit(benchmark::kMillisecond);

void BM_OpenCvLevelOutlines640x480(benchmark::State& state) {
    std::vector<float> grid = Terrain();
    // This Mat wraps the vector's storage without copying, which is why grid is not const.
    const cv::Mat values(int(kHeight), int(kWidth), CV_32F, grid.data());
    double lo = 0, hi = 0;
    cv::minMaxLoc(values, &lo, &hi);
    const double range = hi - lo;
    // Five levels at 1/8, 1/4, 1/2, 3/4 and 7/8 of the grid's value range.
    const double levels[] = {lo + range / 8, lo + range / 4, (lo + hi) / 2, hi - range / 4, hi - range / 8};
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (double level : levels) {
            cv::Mat mask;
            // Cells above the level become 255 and the rest 0, still as floats. The 8-bit
            // conversion follows because findContours takes a single 8-bit channel.
            cv::threshold(values, mask, level, 255, cv::THRESH_BINARY);
            mask.convertTo(mask, CV_8U);
            std::vector<std::vector<cv::Point> > contours;
            // Lists every outline without a hierarchy and keeps every boundary point, so points
            // counts outline pixels.
            cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
            for (const auto& c : contours)
                points += c.size();
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_OpenCvLevelOutlines640x480)->Unit(benchmark::kMillisecond);

}  // namespace
