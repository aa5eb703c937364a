// The message-box helper in a real window: started as the core starts it,
// answered with synthesized keys, judged by its exit status.
// Needs an X display (the test command runs under a virtual one).
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ProcessLibrary.h"

extern char** environ;

namespace {

pid_t Start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// Waits for the helper to end; -1 when it does not within ten seconds.
int ExitStatusOf(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/timeout", "10", "/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessLibrary::RunResult r = ProcessLibrary::RunAndWait(argv);
    return r.bExited && r.nExitStatus == 0;
}

// Synthesized keys go to whichever window has the focus, so tests that drive
// windows take turns across processes (ctest runs them in parallel).
class InputTurn {
public:
    InputTurn() : m_fd(open("/tmp/zel-gui-input.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666)) {
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~InputTurn() {
        if (m_fd >= 0) close(m_fd);
    }

private:
    int m_fd;
};

class MessageBoxWindow : public ::testing::TestWithParam<std::tuple<int, const char*, int>> {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    }
};

TEST_P(MessageBoxWindow, KeyGivesExitStatus) {
    const int mode = std::get<0>(GetParam());
    const std::string key = std::get<1>(GetParam());
    const int expected = std::get<2>(GetParam());
    // A plain title of its own per case, so the search finds only this window.
    InputTurn turn;
    static int s_nCase = 0;
    const std::string title = "ZelBox" + std::to_string(getpid()) + "x" + std::to_string(++s_nCase);
    pid_t pid = Start({ZEL_MESSAGEBOX_PATH, std::to_string(mode), title, "Text with \"quotes\" and $(x)"});
    ASSERT_GT(pid, 0);
    const bool answered = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus",
                                   "--sync", "key", "--clearmodifiers", key});
    // ExitStatusOf kills a helper that is still up, so nothing outlives the test.
    const int status = ExitStatusOf(pid);
    ASSERT_TRUE(answered) << "the window did not show or take the key";
    EXPECT_EQ(status, expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, MessageBoxWindow,
                         ::testing::Values(std::make_tuple(0, "Return", 1),   // OK
                                           std::make_tuple(1, "Return", 1),   // Yes
                                           std::make_tuple(1, "Escape", 2),   // No
                                           std::make_tuple(2, "alt+n", 2),    // No
                                           std::make_tuple(2, "Escape", 3))); // Cancel

TEST(MessageBoxHelper, TooFewArgumentsAnswersNo) {
    ProcessLibrary::RunResult r = ProcessLibrary::RunAndWait({ZEL_MESSAGEBOX_PATH, "1"});
    ASSERT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 2);
}

}  // namespace
