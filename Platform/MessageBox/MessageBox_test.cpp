// The message-box helper in a real window on a private X server with a
// window manager (titles are cut to the frame, as a user sees them): started
// as the core starts it, answered with synthesized keys, judged by its exit
// status, its title, what the window manager says of it (stacking, focus,
// place, allowed actions) and screenshots. The window a question is asked
// for is xlogo's, another program's, as the editor's is to the helper.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>

#include <gtk/gtk.h>

#include "Eventually.h"
#include "Executable.h"
#include "GuiDriving.h"
#include "LongTexts.h"
#include "ManagedWindows.h"
#include "MessageBoxDialog.h"
#include "NixMessageBox.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"
#include "WrappedText.h"
#include "WxOnPrivateX.h"

extern char** environ;

namespace {

using ZelTest::ExitStatusWithin;
using ZelTest::KillProgram;
using ZelTest::Xdotool;

// The box's own layout is checked in this process too.
char g_name[] = "MessageBox_test";
::testing::Environment* const g_xServer =
    ::testing::AddGlobalTestEnvironment(new ZelTest::WxOnPrivateX(g_name, /*withWindowManager=*/true));

// The box is titled with the name of the program that asks: this one.
std::string AskingProgram() {
    const std::string self = Executable::SelfPathWithName();
    return self.substr(self.rfind('/') + 1);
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
    const ZelTest::ScreenRect box =
        shown ? ZelTest::WindowRect(ZelTest::ManagedWindowNamed(AskingProgram())) : ZelTest::ScreenRect();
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
void ExpectWholeAndWrapped(const WrappedText* label, const wxString& text) {
    ASSERT_NE(label, nullptr);
    wxStringTokenizer lines(label->Shown(), "\n");
    int count = 0;
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        EXPECT_LE(label->GetTextExtent(line).x, MessageBoxDialog::kTextWidth) << line;
        ++count;
    }
    EXPECT_GT(count, 1) << "a long text wraps";
    wxString shown = label->Shown(), whole = text;
    for (wxString* s : {&shown, &whole}) {
        s->Replace(" ", "");
        s->Replace("\n", "");
    }
    EXPECT_EQ(shown, whole);
    // The widget is as large as its text needs.
    EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
    EXPECT_GE(label->GetSize().y, label->GetBestSize().y);
    // Screen readers read the text whole, as they read a label.
    AtkObject* accessible = gtk_widget_get_accessible(label->GetHandle());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_LABEL);
    EXPECT_STREQ(atk_object_get_name(accessible), text.utf8_str().data());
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

// What the core sets in ZEL_MESSAGEBOX_WINDOW names a window only as plain
// decimal digits within X's 29-bit ids.
TEST(MessageBoxHelper, OnlyDecimalDigitsWithinXIdsNameTheAskingWindow) {
    const std::pair<const char*, unsigned long> cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0}, {"12", 12}, {"0012", 12}, {"536870911", 536870911}, {"536870912", 0},
        {"99999999999999999999999", 0}, {"-5", 0}, {"+5", 0}, {" 5", 0}, {"5 ", 0}, {"5x", 0}, {"0x1f", 0}};
    for (const auto& [text, id] : cases) EXPECT_EQ(MessageBoxAskingWindow(text), id) << (text ? text : "null");
}

// The texts keep every byte they came with, whatever their encoding (in a
// UTF-8 or a Latin-1 locale alike).
TEST(MessageBoxHelper, ArgumentsAreReadAsUtf8ElseByteForByte) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {nullptr, L""}, {"", L""}, {"plain", L"plain"}, {"Gr\xc3\xb6\xc3\x9f" "e", L"Gr\u00f6\u00dfe"},
        {"caf\xe9.png", L"caf\u00e9.png"}, {"cut \xe2\x82", L"cut \u00e2\u0082"}, {"--name=x", L"--name=x"}};
    for (const auto& [argument, text] : cases)
        EXPECT_EQ(MessageBoxArgumentText(argument), wxString(text)) << (argument ? argument : "null");
}

// ---------------------------------------------------------------- the box among other windows

using ZelTest::ScreenRect;

using ZelTest::kXPoll;

// A large window of another program that questions are asked for.
class AskingWindow {
public:
    AskingWindow(const std::string& title, const ScreenRect& where) {
        const std::string geometry = std::to_string(where.width) + "x" + std::to_string(where.height) + "+" +
                                     std::to_string(where.x) + "+" + std::to_string(where.y);
        m_pid = ZelTest::StartProgram({"/usr/bin/xlogo", "-geometry", geometry, "-title", title}, "/dev/null",
                                      "/dev/null");
        ZelTest::Eventually(
            [&] { return (m_id = ZelTest::ManagedWindowNamed(title)) != 0 && ZelTest::ShownNormally(m_id); },
            10000, kXPoll);
    }
    ~AskingWindow() { Close(); }
    void Close() {
        if (m_pid > 0) KillProgram(m_pid);
        m_pid = -1;
    }
    unsigned long Id() const { return m_id; }

private:
    pid_t m_pid = -1;
    unsigned long m_id = 0;
};

// A question on another thread: the helper's exit status, -1 when it did
// not run. The helper is ended when the question is left unanswered.
class OpenQuestion {
public:
    explicit OpenQuestion(std::function<int()> ask) : m_answer(std::async(std::launch::async, std::move(ask))) {}
    ~OpenQuestion() {
        if (m_answer.valid() && m_answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) EndHelper();
    }
    // The box once it shows (0 when it does not within 15 s).
    unsigned long Box() {
        ZelTest::Eventually(
            [&] {
                m_box = ZelTest::ManagedWindowNamed(AskingProgram());
                return m_box != 0 && ZelTest::ShownNormally(m_box);
            },
            15000, kXPoll);
        return m_box;
    }
    // The exit status once it answered (within 15 s), else -1.
    int Answer() {
        if (m_answer.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return -1;
        return m_answer.get();
    }

private:
    // The future waits for the helper: end it by its box's process id, also
    // when the box showed only after Box gave up on it.
    void EndHelper() {
        ZelTest::Eventually(
            [&] {
                const unsigned long box = m_box ? m_box : ZelTest::ManagedWindowNamed(AskingProgram());
                const std::vector<long> pid = ZelTest::PropertyNumbers(box, "_NET_WM_PID");
                if (pid.empty() || pid[0] <= 0) return false;
                kill(static_cast<pid_t>(pid[0]), SIGKILL);
                return true;
            },
            30000, kXPoll);
        m_answer.wait();
    }

    std::future<int> m_answer;
    unsigned long m_box = 0;
};

// The helper as the core starts it, in mode 1; env are its extra entries.
int AskDirectly(const std::vector<std::string>& env) {
    return ProcessLibrary::RunAndWait({ZEL_MESSAGEBOX_PATH, "1", "To delete all Processors in this Pipeline",
                                       "Are you sure?"},
                                      env)
        .nExitStatus;
}

// Through the core, as the editor asks: the asking window's number first
// (-1: none), on the asking thread. 1 yes, 2 no.
int AskThroughTheCore(long window) {
    NixMessageBox::SetHandlerPath(ZEL_MESSAGEBOX_PATH);
    NixMessageBox::SetDocumentWindowNumber(static_cast<int>(window));
    return NixMessageBox::AskYesNo("Are you sure?", "To delete all Processors in this Pipeline") ? 1 : 2;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the asking document stands: large, off the screen's centre, so a
// box over it and one over the screen's centre are told apart.
const ScreenRect kDocument{20, 20, 900, 700};

// What the helper is given as the asking window.
enum class Asker { TheDocument, Unset, Empty, NotANumber, Negative, Zero, TooLarge, TheRoot, AGoneWindow };

struct AskerCase {
    const char* name;
    Asker asker;
};

// Questions asked while a large document of another program is open.
template <typename Case>
class WithAskingDocument : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
        m_document = std::make_unique<AskingWindow>("Asking document", kDocument);
        ASSERT_NE(Document(), 0u) << "xlogo did not show";
    }
    unsigned long Document() const { return m_document->Id(); }

private:
    std::unique_ptr<AskingWindow> m_document;
};

class QuestionOverOtherWindows : public WithAskingDocument<AskerCase> {};

// A click on the asking document (or any large window) leaves the question
// over it; asked for the document, the question has the focus back, so a
// key answers it. A window id that is no usable window falls back to a box
// that keeps above, centred on the work area, and never crashes or hangs.
TEST_P(QuestionOverOtherWindows, AClickOnTheDocumentLeavesTheQuestionOnTopAndItAnswers) {
    const AskerCase& c = GetParam();
    const unsigned long document = Document();
    std::string value;
    switch (c.asker) {
        case Asker::TheDocument: break;
        case Asker::Unset: break;
        case Asker::Empty: break;
        case Asker::NotANumber: value = std::to_string(document) + "x"; break;
        case Asker::Negative: value = "-" + std::to_string(document); break;
        case Asker::Zero: value = "0"; break;
        case Asker::TooLarge: value = "99999999999999999999999"; break;
        case Asker::TheRoot: value = std::to_string(ZelTest::RootWindowId()); break;
        case Asker::AGoneWindow: {
            AskingWindow gone("Gone document", {300, 300, 200, 200});
            value = std::to_string(gone.Id());
            gone.Close();
            ASSERT_TRUE(
                ZelTest::Eventually([] { return ZelTest::ManagedWindowNamed("Gone document") == 0; }, 10000, kXPoll));
            break;
        }
    }
    const long id = static_cast<long>(document);
    OpenQuestion question([&] {
        if (c.asker == Asker::TheDocument) return AskThroughTheCore(id);
        if (c.asker == Asker::Unset) return AskDirectly({});
        return AskDirectly({"ZEL_MESSAGEBOX_WINDOW=" + value});
    });
    const unsigned long box = question.Box();
    ASSERT_NE(box, 0u) << "the question did not show";
    const bool forTheDocument = c.asker == Asker::TheDocument;

    // Placed over the document, else over the work area, and whole on it.
    const ScreenRect frame = ZelTest::FrameRect(box), area = ZelTest::WorkArea();
    const ScreenRect over = forTheDocument ? ZelTest::WindowRect(document) : area;
    EXPECT_TRUE(area.Contains(frame)) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
    EXPECT_NEAR(frame.CentreX(), over.CentreX(), 40);
    EXPECT_NEAR(frame.CentreY(), over.CentreY(), 40);

    // The user clicks the document where the question does not cover it.
    Xdotool({"mousemove", std::to_string(kDocument.x + 30), std::to_string(kDocument.y + kDocument.height - 30),
             "click", "1"});
    Pause(700);
    const std::string shot = std::string(Executable::SelfPath()) + "MessageBox_clicked_" + c.name + ".png";
    EXPECT_TRUE(ZelTest::Screenshot(shot));
    EXPECT_TRUE(ZelTest::StackedAbove(box, document)) << "the document covers the question; see " << shot;
    EXPECT_TRUE(ZelTest::ShownNormally(box));
    if (forTheDocument) {
        EXPECT_EQ(ZelTest::ActiveWindow(), box) << "keys go to the document";
        // Return, typed with no window named, reaches the question.
        Xdotool({"key", "Return"});
        EXPECT_EQ(question.Answer(), 1);
    } else {
        EXPECT_TRUE(ZelTest::SendKeysTo(AskingProgram(), {"Escape"}));
        EXPECT_EQ(question.Answer(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Askers, QuestionOverOtherWindows,
                         ::testing::Values(AskerCase{"TheDocument", Asker::TheDocument},
                                           AskerCase{"Unset", Asker::Unset}, AskerCase{"Empty", Asker::Empty},
                                           AskerCase{"NotANumber", Asker::NotANumber},
                                           AskerCase{"Negative", Asker::Negative}, AskerCase{"Zero", Asker::Zero},
                                           AskerCase{"TooLarge", Asker::TooLarge},
                                           AskerCase{"TheRoot", Asker::TheRoot},
                                           AskerCase{"AGoneWindow", Asker::AGoneWindow}),
                         [](const ::testing::TestParamInfo<AskerCase>& info) { return std::string(info.param.name); });

struct MinimiseCase {
    const char* name;
    bool askedForTheDocument;
    bool minimiseTheDocument;  // else the question itself
};

class QuestionNotMinimised : public WithAskingDocument<MinimiseCase> {};

// The question offers no minimise or maximise, and one the window manager
// does anyway (its menu, a key, the document's own button) does not hide it.
TEST_P(QuestionNotMinimised, TheQuestionStaysShown) {
    const MinimiseCase& c = GetParam();
    const unsigned long document = Document();
    const long id = c.askedForTheDocument ? static_cast<long>(document) : -1;
    OpenQuestion question([id] { return AskThroughTheCore(id); });
    const unsigned long box = question.Box();
    ASSERT_NE(box, 0u) << "the question did not show";

    const std::vector<std::string> allowed = ZelTest::PropertyAtomNames(box, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_EQ(std::find(allowed.begin(), allowed.end(), action), allowed.end()) << action;
    // Motif hints: flags, functions, decorations; functions all (1),
    // minimise (8) and maximise (16) and their buttons (32, 64) are off.
    const std::vector<long> motif = ZelTest::PropertyNumbers(box, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 1) << "functions given";
    EXPECT_EQ(motif[1] & (1 | 8 | 16), 0) << motif[1];
    EXPECT_TRUE(motif[0] & 2) << "decorations given";
    EXPECT_EQ(motif[2] & (1 | 32 | 64), 0) << motif[2];

    Xdotool({"windowminimize", std::to_string(c.minimiseTheDocument ? document : box)});
    Pause(1000);
    ASSERT_TRUE(ZelTest::Eventually([&] { return ZelTest::ShownNormally(box); }, 3000, kXPoll)) << "minimised";
    const std::string shot = std::string(Executable::SelfPath()) + "MessageBox_minimised_" + c.name + ".png";
    EXPECT_TRUE(ZelTest::Screenshot(shot));
    EXPECT_TRUE(ZelTest::StackedAbove(box, document)) << "see " << shot;
    EXPECT_TRUE(ZelTest::SendKeysTo(AskingProgram(), {"Return"}));
    EXPECT_EQ(question.Answer(), 1);
}

INSTANTIATE_TEST_SUITE_P(Minimised, QuestionNotMinimised,
                         ::testing::Values(MinimiseCase{"TheQuestionAskedForTheDocument", true, false},
                                           MinimiseCase{"TheQuestionAskedForNoWindow", false, false},
                                           MinimiseCase{"TheDocumentItWasAskedFor", true, true}),
                         [](const ::testing::TestParamInfo<MinimiseCase>& info) {
                             return std::string(info.param.name);
                         });

using LongTexts::ErrorReport;

// A 3000-word explanation: the box stays inside the work area, the text
// scrolls, and its buttons are on the screen where a click answers.
TEST(MessageBoxLayout, ALongExplanationScrollsInsideTheWorkAreaAndItsButtonsAnswer) {
    if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
    const wxString explanation = ErrorReport(3000);
    MessageBoxDialog box(1, "Long question", "The pipeline stopped: a processor reported an error", explanation);
    ScreenRect frame, button;
    pid_t clicker = -1;
    wxTimer poll(&box), giveUp(&box);
    box.Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        if (event.GetTimer().GetId() == giveUp.GetId()) {
            box.EndModal(wxID_ABORT);
            return;
        }
        const unsigned long id = ZelTest::ManagedWindowNamed("Long question");
        if (!id || !ZelTest::ShownNormally(id)) return;
        poll.Stop();
        frame = ZelTest::FrameRect(id);
        const wxRect yes = box.FindWindow(wxID_YES)->GetScreenRect();
        button = {yes.x, yes.y, yes.width, yes.height};
        clicker = ZelTest::StartProgram({"/usr/bin/xdotool", "mousemove", std::to_string(button.CentreX()),
                                         std::to_string(button.CentreY()), "click", "1"});
    });
    poll.Start(100);
    giveUp.StartOnce(20000);
    const int answer = box.ShowModal();
    if (clicker > 0) ExitStatusWithin(clicker, 10000);
    const ScreenRect area = ZelTest::WorkArea();
    EXPECT_TRUE(area.Contains(frame)) << "the box " << frame.y << " + " << frame.height << " high";
    EXPECT_TRUE(area.Contains(button)) << "Yes at " << button.x << "," << button.y;
    EXPECT_EQ(answer, wxID_YES);
    ExpectWholeAndWrapped(box.Explanation(), explanation);
    box.Destroy();
}

// Keys scroll a long text, as its scroll bar does: Page Down goes on by a
// page, End to its last line, Home back to its first; Return still answers.
TEST(MessageBoxLayout, PageKeysScrollALongExplanation) {
    if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
    MessageBoxDialog box(1, "Long keyed question", "The pipeline stopped", ErrorReport(3000));
    // Where the headline stands in the scrolled texts: 0 at the top, less
    // as they scroll.
    const auto top = [&] { return box.Headline()->GetPosition().y; };
    const auto lastLineShows = [&] {
        const wxWindow* texts = box.Explanation()->GetParent();
        return box.Explanation()->GetRect().GetBottom() <= texts->GetClientSize().y + box.GetCharHeight();
    };
    int atFirst = 1, afterPage = 0, afterEnd = 0, afterHome = -1;
    bool endShowsLast = false;
    int step = 0;
    pid_t typist = -1;
    wxTimer tick(&box), giveUp(&box);
    const auto type = [&](const char* key) {
        if (typist > 0) ExitStatusWithin(typist, 10000);
        const wxRect at = box.GetScreenRect();
        // The pointer over the box: the keys reach it whatever has the focus.
        typist = ZelTest::StartProgram({"/usr/bin/xdotool", "mousemove", std::to_string(at.x + at.width / 2),
                                        std::to_string(at.y + 40), "key", "--delay", "50", key});
    };
    box.Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        if (event.GetTimer().GetId() == giveUp.GetId()) {
            box.EndModal(wxID_ABORT);
            return;
        }
        switch (step++) {
            case 0: atFirst = top(); type("Next"); break;
            case 1: afterPage = top(); type("End"); break;
            case 2: afterEnd = top(); endShowsLast = lastLineShows(); type("Home"); break;
            case 3: afterHome = top(); type("Return"); break;
            default: break;
        }
    });
    box.CallAfter([&] { tick.Start(700); });
    giveUp.StartOnce(20000);
    const int answer = box.ShowModal();
    if (typist > 0) ExitStatusWithin(typist, 10000);
    EXPECT_EQ(atFirst, 0);
    EXPECT_LT(afterPage, -box.GetCharHeight() * 5) << "Page Down did not scroll";
    EXPECT_LT(afterEnd, afterPage) << "End did not scroll further";
    EXPECT_TRUE(endShowsLast) << "End did not reach the last line";
    EXPECT_EQ(afterHome, 0) << "Home did not scroll back";
    EXPECT_EQ(answer, wxID_YES);
    box.Destroy();
}

// A processor's error report as the core shows it (the whole report first,
// "MessageBox" second): the box fits the work area and answers.
TEST(MessageBoxHelper, ALongErrorReportOfTheCoreFitsTheWorkArea) {
    if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
    const std::string report = ErrorReport(3000);
    OpenQuestion question([&] {
        NixMessageBox::SetHandlerPath(ZEL_MESSAGEBOX_PATH);
        NixMessageBox::ShowMessage(report.c_str(), "MessageBox");
        return 1;
    });
    const unsigned long box = question.Box();
    ASSERT_NE(box, 0u) << "the report did not show";
    const ScreenRect frame = ZelTest::FrameRect(box), area = ZelTest::WorkArea();
    const std::string shot = std::string(Executable::SelfPath()) + "MessageBox_long_report.png";
    Pause(500);  // drawn
    EXPECT_TRUE(ZelTest::Screenshot(shot));
    EXPECT_TRUE(area.Contains(frame)) << "the box " << frame.y << " + " << frame.height << " high; see " << shot;
    EXPECT_TRUE(ZelTest::SendKeysTo(AskingProgram(), {"Return"}));
    EXPECT_EQ(question.Answer(), 1);
}


// ---------------------------------------------------------------- whatever its command line carries

// The helper is a program of its own: its command line may carry any bytes,
// as many as an argument holds, whoever starts it.
using LongTexts::kLongestArgument;
using LongTexts::OneWord;

struct CommandLineTexts {
    const char* name;
    std::string headline;
    std::string explanation;
};

void PrintTo(const CommandLineTexts& c, std::ostream* out) {
    *out << c.name << " (" << c.headline.size() << " and " << c.explanation.size() << " bytes)";
}

class HelperGiven : public ::testing::TestWithParam<CommandLineTexts> {
protected:
    void SetUp() override {
        if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
    }
};

// The box shows and Return answers it within a bound far above what laying
// out any text should take: a box that works for minutes first, or never
// comes, leaves its asker waiting on a question no one sees. No text is
// taken for an option of the toolkit (one loads a library).
TEST_P(HelperGiven, TheBoxShowsAndAnswersWithinTenSeconds) {
    const CommandLineTexts& c = GetParam();
    constexpr long kBoundMs = 10000;
    ZelTest::TemporaryFolder folder("zel-messagebox");
    const std::string errors = folder.File("errors");
    const auto start = std::chrono::steady_clock::now();
    const auto elapsedMs = [&] {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    };
    const pid_t pid = ZelTest::StartProgram({ZEL_MESSAGEBOX_PATH, "0", c.explanation, c.headline}, "", errors);
    ASSERT_GT(pid, 0);
    unsigned long box = 0;
    const bool shown = ZelTest::Eventually(
        [&] { return (box = ZelTest::ManagedWindowNamed(AskingProgram())) != 0 && ZelTest::ShownNormally(box); },
        kBoundMs, kXPoll);
    const long shownMs = elapsedMs();
    if (shown) ZelTest::SendKeysTo(AskingProgram(), {"Return"});
    const int status = ZelTest::ExitStatusWithin(pid, std::max(0L, kBoundMs - elapsedMs()));
    const long answeredMs = elapsedMs();
    if (status == -1) KillProgram(pid);
    const std::string said = ZelTest::ReadFile(errors);
    EXPECT_TRUE(shown) << "no box " << kBoundMs << " ms after starting; " << said;
    EXPECT_EQ(status, 1) << "not answered " << answeredMs << " ms after starting (shown after " << shownMs
                         << " ms); " << said;
    EXPECT_EQ(said.find("zel-test-module"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HelperGiven,
    ::testing::Values(CommandLineTexts{"AWordOf131000Characters", "The pipeline could not be saved",
                                       OneWord(kLongestArgument)},
                      CommandLineTexts{"ShortWordsOf128KiB", "The pipeline stopped: a processor reported an error",
                                       ErrorReport(20000).substr(0, kLongestArgument)},
                      CommandLineTexts{"ShortWordsOf128KiBInEach", ErrorReport(20000).substr(0, kLongestArgument),
                                       ErrorReport(20000).substr(0, kLongestArgument)},
                      // A file name in another encoding, bytes cut short.
                      CommandLineTexts{"BytesThatAreNotUtf8", "Fichier introuvable: caf\xe9.png \xe2\x82",
                                       "abc\xff\xfe def \xc3"},
                      CommandLineTexts{"TextsThatReadAsToolkitOptions", "--name=Intruder",
                                       "--gtk-module=/nonexistent/zel-test-module.so"}),
    [](const ::testing::TestParamInfo<CommandLineTexts>& info) { return std::string(info.param.name); });

}  // namespace
