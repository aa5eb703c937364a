// Any byte string either parses or raises SyntaxError; the tree of a
// successful parse is walked whole.
#include <cstddef>
#include <cstdint>

#include "XmlLibrary.h"
#include <cstdio>
#include <cstdlib>

// Prints the line of the broken property and aborts, so the fuzzer records the input as a crash.
static void Fail(int line) {
    fprintf(stderr, "property broken at line %d\n", line);
    abort();
}

namespace {

// Sums the sizes of names, values and attributes over the whole subtree so that every string is
// read; the root enters at depth 1, which makes kMaxDepth + 1 the deepest level allowed.
size_t Walk(const XmlLibrary::Element* e, int depth) {
    if (depth > XmlLibrary::Parser::kMaxDepth + 1) Fail(__LINE__);
    size_t n = e->GetName().size() + e->GetValue().size();
    if (const auto* attributes = e->GetAttributes()) {
        for (const auto* a : *attributes) n += a->Name().size() + a->Value().size();
    }
    if (const auto* children = e->GetChilds()) {
        for (const auto* c : *children) {
            n += Walk(c, depth + 1);
            // Each child must be found again by its own name at index 0, and the element returned
            // must not be a null one.
            if (e->GetChild(c->GetName().c_str(), 0)->IsNull()) Fail(__LINE__);
        }
    }
    // The value is also converted to int and double, and both results are added in, so each
    // conversion runs on every element.
    return n + static_cast<size_t>(static_cast<int>(e->GetValue())) + static_cast<size_t>(static_cast<double>(e->GetValue()) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlLibrary::Parser parser;
    try {
        const XmlLibrary::Element* root = parser.Parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
        // Storing into a volatile keeps the walk from being dropped as unused.
        volatile size_t sink = Walk(root, 1);
        (void)sink;
    } catch (const XmlLibrary::SyntaxError& e) {
        // A syntax error must report a line and a column counted from 1.
        if (e.GetLine() < 1 || e.GetColumn() < 1) Fail(__LINE__);
    }
    return 0;
}
