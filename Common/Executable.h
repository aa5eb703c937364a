// Executable: the running program's own path, read once from /proc/self/exe.
//
// Threads: any thread may call; the texts are computed once and never change.
#pragma once

namespace Executable {

const char* SelfPathWithName();    // full path of the running program
const char* SelfPath();            // its folder, ending with "/"
const char* SelfPathToBundleRoot();  // always null

}  // namespace Executable
