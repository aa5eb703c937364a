/*
 * Draws a histogram as a stack of bar-chart bands on an image, one band per channel, all through
 * one canvas and the caller's plot, which is reused for each band in turn.
 */
#include "HistogramBands.h"

#include <algorithm>

#include "Adt.h"
#include "CanvasOnImage.h"
#include "GraphPlotting.h"
#include "Image.h"
#include "MetaData.h"

namespace ProcessorShared {

namespace {

constexpr unsigned kBins = 256;

// True when all 256 bins equal the first one; such a channel gives the plot no range, so it is
// drawn empty.
bool AllEqual(const int* bins) { return std::all_of(bins, bins + kBins, [&](int v) { return v == bins[0]; }); }

}  // namespace

void DrawHistogramBands(Zel::Image& target, Zel::HistogramData& histogram, GraphPlotting::SimpleBar& plot,
                        BandRows rows) {
    Zel::CanvasOnImage canvas(&target);
    const int width = static_cast<int>(target.Width());
    const int height = static_cast<int>(target.Height());
    const unsigned channels = histogram.NumberOfChannels();
    const unsigned bands = std::max(channels, 1u);
    // With no channels, one band still takes the whole height. E.g. height 100 and 3 channels give
    // band 33 and tops 0, 33 and 66, and row 99 is not drawn.
    const int band = height / static_cast<int>(bands);
    for (unsigned i = 0; i < bands; ++i) {
        const int top = static_cast<int>(i) * band;
        // The one-row upward shift is what keeps kWithinBand bars and dots inside rows top to top
        // + band - 1.
        const Adt::Rectangle<int> area = rows == BandRows::kWithinBand
                                             ? Adt::Rectangle<int>(0, top - 1, width, top + band - 1)
                                             : Adt::Rectangle<int>(0, top, width, top + band);
        const int* bins = channels ? histogram.Counts(i) : nullptr;
        if (!bins || AllEqual(bins)) {
            plot.SetData(0, area, static_cast<const int*>(nullptr));  // no data: the background only
        } else {
            plot.SetData(kBins, area, bins);
            // The pen colour is set only for bands with data.
            plot.m_PenColor = histogram.Color(i);
        }
        plot.Draw(&canvas);
    }
}

}  // namespace ProcessorShared
