// Ports, queues and links: the only road images take between threads.
//
// Promises:
// - A port is a stack of up to 10 images owned by its processor. An output
//   port hands its images to its link at the end of a cycle, most recent
//   first; an input port takes one image from its link at the start of a
//   cycle and hands it out by Pop, checking the optional type filter.
// - A Queue is a bounded first-in-first-out list of images with a size limit
//   and a time-out; a Link is a queue joining one output port to one input
//   port. A new link holds 20 images and waits 2000 ms; later changes follow
//   the rules: a limit of 0 or above 15 becomes 10, a time-out of 0 becomes
//   5000 ms.
// - Waits that a stop may cut short (the port I/O of a running processor) are
//   sliced into waits of at most WaitSlice() ms (100 by default) that re-check
//   the stop, whatever the link's time-out; WakeWaiters (a pipeline's stop
//   calls it on every link) makes them re-check at once.
// - Nothing is ever left dangling: destroying a port detaches its link,
//   destroying a link detaches both of its ends, and both delete the images
//   they still hold.
//
// Ownership: an image on a port's stack belongs to the port, an image in a
// queue to the queue; a link does not own its ports, a port not its link.
//
// Threads: AddImage runs on the producing processor's thread, RemoveImage on
// the consuming one's; the queue's container is their only meeting point.
// A port's stack is touched only by its owner's thread while it runs.
// Connecting, settings and purging belong to the editing thread and are
// refused while a processor at either end (or its pipeline) runs. A port
// reads its link once per I/O step, so even an edit that slips past that
// check never hands it a half-changed link.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <typeinfo>

#include "PipelineView.h"
#include "ThreadLibrary.h"

namespace DialogBox {
class Client;
}

namespace Zel {

class Image;
class Link;
class Processor;

// True when the waiting side should give up (a stop was signalled).
using StopCheck = std::function<bool()>;

class IoPort {
public:
    static constexpr unsigned kStackCapacity = 10;

    IoPort();
    virtual ~IoPort();  // detaches the link, deletes the images on the stack
    IoPort(const IoPort&) = delete;
    IoPort& operator=(const IoPort&) = delete;

    virtual void RunIO() = 0;

    const std::string& Name() const { return m_strName; }
    void SetName(const char* name);
    TypeOfPort Type() const { return m_Type; }
    unsigned Number() const { return m_uNumber; }
    Processor* OwnerProcessor() const { return m_pOwner; }
    Link* AttachedLink() const { return m_pLink.load(); }
    bool IsLinkAttached() const { return m_pLink.load() != nullptr; }
    void Set(Processor* owner, TypeOfPort type, unsigned number);
    bool Attach(Link* link);
    void Detach() { m_pLink = nullptr; }
    size_t NumberOfImages() { return m_Stack.Size(); }

protected:
    bool StopSignalled() const;  // the owner's stop flag or stop request
    bool TakeFromStack(Image*& image);
    bool PutOnStack(Image* image);  // false when the stack is full
    void DeleteStack();

    ThreadLibrary::LockableLinearContainer<Image*> m_Stack{kStackCapacity};
    Processor* m_pOwner = nullptr;
    std::atomic<Link*> m_pLink{nullptr};
    TypeOfPort m_Type = eNullPort;
    std::string m_strName = "NullPort";
    unsigned m_uNumber = 9999;
};

class InputPort : public IoPort {
public:
    void RunIO() override;  // one image from the link onto the stack
    void Set(Processor* owner, unsigned number, const char* name);
    void SetFilter(const std::type_info* type) { m_pFilter = type; }
    const std::type_info* Filter() const { return m_pFilter; }

    // Blocks until an image of the requested class (any, for null) arrives;
    // others are warned about and deleted. Throws -2 once the owner is told
    // to stop. The image joins the owner's cycle ledger.
    Image* Pop() { return Pop(m_pFilter); }
    Image* Pop(const std::type_info* type);
    template <typename T>
    T* PopImageOfType() {
        return static_cast<T*>(Pop(&typeid(T)));
    }

private:
    const std::type_info* m_pFilter = nullptr;
};

class OutputPort : public IoPort {
public:
    void RunIO() override;  // every image on the stack into the link
    void Set(Processor* owner, unsigned number, const char* name);
    // Hands the image over: it is put on the stack, or deleted when the stack
    // is full. A null image and an image already on the stack are ignored.
    void Push(Image* image);
};

class Queue : public ThreadLibrary::Queue<Image*> {
public:
    static constexpr unsigned kNewLimit = 20;
    static constexpr unsigned long kNewTimeOut = 2000;

    Queue();
    ~Queue() override;  // deletes the images still queued

    // The limit and time-out rules; false (and nothing changed) while the
    // queue is in use by a running processor.
    bool SetLimit(unsigned limit);
    bool SetTimeOut(unsigned long timeout);
    bool SetLimitAndTimeOut(unsigned limit, unsigned long timeout);
    bool SetLimitAndTimeOutToDefault();
    unsigned GetLimit() const { return m_uLimit; }
    unsigned long GetTimeOut() const { return m_dwTimeOut; }

    // Put at the back within the time-out; false leaves the image with the
    // caller. With a stop check the wait is sliced and ends early on a stop.
    bool AddImage(Image* image);
    bool AddImage(Image* image, const StopCheck& stopped);
    // Get from the front within the time-out, or null.
    Image* RemoveImage();
    Image* RemoveImage(const StopCheck& stopped);
    bool ClearAll();  // deletes every queued image; refused while in use
    // Makes every put or get waiting here repeat its stop check at once; the
    // stopping side calls it after raising the stop.
    void WakeWaiters();
    size_t NumberOfImages() { return Size(); }

    // The longest single wait of a sliced wait (100 ms by default; tests may
    // shorten it).
    static void SetWaitSlice(unsigned long ms);
    static unsigned long WaitSlice();

protected:
    virtual bool IsInUse() const { return false; }
    void DeleteAll();

private:
    static unsigned long RuleLimit(unsigned limit);
    static unsigned long RuleTimeOut(unsigned long timeout);
    bool RefuseInUse(const char* operation) const;

    std::atomic<unsigned long> m_dwTimeOut{kNewTimeOut};
    std::atomic<unsigned> m_uLimit{kNewLimit};
};

class Link : public Queue {
public:
    Link();
    ~Link() override;  // detaches both ends

    // These four are refused (false, traced) while a processor at either
    // end, old or new, runs.
    bool Connect(OutputPort* source, InputPort* sink);
    bool AttachSourceEndTo(OutputPort* source);
    bool AttachSinkEndTo(InputPort* sink);
    bool Disconnect();
    // Forgets one end (its port is going away).
    void DetachPort(IoPort* port);
    bool IsConnected() const { return m_pSource && m_pSink; }
    OutputPort* Source() const { return m_pSource; }
    InputPort* Sink() const { return m_pSink; }
    int& Id() { return m_iId; }
    int Id() const { return m_iId; }
    VisualRepresentationOfLink& VisualRepresentation() { return m_Visual; }
    // The link settings dialog; refused while in use.
    bool ConfigureSelf();
    // The exchange with a prepared dialog client (ConfigureSelf's body).
    bool ConfigureWith(DialogBox::Client& client);

protected:
    bool IsInUse() const override;

private:
    // True (traced) when this link or the given port is in use by a
    // running processor.
    bool RefuseEdit(const char* operation, const IoPort* port) const;

    VisualRepresentationOfLink m_Visual;
    OutputPort* m_pSource = nullptr;
    InputPort* m_pSink = nullptr;
    int m_iId = 0;
};

}  // namespace Zel
