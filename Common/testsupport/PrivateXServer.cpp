#include "PrivateXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiDriving.h"
#include "TemporaryHome.h"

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
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The server ends with the test program, also when that dies without
        // its destructors (a sanitizer's report, a crash, the runner's
        // time-out), and holds none of its output: the runner reads that
        // to its end.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    const bool spawned = m_pid > 0;
    if (!spawned) m_pid = -1;
    std::string number;
    char c;
    while (spawned && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

bool PrivateXServer::StartWindowManager() {
    // Under a loaded run openbox now and then fails to open a display that
    // serves (it ends at once, status 1): it is started again.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (StartWindowManagerOnce(attempt == 2)) return true;
    return false;
}

bool PrivateXServer::StartWindowManagerOnce(bool tellWhy) {
    // What it says goes to a fresh folder of this process, shown when it fails.
    const TemporaryFolder folder("zel-openbox");
    const bool kept = !folder.Path().empty();
    const std::string out = kept ? folder.File("out") : "/dev/null", said = kept ? folder.File("said") : "/dev/null";
    m_wmPid = StartProgram({"/usr/bin/openbox"}, out, said);
    bool started = false;
    // A loaded machine (a whole test run on every core) can take seconds to
    // start it: wait while it lives, within a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_wmPid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (HasWindowManager()) {
            started = true;
            break;
        }
        int status = 0;
        if (waitpid(m_wmPid, &status, WNOHANG) == m_wmPid) {
            if (tellWhy) fprintf(stderr, "openbox ended with status %d\n", status);
            m_wmPid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!started && m_wmPid > 0) {
        kill(m_wmPid, SIGTERM);
        waitpid(m_wmPid, nullptr, 0);
        m_wmPid = -1;
    }
    if (!started && tellWhy)
        for (const std::string& file : {out, said})
            if (FILE* in = fopen(file.c_str(), "r")) {
                char line[512];
                while (fgets(line, sizeof line, in)) fprintf(stderr, "openbox: %s", line);
                fclose(in);
            }
    return started;
}

void RequireForEveryTest(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "%s: no test can run\n", what);
    fflush(stderr);
    std::_Exit(1);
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
