// What the window manager says of the windows on the test's X display (its
// EWMH and ICCCM properties), read with Xlib over a connection of each
// call's own: which windows are stacked over which, which has the focus,
// where a window and its frame are, what it may be done with.
//
// Window ids are X ids. Without X (or for a window that is gone) the
// answers are empty: 0, an empty list, an empty rectangle.
//
// Threads: any thread; no state is kept between calls.
#pragma once

#include <string>
#include <vector>

namespace ZelTest {

// Between two questions to the X server while a test waits on it (ms).
constexpr long kXPoll = 50;

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
    bool Contains(const ScreenRect& other) const {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
};

unsigned long RootWindowId();
// The managed top-level window titled title (_NET_WM_NAME, else WM_NAME),
// the topmost when several are; 0 when there is none.
unsigned long ManagedWindowNamed(const std::string& title);
// The managed window whose WM_CLASS instance or class name is name, as
// above (GTK names a program "MessageBox" by instance, "Messagebox" by class).
unsigned long ManagedWindowOfClass(const std::string& name);
// Managed windows from the bottom up (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> StackingOrder();
// Whether upper is stacked above lower (both managed).
bool StackedAbove(unsigned long upper, unsigned long lower);
// The window with the focus by the window manager (_NET_ACTIVE_WINDOW).
unsigned long ActiveWindow();
// A property of 32-bit items of a window (0: the root): CARDINAL, WINDOW,
// WM_STATE and the like as numbers, ATOM lists as their names.
std::vector<long> PropertyNumbers(unsigned long window, const std::string& property);
std::vector<std::string> PropertyAtomNames(unsigned long window, const std::string& property);
// The current desktop's work area (_NET_WORKAREA).
ScreenRect WorkArea();
// A window's inside on the root; with its frame (_NET_FRAME_EXTENTS).
ScreenRect WindowRect(unsigned long window);
ScreenRect FrameRect(unsigned long window);
// Mapped and not minimised: its WM_STATE is NormalState and it is viewable.
bool ShownNormally(unsigned long window);
// Sets a property of a window, as any client may (a window that claims
// what it is not): 32-bit numbers or 8-bit text, of the type named.
bool SetPropertyNumbers(unsigned long window, const std::string& property, const std::string& type,
                        const std::vector<long>& numbers);
bool SetPropertyText(unsigned long window, const std::string& property, const std::string& type,
                     const std::string& text);

}  // namespace ZelTest
