#include "HistogramBands.h"

#include "Adt.h"
#include "CanvasOnImage.h"
#include "GraphPlotting.h"
#include "Image.h"
#include "MetaData.h"

namespace ProcessorShared {

void DrawHistogramBands(Zel::Image& target, Zel::HistogramData& histogram, GraphPlotting::SimpleBar& plot) {
    const unsigned channels = histogram.NumberOfChannels();
    if (channels == 0) return;  // a kind without a histogram of its own: nothing to read
    Zel::CanvasOnImage canvas(&target);
    const int width = static_cast<int>(target.Width());
    const int height = static_cast<int>(target.Height());
    const int band = channels < 2 ? height : height / static_cast<int>(channels);
    const unsigned drawn = channels < 2 ? 1 : channels;
    for (unsigned i = 0; i < drawn; ++i) {
        const int top = static_cast<int>(i) * band;
        const Adt::Rectangle<int> area(0, top, width, top + band);
        plot.SetData(256, area, histogram.Counts(i));
        plot.m_PenColor = histogram.Color(i);
        plot.Draw(&canvas);
    }
}

}  // namespace ProcessorShared
