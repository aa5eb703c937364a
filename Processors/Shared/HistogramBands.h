// The bar-chart picture of a histogram, shared by every processor library
// that plots the histogram it attaches to an image.
//
// Promises: the picture covers the whole target, (0, 0) to (width, height).
// One channel is one chart over all rows; n >= 2 channels are n bands of
// height / n rows (integer division) from the top, channel i in band i, in
// its channel's colour; rows below the last band are left as they were. Each
// band's bars rise from its own last row, so no band draws into the next. A
// histogram without channels (a kind without a histogram of its own), or a
// channel whose bins are all equal (no range to scale), draws the plot's
// background only. Bars are drawn through a Zel::CanvasOnImage, so a target
// with fewer than three channels is only marked on its overlay.
//
// Ownership: nothing is kept; the plot is the caller's and holds the last
// band's data afterwards.
// Threads: the thread that holds the target, the histogram and the plot.
#pragma once

namespace GraphPlotting {
class SimpleBar;
}

namespace Zel {
class Image;
class HistogramData;
}  // namespace Zel

namespace ProcessorShared {

void DrawHistogramBands(Zel::Image& target, Zel::HistogramData& histogram, GraphPlotting::SimpleBar& plot);

}  // namespace ProcessorShared
