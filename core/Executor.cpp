/*
 * Runs a single processor through links whose far ends the executor holds. Prepare gives each
 * input and output port a new Link. Only when every attach succeeds does it hand the processor the
 * executor's stop flag, stop event and dummy canvas. Start resets the flag and event before
 * starting the thread; Stop raises both, wakes the processor and joins it. PushImage and PopImage
 * go through the open link ends. UnPrepare, also run by the destructor, stops the processor,
 * deletes the links and clears every processor pointer that still refers to this executor.
 */
#include "Executor.h"

#include "Debug.h"
#include "Image.h"
#include "Port.h"
#include "Processor.h"

namespace Zel {

ExecutorOfOneProcessor::ExecutorOfOneProcessor() = default;

// Running UnPrepare here stops the thread, and the processor keeps no pointer into the destroyed
// executor.
ExecutorOfOneProcessor::~ExecutorOfOneProcessor() { UnPrepare(); }

void ExecutorOfOneProcessor::DeleteLinks() {
    // Deleting a link detaches the port at its one end.
    for (Link* link : m_InputLinks) delete link;
    for (Link* link : m_OutputLinks) delete link;
    // Clearing after deletion stops a later DeleteLinks, such as the second one in UnPrepare, from
    // deleting the same links twice.
    m_InputLinks.clear();
    m_OutputLinks.clear();
}

bool ExecutorOfOneProcessor::Prepare(Processor* processor) {
    // Undoes any previous processor first, so the executor holds at most one at a time.
    if (m_pProcessor) UnPrepare();
    if (!processor) return false;
    Debug::Trace("ExecutorOfOneProcessor::Prepare(..) %s has %d input and %d output ports", processor->Name().c_str(),
                 static_cast<int>(processor->NumberOfInput()), static_cast<int>(processor->NumberOfOutput()));
    bool attached = true;
    for (unsigned i = 0; i < processor->NumberOfInput(); ++i) {
        Link* link = new Link;
        m_InputLinks.push_back(link);
        // The attach is evaluated before &&, so every port is still tried after a failure. Each
        // link enters the vector before its attach, so DeleteLinks reclaims it either way.
        attached = link->AttachSinkEndTo(processor->InputPortNumber(i)) && attached;
    }
    for (unsigned i = 0; i < processor->NumberOfOutput(); ++i) {
        Link* link = new Link;
        m_OutputLinks.push_back(link);
        attached = link->AttachSourceEndTo(processor->OutputPortNumber(i)) && attached;
    }
    if (!attached) {  // a port is linked elsewhere: leave the processor as it was
        DeleteLinks();
        return false;
    }
    m_pProcessor = processor;
    // These pointers are handed over only after every link attached, so a refused processor keeps
    // its own.
    processor->SetStopFlag(&m_StopFlag);
    processor->SetRequestStopEvent(&m_StopEvent);
    processor->VisualRepresentation().SetImmediateCanvas(&m_Canvas);
    m_bPrepared = true;
    return true;
}

bool ExecutorOfOneProcessor::SetIoLinkProperties(unsigned limit, unsigned long timeout) {
    bool done = true;
    for (Link* link : m_InputLinks) done = link->SetLimitAndTimeOut(limit, timeout) && done;
    for (Link* link : m_OutputLinks) done = link->SetLimitAndTimeOut(limit, timeout) && done;
    return done;
}

bool ExecutorOfOneProcessor::Start() {
    // BeforeRun must succeed before anything is reset; when it fails, the flag and the event stay
    // as they were.
    if (!m_pProcessor || !m_pProcessor->BeforeRun()) return false;
    Debug::Trace("bool ExecutorOfProcessor::Start(...) starts Processor %s", m_pProcessor->Name().c_str());
    // Clears the stop request, since the event raised by a previous Stop would otherwise still be
    // set when the thread starts.
    m_StopFlag = 0;
    m_StopEvent.Reset();
    m_pProcessor->SetRequestStopEvent(&m_StopEvent);
    return m_pProcessor->Start(nullptr);
}

bool ExecutorOfOneProcessor::Stop() {
    if (!m_pProcessor) return false;
    if (!m_pProcessor->IsRunning()) {
        // A thread that ended by itself is still joined, but AfterStop is not called on this path.
        m_pProcessor->WaitForThread();  // a run-once thread that ended by itself
        return true;
    }
    // The flag and event are raised, and the processor woken, before the join. This lets a thread
    // waiting on a link with a long time-out return promptly. The flag is cleared again after the
    // join.
    m_StopFlag = 1;
    m_StopEvent.Set();
    m_pProcessor->WakeForStop();
    m_pProcessor->WaitForThread();
    m_StopFlag = 0;
    return m_pProcessor->AfterStop();
}

bool ExecutorOfOneProcessor::PushImage(unsigned input, Image* image) {
    if (!m_pProcessor) {
        Debug::Trace("bool ExecutorOfProcessor::PushImage(...) m_pProcessor == NULL, void ExecutorOfProcessor::Prepare(Zel::Processor* p) has not beed called");
        return false;
    }
    if (input >= m_InputLinks.size()) {
        Debug::Trace("bool ExecutorOfProcessor::PushImage(...) iInputPortNumber == %d is out of range", static_cast<int>(input));
        return false;
    }
    // The image's ownership passes to the link only when AddImage returns true.
    return m_InputLinks[input]->AddImage(image);
}

Image* ExecutorOfOneProcessor::PopImage(unsigned output) {
    if (!m_pProcessor) {
        Debug::Trace("bool ExecutorOfProcessor::PopImage(...) m_pProcessor == NULL, void ExecutorOfProcessor::Prepare(Zel::Processor* p) has not beed called");
        return nullptr;
    }
    if (output >= m_OutputLinks.size()) {
        Debug::Trace("bool ExecutorOfProcessor::PopImage(...) iOutputPortNumber == %d is out of range %d",
                     static_cast<int>(output), static_cast<int>(m_OutputLinks.size()));
        return nullptr;
    }
    // Returns null when nothing arrives within the output link's time-out.
    return m_OutputLinks[output]->RemoveImage();
}

bool ExecutorOfOneProcessor::UnPrepare() {
    if (m_pProcessor) {
        Stop();
        DeleteLinks();
        // The processor outlives this executor: leave it nothing that points here.
        if (m_pProcessor->StopFlag() == &m_StopFlag) m_pProcessor->SetStopFlag(nullptr);
        if (m_pProcessor->RequestStopEvent() == &m_StopEvent) m_pProcessor->SetRequestStopEvent(nullptr);
        if (m_pProcessor->VisualRepresentation().ImmediateCanvas() == &m_Canvas)
            m_pProcessor->VisualRepresentation().SetImmediateCanvas(nullptr);
    }
    DeleteLinks();
    m_pProcessor = nullptr;
    m_bPrepared = false;
    return true;
}

}  // namespace Zel
