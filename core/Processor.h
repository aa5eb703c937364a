// Workers and processors: the threads that images are processed on.
//
// Promises:
// - A Worker is a thread object with a name, an id, stop flags and a crashed
//   mark. Its thread body traps every exception, so a failing worker never
//   takes the process down: it ends with IsCrashed() true.
// - A Processor adds numbered input and output ports and a run loop: each
//   cycle waits (102 - CPU aggressiveness) ms on the request-stop event, moves
//   one image from every input link onto its input ports, runs ProcessCode and
//   hands what was pushed on the output ports to the output links. The loop
//   ends on the stop event, the stop flag, a thrown -1 (crashed) or -2 (not
//   crashed), any other exception (crashed; a Debug::ErrorReport's text is
//   what the user is told), or after one cycle in run-once mode.
// - Images popped during a cycle stay in the cycle's ledger until they are
//   pushed on an output port, released (ReleaseImage / DeleteImage) or
//   deleted. When a cycle is left by a throw, the run loop deletes what the
//   ledger still holds, so a stop or a failure never leaks them. Processing
//   code that keeps a popped image past the cycle must release it first; an
//   image deleted on the processor's thread, by DeleteImage or a plain
//   delete, leaves the ledger by itself; a pushed image needs nothing.
//
// Ownership: a processor owns its ports and the images on them; it does not
// own its pipeline, its stop flag or its stop event.
//
// Threads: Run, RunCode, ProcessCode and the port I/O run on the processor's
// own thread. Everything else (creation, port changes, configuration,
// persistence) belongs to the editing thread while the processor is stopped;
// port changes are refused while it or its pipeline runs. IsCrashed,
// IsRunning and RequestStop may be read from any thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Adt.h"
#include "ThreadLibrary.h"
#include "VisualRepresentation.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Graphics2D {
class Canvas;
}

namespace Zel {

class Image;
class InputPort;
class OutputPort;
class Pipeline;

// Engine-wide settings. The factor throttles every processor cycle; the link
// defaults are applied when a link is reset to them.
void SetCpuUsedAggressivenessFactor(unsigned long factor);  // < 1 or > 100 gives 100
unsigned long GetCpuUsedAggressivenessFactor();
void SetDefaultLinkIoTimeOutAndMaxSize(unsigned long timeout, unsigned int size);
void GetDefaultLinkIoTimeOutAndMaxSize(unsigned long& timeout, unsigned int& size);
unsigned int DefaultLinkMaxSize();
unsigned long DefaultLinkIoTimeOut();

// The settings themselves (atomic: processor threads read them every cycle).
extern std::atomic<unsigned long> CpuUsedAggressiveness;  // 100
extern std::atomic<unsigned long> dwDafaultLinkIoTimeOut;  // 1000 ms
extern std::atomic<unsigned int> uiDefaultLinkMaxSize;     // 2 images

class Worker : public ThreadLibrary::RunableObject {
public:
    Worker();
    ~Worker() override;  // asks a running thread to stop and joins it

    int Run() override;  // the thread body
    // Clears the crashed mark and the stop request and starts the thread; the
    // running mark is set before the thread exists.
    virtual bool Start(const char* threadName = nullptr);
    virtual void Stop();  // requests the stop and joins the thread
    virtual void RequestStopButDontWait();
    virtual int RunCode() = 0;

    std::string& Name() { return m_strName; }
    const std::string& Name() const { return m_strName; }
    std::string& LibraryName() { return m_strLibraryName; }
    const std::string& LibraryName() const { return m_strLibraryName; }
    const std::string& ThreadName() const { return m_strThreadName; }
    int& Id() { return m_iId; }
    int Id() const { return m_iId; }
    bool IsCrashed() const { return m_bCrashed; }
    void SetStopFlag(std::atomic<int>* flag) { m_pStopFlag = flag; }
    std::atomic<int>* StopFlag() const { return m_pStopFlag; }
    // True when the owner's stop flag holds 1 or a stop was requested; long
    // work polls it.
    bool RequestStop() const;
    // Joins the thread of the last start when there is one (and it is not the
    // calling thread); true when a thread was joined.
    bool WaitForThread();
    // The owner has just set its stop flag: wakes the thread as a requested
    // stop does (OnStopRequested, on the calling thread).
    void WakeForStop() { OnStopRequested(); }

protected:
    void SetCrashed(bool crashed) { m_bCrashed = crashed; }
    // Called on the stopping thread right after a stop was requested, so a
    // thread waiting somewhere can be woken to see it.
    virtual void OnStopRequested() {}

private:
    ThreadLibrary::Thread m_thread;
    std::string m_strThreadName;
    std::string m_strName;
    std::string m_strLibraryName;
    std::atomic<bool> m_bCrashed{false};
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<int>* m_pStopFlag = nullptr;
    int m_iId = 0;
};

class Processor : public Worker {
public:
    static constexpr unsigned kMaxPortsFromFile = 64;  // port counts read from a file are capped

    Processor();
    ~Processor() override;

    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    int RunCode() override;  // the run loop
    virtual bool WriteSelf(StorageLibrary::ArchiveWriter& doc);
    virtual bool ReadSelf(StorageLibrary::ArchiveReader& doc);
    virtual bool ConfigureSelf();
    virtual bool IsConfigurable();
    virtual Processor* New();
    virtual bool CanRunRemotely();
    virtual void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view);
    virtual bool BeforeRun();
    virtual bool AfterStop();
    virtual bool AddInputPort(unsigned n);
    virtual bool RemoveInputPort(unsigned n);
    virtual bool AddOutputPort(unsigned n);
    virtual bool RemoveOutputPort(unsigned n);
    virtual bool ProcessCode() = 0;

    // Makes nIn inputs "in%d" and nOut outputs "out%d", once only.
    bool Create(unsigned nIn, unsigned nOut, bool withVisual);
    void Destroy();  // deletes every port with the images on it
    unsigned NumberOfInput() const { return static_cast<unsigned>(m_InputPorts.size()); }
    unsigned NumberOfOutput() const { return static_cast<unsigned>(m_OutputPorts.size()); }
    // Out of range: Debug::Assert, then std::out_of_range.
    InputPort* InputPortNumber(unsigned i);
    OutputPort* OutputPortNumber(unsigned i);
    void RunInputIO();
    void RunOutputIO();
    bool IsReadyToRun() const;  // every port has a link
    bool DisconnectAllLinks();
    void SetRunOnce(bool once) { m_bRunOnce = once; }
    bool IsRunOnce() const { return m_bRunOnce; }
    void SetRunSilent(bool silent) { m_bRunSilent = silent; }
    bool IsRunSilent() const { return m_bRunSilent; }
    void SetOwner(Pipeline* owner) { m_pOwner = owner; }
    Pipeline* Owner() const { return m_pOwner; }
    void SetRequestStopEvent(ThreadLibrary::Event* event) { m_pRequestStopEvent = event; }
    ThreadLibrary::Event* RequestStopEvent() const { return m_pRequestStopEvent; }
    VisualRepresentationOfProcessor& VisualRepresentation() { return m_Visual; }
    std::string& Description() { return m_strDescription; }
    bool IsCreated() const { return m_bIsCreated; }
    // Throws -1 (ends the run loop as crashed) when the processor belongs to
    // a pipeline; traces and returns otherwise.
    void RequestPipelineToStop();
    // True while the thread runs or the owner pipeline runs: the structure
    // must not change then.
    bool IsBusy() const;

    // The cycle ledger (see the top of this file). Only the processor's own
    // thread touches it while it runs.
    void HoldImage(Image* image);      // input ports call it for every pop
    void ReleaseImage(Image* image);   // the caller now owns the image
    void DeleteImage(Image* image);    // release and delete
    // Every image's destructor calls this: on a thread running a processor's
    // loop, the image leaves that processor's ledger.
    static void ForgetImage(Image* image);
    size_t NumberOfHeldImages() const { return m_HeldImages.size(); }

protected:
    void OnStopRequested() override;  // wakes the links of its ports

private:
    void DropHeldImages();  // deletes what the ledger holds (the cycle unwound)
    bool RefuseWhileBusy(const char* operation);

    std::vector<InputPort*> m_InputPorts;
    std::vector<OutputPort*> m_OutputPorts;
    bool m_bIsCreated = false;
    std::atomic<bool> m_bRunSilent{false};
    std::atomic<bool> m_bRunOnce{false};
    std::string m_strDescription;
    Pipeline* m_pOwner = nullptr;
    ThreadLibrary::Event* m_pRequestStopEvent = nullptr;
    VisualRepresentationOfProcessor m_Visual;
    std::vector<Image*> m_HeldImages;
};

}  // namespace Zel
