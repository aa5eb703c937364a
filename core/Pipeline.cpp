/*
 * Manages a set of processors and the links between their ports, and starts, watches and stops
 * them as one run. Edits such as adding or removing a processor or link are refused while a run or
 * a stop is in progress. Run starts every processor's thread and then a monitor thread. The
 * monitor polls the processors and asks for a stop when one has crashed or none is still running.
 * Stop lets only one caller at a time do the work, and any other caller waits until that stop is
 * done. A thread-local pointer records which pipeline's monitor runs on the current thread, so
 * that Stop and JoinMonitor never wait for their own thread.
 */
#include "Pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <climits>
#include <cstdint>
#include <ctime>

#include "Debug.h"
#include "PipelineFile.h"
#include "Port.h"
#include "StorageLibrary.h"

namespace Zel {

namespace {

// The pipeline whose monitor runs on this thread, if any.
thread_local const Pipeline* t_pMonitoredPipeline = nullptr;

}  // namespace

// ---------------------------------------------------------------- Monitor

Pipeline::Monitor::Monitor(Pipeline* pipeline) : m_pPipeline(pipeline) {
    Name() = "Pipeline::Monitor";
    // The monitor thread watches its own m_StopFlag, not the pipeline's flag, so it can be told to
    // end on its own.
    SetStopFlag(&m_StopFlag);
}

Pipeline::Monitor::~Monitor() {
    // The flag is set before Stop so that the thread loop sees it and ends.
    m_StopFlag = 1;
    Stop();
}

int Pipeline::Monitor::RunCode() {
    // Stop and JoinMonitor called from this thread, directly or through askForStop, check this
    // pointer so they do not try to join the thread they run on.
    t_pMonitoredPipeline = m_pPipeline;
    Debug::Trace("Pipeline Monitor has started running");
    bool asked = false;  // a stop is asked for once per run
    // With a GUI controller the stop goes through the GUI; otherwise Stop runs here, and its
    // JoinMonitor returns at once because OnMonitorThread is true.
    auto askForStop = [this, &asked] {
        asked = true;
        if (GuiControlOfPipeline* gui = m_pPipeline->m_pGuiController)
            gui->RequestStop();
        else
            m_pPipeline->Stop();
    };
    for (;;) {
        // A monitor told to stop returns here without asking the pipeline to stop.
        if (RequestStop()) {
            Debug::Trace("Pipeline Monitor has stopped running");
            t_pMonitoredPipeline = nullptr;
            return 0;
        }
        int running = 0;
        for (Processor* processor : m_pPipeline->m_Processors) {
            if (processor->IsRunning()) ++running;
            if (processor->IsCrashed()) {
                if (!asked) {
                    // Once stopped, the editor may delete the processor at once.
                    const std::string name = processor->Name();
                    askForStop();
                    Debug::Trace("Pipeline has stopped because, Processor \"%s\" has requested pipeline to stop",
                                 name.c_str());
                }
                // Counting stops at the first crashed processor, so `running` covers only the
                // processors before it. If none of those run, the outer loop ends.
                break;
            }
        }
        // Every processor has finished, for example after a run-once pass, so the monitor leaves
        // the loop and asks for the stop below.
        if (running == 0) break;
        // Waiting on the stop event lets a stop end this wait at once.
        m_pPipeline->m_StopEvent.Wait(m_pPipeline->m_dwMonitorPollMs);
    }
    // `asked` is still false only when the loop ended because nothing was running, so each run
    // asks for a stop at most once.
    if (!asked) askForStop();
    t_pMonitoredPipeline = nullptr;
    return 0;
}

// ---------------------------------------------------------------- Pipeline

Pipeline::Pipeline() {
    std::random_device device;
    // Mixes the clock with the random device. m_Random only feeds the random part of processor
    // ids.
    m_Random.seed(static_cast<std::mt19937::result_type>(time(nullptr)) ^ device());
    m_Visual.Setup(this, nullptr);
    m_pMonitor.reset(new Monitor(this));
}

Pipeline::~Pipeline() {
    // RemoveAll stops the run and deletes the contents. The monitor is joined once more before it
    // is destroyed.
    RemoveAll();
    JoinMonitor();
    m_pMonitor.reset();
}

void Pipeline::SetPollIntervals(unsigned long stopPollMs, unsigned long monitorPollMs) {
    // A zero interval becomes 1 ms. With zero, the timed waits in Stop would return at once and
    // the wait loops would spin.
    m_dwStopPollMs = stopPollMs == 0 ? 1 : stopPollMs;
    m_dwMonitorPollMs = monitorPollMs == 0 ? 1 : monitorPollMs;
}

bool Pipeline::RefuseWhileRunning(const char* trace) const {
    // Returns true, which means refuse, during a run and also during a stop. Callers go ahead only
    // on false.
    if (!m_bRunning && !m_bStopping) return false;
    Debug::Trace("%s", trace);
    return true;
}

bool Pipeline::OnMonitorThread() const { return t_pMonitoredPipeline == this; }

void Pipeline::JoinMonitor() {
    // On the monitor thread this returns at once, because a thread cannot wait for itself.
    // m_JoinLock lets only one caller at a time wait for the thread.
    if (OnMonitorThread()) return;
    std::lock_guard<std::mutex> guard(m_JoinLock);
    m_pMonitor->WaitForThread();
}

// On success the pipeline owns the processor, ties it to its own stop flag, and may give it a
// fresh id. A null pointer, a running pipeline, or a processor already in the list gives nullptr.
Processor* Pipeline::AddProcessor(Processor* processor, bool generateId) {
    if (!processor) return nullptr;
    if (RefuseWhileRunning("Zel::Pipeline::AddProcessor(CZelProcessor *pProcessor), trying to add new Zel::Processor while Zel::Pipeline is running"))
        return nullptr;
    ThreadLibrary::Locker lock(m_Mutex);
    ProcessorList::iterator at;
    // Only a processor this pipeline owns can be in its list: a new one needs no search.
    if (processor->Owner() == this && FindProcessor(processor, at)) {
        Debug::Trace("Zel::Pipeline::AddProcessor(CZelProcessor *pProcessor), %s is already in this pipeline",
                     processor->Name().c_str());
        return nullptr;
    }
    processor->SetStopFlag(&m_StopFlag);
    if (generateId) processor->Id() = GenerateProcessorId();
    processor->SetOwner(this);
    m_Processors.push_back(processor);
    return processor;
}

// When Connect fails, the new link is deleted and nullptr is returned. Link ids come from a plain
// counter, not from GenerateProcessorId.
Link* Pipeline::AddLink(OutputPort* source, InputPort* sink, bool generateId) {
    if (RefuseWhileRunning("Zel::Pipeline::AddLink(..), cannot perform while Zel::Pipeline is running")) return nullptr;
    ThreadLibrary::Locker lock(m_Mutex);
    Link* link = new Link;
    if (!link->Connect(source, sink)) {
        Debug::Trace("Zel::Pipeline::AddLink(..) fail because of reson above");
        delete link;
        return nullptr;
    }
    if (generateId) link->Id() = GenerateLinkId();
    m_Links.push_back(link);
    return link;
}

bool Pipeline::RemoveLink(Link* link) {
    if (RefuseWhileRunning("Zel::Pipeline::RemoveLink(..), cannot perform while Zel::Pipeline is running")) return false;
    ThreadLibrary::Locker lock(m_Mutex);
    LinkList::iterator at;
    // A link this pipeline does not hold is left alone, and false is returned.
    if (!FindLink(link, at)) return false;
    // A running end refuses (a processor may run outside the pipeline's run).
    if (link->IsConnected() && !link->Disconnect()) return false;
    m_Links.erase(at);
    delete link;  // detaches an end left attached, deletes the queued images
    return true;
}

bool Pipeline::RemoveProcessor(Processor* processor) {
    if (RefuseWhileRunning("Zel::Pipeline::RemoveProcessor(..), cannot perform while Zel::Pipeline is running"))
        return false;
    ProcessorList::iterator at;
    // Every link attached to one of the processor's input or output ports goes through RemoveLink
    // before the processor is deleted.
    if (!FindProcessor(processor, at)) return false;
    for (unsigned i = 0; i < processor->NumberOfInput(); ++i)
        if (Link* link = processor->InputPortNumber(i)->AttachedLink()) RemoveLink(link);
    for (unsigned i = 0; i < processor->NumberOfOutput(); ++i)
        if (Link* link = processor->OutputPortNumber(i)->AttachedLink()) RemoveLink(link);
    m_Processors.erase(at);
    delete processor;
    return true;
}

void Pipeline::RemoveAll() {
    // The run ends first, so no thread touches the links and processors that are deleted below.
    Stop();
    JoinMonitor();  // a monitor that ended the run itself may still be leaving
    for (Link* link : m_Links) delete link;
    m_Links.clear();
    for (Processor* processor : m_Processors) {
        // Processors whose library name is "StackOrHeap" belong to the caller. They are detached
        // but not deleted.
        if (processor->LibraryName() == "StackOrHeap") {
            Debug::Trace("%s is allocated on stack or heap by user, so Pipeline will not delete it",
                         processor->Name().c_str());
            // It outlives this pipeline: leave it nothing that points here.
            processor->SetOwner(nullptr);
            processor->SetStopFlag(nullptr);
            processor->SetRequestStopEvent(nullptr);
        } else {
            delete processor;
        }
    }
    m_Processors.clear();
    // Clears the run state and both id counters, so the next processor and link ids start from 1
    // again.
    m_StopFlag = 0;
    m_bRunning = false;
    m_bStopping = false;
    m_iIdOfNextProcessor = 0;
    m_iIdOfNextLink = 0;
}

bool Pipeline::ResetAllLinks() {
    if (RefuseWhileRunning("bool Zel::Pipeline::ResetAllLinks(void), cannot perform while Zel::Pipeline is running"))
        return false;
    // Only allowed while idle. Each link's limit and timeout go back to their defaults.
    for (Link* link : m_Links) link->SetLimitAndTimeOutToDefault();
    return true;
}

bool Pipeline::PurgeAllLinks() {
    if (RefuseWhileRunning("bool Zel::Pipeline::PurgeAllLinks(void), cannot perform while Zel::Pipeline is running"))
        return false;
    // Only allowed while idle. Each link drops whatever it holds.
    for (Link* link : m_Links) link->ClearAll();
    return true;
}

void Pipeline::SetRunSlient(bool silent) {
    for (Processor* processor : m_Processors) processor->SetRunSilent(silent);
}

bool Pipeline::FindProcessor(const Processor* processor, ProcessorList::iterator& at) {
    // A linear scan. When nothing is found, `at` ends up at end() and false is returned.
    for (at = m_Processors.begin(); at != m_Processors.end(); ++at)
        if (*at == processor) return true;
    return false;
}

bool Pipeline::FindLink(const Link* link, LinkList::iterator& at) {
    for (at = m_Links.begin(); at != m_Links.end(); ++at)
        if (*at == link) return true;
    return false;
}

Processor* Pipeline::FindProcessor(int id) {
    for (Processor* processor : m_Processors)
        if (processor->Id() == id) return processor;
    return nullptr;
}

Processor* Pipeline::FindProcessor(const std::type_info& type) {
    for (Processor* processor : m_Processors)
        if (typeid(*processor) == type) return processor;
    return nullptr;
}

bool Pipeline::IsComplete() {
    // An empty pipeline is never complete, so Run refuses it.
    if (m_Processors.empty()) return false;
    ThreadLibrary::Locker lock(m_Mutex);
    for (const Processor* processor : m_Processors)
        if (!processor->IsReadyToRun()) return false;
    return true;
}

int Pipeline::GenerateProcessorId() {
    // The counter's digits followed by those of a random number below 1000,
    // as text read back as a number; computed in 64 bits and drawn again
    // until no processor of this pipeline has it.
    if (m_iIdOfNextProcessor >= INT_MAX / 1000) m_iIdOfNextProcessor = 0;
    // Example: counter 7 with random 42 gives scale 100 and id 742. With random 5 the scale stays
    // 10 and the id is 75. The reset keeps the counter at or below INT_MAX / 1000, and the id <=
    // INT_MAX test drops the few larger values the top counter can still give.
    ++m_iIdOfNextProcessor;
    for (unsigned attempt = 1;; ++attempt) {
        const int64_t random = static_cast<int64_t>(m_Random() % 1000);
        int64_t scale = 10;
        while (scale <= random) scale *= 10;
        const int64_t id = static_cast<int64_t>(m_iIdOfNextProcessor) * scale + random;
        if (id <= INT_MAX && !FindProcessor(static_cast<int>(id))) return static_cast<int>(id);
        // After every 1000 failed draws the counter moves on, so a counter whose ids are all taken
        // cannot loop forever.
        if (attempt % 1000 == 0) {  // this counter's ids are taken: move on
            if (m_iIdOfNextProcessor >= INT_MAX / 1000) m_iIdOfNextProcessor = 0;
            ++m_iIdOfNextProcessor;
        }
    }
}

int Pipeline::GenerateLinkId() { return ++m_iIdOfNextLink; }

bool Pipeline::Run(bool runOnce) {
    // A second Run call while running reports success without changing anything.
    if (m_bRunning) {
        Debug::Trace("Zel::Pipeline::Run(void) pipeline is already running");
        return true;
    }
    if (!IsComplete()) {
        Debug::Trace("Zel::Pipeline::Run(void) pipeline is not completed");
        return false;
    }
    m_StopFlag = 0;
    for (Processor* processor : m_Processors) {
        if (!processor->BeforeRun()) {
            Debug::Trace("%s.BeforeRun() return false, Processor Id == %d", processor->Name().c_str(), processor->Id());
            Debug::Trace("Zel::Pipeline::Run(void) will not run");
            // When one BeforeRun fails, AfterStop is called on every processor, including those
            // whose BeforeRun was never reached.
            for (Processor* each : m_Processors) each->AfterStop();
            return false;
        }
        processor->SetRunOnce(runOnce);
    }
    // The stop event is reset before any thread can wait on it, so a stop left over from the last
    // run does not end this one at once.
    m_StopEvent.Reset();
    JoinMonitor();  // a monitor that stopped the last run itself may still be ending
    // Running before any thread exists, so a stop from anywhere finds it.
    m_bRunning = true;
    const char* failed = nullptr;
    for (Processor* processor : m_Processors) {
        processor->SetRequestStopEvent(&m_StopEvent);
        if (!processor->Start(nullptr)) {
            failed = processor->Name().c_str();
            break;
        }
    }
    if (!failed && !m_pMonitor->Start(nullptr)) failed = m_pMonitor->Name().c_str();
    // When one thread fails to start, the rollback signals a stop, waits for every thread and the
    // monitor, and calls AfterStop on each processor before clearing m_bRunning.
    if (failed) {
        Debug::Trace("Zel::Pipeline::Run(void) fail to start the thread of %s, will not run", failed);
        m_pMonitor->RequestStopButDontWait();
        m_StopFlag = 1;
        m_StopEvent.Set();
        JoinMonitor();
        for (Processor* processor : m_Processors) processor->WaitForThread();
        for (Processor* processor : m_Processors) processor->AfterStop();
        m_bRunning = false;
        return false;
    }
    Debug::Trace("Pipeline started");
    return true;
}

bool Pipeline::Stop() {
    bool idle = false;
    // Only the caller that switches m_bStopping from false to true does the stop. Every other
    // caller waits in the loop below until that flag goes false again.
    if (!m_bStopping.compare_exchange_strong(idle, true)) {
        Debug::Trace("Request stop is in progress :pipeline is waiting for all processors to stop..");
        if (OnMonitorThread()) return true;  // the stopping thread is joining this one
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_StopLock);
                // The wait is polled with the stop interval so a GUI's message loop keeps running
                // while this thread waits.
                if (m_StopDone.wait_for(lock, std::chrono::milliseconds(m_dwStopPollMs.load()),
                                        [this] { return !m_bStopping; }))
                    break;
            }
            if (GuiControlOfPipeline* gui = m_pGuiController) gui->RunMessageLoop();
        }
        JoinMonitor();
        return true;
    }
    // With no run to stop, the flag is cleared and waiters are woken, and false is returned.
    if (!m_bRunning) {
        {
            std::lock_guard<std::mutex> lock(m_StopLock);
            m_bStopping = false;
        }
        m_StopDone.notify_all();
        return false;
    }
    // The monitor, the flag, and the event are all signalled before waiting, so polling loops and
    // blocked waits all see the stop.
    m_pMonitor->RequestStopButDontWait();
    m_StopFlag = 1;
    m_StopEvent.Set();
    // Ports waiting on a link see the stop now, not at the end of a slice,
    // and so do processors waiting elsewhere (on a remote call).
    for (Link* link : m_Links) link->WakeWaiters();
    for (Processor* processor : m_Processors) processor->WakeForStop();
    // Checks first, then waits a little longer each round (up to the poll
    // interval): a chain that ends at once costs no sleep, a slow one little.
    unsigned long pause = 1;
    for (;;) {
        bool anyRunning = false;
        for (Processor* processor : m_Processors) {
            if (processor->IsRunning()) {
                anyRunning = true;
                Debug::Trace("waiting for %s to stop", processor->Name().c_str());
            }
        }
        GuiControlOfPipeline* gui = m_pGuiController;
        if (gui) gui->RunMessageLoop();
        if (!anyRunning) break;
        // Without a GUI there is nothing to pump, so the WaitForThread calls below simply block
        // until each thread ends.
        if (!gui) break;  // nothing to serve while waiting: join the threads below
        // Sleeps grow 1, 2, 4 ms and so on, capped at the poll interval. With a 10 ms interval the
        // sleeps are 1, 2, 4, 8, 10, 10 and so on.
        ThreadLibrary::Sleep(std::min(pause, m_dwStopPollMs.load()));
        pause *= 2;
    }
    for (Processor* processor : m_Processors) processor->WaitForThread();
    JoinMonitor();
    for (Processor* processor : m_Processors)
        if (!processor->IsCrashed()) processor->AfterStop();
    m_bRunning = false;
    Debug::Trace("Pipeline stopped");
    {
        // The flag is cleared under m_StopLock so a waiter cannot check the predicate and then
        // miss this notify.
        std::lock_guard<std::mutex> lock(m_StopLock);
        m_bStopping = false;
    }
    m_StopDone.notify_all();
    return true;
}

bool Pipeline::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    if (RefuseWhileRunning("bool Pipeline::WriteSelf(StorageLibrary::ArchiveWriter& doc) FAIL, because pipeline is running"))
        return false;
    // Holds section names such as "No0" or "LinkNo12".
    char name[64];
    doc.BeginSection("Pipeline");
    doc.BeginSection("State");
    doc.Write("CpuUsedAggressivenessFactor", static_cast<int>(GetCpuUsedAggressivenessFactor()));
    doc.Write("NumberOfProcessor", static_cast<int>(NumberOfProcessor()));
    doc.Write("NumberOfLink", static_cast<int>(NumberOfLink()));
    doc.Write("IdOfNextProcessor", m_iIdOfNextProcessor);
    doc.Write("IdOfNextLink", m_iIdOfNextLink);
    doc.EndSection();

    doc.BeginSection("ProcessorList");
    int i = 0;
    // Processors are written in list order as "No0", "No1" and so on. The information section
    // below uses the same numbering with "-Name" added.
    for (Processor* processor : m_Processors) {
        snprintf(name, sizeof name, "No%d", i++);
        doc.Write(name, processor->Name());
    }
    doc.EndSection();

    doc.BeginSection("ProcessorInfomation");
    i = 0;
    for (Processor* processor : m_Processors) {
        const std::string section = "No" + std::to_string(i++) + "-" + processor->Name();
        doc.BeginSection(section.c_str());
        doc.Write("LoadedFrom", processor->LibraryName());
        processor->WriteSelf(doc);
        doc.EndSection();
    }
    doc.EndSection();

    doc.BeginSection("LinkInfomation");
    i = 0;
    for (Link* link : m_Links) {
        snprintf(name, sizeof name, "LinkNo%d", i++);
        doc.BeginSection(name);
        doc.Write("Id", link->Id());
        doc.Write("MaxSize", link->GetLimit());
        doc.Write("TimeOut", static_cast<unsigned>(link->GetTimeOut()));
        const OutputPort* source = link->Source();
        const InputPort* sink = link->Sink();
        const Processor* from = source ? source->OwnerProcessor() : nullptr;
        const Processor* to = sink ? sink->OwnerProcessor() : nullptr;
        doc.BeginSection("Source");
        // A link end with no port or no owner is written as an empty name, id 0 and port 0.
        doc.Write("ProcessorName", from ? from->Name() : std::string());
        doc.Write("ProcessorId", from ? from->Id() : 0);
        doc.Write("ProcessorOutputPortNo", source ? source->Number() : 0u);
        doc.EndSection();
        doc.BeginSection("Sink");
        doc.Write("ProcessorName", to ? to->Name() : std::string());
        doc.Write("ProcessorId", to ? to->Id() : 0);
        doc.Write("ProcessorInputPortNo", sink ? sink->Number() : 0u);
        doc.EndSection();
        doc.EndSection();
    }
    doc.EndSection();
    doc.EndSection();
    return true;
}

bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    if (RefuseWhileRunning("bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because pipeline is running"))
        return false;
    // Loading needs an owner because the processors are rebuilt from the libraries the owner
    // knows.
    if (!m_pOwner) {
        Debug::Trace("bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because Pipe was not created in Zel::System env");
        return false;
    }
    // Processors are cloned from the libraries of the owner's roster.
    return ReadPipelineSections(*this, doc);
}

}  // namespace Zel
