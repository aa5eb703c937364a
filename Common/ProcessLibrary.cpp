/*
 * Starts helper programs through posix_spawn and either waits for them or hands them back to the
 * caller. RunAndWait builds argv and an environment in which each extra NAME=value entry replaces
 * the inherited one, spawns the program, then waits. It blocks in waitpid, except on the thread
 * that installed a WaitHook, which polls with WNOHANG and calls the hook between polls. The hook
 * pointer and its thread are shared globals guarded by g_hookLock, and a thread_local flag keeps a
 * wait started inside the hook from reaching the hook again. Start spawns with redirected output
 * in a new process group and returns without waiting.
 */
#include "ProcessLibrary.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Debug.h"

// The process environment, copied entry by entry into the child's.
extern char** environ;

namespace ProcessLibrary {

WaitHook::~WaitHook() = default;

namespace {

std::mutex g_hookLock;
// g_pHook and g_hookThread change together under g_hookLock, so a reader never pairs one thread's
// hook with another thread's id.
WaitHook* g_pHook = nullptr;
std::thread::id g_hookThread;
// A wait started from inside the hook blocks: the hook is never re-entered.
thread_local bool t_bInHookedWait = false;

WaitHook* HookOfThisThread() {
    if (t_bInHookedWait) return nullptr;
    std::lock_guard<std::mutex> hold(g_hookLock);
    // Only the installing thread gets the hook; any other thread, or any thread when no hook is
    // set, waits by blocking.
    return g_pHook && g_hookThread == std::this_thread::get_id() ? g_pHook : nullptr;
}

// waitpid, again after a signal; 0 while the child runs (WNOHANG).
pid_t WaitFor(pid_t pid, int& status, int flags) {
    pid_t waited;
    do {
        // Retried on EINTR, so a signal arriving during the wait neither ends the wait nor counts
        // as a lost child.
        waited = waitpid(pid, &status, flags);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// A hook that throws is not called again in this wait; false then.
template <typename Step>
bool CallHook(Step step, const char* program) {
    try {
        step();
        return true;
    } catch (...) {
        Debug::Trace("ProcessLibrary::RunAndWait: the wait hook failed while waiting for %s",
                     Debug::Escaped(program).c_str());
        return false;
    }
}

pid_t WaitWithHook(pid_t pid, int& status, WaitHook& hook, const char* program) {
    t_bInHookedWait = true;
    // A WaitBegins that throws turns polling off from the start, and the loop then makes a single
    // blocking waitpid.
    bool polling = CallHook([&] { hook.WaitBegins(pid); }, program);
    pid_t waited;
    for (;;) {
        waited = WaitFor(pid, status, polling ? WNOHANG : 0);
        // waitpid returns 0 only under WNOHANG while the child still runs; the child's pid or -1
        // ends the loop.
        if (waited != 0) break;
        polling = CallHook([&] { hook.WhileWaiting(); }, program);
        if (polling) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
    // errno is kept across WaitEnds so that, when waitpid failed, RunAndWait reports waitpid's
    // error rather than one left by the hook.
    const int error = errno;
    CallHook([&] { hook.WaitEnds(); }, program);
    t_bInHookedWait = false;
    errno = error;
    return waited;
}

}  // namespace

void SetWaitHook(WaitHook* hook) {
    std::lock_guard<std::mutex> hold(g_hookLock);
    g_pHook = hook;
    // Records the caller's thread even when hook is null; a null hook makes HookOfThisThread
    // return null on every thread.
    g_hookThread = std::this_thread::get_id();
}

namespace {

// argv as posix_spawn takes it; the texts stay argv's.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawn takes char* const[], hence the cast; the array ends with a null pointer and
    // stays valid only while argv lives.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

RunResult RunAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    RunResult result;
    if (argv.empty() || argv[0].empty()) return result;

    std::vector<char*> args = Arguments(argv);

    // A name given replaces the inherited entry: of two, getenv finds the first.
    auto given = [&](const char* entry) {
        for (const std::string& e : extraEnvironment) {
            const std::size_t name = e.find('=');
            // Compares the name with its '=' included. An extra ZEL_MESSAGEBOX_WINDOW=5 drops the
            // inherited ZEL_MESSAGEBOX_WINDOW= entry but not a ZEL_MESSAGEBOX_WINDOWS= one. An
            // extra entry without '=' replaces nothing.
            if (name != std::string::npos && strncmp(e.c_str(), entry, name + 1) == 0) return true;
        }
        return false;
    };
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (!given(*e)) env.push_back(*e);
    // Extra entries follow the kept inherited ones and point into extraEnvironment, which outlives
    // the spawn.
    for (const std::string& e : extraEnvironment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so argv[0] is taken as a path; it returns the error number
    // instead of setting errno.
    int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data());
    if (rc != 0) {
        Debug::Trace("ProcessLibrary::RunAndWait cannot start %s: %s", Debug::Escaped(args[0]).c_str(), strerror(rc));
        return result;
    }
    result.bStarted = true;

    int status = 0;
    WaitHook* hook = HookOfThisThread();
    const pid_t waited = hook ? WaitWithHook(pid, status, *hook, args[0]) : WaitFor(pid, status, 0);
    if (waited < 0) {
        const int error = errno;  // before the escaping allocates
        Debug::Trace("ProcessLibrary::RunAndWait lost %s: %s", Debug::Escaped(args[0]).c_str(), strerror(error));
        return result;
    }
    if (WIFEXITED(status)) {
        result.bExited = true;
        result.nExitStatus = WEXITSTATUS(status);
        // posix_spawn reports an exec failure as exit status 127 from the child.
    } else if (WIFSIGNALED(status)) {
        result.nSignal = WTERMSIG(status);
        Debug::Trace("ProcessLibrary::RunAndWait %s was ended by signal %d", Debug::Escaped(args[0]).c_str(),
                     result.nSignal);
    }
    return result;
}

int Start(const std::vector<std::string>& argv, int standardOutput, int& error) {
    if (argv.empty() || argv[0].empty()) {
        error = ENOENT;
        return -1;
    }
    std::vector<char*> args = Arguments(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes standardOutput, and every descriptor above standard
    // error is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, standardOutput, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own: the caller ends it and all it starts at once.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its process group id, which is why the returned pid also
    // names the group.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // error holds posix_spawn's result, which is 0 on success.
    return error ? -1 : pid;
}

}  // namespace ProcessLibrary
