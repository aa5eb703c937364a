// TamsoRetainCanvas: a TamsoCanvas over a context somebody else made, such
// as a paint handler's or a printout's; made per redraw and not shared.
#pragma once

#include "TamsoCanvas.h"

class TamsoRetainCanvas : public TamsoCanvas {
public:
    explicit TamsoRetainCanvas(wxGraphicsContext* context) : m_pGiven(context) {}

protected:
    wxGraphicsContext* OpenContext() override { return m_pGiven; }

private:
    wxGraphicsContext* m_pGiven;
};
