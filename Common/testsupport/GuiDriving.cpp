#include "GuiDriving.h"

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
    std::vector<std::string> argv{"/usr/bin/timeout", "10", "/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Window ids and X errors of windows that went meanwhile are no news.
    const pid_t pid = StartProgram(argv, "/dev/null", "/dev/null");
    return pid > 0 && ExitStatusWithin(pid, 15000) == 0;
}

bool SendKeysTo(const std::string& title, const std::vector<std::string>& keys) {
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", "^" + title + "$",
                                  "windowfocus", "--sync", "key", "--clearmodifiers", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdotool(args);
}

bool Screenshot(const std::string& pngFile) {
    const pid_t pid = StartProgram({"/usr/bin/timeout", "10", "/usr/bin/import", "-window", "root", pngFile});
    return pid > 0 && ExitStatusWithin(pid, 15000) == 0;
}

}  // namespace ZelTest
