// Galmond: whole-image numeric operators. The magnitude of a two-image
// vector field, the summed-area image, a 5-tap smoothing, normalisation by
// the image's norm and five reducers of each pixel's 3 x 3 neighbourhood.
//
// Promises: one image (or pair) per cycle; what is popped and not passed on
// is dropped through DeleteImage. VectorsMagnitude always emits an image
// (all 0, with a trace, when its inputs do not fit); Integral and Normalize
// pass multi-channel images on unchanged with a trace; GaussianSmooth's
// typed pop discards other kinds. The reducers' typed loops give what
// ProcessNeightbor gives for each pixel's nine values; Medien3x3 is the
// true median. Nothing is configurable or saved.
//
// Ownership: results are new images handed to the output ports; Integral's
// view of its current images lives only during its cycle.
//
// Threads: ProcessCode and ProcessImage run on the processor's thread;
// construction on the editing thread.
#pragma once

#include "Image.h"
#include "ProcessorFamilies.h"
#include "VectorKernels.h"

namespace VectorOperatorProcessor {

class VectorsMagnitude : public Zel::Processor {
public:
    VectorsMagnitude();
    Zel::Processor* New() override { return new VectorsMagnitude; }
    bool ProcessCode() override;
};

class Integral : public Zel::Processor {
public:
    Integral();
    Zel::Processor* New() override { return new Integral; }
    bool ProcessCode() override;

    // The current result at (x, y); 0 left of or above the image.
    float I(int x, int y) const;
    // Channel 0 of the current input at (x, y).
    float F(int x, int y);

private:
    Zel::Image* m_pInput = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    float* m_pResultPixels = nullptr;
    Zel::RealImage* m_pResult = nullptr;
};

class GaussianSmooth : public Zel::Processor {
public:
    GaussianSmooth();
    Zel::Processor* New() override { return new GaussianSmooth; }
    bool ProcessCode() override;
};

class Normalize : public Zel::Processor {
public:
    Normalize();
    Zel::Processor* New() override { return new Normalize; }
    bool ProcessCode() override;
};

// The five reducers: one input, one output "real", neighbour size 3.
class Reducer3x3 : public Zel::InPlaceNeighborhoodProcessor {
public:
    // Typed loops over the pixel buffers; other pixel kinds go through the
    // base's per-pixel path.
    void ProcessImage(Zel::Image& in, Zel::RealImage& out) override;

protected:
    Reducer3x3(const char* name, Reduction reduction);

private:
    Reduction m_Reduction;
};

class Mean3x3 : public Reducer3x3 {
public:
    Mean3x3();
    Zel::Processor* New() override { return new Mean3x3; }
    float ProcessNeightbor(Zel::NeighborVector& neighbors) override;
};

class Medien3x3 : public Reducer3x3 {
public:
    Medien3x3();
    Zel::Processor* New() override { return new Medien3x3; }
    float ProcessNeightbor(Zel::NeighborVector& neighbors) override;
};

class Sum3x3 : public Reducer3x3 {
public:
    Sum3x3();
    Zel::Processor* New() override { return new Sum3x3; }
    float ProcessNeightbor(Zel::NeighborVector& neighbors) override;
};

class Max3x3 : public Reducer3x3 {
public:
    Max3x3();
    Zel::Processor* New() override { return new Max3x3; }
    float ProcessNeightbor(Zel::NeighborVector& neighbors) override;
};

class Min3x3 : public Reducer3x3 {
public:
    Min3x3();
    Zel::Processor* New() override { return new Min3x3; }
    float ProcessNeightbor(Zel::NeighborVector& neighbors) override;
};

}  // namespace VectorOperatorProcessor
