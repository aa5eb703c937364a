// Small helpers of the roster, pipeline-file and description tests: where
// the test plug-ins and Nestova are built, whole-file reads and writes, and
// counting the occurrences of a text.
#pragma once

#include <string>

#include "CapturingOutput.h"
#include "Executable.h"
#include "TemporaryHome.h"

namespace RosterTest {

// <build>/testplugins/<name>.bundle/Contents/MacOS/<name>
inline std::string PluginPath(const std::string& name) {
    return std::string(Executable::SelfPath()) + "../testplugins/" + name + ".bundle/Contents/MacOS/" + name;
}

inline std::string NestovaPath() {
    return std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/PlugIns/Nestova.bundle/Contents/MacOS/Nestova";
}

using ZelTest::ReadFile;
using ZelTest::WriteFile;

using ZelTest::Count;

}  // namespace RosterTest
