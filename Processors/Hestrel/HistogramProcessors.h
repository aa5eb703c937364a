// Hestrel's histogram processors.
// - HistogramGenerator attaches the histogram of every passing image to it
//   and sends a 300 x 200 bar-chart picture of it on "HistogramImage".
// - HistogramEqualization spreads the occupied range lo..hi of a grey-scale
//   image evenly by rank, in place; a flat or empty image passes unchanged.
// - HistogramMaper maps "GrayScale1(map)" onto the histogram of
//   "GrayScale0" and sends the mapped levels as a real image on "float".
//   Counts are compared relative to each image's size, so images of
//   different sizes match as well as equal ones; a flat or empty reference
//   gives its one level (0 when empty) everywhere.
// Levels are binned as trunc((v - lo) * s), s = 255 / (hi - lo) in single
// precision (0 for a flat image).
//
// Ownership: what is popped is pushed on or deleted within the step.
// Threads: the processor's own thread; nothing is shared.
#pragma once

#include <cstdint>

#include "GraphPlotting.h"
#include "Image.h"
#include "ProcessorFamilies.h"

namespace HistogramOperationProcessor {

// The level binning of one grey-scale image: its smallest and largest value,
// the scale, its pixel count and the count of every value.
struct Levels {
    int lo = 0;
    int hi = 0;
    float scale = 0;
    std::int64_t pixels = 0;
    int values[256] = {};

    // An empty image is flat at 0.
    void Measure(Zel::GrayScaleImage& image);
    int BinOf(int value) const { return static_cast<int>(static_cast<float>(value - lo) * scale); }
    // The count of every bin.
    void Bin(std::int32_t histogram[256]) const;
};

class HistogramGenerator : public Zel::OutOfPlaceProcessor {
public:
    static constexpr unsigned kWidth = 300;
    static constexpr unsigned kHeight = 200;

    HistogramGenerator();
    Zel::Processor* New() override { return new HistogramGenerator; }
    Zel::Image* ProcessImage(Zel::Image* image) override;

private:
    GraphPlotting::SimpleBar m_Plot;
};

class HistogramEqualization : public Zel::Processor {
public:
    HistogramEqualization();
    Zel::Processor* New() override { return new HistogramEqualization; }
    bool ProcessCode() override;
    // Equalises the image's bytes in place.
    void Equalize(Zel::GrayScaleImage& image);

private:
    float m_Table[256] = {};
};

class HistogramMaper : public Zel::Processor {
public:
    HistogramMaper();
    Zel::Processor* New() override { return new HistogramMaper; }
    bool ProcessCode() override;
    // A new real image of image's size: image mapped onto reference.
    Zel::RealImage* Map(Zel::GrayScaleImage& reference, Zel::GrayScaleImage& image);

private:
    std::int32_t m_Histogram[2][256] = {};
    std::int32_t m_Cumulative[2][256] = {};
    std::int32_t m_Map[256] = {};
};

}  // namespace HistogramOperationProcessor
