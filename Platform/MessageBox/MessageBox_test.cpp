// The message-box helper in a real window on a private X server with a
// window manager (titles are cut to the frame, as a user sees them): started
// as the core starts it, answered with synthesized keys, judged by its exit
// status, its title and a screenshot.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "Executable.h"
#include "GuiDriving.h"
#include "MessageBoxDialog.h"
#include "NixMessageBox.h"
#include "PrivateXServer.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

extern char** environ;

namespace {

using ZelTest::ExitStatusWithin;
using ZelTest::KillProgram;

class XServerWithWindowManager : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start()) << "Xvfb did not start";
        ASSERT_TRUE(m_server.StartWindowManager()) << "openbox did not start";
        // The box's own layout is checked in this process too.
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "MessageBox_test";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no X display";
    }
    void TearDown() override { wxEntryCleanup(); }

private:
    ZelTest::PrivateXServer m_server;
};

::testing::Environment* const g_xServer = ::testing::AddGlobalTestEnvironment(new XServerWithWindowManager);

// The box is titled with the name of the program that asks: this one.
std::string AskingProgram() {
    const std::string self = Executable::SelfPathWithName();
    return self.substr(self.rfind('/') + 1);
}

// A window's size and place from xdotool's shell lines; zeros when none.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry GeometryOf(const std::string& title) {
    ZelTest::TemporaryFolder folder("zel-messagebox-geometry");
    const std::string out = folder.File("geometry");
    const pid_t pid = ZelTest::StartProgram({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name",
                                             "^" + title + "$", "getwindowgeometry", "--shell"},
                                            out, "/dev/null");
    Geometry g;
    if (pid <= 0 || ExitStatusWithin(pid, 15000) != 0) return g;
    const std::string text = ZelTest::ReadFile(out);
    auto value = [&](const char* key) {
        const std::size_t at = text.find(std::string("\n") + key + "=");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + strlen(key) + 2);
    };
    g.x = value("X"), g.y = value("Y"), g.width = value("WIDTH"), g.height = value("HEIGHT");
    if (text.rfind("WINDOW=", 0) != 0) g = Geometry();
    return g;
}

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
    static int s_nCase = 0;
    const std::string errors = "/tmp/zel-messagebox-" + std::to_string(getpid()) + "x" + std::to_string(++s_nCase);
    pid_t pid = ZelTest::StartProgram({ZEL_MESSAGEBOX_PATH, std::to_string(mode), "Text with \"quotes\" and $(x)",
                                       "A headline"},
                                      std::string(), errors);
    ASSERT_GT(pid, 0);
    const int status = ZelTest::AnswerWithKeys(pid, AskingProgram(), {key});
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

// The editor's questions as it asks them (a headline first, the reason
// second), through the core's message-box call.
struct Question {
    const char* name;
    const char* headline;
    const char* explanation;
};

class EditorQuestion : public ::testing::TestWithParam<Question> {};

TEST_P(EditorQuestion, ShowsTheHeadlineOverTheExplanationUnderTheProgramsName) {
    const Question& q = GetParam();
    NixMessageBox::SetHandlerPath(ZEL_MESSAGEBOX_PATH);
    std::future<bool> answer =
        std::async(std::launch::async, [&] { return NixMessageBox::AskYesNo(q.headline, q.explanation); });
    // The title is the asking program's, short enough for any frame.
    const bool shown = ZelTest::FocusWindow(AskingProgram());
    const Geometry box = shown ? GeometryOf(AskingProgram()) : Geometry();
    const std::string shot = std::string(Executable::SelfPath()) + "MessageBox_" + q.name + ".png";
    EXPECT_TRUE(ZelTest::Screenshot(shot));
    if (shown) {
        ZelTest::SendKeysTo(AskingProgram(), {"Return"});
    } else {
        ZelTest::Xdotool({"search", "--onlyvisible", "--name", ".", "windowfocus", "key", "Escape"});
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const bool yes = answer.get();
    ASSERT_TRUE(shown) << "no window titled " << AskingProgram() << "; see " << shot;
    EXPECT_TRUE(yes);
    // Whole on the screen, and wide enough for a sentence per line.
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, 1280);
    EXPECT_LE(box.y + box.height, 1024);
    EXPECT_GE(box.width, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EditorQuestion,
    ::testing::Values(
        Question{"RunRefused", "This pipeline fail to start running !!",
                 "because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and "
                 "output ports of all Processors in the Pipeline is connected."},
        Question{"Clear", "Are you sure?", "To delete all Processors in this Pipeline"}),
    [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

// Every line of a label no wider than the box's text width, and all of the
// text there (blanks and line breaks aside).
void ExpectWholeAndWrapped(const wxStaticText* label, const wxString& text) {
    ASSERT_NE(label, nullptr);
    wxStringTokenizer lines(label->GetLabelText(), "\n");
    int count = 0;
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        EXPECT_LE(label->GetTextExtent(line).x, MessageBoxDialog::kTextWidth) << line;
        ++count;
    }
    EXPECT_GT(count, 1) << "a long text wraps";
    wxString shown = label->GetLabelText(), whole = text;
    for (wxString* s : {&shown, &whole}) {
        s->Replace(" ", "");
        s->Replace("\n", "");
    }
    EXPECT_EQ(shown, whole);
    // The widget is as large as its text needs.
    EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
    EXPECT_GE(label->GetSize().y, label->GetBestSize().y);
}

TEST(MessageBoxLayout, LongTextsWrapWholeInsideTheBox) {
    const wxString headline =
        "The pipeline could not be saved to /home/someone/pipelines/a-rather-long-folder-name-that-goes-on-and-on/"
        "calibration-chain-with-every-processor.xml because the folder is not there";
    const wxString explanation =
        "because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and output "
        "ports of all Processors in the Pipeline is connected.\nA second paragraph & a mnemonic sign stay.";
    MessageBoxDialog box(2, "Zel", headline, explanation);
    box.Show();
    for (int i = 0; i < 100 && !box.IsShownOnScreen(); ++i) wxTheApp->Yield(true);
    EXPECT_EQ(box.GetTitle(), "Zel");
    ExpectWholeAndWrapped(box.Headline(), headline);
    ExpectWholeAndWrapped(box.Explanation(), explanation);
    EXPECT_TRUE(box.Headline()->GetFont().GetWeight() > box.Explanation()->GetFont().GetWeight()) << "bold";
    const wxRect head = box.Headline()->GetRect(), text = box.Explanation()->GetRect();
    EXPECT_GE(text.GetTop(), head.GetBottom()) << "the explanation is below the headline";
    const wxSize client = box.GetClientSize();
    EXPECT_LE(std::max(head.GetRight(), text.GetRight()), client.x);
    EXPECT_LE(text.GetBottom(), client.y);
    box.Destroy();
}

TEST(MessageBoxLayout, EmptyTextsShowNothing) {
    MessageBoxDialog box(0, "Zel", "Only a headline", wxString());
    EXPECT_NE(box.Headline(), nullptr);
    EXPECT_EQ(box.Explanation(), nullptr);
    EXPECT_EQ(MessageBoxWrap("a\n\nb", box, 100), "a\n\nb");
    box.Destroy();
}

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
