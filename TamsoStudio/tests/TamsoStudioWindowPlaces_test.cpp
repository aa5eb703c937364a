// Where the built editor's windows land under a window manager, as a new
// user first meets them: the palette at the top left of the work area, and
// a new document beside it, not over it (the palette must stay in reach to
// drag processors from). A file named on the command line (as desktop
// launchers open files) gets the window File > Open gives it. The
// inspector's place is kept at Quit, and a configuration that cannot be
// written never holds the Quit.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
            auto value = [&](const char* key) {
                const std::size_t at = kept.find(std::string("\n") + key + "=");
                return at == std::string::npos ? -1 : std::atoi(kept.c_str() + at + std::strlen(key) + 2);
            };
            // Where the window manager put it, within its frame.
            EXPECT_NEAR(value("x"), moved.x, 40) << kept;
            EXPECT_NEAR(value("y"), moved.y, 40) << kept;
            EXPECT_NEAR(value("w"), moved.width, 40) << kept;
            EXPECT_NEAR(value("h"), moved.height, 40) << kept;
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

}  // namespace
