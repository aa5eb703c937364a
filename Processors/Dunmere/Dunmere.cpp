// Dunmere: the window display and slider processors. The remote display
// processors live in the library too but are not registered.
#include "DisplayProcessors.h"
#include "DynamicLoadLibrary.h"
#include "System.h"

using namespace UserInterfaceProcessor;

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Dunmere");
    factory.AddPrototype(new CocoaDisplayThru(true));
    factory.AddPrototype(new CocoaDisplayTerminal(true));
    factory.AddPrototype(new CocoaSliderControl(true));
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
