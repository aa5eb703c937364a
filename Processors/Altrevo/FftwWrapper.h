// The transform buffer and the cached plans of the Fourier processors, over
// FFTW 3 in single precision.
//
// Promises: a Vector holds width x height complex values (real, imaginary)
// in row-major order, the layout of a complex image's reals. Plans are made
// for (height, width), so every shape gets the true two-dimensional
// transform, and run in place on whichever buffer of that size is handed in.
// The library keeps the plans of each size it meets (up to
// kMaxMeasuredSizes; later sizes get estimated plans of their transformer's
// own): on the first frame of a size, estimated plans for both directions
// (FFTW_ESTIMATE: about a millisecond to make, slower to run); meanwhile its
// planning thread measures a plan for each direction in use (FFTW_MEASURE, on
// a scratch block of its own, never on a caller's data, once the processors
// have stopped meeting new sizes for a moment), and the frames after that
// run the measured plan. Each size and direction is measured once per
// process.
//
// Ownership: a Vector owns its FFTW block; the plans belong to the library
// until it is unloaded (a transformer past the cap owns its own).
//
// Threads: a Vector and a transformer are used by one thread at a time; any
// number of them may run plans at once, shared ones included. FFTW's planner
// is not thread-safe: making and destroying plans go through one
// process-wide lock, on processor threads, the planning thread and in
// destructors alike, so the first frame of a new size waits when another
// size is being measured at that moment. Running a plan needs no lock.
#pragma once

#include <fftw3.h>

namespace fftw {

class Vector {
public:
    Vector() = default;
    virtual ~Vector();
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    // Keeps the block when the size is the same; false (and empty) when the
    // block cannot be had.
    bool Allocate(int width, int height);

    // Divides the real parts by their range and the imaginary parts by
    // theirs; a range of 0 divides by 1.
    void Normalize() { NormalizeInto(reinterpret_cast<float*>(m_pData)); }
    // The same, written to out (Size() pairs of floats) in one pass.
    void NormalizeInto(float* out) const;

    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    int Size() const { return m_iSize; }
    fftwf_complex* Data() { return m_pData; }
    // Value i, remembered as the cursor.
    fftwf_complex& At(int i) {
        m_iCursor = i;
        m_pCursor = m_pData + i;
        return *m_pCursor;
    }

private:
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iSize = 0;
    fftwf_complex* m_pCursor = nullptr;
    int m_iCursor = 0;
    fftwf_complex* m_pData = nullptr;
};

class InplaceTransformer {
public:
    InplaceTransformer() = default;
    virtual ~InplaceTransformer();
    InplaceTransformer(const InplaceTransformer&) = delete;
    InplaceTransformer& operator=(const InplaceTransformer&) = delete;

    // Transforms buffer in place (sign -1 forward, +1 inverse, unscaled).
    // False when no plan can be had; the buffer is then untouched.
    bool Transform(Vector& buffer, int sign);
    bool HasPlan() const { return m_bSetUp; }
    // How often a plan was set up for a new size or direction.
    int PlansMade() const { return m_iPlansMade; }
    // Whether the last Transform ran the measured plan.
    bool LastRanMeasured() const { return m_bLastMeasured; }

private:
    void DestroyPlan();

    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iSign = 0;
    int m_iAlignment = 0;
    bool m_bSetUp = false;
    fftwf_plan m_Measured = nullptr;   // the library's
    fftwf_plan m_Estimated = nullptr;  // the library's, or m_Plan
    fftwf_plan m_Plan = nullptr;       // its own, past the library's cap
    int m_iPlansMade = 0;
    bool m_bLastMeasured = false;
};

// The most sizes whose plans the library keeps (and measures).
constexpr int kMaxMeasuredSizes = 16;

// Whether the measured plan for in-place transforms of width x height values
// with sign is ready (for buffers from fftwf_malloc).
bool MeasuredPlanReady(int width, int height, int sign);
// Ends the planning thread, waiting for a measurement under way; sizes not
// yet measured are asked for again by their next frame. The plans stay. The
// library calls it when it stops.
void StopPlanning();

}  // namespace fftw
