// Exports the start function only.
#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterNoStop");
    AddTestPrototypes(factory);
    return true;
}
