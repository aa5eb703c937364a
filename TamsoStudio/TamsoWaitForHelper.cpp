#include "TamsoWaitForHelper.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "TamsoHelperWindow.h"

namespace {

// Every native event: input left out would be stored and replayed on the
// re-enabled windows after the wait. wx's own queue is run separately,
// through the filter.
constexpr long kNativeEvents =
    wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT | wxEVT_CATEGORY_CLIPBOARD | wxEVT_CATEGORY_UNKNOWN;

TamsoWaitForHelper* g_pInstalled = nullptr;

// Between two look-ups for a helper's window that does not show yet.
constexpr auto kLookUpInterval = std::chrono::milliseconds(100);

// The active top-level window of the editor, if one is.
wxWindow* ActiveEditorWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = wxDynamicCast(window, wxTopLevelWindow); top && top->IsShown() && top->IsActive()) return top;
    return nullptr;
}

}  // namespace

void TamsoWaitForHelper::Install() {
    static TamsoWaitForHelper hook;
    g_pInstalled = &hook;
    ProcessLibrary::SetWaitHook(&hook);
}

void TamsoWaitForHelper::Uninstall() {
    ProcessLibrary::SetWaitHook(nullptr);
    g_pInstalled = nullptr;
}

bool TamsoWaitForHelper::IsWaiting() { return g_pInstalled && g_pInstalled->m_bWaiting; }

TamsoWaitForHelper::TamsoWaitForHelper() = default;

TamsoWaitForHelper::~TamsoWaitForHelper() {
    if (m_bWaiting) wxEvtHandler::RemoveFilter(this);
}

void TamsoWaitForHelper::WaitBegins(pid_t program) {
    if (!wxTheApp || m_bWaiting) return;
    if (!wxEventLoopBase::GetActive()) m_pOwnLoop.reset(wxTheApp->GetTraits()->CreateEventLoop());
    m_focus = wxWindow::FindFocus();
    m_program = program;
    // The window manager may not give the helper's window the keyboard when it
    // maps: it is asked for it like one the user activates.
    m_activated = ActiveEditorWindow();
    m_lastLookUp = {};
    m_pDisabler = std::make_unique<wxWindowDisabler>();
    wxEvtHandler::AddFilter(this);
    m_bWaiting = true;
}

void TamsoWaitForHelper::WhileWaiting() {
    if (!m_bWaiting) return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) loop = m_pOwnLoop.get();
    if (loop) loop->YieldFor(kNativeEvents);
    wxTheApp->ProcessPendingEvents();
    GiveKeyboardToHelper();
}

void TamsoWaitForHelper::GiveKeyboardToHelper() {
    auto* activated = wxDynamicCast(m_activated.get(), wxTopLevelWindow);
    // Gone, or the keyboard went elsewhere (to the helper, most often).
    if (!activated || !activated->IsActive()) {
        m_activated = nullptr;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastLookUp < kLookUpInterval) return;
    m_lastLookUp = now;
    const unsigned long helper = TamsoHelperWindow(m_program);
    if (!helper) return;  // not shown yet: again later
    TamsoGiveKeyboardTo(helper, activated);
    m_activated = nullptr;
}

void TamsoWaitForHelper::WaitEnds() {
    if (!m_bWaiting) return;
    // What is queued now for a document is held with the rest, in order.
    wxTheApp->ProcessPendingEvents();
    wxEvtHandler::RemoveFilter(this);
    m_bWaiting = false;
    m_program = 0;
    m_activated = nullptr;
    m_pDisabler.reset();
    m_pOwnLoop.reset();
    if (wxWindow* focus = m_focus.get()) focus->SetFocus();
    m_focus = nullptr;
    std::vector<Held> held;
    held.swap(m_held);
    for (Held& h : held)
        if (wxEvtHandler* handler = h.handler.get()) handler->QueueEvent(h.event.release());
}

int TamsoWaitForHelper::FilterEvent(wxEvent& event) {
    // Only the main thread waits here.
    if (!wxThread::IsMain()) return Event_Skip;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_ASYNC_METHOD_CALL) {
        // A document's calls act on it (run, stop): after the wait. Other
        // handlers (the views) call too: wxDynamicCast would cast them to a
        // document before checking.
        if (auto* document = dynamic_cast<wxDocument*>(event.GetEventObject())) {
            m_held.push_back(Held{document, std::unique_ptr<wxEvent>(event.Clone())});
            return Event_Processed;
        }
        return Event_Skip;
    }
    if (type == wxEVT_ACTIVATE) {
        // The user activated one of the editor's windows: the helper's
        // window takes the keyboard from it, after this pass of events.
        if (static_cast<wxActivateEvent&>(event).GetActive())
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject())) {
                m_activated = top;
                m_lastLookUp = {};
            }
        return Event_Skip;
    }
    if (type == wxEVT_MENU || type == wxEVT_CONTEXT_MENU || type == wxEVT_TIMER) return Event_Ignore;
    // Mouse and keys; the window events that are commands (creation,
    // destruction) carry the same category and must pass.
    if (!event.IsCommandEvent() && event.GetEventCategory() == wxEVT_CATEGORY_USER_INPUT) return Event_Ignore;
    return Event_Skip;
}
