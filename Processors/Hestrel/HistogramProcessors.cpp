/*
 * Implements the three histogram processors. Levels is the shared measuring step: it turns a
 * grey-scale image's channel-0 histogram into its occupied range lo..hi, a pixel count and a
 * scale, and regroups the counts into 256 bins through BinOf. HistogramGenerator attaches the
 * histogram to any passing image and returns a freshly drawn bar-chart image.
 * HistogramEqualization pops one grey image, rewrites its bytes through a cumulative-count table
 * and pushes the same image on. HistogramMaper pops two grey images, matches their cumulative bins
 * by rank, pushes a new real image and deletes both inputs; its member arrays are scratch that
 * each Map call fully rewrites.
 */
#include "HistogramProcessors.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "HistogramBands.h"
#include "MetaData.h"
#include "NamedPorts.h"
#include "Port.h"

namespace HistogramOperationProcessor {

namespace {

// The bytes of a grey-scale image and how many of them are pixels.
unsigned char* PixelsOf(Zel::GrayScaleImage& image, std::size_t& n) {
    // Taking the smaller of the two sizes means a pixel store shorter than the image's linear size
    // is never read or written past its end.
    n = std::min<std::size_t>(image.LinearSize(), image.PixelContainer().ByteCount());
    return image.PixelContainer().Bytes();
}

}  // namespace

// ---------------------------------------------------------------- Levels

void Levels::Measure(Zel::GrayScaleImage& image) {
    // Only channel 0 is used. values is cleared first, so a histogram with no channels leaves
    // every count 0, which the loop below turns into lo = hi = 0, pixels = 0.
    Zel::HistogramData histogram;
    image.ComputeHistogram(histogram);
    std::fill(values, values + 256, 0);
    pixels = 0;
    if (histogram.NumberOfChannels() > 0) std::copy(histogram.Counts(0), histogram.Counts(0) + 256, values);
    lo = hi = -1;
    // Finds the first and last non-zero level and sums the counts, so pixels is exactly what the
    // histogram counted.
    for (int v = 0; v < 256; ++v) {
        if (values[v] == 0) continue;
        if (lo < 0) lo = v;
        hi = v;
        pixels += values[v];
    }
    if (lo < 0) lo = hi = 0;
    // The scale stretches lo..hi onto 0..255. For lo 10 and hi 20 it is 25.5, so level 20 bins to
    // 255. A flat image gets 0, which sends every level to bin 0.
    scale = hi > lo ? 255.0f / static_cast<float>(hi - lo) : 0.0f;
}

void Levels::Bin(std::int32_t histogram[256]) const {
    std::fill(histogram, histogram + 256, 0);
    // Levels outside lo..hi have zero count, so skipping them loses nothing. The min keeps each
    // bin index within the array.
    for (int v = lo; v <= hi; ++v) histogram[std::min(BinOf(v), 255)] += values[v];
}

// ---------------------------------------------------------------- HistogramGenerator

HistogramGenerator::HistogramGenerator() {
    Name() = "HistogramGenerator";
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("HistogramImage");
    Description() = "Compute Histogram of passing thru image then attach Zel::HistogramData with the image";
    VisualRepresentation().Setup(this, false);
}

Zel::Image* HistogramGenerator::ProcessImage(Zel::Image* image) {
    auto* histogram = new Zel::HistogramData;
    image->ComputeHistogram(*histogram);
    image->MetaDataContainer().Put(histogram);
    std::unique_ptr<Zel::RgbColorImage> plot(new Zel::RgbColorImage);
    // On failure the unique_ptr frees the plot, while the histogram stays attached to the passing
    // image.
    if (!plot->Allocate(kWidth, kHeight)) return nullptr;
    ProcessorShared::DrawHistogramBands(*plot, *histogram, m_Plot);
    return plot.release();
}

// ---------------------------------------------------------------- HistogramEqualization

HistogramEqualization::HistogramEqualization() {
    Name() = "HistogramEqualization";
    ProcessorShared::CreateNamedPorts(*this, {"GrayScale"}, {">>"});
    // ProcessCode's static_cast depends on this filter; the tests show that an RGB image is
    // dropped with a "wrong image type" trace.
    InputPortNumber(0)->SetFilter(&typeid(Zel::GrayScaleImage));
}

bool HistogramEqualization::ProcessCode() {
    auto* image = static_cast<Zel::GrayScaleImage*>(InputPortNumber(0)->Pop());
    Equalize(*image);
    // The equalised image is the popped one itself, passed on without a copy.
    OutputPortNumber(0)->Push(image);
    return true;
}

// Maps each level to lo + range * (pixels up to its bin) / pixels. Worked case for pixels 10 and
// 20: bins 0 and 255 each count 1, so the table holds 10 * 1/2 + 10 = 15 and 10 * 2/2 + 10 = 20.
// The last bin always reaches hi.
void HistogramEqualization::Equalize(Zel::GrayScaleImage& image) {
    Levels levels;
    levels.Measure(image);
    // Flat (or empty): every pixel would map onto lo, which it already is.
    if (levels.hi == levels.lo) return;
    std::int32_t bins[256];
    levels.Bin(bins);
    // Counted in integers: float bins stop growing at 2^24.
    std::int64_t cumulative = 0;
    const double range = levels.hi - levels.lo;
    const double n = static_cast<double>(levels.pixels);
    for (int b = 0; b < 256; ++b) {
        cumulative += bins[b];
        m_Table[b] = static_cast<float>(range * static_cast<double>(cumulative) / n + levels.lo);
    }
    unsigned char map[256];
    // Levels outside lo..hi keep their value. No pixel holds them anyway.
    for (int v = 0; v < 256; ++v) map[v] = static_cast<unsigned char>(v);
    for (int v = levels.lo; v <= levels.hi; ++v)
        map[v] = static_cast<unsigned char>(static_cast<int>(m_Table[std::min(levels.BinOf(v), 255)]));
    std::size_t count = 0;
    unsigned char* pixels = PixelsOf(image, count);
    for (std::size_t i = 0; i < count; ++i) pixels[i] = map[pixels[i]];
}

// ---------------------------------------------------------------- HistogramMaper

HistogramMaper::HistogramMaper() {
    Name() = "HistogramMaper";
    ProcessorShared::CreateNamedPorts(*this, {"GrayScale0", "GrayScale1(map)"}, {"float"});
    InputPortNumber(0)->SetFilter(&typeid(Zel::GrayScaleImage));
    InputPortNumber(1)->SetFilter(&typeid(Zel::GrayScaleImage));
}

bool HistogramMaper::ProcessCode() {
    auto* reference = static_cast<Zel::GrayScaleImage*>(InputPortNumber(0)->Pop());
    auto* image = static_cast<Zel::GrayScaleImage*>(InputPortNumber(1)->Pop());
    Zel::RealImage* result = Map(*reference, *image);
    OutputPortNumber(0)->Push(result);
    DeleteImage(reference);
    // The inputs can be deleted because the result is a separate image.
    DeleteImage(image);
    return true;
}

// Port 0 gives the reference and port 1 the image to map. The result has the size of the second
// image.
Zel::RealImage* HistogramMaper::Map(Zel::GrayScaleImage& reference, Zel::GrayScaleImage& image) {
    Levels levels[2];
    levels[0].Measure(reference);
    levels[1].Measure(image);
    for (int k = 0; k < 2; ++k) {
        levels[k].Bin(m_Histogram[k]);
        std::int32_t sum = 0;
        for (int b = 0; b < 256; ++b) m_Cumulative[k][b] = sum += m_Histogram[k][b];
    }
    // c0[j] / N0 < c1[i] / N1, cross-multiplied.
    const std::int64_t n0 = levels[0].pixels, n1 = levels[1].pixels;
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        while (j <= 255 && m_Cumulative[0][j] * n1 < m_Cumulative[1][i] * n0) ++j;
        m_Map[i] = j;
    }
    std::unique_ptr<Zel::RealImage> result(new Zel::RealImage);
    // Every pixel is mapped below.
    if (!result->AllocateForOverwrite(image.Width(), image.Height(), false)) return nullptr;
    const Levels& ref = levels[0];
    float value[256] = {};
    for (int v = levels[1].lo; v <= levels[1].hi; ++v)
        value[v] = ref.scale > 0
                       ? static_cast<float>(m_Map[std::min(levels[1].BinOf(v), 255)]) / ref.scale + static_cast<float>(ref.lo)
                       : static_cast<float>(ref.lo);
    std::size_t count = 0;
    const unsigned char* pixels = PixelsOf(image, count);
    float* out = result->PixelContainer().Reals();
    const std::size_t total = result->PixelContainer().RealCount();
    // Clamped so the loop writes neither past the real store nor past the readable bytes.
    count = std::min<std::size_t>(count, total);
    for (std::size_t i = 0; i < count; ++i) out[i] = value[pixels[i]];
    std::fill(out + count, out + total, 0.0f);  // pixels the input's storage lacks
    return result.release();
}

}  // namespace HistogramOperationProcessor
