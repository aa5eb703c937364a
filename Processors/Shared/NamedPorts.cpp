/*
 * Creates a processor's ports from two name lists, names those that are given, and only then sets
 * up the box, once every port exists.
 */
#include "NamedPorts.h"

#include "Port.h"
#include "Processor.h"

namespace ProcessorShared {

void CreateNamedPorts(Zel::Processor& p, std::initializer_list<const char*> inputs,
                      std::initializer_list<const char*> outputs) {
    p.Create(static_cast<unsigned>(inputs.size()), static_cast<unsigned>(outputs.size()), true);
    unsigned i = 0;
    for (const char* name : inputs) {
        // Names past the ports that Create made are skipped, and i advances for null names too, so
        // each name stays matched to its position.
        if (name && i < p.NumberOfInput()) p.InputPortNumber(i)->SetName(name);
        ++i;
    }
    i = 0;
    for (const char* name : outputs) {
        if (name && i < p.NumberOfOutput()) p.OutputPortNumber(i)->SetName(name);
        ++i;
    }
    p.VisualRepresentation().Setup(&p, false);
}

}  // namespace ProcessorShared
