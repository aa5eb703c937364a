// TamsoViewOfLibrary: the palette's picture of one processor library, its
// prototypes stacked in one column (Zel::VisualRepresentationOfLibrary).
//
// The boxes are measured on a canvas of the view's own and drawn per redraw
// on a TamsoRetainCanvas, which is forgotten after the redraw; when the
// view goes, no prototype points at its canvas any more.
//
// Threads: the main thread.
#pragma once

#include <wx/scrolwin.h>

#include "PipelineView.h"
#include "TamsoImmediateCanvas.h"

class TamsoViewOfLibrary : public wxScrolledCanvas {
public:
    explicit TamsoViewOfLibrary(wxWindow* parent);
    ~TamsoViewOfLibrary() override;

    // Index in the global roster; out of range shows nothing.
    void librarySelected(int index);
    int iLibraryIndex = -1;

private:
    void OnPaint(wxPaintEvent& event);
    void Detach();

    Zel::VisualRepresentationOfLibrary m_visual;
    TamsoImmediateCanvas m_measure;
};
