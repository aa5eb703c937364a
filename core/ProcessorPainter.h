// VisualAreaOfProcessorPainter: how display processors show an image in the
// view area of their box, and the text helper counters use.
//
// Promises: Paint converts the image into the frame (reused while its pixel
// count stays) and draws it at once on the box's immediate canvas, inside
// BeginDraw/EndDraw; RePaint shows the last frame inside a redraw the caller
// has begun. Without an immediate canvas, or before the box is laid out,
// nothing is drawn (the frame is still kept). An empty image is skipped.
//
// Ownership: the painter owns its frame; it never keeps the image.
//
// Threads: Paint runs on the display processor's thread, RePaint and the
// settings on the editing thread while the processor is stopped; the canvas
// serialises the drawing.
#pragma once

#include "Graphics2D.h"
#include "Processor.h"
#include "StorageLibrary.h"

namespace Zel {

class Image;

class VisualAreaOfProcessorPainter {
public:
    VisualAreaOfProcessorPainter();

    void Paint(VisualRepresentationOfProcessor& box, Image& image);
    void RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view);
    // "ListSelectorDialog": the first entry stretches, the second keeps the size.
    bool ShowConfigDialog(int number);
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar);
    bool ReadSelf(StorageLibrary::ArchiveReader& ar);

    bool IsStretch() const { return m_bStretchBLT; }
    void SetStretch(bool stretch) { m_bStretchBLT = stretch; }
    Graphics2D::Bitmap& Frame() { return m_Frame; }
    bool HasFrame() const { return m_Frame.Data() != nullptr; }

private:
    bool m_bStretchBLT;
    Graphics2D::Bitmap m_Frame;
};

// Shows text centred in the processor's view area, unless it runs silent or
// has no immediate canvas.
void ShowTextInBox(Processor& processor, const char* text);

}  // namespace Zel
