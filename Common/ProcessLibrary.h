// ProcessLibrary: starting helper programs without a shell.
//
// The program is started from an argument vector (posix_spawn), so no text
// in an argument can change what runs. The caller's thread waits for it.
//
// Threads: any thread may call.
#pragma once

#include <string>
#include <vector>

namespace ProcessLibrary {

// Outcome of running a program to its end.
struct RunResult {
    bool bStarted = false;   // false: the program could not be started
    bool bExited = false;    // true: it ended through exit(); false: killed or not started
    int nExitStatus = -1;    // exit code when bExited, else -1
    int nSignal = 0;         // the signal that ended it, when killed
};

// Runs argv[0] with the arguments argv[1..] (argv[0] is a path, not searched
// in PATH) and waits for it. Extra environment entries "NAME=value" are added
// to the caller's environment for the child only.
RunResult RunAndWait(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment = {});

}  // namespace ProcessLibrary
