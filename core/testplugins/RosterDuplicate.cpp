// A second library that takes the name of RosterGood.
#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterGood");
    AddTestPrototypes(factory);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() { Debug::Trace("RosterDuplicate stopped"); }
