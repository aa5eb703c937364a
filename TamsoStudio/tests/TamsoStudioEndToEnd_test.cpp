// The editor from its built application tree, under a temporary HOME,
// driven like a user: two processors dragged from the palette and linked,
// the link set through the dialog server Formwell, Run, Stop, save,
// quit; reopened from the command line and saved under a second name, the
// two files are the same bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/image.h>

#include "Eventually.h"
#include "Executable.h"
#include "GuiDriving.h"
#include "GuiTestSupport.h"
#include "TemporaryHome.h"

namespace {

bool IsCaption(const wxImage& image, int x, int y) {
    const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
    return (r == 13 && g == 180 && b == 255) || (r == 174 && g == 240 && b == 115);
}

// The caption strips of the boxes in an area, top to bottom.
std::vector<wxRect> CaptionStrips(const wxImage& image, const wxRect& area) {
    std::vector<wxRect> strips;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    auto count = [&](int y, int& left, int& right) {
        int n = 0;
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x)
            if (IsCaption(image, x, y)) {
                if (n++ == 0) left = x;
                right = x;
            }
        return n;
    };
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y) {
        int left = 0, right = 0;
        if (count(y, left, right) < 20) continue;
        wxRect strip(left, y, right - left + 1, 1);
        // Rows through the caption's glyphs show less of the strip.
        while (y + 1 <= clipped.GetBottom() && count(y + 1, left, right) >= 12) {
            ++y;
            strip.SetLeft(std::min(strip.GetLeft(), left));
            strip.SetRight(std::max(strip.GetRight(), right));
            strip.SetBottom(y);
        }
        strips.push_back(strip);
    }
    return strips;
}

// Pixels neither white nor black nor grey: a shown picture.
int ColouredPixels(const wxImage& image, const wxRect& area) {
    int count = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++count;
        }
    return count;
}

std::string Point(int v) { return std::to_string(v); }

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : folder("tamso-e2e"), home("tamso-e2e-home") {}

    void SetUp() override {
        program = ZEL_TAMSOSTUDIO_PATH;
        app = program.substr(0, program.rfind("/Contents/"));
        setenv("XDG_CONFIG_HOME", (home.Path() + "/xdg").c_str(), 1);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("XDG_CONFIG_HOME");
    }

    void Start(const std::vector<std::string>& files) {
        std::vector<std::string> words = {program};
        words.insert(words.end(), files.begin(), files.end());
        log = folder.File("log.txt");
        mark = ZelTest::ReadFile(log).size();
        pid = TamsoTest::SpawnLogging(words, log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("didFinishLaunching"); }, 10000)) << Log();
        TamsoTest::Pump(500);
    }
    std::string Log() const { return ZelTest::ReadFile(log); }
    bool Logged(const std::string& text) const { return Log().find(text, mark) != std::string::npos; }
    int Finish() {
        int status = -1;
        if (!ZelTest::Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Xdotool(const std::vector<std::string>& words, long settle = 300) {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        ASSERT_EQ(TamsoTest::RunCommand(command), 0);
        TamsoTest::Pump(settle);
    }
    // Focus on the document's empty canvas, then one key (a key in the same
    // call as the focus would repeat).
    void KeyInDocument(const std::string& key) {
        Xdotool({"mousemove", "1000", "520", "click", "1"}, 200);
        Xdotool({"key", key});
    }
    // Through wx's file chooser: the name field takes a whole path.
    void SaveThroughChooser(const std::string& shortcut, const std::string& path) {
        KeyInDocument(shortcut);
        TamsoTest::Pump(1000);
        Xdotool({"key", "ctrl+a"}, 100);
        Xdotool({"type", "--delay", "10", path}, 200);
        Xdotool({"key", "Return"});
        ASSERT_TRUE(ZelTest::Eventually([&] { return !ZelTest::ReadFile(path).empty(); }, 5000)) << path << Log();
    }

    ZelTest::TemporaryFolder folder;
    ZelTest::TemporaryHome home;
    std::string program, app, log;
    std::size_t mark = 0;
    pid_t pid = -1;
};

}  // namespace

TEST_F(EndToEnd, BuildRunSaveReopenAndSaveAgain) {
    Start({});
    // A taller palette shows every seed processor; then a new document.
    Xdotool({"search", "--onlyvisible", "--name", "^TamsoStudio$", "windowsize", "280", "1000"});
    Xdotool({"mousemove", "200", "990", "click", "1"}, 200);
    Xdotool({"key", "ctrl+n"}, 800);

    const wxImage palette = TamsoTest::Screenshot("TamsoStudioEndToEnd_palette.png");
    const std::vector<wxRect> prototypes = CaptionStrips(palette, wxRect(0, 60, 280, 960));
    // CalibrateImage is the first seed processor, TerminalDisplay the 12th.
    ASSERT_GE(prototypes.size(), 12u);
    const wxRect document(300, 90, 780, 480);
    ASSERT_TRUE(CaptionStrips(palette, document).empty());
    for (const auto& [from, to] : {std::pair<wxRect, wxPoint>{prototypes[0], wxPoint(450, 250)},
                                   std::pair<wxRect, wxPoint>{prototypes[11], wxPoint(800, 250)}}) {
        const std::size_t dropsBefore = Log().size();
        Xdotool(TamsoTest::DragWords(from.GetLeft() + 20, from.GetTop() + 2, to.x, to.y));
        ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("ended: copied", dropsBefore) != std::string::npos; },
                                        5000))
            << Log();
    }
    EXPECT_TRUE(Logged("Palette drag of \"SeedProcessors CalibrateImage\" ended: copied")) << Log();
    EXPECT_TRUE(Logged("Palette drag of \"SeedProcessors TerminalDisplay\" ended: copied")) << Log();
    TamsoTest::Pump(500);

    // Output port of the producer (right end of its strip) to the display's
    // input port (left end).
    const wxImage dropped = TamsoTest::Screenshot("TamsoStudioEndToEnd_dropped.png");
    std::vector<wxRect> boxes = CaptionStrips(dropped, document);
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](const wxRect& a, const wxRect& b) { return a.x < b.x; });
    const wxRect producer = boxes[0], display = boxes[1];
    const wxPoint output(producer.GetRight(), producer.GetTop() + 12);
    const wxPoint input(display.GetLeft(), display.GetTop() + 11);
    Xdotool({"mousemove", Point(output.x), Point(output.y), "sleep", "0.2", "mousedown", "1", "sleep", "0.1",
             "mousemove", Point((output.x + input.x) / 2), Point(output.y), "sleep", "0.1", "mousemove",
             Point(input.x), Point(input.y), "sleep", "0.2", "mouseup", "1"});

    // The link's settings through the dialog server: the input port's menu,
    // its first entry, then the link window of Formwell.
    const std::string formwell = app + "/Contents/Resources/Formwell.app/Contents/MacOS/Formwell";
    ASSERT_EQ(access(formwell.c_str(), X_OK), 0) << formwell;
    Xdotool({"mousemove", Point(input.x), Point(input.y), "click", "3"}, 500);
    Xdotool({"key", "Down"}, 100);
    Xdotool({"key", "Return"}, 300);
    ASSERT_TRUE(ZelTest::SendKeysTo("Setting Link ID->1",
                                    {"ctrl+a", "7", "Tab", "ctrl+a", "2", "5", "0", "0", "Return"}))
        << Log();
    TamsoTest::Pump(500);

    // Run: the display shows the calibration picture.
    KeyInDocument("ctrl+r");
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("TerminalDisplay") && Logged("started"); }, 5000)) << Log();
    const wxRect picture(display.GetLeft() + 6, display.GetBottom() + 6, display.GetWidth() - 12, 60);
    EXPECT_TRUE(ZelTest::Eventually(
        [&] { return ColouredPixels(TamsoTest::Screenshot("TamsoStudioEndToEnd_running.png"), picture) > 300; }, 5000))
        << "no picture in the display";
    KeyInDocument("ctrl+period");
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("Pipeline stopped"); }, 5000)) << Log();

    const std::string first = folder.File("first.pipeline.xml");
    SaveThroughChooser("ctrl+s", first);
    Xdotool({"key", "ctrl+q"});
    ASSERT_EQ(Finish(), 0) << Log();

    // Reopened from the command line, saved under a second name.
    Start({first});
    ASSERT_EQ(CaptionStrips(TamsoTest::Screenshot("TamsoStudioEndToEnd_reopened.png"), document).size(), 2u);
    const std::string second = folder.File("second.xml");
    SaveThroughChooser("ctrl+shift+s", second);
    Xdotool({"key", "ctrl+q"});
    ASSERT_EQ(Finish(), 0) << Log();

    const std::string a = ZelTest::ReadFile(first), b = ZelTest::ReadFile(second);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("<Name>CalibrateImage</Name>"), std::string::npos) << a;
    EXPECT_NE(a.find("<Name>TerminalDisplay</Name>"), std::string::npos) << a;
    EXPECT_NE(a.find("<NumberOfLink>1</NumberOfLink>"), std::string::npos) << a;
    // The settings made in Formwell.
    EXPECT_NE(a.find("<MaxSize>7</MaxSize>"), std::string::npos) << a;
    EXPECT_NE(a.find("<TimeOut>2500</TimeOut>"), std::string::npos) << a;
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}
