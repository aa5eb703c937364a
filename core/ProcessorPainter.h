// VisualAreaOfProcessorPainter: how display processors show an image in the
// view area of their box, and the text helper counters use.
//
// Promises: Paint converts the image into a fresh picture, draws it at once on
// the box's immediate canvas (inside BeginDraw/EndDraw) and then keeps it as
// the frame; RePaint shows the last frame inside a redraw the caller has
// begun. The two pictures swap, so a block is reused while the pixel count
// stays, and is not cleared when the image writes every pixel. Without an immediate canvas, or before the box is laid out, nothing
// is drawn (the frame is still kept). An empty image is skipped. A refused
// canvas traces the painter's lock-failure text and draws nothing.
//
// Ownership: the painter owns its two pictures; it never keeps the image.
//
// Threads: Paint runs on the display processor's thread, RePaint on the
// editing thread inside a redraw, possibly at the same time. The frame is
// only read or swapped under the painter's mutex, and neither operation holds
// that mutex while it waits for a canvas (RePaint's caller already holds its
// canvas; Paint swaps after EndDraw), so the two never deadlock. Settings
// belong to the editing thread while the processor is stopped.
#pragma once

#include <atomic>
#include <memory>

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
    Graphics2D::Bitmap& Frame() { return *m_pFrame; }
    bool HasFrame();

private:
    const char* m_szLockFailTrace;
    std::atomic<bool> m_bStretchBLT;
    ThreadLibrary::Mutex m_Mutex;              // guards m_pFrame
    std::unique_ptr<Graphics2D::Bitmap> m_pFrame;  // the last picture shown
    std::unique_ptr<Graphics2D::Bitmap> m_pSpare;  // the painting thread's own
};

// Shows text centred in the processor's view area, unless it runs silent or
// has no immediate canvas.
void ShowTextInBox(Processor& processor, const char* text);

}  // namespace Zel
