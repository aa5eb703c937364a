// A second well-behaved processor library for the editor's start-up tests.
#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("TamsoSample");
    AddTestPrototypes(factory);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
