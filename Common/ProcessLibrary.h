// ProcessLibrary: starting helper programs without a shell.
//
// The program is started from an argument vector (posix_spawn), so no text
// in an argument can change what runs. The caller's thread waits for it.
//
// Promises:
// - A thread that installed a WaitHook does not block while it waits: it
//   polls the program about every kPollMilliseconds and calls the hook
//   between polls (the editor keeps its windows painted while a dialog or a
//   question of a helper is open). WaitBegins and WaitEnds bracket every
//   such wait, also one whose hook threw (the wait then blocks).
// - Every other thread, and a wait started from inside the hook, blocks
//   in waitpid as before. The result never depends on the hook.
//
// Ownership: the installer keeps the hook alive until it removes it. A
// program Started belongs to the caller.
//
// Threads: any thread may call RunAndWait and Start; the hook runs only on the thread
// that installed it.
#pragma once

#include <sys/types.h>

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

// What the installing thread does while a program it started runs.
class WaitHook {
public:
    virtual ~WaitHook();
    // Once after the program started, before the first poll: the program
    // waited for (the editor finds its windows by it).
    virtual void WaitBegins(pid_t program) = 0;
    // Between polls while the program runs.
    virtual void WhileWaiting() = 0;
    // Once after the program ended.
    virtual void WaitEnds() = 0;
};

constexpr int kPollMilliseconds = 10;

// Makes hook the calling thread's wait hook (replacing any other thread's);
// null removes it.
void SetWaitHook(WaitHook* hook);

// Runs argv[0] with the arguments argv[1..] (argv[0] is a path, not searched
// in PATH) and waits for it. Extra environment entries "NAME=value" are added
// to the caller's environment for the child only, each replacing an entry of
// its name the caller has.
RunResult RunAndWait(const std::vector<std::string>& argv,
                     const std::vector<std::string>& extraEnvironment = {});

// Starts argv[0] as RunAndWait does, with standardOutput as its standard
// output and none of the caller's descriptors above standard error, as the
// leader of a process group of its own, and returns at once: its process
// id, which is also its group's, to be waited for (and killed, with all it
// started, by signalling the group, if need be) by the caller; -1 when it
// cannot start, with the reason in error.
int Start(const std::vector<std::string>& argv, int standardOutput, int& error);

}  // namespace ProcessLibrary
