// TamsoImageCanvas: a TamsoCanvas that draws into a wxBitmap through a
// wxMemoryDC (drag pictures, tests). The bitmap is selected only between
// the outermost BeginDraw and EndDraw, and must outlive the canvas.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "TamsoCanvas.h"

class TamsoImageCanvas : public TamsoCanvas {
public:
    explicit TamsoImageCanvas(wxBitmap& bitmap) : m_bitmap(bitmap) {}
    ~TamsoImageCanvas() override;

protected:
    wxGraphicsContext* OpenContext() override;
    void CloseContext() override;

private:
    wxBitmap& m_bitmap;
    wxMemoryDC m_dc;
    std::unique_ptr<wxGraphicsContext> m_pContext;
};
