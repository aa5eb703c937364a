#include "ProcessorPainter.h"

#include "Debug.h"
#include "DialogBox.h"
#include "Image.h"

namespace Zel {

VisualAreaOfProcessorPainter::VisualAreaOfProcessorPainter() : m_bStretchBLT(true) {}

void VisualAreaOfProcessorPainter::Paint(VisualRepresentationOfProcessor& box, Image& image) {
    if (image.Width() == 0 || image.Height() == 0) return;
    if (!m_Frame.Allocate(int(image.Width()), int(image.Height()))) return;
    DisplayBuffer buffer(&m_Frame);
    image.Draw(buffer);
    Graphics2D::Canvas* canvas = box.ImmediateCanvas();
    if (!canvas || !box.IsReadyToDraw()) return;
    const Adt::Rectangle<int>& view = box.ViewRectangle();
    const Adt::Rectangle<int> target(view.TopLeft().x + 2, view.TopLeft().y + 2, view.BottomRight().x - 2,
                                     view.BottomRight().y - 2);
    if (!canvas->BeginDraw(false)) {
        Debug::Trace("Zel::VisualAreaOfProcessorPainter::Paint fail to lock canvas");
        return;
    }
    canvas->DrawImage(target, buffer, m_bStretchBLT);
    canvas->EndDraw();
}

void VisualAreaOfProcessorPainter::RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) {
    if (!HasFrame()) return;
    DisplayBuffer buffer(&m_Frame);
    const Adt::Rectangle<int> target(view.TopLeft().x + 2, view.TopLeft().y + 2, view.BottomRight().x - 2,
                                     view.BottomRight().y - 2);
    canvas.DrawImage(target, buffer, m_bStretchBLT);
}

bool VisualAreaOfProcessorPainter::ShowConfigDialog(int number) {
    DialogBox::Client client;
    if (!client.Prepare("ListSelectorDialog", "ImagePainter Config", number)) return false;
    client.WriteControl("Value", 0);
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
