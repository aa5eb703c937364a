// ZEL_VECTOR_CLONES marks a hot pixel loop for a second, AVX2 build beside
// the baseline one; the loader picks the one the machine runs (GCC's
// function multiversioning on x86-64). Elsewhere it marks nothing. Use it
// only on loops whose values cannot differ between the builds: integer
// work and single correctly rounded float operations ("avx2" brings no
// fused multiply-add). Sanitizer builds keep one build: their runtimes are
// not ready when the loader picks a clone in a program linked with it.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEL_VECTOR_CLONES
#endif

// ZEL_VECTOR_CLONES_WIDE adds an AVX-512 build (x86-64-v4) to the two, for
// loops that stream more memory than they compute: a whole cache line per
// store is what lets them keep up. The same rule on values holds (the
// builds compile with floating-point contraction off).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZEL_VECTOR_CLONES_WIDE __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEL_VECTOR_CLONES_WIDE
#endif
