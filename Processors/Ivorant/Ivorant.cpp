// Ivorant: registers the per-pixel operators in their fixed order. The two
// bases ("Binary", "Unary") are not registered.
#include "DynamicLoadLibrary.h"
#include "MathOperatorProcessor.h"
#include "System.h"

// Adds one prototype per operator: 16 two-input ones and then 7 one-input ones. The call order is
// the prototype index order that the tests check. The two bases are never added, so looking them
// up by name gives -1.
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    using namespace MathOperatorProcessor;
    factory.SetName("Ivorant");
    factory.AddPrototype(new Add);
    factory.AddPrototype(new Subtract);
    factory.AddPrototype(new Multiply);
    factory.AddPrototype(new Devide);
    factory.AddPrototype(new Diff);
    factory.AddPrototype(new Xor);
    factory.AddPrototype(new Or);
    factory.AddPrototype(new And);
    factory.AddPrototype(new LeftShift);
    factory.AddPrototype(new RightShift);
    factory.AddPrototype(new Modulo);
    factory.AddPrototype(new LessThan);
    factory.AddPrototype(new GreaterThan);
    factory.AddPrototype(new Equal);
    factory.AddPrototype(new Mininum);
    factory.AddPrototype(new Maxinum);
    factory.AddPrototype(new Negate);
    factory.AddPrototype(new IncreaseByOne);
    factory.AddPrototype(new DecreaseByOne);
    factory.AddPrototype(new Cosine);
    factory.AddPrototype(new Sine);
    factory.AddPrototype(new Tangent);
    factory.AddPrototype(new NaturalLogarithm);
    return true;
}

// Nothing needs releasing on unload.
ZEL_MODULE_EXPORT void ZelLibraryStop() {}
