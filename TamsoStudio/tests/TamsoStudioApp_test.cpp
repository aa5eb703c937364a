// The built editor in a staged application tree under the X display: two
// test plug-ins, a broken one, stray entries and a recording stub as the
// MessageBox helper. Driven by xdotool, checked by its log and screenshots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <wx/image.h>

#include "Eventually.h"
#include "Executable.h"
#include "GuiTestSupport.h"
#include "TamsoSDKExport.h"
#include "TemporaryHome.h"

namespace {

void CopyExecutable(const std::string& from, const std::string& to) {
    const std::string bytes = ZelTest::ReadFile(from);
    ASSERT_FALSE(bytes.empty()) << from;
    ZelTest::WriteFile(to, bytes);
    chmod(to.c_str(), 0755);
}

std::string Folder(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

// Pixels of one colour inside a rectangle of a screenshot.
int CountColour(const wxImage& image, const wxRect& area, unsigned char r, unsigned char g, unsigned char b) {
    int count = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) ++count;
    return count;
}

class StagedEditor : public ::testing::Test {
protected:
    StagedEditor() : folder("tamso-app"), home("tamso-app-home") {}

    void SetUp() override {
        app = folder.Path() + "/TamsoStudio.app";
        const std::string contents = app + "/Contents";
        TamsoMakeFolders(contents + "/MacOS");
        TamsoMakeFolders(contents + "/PlugIns");
        CopyExecutable(ZEL_TAMSOSTUDIO_PATH, contents + "/MacOS/TamsoStudio");
        // The built core, through the relative path the program looks in.
        ASSERT_EQ(symlink((Folder(Folder(ZEL_TAMSOSTUDIO_PATH)) + "/Frameworks").c_str(),
                          (contents + "/Frameworks").c_str()),
                  0);
        messages = folder.File("messages.txt");
        ZelTest::WriteFile(contents + "/MacOS/MessageBox",
                           "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> '" + messages + "'\nexit 1\n");
        chmod((contents + "/MacOS/MessageBox").c_str(), 0755);

        const std::string built = std::string(Executable::SelfPath()) + "../";
        for (const char* name : {"TamsoSample", "RosterGood"}) {
            const std::string folder = std::string(name) == "RosterGood" ? "testplugins/" : "tamsoplugins/";
            TamsoMakeFolders(contents + "/PlugIns/" + name + ".bundle/Contents/MacOS");
            CopyExecutable(built + folder + name + ".bundle/Contents/MacOS/" + name,
                           contents + "/PlugIns/" + name + ".bundle/Contents/MacOS/" + name);
        }
        TamsoMakeFolders(contents + "/PlugIns/Broken.bundle/Contents/MacOS");
        ZelTest::WriteFile(contents + "/PlugIns/Broken.bundle/Contents/MacOS/Broken", "no shared object");
        TamsoMakeFolders(contents + "/PlugIns/Empty.bundle/Contents/MacOS");
        ZelTest::WriteFile(contents + "/PlugIns/ReadMe", "stray");
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void Start(const std::vector<std::string>& files) {
        std::vector<std::string> words = {app + "/Contents/MacOS/TamsoStudio"};
        words.insert(words.end(), files.begin(), files.end());
        log = folder.File("log.txt");
        pid = TamsoTest::SpawnLogging(words, log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("didFinishLaunching") != std::string::npos; }))
            << Log();
    }

    std::string Log() const { return ZelTest::ReadFile(log); }

    // Waits for the program to end; its exit status.
    int Finish() {
        int status = -1;
        if (!ZelTest::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A screenshot, also kept beside the test programs to look at.
    static wxImage Screenshot(const std::string& name) { return TamsoTest::Screenshot(name); }

    void Xdotool(const std::vector<std::string>& words) {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        ASSERT_EQ(TamsoTest::RunCommand(command), 0);
        TamsoTest::Pump(300);  // let the editor redraw
    }

    ZelTest::TemporaryFolder folder;
    ZelTest::TemporaryHome home;
    std::string app, messages, log;
    pid_t pid = -1;
};

}  // namespace

TEST_F(StagedEditor, OpensItsPlugInsShowsAPipelineZoomsExportsAndQuits) {
    Start({ZEL_GOLDEN_PIPELINE});
    const std::string started = Log();
    EXPECT_NE(started.find("Main Bundle Path is -> " + app), std::string::npos) << started;
    // The seed first, then the bundles by name; the broken one skipped.
    EXPECT_NE(started.find("Library pop-up: SeedProcessors|RosterGood|TamsoSample\n"), std::string::npos) << started;
    EXPECT_NE(started.find("Broken) fail to load Library"), std::string::npos) << started;
    TamsoTest::Pump(500);

    // The document window stands beside the palette (at 0, 0, about 280
    // wide) and shows the file's three boxes with their caption strips.
    const wxRect document(300, 0, 800, 640);
    const wxImage shown = Screenshot("TamsoStudioApp_pipeline.png");
    const int captions = CountColour(shown, document, 13, 180, 255);
    EXPECT_GT(captions, 3 * 50);
    EXPECT_GT(CountColour(shown, document, 255, 144, 0), 10);  // linked input ports

    // Ctrl and the wheel zoom in around the middle: the strips grow.
    Xdotool({"mousemove", "700", "300", "keydown", "ctrl", "click", "5", "click", "5", "click", "5", "keyup", "ctrl"});
    const wxImage zoomed = Screenshot("TamsoStudioApp_zoomed.png");
    EXPECT_GT(CountColour(zoomed, document, 13, 180, 255), captions * 3 / 2);

    // Tools > Export SDK from the palette's menu, by keyboard.
    Xdotool({"search", "--onlyvisible", "--name", "^TamsoStudio$", "windowfocus", "--sync", "key", "F10", "Right", "Down", "Down",
             "Return"});
    ASSERT_TRUE(ZelTest::Eventually([&] { return !ZelTest::ReadFile(messages).empty(); }, 5000)) << Log();
    EXPECT_EQ(ZelTest::ReadFile(messages),
              "0|libZelCore.framework symbolic link created in $HOME/Library/Frameworks|Export Zel SDK done\n");
    char target[PATH_MAX] = {};
    const ssize_t n = readlink((home.Path() + "/Library/Frameworks/libZelCore.framework").c_str(), target,
                               sizeof target - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(target, std::size_t(n)), app + "/Contents/Frameworks/libZelCore.framework");

    Xdotool({"mousemove", "100", "300", "key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0);
    const std::string all = Log();
    // Documents close before the system goes; wx never complained.
    EXPECT_LT(all.find("willTerminate"), all.find("Zel::System destructed"));
    EXPECT_EQ(all.find("wx assertion"), std::string::npos) << all;
    EXPECT_EQ(all.find("ErrorReport"), std::string::npos) << all;
}

TEST_F(StagedEditor, StartsWithOnlyTheSeedLibraryWithoutPlugIns) {
    ZelTest::RemoveTree(app + "/Contents/PlugIns");
    Start({});
    EXPECT_NE(Log().find("Library pop-up: SeedProcessors\n"), std::string::npos) << Log();
    Xdotool({"mousemove", "100", "300", "key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}

TEST_F(StagedEditor, BuildsFromThePaletteAndKeepsPreferencesOverARestart) {
    setenv("XDG_CONFIG_HOME", (home.Path() + "/xdg").c_str(), 1);
    Start({});
    EXPECT_NE(Log().find("User defaults applied: 100 1000 2\n"), std::string::npos) << Log();
    // A new document beside the palette (the palette's boxes take the
    // focus first: without a window manager a key sent to the frame lands
    // on the pop-up).
    Xdotool({"mousemove", "200", "400", "click", "1", "sleep", "0.2", "key", "ctrl+n"});
    TamsoTest::Pump(700);

    // The first caption strip of the palette (left of x = 280) is the grip.
    const wxImage before = Screenshot("TamsoStudioApp_new.png");
    wxPoint grip(-1, -1);
    for (int y = 0; y < 640 && grip.y < 0; ++y)
        for (int x = 0; x < 280; ++x)
            if (before.GetRed(x, y) == 13 && before.GetGreen(x, y) == 180 && before.GetBlue(x, y) == 255) {
                grip = wxPoint(x + 20, y + 3);
                break;
            }
    ASSERT_GE(grip.y, 0) << "no box in the palette";
    const wxRect document(300, 0, 800, 640);
    EXPECT_EQ(CountColour(before, document, 13, 180, 255), 0);
    Xdotool(TamsoTest::DragWords(grip.x, grip.y, 650, 300));
    ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("ended: copied") != std::string::npos; }, 5000)) << Log();
    // The box appears at the drop point once the editor has repainted.
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            return CountColour(Screenshot("TamsoStudioApp_dropped.png"), wxRect(550, 250, 200, 100), 13, 180, 255) > 50;
        },
        5000))
        << "no box at the drop point";

    // Tools > Preferences... (Ctrl+,): CPU to 0, link size to the top, time-out to
    // the bottom, Apply.
    Xdotool({"mousemove", "200", "400", "click", "1", "sleep", "0.2", "key", "ctrl+comma"});
    ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("PreferencePanel.nib is loaded") != std::string::npos; },
                                     5000))
        << Log();
    TamsoTest::Pump(500);
    // The panel stands at the top left: its sliders take a click (focus),
    // then Home or End; then Apply.
    Xdotool({"mousemove", "260", "26", "click", "1", "key", "Home", "mousemove", "260", "66", "click", "1", "key", "End",
             "mousemove", "260", "106", "click", "1", "key", "Home", "mousemove", "405", "150", "click", "1"});
    ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("0 1 15\n") != std::string::npos; }, 5000)) << Log();
    Screenshot("TamsoStudioApp_preferences.png");
    const std::string stored = ZelTest::ReadFile(home.Path() + "/xdg/TamsoStudio/TamsoStudio.conf");
    EXPECT_NE(stored.find("CpuUsedAggressiveness=100"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LinkSizeLimit=15"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LinkIoTimeOut=1"), std::string::npos) << stored;

    // Apply flushed the file: even a killed editor keeps the values, and the
    // next start hands them to the core at once.
    kill(pid, SIGKILL);
    Finish();
    const std::size_t firstRun = Log().size();
    Start({});
    ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("didFinishLaunching", firstRun) != std::string::npos; }))
        << Log();
    EXPECT_NE(Log().find("User defaults applied: 100 1 15\n", firstRun), std::string::npos) << Log();
    TamsoTest::Pump(300);
    Xdotool({"mousemove", "100", "300", "key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(StagedEditor, AnIncompleteRunShowsTheBoxThroughTheHelper) {
    // The file's sink has an unlinked input.
    Start({ZEL_GOLDEN_PIPELINE});
    TamsoTest::Pump(500);
    Xdotool({"mousemove", "1000", "520", "click", "1"});
    Xdotool({"key", "ctrl+r"});
    ASSERT_TRUE(ZelTest::Eventually([&] { return !ZelTest::ReadFile(messages).empty(); }, 5000)) << Log();
    EXPECT_EQ(ZelTest::ReadFile(messages),
              "0|because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and output "
              "ports of all Processors in the Pipeline is connected.|This pipeline fail to start running !!\n");
    Screenshot("TamsoStudioApp_refused.png");
    EXPECT_EQ(Log().find("TestSource(") , std::string::npos) << "nothing started";
    Xdotool({"mousemove", "100", "300", "key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}
