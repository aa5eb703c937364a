// Altrevo: frequency-domain, Hough and wavelet processors.
#include "DynamicLoadLibrary.h"
#include "FftwWrapper.h"
#include "FrequencyProcessors.h"
#include "HoughAndWavelet.h"
#include "System.h"

using namespace ImageTransformProcessor;

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Altrevo");
    factory.AddPrototype(new ForwardFFT);
    factory.AddPrototype(new InverseFFT);
    factory.AddPrototype(new LowPassFilter);
    factory.AddPrototype(new HighPassFilter);
    factory.AddPrototype(new BandPassFilter);
    factory.AddPrototype(new BandStopFilter);
    factory.AddPrototype(new HoughTransform);
    factory.AddPrototype(new HaarWeveletForward);
    factory.AddPrototype(new HaarWeveletBackward);
    return true;
}

// The planning thread runs the library's code: it ends, and the process
// measuring for it is killed, before the bundle is unloaded. The plans the
// library kept are released with it.
ZEL_MODULE_EXPORT void ZelLibraryStop() { fftw::ReleasePlans(); }
