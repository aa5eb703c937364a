#include "PictavoStandIn.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "RemoteDisplay.h"
#include "XmlLibrary.h"

namespace Pictavo {

using RpcLibrary::ParameterDecoder;
using RpcLibrary::ParameterEncoder;

struct StandIn::Hub {
    // When the record reaches 100000 calls, the oldest 50000 are dropped before the new one is
    // added, so a long run keeps a bounded record.
    static constexpr size_t kMaxCalls = 100000;
    mutable std::mutex lock;
    // Intercept waits on this; HoldReplies and Stop notify it after changing hold or stopping.
    std::condition_variable released;
    std::vector<CallRecord> calls;
    std::vector<ServiceState> services;
    // Left, top, right and bottom exactly as SetFocusRectangle was given them, ordered or not.
    unsigned focus[4] = {0, 0, 0, 0};
    // Copied into each file-list service when it begins, so SetFiles changes only services that
    // begin later.
    std::vector<std::string> files;
    unsigned pictureWidth = 0, pictureHeight = 0;
    // Top-down RGB; SetPicture keeps its size at exactly pictureWidth * pictureHeight * 3 bytes.
    std::vector<unsigned char> picture;
    // Keyed by method name alone, so a script for "Open" or "Close" answers for both interfaces.
    std::map<std::string, Reply> replies;
    bool hold = false;
    bool stopping = false;

    // Services are never removed, so the returned index, counted from 0, stays valid for every
    // later Update.
    int NewService(const char* interfaceName) {
        std::lock_guard<std::mutex> guard(lock);
        ServiceState state;
        state.interfaceName = interfaceName;
        if (!strcmp(interfaceName, "ImageFileListDisplayInterface")) state.files = files;
        services.push_back(state);
        return static_cast<int>(services.size() - 1);
    }

    // Records the call, waits out a hold, and writes a scripted reply when
    // there is one (true).
    bool Intercept(int service, const char* method, ParameterDecoder& in, ParameterEncoder& out) {
        // Describe runs outside the lock because it reads only this call's own decoder.
        CallRecord record = Describe(method, in);
        record.service = service;
        Reply reply;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (calls.size() >= kMaxCalls) calls.erase(calls.begin(), calls.begin() + kMaxCalls / 2);  // long manual runs
            calls.push_back(record);
            released.wait(guard, [&] { return !hold || stopping; });
            // The script is looked up after the hold, so a reply scripted during a hold still
            // applies to the held calls.
            const auto found = replies.find(method);
            // The function is copied out so that it runs outside the lock and cannot block other
            // services or ScriptReply.
            if (found != replies.end()) reply = found->second;
        }
        // Without a script the implementation class answers with its own method.
        if (!reply) return false;
        reply(out);
        return true;
    }

    // The call's own words, read around the decoder's place in it.
    static CallRecord Describe(const char* method, ParameterDecoder& in) {
        // The reader is expected to stand inside the "Parameter" section; it reads the arguments
        // there, steps out for ClassName and NumberOfParameter, then steps back in so the method's
        // own decoding starts where it would have.
        CallRecord record;
        record.method = method;
        StorageLibrary::ArchiveReader& reader = in.Reader();
        const XmlLibrary::Element* parameter = reader.GetCurrentElement();
        // Anywhere else only the method is recorded, leaving interfaceName empty and
        // numberOfParameter at -1.
        if (!parameter || parameter->GetName() != "Parameter") return record;
        if (const std::vector<XmlLibrary::Element*>* children = parameter->GetChilds()) {
            for (const XmlLibrary::Element* child : *children) {
                const std::vector<XmlLibrary::Element*>* inner = child->GetChilds();
                // A child with inner elements is named by the first of them, as in
                // "Arg0{Rectangle}"; any other child is recorded as name=value, as in "Arg1=0".
                if (inner && !inner->empty())
                    record.arguments.push_back(child->GetName() + "{" + inner->front()->GetName() + "}");
                else
                    record.arguments.push_back(child->GetName() + "=" + child->GetValue());
            }
        }
        // These four steps must stay in this order, or the decoder is left outside the section the
        // method reads.
        reader.LeaveSection();
        reader.Read("ClassName", record.interfaceName);
        reader.Read("NumberOfParameter", record.numberOfParameter);
        reader.EnterSection("Parameter");
        return record;
    }

    // Any out-of-range service, such as a prototype's -1, is ignored. change runs under the lock,
    // so it must not call anything else here that locks.
    template <typename Change>
    void Update(int service, Change change) {
        std::lock_guard<std::mutex> guard(lock);
        if (service >= 0 && static_cast<size_t>(service) < services.size()) change(services[static_cast<size_t>(service)]);
    }

    void KeepBitmap(int service, Graphics2D::Bitmap& bitmap) {
        Update(service, [&](ServiceState& state) {
            state.bitmapWidth = bitmap.Width();
            state.bitmapHeight = bitmap.Height();
            // The bitmap's bytes are kept as sent, rows bottom-up.
            state.bitmap.assign(bitmap.Data(), bitmap.Data() + bitmap.ByteSize());
        });
    }
};

namespace {

class Display : public RemoteDisplay::RemoteDisplayImplementation {
public:
    Display(std::shared_ptr<StandIn::Hub> hub, int service) : m_pHub(std::move(hub)), m_iService(service) {}
    RemoteDisplayImplementation* Clone() override {
        // Each clone gets a fresh service number; the prototype's -1 is never used for state.
        return new Display(m_pHub, m_pHub->NewService("RemoteDisplayInterface"));
    }
    bool Intercept(const char* method, ParameterDecoder& in, ParameterEncoder& out) override {
        return m_pHub->Intercept(m_iService, method, in, out);
    }
    void Open(const std::string& caption, int mode) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) {
            state.caption = caption;
            state.mode = mode;
            state.open = true;
        });
    }
    void Close() override {
        m_pHub->Update(m_iService, [](ServiceState& state) { state.closed = true; });
    }
    void Draw(Graphics2D::Bitmap& bitmap) override { m_pHub->KeepBitmap(m_iService, bitmap); }
    // The bitmap is kept first and the lock taken afterwards, because KeepBitmap locks through
    // Update and the mutex is not recursive.
    void DrawAndGetForcusRect(Graphics2D::Bitmap& bitmap, RemoteDisplay::Rect& focus) override {
        m_pHub->KeepBitmap(m_iService, bitmap);
        std::lock_guard<std::mutex> guard(m_pHub->lock);
        // As scripted, corners unordered too: the caller must cope.
        focus.TopLeft().x = m_pHub->focus[0];
        focus.TopLeft().y = m_pHub->focus[1];
        focus.BottomRight().x = m_pHub->focus[2];
        focus.BottomRight().y = m_pHub->focus[3];
    }
    void GetWindowLocation(RemoteDisplay::Rect& location) override {
        // For an unknown service the location is left untouched.
        m_pHub->Update(m_iService, [&](ServiceState& state) { location = state.window; });
    }
    void SetWindowLocation(RemoteDisplay::Rect& location) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) { state.window = location; });
    }
    void CopyImageOnDisplayTo(Zel::RgbColorImage& image) override {
        // The method locks directly rather than through Update because it reads both the service's
        // bitmap and the hub's picture.
        std::lock_guard<std::mutex> guard(m_pHub->lock);
        if (m_iService < 0 || static_cast<size_t>(m_iService) >= m_pHub->services.size()) return;
        const ServiceState& state = m_pHub->services[static_cast<size_t>(m_iService)];
        // A service's own drawing takes precedence over the scripted picture.
        if (!state.bitmap.empty()) {
            // The bitmap's rows run bottom-up, the image's top-down.
            const unsigned w = state.bitmapWidth, h = state.bitmapHeight;
            if (!image.Allocate(w, h)) return;
            // Output row y comes from input row h - 1 - y; with h = 3, image row 0 is bitmap row
            // 2, at byte offset 2 * 4 * 3 for a width of 4.
            for (unsigned y = 0; y < h; ++y)
                memcpy(image.PixelContainer().Bytes() + size_t(y) * w * 3, state.bitmap.data() + size_t(h - 1 - y) * w * 3,
                       size_t(w) * 3);
        } else if (!m_pHub->picture.empty() && image.Allocate(m_pHub->pictureWidth, m_pHub->pictureHeight)) {
            memcpy(image.PixelContainer().Bytes(), m_pHub->picture.data(), m_pHub->picture.size());
        }
    }

private:
    std::shared_ptr<StandIn::Hub> m_pHub;
    int m_iService;
};

class FileList : public RemoteDisplay::ImageFileListImplementation {
public:
    FileList(std::shared_ptr<StandIn::Hub> hub, int service) : m_pHub(std::move(hub)), m_iService(service) {}
    ImageFileListImplementation* Clone() override {
        return new FileList(m_pHub, m_pHub->NewService("ImageFileListDisplayInterface"));
    }
    bool Intercept(const char* method, ParameterDecoder& in, ParameterEncoder& out) override {
        return m_pHub->Intercept(m_iService, method, in, out);
    }
    void Open(const std::string& caption) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) {
            state.caption = caption;
            state.open = true;
        });
    }
    void Close() override {
        m_pHub->Update(m_iService, [](ServiceState& state) { state.closed = true; });
    }
    void AppendFile(const std::string& name) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) { state.files.push_back(name); });
    }
    unsigned int NumberOfFile() override {
        unsigned int count = 0;
        // count stays 0 for an unknown service.
        m_pHub->Update(m_iService, [&](ServiceState& state) { count = static_cast<unsigned>(state.files.size()); });
        return count;
    }
    void CopyFileAtIndexTo(unsigned int index, std::string& name) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) {
            // An index past the end leaves name as it came in.
            if (index < state.files.size()) name = state.files[index];
        });
    }
    void CopyNextFileTo(std::string& name) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) {
            if (state.files.empty()) return;
            // The position wraps: with files {a, b} successive calls give a, b, a; on an empty
            // list name is left as it came in.
            name = state.files[state.nextFile % state.files.size()];
            state.nextFile = (state.nextFile + 1) % state.files.size();
        });
    }
    void GetWindowLocation(RemoteDisplay::Rect& location) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) { location = state.window; });
    }
    void SetWindowLocation(RemoteDisplay::Rect& location) override {
        m_pHub->Update(m_iService, [&](ServiceState& state) { state.window = location; });
    }

private:
    std::shared_ptr<StandIn::Hub> m_pHub;
    int m_iService;
};

}  // namespace

// The Hub is shared with every implementation object, so it stays alive for as long as any of them
// does.
StandIn::StandIn(int port) : m_pHub(std::make_shared<Hub>()), m_iRequestedPort(port) {}

StandIn::~StandIn() { Stop(); }

bool StandIn::Start() {
    // A second Start while serving changes nothing and reports success.
    if (m_pServer) return true;
    {
        std::lock_guard<std::mutex> guard(m_pHub->lock);
        // Clearing stopping lets holds work again after an earlier Stop.
        m_pHub->stopping = false;
    }
    auto server = std::make_unique<RpcLibrary::Server>(m_iRequestedPort);
    server->RegisterService(
        new RpcLibrary::Service(new RemoteDisplay::RemoteDisplayInterface(new Display(m_pHub, -1))), true);
    server->RegisterService(
        new RpcLibrary::Service(new RemoteDisplay::ImageFileListDisplayInterface(new FileList(m_pHub, -1))), true);
    if (!server->Run()) return false;
    // The listening thread binds; give it a moment to say where.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop polls until the listening thread has bound a port, the server stops running, or
    // five seconds pass.
    while (server->BoundPort() == 0 && server->IsRunning() && std::chrono::steady_clock::now() < deadline)
        ThreadLibrary::Sleep(2);
    m_iPort = server->BoundPort();
    // When no port was bound, the local server is destroyed on return and m_pServer stays empty,
    // so a later Start tries again.
    if (m_iPort == 0) return false;
    m_pServer = std::move(server);
    return true;
}

void StandIn::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_pHub->lock);
        // stopping is set before the notify and stays set until the next Start, so held calls
        // return and no new hold blocks while the server is being torn down.
        m_pHub->stopping = true;
    }
    m_pHub->released.notify_all();
    // Resetting an empty pointer does nothing, so Stop without Start, or a second Stop from the
    // destructor, does no harm.
    m_pServer.reset();  // the listener, then every service
}

std::vector<CallRecord> StandIn::Calls() const {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    // Returns a copy, taken under the lock, so the caller can read it while services keep
    // recording.
    return m_pHub->calls;
}

void StandIn::ClearCalls() {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    m_pHub->calls.clear();
}

std::vector<ServiceState> StandIn::Services() const {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    return m_pHub->services;
}

void StandIn::SetFocusRectangle(unsigned left, unsigned top, unsigned right, unsigned bottom) {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    m_pHub->focus[0] = left, m_pHub->focus[1] = top, m_pHub->focus[2] = right, m_pHub->focus[3] = bottom;
}

void StandIn::SetFiles(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    m_pHub->files = files;
}

void StandIn::SetPicture(unsigned width, unsigned height, const std::vector<unsigned char>& rgb) {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    // A picture whose size does not match is ignored; for example, 2 x 2 needs exactly 12 bytes.
    if (rgb.size() != size_t(width) * height * 3) return;
    m_pHub->pictureWidth = width;
    m_pHub->pictureHeight = height;
    m_pHub->picture = rgb;
}

void StandIn::ScriptReply(const std::string& method, Reply reply) {
    std::lock_guard<std::mutex> guard(m_pHub->lock);
    // An empty Reply removes the script, so the method's own answer returns.
    if (reply)
        m_pHub->replies[method] = std::move(reply);
    else
        m_pHub->replies.erase(method);
}

void StandIn::HoldReplies(bool hold) {
    {
        std::lock_guard<std::mutex> guard(m_pHub->lock);
        m_pHub->hold = hold;
    }
    // Notifying after the change wakes any held call to recheck hold; when hold is true they go
    // back to waiting.
    m_pHub->released.notify_all();
}

}  // namespace Pictavo
