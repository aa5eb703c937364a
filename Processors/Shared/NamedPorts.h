// Port creation as most processors of the libraries do it in their
// constructors: the ports with a box, named as the library's table says, and
// the box set up for them.
//
// Runs on the editing thread, on a processor that has no ports yet.
#pragma once

#include <initializer_list>

namespace Zel {
class Processor;
}

namespace ProcessorShared {

// Creates as many inputs and outputs as names are given, names them (a null
// name keeps the default "in%d" / "out%d") and sets up a box that is not
// resizable.
void CreateNamedPorts(Zel::Processor& p, std::initializer_list<const char*> inputs,
                      std::initializer_list<const char*> outputs);

}  // namespace ProcessorShared
