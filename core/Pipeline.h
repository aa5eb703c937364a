// Pipelines: one document's processors and the links between them.
//
// Promises:
// - Run starts every processor of a complete pipeline on its own thread plus
//   a monitor thread; Stop ends them all, calls AfterStop on every processor
//   that did not fail and joins every thread. The monitor asks for a stop
//   (once per run) when a processor has failed or when no processor runs
//   any more (the end of a one-cycle step): through the GUI controller when
//   one is set, else by stopping the pipeline itself.
// - While the pipeline runs (or stops) its structure is frozen: adding or
//   removing processors or links, resetting or purging links and reading or
//   writing the file are refused with a trace.
// - Stop raises the stop, wakes every port waiting on one of its links and
//   returns as soon as every processor has ended: it checks before it waits.
// - Stop while another stop is in progress waits for it to finish (a stop
//   asked for by the monitor's own thread returns at once instead).
//
// Ownership: a pipeline owns its links and its processors, except processors
// whose library name is "StackOrHeap", which their creator deletes. It does
// not own its GUI controller or its owner system.
//
// Threads: Run, Stop and editing belong to the editing thread; Stop may also
// run on the monitor thread (no controller) or on another thread. The GUI
// controller's RequestStop is called on the monitor thread, RunMessageLoop on
// the thread that stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <typeinfo>

#include "PipelineView.h"
#include "Processor.h"
#include "ThreadLibrary.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Zel {

class InputPort;
class OutputPort;
class Link;
class System;

// Implemented by the editor.
class GuiControlOfPipeline {
public:
    virtual ~GuiControlOfPipeline() = default;
    virtual void RequestRun() = 0;
    virtual void RequestStop() = 0;      // called on the monitor thread
    virtual void RunMessageLoop() = 0;   // called while a stop waits
};

class Pipeline {
public:
    using ProcessorList = std::list<Processor*>;
    using LinkList = std::list<Link*>;

    static constexpr unsigned long kStopPollMs = 100;
    static constexpr unsigned long kMonitorPollMs = 1000;

    // Watches a run from its own thread.
    class Monitor : public Worker {
    public:
        explicit Monitor(Pipeline* pipeline);
        ~Monitor() override;
        int RunCode() override;

    private:
        std::atomic<int> m_StopFlag{0};
        Pipeline* m_pPipeline;
    };

    Pipeline();
    virtual ~Pipeline();  // RemoveAll (which stops), then joins the monitor
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    virtual bool WriteSelf(StorageLibrary::ArchiveWriter& doc);
    virtual bool ReadSelf(StorageLibrary::ArchiveReader& doc);

    Processor* AddProcessor(Processor* processor, bool generateId);
    Link* AddLink(OutputPort* source, InputPort* sink, bool generateId);
    bool RemoveLink(Link* link);
    bool RemoveProcessor(Processor* processor);
    void RemoveAll();
    bool ResetAllLinks();
    bool PurgeAllLinks();
    void SetRunSlient(bool silent);

    bool Run(bool runOnce = false);
    bool Stop();
    bool IsRunning() const { return m_bRunning; }
    bool IsStopping() const { return m_bStopping; }

    void SetGuiController(GuiControlOfPipeline* controller) { m_pGuiController = controller; }
    GuiControlOfPipeline* GuiController() const { return m_pGuiController; }
    void SetOwner(System* owner) { m_pOwner = owner; }
    System* GetOwner() const { return m_pOwner; }
    VisualRepresentationOfPipeline& VisualRepresentation() { return m_Visual; }

    unsigned NumberOfProcessor() const { return static_cast<unsigned>(m_Processors.size()); }
    unsigned NumberOfLink() const { return static_cast<unsigned>(m_Links.size()); }
    ProcessorList& Processors() { return m_Processors; }
    LinkList& Links() { return m_Links; }
    bool FindProcessor(const Processor* processor, ProcessorList::iterator& at);
    bool FindLink(const Link* link, LinkList::iterator& at);
    Processor* FindProcessor(int id);
    Processor* FindProcessor(const std::type_info& type);
    bool IsComplete();

    int GenerateProcessorId();
    int GenerateLinkId();
    int& ProcessorIdCounter() { return m_iIdOfNextProcessor; }
    int& LinkIdCounter() { return m_iIdOfNextLink; }
    ThreadLibrary::Event& StopEvent() { return m_StopEvent; }

    // Tests shorten the stop and monitor polling intervals (ms).
    void SetPollIntervals(unsigned long stopPollMs, unsigned long monitorPollMs);

private:
    friend class Monitor;
    bool RefuseWhileRunning(const char* trace) const;
    void StopProcessorsAndWait(bool callAfterStop);
    bool OnMonitorThread() const;
    void JoinMonitor();

    int m_iIdOfNextProcessor = 0;
    int m_iIdOfNextLink = 0;
    std::atomic<GuiControlOfPipeline*> m_pGuiController{nullptr};
    ThreadLibrary::Event m_StopEvent;
    ThreadLibrary::Mutex m_Mutex;
    VisualRepresentationOfPipeline m_Visual;
    System* m_pOwner = nullptr;
    LinkList m_Links;
    ProcessorList m_Processors;
    std::unique_ptr<Monitor> m_pMonitor;
    std::atomic<int> m_StopFlag{0};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopping{false};

    std::mt19937 m_Random;
    std::atomic<unsigned long> m_dwStopPollMs{kStopPollMs};
    std::atomic<unsigned long> m_dwMonitorPollMs{kMonitorPollMs};
    std::mutex m_StopLock;  // guards the end of a stop
    std::condition_variable m_StopDone;
    std::mutex m_JoinLock;  // guards the monitor's thread handle
};

}  // namespace Zel
