// The bar-chart picture of a histogram, shared by every processor library
// that plots the histogram it attaches to an image.
//
// Promises: the picture covers the whole target, (0, 0) to (width, height).
// One channel is one chart over all of it; n >= 2 channels are n bands of
// height / n rows (integer division) from the top, channel i in band i, each
// in its channel's colour; rows below the last band keep what they held. A
// histogram without channels (a kind without a histogram of its own), or a
// channel whose bins are all equal (no range to scale), draws the plot's
// background only. Bars are drawn through a Zel::CanvasOnImage, so a target
// with fewer than three channels is only marked on its overlay.
//
// Where the bars stand (the plot puts a bar's foot on its rectangle's bottom
// edge and stops it one row short of its top, and an empty bin is a dot at
// the foot):
// - BandRows::kFootOnNextBand: band i is the rectangle from row i * band to
//   row (i + 1) * band; a full bar fills rows i * band + 1 to (i + 1) * band,
//   the first row of the next band, and empty bins of a band that ends at
//   the picture's bottom leave no dot;
// - BandRows::kWithinBand: a full bar fills exactly rows i * band to
//   (i + 1) * band - 1, feet and dots included, so no band draws into
//   another or into the rows past the last band.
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

enum class BandRows { kFootOnNextBand, kWithinBand };

void DrawHistogramBands(Zel::Image& target, Zel::HistogramData& histogram, GraphPlotting::SimpleBar& plot,
                        BandRows rows = BandRows::kFootOnNextBand);

}  // namespace ProcessorShared
