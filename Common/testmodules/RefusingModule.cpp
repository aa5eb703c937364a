/*
 * Module whose start function adds one prototype and then refuses by returning false.
 */
#include "TestModuleObjects.h"

ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.AddPrototype(new Alpha("Alpha"));
    return false;
}

ZEL_MODULE_EXPORT void LibraryStop() { Debug::Trace("RefusingModule stopped"); }
