// The message-box helper in a real window: started as the core starts it,
// answered with synthesized keys, judged by its exit status.
// Needs an X display (the test command runs under a virtual one).
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GuiDriving.h"
#include "NixMessageBox.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

extern char** environ;

namespace {

using ZelTest::ExitStatusWithin;
using ZelTest::InputTurn;
using ZelTest::KillProgram;

class MessageBoxWindow : public ::testing::TestWithParam<std::tuple<int, std::string, int>> {
protected:
    void SetUp() override {
        if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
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
    const std::string errors = "/tmp/" + title + ".err";
    pid_t pid = ZelTest::StartProgram({ZEL_MESSAGEBOX_PATH, std::to_string(mode), title, "Text with \"quotes\" and $(x)"},
                                      std::string(), errors);
    ASSERT_GT(pid, 0);
    const int status = ZelTest::AnswerWithKeys(pid, title, {key});
    const std::string said = ZelTest::ReadFile(errors);
    unlink(errors.c_str());
    ASSERT_NE(status, -1) << "the window did not show or take the key; " << said;
    EXPECT_EQ(status, expected) << said;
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
    if (status == -1) KillProgram(pid);
    EXPECT_EQ(status, NixMessageBox::kCannotShowStatus);
    EXPECT_NE(ZelTest::ReadFile(errors).find("MessageBox: cannot show the box: the display \"\" cannot be opened"),
              std::string::npos)
        << ZelTest::ReadFile(errors);
}

}  // namespace
