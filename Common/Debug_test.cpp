// zel-test-labels: threads
#include "Debug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "CapturingOutput.h"
#include "NixMessageBox.h"
#include "TemporaryHome.h"

namespace {

using ZelTest::CaptureTrace;

// Each case gets a capture of its own, so a case whose condition is false must produce no text at
// all.
TEST(DebugTrace, LineFormatsOfEachReportingFunction) {
    struct Case {
        const char* name;
        void (*call)();
        const char* expected;
    };
    // The Percent case passes "100% sure" as an argument; it proves WriteLine's second formatting
    // does not treat that '%' as a directive.
    const Case cases[] = {
        {"Trace", [] { Debug::Trace("a %d", 1); }, "Trace -> a 1\n"},
        {"TraceAt", [] { Debug::Trace("f.cpp", 12, "b"); }, "Trace(f.cpp,12) -> b\n"},
        {"Warn", [] { Debug::Warn(true, "w%s", "x"); }, "Warn -> wx\n"},
        {"WarnFalse", [] { Debug::Warn(false, "never"); }, ""},
        {"Message", [] { Debug::ShowMessage("m"); }, "Message -> m\n"},
        {"Error", [] { Debug::Error("e"); }, "Error -> e\n"},
        {"Assert", [] { Debug::Assert(true, "bad"); }, "Assert -> bad\n"},
        {"AssertFalse", [] { Debug::Assert(false, "fine"); }, ""},
        {"Printf", [] { Debug::Printf("raw %d", 5); }, "raw 5"},
        {"Percent", [] { Debug::Trace("%s", "100% sure"); }, "Trace -> 100% sure\n"},
    };
    for (const Case& c : cases) {
        CaptureTrace capture;
        c.call();
        EXPECT_EQ(capture.Text(), c.expected) << c.name;
    }
}

TEST(DebugTrace, SwitchesGateTheRightFunctions) {
    CaptureTrace capture;
    // With trace off, only the Trace call is hidden; Warn and Error still write their lines.
    Debug::EnableTrace(false);
    Debug::Trace("hidden");
    Debug::Warn(true, "w");
    Debug::Error("e");
    EXPECT_EQ(capture.Text(), "Warn -> w\nError -> e\n");

    capture.Clear();
    // Disabling output silences every prefixed line, because they all pass through
    // VPrintFormatString, while Printf writes through PrintString directly.
    Debug::DisableOutput();
    Debug::Error("quiet");
    Debug::Printf("printf ignores the switch");
    EXPECT_EQ(capture.Text(), "printf ignores the switch");
    Debug::EnableOutput();
}

TEST(DebugTrace, LastMessageAndErrorStringAndCut) {
    CaptureTrace capture;
    Debug::Trace("remember me");
    // The last message is the full line, prefix and newline included.
    EXPECT_EQ(Debug::GetLastMessage(), "Trace -> remember me\n");
    Debug::ErrorPrintf("to stderr");
    // ErrorPrintf goes to PrintErrorString, which the capturing sink records apart from the
    // ordinary text.
    EXPECT_EQ(capture.Output().ErrorText(), "to stderr");

    capture.Clear();
    std::string longText(6000, 'x');
    Debug::Trace("%s", longText.c_str());
    // The text is cut at 4999 characters, then the line format is applied and
    // cut again at 4999; a cut line still ends its line, or the next line
    // would be glued to it.
    EXPECT_EQ(capture.Text().size(), 4999u);
    EXPECT_EQ(capture.Text().back(), '\n');
    capture.Clear();
    Debug::Trace("f.cpp", 1, "%s", longText.c_str());
    Debug::Warn(true, "%s", longText.c_str());
    Debug::Trace("next");
    std::istringstream lines(capture.Text());
    std::string line;
    std::vector<size_t> sizes;
    while (std::getline(lines, line)) sizes.push_back(line.size());
    // Getline strips each newline: the two cut lines are 4998 characters each, and "Trace -> next"
    // is 9 + 4 = 13. A cut line without its newline would merge with the next and change these
    // sizes.
    EXPECT_EQ(sizes, (std::vector<size_t>{4998u, 4998u, 13u}));
}

TEST(DebugTrace, EscapedTextCannotStartALineOfItsOwn) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain /a b/\xc3\xa9.png", "plain /a b/\xc3\xa9.png"},  // UTF-8 kept
        {"x\nTrace -> forged", "x\\nTrace -> forged"},
        {"\r\t\x01\x1b[2J\x7f", "\\r\\t\\x01\\x1b[2J\\x7f"},
        {"", ""},
    };
    // Each case shows one rule: UTF-8 bytes are kept, a newline becomes "\n", other controls and
    // 0x7f become "\xNN", and empty stays empty.
    for (const auto& c : cases) EXPECT_EQ(Debug::Escaped(c.in), c.out) << c.in;
    // The cast sends the null to the pointer overload, which answers an empty string.
    EXPECT_EQ(Debug::Escaped(static_cast<const char*>(nullptr)), "");

    CaptureTrace capture;
    // The escaped newline keeps the captured text to a single line, so nothing can begin a line
    // that reads as the system's own.
    Debug::Trace("peer %s", Debug::Escaped("svc\nTrace -> forged").c_str());
    EXPECT_EQ(capture.Text(), "Trace -> peer svc\\nTrace -> forged\n");
}

TEST(DebugTrace, EscapedTextIsNoLongerThanATraceLineHolds) {
    // A huge text from outside, shown four times as long, costs no more than
    // the line it goes into; an escape is never cut in two.
    const std::string controls(1 << 20, '\x01');
    const std::string shown = Debug::Escaped(controls);
    EXPECT_LE(shown.size(), static_cast<size_t>(Debug::kTextSize - 1));
    // 4999 / 4 * 4 = 4996: whole four-character escapes only, and none of them cut.
    EXPECT_EQ(shown.size(), static_cast<size_t>(Debug::kTextSize - 1) / 4 * 4);
    EXPECT_EQ(shown.substr(shown.size() - 8), "\\x01\\x01");
    // Plain bytes cost one each, so a long plain text fills exactly 4999.
    EXPECT_EQ(Debug::Escaped(std::string(1 << 20, 'a')).size(), static_cast<size_t>(Debug::kTextSize - 1));
}

TEST(DebugTrace, SetOutputNullRestoresStandardOutput) {
    ZelTest::CapturingOutput mine;
    // No capture is active here, so before is whatever sink was current at the start, and null
    // must bring that back.
    Debug::Output* before = Debug::GetOutput();
    Debug::SetOutput(&mine);
    EXPECT_EQ(Debug::GetOutput(), &mine);
    Debug::SetOutput(nullptr);
    EXPECT_EQ(Debug::GetOutput(), before);
}

// Four threads of 500 lines each must give 2000 lines, each starting with the prefix; any
// interleaved write would break a prefix or change the count.
TEST(DebugTrace, ConcurrentWritersNeverInterleave) {
    CaptureTrace capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) Debug::Trace("thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    std::istringstream lines(capture.Text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("Trace -> thread ", 0), 0u) << line;
        ++count;
    }
    EXPECT_EQ(count, 2000);
}

TEST(DebugErrorReport, TextForms) {
    // Three constructor forms: bracketed message with file and line, bare formatted text with a
    // code, and formatted text wrapped in brackets.
    Debug::ErrorReport a("msg", "file.cpp", 108);
    EXPECT_STREQ(a.Text(), "[msg][File-file.cpp][Line-108]");
    Debug::ErrorReport b(7, "code %d", 7);
    EXPECT_STREQ(b.Text(), "code 7");
    EXPECT_EQ(b.Code(), 7);
    Debug::ErrorReport c("here.cpp", 3, "fmt %s", "x");
    EXPECT_STREQ(c.Text(), "[fmt x][File-here.cpp][Line-3]");
    CaptureTrace capture;
    c.Print();
    EXPECT_EQ(capture.Text(), "ErrorReport -> [fmt x][File-here.cpp][Line-3]\n");
}

TEST(DebugRange, CheckUpperBound) {
    CaptureTrace capture;
    // The bound is inclusive: a value equal to it passes and traces nothing.
    EXPECT_NO_THROW(Debug::CheckUpperBoundRange(9u, 9u, "here"));
    EXPECT_EQ(capture.Text(), "");
    try {
        Debug::CheckUpperBoundRange(9u, 10u, "here");
        FAIL() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    // The trace comes before the throw, so it is there even though the exception was caught.
    EXPECT_EQ(capture.Text(), "Trace -> Range Check fail valueToCheck(10) > upperBound(9) at here\n");
}

TEST(DebugFileOutput, WritesAndFlushesDebugOutputTxt) {
    ZelTest::TemporaryFolder folder("zeldebug");
    ASSERT_FALSE(folder.Path().empty());
    const char* dir = folder.Path().c_str();
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // FileOutput opens its file name relative to the current directory, so the test moves into the
    // temporary folder.
    ASSERT_EQ(chdir(dir), 0);
    {
        Debug::FileOutput file;
        ASSERT_TRUE(file.IsOpen());
        file.PrintString("one ");
        std::ifstream in("DebugOutput.txt");
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Read while the FileOutput is still open; the text can only be there if PrintString
        // flushed it.
        EXPECT_EQ(content, "one ");  // flushed after every call
    }
    // A folder without write permission makes creating the file fail, so the constructor must
    // report that it is not open.
    ASSERT_EQ(chmod(dir, 0500), 0);
    if (geteuid() != 0) {  // root can write anywhere
        Debug::FileOutput unwritable;
        EXPECT_FALSE(unwritable.IsOpen());
        // Writing to a FileOutput that failed to open must simply discard the text.
        unwritable.PrintString("discarded");
    }
    // Write permission is given back so the folder and its file can be deleted afterwards.
    chmod(dir, 0700);
    ASSERT_EQ(chdir(old), 0);
}

// A stand-in helper script records its argument vector and exits with the
// status named in a file beside it.
class MessageBoxHelper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_dir = m_temp.Path();
        m_helper = m_dir + "/helper";
        std::ofstream s(m_helper);
        s << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << m_dir << "/args\n"
             "tr '\\0' '\\n' < /proc/$$/environ | grep '^ZEL_MESSAGEBOX_WINDOW=' > " << m_dir << "/window\n"
             "exit $(cat " << m_dir << "/status)\n";
        s.close();
        chmod(m_helper.c_str(), 0700);
        NixMessageBox::SetHandlerPath(m_helper.c_str());
    }
    // An empty path brings back the default handler for later tests.
    void TearDown() override { NixMessageBox::SetHandlerPath(""); }
    void ExitWith(int status) { std::ofstream(m_dir + "/status") << status; }
    std::string Args() {
        std::ifstream in(m_dir + "/args");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The helper's ZEL_MESSAGEBOX_WINDOW entries as it was started (the
    // shell itself keeps one), one a line.
    std::string Window() {
        std::ifstream in(m_dir + "/window");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ZelTest::TemporaryFolder m_temp{"zelmsgbox"};
    std::string m_dir, m_helper;
};

TEST_F(MessageBoxHelper, ExitStatusesMapToAnswers) {
    ExitWith(1);
    EXPECT_TRUE(NixMessageBox::AskYesNo("q", "MessageBox"));
    ExitWith(2);
    EXPECT_FALSE(NixMessageBox::AskYesNo("q", "MessageBox"));
    // Pairs of helper exit status and expected answer: 1 gives 1, 2 gives 0, 3 gives 2, and an
    // unlisted status such as 7 gives 0.
    const int expected[][2] = {{1, 1}, {2, 0}, {3, 2}, {7, 0}};
    for (const auto& e : expected) {
        ExitWith(e[0]);
        EXPECT_EQ(NixMessageBox::AskYesNoWithCancel("q", "MessageBox"), e[1]) << e[0];
    }
}

TEST_F(MessageBoxHelper, TextsArriveIntactAndRunNothing) {
    ExitWith(1);
    std::string marker = m_dir + "/pwned";
    // Quotes, command substitution, backticks and a semicolon all go into the text; if any shell
    // had read it, the marker file would exist.
    std::string text = "say \"hi\" $(touch " + marker + ") `touch " + marker + "` ; touch " + marker;
    NixMessageBox::ShowMessage(text.c_str(), "Head \"line\"");
    // Each argument arrives intact, one per line: first "0", then the title, then the text.
    EXPECT_EQ(Args(), "0\nHead \"line\"\n" + text + "\n");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(MessageBoxHelper, MissingHelperAnswersNo) {
    CaptureTrace capture;
    // Pointing at a helper that does not exist makes every call answer no and trace why.
    NixMessageBox::SetHandlerPath((m_dir + "/absent").c_str());
    EXPECT_FALSE(NixMessageBox::AskYesNo("q", "MessageBox"));
    EXPECT_EQ(NixMessageBox::AskYesNoWithCancel("q", "MessageBox"), 0);
    NixMessageBox::ShowMessage("nothing shows", "MessageBox");
    EXPECT_TRUE(capture.Contains("answering no"));
}

TEST_F(MessageBoxHelper, AHelperThatCannotShowItsBoxIsNoAnswer) {
    CaptureTrace capture;
    // The helper's special exit status for a box it could not show is treated as no, not as an
    // answer.
    ExitWith(NixMessageBox::kCannotShowStatus);
    EXPECT_FALSE(NixMessageBox::AskYesNo("q", "MessageBox"));
    EXPECT_EQ(NixMessageBox::AskYesNoWithCancel("q", "MessageBox"), 0);
    EXPECT_TRUE(capture.Contains("Trace -> NixMessageBox: helper " + m_helper +
                                 " could not show the box (no display?); answering no\n"));
}

TEST_F(MessageBoxHelper, ErrorShowsBoxEvenWithOutputDisabled) {
    ExitWith(1);
    CaptureTrace capture;
    Debug::SetShowGuiOnError(true);
    Debug::DisableOutput();
    // The box is still shown even though the trace line is suppressed.
    Debug::Error("boxed %d", 3);
    Debug::EnableOutput();
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(Args(), "0\nMessageBox\nboxed 3\n");
}

// The asking window's number is for the next box of the thread that gave
// it: a later box, or one of another thread (a processor's error), has
// none, whatever the program inherited.
TEST_F(MessageBoxHelper, TheWindowNumberGoesOnlyToTheNextBoxOfItsThread) {
    ExitWith(1);
    // An inherited value must not reach the helper; only the number set by SetDocumentWindowNumber
    // may.
    setenv("ZEL_MESSAGEBOX_WINDOW", "777", 1);
    NixMessageBox::SetDocumentWindowNumber(4242);
    EXPECT_TRUE(NixMessageBox::AskYesNo("q", "MessageBox"));
    EXPECT_EQ(Window(), "ZEL_MESSAGEBOX_WINDOW=4242\n");
    NixMessageBox::ShowMessage("core error", "MessageBox");
    // The second box on the same thread gets an empty entry: the number was used up by the first
    // box.
    EXPECT_EQ(Window(), "ZEL_MESSAGEBOX_WINDOW=\n");

    NixMessageBox::SetDocumentWindowNumber(4242);
    std::thread([] { NixMessageBox::ShowMessage("processor error", "MessageBox"); }).join();
    EXPECT_EQ(Window(), "ZEL_MESSAGEBOX_WINDOW=\n");
    // The other thread's box did not use the number, so this thread's next box still gets it.
    EXPECT_EQ(NixMessageBox::AskYesNoWithCancel("q", "MessageBox"), 1);
    EXPECT_EQ(Window(), "ZEL_MESSAGEBOX_WINDOW=4242\n");

    // Setting -1 leaves the next box with no window number.
    NixMessageBox::SetDocumentWindowNumber(-1);
    NixMessageBox::ShowMessage("no window", "MessageBox");
    EXPECT_EQ(Window(), "ZEL_MESSAGEBOX_WINDOW=\n");
    unsetenv("ZEL_MESSAGEBOX_WINDOW");
}

TEST(MessageBoxDefault, DefaultPathIsBesideTheProgram) {
    NixMessageBox::SetHandlerPath("");
    std::string path = NixMessageBox::GetHandlerPath();
    // 11 is the length of "/MessageBox".
    EXPECT_EQ(path.substr(path.size() - 11), "/MessageBox");
}

}  // namespace
