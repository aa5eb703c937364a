// TamsoCursors: the editor's cursors: wx's hand, cross and left-right
// ones, and the open and closed hands it ships (drawn here, 16 x 16, hot
// spot in the palm).
//
// Threads: the main thread.
#pragma once

#include <wx/cursor.h>

#include "TamsoPipelineEditor.h"

const wxCursor& TamsoCursorFor(TamsoCursor cursor);
