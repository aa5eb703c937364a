/*
 * Module whose start function names its factory, adds three tracing prototypes and succeeds; its
 * stop function leaves a trace.
 */
#include "TestModuleObjects.h"

ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.SetName("GoodModule");
    factory.AddPrototype(new Alpha("Alpha"));
    factory.AddPrototype(new Beta("Beta"));
    factory.AddPrototype(new Alpha("SecondAlpha"));  // same class: deleted
    return true;
}

ZEL_MODULE_EXPORT void LibraryStop() { Debug::Trace("GoodModule stopped"); }
