#include "NixMessageBox.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "Debug.h"
#include "Executable.h"
#include "ProcessLibrary.h"

namespace NixMessageBox {

namespace {

std::mutex& PathLock() {
    static std::mutex lock;
    return lock;
}

// Empty until set: the default is "MessageBox" beside the running program.
std::string& HandlerPath() {
    static std::string path;
    return path;
}

// The asking window of this thread's next box: a processor thread's box,
// or a later one of the core, is asked for no window.
thread_local int t_nDocumentWindowNumber = -1;

std::string CurrentPath() {
    std::lock_guard<std::mutex> guard(PathLock());
    if (HandlerPath().empty()) return std::string(Executable::SelfPath()) + "MessageBox";
    return HandlerPath();
}

// Runs the helper in the given mode and returns its exit status, or -1 when it
// could not be started or did not exit normally (which callers read as "no").
int Run(int mode, const char* first, const char* second) {
    std::vector<std::string> argv{CurrentPath(), std::to_string(mode), second ? second : "", first ? first : ""};
    // The texts are cut like every other text of the trace channel.
    for (size_t i = 2; i < argv.size(); ++i)
        if (argv[i].size() > static_cast<size_t>(Debug::kTextSize - 1)) argv[i].resize(Debug::kTextSize - 1);
    // Always given, empty for none: a number the program inherited is no
    // window of this question.
    const int window = t_nDocumentWindowNumber;
    t_nDocumentWindowNumber = -1;
    const std::vector<std::string> env{"ZEL_MESSAGEBOX_WINDOW=" + (window > 0 ? std::to_string(window) : "")};
    ProcessLibrary::RunResult r = ProcessLibrary::RunAndWait(argv, env);
    if (!r.bStarted || !r.bExited) {
        Debug::Trace("NixMessageBox: helper %s did not run to its end; answering no", Debug::Escaped(argv[0]).c_str());
        return -1;
    }
    if (r.nExitStatus == kCannotShowStatus) {
        Debug::Trace("NixMessageBox: helper %s could not show the box (no display?); answering no",
                     Debug::Escaped(argv[0]).c_str());
        return -1;
    }
    return r.nExitStatus;
}

}  // namespace

void ShowMessage(const char* first, const char* second) { Run(0, first, second); }

bool AskYesNo(const char* first, const char* second) { return Run(1, first, second) == 1; }

int AskYesNoWithCancel(const char* first, const char* second) {
    switch (Run(2, first, second)) {
        case 1: return 1;
        case 3: return 2;
        default: return 0;
    }
}

void SetHandlerPath(const char* path) {
    std::lock_guard<std::mutex> guard(PathLock());
    std::string p = path ? path : "";
    if (p.size() > 1023) p.resize(1023);
    HandlerPath() = p;
}

const char* GetHandlerPath() {
    static thread_local std::string copy;
    copy = CurrentPath();
    return copy.c_str();
}

void SetDocumentWindowNumber(int number) { t_nDocumentWindowNumber = number; }

}  // namespace NixMessageBox
