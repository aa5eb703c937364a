// ExecutorOfOneProcessor: runs one processor outside any pipeline.
//
// Promises: every port of the prepared processor gets a link with an open
// end, so a caller can push images into its inputs and pop results from its
// outputs while the processor's thread runs. The executor owns the stop flag
// and the stop event it hands to the processor; Stop sets both and joins the
// thread.
//
// Ownership: the executor owns its links (and the images queued in them), not
// the processor. UnPrepare (and the destructor) stop the processor, detach
// the links from its ports and delete them.
//
// Threads: Prepare, Start, Stop and UnPrepare belong to one controlling
// thread; PushImage and PopImage may be called from any thread while the
// processor runs (at most one pusher per input and one popper per output).
#pragma once

#include <atomic>
#include <vector>

#include "Graphics2D.h"
#include "ThreadLibrary.h"

namespace Zel {

class Image;
class Link;
class Processor;

class ExecutorOfOneProcessor {
public:
    ExecutorOfOneProcessor();
    virtual ~ExecutorOfOneProcessor();
    ExecutorOfOneProcessor(const ExecutorOfOneProcessor&) = delete;
    ExecutorOfOneProcessor& operator=(const ExecutorOfOneProcessor&) = delete;

    virtual bool Prepare(Processor* processor);
    virtual bool UnPrepare();
    virtual bool Start();
    virtual bool Stop();
    // Waits up to the input link's time-out; false leaves the image with the caller.
    virtual bool PushImage(unsigned input, Image* image);
    // Waits up to the output link's time-out; null when nothing came.
    virtual Image* PopImage(unsigned output);

    bool SetIoLinkProperties(unsigned limit, unsigned long timeout);
    Processor* PreparedProcessor() const { return m_pProcessor; }
    bool IsPrepared() const { return m_bPrepared; }

private:
    void DeleteLinks();

    Graphics2D::DummyCanvas m_Canvas;  // the processor's box draws on nothing
    std::vector<Link*> m_InputLinks;
    std::vector<Link*> m_OutputLinks;
    Processor* m_pProcessor = nullptr;
    bool m_bPrepared = false;
    std::atomic<int> m_StopFlag{0};
    ThreadLibrary::Event m_StopEvent;
};

}  // namespace Zel
