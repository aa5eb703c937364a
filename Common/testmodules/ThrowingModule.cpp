/*
 * Module whose start function adds one prototype, then throws std::runtime_error instead of
 * returning.
 */
#include <stdexcept>

#include "TestModuleObjects.h"

ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.AddPrototype(new Alpha("Alpha"));
    throw std::runtime_error("cannot start");
}

ZEL_MODULE_EXPORT void LibraryStop() { Debug::Trace("ThrowingModule stopped"); }
