// VisualAreaOfProcessorPainter: how display processors show an image in the
// view area of their box, and the text helper counters use.
//
// Promises: Paint converts the image into the frame, the one picture the
// painter keeps, and draws it at once on the box's immediate canvas (inside
// BeginDraw/EndDraw); RePaint shows the frame inside a redraw the caller
// has begun. The frame's block is reused while the pixel count stays, and
// is not cleared when the image writes every pixel: one warm block per
// display, written in place each step. Without an immediate canvas, or
// before the box is laid out, nothing is drawn (the frame is still kept).
// An empty image, or one whose picture could never be had, is skipped and
// the last frame stays. A refused canvas traces the painter's lock-failure
// text and draws nothing.
//
// Ownership: the painter owns its frame; it never keeps the image.
//
// Threads: Paint runs on the display processor's thread, RePaint on the
// editing thread inside a redraw, possibly at the same time. Paint writes
// the frame only under the painter's mutex, for the one pass that converts
// the image; RePaint reads it under that mutex, and Paint's own canvas draw
// reads it without (no other thread writes it). Neither holds the mutex
// while it waits for a canvas (RePaint's caller already holds its canvas;
// Paint lets go before BeginDraw), so the two never deadlock. Settings
// belong to the editing thread while the processor is stopped.
#pragma once

#include <atomic>

#include "Graphics2D.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "ThreadLibrary.h"

namespace Zel {

class Image;

class VisualAreaOfProcessorPainter {
public:
    // lockFailTrace is traced when the canvas refuses to begin drawing; it
    // must outlive the painter (a literal).
    explicit VisualAreaOfProcessorPainter(
        const char* lockFailTrace = "Zel::VisualAreaOfProcessorPainter::Paint fail to lock canvas");
    ~VisualAreaOfProcessorPainter();
    VisualAreaOfProcessorPainter(const VisualAreaOfProcessorPainter&) = delete;
    VisualAreaOfProcessorPainter& operator=(const VisualAreaOfProcessorPainter&) = delete;

    void Paint(VisualRepresentationOfProcessor& box, Image& image);
    void RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view);
    // "ListSelectorDialog": the first entry stretches, the second keeps the
    // size; it opens on the current one.
    bool ShowConfigDialog(int number);
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar);
    bool ReadSelf(StorageLibrary::ArchiveReader& ar);

    bool IsStretch() const { return m_bStretchBLT; }
    void SetStretch(bool stretch) { m_bStretchBLT = stretch; }
    // The last frame; for callers on the editing thread while no Paint runs.
    Graphics2D::Bitmap& Frame() { return m_Frame; }
    bool HasFrame();

private:
    const char* m_szLockFailTrace;
    std::atomic<bool> m_bStretchBLT;
    ThreadLibrary::Mutex m_Mutex;  // guards writing m_Frame, and reading it off the painting thread
    Graphics2D::Bitmap m_Frame;    // the last picture shown
};

// Shows text centred in the processor's view area, unless it runs silent or
// has no immediate canvas.
void ShowTextInBox(Processor& processor, const char* text);

}  // namespace Zel
