// NixMessageBox: message boxes shown by the outside "MessageBox" helper
// program, which is started with an argument vector (never through a shell)
// and waited for on the calling thread.
//
// Helper command line: <path> <mode> <second> <first>; mode 0 message,
// 1 yes/no, 2 yes/no/cancel. Exit status 1 yes, 2 no, 3 cancel. A helper
// that cannot be started, is killed or cannot show its box (its own status
// kCannotShowStatus, e.g. without a display) counts as "no", with a trace.
//
// Threads: any thread may call; each call blocks only its caller. The
// asking window's number is the calling thread's own.
#pragma once

namespace NixMessageBox {

// The helper's exit status when it could not show the box at all; it says
// why on its standard error.
constexpr int kCannotShowStatus = 4;

void ShowMessage(const char* first, const char* second);
bool AskYesNo(const char* first, const char* second);
// 1 yes, 0 no, 2 cancel.
int AskYesNoWithCancel(const char* first, const char* second);
// Replaces the helper path (cut at 1023 characters). The default is
// "MessageBox" beside the running program.
void SetHandlerPath(const char* path);
const char* GetHandlerPath();
// The X window id of the top-level window that asks the calling thread's
// next box (the editor's document). The helper gets it in its environment as
// ZEL_MESSAGEBOX_WINDOW, its command line unchanged, and keeps the box over
// that window. Used by that one box: every other box, on this thread or
// another, gets ZEL_MESSAGEBOX_WINDOW empty (no window: the box keeps above
// all). A number below 1 is no window.
void SetDocumentWindowNumber(int number);

}  // namespace NixMessageBox
