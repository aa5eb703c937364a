// RpcLibrary: calling methods of an object in another process by name over
// one TCP connection.
//
// Promises:
// - A Client begins a service for one named interface with a 56-byte service
//   request record (id little-endian, name of at most 51 characters), then
//   sends each call as an archive document (root "RpcLibrary") in one frame
//   and waits for the reply document. Calls on one interface are serialised
//   by its call lock. After a time-out or a bad reply the connection is
//   closed, so a late reply can never become the next call's result; a reply
//   must name the call's class and method.
// - A Server listens (loopback unless told otherwise), keeps service
//   prototypes by interface name and gives every accepted connection its own
//   Service, with its own clone of the interface, on its own thread. The
//   whole service request of a new connection must arrive within 5 s; the
//   requests are read on a thread of their own, all at once, so silent
//   peers hold up nobody. A service is granted only once its thread runs;
//   one whose thread cannot start is refused (id -1) with a trace. Every
//   call frame must then come whole within the server's request time-out
//   (5 s unless set; 0: no limit), counted from its first byte, or the
//   service ends and its connection closes.
// - A received document's buffer grows with the bytes that arrive, on both
//   sides: a frame header's length reserves nothing by itself.
// - The reply time-out of a service request and the request time-out of a
//   call (0: no limit) are the budget of the whole exchange: the connect
//   (for a service request), the sending of the request and the whole
//   reply. A send that does not finish within the budget closes the
//   connection (half a frame cannot be taken back) and fails the call with
//   the peer and the bytes sent of the bytes asked.
// - A service sends each reply within the server's request time-out,
//   counted from its first byte, as a call must come within it; a peer that
//   does not take it ends its service (traced) and its connection closes.
// - A granted service carries its client's state, and its client does not
//   come back: it ends only by its peer, its frame time-out, the server's
//   stop, or an idle time-out the server may set (none unless set), which
//   closes it once that long has passed without a frame from its grant or
//   from its last frame's handling. The server never closes a service to
//   make room for another. A call is taken as it comes, after any spell of
//   quiet.
// - At most MaximumServices() services run at once (256 unless set). A
//   service request at the cap is refused at once with the record the wire
//   has for a refusal (id -1) and the reason is traced.
// - At most kMaximumWaitingRequests connections wait for their service
//   request to come whole, each for its 5 s (one whose whole request has
//   come, read or not, waits only for its turn). A connection that holds no
//   state yet is the one to give way: when one more comes, or when the
//   server is short of descriptors (its newest descriptor within
//   kDescriptorReserve of the soft RLIMIT_NOFILE, or none left at all: the
//   listen loop's spare takes it), the connection that has waited longest
//   for its request is closed (traced) and the newcomer takes its place and
//   its descriptor. So the bound holds, and a client that sends its request
//   at once is served. None is closed before it has had 5 ms to send its
//   request, as long as a refusal waits for one: the newcomer is taken at
//   once and the one to close is closed by the thread that reads requests
//   as soon as it has had them, so the listening thread never waits for a
//   peer and takes connections as fast as they come. Up to half the reserve
//   of newcomers are taken so; past that the one that has waited longest is
//   closed at once. Short of descriptors with no connection waiting (or none
//   left once a request came), the newcomer is refused (the record with id
//   -1 when its request comes within 5 ms, else closed), traced; a shortage
//   never falls on a service.
// - A service counts as in a call only once a whole call frame has come; a
//   peer that sends part of a frame holds its service only until the frame
//   time-out.
// - The calling side says what happened: the server refused the service
//   (the record cannot tell whether it does not provide it or cannot take
//   another client now, so both are said), the server closed the connection
//   (with the system's reason when there is one; in the middle of its reply
//   when it was), or it closed it without answering the service request. A
//   service says when its peer closed in the middle of a call.
// - Failures inside are plain texts; the calling side's public operations
//   throw Debug::ErrorReport from "Common/RpcLibrary".
//
// Ownership: a Client owns its interface; a Service owns its interface and
// its connection; a Server owns its services, its status monitor and the
// prototypes registered as owned. The client collection owns its clients; a
// client handed out by AquireRemoteInterface stays until its holder releases
// it (Interface::Release) or the collection is released.
//
// Threads: one thread calls a client at a time per interface (the call lock
// guards it). A server is built, started and stopped by one thread; its
// handlers run on the listening thread, the thread that reads service
// requests and one thread per service.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "Debug.h"
#include "IpcLibrary.h"
#include "MemoryLibrary.h"
#include "StorageLibrary.h"
#include "ThreadLibrary.h"

namespace RpcLibrary {

class Client;
class Service;
class Server;
class InputChannel;
class OutputChannel;
class ParameterEncoder;
class ParameterDecoder;

constexpr size_t kServiceRecordSize = 56;
// Services a server runs at once unless set: far more than the displays of
// a pipeline, far fewer than the threads and descriptors a process has.
constexpr unsigned kDefaultMaximumServices = 256;
// Descriptors a server keeps free for the rest of its process and for the
// connections it has yet to accept.
constexpr unsigned kDescriptorReserve = 32;
// Connections that may wait at once to send their service request.
constexpr unsigned kMaximumWaitingRequests = 64;
constexpr size_t kServiceNameField = 52;
constexpr size_t kMaxServiceName = 51;

// The 56-byte service request record. A name longer than 51 characters does
// not fit: Encode refuses it (false).
bool EncodeServiceRecord(int id, const char* name, unsigned char record[kServiceRecordSize]);
// The name is cut at byte 51 and terminated, whatever the record holds.
void DecodeServiceRecord(const unsigned char record[kServiceRecordSize], int* id, std::string* name);

void Initialize();
void Uninitialize();  // deletes every client of the collection

class Interface {
public:
    Interface();
    explicit Interface(Client& client);    // calling side
    explicit Interface(Service& service);  // serving side
    virtual ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    virtual void Release();
    virtual bool IsAlive();
    // Serving side: runs the named method with the call's arguments and
    // writes its outputs.
    virtual void InvokeMethod(const char* methodName, ParameterDecoder& in, ParameterEncoder& out) = 0;
    virtual const char* Name() = 0;
    virtual Interface* Clone() = 0;

    void BeginCalling(OutputChannel& call);
    void EndCalling();
    void RunRemoteCall(OutputChannel& call, InputChannel& reply);

    Client* GetClient() const { return m_pClient; }
    Service* GetService() const { return m_pService; }
    void SetService(Service* service) { m_pService = service; }

protected:
    // One whole call: writeInputs(ParameterEncoder&) writes the inputs,
    // readOutputs(ParameterDecoder&) reads the outputs. The call lock is held
    // throughout and released on every way out. Throws Debug::ErrorReport.
    template <typename WriteInputs, typename ReadOutputs>
    void Call(const char* methodName, int numberOfParameter, WriteInputs writeInputs, ReadOutputs readOutputs);

private:
    friend class Client;
    Client* m_pClient;
    Service* m_pService;
    ThreadLibrary::Mutex m_callLock;
};

// Writes one call or reply document into a text of its own.
class OutputChannel : public StorageLibrary::ArchiveWriter {
public:
    OutputChannel();
    ~OutputChannel();  // ends the document while its stream still exists
    void Open();       // starts a new empty document
    // Ends the document and returns a buffer over its text.
    MemoryLibrary::Buffer* Buffer();
    // One frame, within the deadline when it has one (IpcLibrary's Write).
    void Send(IpcLibrary::Connection& connection, const IpcLibrary::Deadline& deadline = IpcLibrary::Deadline());

    // The class and method of the call written into this channel.
    const std::string& ClassName() const { return m_className; }
    const std::string& MethodName() const { return m_methodName; }
    void Remember(const char* className, const char* methodName);

private:
    // The document's text, grown with realloc: a large document moves
    // without being copied, and is sent from where it was written.
    class DocumentText : public std::streambuf {
    public:
        DocumentText() = default;
        ~DocumentText() override;
        DocumentText(const DocumentText&) = delete;
        DocumentText& operator=(const DocumentText&) = delete;
        char* Data() const { return m_pData; }
        size_t Size() const { return m_pData ? static_cast<size_t>(pptr() - m_pData) : 0; }
        void Clear() { setp(m_pData, m_pData + m_uCapacity); }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize n) override;

    private:
        bool Reserve(size_t more);
        char* m_pData = nullptr;
        size_t m_uCapacity = 0;
    };
    class TextBuffer : public MemoryLibrary::Buffer {
    public:
        void Over(char* data, size_t size);
        bool Allocate(size_t, MemoryLibrary::Allocator*) override { return false; }
        void Free() override { m_pData = nullptr, m_Size = 0; }
    };

    DocumentText m_text;
    std::ostream m_stream{&m_text};
    TextBuffer m_buffer;
    bool m_bClosed = false;
    std::string m_className, m_methodName;
};

// Holds one received document.
class InputChannel : public StorageLibrary::ArchiveReader {
public:
    InputChannel() = default;
    MemoryLibrary::DynamicBuffer* Buffer() { return &m_buffer; }
    // Fills the already sized buffer; false when the peer closed first.
    bool Receive(IpcLibrary::Connection& connection);
    enum Outcome { eReceived, eClosed, eTimedOut, eNoMemory };
    // Reads a document of length bytes within the reader's time. The buffer
    // grows with the bytes that arrive (to at most twice what came, or
    // 64 KiB), not with the length a peer claims.
    Outcome Receive(IpcLibrary::TimedReader& reader, size_t length);
    // The bytes of the document the last Receive took in.
    size_t Received() const { return m_uReceived; }
    // Reads the buffer as a document; false when it is not one.
    bool Open();

private:
    MemoryLibrary::DynamicBuffer m_buffer;
    size_t m_uReceived = 0;
};

class ParameterEncoder {
public:
    explicit ParameterEncoder(StorageLibrary::ArchiveWriter& writer);  // begins "Parameter"
    ~ParameterEncoder();                                               // ends it
    ParameterEncoder(const ParameterEncoder&) = delete;
    ParameterEncoder& operator=(const ParameterEncoder&) = delete;

    StorageLibrary::ArchiveWriter& Writer() { return m_writer; }
    // "Arg" and the position, in the encoder's own buffer.
    const char* ArgName(int position);
    template <typename T>
    bool Write(int position, const T& value) {
        return m_writer.Write(ArgName(position), value);
    }
    template <typename T>
    bool WriteReturn(const T& value) {
        return m_writer.Write("Return", value);
    }

private:
    StorageLibrary::ArchiveWriter& m_writer;
    char m_szArgName[12];
};

class ParameterDecoder {
public:
    explicit ParameterDecoder(StorageLibrary::ArchiveReader& reader);  // enters "Parameter"
    ~ParameterDecoder();                                               // leaves it
    ParameterDecoder(const ParameterDecoder&) = delete;
    ParameterDecoder& operator=(const ParameterDecoder&) = delete;

    StorageLibrary::ArchiveReader& Reader() { return m_reader; }
    const char* ArgName(int position);
    template <typename T>
    bool Read(int position, T& value) {
        return m_bEntered && m_reader.Read(ArgName(position), value);
    }
    template <typename T>
    bool ReadReturn(T& value) {
        return m_bEntered && m_reader.Read("Return", value);
    }

private:
    StorageLibrary::ArchiveReader& m_reader;
    char m_szArgName[12];
    bool m_bEntered;
};

class MethodEncoder {
public:
    MethodEncoder(const char* className, const char* methodName, int numberOfParameter, OutputChannel& channel);
    ~MethodEncoder();
    MethodEncoder(const MethodEncoder&) = delete;
    MethodEncoder& operator=(const MethodEncoder&) = delete;
    ParameterEncoder& Parameter() { return *m_pParameter; }

private:
    StorageLibrary::ArchiveWriter& m_writer;
    ParameterEncoder* m_pParameter;
};

class MethodDecoder {
public:
    explicit MethodDecoder(InputChannel& channel);
    ~MethodDecoder();
    MethodDecoder(const MethodDecoder&) = delete;
    MethodDecoder& operator=(const MethodDecoder&) = delete;

    ParameterDecoder& Parameter() { return *m_pParameter; }
    const std::string& ClassName() const { return m_className; }
    const std::string& MethodName() const { return m_methodName; }
    int NumberOfParameter() const { return m_nNumberOfParameter; }
    bool HasMethod() const { return m_bEntered; }  // the document has a "Method" section

private:
    std::string m_className;
    std::string m_methodName;
    int m_nNumberOfParameter = 0;
    StorageLibrary::ArchiveReader& m_reader;
    ParameterDecoder* m_pParameter;
    bool m_bEntered;
};

class Client : public IpcLibrary::Caller {
public:
    Client();
    ~Client() override;

    void SetRequestTimeOut(unsigned int ms) { m_uRequestTimeOut = ms; }
    unsigned int RequestTimeOut() const { return m_uRequestTimeOut; }

    // Throws Debug::ErrorReport; the client then has no interface.
    void RequestBeginService(const char* host, int port, unsigned int replyTimeOut);
    void RequestEndService();
    // Throws Debug::ErrorReport.
    void RequestRemoteCall(OutputChannel& call, InputChannel& reply);

    template <class T>
    T* AquireRemoteInterface(const char* host, int port, unsigned int replyTimeOut);

    Interface* GetInterface() const { return m_pInterface; }
    bool IsServiceEnded() const { return m_bServiceEnded; }
    // No holder can have it: never acquired, acquisition failed, or released.
    bool IsReusable() const { return !IsConnected() && (!m_pInterface || m_bServiceEnded); }

private:
    // Why the connection of the service closed, for the calls after it.
    void RememberClosing(const char* why);
    std::string ClosingReason();

    Interface* m_pInterface;
    std::atomic<bool> m_bServiceEnded;
    std::atomic<unsigned int> m_uRequestTimeOut;
    std::mutex m_reasonLock;
    std::string m_closingReason;
};

class VectorOfClient {
public:
    VectorOfClient() = default;
    ~VectorOfClient();
    VectorOfClient(const VectorOfClient&) = delete;
    VectorOfClient& operator=(const VectorOfClient&) = delete;

    // Callers hold Lock(). A cell whose client can be reused gets a new
    // Client; else one is appended. Returns the cell's index.
    int FindUnusedCell();
    Client* At(int index) { return m_clients[static_cast<size_t>(index)]; }
    size_t Size() const { return m_clients.size(); }
    void ReleaseAll();
    ThreadLibrary::Mutex& Lock() { return m_lock; }

private:
    std::vector<Client*> m_clients;
    ThreadLibrary::Mutex m_lock;
};

VectorOfClient& CollectionOfClient();

// A client from the collection bound to a T; throws Debug::ErrorReport.
template <class T>
T* AquireRemoteInterface(const char* host, int port, unsigned int replyTimeOut) {
    VectorOfClient& clients = CollectionOfClient();
    ThreadLibrary::Locker lock(clients.Lock());
    return clients.At(clients.FindUnusedCell())->AquireRemoteInterface<T>(host, port, replyTimeOut);
}

class UiMonitor {
public:
    virtual ~UiMonitor() = default;
    // Prints StatusText(server) on standard output.
    virtual void Update(Server& server);
    // "Number Of Connection %d\n", then "%d -> %s %s %s\n" per slot.
    static std::string StatusText(Server& server);
};

class Service : public IpcLibrary::Worker<IpcLibrary::Connection> {
public:
    Service();
    explicit Service(Interface* interface);
    ~Service() override;

    const char* Name() const;
    Service* Clone(Server* server);
    bool IsAlive() const { return m_bAlive; }
    std::string PeerAddress() const;
    Interface* GetInterface() const { return m_pInterface; }

    void OnDisconnected(IpcLibrary::Connection& connection) override;
    void OnDataArrived(IpcLibrary::Connection& connection, unsigned int length) override;

    // Answers one call document: decodes it, runs the method, encodes the
    // reply. Throws a text when the document is not a call.
    void Answer(InputChannel& call, OutputChannel& reply);

private:
    friend class Server;
    void UpdateMonitor();

    // Set once the server has written the service record: calls are
    // answered only after it, so the two writers never overlap.
    ThreadLibrary::Event m_recordSent;
    Interface* m_pInterface;
    std::string m_peerAddress;  // set before the service runs
    std::atomic<int> m_nId{-1};  // the id its record gives, set before it runs
    std::atomic<UiMonitor*> m_pMonitor;  // given by the server; updates go to the server's current one
    Server* m_pServer;
    std::atomic<bool> m_bAlive;
};

class Server : public IpcLibrary::ListenerWorker<Service> {
public:
    Server();  // port 3000
    explicit Server(int port);
    ~Server() override;

    void SetListenOnPort(int port);
    // How long a call frame may take to come whole, and a reply to be taken
    // whole (ms, 0: no limit; 5000 at construction). Services granted later
    // take it.
    void SetRequestTimeOut(unsigned int ms) { m_uRequestTimeOut = ms; }
    unsigned int RequestTimeOut() const { return m_uRequestTimeOut; }
    // How many services may run at once (0: no cap;
    // kDefaultMaximumServices at construction).
    void SetMaximumServices(unsigned int n) { m_uMaximumServices = n; }
    unsigned int MaximumServices() const { return m_uMaximumServices; }
    // How long a service may wait for its next call before the server
    // closes it (ms, 0: no limit, as at construction). Services granted
    // later take it.
    void SetIdleTimeOut(unsigned int ms) { m_uIdleTimeOut = ms; }
    unsigned int IdleTimeOut() const { return m_uIdleTimeOut; }
    // Throws the text when the prototype has no interface name (or one too
    // long). A prototype of a name already registered is ignored (the caller
    // keeps it).
    void RegisterService(Service* prototype, bool ownedByServer);
    void AttachMonitor(UiMonitor* monitor);
    UiMonitor* CurrentMonitor() const { return m_pMonitor; }
    int BoundPort() { return m_listener.BoundPort(); }

    // Hands the connection to the thread that reads service requests,
    // without waiting. At the bound of waiting connections, or short of
    // descriptors, the one that has waited longest for its request is
    // dropped for it once it has had 5 ms to send it; short of descriptors
    // with none waiting, the newcomer is refused.
    void OnNewConnection(IpcLibrary::Listener& listener, IpcLibrary::Connection* connection) override;
    // Takes the connection the listen loop took with its spare descriptor
    // in place of the one that has waited longest for its service request,
    // or of a spare of the reading thread's own, whose connection goes once
    // it has had its grace; refuses it when none waits, without waiting.
    bool OnOutOfDescriptors(IpcLibrary::Listener& listener, IpcLibrary::Connection* connection) override;
    // Stops listening, then reading service requests (pending ones are
    // dropped); the services already granted go on.
    void Quit() override;

private:
    class Greeter;
    // Grants or refuses the service of a whole request (on the greeter's thread).
    void Greet(std::unique_ptr<IpcLibrary::Connection> connection, unsigned char record[kServiceRecordSize]);

    std::unique_ptr<Greeter> m_pGreeter;
    std::atomic<int> m_nNextServiceId{0};
    std::atomic<unsigned int> m_uRequestTimeOut{5000};
    std::atomic<unsigned int> m_uMaximumServices{kDefaultMaximumServices};
    std::atomic<unsigned int> m_uIdleTimeOut{0};
    std::mutex m_prototypeLock;
    std::string m_ownership;
    std::vector<Service*> m_prototypes;
    std::atomic<UiMonitor*> m_pMonitor{nullptr};
    // Monitors replaced by AttachMonitor: a service thread may still be in
    // their Update, so they go only with the server.
    std::vector<std::unique_ptr<UiMonitor>> m_retiredMonitors;
};

// ------------------------------------------------------------ templates

template <typename WriteInputs, typename ReadOutputs>
void Interface::Call(const char* methodName, int numberOfParameter, WriteInputs writeInputs,
                     ReadOutputs readOutputs) {
    OutputChannel call;
    InputChannel reply;
    BeginCalling(call);
    struct Unlock {
        Interface* self;
        ~Unlock() { self->EndCalling(); }
    } unlock{this};
    {
        MethodEncoder encoder(Name(), methodName, numberOfParameter, call);
        writeInputs(encoder.Parameter());
    }
    RunRemoteCall(call, reply);
    MethodDecoder decoder(reply);
    readOutputs(decoder.Parameter());
}

template <class T>
T* Client::AquireRemoteInterface(const char* host, int port, unsigned int replyTimeOut) {
    if (IsConnected()) {
        Debug::Trace("AquireRemoteInterface, This RpcLibrary::Client has already an interface binded");
    } else {
        if (!m_pInterface) m_pInterface = new T(*this);
        RequestBeginService(host, port, replyTimeOut);
    }
    return dynamic_cast<T*>(m_pInterface);
}

}  // namespace RpcLibrary
