// Adds a prototype, then refuses to start.
#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterRefusing");
    factory.AddPrototype(new TestSource("RefusedSource", "Level"));
    return false;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() { Debug::Trace("RosterRefusing stopped"); }
