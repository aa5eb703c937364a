/*
 * Restores a top-level window's place when it is registered and saves it when the window goes,
 * through wx's persistence manager. Save always writes the maximised and minimised flags, but
 * writes the frame's top left and the inside size only for a normal window, and writes the decor
 * keys as zero. Restore subtracts any stored decor widths from w and h, limits the inside to a
 * display's client area, and moves the window only when the saved point lies on a display.
 */
#include "TamsoWindowPlace.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/persist/window.h>
#include <wx/toplevel.h>

namespace {

class PersistentPlace : public wxPersistentWindow<wxTopLevelWindow> {
public:
    explicit PersistentPlace(wxTopLevelWindow* window) : wxPersistentWindow<wxTopLevelWindow>(window) {}

    wxString GetKind() const override { return "Window"; }

    void Save() const override {
        const wxTopLevelWindow* window = Get();
        SaveValue("Maximized", int(window->IsMaximized()));
        SaveValue("Iconized", int(window->IsIconized()));
        // A maximised or minimised window's geometry is not its normal one, so the x, y, w and h
        // from an earlier save stay as they were.
        if (window->IsMaximized() || window->IsIconized()) return;
        const wxPoint at = window->GetPosition();
        const wxSize inside = window->GetClientSize();
        SaveValue("x", at.x);
        SaveValue("y", at.y);
        SaveValue("w", inside.x);
        SaveValue("h", inside.y);
        for (const char* edge : {"decor_l", "decor_r", "decor_t", "decor_b"}) SaveValue(edge, 0);
    }

    bool Restore() override {
        wxTopLevelWindow* window = Get();
        int x = 0, y = 0, w = 0, h = 0;
        const bool placed = RestoreValue("x", &x) && RestoreValue("y", &y);
        const bool sized = RestoreValue("w", &w) && RestoreValue("h", &h);
        if (!placed && !sized) return false;
        const int display = placed ? wxDisplay::GetFromPoint(wxPoint(x, y)) : wxNOT_FOUND;
        if (sized) {
            int left = 0, right = 0, top = 0, bottom = 0;
            RestoreValue("decor_l", &left);
            RestoreValue("decor_r", &right);
            RestoreValue("decor_t", &top);
            RestoreValue("decor_b", &bottom);
            // With no saved position, or one on no display, the size is limited by the first
            // display instead.
            const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
            // For example, a w of 900 with decor_l and decor_r of 5 each and a client area 800
            // wide gives an inside width of 800.
            const wxSize inside(std::min(w - left - right, area.width), std::min(h - top - bottom, area.height));
            if (inside.x > 0 && inside.y > 0) window->SetClientSize(inside);
        }
        if (display != wxNOT_FOUND) window->Move(x, y);
        int maximized = 0;
        if (RestoreValue("Maximized", &maximized) && maximized) window->Maximize();
        return true;
    }
};

}  // namespace

void TamsoKeepWindowPlace(wxTopLevelWindow* window, const wxString& name) {
    window->SetName(name);
    wxPersistenceManager::Get().RegisterAndRestore(window, new PersistentPlace(window));
}
