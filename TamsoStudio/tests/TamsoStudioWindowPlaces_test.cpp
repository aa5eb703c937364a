// Where the built editor's windows land under a window manager, as a new
// user first meets them: the palette at the top left of the work area, and
// a new document beside it, not over it (the palette must stay in reach to
// drag processors from). A file named on the command line (as desktop
// launchers open files) gets the window File > Open gives it. The
// inspector's place is kept at Quit and it comes back the size it was, a
// configuration that cannot be written never holds the Quit, and two
// editors on one configuration keep each other's settings.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/display.h>

#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "ScreenReading.h"

namespace {

// Three boxes that need more than a new document's 800 x 600 but fit
// beside the palette.
const std::vector<TamsoTest::BoxAt> kChain = {{"SeedProcessors CalibrateImage", {150, 100}, true},
                                              {"SeedProcessors PassThruCounter", {500, 300}, true},
                                              {"SeedProcessors TerminalDisplay", {850, 560}, true}};

std::string Text(const wxRect& r) {
    return std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
           std::to_string(r.height);
}

class WindowPlaces : public TamsoTest::BuiltEditorTest {
protected:
    WindowPlaces() : BuiltEditorTest("tamso-places", "tamso-places-home") {}

    wxRect Palette() {
        wxRect palette;
        EXPECT_TRUE(ZelTest::Eventually(
            [&] { return !(palette = TamsoTest::WindowGeometry("^TamsoStudio$")).IsEmpty(); }, 5000));
        return palette;
    }
    // The window whose name matches once it has shown and kept its place
    // and size for a while (the window manager and the editor may still
    // move or size it after it maps); empty when it did not show.
    wxRect Settled(const std::string& name) {
        wxRect last;
        int still = 0;
        ZelTest::Eventually(
            [&] {
                const wxRect now = TamsoTest::WindowGeometry(name);
                still = !now.IsEmpty() && now == last ? still + 1 : 0;
                last = now;
                TamsoTest::Pump(150);
                return still >= 4;
            },
            10000);
        return last;
    }
    // File > Open from the palette, the home's file typed into the file
    // chooser.
    void OpenThroughTheMenu(const std::string& name) {
        const wxRect palette = Palette();
        Xdotool({"mousemove", std::to_string(palette.x + palette.width / 2),
                 std::to_string(palette.y + palette.height - 40), "click", "1", "sleep", "0.2", "key", "ctrl+o"},
                300);
        ASSERT_TRUE(ZelTest::Eventually([&] { return !TamsoTest::WindowGeometry("^Open File$").IsEmpty(); }, 5000))
            << "no file chooser";
        Xdotool({"key", "ctrl+l", "sleep", "0.3", "type", TypedInHome(name)}, 300);
        Xdotool({"key", "Return"});
    }
    // The document of path placed, then the inspector of its one box shown
    // from the box's menu; where the document is.
    wxRect ShowTheInspector(const std::string& path) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const wxRect placed = Place("^" + name + "$", wxRect(300, 0, 900, 500));
        const std::vector<wxRect> boxes =
            TamsoTest::CaptionStrips(TamsoTest::Screenshot("TamsoStudioWindowPlaces_inspect.png"), placed);
        EXPECT_EQ(boxes.size(), 1u) << Log();
        if (boxes.empty()) return placed;
        // The box's menu: title, Flip, Info, Remove.
        Click(boxes[0].x + boxes[0].width / 2, boxes[0].y + boxes[0].height / 2, "3");
        Xdotool({"key", "Down", "Down", "Return"});
        EXPECT_FALSE(Settled("^Inspector$").IsEmpty()) << Log();
        return placed;
    }
    void Quit() {
        Xdotool({"key", "ctrl+q"});
        EXPECT_EQ(Finish(), 0) << Log();
        EXPECT_FALSE(Logged("wx assertion")) << Log();
    }
    // A value the configuration file keeps, -1 when it has none.
    int Kept(const std::string& key) const {
        const std::string kept = ZelTest::ReadFile(home.Path() + "/xdg/TamsoStudio/TamsoStudio.conf");
        const std::size_t at = kept.find("\n" + key + "=");
        return at == std::string::npos ? -1 : std::atoi(kept.c_str() + at + key.size() + 2);
    }
};

TEST_F(WindowPlaces, ThePaletteOpensTopLeftAndANewDocumentBesideIt) {
    Start({});
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect palette = Palette();
    ASSERT_FALSE(palette.IsEmpty());
    // Within the window manager's frame of the corner.
    EXPECT_LE(palette.x - area.x, 10) << Text(palette);
    EXPECT_LE(palette.y - area.y, 60) << Text(palette);

    Xdotool({"mousemove", std::to_string(palette.x + palette.width / 2),
             std::to_string(palette.y + palette.height - 40), "click", "1", "sleep", "0.2", "key", "ctrl+n"},
            800);
    wxRect document;
    ASSERT_TRUE(ZelTest::Eventually(
        [&] { return !(document = TamsoTest::WindowGeometry("^unnamed1$")).IsEmpty(); }, 5000));
    TamsoTest::Screenshot("TamsoStudioWindowPlaces_new.png");
    EXPECT_FALSE(document.Intersects(palette)) << "the document (" << Text(document) << ") covers the palette ("
                                               << Text(palette) << ")";
    Quit();
}

TEST_F(WindowPlaces, AFileNamedOnTheCommandLineGetsTheWindowFileOpenGivesIt) {
    struct Case {
        const char* name;
        std::vector<TamsoTest::BoxAt> boxes;
        bool fits;  // the whole pipeline fits beside the palette
    };
    const std::vector<Case> cases = {
        {"chain.xml", kChain, true},
        {"large.xml",
         {{"SeedProcessors CalibrateImage", {100, 80}, true}, {"SeedProcessors TerminalCounter", {2600, 1900}, true}},
         false},
    };
    const wxRect area = wxDisplay(0u).GetClientArea();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = InHome(c.name);
        TamsoTest::WritePipelineFile(path, c.boxes);
        const std::string title = std::string("^") + c.name + "$";

        Start({});
        OpenThroughTheMenu(c.name);
        const wxRect opened = Settled(title);
        ASSERT_FALSE(opened.IsEmpty()) << Log();
        TamsoTest::Screenshot(std::string("TamsoStudioWindowPlaces_open_") + c.name + ".png");
        Quit();

        Start({path});
        const wxRect palette = Palette();
        const wxRect named = Settled(title);
        ASSERT_FALSE(named.IsEmpty()) << Log();
        TamsoTest::Screenshot(std::string("TamsoStudioWindowPlaces_named_") + c.name + ".png");
        EXPECT_NEAR(named.width, opened.width, 4) << "named " << Text(named) << ", opened " << Text(opened);
        EXPECT_NEAR(named.height, opened.height, 4) << "named " << Text(named) << ", opened " << Text(opened);
        if (c.fits) {
            EXPECT_GT(named.width, 800);
            EXPECT_FALSE(named.Intersects(palette)) << "the document (" << Text(named) << ") covers the palette ("
                                                    << Text(palette) << ")";
        } else {
            EXPECT_GE(named.width, area.width - 8) << Text(named);
            EXPECT_GE(named.height, area.height - 80) << Text(named);
        }
        Quit();
    }
}

TEST_F(WindowPlaces, TwoFilesOnTheCommandLineEachGetTheirWholePipeline) {
    const std::string first = folder.File("first.xml"), second = folder.File("second.xml");
    TamsoTest::WritePipelineFile(first, kChain);
    TamsoTest::WritePipelineFile(second, kChain);
    Start({first, second});
    const wxRect palette = Palette();
    const wxRect one = Settled("^first.xml$"), two = Settled("^second.xml$");
    TamsoTest::Screenshot("TamsoStudioWindowPlaces_two.png");
    for (const wxRect& window : {one, two}) {
        ASSERT_FALSE(window.IsEmpty()) << Log();
        EXPECT_GT(window.width, 900) << Text(window);
        EXPECT_GT(window.height, 700) << Text(window);
        EXPECT_FALSE(window.Intersects(palette)) << Text(window) << " covers the palette " << Text(palette);
    }
    EXPECT_EQ(one.GetSize(), two.GetSize()) << Text(one) << " and " << Text(two);
    Quit();
}

// Under every configuration folder a user may have: the inspector shown
// (from a box's menu) and moved, then Ctrl+Q. The editor ends at once; its
// place is kept where the folder can be made, and said to be lost in the
// trace, never in a box the exit would wait on, where it cannot.
TEST_F(WindowPlaces, QuitKeepsTheInspectorsPlaceAndIsNeverHeldByTheConfiguration) {
    const std::string path = folder.File("inspect.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)}});
    const std::string xdg = home.Path() + "/xdg";
    const std::string file = xdg + "/TamsoStudio/TamsoStudio.conf";
    const wxRect moved(640, 560, 320, 260);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool kept;
        std::function<void()> check = [] {};
    };
    const std::vector<Case> cases = {
        {"a configuration folder without the editor's folder", [&] { mkdir(xdg.c_str(), 0755); }, true},
        {"no configuration folder", [] {}, true},
        {"a plain file named TamsoStudio",
         [&] {
             mkdir(xdg.c_str(), 0755);
             ZelTest::WriteFile(xdg + "/TamsoStudio", "not a folder\n");
         },
         false, [&] { EXPECT_EQ(ZelTest::ReadFile(xdg + "/TamsoStudio"), "not a folder\n"); }},
        {"a configuration folder nothing can be made in", [] { setenv("XDG_CONFIG_HOME", "/proc", 1); }, false},
        {"no home",
         [] {
             unsetenv("HOME");
             unsetenv("XDG_CONFIG_HOME");
         },
         false},
        {"an empty home",
         [] {
             setenv("HOME", "", 1);
             setenv("XDG_CONFIG_HOME", "", 1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::RemoveTree(xdg);
        c.prepare();
        Start({path});
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);

        const wxRect placed = ShowTheInspector(path);
        Place("^Inspector$", moved);

        Click(placed.GetRight() - 60, placed.GetBottom() - 60);
        Xdotool({"key", "ctrl+q"}, 0);
        EXPECT_EQ(Finish(5000), 0) << "the editor is still running 5 s after Ctrl+Q\n" << Log();
        if (Alive()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        EXPECT_EQ(Logged("not kept"), !c.kept) << Log();
        if (c.kept) {
            const std::string kept = ZelTest::ReadFile(file);
            ASSERT_NE(kept.find("[Persistent_Options/Window/Inspector]"), std::string::npos) << kept;
            // Where the window manager put it, within its frame.
            EXPECT_NEAR(Kept("x"), moved.x, 40) << kept;
            EXPECT_NEAR(Kept("y"), moved.y, 40) << kept;
            EXPECT_NEAR(Kept("w"), moved.width, 40) << kept;
            EXPECT_NEAR(Kept("h"), moved.height, 40) << kept;
            // And the next start shows it there.
            Start({path});
            const wxRect document = ShowTheInspector(path);
            const wxRect again = Settled("^Inspector$");
            EXPECT_NEAR(again.x, moved.x, 40) << Text(again);
            EXPECT_NEAR(again.y, moved.y, 40) << Text(again);
            Click(document.GetRight() - 60, document.GetBottom() - 60);
            Quit();
        }
        c.check();
        EXPECT_FALSE(Logged("wx assertion")) << Log();
    }
}

// The inspector shown and left alone comes back the size it was, start
// after start (closed before the Quit once), and where it was moved after a
// move: what is kept is what is restored, whatever the window manager's
// frame adds to it.
TEST_F(WindowPlaces, TheInspectorComesBackTheSizeItWas) {
    const std::string path = folder.File("inspect.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)}});
    std::vector<wxRect> shown;
    wxRect moved;
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Start({path});
        const wxRect document = ShowTheInspector(path);
        const wxRect inspector = Settled("^Inspector$");
        ASSERT_FALSE(inspector.IsEmpty()) << Log();
        TamsoTest::Screenshot("TamsoStudioWindowPlaces_inspector" + std::to_string(start) + ".png");
        shown.push_back(inspector);
        if (start == 3) {
            // Closed by its frame's close button, at the right of its title.
            const ZelTest::ScreenRect frame = ZelTest::FrameRect(ZelTest::ManagedWindowNamed("Inspector"));
            Click(frame.x + frame.width - 11, frame.y + 10);
            EXPECT_TRUE(ZelTest::Eventually([] { return TamsoTest::WindowGeometry("^Inspector$").IsEmpty(); }, 5000))
                << "the inspector did not close";
        }
        if (start == 4) {
            // Moved, not sized.
            Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Inspector$", "windowmove", "--sync", "660",
                     "540"},
                    500);
            moved = Settled("^Inspector$");
        }
        Click(document.GetRight() - 60, document.GetBottom() - 60);
        Quit();
    }
    auto size = [](const wxRect& r) { return std::to_string(r.width) + " x " + std::to_string(r.height); };
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(size(shown[i]), size(shown[0])) << "start " << i + 1 << ": " << Text(shown[i]) << ", the first: "
                                                  << Text(shown[0]);
    EXPECT_EQ(size(moved), size(shown[0])) << "moved";
    EXPECT_EQ(shown[4].GetPosition(), moved.GetPosition()) << Text(shown[4]) << ", moved to " << Text(moved);
    // What the file keeps is that inside.
    EXPECT_EQ(Kept("w"), shown[0].width);
    EXPECT_EQ(Kept("h"), shown[0].height);
}

// Two editors on one configuration: the second applies a preference while
// the first shows the inspector, and the first quits last. The preference
// and the inspector's place are both kept.
TEST_F(WindowPlaces, TwoEditorsKeepEachOthersSettings) {
    const std::string path = folder.File("inspect.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)}});
    Start({path});
    const wxRect placed = ShowTheInspector(path);

    // The second editor, its palette over the first's.
    struct Other {
        std::string log;
        pid_t pid = -1;
        ~Other() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        bool Logged(const std::string& text) const {
            return ZelTest::Eventually([&] { return ZelTest::ReadFile(log).find(text) != std::string::npos; }, 10000);
        }
    } other;
    other.log = folder.File("other.txt");
    other.pid = TamsoTest::SpawnLogging({program}, other.log);
    ASSERT_GT(other.pid, 0);
    ASSERT_TRUE(other.Logged("didFinishLaunching")) << ZelTest::ReadFile(other.log);
    TamsoTest::Pump(500);
    // A key to the second editor, through a click on its palette.
    auto toOther = [&](const char* key) {
        const std::string window = TamsoTest::CommandOutput({"xdotool", "search", "--all", "--sync", "--onlyvisible",
                                                             "--limit", "1", "--pid", std::to_string(other.pid),
                                                             "--name", "^TamsoStudio$"});
        ASSERT_NE(std::strtoul(window.c_str(), nullptr, 10), 0ul) << "no palette of the second editor";
        Xdotool({"windowraise", window.substr(0, window.find('\n'))});
        const ZelTest::ScreenRect palette = ZelTest::WindowRect(std::strtoul(window.c_str(), nullptr, 10));
        Click(palette.CentreX(), palette.y + palette.height - 40);
        Xdotool({"key", key}, 500);
    };
    toOther("ctrl+comma");
    ASSERT_TRUE(other.Logged("PreferencePanel.nib is loaded")) << ZelTest::ReadFile(other.log);
    ASSERT_FALSE(Settled("^Preferences$").IsEmpty());
    const ZelTest::ScreenRect preferences = ZelTest::WindowRect(ZelTest::ManagedWindowNamed("Preferences"));
    // The link size to the top (its slider takes a click, then End), Apply.
    Click(preferences.x + 260, preferences.y + 66);
    Xdotool({"key", "End"});
    Click(preferences.x + 405, preferences.y + 150);
    TamsoTest::Screenshot("TamsoStudioWindowPlaces_two_editors.png");
    ASSERT_TRUE(other.Logged("100 1000 15\n")) << ZelTest::ReadFile(other.log);
    EXPECT_EQ(Kept("LinkSizeLimit"), 15);
    toOther("ctrl+q");
    int status = -1;
    EXPECT_TRUE(ZelTest::Eventually([&] { return waitpid(other.pid, &status, WNOHANG) == other.pid; }, 5000))
        << ZelTest::ReadFile(other.log);
    other.pid = -1;

    // The first editor's inspector moved; it quits last.
    const wxRect moved = Place("^Inspector$", wxRect(640, 560, 320, 260));
    Click(placed.GetRight() - 60, placed.GetBottom() - 60);
    Quit();
    EXPECT_EQ(Kept("LinkSizeLimit"), 15) << ZelTest::ReadFile(home.Path() + "/xdg/TamsoStudio/TamsoStudio.conf");
    EXPECT_NEAR(Kept("x"), moved.x, 40);
    EXPECT_NEAR(Kept("y"), moved.y, 40);
    // And the next start has both.
    Start({});
    EXPECT_TRUE(Logged("User defaults applied: 100 1000 15\n")) << Log();
    const wxRect palette = Palette();
    Click(palette.x + palette.width / 2, palette.y + palette.height - 40);
    Quit();
}

}  // namespace
