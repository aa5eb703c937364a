// zel-test-windows
// The built editor's Save As under a window manager, as a user meets it
// with a second document running beside the one saved: the file chooser
// stands over the document it saves and keeps the keyboard over clicks on
// the editor's other windows, and however it ends (a new name, a Cancel, a
// folder nobody may write to and its error box) that document has the
// keyboard again, so Ctrl+R typed next runs it.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltEditor.h"
#include "ManagedWindows.h"

namespace {

using TamsoTest::kXPoll;
using TamsoTest::Text;
using ZelTest::ScreenRect;

class SaveAs : public TamsoTest::BuiltEditorTest {
protected:
    SaveAs() : BuiltEditorTest("tamso-saveas", "tamso-saveas-home") {}

    // What a failure says of the window with the keyboard.
    static std::string ActiveName() {
        const unsigned long active = ZelTest::ActiveWindow();
        if (active == 0) return "no window";
        const std::string name = TamsoTest::CommandOutput({"xdotool", "getwindowname", std::to_string(active)});
        return "\"" + name.substr(0, name.find('\n')) + "\"";
    }
    // The chooser once it shows and is drawn; 0 when it does not.
    static unsigned long ChooserShown() {
        unsigned long window = 0;
        ZelTest::Eventually(
            [&] {
                window = ZelTest::ManagedWindowNamed(kChooser);
                return window != 0 && ZelTest::ShownNormally(window);
            },
            10000, kXPoll);
        TamsoTest::Pump(500);
        return window;
    }

    static constexpr const char* kChooser = "Save Pipeline As";
    // The palette stands left; the running document above, the saved one
    // below, large enough for the chooser to stand over it.
    const wxRect kRunning = wxRect(300, 0, 960, 380), kSaved = wxRect(300, 430, 960, 560);
};

TEST_F(SaveAs, WhateverTheChooserEndsInItsDocumentHasTheKeyboardAndCtrlRRunsIt) {
    struct Case {
        const char* name;
        // Typed into the chooser: a path to take, or none and Escape.
        bool named;
        bool writable;  // the path's folder may be written to
        // The palette and the running document are clicked first.
        bool clicksElsewhere;
    };
    const Case cases[] = {
        {"a new name", true, true, false},
        {"Cancel after clicks elsewhere", false, true, true},
        // Not even root may make a file there.
        {"a folder nobody may write to", true, false, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        const std::string running = folder.File("running.xml"), saved = folder.File("saved.xml");
        TamsoTest::WriteCalibrationChain(running, {120, 70}, {330, 120}, {540, 190});
        TamsoTest::WriteCalibrationChain(saved, {120, 70}, {330, 120}, {540, 190});
        const std::string original = ZelTest::ReadFile(saved);
        const std::string name = "renamed" + Text(run) + ".xml";
        const std::string typed = c.writable ? TypedInHome(name) : "/sys/" + name;
        const std::string target = c.writable ? InHome(name) : typed;

        Start({running, saved});
        Place("running\\.xml", kRunning);
        Place("saved\\.xml", kSaved);
        const unsigned long document = ZelTest::ManagedWindowNamed("saved.xml");
        ASSERT_NE(document, 0u);
        // The other document runs all along.
        RunDocumentAt(wxPoint(kRunning.GetRight() - 60, kRunning.GetBottom() - 60));

        // File > Save As by its shortcut, from the saved document.
        Click(kSaved.GetRight() - 60, kSaved.GetBottom() - 60);
        ASSERT_TRUE(HasKeyboard(document)) << ActiveName() << " has the keyboard";
        Xdotool({"key", "ctrl+shift+s"});
        const unsigned long chooser = ChooserShown();
        ASSERT_NE(chooser, 0u) << Log();
        TamsoTest::Screenshot(std::string("TamsoStudioSaveAs_chooser") + Text(run) + ".png");
        EXPECT_EQ(ZelTest::PropertyNumbers(chooser, "WM_TRANSIENT_FOR"), std::vector<long>{long(document)})
            << "the chooser is not the saved document's";
        const ScreenRect over = ZelTest::FrameRect(chooser), under = ZelTest::FrameRect(document);
        EXPECT_TRUE(over.CentreX() > under.x && over.CentreX() < under.x + under.width &&
                    over.CentreY() > under.y && over.CentreY() < under.y + under.height)
            << "the chooser at " << over.x << ", " << over.y << " (" << over.width << " x " << over.height
            << ") does not stand over its document at " << under.x << ", " << under.y;
        EXPECT_TRUE(ZelTest::StackedAbove(chooser, document));
        ASSERT_TRUE(HasKeyboard(chooser)) << ActiveName() << " has the keyboard";

        // A click on the palette or on the running document, as on any
        // window a modal chooser waits over, hands the keyboard back to it.
        const std::vector<wxPoint> elsewhere = {wxPoint(140, 300), wxPoint(kRunning.GetRight() - 30, 100)};
        for (const wxPoint& at : c.clicksElsewhere ? elsewhere : std::vector<wxPoint>()) {
            Click(at.x, at.y);
            EXPECT_TRUE(HasKeyboard(chooser)) << ActiveName() << " keeps the keyboard from the chooser after a click at "
                                              << at.x << ", " << at.y;
        }

        const std::size_t before = Log().size();
        if (c.named) {
            // The name field has the keyboard, its name selected.
            Xdotool({"key", "ctrl+a", "type", typed});
            Xdotool({"key", "Return"});
        } else {
            Xdotool({"key", "Escape"});
        }
        ASSERT_TRUE(ZelTest::Eventually([&] { return ZelTest::ManagedWindowNamed(kChooser) == 0; }, 5000, kXPoll));
        if (!c.writable) {
            // The error box stands over the document; Return answers it.
            const unsigned long box = HelperShown("MessageBox");
            ASSERT_NE(box, 0u) << Log();
            TamsoTest::Screenshot("TamsoStudioSaveAs_error.png");
            EXPECT_TRUE(Logged("WritePipeline(" + target + ") FAIL", before)) << Log();
            EXPECT_TRUE(ZelTest::StackedAbove(box, document));
            Xdotool({"key", "Return"});
            ASSERT_TRUE(HelperGone("MessageBox")) << Log();
        }
        // Renamed after what it was saved as.
        if (c.named && c.writable) {
            EXPECT_TRUE(ZelTest::Eventually(
                [&] { return ZelTest::ManagedWindowNamed("renamed" + Text(run) + ".xml") == document; }, 5000, kXPoll))
                << Log();
        }
        EXPECT_TRUE(HasKeyboard(document)) << ActiveName() << " has the keyboard, not the saved document";

        // Ctrl+R, nothing else: the saved document runs.
        Xdotool({"key", "ctrl+r"});
        EXPECT_TRUE(ZelTest::Eventually([&] { return Logged("Pipeline started", before); }, 3000))
            << "Ctrl+R did not reach the document\n"
            << Log();
        EXPECT_EQ(ZelTest::ReadFile(target).empty(), !(c.named && c.writable));
        EXPECT_EQ(ZelTest::ReadFile(saved), original);

        Xdotool({"key", "ctrl+q"});
        EXPECT_EQ(Finish(), 0) << Log();
        EXPECT_FALSE(Logged("wx assertion")) << Log();
    }
}

}  // namespace
