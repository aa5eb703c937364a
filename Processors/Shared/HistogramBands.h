// The bar-chart picture of a histogram, shared by every processor library
// that plots the histogram it attaches to an image.
//
// Promises: the picture covers the whole target, (0, 0) to (width, height).
// One channel is one chart over all of it; n >= 2 channels are n bands of
// height / n rows (integer division) from the top, channel i in band i, each
// in its channel's colour; rows below the last band keep what they held. A
// histogram without channels draws nothing (the target keeps its
// background). Bars are drawn through a Zel::CanvasOnImage, so a target with
// fewer than three channels is only marked on its overlay.
//
// Ownership: nothing is kept; the plot is the caller's and holds the last
// channel's data afterwards.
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
