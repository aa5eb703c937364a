#include "VisualRepresentation.h"

#include "StorageLibrary.h"

namespace Zel {

void VisualRepresentationOfProcessor::Setup(Processor* processor, bool resizable) {
    m_pAssocProcessor = processor;
    m_bResizable = resizable;
}

void VisualRepresentationOfProcessor::MoveTo(int x, int y) {
    if (x == -1 || y == -1) return;  // keep the stored location
    m_iLocationX = x;
    m_iLocationY = y;
}

bool VisualRepresentationOfProcessor::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    doc.BeginSection("VisualRepresentationOfProcessor");
    doc.Write("X_ViewLocation", m_iLocationX);
    doc.Write("Y_ViewLocation", m_iLocationY);
    doc.Write("Resizable", m_bResizable ? 1 : 0);
    doc.Write("FilpIoPort", 0);
    doc.EndSection();
    return true;
}

bool VisualRepresentationOfProcessor::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    if (!doc.EnterSection("VisualRepresentationOfProcessor")) return true;
    int x = 0, y = 0, resizable = 0;
    doc.Read("X_ViewLocation", x);
    doc.Read("Y_ViewLocation", y);
    doc.Read("Resizable", resizable);
    m_bResizable = resizable == 1;
    MoveTo(x, y);
    doc.LeaveSection();
    return true;
}

}  // namespace Zel
