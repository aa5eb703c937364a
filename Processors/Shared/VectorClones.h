// ZEL_VECTOR_CLONES before a function that loops over pixels in fixed-width
// blocks: on x86-64 the function is compiled once per instruction set
// (AVX-512, AVX2 and the baseline) and the widest one the processor offers
// is picked when the library loads. Elsewhere, and in sanitizer builds
// (whose runtimes are not ready when the choice is made, at relocation
// time), it expands to nothing and the baseline copy serves.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZEL_SANITIZED_BUILD 1
#endif

#if defined(__x86_64__) && !defined(ZEL_SANITIZED_BUILD) && (!defined(__clang__) || __clang_major__ >= 14)
#define ZEL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEL_VECTOR_CLONES
#endif
