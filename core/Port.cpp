/*
 * Moves images between processor threads. Each output port gathers pushed images on a small stack,
 * and its RunIO hands them to its link, a bounded queue. Each input port's RunIO pulls one image
 * from its link onto its own stack, and Pop hands images out from that stack, checked against a
 * type filter. Waits on a link that a stop may cut short go through WaitInSlices, so the owner's
 * stop is checked again after each short slice. Edits to a link are refused while a processor at
 * either end is busy. Ports and links detach each other when destroyed, and each deletes the
 * images it still holds.
 */
#include "Port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Debug.h"
#include "DialogBox.h"
#include "Image.h"
#include "Pipeline.h"
#include "Processor.h"

namespace Zel {

namespace {

// This one value is shared by every queue. It is atomic so it can be changed while port threads
// read it, and SetWaitSlice keeps it at 1 or more.
std::atomic<unsigned long> g_dwWaitSlice{100};

// Both Pop and Push record the port number on the image before it leaves the port's hands. The
// tests read it back through IoPortNo.
void SetPortNumberOf(Image* image, unsigned number) { image->SetIoPortNo(static_cast<int>(number)); }

// Runs `attempt(slice, cancelled)` (a container put or get returning its
// RequestResult, 0 when served) in slices of at most the wait slice until it
// is served, `timeout` ms have passed, it fails other than by timing out, or
// `stopped` says so. A stop that also wakes the queue ends a slice at once;
// the slices catch a stop that does not.
template <class Attempt>
bool WaitInSlices(unsigned long timeout, const StopCheck& stopped, Attempt attempt) {
    // An empty StopCheck counts as never stopped, so callers may pass a default-constructed
    // function.
    auto cancelled = [&stopped] { return stopped && stopped(); };
    // Served without waiting: the common case of a running chain.
    const unsigned long firstSlice = std::min(timeout, g_dwWaitSlice.load());
    // Worked: a 2000 ms time-out with a 100 ms slice gives a first slice of 100 and a deadline
    // 1900 ms later. A zero time-out allows no wait at all, so no attempt is made and the call
    // reports failure.
    if (firstSlice == 0) return false;
    // The container call returns 0 when served. Any other code is kept for the loop's first check.
    int result = attempt(static_cast<unsigned>(firstSlice), cancelled);
    if (result == 0) return true;
    using Clock = std::chrono::steady_clock;
    // The deadline counts only what is left after the first slice, so the whole wait stays close
    // to `timeout` however many slices follow.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout - firstSlice);
    for (;;) {
        // Any result other than a plain time-out ends the wait at once. A time-out earns another
        // slice only while no stop is pending.
        if (result != ThreadLibrary::eRequestTimeOut || cancelled()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Worked: with 250 ms left and a 100 ms slice the next attempt waits 100 ms. With 40 ms
        // left it waits 40 ms, so the last slice ends on the deadline.
        const auto slice = static_cast<unsigned>(std::min<long long>(left, static_cast<long long>(g_dwWaitSlice)));
        result = attempt(slice, cancelled);
        if (result == 0) return true;
    }
}

// A null port, or a port without an owner, is never busy, so RefuseEdit does not block edits on
// its account.
bool IsPortBusy(const IoPort* port) {
    const Processor* owner = port ? port->OwnerProcessor() : nullptr;
    return owner && owner->IsBusy();
}

// Attaches one end of `link` to `port`, replacing the end it had.
template <class PortT>
bool AttachEnd(Link* link, PortT* port, PortT*& end, const char* refusal) {
    if (!port) return false;
    // A port that is already linked, even to this same link, is refused with the caller's message,
    // and both ends stay as they were.
    if (port->IsLinkAttached()) {
        Debug::Trace("%s", refusal);
        return false;
    }
    // The old end is released first so that port stops pointing at this link. After that, the new
    // port and the link point at each other.
    if (end) end->Detach();
    port->Attach(link);
    end = port;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- IoPort

IoPort::IoPort() = default;

IoPort::~IoPort() {
    // The link is only told to forget this port. It stays alive and keeps its queued images, and
    // it never holds a pointer to a destroyed port.
    if (Link* link = m_pLink.load()) link->DetachPort(this);
    DeleteStack();
}

void IoPort::SetName(const char* name) {
    // A null name keeps the current one, which is "NullPort" on a new port.
    if (name) m_strName = name;
}

void IoPort::Set(Processor* owner, TypeOfPort type, unsigned number) {
    m_pOwner = owner;
    m_Type = type;
    m_uNumber = number;
}

bool IoPort::Attach(Link* link) {
    // An existing link is never replaced here. The port must first be detached, by Detach or by
    // the link's Disconnect.
    if (m_pLink) {
        Debug::Trace("Zel::IoPort::Attach(Zel::Link* pLink) can't Link a connected IoPort, call Detach before calling Attach again");
        return false;
    }
    m_pLink = link;
    return true;
}

// Without an owner there is no stop signal. The check is made afresh on each call, so a stop
// raised during a wait is seen at the next slice.
bool IoPort::StopSignalled() const { return m_pOwner && m_pOwner->RequestStop(); }

// The stack returns the most recently put image first. This is why an output port's images reach
// the link in reverse order of their pushes.
bool IoPort::TakeFromStack(Image*& image) {
    // Only the owner's thread takes from its stack: an empty one is not
    // waited on.
    return m_Stack.TryGet(image, 0, 1, [] { return true; }) == 0;
}

bool IoPort::PutOnStack(Image* image) {
    // Only the owner's thread empties its stack: a full one is not waited on.
    try {
        // The catch turns any exception from the container into a plain refusal. Callers then only
        // handle false, by deleting the image.
        return m_Stack.TryPut(image, 0, 1, [] { return true; }) == 0;
    } catch (...) {
        return false;
    }
}

// Used by the destructor, and by the output RunIO to discard what a stop leaves behind.
void IoPort::DeleteStack() {
    Image* image = nullptr;
    while (TakeFromStack(image)) delete image;
}

// ---------------------------------------------------------------- InputPort

void InputPort::Set(Processor* owner, unsigned number, const char* name) {
    IoPort::Set(owner, eInputPort, number);
    SetName(name);
}

void InputPort::RunIO() {
    Link* const link = m_pLink.load();
    if (!link) {
        // Nothing can arrive; do not spin while the caller waits for a stop.
        ThreadLibrary::Sleep(std::min<unsigned long>(Queue::WaitSlice(), 10));
        return;
    }
    const StopCheck stopped = [this] { return StopSignalled(); };
    Image* image = nullptr;
    // RemoveImage returns null on a time-out or a stop. The loop keeps asking until an image comes
    // or the owner is stopping, so a quiet link blocks here one wait slice at a time.
    for (;;) {
        image = link->RemoveImage(stopped);
        if (image) break;
        if (StopSignalled()) return;
    }
    // An image that arrives just as the stop is raised is deleted rather than stacked, so nothing
    // new enters a stopping processor.
    if (StopSignalled()) {
        delete image;
        return;
    }
    // Only this thread makes room on the stack, so waiting for room here
    // would wait for ever.
    if (m_Stack.Size() >= m_Stack.Capacity()) {
        Debug::Warn(true, "InputPort %d of Processor %s is full, an image from the link is dropped",
                    static_cast<int>(m_uNumber), m_pOwner ? m_pOwner->Name().c_str() : "");
        delete image;
        return;
    }
    // PutOnStack can still refuse, for instance on a container exception. The image is then
    // deleted so it is not lost.
    if (!PutOnStack(image)) delete image;
}

Image* InputPort::Pop(const std::type_info* type) {
    for (;;) {
        Image* image = nullptr;
        // The stack is tried before the link, so images already taken in (up to 10) are used up
        // before RunIO waits for more. It is also why queued images still come out after a stop.
        if (TakeFromStack(image)) {
            // A null type accepts any class. Otherwise the dynamic class must match exactly, so a
            // class derived from the requested one is refused as well.
            if (!type || typeid(*image) == *type) {
                SetPortNumberOf(image, m_uNumber);
                if (m_pOwner) m_pOwner->HoldImage(image);
                return image;
            }
            // A mismatched image is deleted, not put back, and the loop moves on to the next
            // image.
            Debug::Warn(true, "InputPort %d of Processor %s has wrong image type %s, expecting type %s",
                        static_cast<int>(m_uNumber), m_pOwner ? m_pOwner->Name().c_str() : "", typeid(*image).name(),
                        type->name());
            Debug::Trace("This is ok, Will rerun IO");
            delete image;
        }
        RunIO();
        // One I/O step always runs before this test. A stopped owner, or no owner at all, ends the
        // wait by throwing -2 as an int.
        if (StopSignalled() || !m_pOwner) throw -2;
    }
}

// ---------------------------------------------------------------- OutputPort

void OutputPort::Set(Processor* owner, unsigned number, const char* name) {
    IoPort::Set(owner, eOutputPort, number);
    SetName(name);
}

void OutputPort::Push(Image* image) {
    if (!image) return;
    const int ownerId = m_pOwner ? m_pOwner->Id() : 0;
    const char* ownerName = m_pOwner ? m_pOwner->Name().c_str() : "";
    // A pointer already on the stack is not added again, so one image can leave the port only
    // once. The repeated push is traced and ignored.
    if (m_Stack.Find(image)) {
        Debug::Trace("void OutputPort::Push(Zel::Image* pImage) pImage is already in stack,  Processor %s Id %d PortNo %d",
                     ownerName, ownerId, static_cast<int>(m_uNumber));
        return;
    }
    // The owner releases the image before the port takes it over. This happens even when the stack
    // is full and the image is deleted below.
    if (m_pOwner) m_pOwner->ReleaseImage(image);
    SetPortNumberOf(image, m_uNumber);
    // Only this thread empties the stack: a full one will not drain by waiting.
    if (!PutOnStack(image)) {
        Debug::Trace("void OutputPort::Push(Zel::Image* pImage) stack OverFlow, at Processor %s Id %d PortNo %d", ownerName,
                     ownerId, static_cast<int>(m_uNumber));
        delete image;
    }
}

void OutputPort::RunIO() {
    const StopCheck stopped = [this] { return StopSignalled(); };
    Link* const link = m_pLink.load();
    Image* image = nullptr;
    // Images come off most recent first. Pushes of serials 0, 1 and 2 reach the link as 2, 1 and
    // 0.
    while (TakeFromStack(image)) {
        if (!link) {
            delete image;  // nowhere to go
            continue;
        }
        bool accepted = false;
        // Each AddImage waits up to the link's time-out, one slice at a time. A full link that
        // never drains is tried again and again until the owner is stopped.
        for (;;) {
            accepted = link->AddImage(image, stopped);
            if (accepted || StopSignalled()) break;
        }
        // Only a stop ends the tries with the image unaccepted. That image is deleted, and the
        // rest of the stack is discarded below.
        if (!accepted) {
            delete image;
            break;
        }
        // A stop after a successful put also ends the step, and the images still stacked go to
        // DeleteStack.
        if (StopSignalled()) break;
    }
    DeleteStack();  // what is left after a stop is discarded
}

// ---------------------------------------------------------------- Queue

Queue::Queue() : ThreadLibrary::Queue<Image*>(kNewLimit) {}

Queue::~Queue() { DeleteAll(); }

// A zero slice would make WaitInSlices give up at once, so 0 is raised to 1 ms.
void Queue::SetWaitSlice(unsigned long ms) { g_dwWaitSlice = ms == 0 ? 1 : ms; }

unsigned long Queue::WaitSlice() { return g_dwWaitSlice; }

// Worked: 0 gives 10, 1 gives 1, 15 gives 15, and 16 gives 10.
unsigned long Queue::RuleLimit(unsigned limit) { return (limit == 0 || limit > 15) ? 10 : limit; }

unsigned long Queue::RuleTimeOut(unsigned long timeout) { return timeout == 0 ? 5000 : timeout; }

bool Queue::RefuseInUse(const char* operation) const {
    // IsInUse is false for a plain Queue, so only a Link ever refuses here.
    if (!IsInUse()) return false;
    Debug::Trace("%s cannot perform while the link is in use by a running processor", operation);
    return true;
}

bool Queue::SetLimit(unsigned limit) {
    if (RefuseInUse("Zel::Queue::SetLimit(unsigned int uiLimit)")) return false;
    m_uLimit = static_cast<unsigned>(RuleLimit(limit));
    // The new limit also becomes the container's capacity.
    m_queue.SetCapacity(m_uLimit);
    return true;
}

bool Queue::SetTimeOut(unsigned long timeout) {
    if (RefuseInUse("Zel::Queue::SetTimeOut(unsigned long dwTimeOut)")) return false;
    m_dwTimeOut = RuleTimeOut(timeout);
    return true;
}

bool Queue::SetLimitAndTimeOut(unsigned limit, unsigned long timeout) {
    if (RefuseInUse("Zel::Queue::SetLimitAndTimeOut(..)")) return false;
    // The && stops at the first refusal, so the time-out is set only when the limit was.
    return SetLimit(limit) && SetTimeOut(timeout);
}

bool Queue::SetLimitAndTimeOutToDefault() {
    if (RefuseInUse("Zel::Queue::SetLimitAndTimeOutToDefault(void)")) return false;
    // The defaults also pass through the rules, so defaults of 0 still give 10 and 5000 ms.
    return SetLimitAndTimeOut(DefaultLinkMaxSize(), DefaultLinkIoTimeOut());
}

bool Queue::AddImage(Image* image) {
    try {
        // This put blocks for up to the full time-out and has no stop check.
        return m_queue.TryPut(image, 1, static_cast<unsigned>(m_dwTimeOut)) == 0;
    } catch (...) {
        return false;  // no memory for a bigger ring
    }
}

bool Queue::AddImage(Image* image, const StopCheck& stopped) {
    try {
        // This is the port path: the same put, sliced so that a stop is seen within one slice even
        // under a 60 s time-out.
        return WaitInSlices(m_dwTimeOut, stopped,
                            [&](unsigned slice, const auto& cancelled) { return m_queue.TryPut(image, 1, slice, cancelled); });
    } catch (...) {
        return false;
    }
}

Image* Queue::RemoveImage() {
    Image* image = nullptr;
    // A time-out and an empty queue both give null.
    return m_queue.TryGet(image, 0, static_cast<unsigned>(m_dwTimeOut)) == 0 ? image : nullptr;
}

Image* Queue::RemoveImage(const StopCheck& stopped) {
    Image* image = nullptr;
    const bool served = WaitInSlices(m_dwTimeOut, stopped, [&](unsigned slice, const auto& cancelled) {
        return m_queue.TryGet(image, 0, slice, cancelled);
    });
    return served ? image : nullptr;
}

void Queue::WakeWaiters() { m_queue.Wake(); }

bool Queue::ClearAll() {
    if (RefuseInUse("Zel::Queue::ClearAll(void)")) return false;
    DeleteAll();
    return true;
}

void Queue::DeleteAll() {
    Image* image = nullptr;
    while (m_queue.TryGet(image, 0, 1, [] { return true; }) == 0) delete image;
}

// ---------------------------------------------------------------- Link

Link::Link() { m_Visual.Setup(this); }

Link::~Link() {
    // The ports are detached but not deleted. The queued images go afterwards, in Queue's
    // destructor.
    if (m_pSource) m_pSource->Detach();
    if (m_pSink) m_pSink->Detach();
    m_pSource = nullptr;
    m_pSink = nullptr;
}

bool Link::IsInUse() const {
    // A link is in use when the owner at either end is busy. An unattached end counts as idle.
    const Processor* ends[2] = {m_pSource ? m_pSource->OwnerProcessor() : nullptr,
                                m_pSink ? m_pSink->OwnerProcessor() : nullptr};
    for (const Processor* processor : ends)
        if (processor && processor->IsBusy()) return true;
    return false;
}

bool Link::RefuseEdit(const char* operation, const IoPort* port) const {
    // Checks this link's current ends and also the port about to be attached, so moving an end
    // onto a busy processor's port is refused too.
    if (!IsInUse() && !IsPortBusy(port)) return false;
    Debug::Trace("%s cannot perform while the link is in use by a running processor", operation);
    return true;
}

bool Link::Connect(OutputPort* source, InputPort* sink) {
    if (!source || !sink) return false;
    if (RefuseEdit("Zel::Link::Connect(Zel::OutputPort* pOutputPort, Zel::InputPort* pInputPort)", source) ||
        RefuseEdit("Zel::Link::Connect(Zel::OutputPort* pOutputPort, Zel::InputPort* pInputPort)", sink))
        return false;
    // Both already-linked checks come before any Attach, so a refusal never leaves a connection
    // half made.
    if (source->IsLinkAttached()) {
        Debug::Trace("Zel::Link::Connect(Zel::OutputPort* pOutputPort, Zel::InputPort* pInputPort) becasue pOutputPort already has a link connected to it");
        return false;
    }
    if (sink->IsLinkAttached()) {
        Debug::Trace("Zel::Link::Connect(Zel::OutputPort* pOutputPort, Zel::InputPort* pInputPort) becasue pInputPort already has a link connected to it");
        return false;
    }
    source->Attach(this);
    sink->Attach(this);
    m_pSource = source;
    m_pSink = sink;
    m_Visual.Setup(this);
    return true;
}

bool Link::AttachSourceEndTo(OutputPort* source) {
    if (RefuseEdit("Zel::Link::AttachSourceEndTo(Zel::OutputPort* pOutputPort)", source)) return false;
    return AttachEnd(this, source, m_pSource,
                     "Zel::Link::AttachSourceEndTo(Zel::OutputPort* pOutputPort) becasue pOutputPort already has a link connected to it");
}

bool Link::AttachSinkEndTo(InputPort* sink) {
    if (RefuseEdit("Zel::Link::AttachSinkEndTo(Zel::InputPort* pInputPort)", sink)) return false;
    return AttachEnd(this, sink, m_pSink,
                     "Zel::Link::AttachSinkEndTo(Zel::InputPort* pInputPort) becasue pInputPort already has a link connected to it");
}

bool Link::Disconnect() {
    // A half-connected link counts as not connected, so Disconnect cannot be used to drop a single
    // end.
    if (!IsConnected()) {
        Debug::Trace("Zel::Link::Disconnect(void) link is not connected");
        return false;
    }
    // With no port given, only the link's own ends are checked.
    if (RefuseEdit("Zel::Link::Disconnect(void)", nullptr)) return false;
    m_pSource->Detach();
    m_pSink->Detach();
    m_pSource = nullptr;
    m_pSink = nullptr;
    return true;
}

void Link::DetachPort(IoPort* port) {
    // A port that is not an end of this link changes nothing.
    if (port == m_pSource) m_pSource = nullptr;
    if (port == m_pSink) m_pSink = nullptr;
}

bool Link::ConfigureSelf() {
    if (IsInUse()) {
        Debug::Trace("bool Zel::Link::ConfigureSelf(void) cannot perform while the link is in use by a running processor");
        return false;
    }
    DialogBox::Client client;
    char title[64];
    // The title carries the link's id: id 3 gives "Setting Link ID->3", and snprintf keeps it
    // within 64 bytes.
    snprintf(title, sizeof title, "Setting Link ID->%d", m_iId);
    client.Prepare("LinkSettingDialog", title, 1);
    return ConfigureWith(client);
}

bool Link::ConfigureWith(DialogBox::Client& client) {
    if (IsInUse()) return false;
    client.WriteControl("MaxSize", static_cast<int>(GetLimit()));
    client.WriteControl("TimeOut", static_cast<int>(GetTimeOut()));
    // Only an answer of 1 applies the values read back. Any other answer still returns true and
    // leaves the settings unchanged.
    if (client.ShowAndWait() == 1) {
        // These values apply if ReadControl leaves them untouched: 10 for the limit, and 0, which
        // the rule turns into 5000 ms.
        int maxSize = 10;
        int timeOut = 0;
        client.ReadControl("MaxSize", maxSize);
        client.ReadControl("TimeOut", timeOut);
        // Negative answers count as 0, which the rules turn into the defaults.
        SetLimit(maxSize < 0 ? 0u : static_cast<unsigned>(maxSize));
        SetTimeOut(timeOut < 0 ? 0ul : static_cast<unsigned long>(timeOut));
    }
    return true;
}

}  // namespace Zel
