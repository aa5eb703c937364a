// ZEL_VECTOR_CLONES before a function that loops over pixels in fixed-width
// blocks: on x86-64 the function is compiled once per instruction set
// (AVX-512, AVX2 and the baseline) and the widest one the processor offers
// is picked when the library loads. Elsewhere it expands to nothing.
#pragma once

#if defined(__x86_64__) && (!defined(__clang__) || __clang_major__ >= 14)
#define ZEL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEL_VECTOR_CLONES
#endif
