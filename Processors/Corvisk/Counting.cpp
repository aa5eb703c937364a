/*
 * Implements the counting and frame-rate processors declared in Counting.h. Both counters pass
 * their count, limit and text buffer to Zel::CountImage for each image. Both store limit and count
 * through Zel::WriteCounter and Zel::ReadCounter ahead of their base class's own fields. The
 * frame-rate meter adds one to its tally per image on the processor's thread, while its timer
 * calls Tick to report and restart the tally. BeforeRun starts that timer, and AfterStop and the
 * destructor stop it.
 */
#include "Counting.h"

#include "Debug.h"
#include "Routing.h"

namespace UtilityProcessor {

// ---------------------------------------------------------------- CountImageAndPassItThrough

CountImageAndPassItThrough::CountImageAndPassItThrough() : m_uCount(0), m_uLimit(0), m_szText() {
    Name() = "CountImageAndPassItThrough";
    VisualRepresentation().Setup(this, false);
}

void CountImageAndPassItThrough::ProcessImage(Zel::Image*) {
    if (!IsRunSilent()) Zel::CountImage(*this, m_uCount, m_uLimit, m_szText);
}

bool CountImageAndPassItThrough::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    Zel::WriteCounter(ar, m_uLimit, m_uCount);
    return Zel::Processor::WriteSelf(ar);
}

bool CountImageAndPassItThrough::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    Zel::ReadCounter(ar, m_uLimit, m_uCount);
    return Zel::Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- CountImageAndDestroyIt

CountImageAndDestroyIt::CountImageAndDestroyIt()
    : m_bResetBeforeRun(false), m_uCount(0), m_uLimit(0), m_szText() {
    Name() = "CountImageAndDestroyIt";
    ImageConsumer::Create(1);
}

void CountImageAndDestroyIt::Consume(Zel::Image* image) {
    // The image is deleted before counting, so it is gone even when this image reaches the limit
    // and the pipeline is asked to stop.
    delete image;
    if (!IsRunSilent()) Zel::CountImage(*this, m_uCount, m_uLimit, m_szText);
}

bool CountImageAndDestroyIt::BeforeRun() {
    if (!ImageConsumer::BeforeRun()) return false;
    // Without this flag the count carries over from the previous run and from a loaded file.
    if (m_bResetBeforeRun) m_uCount = 0;
    return true;
}

bool CountImageAndDestroyIt::ConfigureSelf() {
    bool reset = m_bResetBeforeRun;
    int inputs = static_cast<int>(NumberOfInput());
    std::uint32_t limit = m_uLimit;
    // When the settings dialog returns false nothing changes, yet true is still returned.
    if (!Zel::AskCounterSettings(reset, inputs, limit)) return true;
    // Inputs are resized only for a count within 1..kMaxPorts and when RefuseBusy returns false;
    // limit and reset are applied either way.
    if (inputs >= 1 && inputs <= static_cast<int>(kMaxPorts) && !Zel::RefuseBusy(*this, "bool UtilityProcessor::CountImageAndDestroyIt::ConfigureSelf()"))
        Zel::ResizePorts(*this, true, static_cast<unsigned>(inputs));
    m_uLimit = limit;
    m_bResetBeforeRun = reset;
    return true;
}

bool CountImageAndDestroyIt::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    Zel::WriteCounter(ar, m_uLimit, m_uCount);
    ar.Write("ResetBeforeRun", m_bResetBeforeRun ? 1 : 0);
    return ImageConsumer::WriteSelf(ar);
}

bool CountImageAndDestroyIt::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // An archive that is not loaded leaves limit and count untouched and turns reset before run
    // on.
    if (ar.IsLoaded()) {
        Zel::ReadCounter(ar, m_uLimit, m_uCount);
        int reset = 0;
        ar.Read("ResetBeforeRun", reset);
        m_bResetBeforeRun = reset == 1;
    } else {
        m_bResetBeforeRun = true;
    }
    return ReadConsumerInputs(*this, ar, false);
}

// ---------------------------------------------------------------- FramesPerSecondComputer

FramesPerSecondComputer::FramesPerSecondComputer() : m_Timer(this) {
    Name() = "FramesPerSecondComputer";
    VisualRepresentation().Setup(this, false);
}

FramesPerSecondComputer::~FramesPerSecondComputer() { m_Timer.Stop(); }

void FramesPerSecondComputer::ProcessImage(Zel::Image*) { m_Tally.Add(); }

bool FramesPerSecondComputer::BeforeRun() {
    if (!InPlaceProcessor::BeforeRun()) return false;
    m_Tally.Restart();
    // A timer that fails to start is only traced; the run still goes ahead, with no per-second
    // report.
    if (!m_Timer.Start(1000)) Debug::Trace("bool FramesPerSecondComputer::BeforeRun() Fail to start timer");
    return true;
}

bool FramesPerSecondComputer::AfterStop() {
    m_Timer.Stop();
    return InPlaceProcessor::AfterStop();
}

void FramesPerSecondComputer::DrawOutput() {
    m_Tally.Report(*this, "%d frames/sec", "FramesPerSecondComputer -> %d frames/sec");
}

void FramesPerSecondComputer::Tick() {
    // Once the processor has stopped running or a stop is asked, the tick draws nothing.
    if (IsRunning() && !RequestStop()) DrawOutput();
}

}  // namespace UtilityProcessor
