// Marquell::ColorAdjuster: passes a fluorescence colour image on with its
// third channel cleared, once a gain and a normalisation image (grey-scale)
// have arrived beside it.
//
// Promises: one colour image from "RGB(fluor)", one grey-scale image from
// each of "Gain(1..10)" and "Norm(1..2)" per cycle, each of the wanted class
// (the ports discard others with a warning and wait for the next). The
// control images are not read (their values are not used), so empty ones do
// no harm; they are dropped, and the colour image goes on ">".
//
// Ownership: the popped images belong to the cycle; the control images are
// deleted through the cycle ledger.
// Threads: ProcessCode runs on the processor's own thread.
#pragma once

#include "Processor.h"

namespace Marquell {

class ColorAdjuster : public Zel::Processor {
public:
    ColorAdjuster();
    Zel::Processor* New() override { return new ColorAdjuster; }
    bool ProcessCode() override;
};

}  // namespace Marquell
