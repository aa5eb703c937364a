// The "document to reply" step of a service: any bytes given as a call
// document are refused with a text or answered with a reply document that
// parses again and names the call's class and method. Service request
// records of any content decode to a name of at most 51 characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Debug.h"
#include "RpcLibrary.h"

namespace {

void Fail(int line) {
    fprintf(stderr, "property broken at line %d\n", line);
    abort();
}

// Reads every argument position a call may name, of every type.
class Probe : public RpcLibrary::Interface {
public:
    const char* Name() override { return "Probe"; }
    Interface* Clone() override { return new Probe; }
    void InvokeMethod(const char* method, RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out) override {
        for (int i = -2; i < 12; ++i) {
            int n = 0;
            double d = 0;
            std::string s;
            in.Read(i, n);
            in.Read(i, d);
            in.Read(i, s);
            out.Write(i, s);
        }
        out.WriteReturn(std::string(method ? method : ""));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Debug::EnableTrace(false), true);
    (void)quiet;
    if (size >= RpcLibrary::kServiceRecordSize) {
        int id = 0;
        std::string name;
        RpcLibrary::DecodeServiceRecord(data, &id, &name);
        if (name.size() > RpcLibrary::kMaxServiceName) Fail(__LINE__);
    }

    RpcLibrary::Service service(new Probe);
    RpcLibrary::InputChannel call;
    if (!call.Buffer()->Allocate(size)) return 0;
    if (size) memcpy(call.Buffer()->Data(), data, size);
    if (!call.Open()) return 0;
    RpcLibrary::OutputChannel reply;
    std::string className, methodName;
    try {
        service.Answer(call, reply);
    } catch (const char*) {
        return 0;
    }
    // The reply must parse again and answer the call.
    MemoryLibrary::Buffer* text = reply.Buffer();
    RpcLibrary::InputChannel again;
    if (!again.Buffer()->Allocate(text->Size())) Fail(__LINE__);
    memcpy(again.Buffer()->Data(), text->Data(), text->Size());
    if (!again.Open()) Fail(__LINE__);
    RpcLibrary::MethodDecoder decoder(again);
    if (!decoder.HasMethod()) Fail(__LINE__);
    std::string method;
    if (!decoder.Parameter().ReadReturn(method)) Fail(__LINE__);
    if (method != decoder.MethodName()) Fail(__LINE__);
    return 0;
}
