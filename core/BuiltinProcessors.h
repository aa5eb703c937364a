// Built-in routing, counting and display processors of "SeedProcessors":
// GarbageCollector, TerminalCounter, PassThruCounter, TerminalDisplay,
// PassThruDisplay, ImageClassIdentifier, ImageCopier, Interleaver,
// DeInterleaver and FramePerSecondMeter.
//
// Promises: each is default-constructible and clones itself with New().
// Counts that set port numbers are bounded: the copier makes 2 to
// kMaxPortCount outputs, the interleaver 2 to 10 inputs (its output port
// holds 10 images a step), the de-interleaver 2 to 10 outputs (its queue holds
// at most 10, so more would never emit). A counter stops its pipeline once
// its count reaches or passes its limit. Nothing is painted while a
// processor runs silent or its box has no immediate canvas.
//
// Ownership: consumers delete what they consume; the de-interleaver owns the
// images waiting in its queue.
//
// Threads: each runs on its own processor thread. The frame-rate meter's
// timer thread shares the frame count with it under the meter's mutex. Port
// counts, settings and persistence belong to the editing thread while the
// processor is stopped.
#pragma once

#include <atomic>
#include <cstdint>

#include "ProcessorFamilies.h"
#include "ProcessorPainter.h"
#include "ThreadLibrary.h"

namespace Zel {

// Pieces of the routers above that the plug-ins' routers share. Port changes
// belong to the editing thread; the two cycle bodies run on p's thread.

// Traces "<operation> cannot perform while running" and answers true while p
// is busy.
bool RefuseBusy(Processor& p, const char* operation);
// Drops every port of p (and the pipeline's links to them) and makes nIn
// inputs and nOut outputs; refused while busy.
bool RemakePorts(Processor& p, const char* operation, unsigned nIn, unsigned nOut);
// Adds or removes inputs (or outputs) of p to have n.
bool ResizePorts(Processor& p, bool inputs, unsigned n);
// The "IntegerEnterDialog" exchange of a port count: "Value" = current, then
// "Min" and "Max" when either is not 0, then "Info". True, with the answer,
// only when the dialog was accepted; the caller judges the value.
bool AskPortCount(const char* title, int number, unsigned current, const char* info, int& answer, int min = 0,
                  int max = 0);
// Pushes a clone of image on every output from 1 up, then image itself on 0.
void PushOnEveryOutput(Processor& p, Image* image);
// One cycle of dealing: once queue holds an image per output, the oldest go
// to outputs 0, 1, ... in order; then one image popped from input 0 joins the
// queue (deleted when the queue stays full past its time-out).
void DealThroughQueue(Processor& p, Queue& queue);

// Pieces of the counters and the frame-rate meter that the plug-ins share.

// One more counted image: shows the count ("%d") unless p runs silent, and
// once it reaches limit (0: none) sets it to 0 and asks p's pipeline to stop.
void CountImage(Processor& p, std::atomic<std::uint32_t>& counter, std::uint32_t limit, char (&text)[32]);
// "StopPipelineIfCountReach" and "CurrentCounter".
void WriteCounter(StorageLibrary::ArchiveWriter& ar, std::uint32_t limit, const std::atomic<std::uint32_t>& count);
void ReadCounter(StorageLibrary::ArchiveReader& ar, std::uint32_t& limit, std::atomic<std::uint32_t>& count);

// The "CounterConfigDialog" exchange (title "noname", number 1). True only
// when accepted; the answers are then in reset (the "ResetCounter" answer is
// 1), inputs and limit (a negative one gives 0). The caller judges inputs.
bool AskCounterSettings(bool& reset, int& inputs, std::uint32_t& limit);

// A timer that calls its owner's Tick() once a period, on the timer's
// thread; stopped at the latest when it goes.
template <class Owner>
class TimerOf : public ThreadLibrary::Timer {
public:
    explicit TimerOf(Owner* owner) : m_pOwner(owner) {}
    ~TimerOf() override { Stop(); }
    void Tick() override { m_pOwner->Tick(); }

private:
    Owner* m_pOwner;
};

// The frame count of a rate meter, shared by its processor thread and its
// timer thread under one mutex.
class FrameTally {
public:
    FrameTally() = default;
    FrameTally(const FrameTally&) = delete;
    FrameTally& operator=(const FrameTally&) = delete;

    void Add();
    int Frames();
    void Restart();
    // Under the mutex: unless p runs silent shows the count formatted with
    // shown, traces it formatted with traced (both take one %d), clears it.
    void Report(Processor& p, const char* shown, const char* traced);

private:
    ThreadLibrary::Mutex m_Mutex;
    int m_iFrameCount = 0;
    char m_szText[32] = {};
};

class GarbageCollector : public Processor {
public:
    GarbageCollector();
    Processor* New() override { return new GarbageCollector; }
    bool ProcessCode() override;
};

class TerminalCounter : public ImageConsumer {
public:
    TerminalCounter();
    Processor* New() override { return new TerminalCounter; }
    void Consume(Image* image) override;
    bool BeforeRun() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    void StopPipelineIfCountReach(unsigned int limit) { m_uLimit = limit; }
    void Reset() { m_uCount = 0; }
    void SetResetBeforeRun(bool reset) { m_bResetBeforeRun = reset; }
    bool ResetBeforeRun() const { return m_bResetBeforeRun; }
    std::uint32_t Count() const { return m_uCount; }
    std::uint32_t Limit() const { return m_uLimit; }
    // Adds or removes inputs to have n (1 to kMaxPortCount).
    bool SetNumberOfInputs(unsigned n);

private:
    bool m_bResetBeforeRun;
    std::atomic<std::uint32_t> m_uCount;
    std::uint32_t m_uLimit;
    char m_szText[32];
};

class PassThruCounter : public InPlaceProcessor {
public:
    PassThruCounter();
    Processor* New() override { return new PassThruCounter; }
    void ProcessImage(Image* image) override;
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    void StopPipelineIfCountReach(unsigned int limit) { m_uLimit = limit; }
    void Reset() { m_uCount = 0; }
    std::uint32_t Count() const { return m_uCount; }
    std::uint32_t Limit() const { return m_uLimit; }

private:
    std::atomic<std::uint32_t> m_uCount;
    std::uint32_t m_uLimit;
    char m_szText[32];
};

class TerminalDisplay : public ImageConsumer {
public:
    TerminalDisplay();
    Processor* New() override { return new TerminalDisplay; }
    void Consume(Image* image) override;
    void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    VisualAreaOfProcessorPainter& Painter() { return m_Painter; }

private:
    VisualAreaOfProcessorPainter m_Painter;
};

class PassThruDisplay : public InPlaceProcessor {
public:
    PassThruDisplay();
    Processor* New() override { return new PassThruDisplay; }
    void ProcessImage(Image* image) override;
    void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    VisualAreaOfProcessorPainter& Painter() { return m_Painter; }

private:
    VisualAreaOfProcessorPainter m_Painter;
};

class ImageClassIdentifier : public Processor {
public:
    ImageClassIdentifier();
    Processor* New() override { return new ImageClassIdentifier; }
    bool ProcessCode() override;
    // The output an image of this exact kind goes to (6 for any other kind).
    static unsigned OutputFor(const Image& image);
    // Names the input ">" and outputs 0 to 6 after the kinds, as here; p has
    // one input and seven outputs.
    static void NamePorts(Processor& p);
};

class ImageCopier : public Processor {
public:
    static constexpr unsigned kMaxCopies = kMaxPortCount;

    ImageCopier();
    Processor* New() override { return new ImageCopier; }
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // Removes every port (and its links) and makes one input and n outputs
    // "Original", "Copy", ...; n is bounded to 2..kMaxCopies.
    bool Create(unsigned n);
    // Adds or removes outputs to have n (a value below 2 changes nothing).
    bool SetNumberOfCopies(unsigned n);
};

class Interleaver : public Processor {
public:
    static constexpr unsigned kMaxInputs = 10;

    Interleaver();
    Processor* New() override { return new Interleaver; }
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // Removes every port (and its links) and makes n inputs (2..kMaxInputs)
    // and one output.
    bool Create(unsigned n);
    bool SetNumberOfInputs(unsigned n);  // a value below 2 changes nothing
};

class DeInterleaver : public Processor {
public:
    static constexpr unsigned kMaxOutputs = 10;
    static constexpr unsigned long kQueueTimeOut = 5000;

    DeInterleaver();
    Processor* New() override { return new DeInterleaver; }
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // Removes every port (and its links) and makes one input and n outputs
    // (2..kMaxOutputs); the queue holds up to 2n under the queue's rule.
    bool Create(unsigned n);
    bool SetNumberOfOutputs(unsigned n);  // a value below 2 changes nothing
    Queue& WaitingImages() { return m_Queue; }

private:
    Queue m_Queue;
};

class FramePerSecondMeter : public InPlaceProcessor {
public:
    using Timer = TimerOf<FramePerSecondMeter>;

    FramePerSecondMeter();
    ~FramePerSecondMeter() override;
    Processor* New() override { return new FramePerSecondMeter; }
    void ProcessImage(Image* image) override;
    bool BeforeRun() override;
    bool AfterStop() override;
    bool CanRunRemotely() override { return false; }

    int FrameCount();
    // One tick of the meter: shows and traces the count, then clears it.
    void Tick();

private:
    FrameTally m_Tally;
    Timer m_Timer;  // last: stopped before the fields it reads go away
};

}  // namespace Zel
