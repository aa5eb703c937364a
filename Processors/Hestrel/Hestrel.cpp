// The plug-in entry points of the histogram library "Hestrel".
#include "HistogramProcessors.h"
#include "System.h"

// Names the library and adds one prototype each of the generator, equalisation and mapping
// processors, then reports success.
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Hestrel");
    factory.AddPrototype(new HistogramOperationProcessor::HistogramGenerator);
    factory.AddPrototype(new HistogramOperationProcessor::HistogramEqualization);
    factory.AddPrototype(new HistogramOperationProcessor::HistogramMaper);
    return true;
}

// No state is held, so stopping releases nothing.
ZEL_MODULE_EXPORT void ZelLibraryStop() {}
