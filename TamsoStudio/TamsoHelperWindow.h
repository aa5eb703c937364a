// TamsoHelperWindow: the window of a helper program the editor waits for (a
// question of the MessageBox helper, a dialog of Formwell), and handing it
// the keyboard. The helper is another process: its window is found among
// those the window manager manages, by the process that owns it, and is
// activated through the window manager.
//
// Promises:
// - TamsoHelperWindow(program) is the topmost managed window
//   (_NET_CLIENT_LIST_STACKING, else the last mapped in _NET_CLIENT_LIST) of
//   this machine (WM_CLIENT_MACHINE) whose process (_NET_WM_PID) is program
//   or one that program started (a helper replaced by a script that runs the
//   real one). 0 when there is none: no X11 display, no window manager that
//   lists its windows, nothing shown yet, the helper gone. X names no surer
//   owner: a window of this machine that claims the process is taken for it.
// - TamsoGiveKeyboardTo(window, from) asks the window manager to activate
//   window (_NET_ACTIVE_WINDOW as an application asks: with the time of the
//   user's last input to the editor, and from, the editor's window that has
//   the keyboard now). False when it could not ask: no X11 display, or a
//   window manager without _NET_ACTIVE_WINDOW. It ignores a window that is
//   gone, or none of its own.
// - Windows are other processes': they may go, or carry anything, at any
//   moment. Every request runs under an X error trap and a property counts
//   only with its expected type, format and size, so a stale or hostile
//   window is no window and never harms the editor.
//
// Ownership: the windows are their programs'; nothing is kept between calls.
//
// Threads: the GUI thread (GDK's connection to the display).
#pragma once

#include <sys/types.h>

class wxWindow;

unsigned long TamsoHelperWindow(pid_t program);
bool TamsoGiveKeyboardTo(unsigned long window, wxWindow* from);
