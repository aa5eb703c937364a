// Element-wise loops over byte buffers shared by the processor libraries.
//
// Promises: each runs over n elements in fixed blocks the compiler turns
// into vector instructions at any optimisation level, then the tail one by
// one. The buffers of one call must not overlap.
// Threads: touch only their arguments.
#pragma once

#include <cstddef>

namespace ProcessorShared {

constexpr std::size_t kByteBlock = 32;

// out[i] = |a[i] - b[i]|
inline void AbsDiffBytes(const unsigned char* __restrict a, const unsigned char* __restrict b,
                         unsigned char* __restrict out, std::size_t n) {
    std::size_t i = 0;
    for (; i + kByteBlock <= n; i += kByteBlock)
        for (std::size_t k = 0; k < kByteBlock; ++k) {
            const unsigned char p = a[i + k], q = b[i + k];
            out[i + k] = p > q ? p - q : q - p;
        }
    for (; i < n; ++i) out[i] = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
}

// inout[i] = min(inout[i], b[i])
inline void MinBytes(unsigned char* __restrict inout, const unsigned char* __restrict b, std::size_t n) {
    std::size_t i = 0;
    for (; i + kByteBlock <= n; i += kByteBlock)
        for (std::size_t k = 0; k < kByteBlock; ++k) inout[i + k] = b[i + k] < inout[i + k] ? b[i + k] : inout[i + k];
    for (; i < n; ++i) inout[i] = b[i] < inout[i] ? b[i] : inout[i];
}

// inout[i] = max(inout[i], b[i])
inline void MaxBytes(unsigned char* __restrict inout, const unsigned char* __restrict b, std::size_t n) {
    std::size_t i = 0;
    for (; i + kByteBlock <= n; i += kByteBlock)
        for (std::size_t k = 0; k < kByteBlock; ++k) inout[i + k] = b[i + k] > inout[i + k] ? b[i + k] : inout[i + k];
    for (; i < n; ++i) inout[i] = b[i] > inout[i] ? b[i] : inout[i];
}

}  // namespace ProcessorShared
