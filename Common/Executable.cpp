/*
 * Reads the running program's path from /proc/self/exe once, keeping the full path and its folder
 * for the program's lifetime.
 */
#include "Executable.h"

#include <unistd.h>
#include <climits>
#include <string>

namespace Executable {

namespace {

struct SelfPaths {
    std::string withName;
    std::string folder;
    SelfPaths() {
        char buffer[PATH_MAX + 1];
        // readlink writes no terminating null, so only the n bytes it reports are used. On failure
        // the path is empty.
        ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
        withName = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
        size_t slash = withName.rfind('/');
        // With no slash, including when the path is empty, the folder falls back to "./";
        // otherwise it keeps the trailing "/".
        folder = slash == std::string::npos ? std::string("./") : withName.substr(0, slash + 1);
    }
};

const SelfPaths& Paths() {
    // The function-local static is built on first use, once, even when several threads call at the
    // same time.
    static const SelfPaths paths;
    return paths;
}

}  // namespace

const char* SelfPathWithName() { return Paths().withName.c_str(); }
const char* SelfPath() { return Paths().folder.c_str(); }
const char* SelfPathToBundleRoot() { return nullptr; }

}  // namespace Executable
