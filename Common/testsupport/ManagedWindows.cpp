/*
 * Answers questions about windows on the X display by reading the properties the window manager
 * and clients set on them, and lets a test set such properties too. Each public call opens its own
 * Connection, reads what it needs and closes it, so nothing is kept between calls. Connection
 * holds the display and an error handler that ignores errors, and hands out the 32-bit property
 * reader and the title reader used by the searches. TopmostManaged walks the manager's stacking
 * list from the top for the first window a predicate accepts. Without ZEL_TEST_WITH_X11 every call
 * has an empty answer.
 */
#include "ManagedWindows.h"

#ifdef ZEL_TEST_WITH_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>

namespace ZelTest {

#ifdef ZEL_TEST_WITH_X11

namespace {

// A window that went meanwhile is no failure of the caller: X errors are
// ignored while a connection of ours is open (the handler is the process's,
// so it is put back after).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Owns one display connection and the error handler swapped in for its life.
class Connection {
public:
    // A null display (no X server) still installs the handler; callers test the connection through
    // operator bool before using it.
    Connection() : m_display(XOpenDisplay(nullptr)), m_old(XSetErrorHandler(IgnoreError)) {}
    // The display is closed before the old handler is restored, so errors flushed while closing
    // still meet the ignoring handler.
    ~Connection() {
        if (m_display) XCloseDisplay(m_display);
        XSetErrorHandler(m_old);
    }
    // A copy would close the display twice and restore the handler out of order.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* operator->() const { return m_display; }
    operator Display*() const { return m_display; }
    explicit operator bool() const { return m_display != nullptr; }
    // Used wherever a window id of 0 stands for the root.
    Window Root() const { return DefaultRootWindow(m_display); }

    // A property of 32-bit items, any type.
    std::vector<long> Longs(Window window, const char* property) const {
        std::vector<long> values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Window 0 reads the root. Anything other than 32-bit data (a missing property, or text)
        // leaves the result empty.
        if (XGetWindowProperty(m_display, window ? window : Root(), XInternAtom(m_display, property, False), 0, 4096,
                               False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
            values.assign(items, items + count);
        }
        if (data) XFree(data);
        return values;
    }
    // Prefers _NET_WM_NAME as UTF-8 and falls back to WM_NAME through XFetchName only when that
    // gives nothing.
    std::string Title(Window window) const {
        std::string title;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 4096, False,
                               XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        if (!title.empty()) return title;
        char* name = nullptr;
        if (XFetchName(m_display, window, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }

private:
    Display* m_display;
    XErrorHandler m_old;
};

// _NET_CLIENT_LIST_STACKING runs from the bottom up, so walking it backwards gives the topmost
// match. With [a, b, c] where b and c both match, c is returned. The result is 0 with no display,
// no list or no match.
template <typename Matches>
unsigned long TopmostManaged(Matches matches) {
    Connection x;
    if (!x) return 0;
    const std::vector<long> stacked = x.Longs(0, "_NET_CLIENT_LIST_STACKING");
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if (matches(x, static_cast<Window>(*it))) return static_cast<unsigned long>(*it);
    return 0;
}

}  // namespace

unsigned long RootWindowId() {
    Connection x;
    return x ? x.Root() : 0;
}

unsigned long ManagedWindowNamed(const std::string& title) {
    return TopmostManaged([&](const Connection& x, Window w) { return x.Title(w) == title; });
}

unsigned long ManagedWindowOfClass(const std::string& name) {
    return TopmostManaged([&](const Connection& x, Window w) {
        // XGetClassHint returns zero on failure; on success both strings are freed whether they
        // matched or not.
        XClassHint hint{nullptr, nullptr};
        if (!XGetClassHint(x, w, &hint)) return false;
        const bool same =
            (hint.res_name && name == hint.res_name) || (hint.res_class && name == hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return same;
    });
}

std::vector<unsigned long> StackingOrder() {
    Connection x;
    std::vector<unsigned long> order;
    if (!x) return order;
    for (long w : x.Longs(0, "_NET_CLIENT_LIST_STACKING")) order.push_back(static_cast<unsigned long>(w));
    return order;
}

// A later place in the bottom-up order means higher. With order [a, b], StackedAbove(b, a) is
// true. Either window missing from the list gives false.
bool StackedAbove(unsigned long upper, unsigned long lower) {
    const std::vector<unsigned long> order = StackingOrder();
    const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

unsigned long ActiveWindow() {
    const std::vector<long> active = PropertyNumbers(0, "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : static_cast<unsigned long>(active[0]);
}

// The numbers come back as Xlib hands them, one long per 32-bit item.
std::vector<long> PropertyNumbers(unsigned long window, const std::string& property) {
    Connection x;
    return x ? x.Longs(window, property.c_str()) : std::vector<long>();
}

std::vector<std::string> PropertyAtomNames(unsigned long window, const std::string& property) {
    Connection x;
    std::vector<std::string> names;
    if (!x) return names;
    // Each item is taken as an atom and turned into its name; an atom the server cannot name is
    // left out.
    for (long atom : x.Longs(window, property.c_str())) {
        char* name = XGetAtomName(x, static_cast<Atom>(atom));
        if (name) {
            names.push_back(name);
            XFree(name);
        }
    }
    return names;
}

// _NET_WORKAREA holds four numbers (x, y, width, height) per desktop. On desktop 1, at is 4, so
// the list needs at least 8 items and items 4 to 7 are used. If the list is shorter, the rectangle
// stays empty.
ScreenRect WorkArea() {
    const std::vector<long> area = PropertyNumbers(0, "_NET_WORKAREA");
    const std::vector<long> desktop = PropertyNumbers(0, "_NET_CURRENT_DESKTOP");
    const std::size_t at = 4 * static_cast<std::size_t>(desktop.empty() ? 0 : desktop[0]);
    ScreenRect r;
    if (area.size() >= at + 4) r = {static_cast<int>(area[at]), static_cast<int>(area[at + 1]),
                                    static_cast<int>(area[at + 2]), static_cast<int>(area[at + 3])};
    return r;
}

ScreenRect WindowRect(unsigned long window) {
    Connection x;
    ScreenRect r;
    XWindowAttributes a;
    Window child = None;
    int rootX = 0, rootY = 0;
    // Gives the inside's top-left on the root, not relative to its parent frame.
    if (x && XGetWindowAttributes(x, window, &a) &&
        XTranslateCoordinates(x, window, x.Root(), 0, 0, &rootX, &rootY, &child))
        r = {rootX, rootY, a.width, a.height};
    return r;
}

ScreenRect FrameRect(unsigned long window) {
    ScreenRect r = WindowRect(window);
    const std::vector<long> extents = PropertyNumbers(window, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    // Extents come as left, right, top, bottom. A window at (100, 50), 200 by 100, with extents 2,
    // 2, 20, 3 gives a frame at (98, 30), 204 by 123.
    if (r.Empty() || extents.size() != 4) return r;
    r.x -= static_cast<int>(extents[0]);
    r.y -= static_cast<int>(extents[2]);
    r.width += static_cast<int>(extents[0] + extents[1]);
    r.height += static_cast<int>(extents[2] + extents[3]);
    return r;
}

bool ShownNormally(unsigned long window) {
    Connection x;
    XWindowAttributes a;
    // Both conditions must hold: viewable in the X sense, and WM_STATE's first item NormalState,
    // which a minimised window does not have.
    if (!x || !XGetWindowAttributes(x, window, &a) || a.map_state != IsViewable) return false;
    const std::vector<long> state = x.Longs(window, "WM_STATE");
    return !state.empty() && state[0] == NormalState;
}

namespace {

// The result is true whenever a connection opened, because server errors such as a missing window
// pass through the ignoring handler. XSync waits until the server has processed the change before
// returning.
bool SetProperty(unsigned long window, const std::string& property, const std::string& type, int format,
                 const unsigned char* data, int count) {
    Connection x;
    if (!x) return false;
    XChangeProperty(x, window, XInternAtom(x, property.c_str(), False), XInternAtom(x, type.c_str(), False), format,
                    PropModeReplace, data, count);
    XSync(x, False);
    return true;
}

}  // namespace

// The count is in items, not bytes.
bool SetPropertyNumbers(unsigned long window, const std::string& property, const std::string& type,
                        const std::vector<long>& numbers) {
    // Xlib takes 32-bit items as longs.
    return SetProperty(window, property, type, 32, reinterpret_cast<const unsigned char*>(numbers.data()),
                       static_cast<int>(numbers.size()));
}

bool SetPropertyText(unsigned long window, const std::string& property, const std::string& type,
                     const std::string& text) {
    return SetProperty(window, property, type, 8, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size()));
}

#else

// Built without X11, each query answers empty and each setter false.
unsigned long RootWindowId() { return 0; }
unsigned long ManagedWindowNamed(const std::string&) { return 0; }
unsigned long ManagedWindowOfClass(const std::string&) { return 0; }
std::vector<unsigned long> StackingOrder() { return {}; }
bool StackedAbove(unsigned long, unsigned long) { return false; }
unsigned long ActiveWindow() { return 0; }
std::vector<long> PropertyNumbers(unsigned long, const std::string&) { return {}; }
std::vector<std::string> PropertyAtomNames(unsigned long, const std::string&) { return {}; }
ScreenRect WorkArea() { return {}; }
ScreenRect WindowRect(unsigned long) { return {}; }
ScreenRect FrameRect(unsigned long) { return {}; }
bool ShownNormally(unsigned long) { return false; }
bool SetPropertyNumbers(unsigned long, const std::string&, const std::string&, const std::vector<long>&) {
    return false;
}
bool SetPropertyText(unsigned long, const std::string&, const std::string&, const std::string&) { return false; }

#endif

}  // namespace ZelTest
