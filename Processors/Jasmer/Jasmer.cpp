// Jasmer: registers the geometric processors in their fixed order.
#include "DynamicLoadLibrary.h"
#include "GeometricImageProcessor.h"
#include "System.h"

// Adds one prototype per processor under the library name "Jasmer". The order of these calls is
// the order the roster test expects, so moving one breaks that test.
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    using namespace GeometricImageProcessor;
    factory.SetName("Jasmer");
    factory.AddPrototype(new VerticallyFlip);
    factory.AddPrototype(new HorizontallyFlip);
    factory.AddPrototype(new Rotate90Degree);
    factory.AddPrototype(new Zoom);
    factory.AddPrototype(new Resize);
    factory.AddPrototype(new Rescale);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
