// The counting and frame-rate processors of Corvisk: CountImageAndPassItThrough
// and CountImageAndDestroyIt show how many images went by and stop the
// pipeline at a limit; FramesPerSecondComputer shows and traces, once a
// second, how many images passed in that second.
//
// Promises: a counter counts only while the processor does not run silent;
// at its limit (0: none) it shows the count, goes back to 0 and asks the
// pipeline to stop, so the image that reached the limit is not passed on.
// The counters keep their count across runs and in the pipeline file;
// CountImageAndDestroyIt can also start every run from 0. The frame-rate
// meter traces "FramesPerSecondComputer -> %d frames/sec" also when silent.
//
// Ownership: CountImageAndDestroyIt deletes every image it gets.
//
// Threads: counting runs on the processor's thread. The frame-rate meter's
// timer thread (from BeforeRun to AfterStop, and stopped at the latest by
// the destructor) shares the frame count with it under the tally's mutex.
// Configuration and persistence belong to the editing thread while the
// processor is stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "BuiltinProcessors.h"
#include "ProcessorFamilies.h"
#include "ThreadLibrary.h"

namespace UtilityProcessor {

class CountImageAndPassItThrough : public Zel::InPlaceProcessor {
public:
    CountImageAndPassItThrough();
    Zel::Processor* New() override { return new CountImageAndPassItThrough; }
    void ProcessImage(Zel::Image* image) override;
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    void StopPipelineIfCountReach(unsigned limit) { m_uLimit = limit; }
    void Reset() { m_uCount = 0; }
    std::uint32_t Count() const { return m_uCount; }
    std::uint32_t Limit() const { return m_uLimit; }

private:
    std::atomic<std::uint32_t> m_uCount;
    std::uint32_t m_uLimit;
    char m_szText[32];
};

class CountImageAndDestroyIt : public Zel::ImageConsumer {
public:
    CountImageAndDestroyIt();
    Zel::Processor* New() override { return new CountImageAndDestroyIt; }
    void Consume(Zel::Image* image) override;
    bool BeforeRun() override;
    // "CounterConfigDialog"; a number of inputs outside 1..kMaxPorts leaves
    // the inputs as they are.
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    void StopPipelineIfCountReach(unsigned limit) { m_uLimit = limit; }
    void Reset() { m_uCount = 0; }
    void SetResetBeforeRun(bool reset) { m_bResetBeforeRun = reset; }
    bool ResetBeforeRun() const { return m_bResetBeforeRun; }
    std::uint32_t Count() const { return m_uCount; }
    std::uint32_t Limit() const { return m_uLimit; }

private:
    bool m_bResetBeforeRun;
    std::atomic<std::uint32_t> m_uCount;
    std::uint32_t m_uLimit;
    char m_szText[32];
};

class FramesPerSecondComputer : public Zel::InPlaceProcessor {
public:
    using Timer = Zel::TimerOf<FramesPerSecondComputer>;

    FramesPerSecondComputer();
    ~FramesPerSecondComputer() override;
    Zel::Processor* New() override { return new FramesPerSecondComputer; }
    void ProcessImage(Zel::Image* image) override;
    // The base's first: a refused run starts no timer.
    bool BeforeRun() override;
    bool AfterStop() override;
    bool CanRunRemotely() override { return false; }

    // Shows "%d frames/sec" unless silent, traces it, and starts the next
    // count from 0.
    void DrawOutput();
    // The timer's, once a second: DrawOutput while the thread runs and no
    // stop is asked.
    void Tick();
    int FrameCount() { return m_Tally.Frames(); }

private:
    Zel::FrameTally m_Tally;
    Timer m_Timer;  // last: stopped before the tally goes away
};

}  // namespace UtilityProcessor
