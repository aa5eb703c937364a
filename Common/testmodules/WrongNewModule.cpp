#include "TestModuleObjects.h"

namespace {

// Its New() hands back an object of another class.
class Liar : public DynamicLoadLibrary::LoadableObject {
public:
    Liar() { SetName("Liar"); }
    DynamicLoadLibrary::LoadableObject* New() override { return new Beta("Impostor"); }
};

}  // namespace

ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.AddPrototype(new Liar);
    factory.AddPrototype(new Alpha("Alpha"));
    return true;
}

ZEL_MODULE_EXPORT void LibraryStop() {}
