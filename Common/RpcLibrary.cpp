#include "RpcLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace RpcLibrary {

namespace {

const char kSourceName[] = "Common/RpcLibrary";

// The end-of-service message: one frame whose payload is 00 00 00 00 AD DE ED FE.
const unsigned char kEndOfService[16] = {0x00, 0x00, 0x00, 0x08, 0xAD, 0xDE, 0xED, 0xFE,
                                         0x00, 0x00, 0x00, 0x00, 0xAD, 0xDE, 0xED, 0xFE};

// Sends never raise SIGPIPE; the handler is there for any other write.
void UseSockets() {
    static IpcLibrary::Using usingSockets;
}

void FormatArgName(char* buffer, size_t size, int position) { snprintf(buffer, size, "Arg%d", position); }

// The reply carries the request's name bytes unchanged; only the id differs.
void SetRecordId(unsigned char record[kServiceRecordSize], int id) {
    const uint32_t value = static_cast<uint32_t>(id);
    for (int i = 0; i < 4; ++i) record[i] = static_cast<unsigned char>(value >> (8 * i));
}

using IpcLibrary::TimedReader;

// What a received document's buffer holds before it has seen more bytes:
// it grows with what arrives, never by what a frame header claims.
constexpr size_t kFirstDocumentBlock = 64 * 1024;

}  // namespace

bool EncodeServiceRecord(int id, const char* name, unsigned char record[kServiceRecordSize]) {
    memset(record, 0, kServiceRecordSize);
    const size_t length = name ? strlen(name) : 0;
    if (length > kMaxServiceName) return false;
    const uint32_t value = static_cast<uint32_t>(id);
    for (int i = 0; i < 4; ++i) record[i] = static_cast<unsigned char>(value >> (8 * i));
    if (length) memcpy(record + 4, name, length);
    return true;
}

void DecodeServiceRecord(const unsigned char record[kServiceRecordSize], int* id, std::string* name) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(record[i]) << (8 * i);
    *id = static_cast<int32_t>(value);
    char field[kServiceNameField];
    memcpy(field, record + 4, kMaxServiceName);
    field[kMaxServiceName] = '\0';
    *name = field;
}

void Initialize() { UseSockets(); }

void Uninitialize() {
    VectorOfClient& clients = CollectionOfClient();
    ThreadLibrary::Locker lock(clients.Lock());
    clients.ReleaseAll();
}

// ----------------------------------------------------------------- Interface

Interface::Interface() : m_pClient(nullptr), m_pService(nullptr) {}
Interface::Interface(Client& client) : m_pClient(&client), m_pService(nullptr) {}
Interface::Interface(Service& service) : m_pClient(nullptr), m_pService(&service) {}
Interface::~Interface() = default;

bool Interface::IsAlive() {
    if (!m_pClient) {
        Debug::Trace("RpcLibrary::Interface::IsAlive is ONLY for caller to use");
        return false;
    }
    return m_pClient->IsConnected();
}

void Interface::Release() {
    if (!m_pClient) {
        Debug::Trace("RpcLibrary::Interface::Release is ONLY for caller to use");
        return;
    }
    m_pClient->RequestEndService();
}

void Interface::BeginCalling(OutputChannel&) { m_callLock.Lock(); }
void Interface::EndCalling() { m_callLock.Unlock(); }

void Interface::RunRemoteCall(OutputChannel& call, InputChannel& reply) {
    if (!m_pClient)
        throw Debug::ErrorReport(kSourceName, 307, "RpcLibrary::Client::RequestRemoteCall fail -> %s",
                                 "the interface has no client");
    m_pClient->RequestRemoteCall(call, reply);
}

// ------------------------------------------------------------------ Channels

OutputChannel::OutputChannel() { ArchiveWriter::Open(m_stream, "RpcLibrary"); }

OutputChannel::~OutputChannel() {
    if (!m_bClosed) ArchiveWriter::Close();
}

void OutputChannel::Open() {
    if (!m_bClosed) ArchiveWriter::Close();
    m_text.Clear();
    m_stream.clear();
    m_buffer.Free();
    m_bClosed = false;
    m_className.clear();
    m_methodName.clear();
    ArchiveWriter::Open(m_stream, "RpcLibrary");
}

OutputChannel::DocumentText::~DocumentText() { free(m_pData); }

bool OutputChannel::DocumentText::Reserve(size_t more) {
    const size_t used = Size();
    if (m_uCapacity - used >= more) return true;
    const size_t capacity = std::max(m_uCapacity * 2, used + more + 4096);
    char* data = static_cast<char*>(realloc(m_pData, capacity));
    if (!data) return false;
    m_pData = data;
    m_uCapacity = capacity;
    setp(data + used, data + capacity);  // Size() counts from m_pData
    return true;
}

OutputChannel::DocumentText::int_type OutputChannel::DocumentText::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (!Reserve(1)) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    setp(pptr() + 1, epptr());
    return c;
}

std::streamsize OutputChannel::DocumentText::xsputn(const char* text, std::streamsize n) {
    if (n <= 0) return 0;
    if (!Reserve(static_cast<size_t>(n))) return 0;
    memcpy(pptr(), text, static_cast<size_t>(n));
    setp(pptr() + n, epptr());
    return n;
}

void OutputChannel::TextBuffer::Over(char* data, size_t size) {
    m_pData = data;
    m_Size = size;
}

MemoryLibrary::Buffer* OutputChannel::Buffer() {
    if (!m_bClosed) {
        ArchiveWriter::Close();
        m_bClosed = true;
    }
    m_buffer.Over(m_text.Data(), m_text.Size());
    return &m_buffer;
}

void OutputChannel::Send(IpcLibrary::Connection& connection, const IpcLibrary::Deadline& deadline) {
    connection.Write(Buffer(), true, deadline);
}

void OutputChannel::Remember(const char* className, const char* methodName) {
    m_className = className ? className : "";
    m_methodName = methodName ? methodName : "";
}

bool InputChannel::Receive(IpcLibrary::Connection& connection) {
    return connection.Read(&m_buffer) == m_buffer.Size();
}

InputChannel::Outcome InputChannel::Receive(IpcLibrary::TimedReader& reader, size_t length) {
    size_t& got = m_uReceived;
    got = 0;
    if (!m_buffer.Allocate(std::min(length, kFirstDocumentBlock))) return eNoMemory;
    while (got < length) {
        if (got == m_buffer.Size() && !m_buffer.Resize(std::min(length, 2 * m_buffer.Size()))) return eNoMemory;
        const size_t piece = m_buffer.Size() - got;
        const TimedReader::Outcome outcome = reader.Read(static_cast<char*>(m_buffer.Data()) + got, piece);
        got += reader.Received();
        switch (outcome) {
            case TimedReader::eDone: break;
            case TimedReader::eClosed: return eClosed;
            case TimedReader::eTimedOut: return eTimedOut;
        }
    }
    return eReceived;
}

bool InputChannel::Open() {
    ArchiveReader::Close();
    if (m_buffer.Size() == 0 || !m_buffer.Data()) return false;
    return ArchiveReader::Open(static_cast<const char*>(m_buffer.Data()), static_cast<unsigned>(m_buffer.Size()));
}

// -------------------------------------------------------------------- Coders

ParameterEncoder::ParameterEncoder(StorageLibrary::ArchiveWriter& writer) : m_writer(writer) {
    m_szArgName[0] = '\0';
    m_writer.BeginSection("Parameter");
}

ParameterEncoder::~ParameterEncoder() { m_writer.EndSection(); }

const char* ParameterEncoder::ArgName(int position) {
    FormatArgName(m_szArgName, sizeof m_szArgName, position);
    return m_szArgName;
}

ParameterDecoder::ParameterDecoder(StorageLibrary::ArchiveReader& reader)
    : m_reader(reader), m_bEntered(reader.EnterSection("Parameter")) {
    m_szArgName[0] = '\0';
}

ParameterDecoder::~ParameterDecoder() {
    if (m_bEntered) m_reader.LeaveSection();
}

const char* ParameterDecoder::ArgName(int position) {
    FormatArgName(m_szArgName, sizeof m_szArgName, position);
    return m_szArgName;
}

MethodEncoder::MethodEncoder(const char* className, const char* methodName, int numberOfParameter,
                             OutputChannel& channel)
    : m_writer(channel) {
    channel.Remember(className, methodName);
    m_writer.BeginSection("Method");
    m_writer.Write("ClassName", className ? className : "");
    m_writer.Write("MethodName", methodName ? methodName : "");
    m_writer.Write("NumberOfParameter", numberOfParameter);
    m_pParameter = new ParameterEncoder(m_writer);
}

MethodEncoder::~MethodEncoder() {
    delete m_pParameter;
    m_writer.EndSection();
}

MethodDecoder::MethodDecoder(InputChannel& channel)
    : m_reader(channel), m_pParameter(nullptr), m_bEntered(channel.EnterSection("Method")) {
    if (m_bEntered) {
        m_reader.Read("ClassName", m_className);
        m_reader.Read("MethodName", m_methodName);
        m_reader.Read("NumberOfParameter", m_nNumberOfParameter);
    }
    m_pParameter = new ParameterDecoder(m_reader);
}

MethodDecoder::~MethodDecoder() {
    delete m_pParameter;
    if (m_bEntered) m_reader.LeaveSection();
}

// -------------------------------------------------------------------- Client

Client::Client() : m_pInterface(nullptr), m_bServiceEnded(false), m_uRequestTimeOut(0) { UseSockets(); }

Client::~Client() {
    if (!m_bServiceEnded) RequestEndService();
    delete m_pInterface;
    m_pInterface = nullptr;
    Close();
}

void Client::RequestBeginService(const char* host, int port, unsigned int replyTimeOut) {
    try {
        if (!m_pInterface) throw "NO interface bind with this client";
        unsigned char record[kServiceRecordSize];
        if (!EncodeServiceRecord(-1, m_pInterface->Name(), record))
            throw "Interface name is longer than 51 characters";
        // The reply time-out covers the connect too: a server whose queue is
        // full would otherwise keep us for as long as the system retries.
        const IpcLibrary::Deadline budget(replyTimeOut);
        SetConnectTimeOut(replyTimeOut);
        ConnectTo(host, port);
        Write(reinterpret_cast<const char*>(record), sizeof record, budget);
        const char* const kUnanswered = "The server closed the connection without answering the service request";
        try {
            switch (TimedReader(*this, budget).Read(record, sizeof record)) {
                case TimedReader::eDone: break;
                case TimedReader::eTimedOut: throw "Wait for reply timeout";
                case TimedReader::eClosed: throw kUnanswered;
            }
        } catch (const char*) {
            if (!IpcLibrary::IsClosedByPeer(LastError())) throw;
            throw IpcLibrary::WithReason(kUnanswered, LastError());
        }
        int id = 0;
        std::string name;
        DecodeServiceRecord(record, &id, &name);
        if (id < 0) {
            // The record is all the wire has: it does not say which.
            thread_local char text[192];
            snprintf(text, sizeof text,
                     "The server refused the service %s: it does not provide it, or it cannot take another client now",
                     m_pInterface->Name());
            throw static_cast<const char*>(text);
        }
        Debug::Trace("%s %d\n", Debug::Escaped(name).c_str(), id);
        m_bServiceEnded = false;
        RememberClosing("");
    } catch (const char* text) {
        Close();
        delete m_pInterface;
        m_pInterface = nullptr;
        throw Debug::ErrorReport(kSourceName, 266, "RpcLibrary::Client::RequestService(%s, %d) fail -> %s",
                                 Debug::Escaped(host).c_str(), port, text);
    }
}

void Client::RequestEndService() {
    if (!IsConnected()) {
        // A failed call closed the connection already; the holder still
        // gives the client up, so its cell may be reused.
        if (m_pInterface) m_bServiceEnded = true;
        return;
    }
    try {
        Write(reinterpret_cast<const char*>(kEndOfService), sizeof kEndOfService, IpcLibrary::Deadline(m_uRequestTimeOut));
    } catch (const char*) {
        // the peer is gone already; closing is all that is left
    }
    Close();
    RememberClosing("this client ended the service");
    m_bServiceEnded = true;
}

void Client::RememberClosing(const char* why) {
    std::lock_guard<std::mutex> guard(m_reasonLock);
    m_closingReason = why;
}

std::string Client::ClosingReason() {
    std::lock_guard<std::mutex> guard(m_reasonLock);
    return m_closingReason;
}

namespace {

// "the server closed the connection", with the system's reason for a reset.
const char* ServerClosed(int error) {
    const char* const kClosed = "the server closed the connection";
    return error == 0 ? kClosed : IpcLibrary::WithReason(kClosed, error);
}

// The server closed the connection after got of the total bytes of a part
// of its reply.
const char* ServerClosedInReply(size_t got, size_t total, const char* part) {
    thread_local char text[160];
    snprintf(text, sizeof text, "the server closed the connection in the middle of its reply (%zu of %zu %s bytes)",
             got, total, part);
    return text;
}

}  // namespace

void Client::RequestRemoteCall(OutputChannel& call, InputChannel& reply) {
    // A connection closed before this call keeps the reason it closed for.
    const bool closedBefore = Socket() == -1;
    try {
        if (closedBefore) {
            thread_local char text[224];
            const std::string why = ClosingReason();
            snprintf(text, sizeof text, "the connection was closed: %s",
                     why.empty() ? "no service was begun on it" : why.c_str());
            throw static_cast<const char*>(text);
        }
        // Nothing comes from the server between calls: a connection that
        // has something to tell now was closed by it, and a call sent into
        // it could only fail halfway.
        int reset = 0;
        if (PeerHasClosed(&reset)) {
            Close();
            throw ServerClosed(reset);
        }
        // The time-out is the budget of the whole call: a server that stops
        // taking the call or stops halfway through its reply is as late as
        // one that never answers.
        const IpcLibrary::Deadline budget(m_uRequestTimeOut);
        call.Send(*this, budget);
        TimedReader reader(*this, budget);
        const char* const kLate = "RpcLibrary::Client::RequestRemoteCall timeout while waiting for reply from server";
        unsigned char header[IpcLibrary::kFrameHeaderSize];
        uint32_t length = 0;
        const TimedReader::Outcome got = reader.Read(header, sizeof header);
        if (got != TimedReader::eDone) {
            Close();  // a late reply must never answer the next call
            if (got == TimedReader::eTimedOut) throw kLate;
            // Nothing of a reply yet: it closed between replies.
            if (reader.Received() == 0) throw ServerClosed(LastError());
            throw ServerClosedInReply(reader.Received(), sizeof header, "header");
        }
        if (!IpcLibrary::DecodeFrameHeader(header, &length)) {
            Close();
            throw "RpcLibrary::Client::RequestRemoteCall invalid header received";
        }
        if (length > IpcLibrary::MaximumFrameLength()) {
            Close();
            throw "RpcLibrary::Client::RequestRemoteCall reply is over the frame length limit";
        }
        switch (reply.Receive(reader, length)) {
            case InputChannel::eReceived: break;
            case InputChannel::eClosed:
                Close();
                throw ServerClosedInReply(reply.Received(), length, "document");
            case InputChannel::eTimedOut: Close(); throw kLate;
            case InputChannel::eNoMemory: Close(); throw "RpcLibrary::Client::RequestRemoteCall no memory for the reply";
        }
        if (!reply.Open()) {
            Close();
            throw "RpcLibrary::Client::RequestRemoteCall reply is not a valid document";
        }
        // The reply must answer this call.
        std::string className, methodName;
        const bool entered = reply.EnterSection("Method");
        if (entered) {
            reply.Read("ClassName", className);
            reply.Read("MethodName", methodName);
            reply.LeaveSection();
        }
        if (!entered || className != call.ClassName() || methodName != call.MethodName()) {
            Close();
            throw "RpcLibrary::Client::RequestRemoteCall reply does not answer the call";
        }
    } catch (const char* text) {
        // A send or receive the server's close or reset cut short says so.
        if (!IsConnected() && IpcLibrary::IsClosedByPeer(LastError())) text = ServerClosed(LastError());
        if (!IsConnected() && !closedBefore) RememberClosing(text);
        throw Debug::ErrorReport(kSourceName, 307, "RpcLibrary::Client::RequestRemoteCall fail -> %s", text);
    }
}

// ------------------------------------------------------------ VectorOfClient

VectorOfClient::~VectorOfClient() { ReleaseAll(); }

int VectorOfClient::FindUnusedCell() {
    for (size_t i = 0; i < m_clients.size(); ++i) {
        if (!m_clients[i] || m_clients[i]->IsReusable()) {
            delete m_clients[i];
            m_clients[i] = new Client;
            return static_cast<int>(i);
        }
    }
    m_clients.push_back(new Client);
    return static_cast<int>(m_clients.size() - 1);
}

void VectorOfClient::ReleaseAll() {
    for (Client*& each : m_clients) {
        delete each;
        each = nullptr;
    }
}

VectorOfClient& CollectionOfClient() {
    static VectorOfClient gVectorOfRpcClient;
    return gVectorOfRpcClient;
}

// ----------------------------------------------------------------- UiMonitor

std::string UiMonitor::StatusText(Server& server) {
    std::string text;
    char line[256];
    snprintf(line, sizeof line, "Number Of Connection %d\n", static_cast<int>(server.NumberOfConnectionWorker()));
    text += line;
    server.ForEachConnectionWorker([&](size_t i, Service& service) {
        const std::string peer = service.PeerAddress();
        snprintf(line, sizeof line, "%d -> %s %s %s\n", static_cast<int>(i), service.Name(),
                 service.IsAlive() ? "Active" : "Dead", peer.c_str());
        text += line;
    });
    return text;
}

void UiMonitor::Update(Server& server) {
    const std::string text = StatusText(server);
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

// ------------------------------------------------------------------- Service

Service::Service() : Service(nullptr) {}

Service::Service(Interface* interface)
    : m_pInterface(interface), m_pMonitor(nullptr), m_pServer(nullptr), m_bAlive(false) {
    if (m_pInterface) m_pInterface->SetService(this);
}

Service::~Service() {
    Quit();  // no handler may run while the interface goes
    delete m_pInterface;
    m_pInterface = nullptr;
}

const char* Service::Name() const { return m_pInterface ? m_pInterface->Name() : ""; }

std::string Service::PeerAddress() const { return m_peerAddress; }

Service* Service::Clone(Server* server) {
    if (!m_pInterface) {
        Debug::Trace(
            "RpcLibrary::Service* Service::Clone(void) FAIL: trying to clone Service Without any Interface binding to "
            "it");
        return nullptr;
    }
    Service* clone = new Service(m_pInterface->Clone());
    clone->m_pServer = server;
    clone->m_bAlive = true;
    return clone;
}

void Service::UpdateMonitor() {
    if (!m_pServer) return;
    // The server's monitor of now: the one this service was given may have
    // been replaced since (it stays alive until the server goes).
    UiMonitor* monitor = m_pServer->CurrentMonitor();
    if (monitor) monitor->Update(*m_pServer);
}

void Service::OnDisconnected(IpcLibrary::Connection&) {
    m_bAlive = false;
    Debug::Trace("RpcLibrary::Service::OnDisconnected: Client disconnected");
    UpdateMonitor();
}

void Service::Answer(InputChannel& call, OutputChannel& reply) {
    if (!m_pInterface) throw "Service without interface";
    MethodDecoder decoder(call);
    if (!decoder.HasMethod()) throw "Call document without Method";
    MethodEncoder encoder(decoder.ClassName().c_str(), decoder.MethodName().c_str(), decoder.NumberOfParameter(),
                          reply);
    m_pInterface->InvokeMethod(decoder.MethodName().c_str(), decoder.Parameter(), encoder.Parameter());
}

void Service::OnDataArrived(IpcLibrary::Connection& connection, unsigned int length) {
    m_recordSent.Wait(0);  // a peer that calls before its service record went out waits for it
    try {
        InputChannel call;
        // The frame's time runs on from its header.
        const unsigned timeOut = m_monitor.FrameTimeOut();
        TimedReader reader(connection, m_monitor.FrameTimeLeft());
        switch (call.Receive(reader, length)) {
            case InputChannel::eReceived: break;
            case InputChannel::eClosed: {
                thread_local char cut[192];
                snprintf(cut, sizeof cut,
                         "Read Error, reason: client disconnected: the peer %s closed the connection in the middle of "
                         "a frame (%zu of %u document bytes)",
                         connection.PeerAddress().c_str(), call.Received(), length);
                throw static_cast<const char*>(cut);
            }
            case InputChannel::eNoMemory: throw "No memory for the call document";
            case InputChannel::eTimedOut: {
                thread_local char late[96];
                snprintf(late, sizeof late, "Read Error, reason: the call did not come whole within %u ms", timeOut);
                throw static_cast<const char*>(late);
            }
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(call.Buffer()->Data());
        if (length == 8 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0) throw -1;
        if (!call.Open()) throw "Parse XML error";
        OutputChannel reply;
        Answer(call, reply);
        // A peer that does not take its reply holds the service no longer
        // than one that does not send its call.
        reply.Send(connection, IpcLibrary::Deadline(timeOut));
    } catch (const char* text) {
        m_bAlive = false;
        UpdateMonitor();
        Debug::Trace("RpcLibrary::Service::OnDataArrived: service exception: %s\n", Debug::Escaped(text).c_str());
        throw -1;
    } catch (const Debug::ErrorReport& report) {
        m_bAlive = false;
        UpdateMonitor();
        Debug::Trace("RpcLibrary::Service::OnDataArrived: service exception: %s\n",
                     Debug::Escaped(report.Text()).c_str());
        throw -1;
    } catch (const std::exception& e) {
        m_bAlive = false;
        UpdateMonitor();
        Debug::Trace("RpcLibrary::Service::OnDataArrived: service exception: %s\n", Debug::Escaped(e.what()).c_str());
        throw -1;
    }
}

// -------------------------------------------------------------------- Server

// ------------------------------------------------------------------- Greeter

namespace {

constexpr unsigned kServiceRequestTime = 5000;  // ms for a whole service request
// How long a new connection has to send its service request before it may
// be refused, or dropped for want of room: a client sends it right after
// its connect.
constexpr unsigned kRequestGrace = 5;  // ms
// Newcomers taken beyond the room while the connections that are to make
// room for them still have their grace: a flood faster than the grace
// clears may use half the reserve of descriptors, never the rest.
constexpr unsigned kTakenBeyondRoom = kDescriptorReserve / 2;

void TraceRefusal(const char* text) {
    Debug::Trace("RpcLibrary::Server error while etablishing connection -> %s", Debug::Escaped(text).c_str());
}

// Sends the record back with id -1; a peer gone already is refused all the same.
void Refuse(IpcLibrary::Connection& connection, unsigned char record[kServiceRecordSize]) {
    SetRecordId(record, -1);
    try {
        connection.Write(reinterpret_cast<const char*>(record), kServiceRecordSize,
                         IpcLibrary::Deadline(kServiceRequestTime));
    } catch (const char*) {
    }
}

// The bytes that have come on the connection and are not read yet.
size_t Unread(const IpcLibrary::Connection& connection) {
    int unread = 0;
    if (ioctl(connection.Socket(), FIONREAD, &unread) != 0 || unread < 0) unread = 0;
    return static_cast<size_t>(unread);
}

}  // namespace

// Reads the service requests of new connections, all of them at once on one
// thread of its own, so that a peer that connects and stays silent holds up
// nobody but itself. The connections wait in one list, oldest first, under
// the lock: the listening thread adds to it and drops from it, the greeting
// thread reads from it and drops from it; one taken out of it is its
// taker's alone. Neither thread ever waits for a peer's grace: the greeting
// thread keeps the time.
class Server::Greeter : public ThreadLibrary::RunableObject {
public:
    enum Outcome { eTaken, eNoRoom, eNoThread };

    explicit Greeter(Server& server) : m_server(server) {}
    ~Greeter() override {
        Stop();
        if (m_wake != -1) close(m_wake);
        if (m_spare != -1) close(m_spare);
    }

    // Takes the connection over (eTaken, connection emptied) without
    // waiting. When as many connections wait for their service request as
    // may, or when shortOf says why the server is short of descriptors, the
    // one that has waited longest is closed to make room: at once when it
    // has had its grace to send its request, else by the greeting thread as
    // soon as it has (its bytes may be on their way), the newcomer taken
    // meanwhile. Short of descriptors with none to close, the newcomer is
    // refused by the greeting thread: with the record when its request comes
    // within the grace, else closed. Up to kTakenBeyondRoom are taken so;
    // past that the one that has waited longest is closed at once, and with
    // none to close the newcomer is the caller's to refuse (eNoRoom).
    // noDescriptor: none is free at all; then one is freed before eTaken.
    // eNoThread: the greeting thread cannot run.
    Outcome Take(std::unique_ptr<IpcLibrary::Connection>& connection, const char* shortOf, bool noDescriptor) {
        std::vector<Dropped> dropped;
        std::string refused;  // the newcomer's peer, when it is refused
        bool refusing = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!IsReady()) return eNoThread;
            const auto now = Clock::now();
            const unsigned waiting = Waiting();
            // Not short, none to close: the bound was met by requests that
            // came whole meanwhile.
            const auto oldest = shortOf || waiting >= kMaximumWaitingRequests ? OldestToDrop() : m_pending.end();
            if (shortOf || oldest != m_pending.end()) {
                char bound[64];
                snprintf(bound, sizeof bound, "%u connections wait for theirs", waiting);
                const char* why = shortOf ? shortOf : bound;
                auto drop = oldest;
                if (oldest == m_pending.end() || (*oldest)->GraceEnds() > now) {
                    // What is owed still, when that decides.
                    if (m_debts.size() + m_uRefusing >= kTakenBeyondRoom) Settle(nullptr, now, nullptr);
                    if (m_debts.size() + m_uRefusing < kTakenBeyondRoom && (!noDescriptor || m_spare != -1)) {
                        if (noDescriptor) {  // the greeting thread takes it back once one is closed
                            close(m_spare);
                            m_spare = -1;
                        }
                        if (oldest != m_pending.end())
                            m_debts.push_back(Debt{!shortOf, why});
                        else
                            refusing = true;
                        drop = m_pending.end();
                    } else if (oldest == m_pending.end()) {
                        return eNoRoom;
                    }
                }
                if (drop != m_pending.end()) dropped.push_back(Drop(drop, why, now));
            }
            if (refusing) {
                refused = connection->PeerAddress();
                ++m_uRefusing;
            }
            m_pending.push_back(std::make_unique<Pending>(std::move(connection), ++m_uSerial, refusing));
            Wake();
        }
        TraceDrops(dropped);
        if (refusing) Debug::Trace("RpcLibrary::Server refuses a connection from %s: %s", refused.c_str(), shortOf);
        return eTaken;
    }

    // Ends the thread; requests still coming in are dropped.
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStop = true;
            if (m_wake != -1) Wake();
        }
        m_thread.Wait(0);
        std::vector<std::unique_ptr<Pending>> dropped;
        std::lock_guard<std::mutex> guard(m_lock);
        dropped.swap(m_pending);
        m_debts.clear();
        m_uRefusing = 0;
    }

    int Run() override {
        std::vector<pollfd> entries;
        std::vector<uint64_t> serials;  // of entries 1..
        for (;;) {
            std::vector<std::unique_ptr<Pending>> late;
            std::vector<Dropped> dropped;
            Clock::time_point firstDeadline = Clock::time_point::max();
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_bStop) break;
                TakeSpare();
                const auto now = Clock::now();
                Settle(&dropped, now, &firstDeadline);
                entries.assign(1, pollfd{m_wake, POLLIN, 0});
                serials.clear();
                for (auto it = m_pending.begin(); it != m_pending.end();) {
                    Pending& each = **it;
                    // A refusal's grace ends it, unless its request came in
                    // time and waits to be read.
                    const auto deadline = each.refusing ? each.GraceEnds()
                                                        : each.since + std::chrono::milliseconds(kServiceRequestTime);
                    if (deadline <= now && !(each.refusing && each.HasWholeRequest())) {
                        Leave(each, true);
                        late.push_back(std::move(*it));
                        it = m_pending.erase(it);
                        continue;
                    }
                    if (deadline > now) firstDeadline = std::min(firstDeadline, deadline);
                    entries.push_back(pollfd{each.connection->Socket(), POLLIN, 0});
                    serials.push_back(each.serial);
                    ++it;
                }
            }
            TraceDrops(dropped);
            for (const auto& each : late)
                if (!each->refusing) TraceRefusal("No service request within 5 s");
            late.clear();
            long long wait = -1;  // none waits: until woken
            if (firstDeadline != Clock::time_point::max())
                wait = std::max<long long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(firstDeadline - Clock::now()).count());
            if (poll(entries.data(), entries.size(), static_cast<int>(wait)) < 0) {
                if (errno == EINTR) continue;
                Debug::Trace("RpcLibrary::Server cannot wait for service requests: %s", strerror(errno));
                ThreadLibrary::Sleep(100);
                continue;
            }
            if (entries[0].revents) {
                uint64_t count;
                while (read(m_wake, &count, sizeof count) > 0) {
                }
            }
            // Reads what came, under the lock: a connection that was listed
            // when the wait began and still is has the descriptor it was
            // waited on with, so a read never blocks.
            std::vector<std::unique_ptr<Pending>> whole;
            std::vector<std::pair<std::unique_ptr<Pending>, std::string>> failed;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_bStop) break;
                auto it = m_pending.begin();  // both in the order of their serials
                for (size_t i = 1; i < entries.size(); ++i) {
                    if (!entries[i].revents) continue;
                    while (it != m_pending.end() && (*it)->serial < serials[i - 1]) ++it;
                    if (it == m_pending.end() || (*it)->serial != serials[i - 1]) continue;  // dropped meanwhile
                    Pending& each = **it;
                    std::string failure;
                    try {
                        const size_t n = each.connection->Read(reinterpret_cast<char*>(each.record) + each.got,
                                                               sizeof each.record - each.got);
                        if (n == 0) failure = "Service request cut short";
                        each.got += n;
                    } catch (const char* text) {
                        failure = text;
                    }
                    if (!failure.empty())
                        failed.emplace_back(std::move(*it), failure);
                    else if (each.got == sizeof each.record)
                        whole.push_back(std::move(*it));
                    else
                        continue;
                    Leave(each, !failure.empty());
                    it = m_pending.erase(it);
                }
            }
            for (const auto& each : failed)
                if (!each.first->refusing) TraceRefusal(each.second.c_str());
            failed.clear();
            for (auto& each : whole) {
                if (each->refusing)
                    Refuse(*each->connection, each->record);
                else
                    m_server.Greet(std::move(each->connection), each->record);
            }
        }
        return 0;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Pending(std::unique_ptr<IpcLibrary::Connection> taken, uint64_t number, bool refused)
            : connection(std::move(taken)), serial(number), since(Clock::now()), refusing(refused) {}
        // Its whole request is here, read or not: it waits only for its turn.
        bool HasWholeRequest() const { return got + Unread(*connection) >= sizeof record; }
        // It may be closed to make room: not refused already, its request not whole.
        bool MayGiveWay() const { return !refusing && !HasWholeRequest(); }
        Clock::time_point GraceEnds() const { return since + std::chrono::milliseconds(kRequestGrace); }
        std::unique_ptr<IpcLibrary::Connection> connection;
        const uint64_t serial;  // counts up in the order they came
        const Clock::time_point since;
        const bool refusing;  // its request is answered with the refusal
        unsigned char record[kServiceRecordSize] = {};
        size_t got = 0;
    };
    // Owed by a newcomer taken beyond the room: the connection that has
    // waited longest for its request goes once it has had its grace.
    struct Debt {
        bool forBound;    // else for want of descriptors
        std::string why;  // as the close is traced
    };
    struct Dropped {
        std::unique_ptr<Pending> pending;
        std::string why;
        long long ms;  // it had waited
    };

    // Under the lock: the wake-up, the spare descriptor and the thread,
    // started again after a Stop.
    bool IsReady() {
        if (m_wake == -1) m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake == -1) return false;
        TakeSpare();
        if (IsRunning()) return !m_bStop;  // a loop that is stopping takes nothing more
        m_thread.Wait(0);  // a loop that ended is joined before a new one starts
        m_bStop = false;
        return m_thread.Start(this, 0, 0);
    }

    // Under the lock: the descriptor given up for a newcomer when none was
    // free, taken again once there is one.
    void TakeSpare() {
        if (m_spare == -1) m_spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    // Under the lock: the connections whose service request has not come
    // whole, refusals aside. Under the bound none needs a look.
    unsigned Waiting() const {
        if (m_pending.size() < kMaximumWaitingRequests) return static_cast<unsigned>(m_pending.size());
        return static_cast<unsigned>(std::count_if(m_pending.begin(), m_pending.end(),
                                                   [](const std::unique_ptr<Pending>& each) { return each->MayGiveWay(); }));
    }

    // Under the lock: the one to close for room, the oldest whose request
    // has not come whole.
    std::vector<std::unique_ptr<Pending>>::iterator OldestToDrop() {
        return std::find_if(m_pending.begin(), m_pending.end(),
                            [](const std::unique_ptr<Pending>& each) { return each->MayGiveWay(); });
    }

    // Under the lock: closes it and takes it out of the list (it: the next).
    Dropped Drop(std::vector<std::unique_ptr<Pending>>::iterator& it, const std::string& why, Clock::time_point now) {
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - (*it)->since).count();
        Dropped dropped{std::move(*it), why, ms};
        it = m_pending.erase(it);
        dropped.pending->connection->Close();  // before the newcomer is listed
        return dropped;
    }

    // Under the lock: one leaves the list other than by a drop for room;
    // closed, it made the room a debt waits for.
    void Leave(const Pending& each, bool closed) {
        if (each.refusing)
            --m_uRefusing;
        else if (closed && !m_debts.empty())
            m_debts.pop_front();
    }

    // Under the lock: each debt, oldest first, closes the connection that
    // has waited longest for its request once it has had its grace. Debts
    // beyond the connections that may pay them are let go (the others'
    // requests came whole: there was room), as is one for the bound once
    // the bound holds. Without dropped, only that. next: when the oldest
    // will have had its grace.
    void Settle(std::vector<Dropped>* dropped, Clock::time_point now, Clock::time_point* next) {
        const size_t mayPay = static_cast<size_t>(std::count_if(
            m_pending.begin(), m_pending.end(), [](const std::unique_ptr<Pending>& each) { return each->MayGiveWay(); }));
        if (m_debts.size() > mayPay) m_debts.resize(mayPay);
        if (!dropped) return;
        unsigned waiting = Waiting();
        while (!m_debts.empty()) {
            if (m_debts.front().forBound && waiting <= kMaximumWaitingRequests) {
                m_debts.pop_front();
                continue;
            }
            auto oldest = OldestToDrop();
            if (oldest == m_pending.end()) {
                m_debts.clear();  // a request came whole meanwhile
                return;
            }
            if ((*oldest)->GraceEnds() > now) {
                *next = std::min(*next, (*oldest)->GraceEnds());
                return;
            }
            dropped->push_back(Drop(oldest, m_debts.front().why, now));
            m_debts.pop_front();
            --waiting;
        }
    }

    static void TraceDrops(const std::vector<Dropped>& dropped) {
        for (const Dropped& each : dropped)
            Debug::Trace("RpcLibrary::Server drops the connection from %s that has waited longest for its service "
                         "request (%lld ms): %s",
                         each.pending->connection->PeerAddress().c_str(), each.ms, each.why.c_str());
    }

    void Wake() {
        const uint64_t one = 1;
        const ssize_t ignored = write(m_wake, &one, sizeof one);
        (void)ignored;
    }

    Server& m_server;
    std::mutex m_lock;  // guards what follows
    std::vector<std::unique_ptr<Pending>> m_pending;  // oldest first
    std::deque<Debt> m_debts;  // oldest first
    unsigned m_uRefusing = 0;  // of the pending
    uint64_t m_uSerial = 0;
    bool m_bStop = false;
    int m_wake = -1;   // an eventfd that wakes the loop
    int m_spare = -1;  // /dev/null, held for a newcomer that comes when none is free
    ThreadLibrary::Thread m_thread;
};

// -------------------------------------------------------------------- Server

Server::Server() : m_pGreeter(new Greeter(*this)) { UseSockets(); }

Server::Server(int port) : m_pGreeter(new Greeter(*this)) {
    UseSockets();
    m_listener.SetPort(port);
}

void Server::Quit() {
    ListenerWorker<Service>::Quit();
    m_pGreeter->Stop();
}

Server::~Server() {
    Quit();  // no new connection nor service from here on
    // Stop every service before what they use (the monitor) goes; outside
    // the list's lock, since a stopping service may update the monitor.
    std::vector<Service*> services;
    ForEachConnectionWorker([&](size_t, Service& service) { services.push_back(&service); });
    for (Service* each : services) each->Quit();
    std::lock_guard<std::mutex> guard(m_prototypeLock);
    for (size_t i = 0; i < m_prototypes.size(); ++i)
        if (m_ownership[i] == 't') delete m_prototypes[i];
    m_prototypes.clear();
    m_ownership.clear();
    delete m_pMonitor.exchange(nullptr);
    m_retiredMonitors.clear();
}

void Server::SetListenOnPort(int port) {
    m_listener.SetPort(port);
    m_nNextServiceId = 0;
}

void Server::RegisterService(Service* prototype, bool ownedByServer) {
    const char* name = prototype ? prototype->Name() : "";
    if (!*name) {
        static const char kText[] =
            "RpcLibrary::Service::RegisterService FAIL because the service has not been binded with any interface";
        Debug::Trace("%s", kText);
        throw kText;
    }
    if (strlen(name) > kMaxServiceName) {
        static const char kText[] = "RpcLibrary::Service::RegisterService FAIL because the interface name is longer "
                                    "than 51 characters";
        Debug::Trace("%s", kText);
        throw kText;
    }
    std::lock_guard<std::mutex> guard(m_prototypeLock);
    for (Service* each : m_prototypes)
        if (each == prototype || strcmp(each->Name(), name) == 0) return;
    m_prototypes.push_back(prototype);
    m_ownership.push_back(ownedByServer ? 't' : 'f');
}

void Server::AttachMonitor(UiMonitor* monitor) {
    UiMonitor* previous = m_pMonitor.exchange(monitor);
    if (previous) m_retiredMonitors.emplace_back(previous);
}

namespace {

// The descriptors the process has open, at least atLeast; the limit itself
// when not even the count can be opened for want of one.
rlim_t OpenDescriptors(rlim_t atLeast, rlim_t limit) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return errno == EMFILE || errno == ENFILE ? limit : atLeast;
    rlim_t entries = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++entries;
    closedir(folder);
    return std::max(atLeast, entries ? entries - 1 : 0);  // not the folder's own
}

// Fewer than the reserve of descriptors left under the soft limit. A new
// connection's descriptor is the lowest free one, so every one below it is
// taken; the count is looked at only when that alone does not tell.
bool ShortOfDescriptors(int newest, char* why, size_t size) {
    rlimit limit{};
    if (newest < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    const rlim_t atLeast = static_cast<rlim_t>(newest) + 1;
    const rlim_t open =
        atLeast + kDescriptorReserve >= limit.rlim_cur ? atLeast : OpenDescriptors(atLeast, limit.rlim_cur);
    if (open + kDescriptorReserve < limit.rlim_cur) return false;
    snprintf(why, size, "%llu descriptors are open, within %u of the limit of %llu",
             static_cast<unsigned long long>(open), kDescriptorReserve, static_cast<unsigned long long>(limit.rlim_cur));
    return true;
}

// Refuses a connection on the listening thread without waiting for its
// peer: with the record when its whole request is there, else by closing it.
void RefuseAtOnce(IpcLibrary::Connection& connection, const char* why) {
    Debug::Trace("RpcLibrary::Server refuses a connection from %s: %s", connection.PeerAddress().c_str(), why);
    unsigned char record[kServiceRecordSize];
    try {
        // What is there is read without a wait.
        if (Unread(connection) < sizeof record || !connection.ReadExactly(reinterpret_cast<char*>(record), sizeof record))
            return;
        SetRecordId(record, -1);
        // Never waits: 56 bytes fit any socket's buffer, and a peer that
        // takes nothing has no claim on this thread.
        connection.Write(reinterpret_cast<const char*>(record), kServiceRecordSize, IpcLibrary::Deadline(1));
    } catch (const char*) {
    }
}

}  // namespace

void Server::OnNewConnection(IpcLibrary::Listener&, IpcLibrary::Connection* connection) {
    std::unique_ptr<IpcLibrary::Connection> owned(connection);
    char why[128];
    const bool shortOf = ShortOfDescriptors(connection->Socket(), why, sizeof why);
    switch (m_pGreeter->Take(owned, shortOf ? why : nullptr, false)) {
        case Greeter::eTaken: break;
        case Greeter::eNoRoom: RefuseAtOnce(*owned, why); break;
        case Greeter::eNoThread: TraceRefusal("no thread to read the service request"); break;
    }
}

bool Server::OnOutOfDescriptors(IpcLibrary::Listener&, IpcLibrary::Connection* connection) {
    const char* const why = "no descriptor is free";
    std::unique_ptr<IpcLibrary::Connection> owned(connection);
    const Greeter::Outcome outcome = m_pGreeter->Take(owned, why, true);
    owned.release();  // the greeter's when taken, else the listen loop's
    if (outcome == Greeter::eTaken) return true;
    RefuseAtOnce(*connection, why);
    return false;
}

void Server::Greet(std::unique_ptr<IpcLibrary::Connection> connection, unsigned char record[kServiceRecordSize]) {
    std::unique_ptr<Service> clone;
    try {
        int id = 0;
        std::string name;
        DecodeServiceRecord(record, &id, &name);
        Service* prototype = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_prototypeLock);
            for (Service* each : m_prototypes)
                if (name == each->Name()) {
                    prototype = each;
                    break;
                }
        }
        thread_local char text[128];
        if (!prototype) {
            Refuse(*connection, record);
            snprintf(text, sizeof text, "Can't find Service name %s", name.c_str());
            throw static_cast<const char*>(text);
        }
        // A service carries its client's state: none is closed for a newcomer.
        const unsigned cap = m_uMaximumServices;
        if (cap && NumberOfRunningConnectionWorker() >= cap) {
            Refuse(*connection, record);
            Debug::Trace("RpcLibrary::Server refuses %s to %s: it serves as many clients as it may (%u)",
                         Debug::Escaped(name).c_str(), connection->PeerAddress().c_str(), cap);
            return;
        }
        clone.reset(prototype->Clone(this));
        if (!clone) throw "Service prototype cannot be cloned";
        clone->m_peerAddress = connection->PeerAddress();
        clone->m_nId = m_nNextServiceId.load();
        UiMonitor* monitor = m_pMonitor;
        clone->m_pMonitor = monitor;
        clone->SetConnection(connection.release(), true);  // the clone owns it now
        clone->m_monitor.SetFrameTimeOut(m_uRequestTimeOut);
        clone->m_monitor.SetIdleTimeOut(m_uIdleTimeOut);
        // The service runs before it is granted: a caller told yes must find
        // its calls answered.
        if (!AddNewConnectionWorker(clone.get())) {
            Refuse(*clone->GetConnection(), record);
            throw "The service's thread cannot start";
        }
        Service* running = clone.release();  // the list owns it from here
        ++m_nNextServiceId;
        SetRecordId(record, running->m_nId);
        try {
            running->GetConnection()->Write(reinterpret_cast<const char*>(record), kServiceRecordSize,
                                            IpcLibrary::Deadline(kServiceRequestTime));
        } catch (const char*) {
            running->m_recordSent.Set();  // its thread sees the closed connection and ends
            throw;
        }
        running->m_recordSent.Set();
        if (monitor) monitor->Update(*this);
    } catch (const char* text) {
        TraceRefusal(text);  // the connection goes with the clone, or on its own
    } catch (...) {
        TraceRefusal("unexpected exception");
    }
}

}  // namespace RpcLibrary
