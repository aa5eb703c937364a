#include "VisualRepresentation.h"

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

}  // namespace Zel
