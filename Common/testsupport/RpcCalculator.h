// A small remote interface for the tests of the remote calls, served in the
// test process or by a helper program: both sides in one class, as the
// system's interfaces are.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "RpcLibrary.h"

namespace ZelTest {

// The server side answers in InvokeMethod, and the client side wraps each method in Call with an
// encoder for the arguments and a decoder for the reply.
class Calculator : public RpcLibrary::Interface {
public:
    Calculator() = default;
    explicit Calculator(RpcLibrary::Client& client) : Interface(client) {}
    const char* Name() override { return "Calculator"; }
    // A fresh object each time, so the m_count in each clone starts at 0 and the first Count on it
    // answers 1.
    Interface* Clone() override { return new Calculator; }

    // Reads its inputs by position, writes the return or an output position, and throws a C string
    // for any method name it does not know.
    void InvokeMethod(const char* method, RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out) override {
        if (!strcmp(method, "Add")) {
            int a = 0, b = 0;
            in.Read(0, a);
            in.Read(1, b);
            out.WriteReturn(a + b);
        } else if (!strcmp(method, "Concat")) {
            std::string a, b;
            in.Read(0, a);
            in.Read(1, b);
            out.Write(2, a + b);  // an output position
        } else if (!strcmp(method, "Count")) {
            out.WriteReturn(++m_count);  // state of this connection's clone
        } else if (!strcmp(method, "Sleep")) {
            int ms = 0;
            in.Read(0, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            out.WriteReturn(ms);
        } else if (!strcmp(method, "Fill")) {  // a reply of n bytes for a call of a few
            int n = 0;
            in.Read(0, n);
            // A negative or zero n gives an empty reply.
            out.WriteReturn(std::string(n > 0 ? static_cast<size_t>(n) : 0, 'f'));
        } else {
            throw "no such method";
        }
    }

    // The count passed to Call matches the positions used apart from the return value: 2 here, 3
    // for Concat because of its output at position 2, 0 for Count.
    int Add(int a, int b) {
        // Stays -1 unless the decoder runs.
        int result = -1;
        Call(
            "Add", 2,
            [&](RpcLibrary::ParameterEncoder& p) {
                p.Write(0, a);
                p.Write(1, b);
            },
            [&](RpcLibrary::ParameterDecoder& d) { d.ReadReturn(result); });
        return result;
    }
    std::string Concat(const std::string& a, const std::string& b) {
        std::string result;
        Call(
            "Concat", 3,
            [&](RpcLibrary::ParameterEncoder& p) {
                p.Write(0, a);
                p.Write(1, b);
            },
            [&](RpcLibrary::ParameterDecoder& d) { d.Read(2, result); });
        return result;
    }
    int Count() {
        int result = -1;
        Call("Count", 0, [](RpcLibrary::ParameterEncoder&) {},
             [&](RpcLibrary::ParameterDecoder& d) { d.ReadReturn(result); });
        return result;
    }
    int Sleep(int ms) {
        int result = -1;
        Call("Sleep", 1, [&](RpcLibrary::ParameterEncoder& p) { p.Write(0, ms); },
             [&](RpcLibrary::ParameterDecoder& d) { d.ReadReturn(result); });
        return result;
    }
    // Sends a name the server does not handle, so the server side throws.
    void Unknown() {
        Call("Unknown", 0, [](RpcLibrary::ParameterEncoder&) {}, [](RpcLibrary::ParameterDecoder&) {});
    }

private:
    // Counts the Count calls on this object.
    int m_count = 0;
};

}  // namespace ZelTest
