// A stand-in for the display server "Pictavo", which is outside the system:
// it serves "RemoteDisplayInterface" and "ImageFileListDisplayInterface" on
// an RpcLibrary::Server bound to 127.0.0.1 only and shows no window.
//
// Promises:
// - Every service keeps its own state: caption and mode of its last Open,
//   the last bitmap drawn, its file list and next-file position, and its
//   window rectangle. Services are numbered in the order they began.
// - Every call is recorded before it is answered: the interface and method
//   named in the call, its NumberOfParameter, and its arguments in order
//   ("Arg0=text" for a value, "Arg0{Rectangle}" for a section, by its first
//   element).
// - Scripts for tests: the focus rectangle DrawAndGetForcusRect answers
//   (corners sent as set, ordered or not), the files a new file-list
//   service starts with, the picture CopyImageOnDisplayTo gives before a
//   service drew anything, a raw reply that replaces a method's own, and a
//   hold that keeps every call unanswered until released (or the stand-in
//   stops).
// - Stop ends the listener and every service: their callers' next calls fail.
//
// Ownership: the stand-in owns its server; its services share the record.
//
// Threads: Start, Stop and the destructor belong to one thread; the scripts
// and the records may be used from any thread. Services answer on their own
// threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adt.h"
#include "RpcLibrary.h"

namespace Pictavo {

struct CallRecord {
    std::string interfaceName;
    std::string method;
    int numberOfParameter = -1;
    std::vector<std::string> arguments;
    int service = -1;
};

struct ServiceState {
    std::string interfaceName;
    std::string caption;
    int mode = -1;
    bool open = false;
    bool closed = false;
    unsigned bitmapWidth = 0;
    unsigned bitmapHeight = 0;
    std::vector<unsigned char> bitmap;  // as sent: rows bottom-up, 3 bytes a pixel
    std::vector<std::string> files;
    size_t nextFile = 0;
    Adt::Rectangle<unsigned int> window;
};

class StandIn {
public:
    using Reply = std::function<void(RpcLibrary::ParameterEncoder&)>;

    explicit StandIn(int port = 0);  // 0: a free port
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Listens; false when the port cannot be had.
    bool Start();
    void Stop();
    int Port() const { return m_iPort; }

    std::vector<CallRecord> Calls() const;
    void ClearCalls();
    std::vector<ServiceState> Services() const;

    void SetFocusRectangle(unsigned left, unsigned top, unsigned right, unsigned bottom);
    void SetFiles(const std::vector<std::string>& files);
    // Top-down RGB, 3 bytes a pixel.
    void SetPicture(unsigned width, unsigned height, const std::vector<unsigned char>& rgb);
    // The reply of every later call of method (either interface) is written
    // by reply instead; an empty reply ends the script.
    void ScriptReply(const std::string& method, Reply reply);
    void HoldReplies(bool hold);

    struct Hub;

private:
    std::shared_ptr<Hub> m_pHub;
    std::unique_ptr<RpcLibrary::Server> m_pServer;
    int m_iRequestedPort;
    int m_iPort = 0;
};

}  // namespace Pictavo
