#include "ProcessLibrary.h"

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>

#include "Debug.h"

extern char** environ;

namespace ProcessLibrary {

RunResult RunAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    RunResult result;
    if (argv.empty() || argv[0].empty()) return result;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) env.push_back(*e);
    for (const std::string& e : extraEnvironment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data());
    if (rc != 0) {
        Debug::Trace("ProcessLibrary::RunAndWait cannot start %s: %s", args[0], strerror(rc));
        return result;
    }
    result.bStarted = true;

    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        Debug::Trace("ProcessLibrary::RunAndWait lost %s: %s", args[0], strerror(errno));
        return result;
    }
    if (WIFEXITED(status)) {
        result.bExited = true;
        result.nExitStatus = WEXITSTATUS(status);
        // posix_spawn reports an exec failure as exit status 127 from the child.
    } else if (WIFSIGNALED(status)) {
        result.nSignal = WTERMSIG(status);
        Debug::Trace("ProcessLibrary::RunAndWait %s was ended by signal %d", args[0], result.nSignal);
    }
    return result;
}

}  // namespace ProcessLibrary
