// A program with one deliberate leak, for the test of the leak
// suppressions: it starts the toolkit as the editor does (a window with
// text, shown and painted, the editor's font metrics measured and
// released), closes it all, then leaves the fault named by its argument
// behind before it ends, where the leak check of an AddressSanitizer build
// finds it:
//   none          nothing of ours is lost
//   strdup        a g_strdup never freed
//   glib-block    an object made with new whose only holder is a GLib
//                 block never freed
//
// TamsoLeakFaults <fault>; it needs an X display. Exit status 2 for an
// unknown fault or no display.
#include <cstdio>
#include <cstring>
#include <thread>

#include <glib.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stattext.h>

#include "TamsoCanvas.h"
#include "TamsoFontMetrics.h"

namespace {

struct Ours {
    char bytes[48];
};

// Each fault in a function of its own, of a size of its own. The pointers
// are dropped on a thread that ends, so no stale copy on a live stack keeps
// them reachable.
void* volatile g_pLost = nullptr;

__attribute__((noinline)) void LoseAStrdup() {
    g_pLost = g_strdup("a name of ours that is never freed: 41 B");
    g_pLost = nullptr;
}

__attribute__((noinline)) void LoseAnObjectHeldByAGLibBlock() {
    Ours** block = static_cast<Ours**>(g_malloc(sizeof(Ours*)));
    block[0] = new Ours();
    g_pLost = block;
    g_pLost = nullptr;
}

// What the editor meets of the toolkit: a window with text, painted, and
// its own font metrics, all released again.
void UseTheToolkit() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Leak faults", wxDefaultPosition, wxSize(300, 120));
    new wxStaticText(frame, wxID_ANY, "Text drawn by the toolkit", wxPoint(10, 10));
    bool painted = false;
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(frame);
        dc.SetFont(TamsoArialFont(14));
        dc.DrawText("in0 TestSource(12)", 10, 50);
        painted = true;
    });
    frame->Show();
    for (int i = 0; i < 500 && !painted; ++i) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        TamsoFontMetrics metrics(TamsoArialSource());
        TamsoFontMetrics::Install(&metrics);
        TamsoFontMetrics::Current().Measure("in0 TestSource(12)", 12);
        TamsoFontMetrics::Install(nullptr);
    }
    frame->Destroy();
    wxTheApp->Yield(true);
}

}  // namespace

int main(int argc, char** argv) {
    const char* fault = argc == 2 ? argv[1] : "";
    void (*leave)() = nullptr;
    if (std::strcmp(fault, "strdup") == 0) leave = LoseAStrdup;
    else if (std::strcmp(fault, "glib-block") == 0) leave = LoseAnObjectHeldByAGLibBlock;
    else if (std::strcmp(fault, "none") != 0) {
        std::fprintf(stderr, "TamsoLeakFaults none|strdup|glib-block\n");
        return 2;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) return 2;
    UseTheToolkit();
    wxEntryCleanup();
    if (leave) std::thread(leave).join();
    return 0;
}
