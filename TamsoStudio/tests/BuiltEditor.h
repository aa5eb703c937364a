// The built editor as a test drives it: started with pipeline files under a
// configuration home of its own, its standard output and error in a log
// the test reads, input through xdotool, and killed when a test ends
// without quitting it. Window tests of the whole program derive from it
// (ZEL_TAMSOSTUDIO_PATH names the program).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Eventually.h"
#include "GuiTestSupport.h"
#include "ManagedWindows.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "System.h"
#include "TamsoImmediateCanvas.h"
#include "TemporaryHome.h"

namespace TamsoTest {

using ZelTest::kXPoll;

// One box of a pipeline file a test writes: a processor by description,
// its box's top left corner, or its centre when centred.
struct BoxAt {
    const char* description;
    wxPoint at;
    bool centred = false;
};

// Writes a pipeline file of the boxes, each link from box i's first output
// to box j's first input.
inline void WritePipelineFile(const std::string& path, const std::vector<BoxAt>& boxes,
                              const std::vector<std::pair<int, int>>& links = {}) {
    TamsoImmediateCanvas canvas;  // lays the boxes out; outlives them
    Zel::Pipeline* pipeline = Zel::MainSystem()->NewPipeline();
    std::vector<Zel::Processor*> made;
    for (const BoxAt& box : boxes) {
        Zel::Processor* processor = Zel::NewProcessorFromDescription(box.description);
        ASSERT_NE(processor, nullptr) << box.description;
        Zel::VisualRepresentationOfProcessor& shown = processor->VisualRepresentation();
        shown.SetImmediateCanvas(&canvas);
        shown.CalculateDrawing(nullptr);
        const int dx = box.centred ? shown.ContainerRectangle().Width() / 2 : 0;
        const int dy = box.centred ? shown.ContainerRectangle().Height() / 2 : 0;
        shown.MoveTo(box.at.x - dx, box.at.y - dy);
        ASSERT_NE(pipeline->AddProcessor(processor, true), nullptr);
        made.push_back(processor);
    }
    for (const auto& [from, to] : links)
        EXPECT_NE(pipeline->AddLink(made[from]->OutputPortNumber(0), made[to]->InputPortNumber(0), true), nullptr);
    EXPECT_TRUE(Zel::WritePipelineToFile(path.c_str(), pipeline));
    Zel::MainSystem()->DeletePipeline(pipeline);
}

// A calibration picture through a counter into a display, their boxes
// centred at the points given: complete, and it runs until stopped.
inline void WriteCalibrationChain(const std::string& path, wxPoint producer, wxPoint counter, wxPoint display) {
    WritePipelineFile(path,
                      {{"SeedProcessors CalibrateImage", producer, true},
                       {"SeedProcessors PassThruCounter", counter, true},
                       {"SeedProcessors TerminalDisplay", display, true}},
                      {{0, 1}, {1, 2}});
}

class BuiltEditorTest : public ::testing::Test {
protected:
    // folderName and homeName: the scratch folder (pipeline files, the log)
    // and the home the editor keeps its preferences in.
    BuiltEditorTest(const char* folderName, const char* homeName)
        : folder(folderName), home(homeName), program(ZEL_TAMSOSTUDIO_PATH) {}

    void SetUp() override { setenv("XDG_CONFIG_HOME", (home.Path() + "/xdg").c_str(), 1); }
    void TearDown() override {
        EndEditor();
        unsetenv("XDG_CONFIG_HOME");
    }
    // Kills the editor if it still runs, and any helper's box it left open
    // (which would keep the editor waiting, or be found by the next start).
    void EndEditor() {
        for (const char* helper : {"MessageBox", "Formwell"})
            for (int i = 0; i < 5; ++i) {
                const std::vector<long> owner = ZelTest::PropertyNumbers(HelperWindow(helper), "_NET_WM_PID");
                if (owner.empty() || owner[0] <= 0) break;
                kill(static_cast<pid_t>(owner[0]), SIGKILL);
                Pump(200);
            }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // Starts the editor with the files and waits until it has launched.
    void Start(const std::vector<std::string>& files) {
        std::vector<std::string> words = {program};
        words.insert(words.end(), files.begin(), files.end());
        log = folder.File("log.txt");
        mark = ZelTest::ReadFile(log).size();
        pid = SpawnLogging(words, log, home.Path());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("didFinishLaunching"); }, 10000)) << Log();
        Pump(500);
    }
    std::string Log() const { return ZelTest::ReadFile(log); }
    // The topmost window of a helper program by its class ("MessageBox",
    // "Formwell"); 0 when it shows none.
    static unsigned long HelperWindow(const char* helper) { return ZelTest::ManagedWindowOfClass(helper); }
    // The helper's window once it shows and is drawn; 0 when it does not.
    static unsigned long HelperShown(const char* helper) {
        unsigned long window = 0;
        ZelTest::Eventually(
            [&] { return (window = HelperWindow(helper)) != 0 && ZelTest::ShownNormally(window); }, 15000, kXPoll);
        Pump(300);
        return window;
    }
    // The texts a MessageBox helper was given (its arguments after the mode,
    // joined by "|"); "" when the process is gone.
    static std::string HelperTexts(const std::string& helperPid) {
        const std::string line = ZelTest::ReadFile("/proc/" + helperPid + "/cmdline");
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = line.find('\0', at);
            words.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        std::string texts;
        for (std::size_t i = 2; i < words.size(); ++i) texts += (i > 2 ? "|" : "") + words[i];
        return texts;
    }
    // Until the helper's window is gone (answered) and the helper has ended:
    // the editor takes input again only once it has reaped the helper, which
    // a slow build (a sanitizer's) may do seconds after the window went.
    // True when both happened.
    bool HelperGone(const char* helper) const {
        return ZelTest::Eventually([&] { return HelperWindow(helper) == 0 && !HasChildNamed(helper); }, 15000, kXPoll);
    }
    // Whether the editor has a child process of that name (its helpers are
    // its own children).
    bool HasChildNamed(const std::string& name) const {
        bool found = false;
        if (DIR* folder = opendir("/proc")) {
            while (const dirent* entry = readdir(folder)) {
                // /proc/<pid>/stat: "pid (name) state ppid ..."; a name may hold ") ".
                const std::string stat = ZelTest::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
                const std::size_t close = stat.rfind(") ");
                if (close == std::string::npos || stat.find(" (" + name + ")") == std::string::npos) continue;
                long parent = 0;
                if (std::sscanf(stat.c_str() + close + 2, "%*c %ld", &parent) == 1 && parent == pid) found = true;
            }
            closedir(folder);
        }
        return found;
    }
    // Whether this run of the editor logged text, from the log offset given
    // (by default from its start).
    bool Logged(const std::string& text, std::size_t from = std::string::npos) const {
        return Log().find(text, from == std::string::npos ? mark : from) != std::string::npos;
    }
    bool Alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // The editor's exit status once it ends (within ms), else -1.
    int Finish(long ms = 10000) {
        int status = -1;
        if (!ZelTest::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // xdotool with the words, then settle ms of events.
    void Xdotool(const std::vector<std::string>& words, long settle = 300) {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        ASSERT_EQ(RunCommand(command), 0) << words.front();
        Pump(settle);
    }
    // A click of the button at x, y, then settle.
    void Click(int x, int y, const char* button = "1") {
        Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", button}, 500);
    }
    // Whether window gets the keyboard within ms.
    static bool HasKeyboard(unsigned long window, long ms = 3000) {
        return ZelTest::Eventually([&] { return ZelTest::ActiveWindow() == window; }, ms, kXPoll);
    }
    // Runs the document whose window holds the point (a click on its empty
    // canvas, then Ctrl+R): again until the run starts, since the first
    // click after windows moved may only focus. The log offset before it.
    std::size_t RunDocumentAt(const wxPoint& empty) {
        const std::size_t before = Log().size();
        for (int attempt = 0; attempt < 3 && !Logged("Pipeline started", before); ++attempt) {
            Xdotool({"mousemove", std::to_string(empty.x), std::to_string(empty.y), "click", "1"}, 200);
            Xdotool({"key", "ctrl+r"});
            ZelTest::Eventually([&] { return Logged("Pipeline started", before); }, 3000);
        }
        EXPECT_TRUE(Logged("Pipeline started", before)) << Log();
        return before;
    }
    // The visible window whose name matches, moved and sized: again until
    // it has its size (a window still settling after it mapped may size
    // itself once more). Where it now is.
    wxRect Place(const std::string& name, const wxRect& to) {
        wxRect now;
        for (int attempt = 0; attempt < 5; ++attempt) {
            Xdotool({"search", "--sync", "--onlyvisible", "--name", name, "windowmove", "--sync",
                     std::to_string(to.x), std::to_string(to.y), "windowsize", "--sync", std::to_string(to.width),
                     std::to_string(to.height)},
                    500);
            now = WindowGeometry(name);
            if (std::abs(now.width - to.width) <= 2 && std::abs(now.height - to.height) <= 2) return now;
        }
        ADD_FAILURE() << name << " stays " << now.width << " x " << now.height;
        return now;
    }

    // A file of the home, and its path as a test types it into the
    // toolkit's file chooser. The chooser lists its folder (for a new
    // document the working folder, where the editor is started: the home)
    // and each folder of a path as it is typed, and of entries that come
    // and go while it lists (as in /tmp or the test folder while other
    // tests run) it loses what it made: leaks of the toolkit's that the
    // leak check would report. The home is the test's own and keeps still.
    std::string InHome(const std::string& name) const { return home.Path() + "/" + name; }
    static std::string TypedInHome(const std::string& name) { return "~/" + name; }

    ZelTest::TemporaryFolder folder;
    ZelTest::TemporaryHome home;
    std::string program, log;
    std::size_t mark = 0;  // where this run's lines begin in the log
    pid_t pid = -1;
};

}  // namespace TamsoTest
