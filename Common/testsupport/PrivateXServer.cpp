#include "PrivateXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiDriving.h"

extern char** environ;

namespace ZelTest {

namespace {

// openbox names its check window on the root once it manages the screen.
bool HasWindowManager() {
    FILE* out = popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
    if (!out) return false;
    char line[256] = {0};
    const bool got = fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    return got && std::string(line).find("window id") != std::string::npos;
}

}  // namespace

bool PrivateXServer::Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) m_pid = -1;
    std::string number;
    char c;
    while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

bool PrivateXServer::StartWindowManager() {
    m_wmPid = StartProgram({"/usr/bin/openbox"}, "/dev/null", "/dev/null");
    if (m_wmPid <= 0) return false;
    // A loaded machine (a whole test run on every core) can take seconds to
    // start it: wait while it lives, within a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (HasWindowManager()) return true;
        if (waitpid(m_wmPid, nullptr, WNOHANG) == m_wmPid) {
            m_wmPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

PrivateXServer::~PrivateXServer() {
    for (pid_t pid : {m_wmPid, m_pid}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
}

}  // namespace ZelTest
