// Helpers of the processor libraries' tests: where a library's bundle is in
// the build tree, opening it through the global roster, and the names and
// flags of its prototypes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Executable.h"
#include "Port.h"
#include "Processor.h"
#include "System.h"
#include "testsupport/BuiltinsTestKit.h"
#include "testsupport/OverwritePoison.h"

namespace PluginTest {

// <build>/TamsoStudio.app/Contents/PlugIns/<name>.bundle/Contents/MacOS/<name>
inline std::string BundlePath(const std::string& name) {
    return std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/PlugIns/" + name + ".bundle/Contents/MacOS/" +
           name;
}

// The library named name in the global roster, opened from its bundle on the
// first call (it stays open for the rest of the test program). Null, with a
// test failure, when it cannot be opened.
inline Zel::LibraryOfProcessor* OpenedLibrary(const std::string& name) {
    Zel::RosterOfLibraryOfProcessor* roster = Zel::MainSystem()->LibraryRoster();
    if (Zel::LibraryOfProcessor* library = roster->Library(name.c_str())) return library;
    EXPECT_TRUE(roster->OpenLibrary(BundlePath(name).c_str())) << BundlePath(name);
    Zel::LibraryOfProcessor* library = roster->Library(name.c_str());
    EXPECT_NE(library, nullptr) << name;
    return library;
}

// A new processor of the library's prototype named name, made by the
// bundle's own factory; null, with a test failure, when there is none.
inline std::unique_ptr<Zel::Processor> NewProcessor(const std::string& library, const char* name) {
    Zel::LibraryOfProcessor* opened = OpenedLibrary(library);
    if (!opened) return nullptr;
    std::unique_ptr<Zel::Processor> p(opened->Factory().MakeNewCopyOf(name));
    EXPECT_NE(p, nullptr) << library << " " << name;
    return p;
}

inline std::vector<std::string> PrototypeNames(Zel::LibraryOfProcessor& library) {
    std::vector<std::string> names;
    library.Factory().CopyAllProcessorNameTo(names);
    return names;
}

// What a library's table says of one prototype.
struct PrototypeFacts {
    std::string name;
    unsigned inputs;
    unsigned outputs;
    bool configurable;
    bool remote;
};

// Checks every prototype of library against facts, in order.
inline void ExpectPrototypes(const std::string& library, const std::vector<PrototypeFacts>& facts) {
    Zel::LibraryOfProcessor* opened = OpenedLibrary(library);
    ASSERT_NE(opened, nullptr);
    Zel::FactoryOfProcessor& factory = opened->Factory();
    ASSERT_EQ(factory.NumberOfProcessor(), facts.size());
    for (unsigned i = 0; i < facts.size(); ++i) {
        Zel::Processor* p = factory.ProtoTypeVectorAtIndex(i);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(facts[i].name);
        EXPECT_EQ(std::string(p->Name()), facts[i].name);
        EXPECT_EQ(p->NumberOfInput(), facts[i].inputs);
        EXPECT_EQ(p->NumberOfOutput(), facts[i].outputs);
        EXPECT_EQ(p->IsConfigurable(), facts[i].configurable);
        EXPECT_EQ(p->CanRunRemotely(), facts[i].remote);
    }
}

// The names of a processor's inputs (or outputs), in order.
inline std::vector<std::string> PortNames(Zel::Processor& p, bool inputs) {
    std::vector<std::string> names;
    const unsigned n = inputs ? p.NumberOfInput() : p.NumberOfOutput();
    for (unsigned i = 0; i < n; ++i)
        names.push_back(inputs ? p.InputPortNumber(i)->Name() : p.OutputPortNumber(i)->Name());
    return names;
}

struct PortFacts {
    std::string name;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// The names of p's outputs, in order.
inline std::vector<std::string> OutputNames(Zel::Processor& p) { return PortNames(p, false); }

// Checks the port names of a new processor of each named prototype.
inline void ExpectPortNames(const std::string& library, const std::vector<PortFacts>& facts) {
    for (const PortFacts& f : facts) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<Zel::Processor> p = NewProcessor(library, f.name.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->LibraryName(), library);
        EXPECT_EQ(PortNames(*p, true), f.inputs);
        EXPECT_EQ(PortNames(*p, false), f.outputs);
    }
}

// A new processor of the library running on its own thread under the
// single-processor executor; pops wait up to timeoutMs.
struct RunningProcessor {
    RunningProcessor(const std::string& library, const char* name, unsigned long timeoutMs = 2000)
        : processor(NewProcessor(library, name)), running(*processor, timeoutMs) {}
    std::unique_ptr<Zel::Processor> processor;
    BuiltinsTest::Running running;
};

// One step of the library's processor name: inputs (taken over) pushed on
// inputs 0, 1, ..., and then every output popped, as ZelTest::BytesOf each
// (for comparing results bit for bit).
inline std::vector<std::string> OneStep(const std::string& library, const char* name,
                                        std::vector<Zel::Image*> inputs) {
    RunningProcessor p(library, name);
    for (unsigned i = 0; i < inputs.size(); ++i) EXPECT_TRUE(p.running.Push(i, inputs[i])) << name;
    std::vector<std::string> outputs;
    for (unsigned o = 0; o < p.processor->NumberOfOutput(); ++o) {
        BuiltinsTest::ImagePtr out = p.running.Pop(o);
        outputs.push_back(std::string(name) + " " + std::to_string(o) + " " + ZelTest::BytesOf(out.get()));
    }
    return outputs;
}

}  // namespace PluginTest
