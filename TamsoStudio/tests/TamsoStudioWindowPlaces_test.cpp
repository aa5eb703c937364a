// Where the built editor's windows land under a window manager, as a new
// user first meets them: the palette at the top left of the work area, and
// a new document beside it, not over it (the palette must stay in reach to
// drag processors from).
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>

#include <wx/display.h>

#include "BuiltEditor.h"
#include "GuiTestSupport.h"

namespace {

class WindowPlaces : public TamsoTest::BuiltEditorTest {
protected:
    WindowPlaces() : BuiltEditorTest("tamso-places", "tamso-places-home") {}
};

TEST_F(WindowPlaces, ThePaletteOpensTopLeftAndANewDocumentBesideIt) {
    Start({});
    const wxRect area = wxDisplay(0u).GetClientArea();
    wxRect palette;
    ASSERT_TRUE(ZelTest::Eventually([&] { return !(palette = TamsoTest::WindowGeometry("^TamsoStudio$")).IsEmpty(); },
                                    5000));
    // Within the window manager's frame of the corner.
    EXPECT_LE(palette.x - area.x, 10) << palette.x << ", " << palette.y;
    EXPECT_LE(palette.y - area.y, 60) << palette.x << ", " << palette.y;

    Xdotool({"mousemove", std::to_string(palette.x + palette.width / 2),
             std::to_string(palette.y + palette.height - 40), "click", "1", "sleep", "0.2", "key", "ctrl+n"},
            800);
    wxRect document;
    ASSERT_TRUE(ZelTest::Eventually(
        [&] { return !(document = TamsoTest::WindowGeometry("^unnamed1$")).IsEmpty(); }, 5000));
    TamsoTest::Screenshot("TamsoStudioWindowPlaces_new.png");
    EXPECT_FALSE(document.Intersects(palette)) << "the document (" << document.x << ", " << document.y << ", "
                                               << document.width << " x " << document.height
                                               << ") covers the palette (" << palette.x << ", " << palette.y
                                               << ", " << palette.width << " x " << palette.height << ")";

    Xdotool({"key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0) << Log();
}

}  // namespace
