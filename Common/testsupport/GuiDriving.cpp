#include "GuiDriving.h"

#ifdef ZEL_TEST_WITH_X11
#include <X11/Xlib.h>
#endif

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace ZelTest {

InputTurn::InputTurn() : m_fd(open("/tmp/zel-gui-input.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
    if (m_fd >= 0) flock(m_fd, LOCK_EX);
}

InputTurn::~InputTurn() {
    if (m_fd >= 0) close(m_fd);
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& outputFile,
                   const std::string& errorFile) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

int ExitStatusWithin(pid_t pid, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

void KillProgram(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool HasDisplayAndXdotool() { return getenv("DISPLAY") && access("/usr/bin/xdotool", X_OK) == 0; }

bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/timeout", "15", "/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Window ids and X errors of windows that went meanwhile are no news.
    const pid_t pid = StartProgram(argv, "/dev/null", "/dev/null");
    return pid > 0 && ExitStatusWithin(pid, 20000) == 0;
}

namespace {

// A loaded machine may hold a synthesized key down past the repeat delay of
// the X server, which then repeats it into whatever window maps next (an
// Escape closing the next test's window). The test server never repeats.
void KeyRepeatOff() {
#ifdef ZEL_TEST_WITH_X11
    static bool s_bDone = false;
    if (s_bDone) return;
    if (Display* display = XOpenDisplay(nullptr)) {
        XAutoRepeatOff(display);
        XCloseDisplay(display);
        s_bDone = true;
    }
#endif
}

}  // namespace

bool FocusWindow(const std::string& title) {
    // A window going away while xdotool walks the tree fails the walk: again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync"})) {
            return true;
        }
    }
    return false;
}

bool SendKeysTo(const std::string& title, const std::vector<std::string>& keys) {
    KeyRepeatOff();
    if (!FocusWindow(title)) return false;
    // Typed into the focus, not at the window: a key that closes it must not
    // leave xdotool failing on the window before the key's release went out
    // (the server would keep the key down for the next window).
    std::vector<std::string> args{"key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdotool(args);
}

int AnswerWithKeys(pid_t pid, const std::string& title, const std::vector<std::string>& keys) {
    int status = -1;
    for (int attempt = 0; attempt < 3 && status == -1; ++attempt) {
        // A program that ended on its own has nothing more to show.
        status = ExitStatusWithin(pid, 0);
        if (status != -1) break;
        const bool sent = SendKeysTo(title, keys);
        status = ExitStatusWithin(pid, sent ? 15000 : 500);
        if (sent) break;
    }
    if (status == -1) KillProgram(pid);
    return status;
}

bool Screenshot(const std::string& pngFile) {
    const pid_t pid = StartProgram({"/usr/bin/timeout", "10", "/usr/bin/import", "-window", "root", pngFile});
    return pid > 0 && ExitStatusWithin(pid, 15000) == 0;
}

}  // namespace ZelTest
