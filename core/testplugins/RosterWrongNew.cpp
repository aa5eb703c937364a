// A processor whose New() makes an object of another class.
#include "TestProcessors.h"

namespace {

class WrongNew : public TestSink {
public:
    WrongNew() : TestSink("WrongNew", "Inputs") {}
    Zel::Processor* New() override { return new TestSink("WrongNew", "Inputs"); }
};

}  // namespace

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("RosterWrongNew");
    factory.AddPrototype(new WrongNew);
    AddTestPrototypes(factory);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
