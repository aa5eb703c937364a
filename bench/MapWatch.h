// Timing a program's first window from the X server's own map event: a
// client that listens on the root window for MapNotify of its children (a
// window manager's frame counts by the client window inside it). Polling
// tools such as `xdotool search --sync` look only every half second.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/types.h>

#include <chrono>

namespace ZelBench {

class MapWatch {
public:
    // Listens from here on: made before the program is started.
    MapWatch() : m_pDisplay(XOpenDisplay(nullptr)) {
        if (!m_pDisplay) return;
        // A window gone before its properties were read is no news.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_pidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), SubstructureNotifyMask);
        XSync(m_pDisplay, True);
    }
    ~MapWatch() {
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // One for the whole program: an X server resets when its last client
    // goes, and refuses connections meanwhile.
    static MapWatch& Shared() {
        static MapWatch watch;
        return watch;
    }

    bool IsOpen() const { return m_pDisplay != nullptr; }

    // Waits for the first top-level window of process pid to map; the time
    // its MapNotify arrived, or nothing (false) after timeout. window, when
    // given, gets the program's own window (inside any frame).
    bool WaitFirstWindowOf(pid_t pid, std::chrono::steady_clock::time_point& mapped,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20), Window* window = nullptr) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (m_pDisplay && std::chrono::steady_clock::now() < end) {
            while (XPending(m_pDisplay)) {
                XEvent event;
                XNextEvent(m_pDisplay, &event);
                if (event.type != MapNotify || event.xmap.override_redirect) continue;
                const auto at = std::chrono::steady_clock::now();
                if (const Window own = OwnWindow(event.xmap.window, pid)) {
                    mapped = at;
                    if (window) *window = own;
                    return true;
                }
            }
            pollfd fd{ConnectionNumber(m_pDisplay), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return false;
    }

private:
    long PidOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_pDisplay, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }
    // The window, or the window a frame holds, when it belongs to pid; else 0.
    Window OwnWindow(Window window, pid_t pid) {
        if (PidOf(window) == pid) return window;
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        if (XQueryTree(m_pDisplay, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i)
                if (PidOf(children[i]) == pid) found = children[i];
            if (children) XFree(children);
        }
        return found;
    }

    Display* m_pDisplay;
    Atom m_pidAtom = None;
};

}  // namespace ZelBench
