/*
 * Returns the X window id of the window's top-level parent, or -1 for a null window, a top-level
 * window with no native window yet, or a non-X11 build or display.
 */
#include "TamsoWindowNumber.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#endif

int TamsoWindowNumber(wxWindow* window) {
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    if (!top) return -1;
#if defined(__WXGTK__) && defined(GDK_WINDOWING_X11)
    GdkWindow* shown = gtk_widget_get_window(top->GetHandle());
    // X ids have 29 bits: an int holds them.
    if (shown && GDK_IS_X11_WINDOW(shown)) return static_cast<int>(GDK_WINDOW_XID(shown));
#endif
    return -1;
}
