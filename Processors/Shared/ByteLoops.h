// Element-wise loops over byte buffers shared by the processor libraries.
//
// Promises: each runs in fixed-width blocks the compiler turns into vector
// instructions; on x86-64 the widest instruction set the processor offers is
// chosen when the library loads. The buffers of one call must not overlap.
// Threads: they touch only their arguments.
#pragma once

#include <cstddef>

namespace ProcessorShared {

// out[i] = |a[i] - b[i]| for i < n.
void AbsDiffBytes(const unsigned char* a, const unsigned char* b, unsigned char* out, std::size_t n);

}  // namespace ProcessorShared
