// Altrevo's Hough transform and Haar wavelet processors.
//
// Promises: HoughTransform turns a binary image into a gray accumulator of
// line votes, one column per signed distance from the centre and one row per
// whole degree, and writes "theta %d" with the angle of the strongest line
// on its overlay; any other input gives a 5 x 5 gray image and a trace. The
// wavelet processors transform a real image in place, every row and then
// every column, forward or backward; other kinds are discarded by the typed
// pop.
//
// Threads: the work runs on the processor's thread; the trigonometry table
// is shared read-only.
#pragma once

#include "MathLibrary.h"
#include "ProcessorFamilies.h"

namespace ImageTransformProcessor {

class HoughTransform : public Zel::OutOfPlaceProcessor {
public:
    HoughTransform();
    Zel::Processor* New() override { return new HoughTransform; }
    Zel::Image* ProcessImage(Zel::Image* image) override;
};

class HaarWavelet : public Zel::Processor {
public:
    bool ProcessCode() override;

protected:
    HaarWavelet(const char* name, MathLibrary::TransformDirection direction);

private:
    MathLibrary::TransformDirection m_Direction;
    MathLibrary::HaarWaveletTransform m_Transform;
};

class HaarWeveletForward : public HaarWavelet {
public:
    HaarWeveletForward() : HaarWavelet("HaarWeveletForward", MathLibrary::eForward) {}
    Zel::Processor* New() override { return new HaarWeveletForward; }
};

class HaarWeveletBackward : public HaarWavelet {
public:
    HaarWeveletBackward() : HaarWavelet("HaarWeveletBackward", MathLibrary::eBackward) {}
    Zel::Processor* New() override { return new HaarWeveletBackward; }
};

}  // namespace ImageTransformProcessor
