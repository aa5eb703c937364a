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
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "NixMessageBox.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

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

// The helper's exit status when it ends within ms milliseconds, else -1
// (it is left running).
int ExitStatusWithin(pid_t pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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

class MessageBoxWindow : public ::testing::TestWithParam<std::tuple<int, std::string, int>> {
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
    // A freshly mapped window may still be replaced under a loaded X server:
    // find it and send the key again until the helper ends.
    int status = -1;
    for (int attempt = 0; attempt < 5 && status == -1; ++attempt) {
        Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync", "key",
                 "--clearmodifiers", key});
        status = ExitStatusWithin(pid, 3000);
    }
    if (status == -1) Kill(pid);
    ASSERT_NE(status, -1) << "the window did not show or take the key";
    EXPECT_EQ(status, expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, MessageBoxWindow,
                         ::testing::Values(std::make_tuple(0, "Return", 1),   // OK
                                           std::make_tuple(1, "Return", 1),   // Yes
                                           std::make_tuple(1, "Escape", 2),   // No
                                           std::make_tuple(2, "alt+n", 2),    // No
                                           std::make_tuple(2, "Escape", 3)),  // Cancel
                         [](const ::testing::TestParamInfo<MessageBoxWindow::ParamType>& info) {
                             // e.g. "Mode2_alt_n_Gives2": readable, unlike the key's pointer
                             std::string key = std::get<1>(info.param);
                             for (char& c : key)
                                 if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = '_';
                             return "Mode" + std::to_string(std::get<0>(info.param)) + "_" + key + "_Gives" +
                                    std::to_string(std::get<2>(info.param));
                         });

TEST(MessageBoxHelper, TooFewArgumentsAnswersNo) {
    ProcessLibrary::RunResult r = ProcessLibrary::RunAndWait({ZEL_MESSAGEBOX_PATH, "1"});
    ASSERT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 2);
}

TEST(MessageBoxHelper, WithoutADisplayItSaysWhyAndGivesNoAnswer) {
    ZelTest::TemporaryFolder folder("zel-messagebox");
    const std::string errors = folder.File("errors");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment{"DISPLAY=", "WAYLAND_DISPLAY="};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) environment.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(&e[0]);
    env.push_back(nullptr);
    std::string path = ZEL_MESSAGEBOX_PATH, mode = "1", head = "head", text = "text";
    char* argv[] = {&path[0], &mode[0], &head[0], &text[0], nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    const int status = ExitStatusWithin(pid, 10000);
    if (status == -1) Kill(pid);
    EXPECT_EQ(status, NixMessageBox::kCannotShowStatus);
    EXPECT_NE(ZelTest::ReadFile(errors).find("MessageBox: cannot show the box: the display \"\" cannot be opened"),
              std::string::npos)
        << ZelTest::ReadFile(errors);
}

}  // namespace
