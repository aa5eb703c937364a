#include "MessageBoxDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include <algorithm>

#include "WrappedText.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#define ZEL_MESSAGEBOX_X11 1
#endif
#endif

namespace {

// What a window manager's frame takes at least, for as long as the box
// has not shown and its frame is not known yet.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 48;
// The fewest lines of text a box cut to the work area still shows.
constexpr int kFewestLines = 3;
// Between the text and its scroll bar.
constexpr int kScrollBarGap = 8;

// The work area of the screen holding point (the first screen when none
// does).
wxRect WorkAreaAt(const wxPoint& point) {
    const int display = wxDisplay::GetFromPoint(point);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(int mode, const wxString& title, const wxString& headline,
                                   const wxString& explanation)
    // No minimise or maximise box; above the asking program's windows.
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP) {
    if (mode != 1 && mode != 2) mode = 0;
    // Both texts scroll together when the box is cut to the work area.
    m_pTexts = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    if (!headline.empty()) {
        m_pHeadline = new WrappedText(m_pTexts, headline, kTextWidth, GetFont().Bold());
        texts->Add(m_pHeadline, 0, wxBOTTOM, 8);
    }
    if (!explanation.empty()) {
        m_pExplanation = new WrappedText(m_pTexts, explanation, kTextWidth, GetFont());
        texts->Add(m_pExplanation, 0, wxBOTTOM, 8);
    }
    m_pTexts->SetSizer(texts);
    m_textsSize = texts->GetMinSize();
    m_pTexts->SetScrollRate(0, GetCharHeight());
#ifdef __WXGTK__
    // A scroll bar that shows only under the pointer hides that there is more.
    if (GTK_IS_SCROLLED_WINDOW(m_pTexts->GetHandle()))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_pTexts->GetHandle()), FALSE);
#endif

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    const wxBitmap icon =
        wxArtProvider::GetBitmap(mode == 0 ? wxART_INFORMATION : wxART_QUESTION, wxART_MESSAGE_BOX);
    if (icon.IsOk()) top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxRIGHT, 12);
    top->Add(m_pTexts, 1, wxEXPAND);

    const long buttons = mode == 0 ? wxOK : mode == 1 ? wxYES_NO : (wxYES_NO | wxCANCEL);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND | wxALL, 16);
    all->Add(CreateStdDialogButtonSizer(buttons), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(all);

    const int first = mode == 0 ? wxID_OK : wxID_YES;
    SetAffirmativeId(first);
    SetEscapeId(mode == 0 ? wxID_OK : mode == 1 ? wxID_NO : wxID_CANCEL);
    if (auto* button = wxDynamicCast(FindWindow(first), wxButton)) {
        button->SetDefault();
        button->SetFocus();
    }
    // Every button answers: wx itself ends a dialog only on its affirmative
    // and escape buttons, which leaves No of mode 2 without an answer.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); });
    // The page keys scroll a long text (the buttons keep the focus).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!ScrollTexts(event.GetKeyCode())) event.Skip();
    });
    // Minimised anyway (by the window manager's menu, or with the window it
    // was asked from): back at once, or the asking program waits unseen.
    Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
        event.Skip();
        if (event.IsIconized()) CallAfter([this] {
                Iconize(false);
                Raise();
            });
    });

    const wxRect area = WorkAreaAt(wxGetMousePosition());
    PlaceOver(area, area);
}

void MessageBoxDialog::PlaceOver(const wxRect& over, const wxRect& area) {
    // The box's size is its least (wx keeps it when the frame becomes known).
    m_pTexts->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    m_pTexts->SetMinSize(m_textsSize);
    GetSizer()->SetSizeHints(this);
    const wxSize frame(std::max(GetSize().x - GetClientSize().x, kFrameWidth),
                       std::max(GetSize().y - GetClientSize().y, kFrameHeight));
    // What the box needs, not what it got: wx may have cut it to the screen.
    const int tooHigh = GetSizer()->GetMinSize().y + frame.y - area.height;
    if (tooHigh > 0) {
        // The texts scroll; the buttons stay whole below them.
        m_pTexts->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_ALWAYS);
        const int width = m_textsSize.x + kScrollBarGap + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        m_pTexts->SetMinSize(wxSize(width, std::max(m_textsSize.y - tooHigh, kFewestLines * GetCharHeight())));
        GetSizer()->SetSizeHints(this);
    }
    m_pTexts->FitInside();
    const wxSize outer = GetClientSize() + frame;
    wxPoint at(over.x + (over.width - outer.x) / 2, over.y + (over.height - outer.y) / 2);
    at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - outer.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - outer.y));
    SetPosition(at);
}

bool MessageBoxDialog::ScrollTexts(int key) {
    int unitX = 0, unitY = 0, x = 0, y = 0;
    m_pTexts->GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY <= 0) return false;
    m_pTexts->GetViewStart(&x, &y);
    // A page keeps a line of the last one in view.
    const int page = std::max(1, m_pTexts->GetClientSize().y / unitY - 1);
    switch (key) {
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: y += page; break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: y -= page; break;
        case WXK_HOME: case WXK_NUMPAD_HOME: y = 0; break;
        case WXK_END: case WXK_NUMPAD_END: y = m_pTexts->GetVirtualSize().y / unitY + 1; break;
        default: return false;
    }
    m_pTexts->Scroll(-1, std::max(0, y));  // wx stops it at the end
    return true;
}

bool MessageBoxDialog::AskedFrom(unsigned long window) {
#ifdef ZEL_MESSAGEBOX_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!window || !display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window root = DefaultRootWindow(x);
    if (window == root) return false;
    // A window that is gone is an X error, which GDK would take as fatal.
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attributes;
    int left = 0, top = 0;
    Window child = None;
    bool shown = XGetWindowAttributes(x, window, &attributes) && attributes.root == root &&
                 attributes.map_state == IsViewable &&
                 XTranslateCoordinates(x, window, root, 0, 0, &left, &top, &child);
    if (gdk_x11_display_error_trap_pop(display)) shown = false;
    // Not yet shown itself, the box is never its own asking window.
    if (!shown) return false;
    GtkWidget* widget = GetHandle();
    gtk_widget_realize(widget);
    XSetTransientForHint(x, GDK_WINDOW_XID(gtk_widget_get_window(widget)), window);
    const wxRect over(left, top, attributes.width, attributes.height);
    PlaceOver(over, WorkAreaAt(wxPoint(over.x + over.width / 2, over.y + over.height / 2)));
    return true;
#else
    (void)window;
    return false;
#endif
}

int MessageBoxDialog::ExitStatus(int mode, int answer) {
    switch (answer) {
        case wxID_OK:
        case wxID_YES: return 1;
        case wxID_NO: return 2;
        default: return mode == 2 ? 3 : (mode == 1 ? 2 : 1);  // cancelled or closed
    }
}

unsigned long MessageBoxAskingWindow(const char* text) {
    // X ids have 29 bits.
    constexpr unsigned long kLargest = 0x1fffffff;
    if (!text || !*text) return 0;
    unsigned long id = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        id = id * 10 + static_cast<unsigned long>(*c - '0');
        if (id > kLargest) return 0;
    }
    return id;
}

wxString MessageBoxArgumentText(const char* argument) {
    if (!argument || !*argument) return wxString();
    wxString text = wxString::FromUTF8(argument);
    if (text.empty()) text = wxString(argument, wxConvLibc);
    if (text.empty()) text = wxString(argument, wxConvISO8859_1);
    return text;
}
