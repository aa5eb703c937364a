// The transform buffer and the cached plan of the Fourier processors, over
// FFTW 3 in single precision.
//
// Promises: a Vector holds width x height complex values (real, imaginary)
// in row-major order, the layout of a complex image's reals. A transformer
// keeps one in-place plan and remakes it only when the buffer, its size or
// the direction changes; plans are made for (height, width), so every shape
// gets the true two-dimensional transform.
//
// Ownership: a Vector owns its FFTW block; a transformer owns its plan, not
// the buffer it was made for.
//
// Threads: a Vector and a transformer are used by one thread at a time.
// FFTW's planner is not thread-safe: making and destroying plans go through
// one process-wide lock, on processor threads and in destructors alike;
// executing a plan does not need it.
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
    // False when no plan can be made; the buffer is then untouched.
    bool Transform(Vector& buffer, int sign);
    bool HasPlan() const { return m_Plan != nullptr; }
    int PlansMade() const { return m_iPlansMade; }

private:
    void DestroyPlan();

    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iSign = 0;
    fftwf_plan m_Plan = nullptr;
    fftwf_complex* m_pBuffer = nullptr;
    int m_iPlansMade = 0;
};

}  // namespace fftw
