// Its start function throws.
#include <stdexcept>

#include "TestProcessors.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterThrowing");
    // Naming comes first, so the throw leaves the factory named but with no prototypes added by
    // this library.
    throw std::runtime_error("no start today");
}

ZEL_MODULE_EXPORT void ZelLibraryStop() { Debug::Trace("RosterThrowing stopped"); }
