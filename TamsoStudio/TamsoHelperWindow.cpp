/*
 * Finds another process's top-level window and asks the window manager to activate it, through the
 * X11 connection GTK already holds; without X11 both calls return 0 or false. TamsoHelperWindow
 * walks the window manager's client list from the top down. It keeps the first window whose
 * _NET_WM_PID leads back through /proc parent links to the given program and whose
 * WM_CLIENT_MACHINE is this host. Property and Numbers accept a property only in the expected type
 * and format, and each call's requests run inside one X error trap.
 */
#include "TamsoHelperWindow.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TamsoWindowNumber.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#define TAMSO_HELPER_X11 1
#endif
#endif

namespace {

// How far up from a window's process its helper may be.
constexpr int kGenerations = 8;

// The parent of a process; 0 when it cannot be read.
pid_t ParentOf(pid_t process) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(process));
    // The e mode opens the file close-on-exec, so the descriptor is not inherited by a program
    // started meanwhile.
    FILE* file = fopen(path, "re");
    if (!file) return 0;
    char text[512];
    const size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = '\0';
    // "pid (name) state parent ...": the name may hold blanks and brackets.
    const char* name = strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (!name || sscanf(name + 1, " %c %d", &state, &parent) != 2 || parent < 0) return 0;
    return parent;
}

bool StartedBy(pid_t process, pid_t program) {
    // Generation 0 checks the process itself, and the walk stops at init (1) or an unreadable
    // parent (0). For example, owner 300, whose parent 200 was started by program 100, matches at
    // generation 2.
    for (int generation = 0; generation < kGenerations && process > 1; ++generation) {
        if (process == program) return true;
        process = ParentOf(process);
    }
    return false;
}

#ifdef TAMSO_HELPER_X11

// More windows than any desktop manages.
constexpr long kMostWindows = 1024;

GdkDisplay* X11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// A property's raw value when it has the type and format given (at most
// most items of it); empty otherwise.
std::string Property(Display* x, Window window, Atom property, Atom type, int format, long most) {
    std::string value;
    Atom got = None;
    int gotFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // most counts 32-bit units whatever the format. A property that is missing, or of another type
    // or format, leaves the value empty.
    if (XGetWindowProperty(x, window, property, 0, most, False, type, &got, &gotFormat, &count, &after, &data) ==
            Success &&
        data && got == type && gotFormat == format)
        // Xlib hands 32-bit items as longs.
        value.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : format / 8));
    if (data) XFree(data);
    return value;
}

std::vector<unsigned long> Numbers(Display* x, Window window, const char* property, Atom type, long most) {
    const std::string raw = Property(x, window, XInternAtom(x, property, False), type, 32, most);
    // Only whole longs are kept; a trailing partial item is dropped.
    std::vector<unsigned long> numbers(raw.size() / sizeof(long));
    if (!numbers.empty()) memcpy(numbers.data(), raw.data(), numbers.size() * sizeof(long));
    return numbers;
}

#endif

}  // namespace

unsigned long TamsoHelperWindow(pid_t program) {
#ifdef TAMSO_HELPER_X11
    GdkDisplay* display = X11Display();
    if (!display || program <= 1) return 0;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // Zeroed, and filled one byte short, so the name stays terminated even when truncated.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return 0;
    unsigned long found = 0;
    // A listed window may be destroyed before its properties are read. The trap swallows the X
    // error, Property then yields empty, and that window is skipped.
    gdk_x11_display_error_trap_push(display);
    std::vector<unsigned long> stacked =
        Numbers(x, DefaultRootWindow(x), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, kMostWindows);
    // Without a stacking order, the order they were mapped in.
    if (stacked.empty()) stacked = Numbers(x, DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW, kMostWindows);
    // The stacking list runs bottom to top, so walking it backwards meets the topmost match first;
    // the walk stops there.
    for (auto window = stacked.rbegin(); window != stacked.rend() && !found; ++window) {
        const std::vector<unsigned long> owner = Numbers(x, *window, "_NET_WM_PID", XA_CARDINAL, 2);
        // Exactly one pid is required. Pids of 1 or below, pids above INT_MAX (which pid_t cannot
        // hold) and the editor's own pid are skipped.
        if (owner.size() != 1 || owner[0] <= 1 || owner[0] > INT_MAX ||
            static_cast<pid_t>(owner[0]) == getpid())
            continue;
        // Process ids are of one machine: one named otherwise is no helper.
        if (StartedBy(static_cast<pid_t>(owner[0]), program) &&
            Property(x, *window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, sizeof host) == host)
            found = *window;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return found;
#else
    (void)program;
    return 0;
#endif
}

bool TamsoGiveKeyboardTo(unsigned long window, wxWindow* from) {
#ifdef TAMSO_HELPER_X11
    GdkDisplay* display = X11Display();
    if (!display || !window) return false;
    // A window manager without this hint would leave the request unanswered, so false reports that
    // nothing was asked.
    if (!gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                             gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
        return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const int requestor = TamsoWindowNumber(from);
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = static_cast<long>(gdk_x11_display_get_user_time(display));
    // None when the editor's window yields no positive number.
    event.xclient.data.l[2] = requestor > 0 ? requestor : None;
    gdk_x11_display_error_trap_push(display);
    // Sent to the root window with both substructure masks, where the window manager takes client
    // requests. The result says only whether X reported an error by the time the trap pops.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return gdk_x11_display_error_trap_pop(display) == 0;
#else
    (void)window;
    (void)from;
    return false;
#endif
}
