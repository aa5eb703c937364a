// The transform buffer and the cached plans of the Fourier processors, over
// FFTW 3 in single precision.
//
// Promises: a Vector holds width x height complex values (real, imaginary)
// in row-major order, the layout of a complex image's reals. Plans are made
// for (height, width), so every shape gets the true two-dimensional
// transform, and run in place on whichever buffer of that size is handed in.
// A transformer runs an estimated plan of its own (FFTW_ESTIMATE: about a
// millisecond to make, slower to run) until the library has a measured one
// for its size and direction. A size recurs when one transformer meets it
// in kFramesBeforeMeasuring frames (of the last kMaxMeasuredSizes sizes it
// met): transformers given the same changing sizes, a colour picture's
// channels, never make it recur. The library has a recurring size measured
// (FFTW_MEASURE) while it keeps fewer than kMaxMeasuredSizes sizes; a size
// kept, measured or failed, that no transformer has met for
// kSecondsBeforeForgotten gives up its place to a size that recurs. How
// often sizes are met counts too: a size that settles, met on
// kFramesInARowBeforeSettled frames in a row of one transformer, takes the
// place of the kept size met least often lately (its meetings fading over
// kSecondsBeforeForgotten) when it is met kMetMoreOftenToTakeAPlace times
// as often, once that size has held its place kSecondsAPlaceIsHeld since
// taking it or since its last measurement; a size that lost its place so
// takes none back so within kSecondsBeforeForgotten. So sizes met alike
// keep their places, and none that loses its place in turn is measured
// twice within kSecondsAPlaceIsHeld + kSecondsBeforeForgotten. Its
// planning thread measures one size and direction at a time: of those
// asked for, the one a transformer met last, passing over those unmet for
// kMillisecondsBeforePassedOver. Those stay asked for until met again, or
// give up their place to a size that recurs (at once: they lose nothing).
// So a size that settles is measured next, whatever was asked for before,
// however many sizes were, and however many are still met now and then
// (unless kMaxMeasuredSizes sizes are each met about as often as it). It
// has each measurement made by the
// program AltrevoMeasure (on a block of its own, never on a caller's data,
// holding none of the process's descriptors but its pipe back, in a process
// group of its own), which hands back FFTW's wisdom, at most
// kMaxWisdomBytes of it; the plan is made from it here, and the frames
// after that run it, on every transformer of the size. A size is measured
// once while it keeps its place. A measurement that fails (the program
// cannot start, exits with a status, is killed, writes too much or no
// wisdom, or its wisdom makes no plan) is traced with its size and why; one
// a stop ends is not a failure.
//
// Ownership: a Vector owns its FFTW block and a transformer its estimated
// plan; a measured plan is shared by the library and the transformers that
// run it, and is destroyed when the last of them lets go: a transformer
// runs the plan it has even after the library gave up its size, or all of
// them when it stopped.
//
// Threads: a Vector and a transformer are used by one thread at a time; any
// number of them may run plans at once, shared ones included. FFTW's planner
// is not thread-safe: making and destroying plans go through one
// process-wide lock, on processor threads, the planning thread and in
// destructors alike. It is held for a plan made from an estimate or from
// wisdom (milliseconds), never for a measurement, so no frame waits for
// one. Running a plan needs no lock. A stop, the library's or the
// process's exit, kills the measuring program and all it started (its
// process group) and ends the planning thread at once, even while
// something it started holds its pipe; the program also ends when the
// thread that started it does. Whatever the program started is ended with
// it when a measurement ends.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <string>

namespace fftw {

class MeasuredPlan;

// The most sizes whose plans the library keeps (and measures), and the most
// a transformer remembers having met.
constexpr int kMaxMeasuredSizes = 16;
// The frames of a size and direction on one transformer after which it is
// measured: a size that changes every frame is never measured, however many
// transformers meet it.
constexpr int kFramesBeforeMeasuring = 3;
// How long a size the library keeps, measured or failed, may go unmet
// before a recurring size may take its place; also how long "lately" is
// when counting how often a size is met.
constexpr int kSecondsBeforeForgotten = 10;
// The frames in a row of a size and direction on one transformer after
// which it has settled: it may then take the place of a kept size still
// met, when it is met kMetMoreOftenToTakeAPlace times as often lately.
// Below that, sizes count as met alike.
constexpr int kFramesInARowBeforeSettled = 10;
constexpr double kMetMoreOftenToTakeAPlace = 1.5;
// How long a size keeps its place, from taking it or from its last
// measurement, before a size that settled and is met more often may take it.
constexpr int kSecondsAPlaceIsHeld = 5;
// How long a size asked for may go unmet in a direction before the planning
// thread passes it over for sizes met since; a size only asked for (nothing
// measured or failed) and unmet that long in both directions may give its
// place away.
constexpr int kMillisecondsBeforePassedOver = 1000;
// The most the measuring program may write: the wisdom for one plan is a
// few hundred bytes. Past it the measurement failed.
constexpr std::size_t kMaxWisdomBytes = 64 * 1024;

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
    // A size and direction this transformer met, and in how many frames.
    struct Met {
        int width = 0, height = 0, sign = 0, alignment = 0;
        int frames = 0;
        unsigned long lastFrame = 0;
    };

    void DestroyPlan();
    // The place of the current size among those met, found or taken from
    // the least recently met.
    int Meet();

    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iSign = 0;
    int m_iAlignment = 0;
    bool m_bSetUp = false;
    std::shared_ptr<const MeasuredPlan> m_Measured;  // shared with the library
    fftwf_plan m_Plan = nullptr;                     // its own estimated one, until then
    int m_iPlansMade = 0;
    bool m_bLastMeasured = false;
    Met m_Met[kMaxMeasuredSizes];
    int m_iMet = 0;     // the current size's place
    int m_iInARow = 0;  // frames of the current size in a row, up to kFramesInARowBeforeSettled
    unsigned long m_iFrames = 0;
};

// Whether the measured plan for in-place transforms of width x height values
// with sign is ready (for buffers from fftwf_malloc).
bool MeasuredPlanReady(int width, int height, int sign);
// Ends the planning thread and a measurement under way (the program and all
// it started), at once; sizes not yet measured are asked for again by their
// next frame, which starts the thread again. The plans stay. The library
// calls it when the process exits.
void StopPlanning();
// StopPlanning, and the library gives up every size it keeps, measured,
// failed or asked for, and the wisdom it was handed: it starts as when first
// loaded. Transformers keep the measured plans they run (and the library
// takes them back when they meet their sizes again). The library calls it
// when it stops.
void ReleasePlans();
// The program that measures (see AltrevoMeasure.cpp); empty: the one in the
// Resources folder of the bundle this code is loaded from. For programs that
// link this code directly.
void SetMeasuringProgram(const std::string& path);

}  // namespace fftw
