#include "TamsoViewOfLibrary.h"

#include <memory>

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include "Processor.h"
#include "System.h"
#include "TamsoRetainCanvas.h"

TamsoViewOfLibrary::TamsoViewOfLibrary(wxWindow* parent)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &TamsoViewOfLibrary::OnPaint, this);
}

TamsoViewOfLibrary::~TamsoViewOfLibrary() {
    Detach();
}

void TamsoViewOfLibrary::Detach() {
    for (unsigned i = 0; i < m_visual.NumberOfProcessor(); ++i)
        if (Zel::Processor* prototype = m_visual.ProcessorAtIndex(i))
            if (prototype->VisualRepresentation().ImmediateCanvas() == &m_measure)
                prototype->VisualRepresentation().SetImmediateCanvas(nullptr);
    m_visual.Setup(nullptr);
}

void TamsoViewOfLibrary::librarySelected(int index) {
    Detach();
    iLibraryIndex = index;
    Zel::System* system = Zel::MainSystem();
    Zel::RosterOfLibraryOfProcessor* roster = system ? system->LibraryRoster() : nullptr;
    if (roster && index >= 0 && index < roster->Size()) m_visual.Setup(roster->Library(index));
    m_visual.SetImmediateCanvas(&m_measure);
    Adt::Size<int> size(0, 0);
    m_visual.CalculateViewSize(size);
    SetVirtualSize(size.Width(), size.Height());
    Scroll(0, 0);
    Refresh();
}

void TamsoViewOfLibrary::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> context =
        TamsoPaintContext(dc, GetClientSize(), CalcUnscrolledPosition(wxPoint(0, 0)));
    if (!context) return;
    TamsoRetainCanvas canvas(context.get());
    if (!canvas.BeginDraw(false)) return;
    m_visual.DrawSelf(&canvas);
    canvas.EndDraw();
}
