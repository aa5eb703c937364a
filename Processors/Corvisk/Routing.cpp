/*
 * Router processors whose port counts come from a constructor, a dialog or a saved file. Bounded
 * clamps every count between a per-class floor and kMaxPorts. Each Create remakes the ports and
 * sets the box up again, and each ReadSelf reads its count key before the Processor section. The
 * DeMultiplexer and the Delay keep images in a Zel::Queue: the DeMultiplexer's queue limit follows
 * its output count, and the Delay passes its stop request to the queue calls.
 */
#include "Routing.h"

#include <algorithm>

#include "BuiltinProcessors.h"

namespace UtilityProcessor {

namespace {

// Clamps to low..kMaxPorts: with low 2, n = 0 gives 2, 15 gives 10 and 5 stays 5.
unsigned Bounded(unsigned n, unsigned low) { return std::min(std::max(n, low), kMaxPorts); }

// A port count asked through "IntegerEnterDialog"; 0 when cancelled or when
// the answer lies outside low..kMaxPorts, which changes nothing.
unsigned AskCount(Zel::Processor& p, const char* title, unsigned current, const char* info, unsigned low,
                  bool sendRange) {
    int value = 0;
    // When sendRange is false the dialog gets 0 and 0 as its bounds, but the answer is still
    // checked against low..kMaxPorts below.
    const int min = sendRange ? static_cast<int>(low) : 0, max = sendRange ? static_cast<int>(kMaxPorts) : 0;
    if (!Zel::AskPortCount(title, p.Id(), current, info, value, min, max)) return 0;
    if (value < static_cast<int>(low) || value > static_cast<int>(kMaxPorts)) return 0;
    return static_cast<unsigned>(value);
}

void NameDuplicatorOutputs(Zel::Processor& p) {
    p.OutputPortNumber(0)->SetName("Original");
    // Renames every output, so ports just added also read "Duplicate".
    for (unsigned i = 1; i < p.NumberOfOutput(); ++i) p.OutputPortNumber(i)->SetName("Duplicate");
}

}  // namespace

bool ReadConsumerInputs(Zel::ImageConsumer& p, StorageLibrary::ArchiveReader& ar, bool resizable) {
    // A floor of 1: a missing or 0 count gives one input, and 12 gives 10.
    p.Create(Bounded(Zel::ReadPortCount(ar, "NumberOfInputPorts"), 1));
    p.VisualRepresentation().Setup(&p, resizable);
    // Calls the Processor base directly, so a caller's own ReadSelf override is not entered again.
    return p.Zel::Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- Duplicator

Duplicator::Duplicator() {
    Name() = "Duplicator";
    Create(2);
}

bool Duplicator::Create(unsigned n) {
    // One input and at least two outputs; the signature string is passed along to RemakePorts.
    if (!Zel::RemakePorts(*this, "bool UtilityProcessor::Duplicator::Create(unsigned int n)", 1, Bounded(n, 2)))
        return false;
    NameDuplicatorOutputs(*this);
    VisualRepresentation().Setup(this, false);
    return true;
}

bool Duplicator::ProcessCode() {
    Zel::PushOnEveryOutput(*this, InputPortNumber(0)->Pop());
    return true;
}

bool Duplicator::ConfigureSelf() {
    // For example, with 3 outputs an answer of 5 adds 2 and renames them, an answer of 2 removes
    // 1, and 0 (cancelled or out of range) or 3 changes nothing.
    const unsigned have = NumberOfOutput();
    const unsigned n = AskCount(*this, "Duplicator Config", have,
                                "Enter number of Copies\nthat you want this\nDuplicator to make\n(2 to 10)", 2, true);
    if (n > have) {
        AddOutputPort(n - have);
        NameDuplicatorOutputs(*this);
    } else if (n != 0 && n < have) {
        RemoveOutputPort(have - n);
    }
    return true;
}

bool Duplicator::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // Written under "NumberOfCopies", the key ReadSelf reads back.
    ar.Write("NumberOfCopies", NumberOfOutput());
    return Zel::Processor::WriteSelf(ar);
}

bool Duplicator::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // The result of Create is not checked; the Processor section is read either way.
    Create(Zel::ReadPortCount(ar, "NumberOfCopies"));
    return Zel::Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- Multiplexer

Multiplexer::Multiplexer() {
    Name() = "Multiplexer";
    Create(2);
}

bool Multiplexer::Create(unsigned n) {
    if (!Zel::RemakePorts(*this, "bool UtilityProcessor::Multiplexer::Create(unsigned int n)", Bounded(n, 2), 1))
        return false;
    VisualRepresentation().Setup(this, false);
    return true;
}

bool Multiplexer::ProcessCode() {
    Zel::OutputPort* out = OutputPortNumber(0);
    // One pop per input, in index order, each pushed onto the single output, so one cycle makes
    // NumberOfInput pushes.
    for (unsigned i = 0; i < NumberOfInput(); ++i) out->Push(InputPortNumber(i)->Pop());
    return true;
}

bool Multiplexer::ConfigureSelf() {
    const unsigned n =
        AskCount(*this, "Multiplex Config", NumberOfInput(),
                 "Enter number of InputPort\nfor this Multiplexer\nEnter positive integer\nbetween 2 and 10.", 2, false);
    // The true flag resizes inputs; DeMultiplexer passes false for its outputs.
    if (n) Zel::ResizePorts(*this, true, n);
    return true;
}

bool Multiplexer::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("NumberOfInputPorts", NumberOfInput());
    return Zel::Processor::WriteSelf(ar);
}

bool Multiplexer::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    Create(Zel::ReadPortCount(ar, "NumberOfInputPorts"));
    return Zel::Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- DeMultiplexer

DeMultiplexer::DeMultiplexer() {
    Name() = "DeMultiplexer";
    Create(2);
}

bool DeMultiplexer::Create(unsigned n) {
    const unsigned m = Bounded(n, 2);
    if (!Zel::RemakePorts(*this, "bool UtilityProcessor::DeMultiplexer::Create(unsigned int n)", 1, m)) return false;
    // The timeout and the limit are set again on each Create; for example, 10 outputs allow 20
    // queued images.
    m_Queue.SetTimeOut(kQueueTimeOut);
    m_Queue.SetLimit(2 * m);
    VisualRepresentation().Setup(this, false);
    return true;
}

bool DeMultiplexer::ProcessCode() {
    Zel::DealThroughQueue(*this, m_Queue);
    return true;
}

bool DeMultiplexer::ConfigureSelf() {
    const unsigned n = AskCount(*this, "DeMultiplexer Config", NumberOfOutput(),
                                "Enter number of output ports(2 to 10)", 2, false);
    // The limit is recomputed from the count the ports actually reached, and only when the resize
    // succeeds.
    if (n && Zel::ResizePorts(*this, false, n)) m_Queue.SetLimit(2 * NumberOfOutput());
    return true;
}

bool DeMultiplexer::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("NumberOfOutputPorts", NumberOfOutput());
    return Zel::Processor::WriteSelf(ar);
}

bool DeMultiplexer::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    Create(Zel::ReadPortCount(ar, "NumberOfOutputPorts"));
    return Zel::Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- Destroyer

Destroyer::Destroyer() {
    Name() = "Destroyer";
    ImageConsumer::Create(1);
}

// A null image is allowed, because deleting a null pointer does nothing.
void Destroyer::Consume(Zel::Image* image) { delete image; }

bool Destroyer::ConfigureSelf() {
    const unsigned n =
        AskCount(*this, "Destroyer Config", NumberOfInput(),
                 "Enter number of InputPort\nfor this Destroyer\nEnter positive integer\nbetween 1 and 10.", 1, false);
    if (n) Zel::ResizePorts(*this, true, n);
    return true;
}

// Inputs have a floor of 1 and the box is not resizable.
bool Destroyer::ReadSelf(StorageLibrary::ArchiveReader& ar) { return ReadConsumerInputs(*this, ar, false); }

// ---------------------------------------------------------------- Delay

Delay::Delay() {
    Name() = "Delay";
    VisualRepresentation().Setup(this, false);
}

void Delay::ProcessImage(Zel::Image*) {
    // Queue waits receive this check, so a stop request can end them.
    const Zel::StopCheck stopped = [this] { return RequestStop(); };
    // With two held, the oldest leaves before the new image is popped; for example, with A and B
    // held, A is pushed and then C is queued.
    if (m_Queue.NumberOfImages() >= 2) OutputPortNumber(0)->Push(m_Queue.RemoveImage(stopped));
    Zel::Image* held = InputPortNumber(0)->Pop();
    if (!held) return;
    // Ownership moves to the queue before adding; if the add fails, the image is deleted here
    // instead.
    ReleaseImage(held);  // the queue keeps it from here on
    if (!m_Queue.AddImage(held, stopped)) delete held;
}

// ---------------------------------------------------------------- ImageTypeIdentifier

ImageTypeIdentifier::ImageTypeIdentifier() {
    Name() = "ImageTypeIdentifier";
    Create(1, 7, true);
    Zel::ImageClassIdentifier::NamePorts(*this);
}

bool ImageTypeIdentifier::ProcessCode() {
    Zel::Image* image = InputPortNumber(0)->Pop();
    if (!image) return false;
    // OutputFor picks the port; the image itself is pushed unchanged.
    OutputPortNumber(Zel::ImageClassIdentifier::OutputFor(*image))->Push(image);
    return true;
}

}  // namespace UtilityProcessor
