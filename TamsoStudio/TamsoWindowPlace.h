// TamsoWindowPlace: keeps a top-level window's place in the application's
// configuration (wxPersistenceManager, under Persistent_Options/Window/
// <name>) from one start to the next.
//
// Promises:
// - What is saved is what is restored: the frame's position (its top left,
//   the window manager's frame included, as Move takes it) and the size of
//   the inside (as SetClientSize takes it). A window left alone comes back
//   the same size however the window manager decorates it.
// - The keys are those of wx's own format: "x", "y", "w", "h",
//   "Maximized", "Iconized" and "decor_l", "decor_r", "decor_t",
//   "decor_b". w and h are the inside and the decor_ keys are written 0;
//   a place kept by wx's own saving (w and h with its frame, and its
//   frame's widths) comes back with its inside too.
// - A maximised or minimised window keeps the place it had before: only
//   its state is saved. A position on no display is not restored (the
//   window manager places the window); a size is kept within the display.
//
// Threads: the main thread.
#pragma once

#include <wx/string.h>

class wxTopLevelWindow;

// Names the window, restores its place and saves it when the window goes.
void TamsoKeepWindowPlace(wxTopLevelWindow* window, const wxString& name);
