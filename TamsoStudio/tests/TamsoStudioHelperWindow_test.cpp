// The editor's look-up of a helper's window under a window manager, with
// the real MessageBox helper: its box is found by the process waited for,
// also when that is a script that runs the helper, and is given the
// keyboard. Windows that claim a process they are not (from another
// machine, or in a malformed property) are passed over, and window ids
// that are gone or made up do no harm.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include "TamsoHelperWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "Eventually.h"
#include "Executable.h"
#include "GuiDriving.h"
#include "GuiTestSupport.h"
#include "ManagedWindows.h"
#include "TamsoWindowNumber.h"

namespace {

using ZelTest::kXPoll;

std::string MessageBoxPath() {
    const std::string editor = ZEL_TAMSOSTUDIO_PATH;
    return editor.substr(0, editor.rfind('/') + 1) + "MessageBox";
}

class HelperWindow : public ::testing::Test {
protected:
    void TearDown() override {
        for (pid_t pid : started) ZelTest::KillProgram(pid);
        for (wxFrame* frame : frames) frame->Destroy();
        TamsoTest::Pump(300);
    }

    pid_t Start(const std::vector<std::string>& argv) {
        const pid_t pid = ZelTest::StartProgram(argv);
        EXPECT_GT(pid, 0);
        started.push_back(pid);
        return pid;
    }
    // The box of the MessageBox helper once it shows; 0 when it does not.
    static unsigned long Box() {
        unsigned long box = 0;
        ZelTest::Eventually(
            [&] {
                TamsoTest::Pump(20);
                return (box = ZelTest::ManagedWindowOfClass("MessageBox")) != 0 && ZelTest::ShownNormally(box);
            },
            15000, kXPoll);
        return box;
    }
    // A window of this process, managed and shown.
    unsigned long Frame(const std::string& title) {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(200, 120));
        frames.push_back(frame);
        frame->Show();
        unsigned long window = 0;
        ZelTest::Eventually(
            [&] {
                TamsoTest::Pump(20);
                return (window = ZelTest::ManagedWindowNamed(title)) != 0 && ZelTest::ShownNormally(window);
            },
            5000, kXPoll);
        return window;
    }
    static std::string Host() {
        char host[HOST_NAME_MAX + 1] = {};
        gethostname(host, sizeof host - 1);
        return host;
    }
    static bool HasKeyboard(unsigned long window) {
        return ZelTest::Eventually(
            [&] {
                TamsoTest::Pump(20);
                return ZelTest::ActiveWindow() == window;
            },
            3000, kXPoll);
    }

    std::vector<pid_t> started;
    std::vector<wxFrame*> frames;
};

TEST_F(HelperWindow, TheBoxIsFoundByTheProgramWaitedForAndGivenTheKeyboard) {
    const struct {
        const char* name;
        bool wrapped;
    } cases[] = {{"the helper itself", false}, {"a script that runs the helper", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> helper = {MessageBoxPath(), "1", "Which way?", c.name};
        std::vector<std::string> argv = helper;
        // Not the script's last command, so the shell does not become the helper.
        if (c.wrapped) argv = {"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", helper[0], helper[1], helper[2], helper[3]};
        const pid_t program = Start(argv);
        const unsigned long box = Box();
        ASSERT_NE(box, 0u);
        EXPECT_EQ(TamsoHelperWindow(program), box);

        // Taken from a window of ours, the keyboard goes back to the box.
        const unsigned long ours = Frame(std::string("Ours, ") + c.name);
        ASSERT_NE(ours, 0u);
        ASSERT_TRUE(ZelTest::Xdotool({"windowactivate", "--sync", std::to_string(ours)}));
        ASSERT_TRUE(HasKeyboard(ours));
        EXPECT_TRUE(TamsoGiveKeyboardTo(box, frames.back()));
        EXPECT_TRUE(HasKeyboard(box));

        // Return answers yes.
        ASSERT_TRUE(ZelTest::Xdotool({"key", "Return"}));
        EXPECT_EQ(ZelTest::ExitStatusWithin(program, 5000), 1);
        started.pop_back();
        EXPECT_EQ(TamsoHelperWindow(program), 0u) << "a helper that is gone still has a window";
    }
}

TEST_F(HelperWindow, WindowsThatClaimAProcessTheyAreNotArePassedOverAndGoneOnesDoNoHarm) {
    // A program with no window of its own.
    const pid_t program = Start({"/bin/sleep", "60"});
    const std::string host = Host();
    const long pid = program;
    const struct {
        const char* name;
        std::vector<long> owner;
        const char* ownerType;
        std::string machine;
        bool taken;
    } cases[] = {
        {"another machine's process", {pid}, "CARDINAL", "elsewhere.invalid", false},
        {"no machine", {pid}, "CARDINAL", "", false},
        {"a process id of the wrong type", {pid}, "STRING", host, false},
        {"two process ids", {pid, pid}, "CARDINAL", host, false},
        {"the process id, of this machine", {pid}, "CARDINAL", host, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long claiming = Frame(c.name);
        ASSERT_NE(claiming, 0u);
        ASSERT_TRUE(ZelTest::SetPropertyNumbers(claiming, "_NET_WM_PID", c.ownerType, c.owner));
        ASSERT_TRUE(ZelTest::SetPropertyText(claiming, "WM_CLIENT_MACHINE", "STRING", c.machine));
        EXPECT_EQ(TamsoHelperWindow(program), c.taken ? claiming : 0u);
        // Claims no longer.
        ZelTest::SetPropertyNumbers(claiming, "_NET_WM_PID", "CARDINAL", {static_cast<long>(getpid())});
    }
    // Gone, made up, none: the window manager is asked and nothing happens.
    const unsigned long gone = TamsoWindowNumber(frames.front());
    frames.front()->Destroy();
    frames.erase(frames.begin());
    TamsoTest::Pump(300);
    const unsigned long active = ZelTest::ActiveWindow();
    for (unsigned long window : {gone, 0x1ffffffful, ZelTest::RootWindowId()}) {
        SCOPED_TRACE(window);
        TamsoGiveKeyboardTo(window, frames.front());
        TamsoTest::Pump(200);
        EXPECT_EQ(ZelTest::ActiveWindow(), active);
    }
    EXPECT_FALSE(TamsoGiveKeyboardTo(0, nullptr));
    EXPECT_EQ(TamsoHelperWindow(0), 0u);
    EXPECT_EQ(TamsoHelperWindow(-1), 0u);
}

}  // namespace
