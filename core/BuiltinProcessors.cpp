/*
 * Implements the built-in processors and the helpers that they and the plug-in routers share. A
 * cycle body (ProcessCode, Consume or ProcessImage) moves images from input ports to output ports,
 * or deletes, counts or paints them. Port-count changes first pass RefuseBusy and then go through
 * RemakePorts (for Create) or ResizePorts (for the Set… calls), so a running processor keeps its
 * ports. Settings dialogs go through AskPortCount or AskCounterSettings. Persistence writes a
 * processor's own keys before its base class's section and reads them back in the same order. The
 * frame-rate meter's timer thread and processor thread share the frame count only through
 * FrameTally's mutex.
 */
#include "BuiltinProcessors.h"

#include <algorithm>
#include <cstdio>

#include "Debug.h"
#include "DialogBox.h"

namespace Zel {

// ---------------------------------------------------------------- routing helpers

bool RefuseBusy(Processor& p, const char* operation) {
    // An idle processor gets false at once and no trace, so the caller goes on.
    if (!p.IsBusy()) return false;
    // operation is a label chosen by the caller, here always the calling method's signature, and
    // it opens the trace line.
    Debug::Trace("%s cannot perform while running, at %s", operation, p.Name().c_str());
    return true;
}

bool RemakePorts(Processor& p, const char* operation, unsigned nIn, unsigned nOut) {
    if (RefuseBusy(p, operation)) return false;
    // Links are dropped only when p has an owner, and before Destroy removes the ports they point
    // at.
    if (p.Owner()) p.DisconnectAllLinks();
    p.Destroy();
    return p.Create(nIn, nOut, false);
}

bool ResizePorts(Processor& p, bool inputs, unsigned n) {
    // Example: with 5 inputs and n = 3, two are removed. When n equals the current count, true
    // comes back with no change; otherwise the result is that of the add or remove call.
    const unsigned have = inputs ? p.NumberOfInput() : p.NumberOfOutput();
    if (n > have) return inputs ? p.AddInputPort(n - have) : p.AddOutputPort(n - have);
    if (n < have) return inputs ? p.RemoveInputPort(have - n) : p.RemoveOutputPort(have - n);
    return true;
}

bool AskPortCount(const char* title, int number, unsigned current, const char* info, int& answer, int min, int max) {
    DialogBox::Client client;
    // If Prepare fails, nothing is shown and answer is left untouched.
    if (!client.Prepare("IntegerEnterDialog", title, number)) return false;
    client.WriteControl("Value", static_cast<int>(current));
    // Min and Max are sent only when either is nonzero, so the default pair 0, 0 adds no bounds to
    // the dialog.
    if (min || max) {
        client.WriteControl("Min", min);
        client.WriteControl("Max", max);
    }
    client.WriteControl("Info", info);
    // Only return code 1 counts as accepted; any other code gives false with answer untouched.
    if (client.ShowAndWait() != 1) return false;
    int value = static_cast<int>(current);
    if (!client.ReadControl("Value", value)) return false;
    // answer is written only after a successful read, so a caller's variable never holds a
    // half-finished exchange.
    answer = value;
    return true;
}

void PushOnEveryOutput(Processor& p, Image* image) {
    // A null image sends nothing on any output.
    if (!image) return;
    // The clones are made from output 1 up before image itself is handed to output 0, so every
    // copy is taken while this thread still holds the original. With a single output the loop is
    // empty and only the original goes out.
    for (unsigned i = 1; i < p.NumberOfOutput(); ++i) p.OutputPortNumber(i)->Push(image->Clone(nullptr));
    p.OutputPortNumber(0)->Push(image);
}

void DealThroughQueue(Processor& p, Queue& queue) {
    // The queue's blocking calls use this check, so they give up once p is asked to stop.
    const StopCheck stopped = [&p] { return p.RequestStop(); };
    const unsigned n = p.NumberOfOutput();
    // Example with 2 outputs: nothing leaves until the queue holds 2 images. Both then go out in
    // arrival order before this step's image joins, so each image waits at least one more step.
    if (n != 0 && queue.NumberOfImages() >= n) {
        for (unsigned i = 0; i < n; ++i) p.OutputPortNumber(i)->Push(queue.RemoveImage(stopped));
    }
    Image* image = p.InputPortNumber(0)->Pop();
    p.ReleaseImage(image);  // the queue keeps it from here on
    // AddImage failing (the queue stayed full past its time-out, or p was stopped) means the queue
    // never took the image, so it is deleted here.
    if (!queue.AddImage(image, stopped)) delete image;
}

void CountImage(Processor& p, std::atomic<std::uint32_t>& counter, std::uint32_t limit, char (&text)[32]) {
    // The pre-increment on the atomic gives this call its own value, so the first image counts as
    // 1.
    const std::uint32_t count = ++counter;
    if (!p.IsRunSilent()) {
        // The count is shown through "%d" as an int in the caller's 32-byte buffer.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
        ShowTextInBox(p, text);
    }
    // A limit of 0 disables stopping. Example with limit 3: the third image makes count 3, the
    // counter goes back to 0 and a stop is requested, so the next image counts from 1. Using >=
    // also catches a count that was restored above the limit.
    if (limit != 0 && count >= limit) {
        counter = 0;
        p.RequestPipelineToStop();
    }
}

void WriteCounter(StorageLibrary::ArchiveWriter& ar, std::uint32_t limit, const std::atomic<std::uint32_t>& count) {
    ar.Write("StopPipelineIfCountReach", limit);
    ar.Write("CurrentCounter", count.load());
}

void ReadCounter(StorageLibrary::ArchiveReader& ar, std::uint32_t& limit, std::atomic<std::uint32_t>& count) {
    // The locals start at 0, so a key that Read leaves unset gives a limit and a count of 0.
    unsigned readLimit = 0, readCount = 0;
    ar.Read("StopPipelineIfCountReach", readLimit);
    ar.Read("CurrentCounter", readCount);
    limit = readLimit;
    count = readCount;
}

bool AskCounterSettings(bool& reset, int& inputs, std::uint32_t& limit) {
    DialogBox::Client client;
    if (!client.Prepare("CounterConfigDialog", "noname", 1)) return false;
    client.WriteControl("ResetCounter", reset ? 1 : 0);
    client.WriteControl("NumberOfInput", inputs);
    client.WriteControl("Limit", static_cast<int>(limit));
    if (client.ShowAndWait() != 1) return false;
    // readLimit starts at the current limit, so a failed read keeps it. readReset starts at 0, so
    // a failed read gives false. inputs is read straight into the caller's variable.
    int readLimit = static_cast<int>(limit), readReset = 0;
    client.ReadControl("NumberOfInput", inputs);
    client.ReadControl("Limit", readLimit);
    client.ReadControl("ResetCounter", readReset);
    // A negative answer clamps to 0, which CountImage treats as no limit.
    limit = readLimit < 0 ? 0u : static_cast<std::uint32_t>(readLimit);
    reset = readReset == 1;
    return true;
}

void FrameTally::Add() {
    // Add, Frames and Restart each take m_Mutex because Report runs on the timer thread.
    ThreadLibrary::Locker lock(m_Mutex);
    ++m_iFrameCount;
}

int FrameTally::Frames() {
    ThreadLibrary::Locker lock(m_Mutex);
    return m_iFrameCount;
}

void FrameTally::Restart() {
    ThreadLibrary::Locker lock(m_Mutex);
    m_iFrameCount = 0;
}

void FrameTally::Report(Processor& p, const char* shown, const char* traced) {
    // Showing, tracing and clearing happen under one lock, so a frame that the processor thread
    // adds falls wholly into this report or into the next one.
    ThreadLibrary::Locker lock(m_Mutex);
    if (!p.IsRunSilent()) {
        // shown is used as the format and must take exactly one %d for the count.
        std::snprintf(m_szText, sizeof m_szText, shown, m_iFrameCount);
        ShowTextInBox(p, m_szText);
    }
    Debug::Trace(traced, m_iFrameCount);
    m_iFrameCount = 0;
}

namespace {

// Example: Bounded(0, 2, 10) is 2 and Bounded(500, 2, 64) is 64; low must not exceed high.
unsigned Bounded(unsigned n, unsigned low, unsigned high) { return std::min(std::max(n, low), high); }

// The port-count change of the built-ins: 0 when cancelled or when the answer
// is below 2, which changes nothing.
unsigned AskNewPortCount(const char* title, int number, unsigned current, const char* info, int min = 0,
                         int max = 0) {
    int value = 0;
    if (!AskPortCount(title, number, current, info, value, min, max)) return 0;
    // Answers above the maximum pass through unchanged; the setters clamp them.
    return value > 1 ? static_cast<unsigned>(value) : 0;
}

// The port count under key, then the "Processor" section.
bool WriteWithPortCount(Processor& p, StorageLibrary::ArchiveWriter& ar, const char* key, unsigned n) {
    ar.Write(key, n);
    // Calling the base Processor version by name, not through the virtual call, keeps the derived
    // WriteSelf from being entered again.
    return p.Processor::WriteSelf(ar);
}

// Remakes the ports from the count under key, then reads the "Processor"
// section.
template <class P>
bool ReadWithPortCount(P& p, StorageLibrary::ArchiveReader& ar, const char* key) {
    // Create is called on P, so that class's own bounds and port names apply to the count that was
    // read.
    p.Create(ReadPortCount(ar, key));
    return p.Processor::ReadSelf(ar);
}

// A display's last frame again; while its thread runs, that thread paints.
void RePaintWhenStopped(Processor& p, VisualAreaOfProcessorPainter& painter, Graphics2D::Canvas& canvas,
                        Adt::Rectangle<int>& view) {
    if (!p.IsRunning()) painter.RePaint(canvas, view);
}

}  // namespace

// ---------------------------------------------------------------- GarbageCollector

GarbageCollector::GarbageCollector() {
    // Name() returns a reference, and the constructor sets the name through it.
    Name() = "GarbageCollector";
    // One input and no outputs: every image that arrives ends here.
    Create(1, 0, false);
    InputPortNumber(0)->SetName("Gabage");
    // The false leaves the box's view fixed in size; the two displays pass true.
    VisualRepresentation().Setup(this, false);
}

bool GarbageCollector::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    // Each cycle pops one image and disposes of it, so nothing passes beyond this processor.
    DeleteImage(image);
    return true;
}

// ---------------------------------------------------------------- counters

TerminalCounter::TerminalCounter() : m_bResetBeforeRun(false), m_uCount(0), m_uLimit(0), m_szText() {
    Name() = "TerminalCounter";
    ImageConsumer::Create(1);
    VisualRepresentation().Setup(this, false);
}

void TerminalCounter::Consume(Image* image) {
    // The image is deleted before it is counted, so a stop request comes after its release.
    delete image;
    CountImage(*this, m_uCount, m_uLimit, m_szText);
}

bool TerminalCounter::BeforeRun() {
    const bool ok = ImageConsumer::BeforeRun();
    // The reset happens after the base class's BeforeRun, and the base class's result is returned
    // whatever the reset does.
    if (m_bResetBeforeRun) m_uCount = 0;
    return ok;
}

bool TerminalCounter::SetNumberOfInputs(unsigned n) {
    // The count is bounded before the busy check. Example: 0 becomes 1, and 500 becomes
    // kMaxPortCount.
    n = Bounded(n, 1, kMaxPortCount);
    if (RefuseBusy(*this, "bool Zel::TerminalCounter::SetNumberOfInputs(unsigned int n)")) return false;
    return ResizePorts(*this, true, n);
}

bool TerminalCounter::ConfigureSelf() {
    bool reset = m_bResetBeforeRun;
    int inputs = static_cast<int>(NumberOfInput());
    std::uint32_t limit = m_uLimit;
    // A cancelled dialog still returns true and leaves every setting as it was.
    if (!AskCounterSettings(reset, inputs, limit)) return true;
    // An answer of 0 or below keeps the current ports. The limit and the reset flag are stored
    // even if SetNumberOfInputs is refused while busy.
    if (inputs > 0) SetNumberOfInputs(static_cast<unsigned>(inputs));
    m_uLimit = limit;
    m_bResetBeforeRun = reset;
    return true;
}

bool TerminalCounter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    WriteCounter(ar, m_uLimit, m_uCount);
    // The flag is written as 1 or 0; ReadSelf takes only 1 as true.
    ar.Write("ResetBeforeRun", m_bResetBeforeRun ? 1 : 0);
    return ImageConsumer::WriteSelf(ar);
}

bool TerminalCounter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    ReadCounter(ar, m_uLimit, m_uCount);
    int reset = 0;
    ar.Read("ResetBeforeRun", reset);
    // Any stored value other than 1, for example 2, gives false.
    m_bResetBeforeRun = reset == 1;
    return ImageConsumer::ReadSelf(ar);
}

PassThruCounter::PassThruCounter() : m_uCount(0), m_uLimit(0), m_szText() {
    Name() = "PassThruCounter";
    VisualRepresentation().Setup(this, false);
}

// The image is not touched here; the tests see the same pointer come out of output 0.
void PassThruCounter::ProcessImage(Image*) { CountImage(*this, m_uCount, m_uLimit, m_szText); }

bool PassThruCounter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    WriteCounter(ar, m_uLimit, m_uCount);
    return InPlaceProcessor::WriteSelf(ar);
}

bool PassThruCounter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    ReadCounter(ar, m_uLimit, m_uCount);
    return InPlaceProcessor::ReadSelf(ar);
}

// ---------------------------------------------------------------- displays

TerminalDisplay::TerminalDisplay() {
    Name() = "TerminalDisplay";
    ImageConsumer::Create(1);
    VisualRepresentation().Setup(this, true);
}

void TerminalDisplay::Consume(Image* image) {
    // A silent run skips painting, but the image is still deleted.
    if (!IsRunSilent()) m_Painter.Paint(VisualRepresentation(), *image);
    delete image;
}

void TerminalDisplay::DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) {
    RePaintWhenStopped(*this, m_Painter, canvas, view);
}

// The painter's dialog is keyed by this processor's Id().
bool TerminalDisplay::ConfigureSelf() { return m_Painter.ShowConfigDialog(Id()); }

bool TerminalDisplay::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    m_Painter.WriteSelf(ar);
    return ImageConsumer::WriteSelf(ar);
}

bool TerminalDisplay::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    m_Painter.ReadSelf(ar);
    return ImageConsumer::ReadSelf(ar);
}

PassThruDisplay::PassThruDisplay() {
    Name() = "PassThruDisplay";
    Description() = "Display Image and pass it thur";
    VisualRepresentation().Setup(this, true);
}

void PassThruDisplay::ProcessImage(Image* image) {
    // This only paints; the image is neither deleted nor replaced here.
    if (!IsRunSilent()) m_Painter.Paint(VisualRepresentation(), *image);
}

void PassThruDisplay::DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) {
    RePaintWhenStopped(*this, m_Painter, canvas, view);
}

bool PassThruDisplay::ConfigureSelf() { return m_Painter.ShowConfigDialog(Id()); }

bool PassThruDisplay::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    m_Painter.WriteSelf(ar);
    return InPlaceProcessor::WriteSelf(ar);
}

bool PassThruDisplay::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    m_Painter.ReadSelf(ar);
    return InPlaceProcessor::ReadSelf(ar);
}

// ---------------------------------------------------------------- ImageClassIdentifier

ImageClassIdentifier::ImageClassIdentifier() {
    Name() = "ImageClassIdentifier";
    Create(1, 7, false);
    NamePorts(*this);
    VisualRepresentation().Setup(this, false);
}

void ImageClassIdentifier::NamePorts(Processor& p) {
    p.InputPortNumber(0)->SetName(">");
    // The order of these names matches the indices that OutputFor returns.
    static const char* const names[7] = {"Binary", "GrayScale", "RgbColor", "Real", "Interger", "Complex", "DontKnow"};
    for (unsigned i = 0; i < 7; ++i) p.OutputPortNumber(i)->SetName(names[i]);
}

unsigned ImageClassIdentifier::OutputFor(const Image& image) {
    // typeid gives the dynamic type, and only exact matches count: a class derived from
    // GrayScaleImage goes to output 6, not 1.
    const std::type_info& kind = typeid(image);
    if (kind == typeid(BinaryImage)) return 0;
    if (kind == typeid(GrayScaleImage)) return 1;
    if (kind == typeid(RgbColorImage)) return 2;
    if (kind == typeid(RealImage)) return 3;
    if (kind == typeid(IntegerImage)) return 4;
    if (kind == typeid(ComplexImage)) return 5;
    return 6;
}

bool ImageClassIdentifier::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    // Each popped image goes to exactly one of the seven outputs, as the same pointer.
    OutputPortNumber(OutputFor(*image))->Push(image);
    return true;
}

// ---------------------------------------------------------------- ImageCopier

ImageCopier::ImageCopier() {
    Name() = "ImageCopier";
    // In the constructor the processor is neither busy nor owned, so Create just makes the ports.
    Create(2);
}

bool ImageCopier::Create(unsigned n) {
    // Example: 0 or 1 gives 2 outputs, and 500 gives kMaxCopies.
    n = Bounded(n, 2, kMaxCopies);
    if (!RemakePorts(*this, "bool Zel::ImageCopier::Create(unsigned int n)", 1, n)) return false;
    OutputPortNumber(0)->SetName("Original");
    for (unsigned i = 1; i < n; ++i) OutputPortNumber(i)->SetName("Copy");
    VisualRepresentation().Setup(this, false);
    return true;
}

bool ImageCopier::SetNumberOfCopies(unsigned n) {
    // A count below 2 is refused before the busy check and changes nothing.
    if (n < 2) return false;
    n = std::min(n, kMaxCopies);
    if (RefuseBusy(*this, "bool Zel::ImageCopier::SetNumberOfCopies(unsigned int n)")) return false;
    const bool ok = ResizePorts(*this, false, n);
    // The names are applied again to whatever outputs exist, even when ResizePorts failed.
    OutputPortNumber(0)->SetName("Original");
    for (unsigned i = 1; i < NumberOfOutput(); ++i) OutputPortNumber(i)->SetName("Copy");
    return ok;
}

bool ImageCopier::ProcessCode() {
    PushOnEveryOutput(*this, InputPortNumber(0)->Pop());
    return true;
}

bool ImageCopier::ConfigureSelf() {
    const unsigned n = AskNewPortCount("ImageCopier Config", Id(), NumberOfOutput(),
                                    "Enter number of Copies\nthat you want this\nImageCopier to make\n(2 to 10)", 2, 10);
    if (n) SetNumberOfCopies(n);
    return true;
}

bool ImageCopier::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // The key written here is the same one that ReadSelf reads back.
    return WriteWithPortCount(*this, ar, "NumberOfCopies", NumberOfOutput());
}

bool ImageCopier::ReadSelf(StorageLibrary::ArchiveReader& ar) { return ReadWithPortCount(*this, ar, "NumberOfCopies"); }

// ---------------------------------------------------------------- Interleaver

Interleaver::Interleaver() {
    Name() = "Interleaver";
    Create(2);
}

bool Interleaver::Create(unsigned n) {
    // Example: 1 gives 2 inputs, and 11 gives kMaxInputs.
    n = Bounded(n, 2, kMaxInputs);
    if (!RemakePorts(*this, "bool Zel::Interleaver::Create(unsigned int n)", n, 1)) return false;
    VisualRepresentation().Setup(this, false);
    return true;
}

bool Interleaver::SetNumberOfInputs(unsigned n) {
    if (n < 2) return false;
    n = std::min(n, kMaxInputs);
    if (RefuseBusy(*this, "bool Zel::Interleaver::SetNumberOfInputs(unsigned int n)")) return false;
    return ResizePorts(*this, true, n);
}

bool Interleaver::ProcessCode() {
    OutputPort* out = OutputPortNumber(0);
    // Each cycle sends one image from each input in port order; the tests see nothing go out until
    // the last input has delivered.
    for (unsigned i = 0; i < NumberOfInput(); ++i) out->Push(InputPortNumber(i)->Pop());
    return true;
}

bool Interleaver::ConfigureSelf() {
    const unsigned n = AskNewPortCount("Interleaver Config", Id(), NumberOfInput(),
                                    "Enter number of InputPort\nfor this Interleaver\nEnter positive integer\nbetween 2 and 10.");
    if (n) SetNumberOfInputs(n);
    return true;
}

bool Interleaver::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return WriteWithPortCount(*this, ar, "NumberOfInputPorts", NumberOfInput());
}

bool Interleaver::ReadSelf(StorageLibrary::ArchiveReader& ar) { return ReadWithPortCount(*this, ar, "NumberOfInputPorts"); }

// ---------------------------------------------------------------- DeInterleaver

DeInterleaver::DeInterleaver() {
    Name() = "DeInterleaver";
    Create(2);
}

bool DeInterleaver::Create(unsigned n) {
    n = Bounded(n, 2, kMaxOutputs);
    if (!RemakePorts(*this, "bool Zel::DeInterleaver::Create(unsigned int n)", 1, n)) return false;
    // The time-out and the limit are set only after the ports are remade, so a refused Create
    // leaves the queue as it was. Example: 3 outputs ask for a limit of 6; the tests show the
    // queue holding 10 once the request passes 15.
    m_Queue.SetTimeOut(kQueueTimeOut);
    m_Queue.SetLimit(2 * n);
    VisualRepresentation().Setup(this, false);
    return true;
}

bool DeInterleaver::SetNumberOfOutputs(unsigned n) {
    if (n < 2) return false;
    n = std::min(n, kMaxOutputs);
    if (RefuseBusy(*this, "bool Zel::DeInterleaver::SetNumberOfOutputs(unsigned int n)")) return false;
    const bool ok = ResizePorts(*this, false, n);
    // The limit follows the output count that actually results, even if the resize failed.
    m_Queue.SetLimit(2 * NumberOfOutput());
    return ok;
}

bool DeInterleaver::ProcessCode() {
    DealThroughQueue(*this, m_Queue);
    return true;
}
bool DeInterleaver::ConfigureSelf() {
    const unsigned n =
        AskNewPortCount("DeInterleaver Config", Id(), NumberOfOutput(), "Enter number of output ports(2 to 10)");
    if (n) SetNumberOfOutputs(n);
    return true;
}

bool DeInterleaver::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return WriteWithPortCount(*this, ar, "NumberOfOutputPorts", NumberOfOutput());
}

bool DeInterleaver::ReadSelf(StorageLibrary::ArchiveReader& ar) { return ReadWithPortCount(*this, ar, "NumberOfOutputPorts"); }

// ---------------------------------------------------------------- FramePerSecondMeter

FramePerSecondMeter::FramePerSecondMeter() : m_Timer(this) {
    Name() = "FramePerSecondMeter";
    VisualRepresentation().Setup(this, false);
}

// The timer is stopped in the destructor body, so no Tick runs while members are being destroyed.
FramePerSecondMeter::~FramePerSecondMeter() { m_Timer.Stop(); }

void FramePerSecondMeter::ProcessImage(Image*) { m_Tally.Add(); }

int FramePerSecondMeter::FrameCount() { return m_Tally.Frames(); }

bool FramePerSecondMeter::BeforeRun() {
    // The tally is cleared before the timer starts, so the first report counts only frames of this
    // run.
    m_Tally.Restart();
    // A timer that fails to start is traced, but the run still goes ahead, without reports.
    if (!m_Timer.Start(1000)) Debug::Trace("bool FramePerSecondMeter::BeforeRun() Fail to start timer");
    return InPlaceProcessor::BeforeRun();
}

bool FramePerSecondMeter::AfterStop() {
    Debug::Trace("Stopping timer");
    m_Timer.Stop();
    Debug::Trace("Timer Stoped");
    return InPlaceProcessor::AfterStop();
}

void FramePerSecondMeter::Tick() {
    // Tick comes from the timer thread, so it reports nothing while the meter is stopped or asked
    // to stop.
    if (!IsRunning() || RequestStop()) return;
    m_Tally.Report(*this, "%d f/s", "FramePerSecondMeter -> %d frames/sec");
}


}  // namespace Zel
