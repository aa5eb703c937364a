// A small drag source for the editor's window tests: a window at the given
// screen place that drags the given file names (text/uri-list), a plain
// text, or only a picture, when the left button is pressed on it and
// moved. It prints "ready" once shown and "dropped <wxDragResult>" when the
// drag ends, then quits.
//
// TamsoFileDragHelper <x> <y> (<file>... | --text <text> | --image)
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/log.h>

namespace {

class DragWindow : public wxFrame {
public:
    DragWindow(const wxPoint& place, const wxArrayString& files)
        : wxFrame(nullptr, wxID_ANY, "DragHelper", place, wxSize(120, 80)), m_files(files) {
        SetBackgroundColour(*wxGREEN);
        Bind(wxEVT_MOTION, &DragWindow::OnMotion, this);
        Bind(wxEVT_SHOW, [](wxShowEvent& event) {
            if (event.IsShown()) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        });
    }

private:
    void OnMotion(wxMouseEvent& event) {
        if (!event.Dragging() || !event.LeftIsDown() || m_bDragged) return;
        m_bDragged = true;
        wxFileDataObject files;
        for (const wxString& file : m_files) files.AddFile(file);
        wxTextDataObject text(m_files.size() > 1 ? m_files[1] : wxString());
        wxBitmap picture(16, 16, 24);
        wxBitmapDataObject image(picture);
        wxDataObject* data = &files;
        if (m_files[0] == "--text") data = &text;
        if (m_files[0] == "--image") data = &image;
        // As the palette: wx's own drag traces leak a copy of each format's
        // name when computed.
        wxLog::SetComponentLevel("wx", wxLOG_Debug);
        wxDropSource source(*data, this);
        const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
        std::printf("dropped %d\n", int(result));
        std::fflush(stdout);
        CallAfter([this] { Close(true); });
    }

    wxArrayString m_files;
    bool m_bDragged = false;
};

class HelperApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 4) return false;
        wxArrayString files;
        for (int i = 3; i < argc; ++i) files.Add(argv[i]);
        auto* window = new DragWindow(wxPoint(std::atoi(argv[1].c_str()), std::atoi(argv[2].c_str())), files);
        window->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(HelperApp);
