#include "ByteLoops.h"

#include <cstring>

#include "MathLibrary.h"

namespace ProcessorShared {

namespace {

constexpr std::size_t kWidth = 32;  // one AVX2 register
typedef unsigned char Block __attribute__((vector_size(kWidth)));

// Blocks are moved with memcpy (unaligned loads and stores), never passed
// to functions: their calling convention differs between instruction sets.
// Calls op(i) for the blocks starting at i that cover 0..n-1, the last one
// overlapping the one before: each op writes from its inputs alone, so
// writing a byte twice leaves what writing it once does. Shorter rows go one
// byte at a time through tail(i).
template <typename Op, typename Tail>
inline __attribute__((always_inline)) void InBlocks(std::size_t n, Op op, Tail tail) {
    if (n < kWidth) {
        for (std::size_t i = 0; i < n; ++i) tail(i);
        return;
    }
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) op(i);
    if (i < n) op(n - kWidth);
}

}  // namespace

ZEL_PIXEL_LOOP void AbsDiffBytes(const unsigned char* __restrict a, const unsigned char* __restrict b,
                                unsigned char* __restrict out, std::size_t n) {
    InBlocks(
        n,
        [=](std::size_t i) {
            Block p, q;
            std::memcpy(&p, a + i, kWidth);
            std::memcpy(&q, b + i, kWidth);
            const Block d = p > q ? p - q : q - p;
            std::memcpy(out + i, &d, kWidth);
        },
        [=](std::size_t i) { out[i] = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]; });
}

}  // namespace ProcessorShared
