#include "ProcessorPainter.h"

#include "Debug.h"
#include "DialogBox.h"
#include "Image.h"

namespace Zel {

namespace {

Adt::Rectangle<int> Inset(const Adt::Rectangle<int>& view) {
    return Adt::Rectangle<int>(view.TopLeft().x + 2, view.TopLeft().y + 2, view.BottomRight().x - 2,
                               view.BottomRight().y - 2);
}

}  // namespace

VisualAreaOfProcessorPainter::VisualAreaOfProcessorPainter(const char* lockFailTrace)
    : m_szLockFailTrace(lockFailTrace),
      m_bStretchBLT(true),
      m_pFrame(new Graphics2D::Bitmap),
      m_pSpare(new Graphics2D::Bitmap) {}

VisualAreaOfProcessorPainter::~VisualAreaOfProcessorPainter() = default;

void VisualAreaOfProcessorPainter::Paint(VisualRepresentationOfProcessor& box, Image& image) {
    if (image.Width() == 0 || image.Height() == 0) return;
    // The spare is this thread's alone: it is built and drawn without the
    // mutex, and only the swap below is shared with RePaint.
    if (!DrawIntoBitmap(image, *m_pSpare)) return;
    DisplayBuffer buffer(m_pSpare.get());
    Graphics2D::Canvas* canvas = box.ImmediateCanvas();
    if (canvas && box.IsReadyToDraw()) {
        if (canvas->BeginDraw(false)) {
            canvas->DrawImage(Inset(box.ViewRectangle()), buffer, m_bStretchBLT);
            canvas->EndDraw();
        } else {
            Debug::Trace("%s", m_szLockFailTrace);
        }
    }
    ThreadLibrary::Locker lock(m_Mutex);
    m_pFrame.swap(m_pSpare);
}

void VisualAreaOfProcessorPainter::RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) {
    ThreadLibrary::Locker lock(m_Mutex);
    if (m_pFrame->Data() == nullptr) return;
    DisplayBuffer buffer(m_pFrame.get());
    canvas.DrawImage(Inset(view), buffer, m_bStretchBLT);
}

bool VisualAreaOfProcessorPainter::HasFrame() {
    ThreadLibrary::Locker lock(m_Mutex);
    return m_pFrame->Data() != nullptr;
}

bool VisualAreaOfProcessorPainter::ShowConfigDialog(int number) {
    DialogBox::Client client;
    if (!client.Prepare("ListSelectorDialog", "ImagePainter Config", number)) return false;
    client.WriteControl("Value", m_bStretchBLT ? 0 : 1);  // opens on the current entry
    client.WriteControl("Info", "Please Select BitBlt Method");
    client.WriteControl("TheList", "Stretch Image to Fill Display|Normal Image Size");
    if (client.ShowAndWait() != 1) return false;
    int value = 0;
    if (client.ReadControl("Value", value)) m_bStretchBLT = value == 0;
    return true;
}

bool VisualAreaOfProcessorPainter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("StretchBLT", m_bStretchBLT ? 1 : 0);
    return true;
}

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
