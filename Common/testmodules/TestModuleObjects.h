// Prototypes shared by the test modules: each traces its own deletion, so a
// test can see that prototypes go before the stop function and the code.
#pragma once

#include "Debug.h"
#include "DynamicLoadLibrary.h"

namespace {

template <int Tag>
class Tracing : public DynamicLoadLibrary::LoadableObject {
public:
    explicit Tracing(const char* name) { SetName(name); }
    ~Tracing() override { Debug::Trace("deleted %s", Name()); }
    DynamicLoadLibrary::LoadableObject* New() override { return new Tracing(Name()); }
};

using Alpha = Tracing<1>;
using Beta = Tracing<2>;

}  // namespace
