// TamsoViewOfLibrary: the palette's picture of one processor library, its
// prototypes stacked in one column (Zel::VisualRepresentationOfLibrary),
// and the source of processor drags.
//
// Promises:
// - The boxes are measured on a canvas of the view's own and drawn per
//   redraw on a TamsoRetainCanvas, which is forgotten after the redraw;
//   when the view goes, no prototype points at its canvas any more.
// - The pointer is an open hand over a prototype's box. Dragging from a
//   box starts a copy-only drag (wxDrag_CopyOnly) of the text
//   "<library> <processor>" in a private format, so only this application
//   takes it; its picture is the box drawn by a TamsoImageCanvas. Dragging
//   from empty space starts nothing.
//
// Threads: the main thread.
#pragma once

#include <string>

#include <wx/dataobj.h>
#include <wx/scrolwin.h>

#include "PipelineView.h"
#include "TamsoImmediateCanvas.h"

// The format of a processor dragged from the palette.
const wxDataFormat& TamsoProcessorDragFormat();

class TamsoViewOfLibrary : public wxScrolledCanvas {
public:
    explicit TamsoViewOfLibrary(wxWindow* parent);
    ~TamsoViewOfLibrary() override;

    // Index in the global roster; out of range shows nothing.
    void librarySelected(int index);
    int iLibraryIndex = -1;

    // The drag text for the prototype at a view point ("" for none).
    std::string DragTextAt(const wxPoint& point);
    Zel::Processor* PrototypeAt(const wxPoint& point);
    // The drag picture of a prototype: its box on a (width + 2) x (height + 2)
    // bitmap; the box goes back where it was.
    wxBitmap DragImage(Zel::Processor* prototype);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void Detach();

    Zel::VisualRepresentationOfLibrary m_visual;
    TamsoImmediateCanvas m_measure;
    wxPoint m_pressed = wxDefaultPosition;
};
