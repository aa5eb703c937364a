/*
 * Computes element-wise absolute differences of two frames and runs three stream processors that
 * keep state between frames. DiffInto checks that the three images agree in dynamic type, size,
 * channels and pixel type, then picks a loop for the pixel type: the shared byte loop, a
 * saturating integer loop, a float loop, or the pixel cursor for user-defined storage. Diff
 * allocates a result of a's kind and fills it through DiffInto. DifferentBuffer keeps a clone of
 * the last frame to diff the next one against. AverageBuffer and MemoryBuffer share RunningSums,
 * whose Fit must succeed before each AddAndAverage and whose count decides when MemoryBuffer stops
 * learning.
 */
#include "FrameBuffers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "ByteLoops.h"
#include "Debug.h"
#include "MathLibrary.h"
#include "Port.h"

namespace FrameBufferProcessor {

namespace {

// Compares dynamic types with typeid, so images of two different derived classes fail even when
// their size and pixel type are equal.
bool SameKindAndSize(Zel::Image& a, Zel::Image& b) {
    return typeid(a) == typeid(b) && a.Width() == b.Width() && a.Height() == b.Height() &&
           a.ChannelPerPixel() == b.ChannelPerPixel() && a.PixelType() == b.PixelType();
}

// Also requires the byte buffer to hold at least one byte per pixel, so callers may touch
// LinearSize bytes directly.
bool IsGrayScale(Zel::Image& image) {
    return dynamic_cast<Zel::GrayScaleImage*>(&image) && image.PixelType() == Zel::eByte &&
           image.ChannelPerPixel() == 1 && image.PixelContainer().ByteCount() >= image.LinearSize();
}

void AbsDiffInts(const int* a, const int* b, int* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Widened to 64 bits: INT_MIN - INT_MAX is -4294967295, whose magnitude is clamped to
        // INT_MAX instead of overflowing int.
        const std::int64_t d = std::int64_t(a[i]) - b[i];
        out[i] = static_cast<int>(std::min<std::int64_t>(d < 0 ? -d : d, INT_MAX));
    }
}

void AbsDiffReals(const float* a, const float* b, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::fabs(a[i] - b[i]);
}

// Plug-in kinds keep their pixels elsewhere: through the cursor.
void AbsDiffByCursor(Zel::Image& a, Zel::Image& b, Zel::Image& out) {
    const unsigned channels = a.ChannelPerPixel();
    // Each channel is read as a double, and the absolute difference is written back through SetAt.
    for (unsigned i = 0; i < a.LinearSize(); ++i)
        for (unsigned c = 0; c < channels; ++c) {
            double p = 0, q = 0;
            a.PixelAt(i).GetAt(c, &p);
            b.PixelAt(i).GetAt(c, &q);
            out.PixelAt(i).SetAt(c, std::fabs(p - q));
        }
}

}  // namespace

// Returns false without writing when the kinds or sizes differ, or when any buffer of the pixel
// type holds fewer than n elements. n is pixels x channels, so a 4 x 2 image with 2 channels
// compares 16 elements; an n of zero succeeds with nothing written.
bool DiffInto(Zel::Image& a, Zel::Image& b, Zel::Image& out) {
    if (!SameKindAndSize(a, b) || !SameKindAndSize(a, out)) {
        Debug::Trace("FrameBufferProcessor::Diff(..) the images are not of one kind and size");
        return false;
    }
    Zel::ContainerOfPixel& pa = a.PixelContainer();
    Zel::ContainerOfPixel& pb = b.PixelContainer();
    Zel::ContainerOfPixel& pr = out.PixelContainer();
    const std::size_t n = std::size_t(a.LinearSize()) * a.ChannelPerPixel();
    if (n == 0) return true;
    switch (a.PixelType()) {
        case Zel::eByte:
        case Zel::eBool:
            // Booleans take the byte path: stored values 0 and 1 give differences of 0 or 1.
            if (pa.ByteCount() < n || pb.ByteCount() < n || pr.ByteCount() < n) return false;
            ProcessorShared::AbsDiffBytes(pa.Bytes(), pb.Bytes(), pr.Bytes(), n);
            return true;
        case Zel::eInteger:
            if (pa.IntCount() < n || pb.IntCount() < n || pr.IntCount() < n) return false;
            AbsDiffInts(pa.Ints(), pb.Ints(), pr.Ints(), n);
            return true;
        case Zel::eReal:
            if (pa.RealCount() < n || pb.RealCount() < n || pr.RealCount() < n) return false;
            AbsDiffReals(pa.Reals(), pb.Reals(), pr.Reals(), n);
            return true;
        case Zel::eUserDefined:
            AbsDiffByCursor(a, b, out);
            return true;
        default:
            return false;
    }
}

// Builds the result with a->New(0, 0), so it has a's dynamic type, then allocates it to a's width
// and height. Returns null on a null input, a mismatch, an allocation failure or a failing
// DiffInto; otherwise the caller owns the result.
Zel::Image* Diff(Zel::Image* a, Zel::Image* b) {
    if (!a || !b || !SameKindAndSize(*a, *b)) {
        Debug::Trace("FrameBufferProcessor::Diff(..) the images are not of one kind and size");
        return nullptr;
    }
    std::unique_ptr<Zel::Image> result(a->New(0, 0));
    // DiffInto writes every value, or the result is dropped.
    if (!result || !result->AllocateForOverwrite(a->Width(), a->Height(), false)) return nullptr;
    // An image never allocated has no pixel type yet; its difference is as empty.
    if (a->LinearSize() == 0) return result.release();
    return DiffInto(*a, *b, *result) ? result.release() : nullptr;
}

// ---------------------------------------------------------------- DifferentBuffer

DifferentBuffer::DifferentBuffer() {
    Name() = "DifferentBuffer";
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("diff");
    VisualRepresentation().Setup(this, false);
}

DifferentBuffer::~DifferentBuffer() { DropPrevious(); }

void DifferentBuffer::DropPrevious() {
    delete m_pPrevious;
    m_pPrevious = nullptr;
}

// A run that failed never reached AfterStop: start clean here as well.
bool DifferentBuffer::BeforeRun() {
    DropPrevious();
    return OutOfPlaceProcessor::BeforeRun();
}

bool DifferentBuffer::AfterStop() {
    DropPrevious();
    return OutOfPlaceProcessor::AfterStop();
}

// The first frame of a run, or the first after a change of kind or size, yields a clone of itself;
// every later frame yields Diff(previous, frame), and a clone of the frame then becomes the new
// previous. The caller owns what is returned, and image itself is never kept.
Zel::Image* DifferentBuffer::ProcessImage(Zel::Image* image) {
    if (m_pPrevious && !SameKindAndSize(*m_pPrevious, *image)) {
        Debug::Trace("FrameBufferProcessor::DifferentBuffer a frame of another kind or size starts the differences afresh");
        DropPrevious();
    }
    if (!m_pPrevious) {
        // Two separate clones: one is kept as previous, the other is returned and owned by the
        // caller.
        m_pPrevious = image->Clone(nullptr);
        return image->Clone(nullptr);
    }
    Zel::Image* result = Diff(m_pPrevious, image);
    DropPrevious();
    m_pPrevious = image->Clone(nullptr);
    return result;
}

// ---------------------------------------------------------------- RunningSums

bool RunningSums::Fit(Zel::Image& image) {
    // The same width and height keep the sums and the count as they are. Any other size, including
    // the first frame after Restart (width and height 0), reallocates the sums and resets the
    // count to 1. On failure width and height go to 0, so the next call tries again.
    if (image.Width() == m_uWidth && image.Height() == m_uHeight) return true;
    if (!m_Sums.Allocate(image.LinearSize())) {
        Debug::Trace("FrameBufferProcessor: no room for the sums of a %u x %u frame", image.Width(), image.Height());
        m_uWidth = m_uHeight = 0;
        return false;
    }
    m_uWidth = image.Width();
    m_uHeight = image.Height();
    m_uCount = 1;
    return true;
}

namespace {

typedef double Sums8 __attribute__((vector_size(64)));
typedef int Ints8 __attribute__((vector_size(32)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));

// Eight pixels at a time, a cache line of sums (frame and out may be the
// same buffer: each block is read before it is written).
ZEL_PIXEL_LOOP_WIDE void AddAndAverageRun(double* __restrict sums, const unsigned char* frame, unsigned char* out,
                                             std::size_t n, double count) {
    // The count is broadcast to all eight lanes so a whole block divides at once.
    const Sums8 counts = Sums8{} + count;
    std::size_t i = 0;
    // Each block of eight adds the frame bytes to their sums, stores the sums back, and divides by
    // count. Converting through int truncates: sums of 10 + 15 after two frames give 25 / 2 = 12.
    for (; i + 8 <= n; i += 8) {
        Bytes8 pixels;
        Sums8 block;
        std::memcpy(&pixels, frame + i, 8);
        std::memcpy(&block, sums + i, 64);
        block += __builtin_convertvector(pixels, Sums8);
        std::memcpy(sums + i, &block, 64);
        const Bytes8 averages = __builtin_convertvector(__builtin_convertvector(block / counts, Ints8), Bytes8);
        std::memcpy(out + i, &averages, 8);
    }
    // Handles the tail when n is not a multiple of eight, e.g. the last 3 of 35 pixels, with the
    // same truncation.
    for (; i < n; ++i) {
        sums[i] += frame[i];
        out[i] = static_cast<unsigned char>(static_cast<unsigned>(sums[i] / count));
    }
}

}  // namespace

void RunningSums::AddAndAverage(const unsigned char* frame, unsigned char* out) {
    // The count includes this frame, so the first frame after Fit averages to itself.
    AddAndAverageRun(m_Sums.Data(), frame, out, std::size_t(m_uWidth) * m_uHeight, m_uCount);
    ++m_uCount;
}

// ---------------------------------------------------------------- AverageBuffer

AverageBuffer::AverageBuffer() {
    Name() = "AverageBuffer";
    InputPortNumber(0)->SetName("GrayScale");
    OutputPortNumber(0)->SetName(">>");
    VisualRepresentation().Setup(this, false);
}

bool AverageBuffer::BeforeRun() {
    m_Sums.Restart();
    return InPlaceProcessor::BeforeRun();
}

void AverageBuffer::ProcessImage(Zel::Image* image) {
    // Non-grey and empty frames pass unchanged; grey frames are overwritten in place by the
    // running average.
    if (!IsGrayScale(*image) || image->LinearSize() == 0) return;
    if (!m_Sums.Fit(*image)) return;
    unsigned char* pixels = image->PixelContainer().Bytes();
    m_Sums.AddAndAverage(pixels, pixels);
}

// ---------------------------------------------------------------- MemoryBuffer

MemoryBuffer::MemoryBuffer() {
    Name() = "MemoryBuffer";
    InputPortNumber(0)->SetName("GrayScale");
    OutputPortNumber(0)->SetName(">>");
    // The memory starts at 5 x 5; the first learning frame of another size reallocates it to that
    // size.
    m_Memory.Allocate(5, 5);
    VisualRepresentation().Setup(this, false);
}

bool MemoryBuffer::BeforeRun() {
    m_Sums.Restart();
    return InPlaceProcessor::BeforeRun();
}

void MemoryBuffer::ProcessImage(Zel::Image* image) {
    if (!IsGrayScale(*image)) {
        image->Overlay().DrawText(0, 0, "not GrayScaleImage");
        return;
    }
    if (image->LinearSize() == 0) return;
    unsigned char* pixels = image->PixelContainer().Bytes();
    // The count starts at 1 and rises after each learned frame, so counts 1 to 200 learn 200
    // frames and the 201st frame is the first recalled. A size change during learning makes Fit
    // reset the count, so learning starts over.
    if (m_Sums.Count() <= m_uLearningLength) {
        if (!m_Sums.Fit(*image)) return;
        if ((m_Memory.Width() != image->Width() || m_Memory.Height() != image->Height()) &&
            !m_Memory.Allocate(image->Width(), image->Height())) {
            // The sums are reset when the memory cannot be resized, so the next frame starts
            // learning from scratch.
            m_Sums.Restart();
            return;
        }
        // The frame is only read, and the running average goes into the memory, so learning frames
        // pass on unchanged.
        m_Sums.AddAndAverage(pixels, m_Memory.PixelContainer().Bytes());
        VisualRepresentation().DrawTextString("Learning..");
        return;
    }
    VisualRepresentation().DrawTextString("Recalling..");
    if (m_Memory.Width() != image->Width() || m_Memory.Height() != image->Height()) {
        Debug::Trace("FrameBufferProcessor::MemoryBuffer a %u x %u frame passes as it is: the memory holds %u x %u",
                     image->Width(), image->Height(), m_Memory.Width(), m_Memory.Height());
        return;
    }
    // Copies LinearSize bytes, one per pixel, which IsGrayScale guarantees the frame holds.
    std::memcpy(pixels, m_Memory.PixelContainer().Bytes(), image->LinearSize());
}

}  // namespace FrameBufferProcessor
