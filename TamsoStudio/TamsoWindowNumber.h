// TamsoWindowNumber: the number the editor hands NixMessageBox before a
// message box, naming the window the box is about: the X window id of that
// window's top-level window (wx on GTK and X11), so the MessageBox helper
// keeps its box over it. -1 when there is none: no top-level window, one
// not shown yet (no X window), or a display that is not X11 (Wayland).
//
// Threads: the main thread.
#pragma once

class wxWindow;

int TamsoWindowNumber(wxWindow* window);
