/*
 * Test library named RosterGood: adds the shared test prototypes plus a second filter prototype,
 * then reports a successful start.
 */
#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterGood");
    AddTestPrototypes(factory);
    factory.AddPrototype(new TestFilter("SecondFilter", "Gain"));  // same class: deleted
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() { Debug::Trace("RosterGood stopped"); }
