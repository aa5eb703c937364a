// The plug-in entry points of the morphology library "Lorimel".
#include "Morphology.h"
#include "System.h"

// Names the library and registers the five prototypes in the order the running test checks for;
// start always reports success.
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Lorimel");
    factory.AddPrototype(new MorphologyProcessor::BinaryDilation);
    factory.AddPrototype(new MorphologyProcessor::BinaryErosion);
    factory.AddPrototype(new MorphologyProcessor::BinaryOpening);
    factory.AddPrototype(new MorphologyProcessor::BinaryClosing);
    factory.AddPrototype(new MorphologyProcessor::BinaryOutline);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
