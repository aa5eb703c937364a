// Helpers of the processor libraries' tests: where a library's bundle is in
// the build tree, opening it through the global roster, and the names and
// flags of its prototypes.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Executable.h"
#include "Port.h"
#include "Processor.h"
#include "System.h"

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

// The names of p's outputs, in order.
inline std::vector<std::string> OutputNames(Zel::Processor& p) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < p.NumberOfOutput(); ++i) names.push_back(p.OutputPortNumber(i)->Name());
    return names;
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

}  // namespace PluginTest
