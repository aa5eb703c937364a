// The message-box helper in a real window: started as the core starts it,
// answered with synthesized keys, judged by its exit status.
// Needs an X display (the test command runs under a virtual one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "GuiDriving.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

namespace {

using ZelTest::InputTurn;

class MessageBoxWindow : public ::testing::TestWithParam<std::tuple<int, const char*, int>> {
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
    // A freshly mapped window may still be replaced under a loaded X server:
    // find it and send the key again until the helper ends.
    int status = -1;
    for (int attempt = 0; attempt < 5 && status == -1; ++attempt) {
        ZelTest::SendKeysTo(title, {key});
        status = ZelTest::ExitStatusWithin(pid, 3000);
    }
    if (status == -1) ZelTest::KillProgram(pid);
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
                                           std::make_tuple(2, "Escape", 3))); // Cancel

TEST(MessageBoxHelper, TooFewArgumentsAnswersNo) {
    ProcessLibrary::RunResult r = ProcessLibrary::RunAndWait({ZEL_MESSAGEBOX_PATH, "1"});
    ASSERT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 2);
}

}  // namespace
