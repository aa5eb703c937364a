// TamsoWaitForHelper: what the editor does while its main thread waits for
// a helper program (a dialog of Formwell, a question of the MessageBox
// helper): its windows keep painting and the boxes of running pipelines
// keep updating, while no window takes input, as under a modal dialog.
//
// Promises:
// - Install makes it the main thread's ProcessLibrary wait hook; waits on
//   processor threads block as before.
// - During a wait every top-level window is disabled. Native events are
//   dispatched, input included, so what the user does meanwhile is
//   swallowed by the disabled windows rather than replayed afterwards; the
//   posted calls run (the views' refreshes of what processor threads
//   painted, the processor windows' updates).
// - An event filter keeps everything else from running inside the wait:
//   mouse and key events, menu and tool commands, context menus and timer
//   ticks are dropped; the posted calls of a document (the core's run and
//   stop requests) are held and posted again, in order, when the wait ends.
// - Drops are refused while a wait is on (IsWaiting).
// - The window that had the keyboard focus has it again after the wait.
// - The helper's window keeps the keyboard, as a modal dialog does: while
//   one of the editor's windows is active (one the user activated, or the
//   one active when the wait began), the helper's topmost window is asked
//   for, as soon as it shows, and activated (TamsoHelperWindow). Another
//   program's window the user activates keeps the keyboard.
//
// Threads: the main thread.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <wx/eventfilter.h>
#include <wx/window.h>
#include <wx/weakref.h>

#include "ProcessLibrary.h"

class wxEvent;
class wxEventLoopBase;
class wxWindowDisabler;

class TamsoWaitForHelper : public ProcessLibrary::WaitHook, public wxEventFilter {
public:
    // The program's one hook; Uninstall before wx goes.
    static void Install();
    static void Uninstall();
    // True between the start and the end of a wait on the main thread.
    static bool IsWaiting();

    TamsoWaitForHelper();
    ~TamsoWaitForHelper() override;

    void WaitBegins(pid_t program) override;
    void WhileWaiting() override;
    void WaitEnds() override;
    int FilterEvent(wxEvent& event) override;

private:
    struct Held {
        wxWeakRef<wxEvtHandler> handler;
        std::unique_ptr<wxEvent> event;
    };

    // Activates the helper's window while the editor's window in
    // m_activated still has the keyboard (once it shows).
    void GiveKeyboardToHelper();

    bool m_bWaiting = false;
    pid_t m_program = 0;  // the helper waited for
    // The editor's window that was activated, until the helper has the
    // keyboard from it.
    wxWeakRef<wxWindow> m_activated;
    std::chrono::steady_clock::time_point m_lastLookUp;
    std::unique_ptr<wxWindowDisabler> m_pDisabler;
    // Disabling takes the keyboard focus away: given back at the end.
    wxWeakRef<wxWindow> m_focus;
    // Yields through when no loop runs (start-up).
    std::unique_ptr<wxEventLoopBase> m_pOwnLoop;
    std::vector<Held> m_held;
};
