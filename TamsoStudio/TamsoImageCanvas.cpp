/*
 * Opens a graphics context on the referenced bitmap by selecting it into the memory DC, and closes
 * it by destroying the context before deselecting the bitmap.
 */
#include "TamsoImageCanvas.h"

TamsoImageCanvas::~TamsoImageCanvas() {
    CloseContext();
}

wxGraphicsContext* TamsoImageCanvas::OpenContext() {
    if (!m_bitmap.IsOk()) return nullptr;
    m_dc.SelectObject(m_bitmap);
    m_pContext.reset(wxGraphicsContext::Create(m_dc));
    if (!m_pContext) m_dc.SelectObject(wxNullBitmap);
    return m_pContext.get();
}

void TamsoImageCanvas::CloseContext() {
    if (!m_pContext) return;
    m_pContext.reset();  // flushes into the bitmap
    m_dc.SelectObject(wxNullBitmap);
}
