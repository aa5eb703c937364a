// Kolvane's frame buffers: processors that remember earlier frames of a
// stream.
// - DifferentBuffer sends the absolute difference of each frame from the one
//   before on "diff" (a copy of the first frame of a run, or of the first
//   frame after a change of kind or size).
// - AverageBuffer replaces each grey-scale frame by the running average of
//   the frames of the run so far (truncated); other kinds pass untouched.
// - MemoryBuffer learns the average of the first 200 grey-scale frames of a
//   run, passing them on unchanged, and then replaces every later frame by
//   that average.
// A change of frame size starts the sums and the count afresh; every run
// starts with an empty memory.
//
// Ownership: each processor owns the frames and sums it keeps; they are
// copies, never the popped frames themselves.
// Threads: ProcessImage runs on the processor's thread; construction,
// BeforeRun and AfterStop on the controlling thread while it is stopped.
#pragma once

#include "Adt.h"
#include "Image.h"
#include "ProcessorFamilies.h"

namespace FrameBufferProcessor {

// A new image of a's kind and size holding |a - b| element by element (bytes
// and booleans as bytes, integers saturated, reals as they are). Null, with a
// trace, when a and b differ in kind or size.
Zel::Image* Diff(Zel::Image* a, Zel::Image* b);
// The same into out, an image of their kind and size; false (out unchanged)
// otherwise.
bool DiffInto(Zel::Image& a, Zel::Image& b, Zel::Image& out);

class DifferentBuffer : public Zel::OutOfPlaceProcessor {
public:
    DifferentBuffer();
    ~DifferentBuffer() override;
    Zel::Processor* New() override { return new DifferentBuffer; }
    bool BeforeRun() override;
    bool AfterStop() override;
    Zel::Image* ProcessImage(Zel::Image* image) override;

private:
    void DropPrevious();

    Zel::Image* m_pPrevious = nullptr;
};

// The running sums shared by both averaging buffers: one double per pixel,
// restarted when the frame size changes.
class RunningSums {
public:
    void Restart() {
        m_uWidth = m_uHeight = 0;
        m_uCount = 1;
    }
    // Makes the sums fit image (zeroed, count 1, when its size differs from
    // the last); false when they cannot be had.
    bool Fit(Zel::Image& image);
    // Adds the frame's bytes to the sums and writes sum / count into out
    // (truncated); then the count goes up by one.
    void AddAndAverage(const unsigned char* frame, unsigned char* out);
    unsigned Count() const { return m_uCount; }

private:
    Adt::DynamicArray<double> m_Sums;
    unsigned m_uWidth = 0;
    unsigned m_uHeight = 0;
    unsigned m_uCount = 1;
};

class AverageBuffer : public Zel::InPlaceProcessor {
public:
    AverageBuffer();
    Zel::Processor* New() override { return new AverageBuffer; }
    bool BeforeRun() override;
    void ProcessImage(Zel::Image* image) override;

private:
    RunningSums m_Sums;
};

class MemoryBuffer : public Zel::InPlaceProcessor {
public:
    static constexpr unsigned kLearningLength = 200;

    MemoryBuffer();
    Zel::Processor* New() override { return new MemoryBuffer; }
    bool BeforeRun() override;
    void ProcessImage(Zel::Image* image) override;

private:
    Zel::GrayScaleImage m_Memory;
    unsigned m_uLearningLength = kLearningLength;
    RunningSums m_Sums;
};

}  // namespace FrameBufferProcessor
