/*
 * Runs image-processing stages on their own threads and keeps the engine-wide throttle and link
 * defaults. A Worker owns one thread: Start clears its marks and launches Run, which needs a stop
 * flag and wraps RunCode so that any exception ends with the crashed mark set. Processor::RunCode
 * loops: it waits on the stop event, pulls input images through the ports, calls ProcessCode and
 * pushes outputs. It records each popped image in a per-cycle ledger so that a throw can delete
 * them. A thread-local pointer lets image destructors find the ledger of the loop running on their
 * thread, and port add and remove calls are refused while the processor or its pipeline runs.
 */
#include "Processor.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Debug.h"
#include "Image.h"
#include "OSX.h"
#include "Pipeline.h"
#include "Port.h"
#include "StorageLibrary.h"

namespace Zel {

// Read by every cycle of every processor; the setter keeps it in 1..100, so the cycle wait of 102
// minus this value runs from 2 ms (at 100) to 101 ms (at 1).
std::atomic<unsigned long> CpuUsedAggressiveness{100};
// Link defaults: stored and returned as given, with no range check here.
std::atomic<unsigned long> dwDafaultLinkIoTimeOut{1000};
std::atomic<unsigned int> uiDefaultLinkMaxSize{2};

void SetCpuUsedAggressivenessFactor(unsigned long factor) {
    // Out-of-range factors fall back to the maximum, not to the nearest bound: 0 gives 100 and 150
    // gives 100.
    if (factor < 1 || factor > 100) factor = 100;
    CpuUsedAggressiveness = factor;
}

unsigned long GetCpuUsedAggressivenessFactor() { return CpuUsedAggressiveness; }

void SetDefaultLinkIoTimeOutAndMaxSize(unsigned long timeout, unsigned int size) {
    dwDafaultLinkIoTimeOut = timeout;
    uiDefaultLinkMaxSize = size;
}

void GetDefaultLinkIoTimeOutAndMaxSize(unsigned long& timeout, unsigned int& size) {
    timeout = dwDafaultLinkIoTimeOut;
    size = uiDefaultLinkMaxSize;
}

unsigned int DefaultLinkMaxSize() { return uiDefaultLinkMaxSize; }
unsigned long DefaultLinkIoTimeOut() { return dwDafaultLinkIoTimeOut; }

namespace {

// The processor whose run loop this thread is in, for ForgetImage.
thread_local Processor* t_pRunningHere = nullptr;

// Scoped marker for the thread's current run loop: it saves the previous pointer and restores it
// on destruction, so a nested loop on the same thread hands the mark back when it leaves.
class RunningHere {
public:
    explicit RunningHere(Processor* processor) : m_pPrevious(t_pRunningHere) { t_pRunningHere = processor; }
    ~RunningHere() { t_pRunningHere = m_pPrevious; }
    RunningHere(const RunningHere&) = delete;
    RunningHere& operator=(const RunningHere&) = delete;

private:
    Processor* m_pPrevious;
};

// Appends n ports numbered on from the list's count, named by `format`.
template <class PortT>
void AppendPorts(Processor* owner, std::vector<PortT*>& ports, unsigned n, const char* format) {
    char name[32];
    for (unsigned i = 0; i < n; ++i) {
        // Numbering continues from the current count: with two inputs, adding two more names them
        // "in2" and "in3". A name longer than 31 characters is cut off by snprintf.
        const unsigned number = static_cast<unsigned>(ports.size());
        PortT* port = new PortT;
        snprintf(name, sizeof name, format, number);
        port->Set(owner, number, name);
        ports.push_back(port);
    }
}

// Deletes the last n ports, removing their links through the pipeline first.
template <class PortT>
void DeleteLastPorts(Pipeline* pipeline, std::vector<PortT*>& ports, unsigned n) {
    // Callers check that n does not exceed the number of ports, since back() on an empty vector is
    // undefined.
    for (unsigned i = 0; i < n; ++i) {
        PortT* port = ports.back();
        // With a pipeline, the link goes through RemoveLink so the pipeline drops it; without one,
        // deleting the port detaches it.
        if (port->AttachedLink() && pipeline) pipeline->RemoveLink(port->AttachedLink());
        ports.pop_back();
        delete port;  // detaches a link that is not the pipeline's
    }
}

}  // namespace

// ---------------------------------------------------------------- Worker

Worker::Worker() : m_strName("PureZel::Worker"), m_strLibraryName("StackOrHeap") {}

Worker::~Worker() {
    // Only sets the request flag; OnStopRequested is not called here, and Wait then joins the
    // thread.
    if (IsRunning()) m_bStopRequested = true;
    m_thread.Wait(0);
}

int Worker::Run() {
    // Without a stop flag the thread returns at once and RunCode never runs.
    if (!m_pStopFlag) {
        Debug::Trace("Zel::Worker::Run(void) -> %s, StopFlag has not been setted", m_strName.c_str());
        return 0;
    }
    Debug::Trace("worker %s has started running", m_strName.c_str());
    try {
        const int result = RunCode();
        Debug::Trace("worker %s has stopped running", m_strName.c_str());
        return result;
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        m_bCrashed = true;
        Debug::Error("Zel::Worker %s has produced exception.\nClick Ok and Stop Pipeline.", m_strName.c_str());
    } catch (...) {
        Debug::Error("Unknown exception has occured at %s", m_strName.c_str());
        m_bCrashed = true;
    }
    return 0;
}

bool Worker::Start(const char* threadName) {
    if (IsRunning()) return m_thread.Start(this);  // reports "already running"
    // Joins a thread that finished on its own, so the Thread object can be started again.
    m_thread.Wait(0);  // reap the thread of the previous run
    m_bStopRequested = false;
    // Cleared here, not in the new thread, so a monitor never reads the mark
    // of the previous run.
    m_bCrashed = false;
    if (threadName) m_strThreadName = threadName;
    return m_thread.Start(this);
}

void Worker::Stop() {
    if (IsRunning()) {
        m_bStopRequested = true;
        // The request flag is set before the wake-up, so a thread woken by OnStopRequested sees
        // the stop when it checks RequestStop.
        OnStopRequested();
        Debug::Trace("Start waiting for %s to stop", m_strName.c_str());
        m_thread.Wait(0);
        Debug::Trace("%s has stopped", m_strName.c_str());
    } else {
        // Not running: still joins, to reap a thread that ended by itself.
        m_thread.Wait(0);
    }
}

void Worker::RequestStopButDontWait() {
    if (IsRunning()) {
        m_bStopRequested = true;
        OnStopRequested();
        Debug::Trace("request %s to stop", m_strName.c_str());
    }
}

bool Worker::RequestStop() const {
    // Only the value 1 in the owner's flag counts as a stop; any other value is ignored.
    return (m_pStopFlag && *m_pStopFlag == 1) || m_bStopRequested;
}

bool Worker::WaitForThread() { return m_thread.Wait(0) == 0; }

// ---------------------------------------------------------------- Processor

Processor::Processor() { Name() = "Zel::Processor"; }

Processor::~Processor() {
    // The derived parts are gone already; a thread still running here would
    // call into them. Stop it before anything else.
    Stop();
    Destroy();
}

bool Processor::Create(unsigned nIn, unsigned nOut, bool withVisual) {
    // A second call changes nothing and still reports success, so port counts read later do not
    // replace the existing ports.
    if (m_bIsCreated) {
        // Called from ReadSelf, when the name may still be the file's.
        Debug::Trace("Zel::Processor::Create(..) m_bIsCreate == true, at %s", Debug::Escaped(Name()).c_str());
        return true;
    }
    // At least one port is required: Create(0, 0, ...) fails and leaves the processor uncreated.
    if (nIn + nOut == 0) {
        Debug::Trace("Zel::Processor::Create(int nInput, int nOutput), trying to create Zel::Processor with no input or output");
        return false;
    }
    AppendPorts(this, m_InputPorts, nIn, "in%u");
    AppendPorts(this, m_OutputPorts, nOut, "out%u");
    if (withVisual) m_Visual.Setup(this, false);
    m_bIsCreated = true;
    return true;
}

void Processor::Destroy() {
    m_bIsCreated = false;
    // Ports are deleted directly; their links are not removed through the pipeline here.
    for (InputPort* port : m_InputPorts) delete port;
    for (OutputPort* port : m_OutputPorts) delete port;
    m_InputPorts.clear();
    m_OutputPorts.clear();
}

InputPort* Processor::InputPortNumber(unsigned i) {
    if (i >= m_InputPorts.size()) {
        Debug::Assert(true, "Zel::Processor::InputPortNumber(unsigned int iNo), iNo == %d is out of rangeat Processor %s",
                      static_cast<int>(i), Name().c_str());
        throw std::out_of_range("Zel::Processor::InputPortNumber");
    }
    return m_InputPorts[i];
}

OutputPort* Processor::OutputPortNumber(unsigned i) {
    if (i >= m_OutputPorts.size()) {
        Debug::Assert(true, "Zel::Processor::OutputPortNumber(unsigned int iNo), iNo == %d is out of range at Processor %s",
                      static_cast<int>(i), Name().c_str());
        throw std::out_of_range("Zel::Processor::OutputPortNumber");
    }
    return m_OutputPorts[i];
}

void Processor::RunInputIO() {
    for (InputPort* port : m_InputPorts) port->RunIO();
}

void Processor::RunOutputIO() {
    for (OutputPort* port : m_OutputPorts) port->RunIO();
}

// A side with no ports places no demand, so a source with 0 inputs and 1 linked output is ready.
bool Processor::IsReadyToRun() const {
    for (const InputPort* port : m_InputPorts)
        if (!port->IsLinkAttached()) return false;
    for (const OutputPort* port : m_OutputPorts)
        if (!port->IsLinkAttached()) return false;
    return true;
}

// The pipeline's state is checked too, so the structure is locked even while this processor's own
// thread is idle.
bool Processor::IsBusy() const { return IsRunning() || (m_pOwner && m_pOwner->IsRunning()); }

bool Processor::RefuseWhileBusy(const char* operation) {
    if (!IsBusy()) return false;
    Debug::Trace("%s cannot perform operation while running, at Processor %s", operation, Name().c_str());
    return true;
}

bool Processor::DisconnectAllLinks() {
    // Only this processor's thread is checked; a processor with no pipeline cannot remove links
    // and fails.
    if (IsRunning()) {
        Debug::Trace("Zel::Processor::DisconnectAllLinks(void) cannot perform operation while running");
        return false;
    }
    if (!m_pOwner) {
        Debug::Trace("Zel::Processor::DisconnectAllLinks(void) FAIL, because this(%s) has not been added to a ZelPipeline",
                     Name().c_str());
        return false;
    }
    for (InputPort* port : m_InputPorts)
        if (port->AttachedLink()) m_pOwner->RemoveLink(port->AttachedLink());
    for (OutputPort* port : m_OutputPorts)
        if (port->AttachedLink()) m_pOwner->RemoveLink(port->AttachedLink());
    return true;
}

// Runs on the stopping thread: waking every attached link releases a processor thread blocked in
// port I/O, so it returns to the loop and sees the stop.
void Processor::OnStopRequested() {
    for (InputPort* port : m_InputPorts)
        if (Link* link = port->AttachedLink()) link->WakeWaiters();
    for (OutputPort* port : m_OutputPorts)
        if (Link* link = port->AttachedLink()) link->WakeWaiters();
}

void Processor::RequestPipelineToStop() {
    if (!m_pOwner) {
        Debug::Trace("%s void Processor::RequestPipelineToStop(void) NULL == m_pPipeline", Name().c_str());
        return;
    }
    Debug::Trace("%s has requested pipeline to stop", Name().c_str());
    // Caught by RunCode as code -1, which drops the held images, marks the processor crashed and
    // leaves the loop. Thrown outside a cycle, the int reaches that caller instead.
    throw -1;
}

int Processor::RunCode() {
    Cocoa::AutoReleasePool pool;
    // Makes ForgetImage on this thread reach this processor's ledger for the whole loop.
    RunningHere here(this);
    Debug::Trace("%s(%d)started", Name().c_str(), Id());
    for (;;) {
        // Recomputed each cycle, so a change of the factor takes effect on the next wait.
        const unsigned long wait = 102 - CpuUsedAggressiveness;
        int waited = ThreadLibrary::Event::eTimeOut;
        if (m_pRequestStopEvent)
            waited = m_pRequestStopEvent->Wait(wait);
        else
            ThreadLibrary::Sleep(wait);
        // Any result other than a timeout means the stop event fired or the wait failed, and
        // either one ends the loop. With no event, the sleep keeps the value at timeout.
        if (waited != ThreadLibrary::Event::eTimeOut) break;
        if (RequestStop()) break;

        bool leave = false;
        try {
            RunInputIO();
            ProcessCode();
            RunOutputIO();
            // The ledger only forgets these pointers and deletes nothing: a finished cycle leaves
            // images with whoever holds them.
            m_HeldImages.clear();  // what was not pushed the code has kept or deleted
        } catch (int code) {
            // Whatever the cycle popped and still holds is deleted before the code is examined.
            DropHeldImages();
            if (code == -1) {
                SetCrashed(true);
                Debug::Trace("Processor %s has requested pipeline to stop", Name().c_str());
                leave = true;
            } else if (code == -2) {
                Debug::Trace("one of IoPort of %s has requested pipeline to stop", Name().c_str());
                leave = true;
            }
        } catch (const Debug::ErrorReport& report) {
            // It says what went wrong: the user is told that, not "unknown".
            DropHeldImages();
            Debug::Error("Processor %s has generated an error,\n%s\npipeline will stop", Name().c_str(), report.Text());
            SetCrashed(true);
            leave = true;
        } catch (...) {
            DropHeldImages();
            Debug::Error("Processor %s has generated an unknown exception,\npipeline will stop", Name().c_str());
            SetCrashed(true);
            leave = true;
        }
        if (leave) break;
        // Run-once mode is cleared on its way out, so the next start loops normally unless it is
        // set again.
        if (m_bRunOnce) {
            m_bRunOnce = false;
            break;
        }
    }
    Debug::Trace("%s(%d) stopped", Name().c_str(), Id());
    return 0;
}

void Processor::HoldImage(Image* image) {
    // Null pops are not recorded.
    if (image) m_HeldImages.push_back(image);
}

void Processor::ReleaseImage(Image* image) {
    // Removes only the first match, so an image held twice stays held once.
    auto it = std::find(m_HeldImages.begin(), m_HeldImages.end(), image);
    if (it != m_HeldImages.end()) m_HeldImages.erase(it);
}

void Processor::DeleteImage(Image* image) {
    ReleaseImage(image);
    delete image;
}

// Static: it finds the ledger through the thread-local pointer. On a thread outside any run loop
// it does nothing.
void Processor::ForgetImage(Image* image) {
    if (t_pRunningHere) t_pRunningHere->ReleaseImage(image);
}

void Processor::DropHeldImages() {
    // The ledger is emptied first because each delete calls ForgetImage, which erases from
    // m_HeldImages; with the swap, that erase searches an empty vector instead of the one being
    // iterated.
    std::vector<Image*> held;
    held.swap(m_HeldImages);
    for (Image* image : held) delete image;
}

bool Processor::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    // Writes Name, Id and both port counts, then the visual, in the order ReadSelf reads them
    // back.
    doc.BeginSection("Processor");
    doc.Write("Name", Name());
    doc.Write("Id", Id());
    doc.Write("NumberOfInput", static_cast<int>(NumberOfInput()));
    doc.Write("NumberOfOutput", static_cast<int>(NumberOfOutput()));
    m_Visual.WriteSelf(doc);
    doc.EndSection();
    return true;
}

bool Processor::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    if (!doc.EnterSection("Processor")) {
        Debug::Trace("Zel::Processor::ReadSelf(..) fail to enter section Zel::Processor on XmlDoc");
        return false;
    }
    std::string name;
    doc.Read("Name", name);
    if (!name.empty()) Name() = name;  // a missing name does not erase the class's own
    int id = 0;
    doc.Read("Id", id);
    Id() = id;
    int inputs = 0, outputs = 0;
    doc.Read("NumberOfInput", inputs);
    doc.Read("NumberOfOutput", outputs);
    // Counts come from a file: keep them sane.
    inputs = std::min(std::max(inputs, 0), static_cast<int>(kMaxPortsFromFile));
    outputs = std::min(std::max(outputs, 0), static_cast<int>(kMaxPortsFromFile));
    // The result is not checked: with both counts 0, Create fails, but the visual is still read
    // and ReadSelf returns true.
    Create(static_cast<unsigned>(inputs), static_cast<unsigned>(outputs), true);
    m_Visual.ReadSelf(doc);
    doc.LeaveSection();
    return true;
}

bool Processor::ConfigureSelf() { return false; }

bool Processor::IsConfigurable() { return false; }

Processor* Processor::New() {
    Debug::Error("FATAL ERROR!!!!\nProcessor %s have not implemented Zel::Processor* New(void) method.", Name().c_str());
    return nullptr;
}

bool Processor::CanRunRemotely() { return true; }

void Processor::DrawSelf(Graphics2D::Canvas&, Adt::Rectangle<int>&) {}

bool Processor::BeforeRun() { return true; }

bool Processor::AfterStop() { return true; }

bool Processor::AddInputPort(unsigned n) {
    if (RefuseWhileBusy("void Processor::AddInputPort(unsigned int n)")) return false;
    AppendPorts(this, m_InputPorts, n, "in%u");
    // The visual is rebuilt after every port change so it matches the new counts.
    m_Visual.Setup(this, false);
    m_Visual.MoveTo(-1, -1);
    return true;
}

bool Processor::AddOutputPort(unsigned n) {
    if (RefuseWhileBusy("void Processor::AddOutputPort(unsigned int n)")) return false;
    AppendPorts(this, m_OutputPorts, n, "Out%u");
    m_Visual.Setup(this, false);
    m_Visual.MoveTo(-1, -1);
    return true;
}

bool Processor::RemoveInputPort(unsigned n) {
    if (RefuseWhileBusy("void Processor::RemoveInputPort(unsigned int n)")) return false;
    if (NumberOfInput() == 0) {
        Debug::Trace("void Processor::RemoveInputPort(unsigned int n), but 0 == NumberOfInputPort()");
        return false;
    }
    // Refuses any removal that would leave no ports at all: with 3 inputs and 0 outputs, n = 3
    // fails here.
    if (n >= NumberOfInput() + NumberOfOutput()) {
        Debug::Trace("void Processor::RemoveInputPort(unsigned int n), will result in a processor without any Input or Output port");
        return false;
    }
    // With 1 input and 3 outputs, n = 2 passes the total check but fails here.
    if (n > NumberOfInput()) {
        Debug::Trace("void Processor::RemoveInputPort(unsigned int n), n == %u is more than the %u input ports of %s", n,
                     NumberOfInput(), Name().c_str());
        return false;
    }
    DeleteLastPorts(m_pOwner, m_InputPorts, n);
    m_Visual.Setup(this, false);
    m_Visual.MoveTo(-1, -1);
    return true;
}

bool Processor::RemoveOutputPort(unsigned n) {
    if (RefuseWhileBusy("void Processor::RemoveOutputPort(unsigned int n)")) return false;
    if (NumberOfOutput() == 0) {
        Debug::Trace("void Processor::RemoveOutputPort(unsigned int n), but 0 == NumberOfOutputPort()");
        return false;
    }
    // Same checks as for inputs: with 2 inputs and 1 output, n = 1 would leave the two inputs and
    // is allowed.
    if (n >= NumberOfInput() + NumberOfOutput()) {
        Debug::Trace("void Processor::RemoveOutputPort(unsigned int n), will result in a processor without any Input or Output port");
        return false;
    }
    if (n > NumberOfOutput()) {
        Debug::Trace("void Processor::RemoveOutputPort(unsigned int n), n == %u is more than the %u output ports of %s", n,
                     NumberOfOutput(), Name().c_str());
        return false;
    }
    DeleteLastPorts(m_pOwner, m_OutputPorts, n);
    m_Visual.Setup(this, false);
    m_Visual.MoveTo(-1, -1);
    return true;
}

}  // namespace Zel
