/*
 * Paint converts each image into one kept frame, under the mutex, and draws it right away on the
 * box's immediate canvas inside the 2-pixel inset of its view. RePaint redraws that same frame
 * under the mutex when the caller's redraw asks. The stretch setting picks how the frame fills the
 * inset, and it is saved as 1 or 0.
 */
#include "ProcessorPainter.h"

#include <cstdint>

#include "Debug.h"
#include "DialogBox.h"
#include "Image.h"

namespace Zel {

namespace {

// Shrinks the view by 2 on every side, so a view from (0,0) to (100,50) draws into (2,2)-(98,48).
Adt::Rectangle<int> Inset(const Adt::Rectangle<int>& view) {
    return Adt::Rectangle<int>(view.TopLeft().x + 2, view.TopLeft().y + 2, view.BottomRight().x - 2,
                               view.BottomRight().y - 2);
}

}  // namespace

VisualAreaOfProcessorPainter::VisualAreaOfProcessorPainter(const char* lockFailTrace)
    : m_szLockFailTrace(lockFailTrace),
      m_bStretchBLT(true) {}

VisualAreaOfProcessorPainter::~VisualAreaOfProcessorPainter() = default;

void VisualAreaOfProcessorPainter::Paint(VisualRepresentationOfProcessor& box, Image& image) {
    if (image.Width() == 0 || image.Height() == 0) return;
    // A picture past the bitmap's limit could never be had; the last one stays.
    if (std::uint64_t(image.Width()) * image.Height() * 3 > Graphics2D::Bitmap::kMaxBytes) return;
    {
        // One block, written in place: the lock is held for the conversion
        // alone, and a redraw meanwhile waits for it rather than see half.
        ThreadLibrary::Locker lock(m_Mutex);
        // When the conversion fails, nothing is drawn.
        if (!DrawIntoBitmap(image, m_Frame)) return;
    }
    Graphics2D::Canvas* canvas = box.ImmediateCanvas();
    if (!canvas || !box.IsReadyToDraw()) return;
    // A refused canvas traces the text given at construction, and the frame just converted is
    // still kept for RePaint.
    if (!canvas->BeginDraw(false)) {
        Debug::Trace("%s", m_szLockFailTrace);
        return;
    }
    DisplayBuffer buffer(&m_Frame);
    canvas->DrawImage(Inset(box.ViewRectangle()), buffer, m_bStretchBLT);
    canvas->EndDraw();
}

// Draws nothing until a first frame exists; it holds the mutex while it draws, so a Paint
// conversion waits.
void VisualAreaOfProcessorPainter::RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) {
    ThreadLibrary::Locker lock(m_Mutex);
    if (m_Frame.Data() == nullptr) return;
    DisplayBuffer buffer(&m_Frame);
    canvas.DrawImage(Inset(view), buffer, m_bStretchBLT);
}

bool VisualAreaOfProcessorPainter::HasFrame() {
    ThreadLibrary::Locker lock(m_Mutex);
    return m_Frame.Data() != nullptr;
}

bool VisualAreaOfProcessorPainter::ShowConfigDialog(int number) {
    DialogBox::Client client;
    if (!client.Prepare("ListSelectorDialog", "ImagePainter Config", number)) return false;
    client.WriteControl("Value", m_bStretchBLT ? 0 : 1);  // opens on the current entry
    client.WriteControl("Info", "Please Select BitBlt Method");
    client.WriteControl("TheList", "Stretch Image to Fill Display|Normal Image Size");
    // Only a dialog result of 1 applies the choice; anything else leaves the setting as it was.
    if (client.ShowAndWait() != 1) return false;
    int value = 0;
    if (client.ReadControl("Value", value)) m_bStretchBLT = value == 0;
    return true;
}

bool VisualAreaOfProcessorPainter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("StretchBLT", m_bStretchBLT ? 1 : 0);
    return true;
}

// A missing key leaves value 0, so an archive without it turns stretching off, even though the
// constructor starts it on.
bool VisualAreaOfProcessorPainter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    int value = 0;
    ar.Read("StretchBLT", value);
    m_bStretchBLT = value == 1;
    return true;
}

void ShowTextInBox(Processor& processor, const char* text) {
    if (processor.IsRunSilent()) return;
    processor.VisualRepresentation().DrawTextString(text);
}

}  // namespace Zel
